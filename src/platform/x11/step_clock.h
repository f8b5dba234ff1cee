// The step loop's clock on X: milliseconds that a thread of its own writes every few
// milliseconds while the loop reads them, so that a read costs a load instead of a clock call
// (the zero-delay steps of a tight loop read it tens of millions of times a second).
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace runvex::platform::x11 {

class StepClock {
 public:
  /// How often the thread writes the time while the loop reads it.
  static constexpr uint32_t kTickMs = 4;
  /// Ticks without a read after which the thread sleeps until the next read.
  static constexpr uint32_t kIdleTicks = 16;

  StepClock() = default;
  StepClock(const StepClock&) = delete;
  StepClock& operator=(const StepClock&) = delete;
  ~StepClock();

  /// CLOCK_MONOTONIC_COARSE in ms, at most about one tick behind it. The first read, and the
  /// first after the thread fell asleep, read the clock itself and wake the thread.
  uint32_t Read() {
    if (state_.load(std::memory_order_relaxed) != kTicking) return Wake();
    read_.store(true, std::memory_order_relaxed);
    return ms_.load(std::memory_order_relaxed);
  }

  /// Whether the thread is writing the time now (for tests).
  bool ticking() const { return state_.load(std::memory_order_acquire) == kTicking; }

  /// CLOCK_MONOTONIC_COARSE in ms, read now.
  static uint32_t Now();

 private:
  enum : uint32_t { kAsleep = 0, kTicking = 1, kEnding = 2 };
  uint32_t Wake();
  void Run();

  // What the reader touches, on one line of its own; the thread writes it once a tick.
  alignas(64) std::atomic<uint32_t> state_{kAsleep};
  std::atomic<uint32_t> ms_{0};
  std::atomic<bool> read_{false};
  alignas(64) bool started_ = false;
  // Set when the thread could not be started: every read then reads the clock.
  bool failed_ = false;
  std::thread thread_;
};

}  // namespace runvex::platform::x11
