// The virtual clock: tick counts, sleeping, the calendar in UTC and the test-only bound on a run.
#include "platform/sim/clock.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <functional>
#include <string>

namespace runvex::platform::sim {
namespace {

TEST(SimClockTest, TickCountStartsAtAnHourAndEachReadCostsTenMicroseconds) {
  VirtualClock clock{Scenario{}};
  EXPECT_EQ(clock.TickCount(), 3'600'000u);
  for (int i = 1; i < 99; ++i) EXPECT_EQ(clock.TickCount(), 3'600'000u) << i;
  // 100 reads make one millisecond.
  EXPECT_EQ(clock.TickCount(), 3'600'000u);
  EXPECT_EQ(clock.TickCount(), 3'600'001u);
  EXPECT_EQ(clock.ms(), 1);
}

TEST(SimClockTest, SleepAdvancesAtOnceAndCalendarFollows) {
  Scenario s;
  s.start_time = 2'000'000'000;
  VirtualClock clock(s);
  EXPECT_EQ(clock.CalendarTime(), 2'000'000'000);
  clock.Sleep(999);
  EXPECT_EQ(clock.CalendarTime(), 2'000'000'000);
  clock.Sleep(1);
  EXPECT_EQ(clock.CalendarTime(), 2'000'000'001);
  clock.Sleep(10'000);
  EXPECT_EQ(clock.ms(), 11'000);
  EXPECT_EQ(clock.TickCount(), 3'611'000u);
  EXPECT_EQ(clock.CalendarTime(), 2'000'000'011);
}

TEST(SimClockTest, TickCountWrapsAt32Bits) {
  VirtualClock clock{Scenario{}};
  const uint32_t to_wrap = uint32_t(UINT32_MAX - 3'600'000u);
  clock.Sleep(to_wrap);
  EXPECT_EQ(clock.TickCount(), UINT32_MAX);
  clock.Sleep(1);
  EXPECT_EQ(clock.TickCount(), 0u);
}

// A modal loop sleeping to its next tick moves the clock forward only: a tick that is already
// due leaves the time as it is.
TEST(SimClockTest, AdvanceToNeverGoesBack) {
  VirtualClock clock{Scenario{}};
  clock.AdvanceTo(2'500'000);
  EXPECT_EQ(clock.us(), 2'500'000);
  clock.AdvanceTo(1'000'000);
  EXPECT_EQ(clock.us(), 2'500'000);
  EXPECT_EQ(clock.TickCount(), 3'602'500u);
}

TEST(SimClockTest, LocalTimeIsUtcLikeGmtime) {
  for (int64_t t : {int64_t(0), int64_t(-1), int64_t(951782400) /* 2000-02-29 */,
                    int64_t(1767225600), int64_t(-2208988800) /* 1900-01-01 */,
                    int64_t(4102444799) /* 2099-12-31 23:59:59 */, int64_t(253402300799)}) {
    std::tm tm{};
    const time_t tt = time_t(t);
    ASSERT_TRUE(gmtime_r(&tt, &tm));
    LocalTime lt = VirtualClock::ToLocalTime(t);
    EXPECT_EQ(lt.year, tm.tm_year + 1900) << t;
    EXPECT_EQ(lt.month, tm.tm_mon + 1) << t;
    EXPECT_EQ(lt.day, tm.tm_mday) << t;
    EXPECT_EQ(lt.hour, tm.tm_hour) << t;
    EXPECT_EQ(lt.minute, tm.tm_min) << t;
    EXPECT_EQ(lt.second, tm.tm_sec) << t;
    EXPECT_EQ(lt.weekday, tm.tm_wday) << t;
    EXPECT_EQ(lt.yearday, tm.tm_yday) << t;
    EXPECT_EQ(VirtualClock::FromLocalTime(lt), t);
  }
}

TEST(SimClockTest, FromLocalTimeNormalisesLikeTimegm) {
  struct Case {
    LocalTime in;
  };
  const LocalTime cases[] = {
      {2025, 13, 1, 0, 0, 0},      // month 13 is January of the next year
      {2025, 0, 1, 0, 0, 0},       // month 0 is December before
      {2025, -25, 1, 0, 0, 0},
      {2024, 3, 0, 0, 0, 0},       // day 0 is the last of February
      {2024, 2, 30, 0, 0, 0},
      {2025, 1, 1, 0, 0, 86400},   // seconds carry
      {2025, 1, 1, -1, 0, 0},
      {2025, 1, 1, 25, 61, -3},
      {1969, 12, 31, 23, 59, 59},
      {1601, 1, 1, 0, 0, 0},
  };
  for (const LocalTime& lt : cases) {
    std::tm tm = platform::ToTm(lt);
    EXPECT_EQ(VirtualClock::FromLocalTime(lt), int64_t(timegm(&tm)))
        << lt.year << "-" << lt.month << "-" << lt.day << " " << lt.hour << ":" << lt.minute
        << ":" << lt.second;
  }
}

TEST(LocalTimeTest, ToTmShiftsYearAndMonthAndSaturatesAtTheBottom) {
  std::tm tm = platform::ToTm(LocalTime{2024, 2, 29, 23, 59, 58});
  EXPECT_EQ(tm.tm_year, 124);
  EXPECT_EQ(tm.tm_mon, 1);
  EXPECT_EQ(tm.tm_mday, 29);
  EXPECT_EQ(tm.tm_hour, 23);
  EXPECT_EQ(tm.tm_min, 59);
  EXPECT_EQ(tm.tm_sec, 58);
  EXPECT_EQ(tm.tm_isdst, -1);
  // Script fields can be anything: the lowest stay the lowest instead of wrapping to the top.
  tm = platform::ToTm(LocalTime{INT32_MIN, INT32_MIN, 1, 0, 0, 0});
  EXPECT_EQ(tm.tm_year, INT32_MIN);
  EXPECT_EQ(tm.tm_mon, INT32_MIN);
  tm = platform::ToTm(LocalTime{INT32_MIN + 1900, INT32_MIN + 1, 1, 0, 0, 0});
  EXPECT_EQ(tm.tm_year, INT32_MIN);
  EXPECT_EQ(tm.tm_mon, INT32_MIN);
}

TEST(SimClockTest, UnrepresentableTimesFail) {
  EXPECT_EQ(VirtualClock::FromLocalTime(LocalTime{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX,
                                           INT32_MAX, INT32_MAX}),
            -1);
  // A time far beyond any year gives the default fields rather than garbage.
  LocalTime lt = VirtualClock::ToLocalTime(INT64_MAX);
  EXPECT_EQ(lt.year, 1970);
  lt = VirtualClock::ToLocalTime(INT64_MIN);
  EXPECT_EQ(lt.year, 1970);
}

struct AdvanceCase {
  const char* name;
  std::function<void(VirtualClock&)> advance;  // one small step of the clock
};

class VirtualTimeLimit : public testing::TestWithParam<AdvanceCase> {};

// Each way the clock moves fires the limit once it is passed, not when it is reached, and only
// once however far the clock goes on.
TEST_P(VirtualTimeLimit, FiresOnceWhenTheClockPassesIt) {
  VirtualClock clock{Scenario{}};
  int fired = 0;
  int64_t fired_at = -1;
  clock.SetLimit(100, [&] {
    ++fired;
    fired_at = clock.ms();
  });
  while (clock.ms() < 100) {
    EXPECT_EQ(fired, 0) << "at " << clock.ms();
    GetParam().advance(clock);
  }
  for (int i = 0; i < 1000; ++i) GetParam().advance(clock);
  EXPECT_EQ(fired, 1);
  EXPECT_GE(fired_at, 100);
  EXPECT_LE(fired_at, 101);
}

INSTANTIATE_TEST_SUITE_P(
    VirtualClock, VirtualTimeLimit,
    testing::Values(AdvanceCase{"TickCount", [](VirtualClock& c) { c.TickCount(); }},
                    AdvanceCase{"Sleep", [](VirtualClock& c) { c.Sleep(1); }},
                    AdvanceCase{"AdvanceTo", [](VirtualClock& c) { c.AdvanceTo(c.us() + 1000); }}),
    [](const testing::TestParamInfo<AdvanceCase>& info) { return std::string(info.param.name); });

TEST(VirtualTimeLimitTest, ALimitAlreadyPassedFiresAtOnceAndSettingItAgainRearms) {
  VirtualClock clock{Scenario{}};
  clock.Sleep(500);
  int first = 0;
  clock.SetLimit(100, [&] { ++first; });
  EXPECT_EQ(first, 1);
  int second = 0;
  clock.SetLimit(1000, [&] { ++second; });
  clock.Sleep(400);
  EXPECT_EQ(second, 0);
  clock.Sleep(200);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(first, 1);
}

}  // namespace
}  // namespace runvex::platform::sim
