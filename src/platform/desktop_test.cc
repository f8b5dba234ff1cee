// The services beside the desktop: which clock answers, the portable answers when nothing is
// installed, and how installations nest.
#include "platform/desktop.h"
#include "platform/services.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "base/installation.h"
#include "platform/sim/sim_desktop.h"

namespace runvex::platform {
namespace {

// A clock that answers with fixed values, to tell which clock was asked.
class FixedClock : public Clock {
 public:
  explicit FixedClock(int64_t now) : now_(now) {}
  int64_t CalendarTime() override { return now_; }
  // The fixed value lands in the year, the first field of LocalTime, and the other fields keep
  // their defaults.
  LocalTime ToLocalTime(int64_t) override { return LocalTime{int32_t(now_)}; }
  int64_t FromLocalTime(const LocalTime&) override { return now_; }

 private:
  int64_t now_;
};

TEST(CurrentClock, TheDesktopThenTheInstalledClockThenUtc) {
  FixedClock installed_clock(7);
  sim::Scenario scenario;
  scenario.start_time = 1000;
  sim::SimDesktop desktop(scenario);
  // Taken while nothing is installed, so this is the fallback clock. Its address is compared again
  // at the end, which needs CurrentClock to give the same object each time.
  Clock& utc = CurrentClock();
  EXPECT_NE(&utc, &installed_clock);
  {
    ScopedServices services(Services{&installed_clock, nullptr, nullptr});
    EXPECT_EQ(&CurrentClock(), &installed_clock);
    // Installed second and so undone first. While both are in place the desktop must win over the
    // service clock: 1000, not 7.
    base::Installation<&SetCurrent> installed(&desktop);
    EXPECT_EQ(&CurrentClock(), static_cast<Clock*>(&desktop));
    EXPECT_EQ(CurrentClock().CalendarTime(), 1000);
  }
  EXPECT_EQ(&CurrentClock(), &utc);
}

TEST(UtcClock, BreaksCalendarTimeIntoUtcFields) {
  Clock& utc = CurrentClock();
  // Weekdays count from Sunday as 0 and days of the year from 0: 29 February 2000 is day 31 + 28 =
  // 59. The time -1 must fall in the day before the epoch, so the split into days has to round
  // down, not towards zero.
  struct Case {
    int64_t t;
    LocalTime want;
  } cases[] = {
      {0, {1970, 1, 1, 0, 0, 0, 4, 0}},
      {-1, {1969, 12, 31, 23, 59, 59, 3, 364}},
      {951782400, {2000, 2, 29, 0, 0, 0, 2, 59}},
      {1767225600 + 3723, {2026, 1, 1, 1, 2, 3, 4, 0}},
      {-2208988800, {1900, 1, 1, 0, 0, 0, 1, 0}},
      {253402300799, {9999, 12, 31, 23, 59, 59, 5, 364}},
  };
  for (const Case& c : cases) {
    const LocalTime got = utc.ToLocalTime(c.t);
    EXPECT_EQ(got.year, c.want.year) << c.t;
    EXPECT_EQ(got.month, c.want.month) << c.t;
    EXPECT_EQ(got.day, c.want.day) << c.t;
    EXPECT_EQ(got.hour, c.want.hour) << c.t;
    EXPECT_EQ(got.minute, c.want.minute) << c.t;
    EXPECT_EQ(got.second, c.want.second) << c.t;
    EXPECT_EQ(got.weekday, c.want.weekday) << c.t;
    EXPECT_EQ(got.yearday, c.want.yearday) << c.t;
    // The way back must give the same second. For the case -1 the right answer and the failure
    // value are the same number.
    EXPECT_EQ(utc.FromLocalTime(got), c.t);
  }
  // Beyond the calendar's years: the failure values.
  EXPECT_EQ(utc.ToLocalTime(INT64_MAX).year, 1970);
  EXPECT_EQ(utc.ToLocalTime(INT64_MIN).year, 1970);
  // The seconds of such a year, about 6.8e16, would still fit 64 bits, so this -1 marks a limit on
  // the year and not an overflow of the result.
  EXPECT_EQ(utc.FromLocalTime(LocalTime{INT32_MAX, 1, 1, 0, 0, 0}), -1);
  // The year as given is ordinary, but the month alone carries about 179 million years into it, so
  // the limit has to hold after the fields are normalised.
  EXPECT_EQ(utc.FromLocalTime(LocalTime{2000, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}), -1);
}

TEST(UtcClock, NormalisesFieldsAsTimegm) {
  Clock& utc = CurrentClock();
  // Weekday and day of the year stay at their defaults, 4 and 0, even where they do not fit the
  // date: the result must not depend on them. In the row with 25:61:60 the 60 seconds make a 62nd
  // minute, which gives 02:02:00 on 2 January.
  struct Case {
    LocalTime in;
    int64_t want;
  } cases[] = {
      {{2025, 13, 1, 0, 0, 0}, 1767225600},      // month 13 is January of the next year
      {{2026, 0, 1, 0, 0, 0}, 1764547200},       // month 0 is December before
      {{2024, 3, 0, 0, 0, 0}, 1709164800},       // day 0 is the last of February
      {{2024, 2, 30, 0, 0, 0}, 1709251200},      // 1 March
      {{2026, 1, 1, 0, 0, -1}, 1767225599},      // seconds borrow
      {{2026, 1, 1, 25, 61, 60}, 1767225600 + 25 * 3600 + 62 * 60},
      {{2027, -11, 1, 0, 0, 0}, 1767225600},     // January 2026, counted back
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utc.FromLocalTime(c.in), c.want)
        << c.in.year << "-" << c.in.month << "-" << c.in.day << " " << c.in.hour << ":"
        << c.in.minute << ":" << c.in.second;
  }
}

TEST(UtcClock, CalendarTimeIsTheSystemClock) {
  const int64_t now = CurrentClock().CalendarTime();
  EXPECT_GT(now, 1767225600 - 86400 * 365);  // not 0, nor some other epoch
  // 2^40 seconds is tens of thousands of years away, yet a present-day count in milliseconds would
  // already exceed it.
  EXPECT_LT(now, int64_t(1) << 40);
}

TEST(AnsiCharset, Utf8WhenNoneIsInstalled) {
  AnsiCharset& charset = CurrentAnsiCharset();
  EXPECT_EQ(charset.ToUtf16("\xC3\xA9t\xC3\xA9"), u"\u00e9t\u00e9");
  // The literal is split because a hex escape would take the "b" as another digit. The invalid
  // byte becomes one replacement character and the text after it is kept.
  EXPECT_EQ(charset.ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  // The earlier content shows that the result replaces the string and is not appended to it.
  std::string bytes = "old";
  // The second character is a surrogate pair in UTF-16 and must come out as one sequence of four
  // bytes.
  EXPECT_TRUE(charset.FromUtf16(u"\u20ac\U0001F600", &bytes));
  EXPECT_EQ(bytes, "\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(Databases, NoneWhenNoneAreInstalled) {
  Databases& databases = CurrentDatabases();
  EXPECT_EQ(databases.Connect(u"Driver={SQLite3};Database=x"), nullptr);
  EXPECT_EQ(databases.SqliteLibraryName(), u"");
}

// An installation sets only what it names and puts back what was there before, innermost first.
TEST(ScopedServices, NestAndLeaveWhatTheyDoNotName) {
  FixedClock outer_clock(1), inner_clock(2);
  class Latin1 : public AnsiCharset {
   public:
    std::u16string ToUtf16(std::string_view bytes) override {
      return std::u16string(bytes.begin(), bytes.end());
    }
    bool FromUtf16(std::u16string_view, std::string*) override { return false; }
  } charset;
  {
    ScopedServices outer(Services{&outer_clock, &charset, nullptr});
    {
      // A null member means "leave as it is", not "remove": the charset of the outer installation
      // stays in force.
      ScopedServices inner(Services{&inner_clock, nullptr, nullptr});
      EXPECT_EQ(InstalledServices().clock, &inner_clock);
      EXPECT_EQ(InstalledServices().ansi_charset, &charset);
      EXPECT_EQ(&CurrentAnsiCharset(), &charset);
    }
    EXPECT_EQ(InstalledServices().clock, &outer_clock);
    EXPECT_EQ(InstalledServices().ansi_charset, &charset);
  }
  // Back to null, which holds only if nothing was installed before this test began.
  EXPECT_EQ(InstalledServices().clock, nullptr);
  EXPECT_EQ(InstalledServices().ansi_charset, nullptr);
  EXPECT_EQ(InstalledServices().databases, nullptr);
}

TEST(SystemKeyName, TheScanCodeOfTheKeyNamedByTheDesktop) {
  sim::SimDesktop desktop;
  // Declared after the desktop, so it is undone before the desktop is destroyed.
  base::Installation<&SetCurrent> installed(&desktop);
  EXPECT_EQ(SystemKeyName(113, false), u"F2");
  EXPECT_EQ(SystemKeyName(45, false), u"Num 0");  // Insert shares the keypad's scan code
  // The same key code as above; only the flag tells the two keys apart.
  EXPECT_EQ(SystemKeyName(45, true), u"Insert");
}

}  // namespace
}  // namespace runvex::platform
