// The Linux system's services: local time in the zone TZ names, and their installation.
#include "platform/posix/services.h"

#include <gtest/gtest.h>

#include "platform/posix/posix_test_util.h"

namespace runvex::platform::posix {
namespace {

using testing::ScopedEnv;

TEST(LocalClock, FollowsTheZoneTzNamesAtEachCall) {
  LocalClock clock;
  {
    ScopedEnv zone("TZ", "EST5");  // five hours west, no daylight rule
    const LocalTime t = clock.ToLocalTime(0);
    EXPECT_EQ(t.year, 1969);
    EXPECT_EQ(t.month, 12);
    EXPECT_EQ(t.day, 31);
    EXPECT_EQ(t.hour, 19);
    EXPECT_EQ(t.weekday, 3);
    EXPECT_EQ(t.yearday, 364);
    EXPECT_EQ(clock.FromLocalTime(t), 0);
  }
  {
    // Central European time with its summer rule: 1 July 12:00 is 10:00 UTC.
    ScopedEnv zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(clock.FromLocalTime(LocalTime{2024, 7, 1, 12, 0, 0}), 1719828000);
    EXPECT_EQ(clock.ToLocalTime(1719828000).hour, 12);
    EXPECT_EQ(clock.ToLocalTime(1704110400).hour, 13);  // 1 January 12:00 UTC
  }
}

TEST(SystemServices, OffersAllThreeAndInstallsNothingItself) {
  SystemServices system;
  EXPECT_EQ(InstalledServices().clock, nullptr);
  {
    ScopedServices services(system.services());
    const Services& installed = InstalledServices();
    ASSERT_NE(installed.clock, nullptr);
    ASSERT_NE(installed.ansi_charset, nullptr);
    ASSERT_NE(installed.databases, nullptr);
    EXPECT_EQ(installed.clock, system.services().clock);
    EXPECT_EQ(&CurrentClock(), installed.clock);
    EXPECT_EQ(CurrentDatabases().SqliteLibraryName(), u"libsqlite3.so.0");
  }
  EXPECT_EQ(InstalledServices().clock, nullptr);
  EXPECT_EQ(InstalledServices().ansi_charset, nullptr);
  EXPECT_EQ(InstalledServices().databases, nullptr);
}

}  // namespace
}  // namespace runvex::platform::posix
