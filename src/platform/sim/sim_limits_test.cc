// The test-only bound on the sim's virtual clock: when it fires, how often, and the countdown
// dialog that must give up once it has passed. And the copies that would never end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "base/text.h"
#include "platform/sim/sim_desktop.h"

namespace runvex::platform::sim {
namespace {

struct AdvanceCase {
  const char* name;
  std::function<void(SimDesktop&)> advance;  // one small step of the clock
};

class VirtualTimeLimit : public testing::TestWithParam<AdvanceCase> {};

// A countdown as the player's runs in the dialog: a one-second timer that counts the seconds
// down, and at the end the request to shut down.
class Countdown : public ShutdownDialogController {
 public:
  explicit Countdown(SimDesktop& desktop, int32_t seconds) : desktop_(desktop), seconds_(seconds) {}
  void OnOpen(ShutdownDialogView& view) override { view.StartTimer(kTimerId, 1000); }
  void OnTick(ShutdownDialogView& view, int32_t timer_id) override {
    if (timer_id != kTimerId) return;
    if (seconds_-- >= 2) return;
    view.StopTimer(kTimerId);
    desktop_.ExitWindows(kExitShutdown | kExitForce, 0);
  }
  void OnImmediate(ShutdownDialogView&) override {}
  int32_t seconds() const { return seconds_; }

 private:
  static constexpr int32_t kTimerId = 100;
  SimDesktop& desktop_;
  int32_t seconds_;
};

// Each way the clock moves fires the limit once it is passed, not when it is reached, and only
// once however far the clock goes on.
TEST_P(VirtualTimeLimit, FiresOnceWhenTheClockPassesIt) {
  SimDesktop desktop;
  int fired = 0;
  int64_t fired_at = -1;
  desktop.SetVirtualTimeLimit(100, [&] {
    ++fired;
    fired_at = desktop.virtual_ms();
  });
  while (desktop.virtual_ms() < 100) {
    EXPECT_EQ(fired, 0) << "at " << desktop.virtual_ms();
    GetParam().advance(desktop);
  }
  for (int i = 0; i < 1000; ++i) GetParam().advance(desktop);
  EXPECT_EQ(fired, 1);
  EXPECT_GE(fired_at, 100);
  EXPECT_LE(fired_at, 101);
}

INSTANTIATE_TEST_SUITE_P(
    Clock, VirtualTimeLimit,
    testing::Values(AdvanceCase{"TickCount", [](SimDesktop& d) { d.TickCount(); }},
                    AdvanceCase{"Sleep", [](SimDesktop& d) { d.Sleep(1); }}),
    [](const testing::TestParamInfo<AdvanceCase>& info) { return std::string(info.param.name); });

TEST(VirtualTimeLimitTest, ALimitAlreadyPassedFiresAtOnceAndSettingItAgainRearms) {
  SimDesktop desktop;
  desktop.Sleep(500);
  int first = 0;
  desktop.SetVirtualTimeLimit(100, [&] { ++first; });
  EXPECT_EQ(first, 1);
  int second = 0;
  desktop.SetVirtualTimeLimit(1000, [&] { ++second; });
  desktop.Sleep(400);
  EXPECT_EQ(second, 0);
  desktop.Sleep(200);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(first, 1);
}

TEST(VirtualTimeLimitTest, FiringTracesNothing) {
  SimDesktop desktop;
  desktop.KeepTrace(true);
  int fired = 0;
  desktop.SetVirtualTimeLimit(10, [&] { ++fired; });
  desktop.Sleep(50);
  desktop.TickCount();
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(desktop.trace().empty());
}

// The "wait" outcome ticks the countdown to its end; a countdown of 2^31 seconds would tick for
// 68 years of virtual time, so past the limit the dialog returns without acting.
TEST(VirtualTimeLimitTest, CountdownDialogReturnsOncePassedWithoutExiting) {
  struct Case {
    int32_t seconds;
    bool exits;
  };
  for (const Case& c : {Case{3, true}, Case{INT32_MAX, false}}) {
    SCOPED_TRACE(c.seconds);
    SimDesktop desktop;
    ScopedDesktop installed(&desktop);
    int exits = 0;
    desktop.SetSystemExitHandler([&] { ++exits; });
    int fired = 0;
    desktop.SetVirtualTimeLimit(10'000, [&] { ++fired; });
    Countdown controller(desktop, c.seconds);
    desktop.RunShutdownDialog(u"Shutdown", c.seconds, controller);
    EXPECT_EQ(exits, c.exits ? 1 : 0);
    EXPECT_EQ(fired, c.exits ? 0 : 1);
    if (!c.exits) {
      EXPECT_LE(desktop.virtual_ms(), 11'000) << "one tick past the limit at most";
      EXPECT_GT(controller.seconds(), INT32_MAX - 20);
    }
  }
}

TEST(VirtualTimeLimitTest, CountdownOpenedPastTheLimitDoesNotTick) {
  SimDesktop desktop;
  ScopedDesktop installed(&desktop);
  int exits = 0;
  desktop.SetSystemExitHandler([&] { ++exits; });
  desktop.SetVirtualTimeLimit(0, [] {});
  desktop.Sleep(1);
  Countdown controller(desktop, 5);
  desktop.RunShutdownDialog(u"Reboot", 5, controller);
  EXPECT_EQ(controller.seconds(), 5);
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(desktop.virtual_ms(), 1);
}

// A copy reads its source to the end: from a device that has none, or a FIFO nobody writes (whose
// opening alone would block), it would never return. Only regular files are copied.
TEST(EndlessCopy, SourcesThatAreNotRegularFilesAreRefused) {
  std::string dir = (std::filesystem::temp_directory_path() / "sim_limits_XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  SimDesktop desktop;
  for (const std::string& from : {std::string("/dev/zero"), fifo}) {
    SCOPED_TRACE(from);
    uint32_t error = 0;
    EXPECT_FALSE(desktop.CopyFile(base::Utf8ToUtf16(from), base::Utf8ToUtf16(dir + "/copy"), true, &error));
    EXPECT_EQ(error, kErrorAccessDenied);
    EXPECT_FALSE(std::filesystem::exists(dir + "/copy"));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace runvex::platform::sim
