#include "platform/x11/step_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace runvex::platform::x11 {
namespace {

using Clock = std::chrono::steady_clock;
// Generous: the machine may be loaded; every wait ends as soon as its condition holds.
constexpr auto kDeadline = std::chrono::seconds(20);

// Differences count, not values: a read is never ahead of the clock nor behind a read before it.
TEST(StepClock, ReadsMoveWithTheClockWhileReadAndNeverRunAhead) {
  StepClock clock;
  const uint32_t first = clock.Read();
  EXPECT_TRUE(clock.ticking());
  uint32_t last = first;
  const auto deadline = Clock::now() + kDeadline;
  // Read as a tight step loop does, until the thread has written a later time twice.
  int moves = 0;
  while (moves < 2 && Clock::now() < deadline) {
    const uint32_t read = clock.Read();
    const uint32_t now = StepClock::Now();
    ASSERT_LE(int32_t(read - now), 0) << "a read ahead of the clock";
    ASSERT_GE(int32_t(read - last), 0) << "a read behind the one before it";
    if (read != last) ++moves;
    last = read;
  }
  EXPECT_EQ(moves, 2) << "the time read did not move while the loop read it";
}

// Unread, the thread falls asleep; the next read reads the clock itself and wakes it.
TEST(StepClock, SleepsWhenUnreadAndWakesOnTheNextRead) {
  StepClock clock;
  (void)clock.Read();
  const auto deadline = Clock::now() + kDeadline;
  while (clock.ticking() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(clock.ticking()) << "the thread kept ticking unread";
  // Asleep the written time stands still; a read must not give it.
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * StepClock::kTickMs * StepClock::kIdleTicks / 4));
  const uint32_t before = StepClock::Now();
  const uint32_t read = clock.Read();
  const uint32_t after = StepClock::Now();
  EXPECT_GE(int32_t(read - before), 0);
  EXPECT_LE(int32_t(read - after), 0);
  EXPECT_TRUE(clock.ticking());
}

// Ending a clock whose thread ticks, sleeps, or was never started returns (a hang fails the
// test by its time-out).
TEST(StepClock, EndsWhateverItsThreadDoes) {
  { StepClock never_read; }
  {
    StepClock ticking;
    (void)ticking.Read();
  }
  StepClock asleep;
  (void)asleep.Read();
  const auto deadline = Clock::now() + kDeadline;
  while (asleep.ticking() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(asleep.ticking());
}

}  // namespace
}  // namespace runvex::platform::x11
