#include "platform/x11/step_clock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>

#include "platform/x11/quiet_thread.h"

namespace runvex::platform::x11 {
namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the state word is waited on as a futex");

uint32_t* Word(std::atomic<uint32_t>& a) { return reinterpret_cast<uint32_t*>(&a); }

// Sleeps while the word holds `expected`, at most `timeout` (null: without end).
void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, const timespec* timeout) {
  ::syscall(SYS_futex, Word(word), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>& word) {
  ::syscall(SYS_futex, Word(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace

uint32_t StepClock::Now() {
  timespec ts;
  if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0) ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint32_t(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1'000'000);
}

StepClock::~StepClock() {
  if (!started_) return;
  state_.store(kEnding, std::memory_order_release);
  FutexWake(state_);
  thread_.join();
}

uint32_t StepClock::Wake() {
  const uint32_t now = Now();
  if (failed_) return now;
  ms_.store(now, std::memory_order_relaxed);
  read_.store(true, std::memory_order_relaxed);
  if (!started_) {
    if (!StartQuietThread(thread_, [this] { Run(); })) {
      failed_ = true;
      return now;
    }
    started_ = true;
  }
  uint32_t asleep = kAsleep;
  if (state_.compare_exchange_strong(asleep, kTicking, std::memory_order_release)) FutexWake(state_);
  return now;
}

void StepClock::Run() {
  const timespec tick{0, long(kTickMs) * 1'000'000};
  uint32_t unread = 0;
  for (;;) {
    const uint32_t state = state_.load(std::memory_order_acquire);
    if (state == kEnding) return;
    if (state == kAsleep) {
      FutexWait(state_, kAsleep, nullptr);
      unread = 0;
      continue;
    }
    // One tick, cut short by the end (or a wake that changes nothing).
    FutexWait(state_, kTicking, &tick);
    if (state_.load(std::memory_order_acquire) != kTicking) continue;
    ms_.store(Now(), std::memory_order_relaxed);
    if (read_.exchange(false, std::memory_order_relaxed)) {
      unread = 0;
    } else if (++unread >= kIdleTicks) {
      // Nobody reads: sleep until the next read wakes the thread. A read between the test and
      // the exchange only makes that read wake it.
      uint32_t ticking = kTicking;
      state_.compare_exchange_strong(ticking, kAsleep, std::memory_order_acq_rel);
    }
  }
}

}  // namespace runvex::platform::x11
