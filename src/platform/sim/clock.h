// The sim's virtual clock. Sleeping advances it at once and every tick-count read costs 10 µs of
// virtual time, so a zero-delay loop still sees time pass and a ten-second wait takes no real
// time. Calendar time is UTC, counted from the scenario's start time.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/geometry.h"
#include "platform/sim/scenario.h"

namespace runvex::platform::sim {

/// Milliseconds as microseconds, saturating at the ends of int64_t.
int64_t MsToUs(int64_t ms);

class VirtualClock {
 public:
  explicit VirtualClock(const Scenario& scenario);
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  /// GetTickCount of a machine that has been up for an hour; the read itself costs 10 µs.
  uint32_t TickCount();
  int64_t CalendarTime() const;
  /// gmtime; a time whose year does not fit the fields gives the default fields.
  static LocalTime ToLocalTime(int64_t calendar_time);
  /// timegm, normalising fields out of range; -1 when the result has no representable year.
  static int64_t FromLocalTime(const LocalTime& local);
  void Sleep(uint32_t ms);
  /// Moves the clock to `us` when that is later (a modal loop sleeping to its next tick).
  void AdvanceTo(int64_t us);

  /// Virtual time since the start.
  int64_t us() const { return us_; }
  int64_t ms() const { return us_ / 1000; }

  /// The test-only bound on a run: `on_limit` is called once, the first time the clock passes
  /// `ms` (at once if it already has). Setting a limit again re-arms it.
  void SetLimit(int64_t ms, std::function<void()> on_limit);
  bool limit_passed() const { return limit_passed_; }

 private:
  // Called after every advance.
  void CheckLimit();

  int64_t start_time_;
  int64_t us_ = 0;
  int64_t limit_us_ = INT64_MAX;
  std::function<void()> on_limit_;
  bool limit_passed_ = false;
};

}  // namespace runvex::platform::sim
