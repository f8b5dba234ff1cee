// Helper threads of the X desktop that do plain work beside the playing thread (no X calls):
// they take no signal, so a termination signal is always handled where the player expects it.
#pragma once

#include <signal.h>

#include <system_error>
#include <thread>
#include <utility>

namespace runvex::platform::x11 {

/// Starts `work` on a thread with every signal blocked; false (and `thread` left empty) when no
/// thread can be started.
template <class F>
bool StartQuietThread(std::thread& thread, F&& work) {
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  bool started = true;
  try {
    thread = std::thread(std::forward<F>(work));
  } catch (const std::system_error&) {
    started = false;
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return started;
}

}  // namespace runvex::platform::x11
