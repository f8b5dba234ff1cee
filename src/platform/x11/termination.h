// Termination signals (SIGTERM, SIGINT, SIGHUP). The first stops the run as the stop hotkey
// does, so the player ends through its normal path; the desktop lets go of the keys and buttons
// the script holds at once (a KILL may follow it while a dialog keeps the run from its end).
// A second one ends the player at once, whatever its thread is doing (a message box, a long
// typing step, a request the server is slow to answer): a thread of its own, on an X connection
// of its own, cuts the player's connection off the server, so that nothing the player sends any
// more takes effect, lets go of every key and button the player pressed that is still down
// (HeldInput), and ends the process with the signal. `timeout` sends two at once: one to the
// player and one to its process group.
#pragma once

#include <X11/Xlib.h>

#include <signal.h>

#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/x11/connection.h"

namespace runvex::platform::x11 {

class Termination {
 public:
  /// Catches the signals the process does not ignore. One per process: a second one while the
  /// first lives catches nothing.
  explicit Termination(Connection& x);
  ~Termination();
  Termination(const Termination&) = delete;
  Termination& operator=(const Termination&) = delete;

  /// Called on the player's thread, from the message pump, for the first signal; null drops it.
  void SetStopHandler(std::function<void()> handler) { on_stop_ = std::move(handler); }
  /// Readable once the first signal has come and until the handler has been called for it; -1
  /// when nothing is caught.
  int stop_fd() const { return catching_ ? stop_pipe_[0] : -1; }
  /// Calls the handler now when the first signal has come and it has not been called yet. (FLTK
  /// looks at the pipe only when no X event waits in its queue.)
  void DeliverCaught();
  /// The first termination signal caught, or 0: the player ends with status 128 + it.
  int first_signal() const;

 private:
  static void OnStopPipe(int fd, void* data);
  /// Empties the pipe; true when it held anything.
  bool DrainStopPipe();
  void Watch();

  Connection& x_;
  bool catching_ = false;
  int stop_pipe_[2] = {-1, -1};  // first signal: read by the message pump
  int end_pipe_[2] = {-1, -1};   // later signals (and 0 to quit): read by the thread
  Display* own_ = nullptr;       // the thread's connection
  XID player_resource_ = 0;      // names the player's connection to the server
  std::vector<std::pair<int, struct sigaction>> saved_actions_;
  XIOErrorHandler saved_io_handler_ = nullptr;
  std::function<void()> on_stop_;
  std::thread thread_;
};

}  // namespace runvex::platform::x11
