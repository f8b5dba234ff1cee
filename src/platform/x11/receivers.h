// The programs that lent keycodes were typed into, and what each is known to have handled.
//
// A program looks a key event up in the keyboard mapping of the moment it handles the event (Xlib
// with XKB, GTK, Qt and xterm all refresh their copy when they read a mapping notice, before they
// handle the key events queued earlier), so a lent keycode may be bound to another character only
// once every program that got events for it has handled them. A program that lists _NET_WM_PING
// proves it: it answers a ping when it handles it, after the events queued before the ping. For
// the others only time can tell.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/x11/connection.h"

namespace runvex::platform::x11 {

class KeyReceivers {
 public:
  using Clock = std::chrono::steady_clock;

  struct Limits {
    // How long a program that answers pings may leave one unanswered, without being seen to
    // work meanwhile, before it counts as hung; a hung program is then treated as one that does
    // not answer pings, until it answers again. A program starved of CPU or busy with other work
    // still answers, late: while its process (by _NET_WM_PID, on this machine) keeps getting
    // CPU time it is waited for, up to `ping_cap`.
    Clock::duration ping = std::chrono::seconds(5);
    Clock::duration ping_cap = std::chrono::seconds(60);
    // How long after a key event a program that does not answer pings is taken to have handled
    // it.
    Clock::duration unproven = std::chrono::seconds(2);
  };

  explicit KeyReceivers(Connection& x) : KeyReceivers(x, Limits{}) {}
  KeyReceivers(Connection& x, Limits limits);
  ~KeyReceivers();
  KeyReceivers(const KeyReceivers&) = delete;
  KeyReceivers& operator=(const KeyReceivers&) = delete;

  /// Notes that the key events numbered up to `seq` (numbers only grow) have been sent, so the
  /// program with the keyboard focus now holds them until it handles them.
  void NoteSent(uint64_t seq);

  /// Whether the program with the keyboard focus answers pings, and has not stopped answering:
  /// a keymap change then waits for its answer, not for a fixed pause.
  bool FocusAnswersPings();

  /// What a keymap change must wait for: every event sent so far to a program that answers
  /// pings, and the events that used the keycode (numbered `used_seq` or below, the last sent at
  /// `used_at`) at programs that do not. `used_seq` 0: the keycode has not been used since it
  /// was free.
  struct Need {
    uint64_t used_seq = 0;
    Clock::time_point used_at{};
  };
  /// Whether what `need` waits for has been handled, without blocking: pings go out to the
  /// programs that must answer one and their answers are taken when they come. When false,
  /// `*retry_at` is when to ask again at the latest.
  bool Handled(const Need& need, Clock::time_point* retry_at);
  /// Waits until Handled, serving selection requests meanwhile (a program may be waiting for a
  /// paste before it gets to the ping) and nothing else. Bounded by the limits: false when a
  /// program did not answer in time and the wait went on without it.
  bool Await(const Need& need);

  /// The top-level client window (the one with WM_STATE) that holds `window`, as a focus
  /// window is held by it, or `window`'s top-level when none has WM_STATE; 0 for none. Whether
  /// its WM_PROTOCOLS lists _NET_WM_PING goes to `*pings`.
  Window ClientOf(Window window, bool* pings);

 private:
  struct Ping {
    uint32_t id = 0;
    uint64_t covers = 0;  // the events sent before it
    Clock::time_point sent_at;
  };
  struct Receiver {
    Window window = 0;
    bool pings = false;
    pid_t pid = 0;  // its process on this machine, 0 when unknown
    uint64_t cpu_ns = 0;  // the CPU time the process had when last looked at
    Clock::time_point working_at;  // when it was last seen to get CPU time
    bool hung = false;  // a ping went unanswered for the limit
    uint64_t sent = 0;  // the last event sent to it
    Clock::time_point last_sent;
    uint64_t handled = 0;  // proven by an answered ping
    std::vector<Ping> pings_out;
    Clock::time_point checked_alive;
  };

  // The client window that has the keyboard focus (0 for none), and whether it answers pings.
  Window FocusClient(bool* pings, pid_t* pid = nullptr);
  bool Hung(Window window) const;
  bool Filter(XEvent& event);
  bool TakeAnswer(const XEvent& event);
  void SendPing(Receiver& r);
  // Whether the window still exists; programs that have gone hold nothing.
  bool Alive(Window window);
  // The process of a client window running on this machine, 0 when it does not say.
  pid_t ProcessOf(Window client);
  // Whether the receiver's process has had CPU time since last looked at (not when stopped).
  bool Working(Receiver& r);
  void WatchRoot();

  Connection& x_;
  Limits limits_;
  Atom protocols_ = 0;
  Atom net_wm_ping_ = 0;
  std::vector<Receiver> receivers_;
  // Programs whose ping went unanswered for the limit, until they answer one.
  std::vector<Window> hung_;
  // The last focus window looked up, and what it resolved to.
  Window focus_ = 0;
  Window focus_client_ = 0;
  bool focus_pings_ = false;
  pid_t focus_pid_ = 0;
  bool watching_root_ = false;
  bool gave_up_ = false;  // a ping went unanswered during the current Handled round
  int filter_id_ = 0;
};

}  // namespace runvex::platform::x11
