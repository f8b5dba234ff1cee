#include "platform/x11/termination.h"

#include <FL/Fl.H>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/x11/held_input.h"

namespace runvex::platform::x11 {
namespace {

// What the handler uses: it only counts and writes to a non-blocking pipe.
std::atomic<int> g_signals{0};
std::atomic<int> g_first_signal{0};
std::atomic<int> g_stop_fd{-1};
std::atomic<int> g_end_fd{-1};
// The signal the process is ending with, once the ending thread has begun: from then on the
// player's connection, which it cuts, must not end the process from the player's thread
// before the keys have been let go of.
std::atomic<int> g_ending_signal{0};
std::atomic<Display*> g_own{nullptr};
XIOErrorHandler g_previous_io_handler = nullptr;

void OnTerminationSignal(int sig) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  const bool first = g_signals.fetch_add(1) == 0;
  if (first) g_first_signal.store(sig);
  const int fd = first ? g_stop_fd.load() : g_end_fd.load();
  if (fd >= 0) (void)!::write(fd, &byte, 1);
  errno = saved;
}

// Ends the process as the signal's default action would, so that whoever sent it sees it.
[[noreturn]] void EndWithSignal(int sig) {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

int OnIoError(Display* display) {
  const int sig = g_ending_signal.load();
  if (sig != 0) {
    // The server itself has gone: nothing is left to let go of.
    if (display == g_own.load()) EndWithSignal(sig);
    // The player's connection, cut on purpose: the ending thread ends the process.
    for (;;) ::pause();
  }
  return g_previous_io_handler ? g_previous_io_handler(display) : 0;
}

void ClosePipe(int (&fds)[2]) {
  for (int& fd : fds) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace

Termination::Termination(Connection& x) : x_(x) {
  if (g_stop_fd.load() >= 0) return;
  if (::pipe2(stop_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) return;
  // The thread blocks on the read end; only the handler's end must never block.
  if (::pipe2(end_pipe_, O_CLOEXEC) != 0 || ::fcntl(end_pipe_[1], F_SETFL, O_NONBLOCK) != 0) {
    ClosePipe(stop_pipe_);
    ClosePipe(end_pipe_);
    return;
  }
  catching_ = true;
  if (Display* player = x_.display()) {
    // Opened now: at the end the server may be too busy to take a new client in time.
    own_ = XOpenDisplay(DisplayString(player));
    player_resource_ = x_.utility_window();
    XSync(player, False);  // the resource that names the player exists before a signal can come
  }
  g_own.store(own_);
  g_signals.store(0);
  g_first_signal.store(0);
  g_ending_signal.store(0);
  g_stop_fd.store(stop_pipe_[1]);
  g_end_fd.store(end_pipe_[1]);
  saved_io_handler_ = XSetIOErrorHandler(&OnIoError);
  g_previous_io_handler = saved_io_handler_;
  Fl::add_fd(stop_pipe_[0], FL_READ, &Termination::OnStopPipe, this);
  thread_ = std::thread([this] { Watch(); });
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction old{};
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    // A signal the player was started to ignore (nohup) stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action{};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESETHAND: the default action of a second signal would end the process with the
    // keys still down.
    action.sa_flags = SA_RESTART;
    if (::sigaction(sig, &action, nullptr) == 0) saved_actions_.emplace_back(sig, old);
  }
}

Termination::~Termination() {
  if (!catching_) return;
  for (const auto& [sig, old] : saved_actions_) ::sigaction(sig, &old, nullptr);
  saved_actions_.clear();
  g_stop_fd.store(-1);
  g_end_fd.store(-1);
  // A thread already ending the process goes on with it; the join then lasts until the end.
  const unsigned char quit = 0;
  (void)!::write(end_pipe_[1], &quit, 1);
  if (thread_.joinable()) thread_.join();
  Fl::remove_fd(stop_pipe_[0]);
  XSetIOErrorHandler(saved_io_handler_);
  g_previous_io_handler = nullptr;
  g_own.store(nullptr);
  if (own_) XCloseDisplay(own_);
  ClosePipe(stop_pipe_);
  ClosePipe(end_pipe_);
}

bool Termination::DrainStopPipe() {
  bool any = false;
  unsigned char bytes[16];
  while (::read(stop_pipe_[0], bytes, sizeof bytes) > 0) any = true;
  return any;
}

void Termination::OnStopPipe(int, void* data) {
  auto* self = static_cast<Termination*>(data);
  if (self->DrainStopPipe() && self->on_stop_) self->on_stop_();
}

int Termination::first_signal() const { return catching_ ? g_first_signal.load() : 0; }

void Termination::DeliverCaught() {
  if (catching_ && DrainStopPipe() && on_stop_) on_stop_();
}

void Termination::Watch() {
  for (;;) {
    unsigned char sig = 0;
    const ssize_t n = ::read(end_pipe_[0], &sig, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || sig == 0) return;
    g_ending_signal.store(sig);
    // Writes to a connection the server has closed must give errors, not a SIGPIPE that
    // would end the process first.
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    if (own_) {
      // Once the server has closed the player's connection, nothing of it is still to come:
      // a press on its way would otherwise land after the release below.
      if (player_resource_ != 0) XKillClient(own_, player_resource_);
      XSync(own_, False);
      HeldInput::Process().ReleaseOn(own_);
    }
    EndWithSignal(sig);
  }
}

}  // namespace runvex::platform::x11
