// Windows: their lifetimes in virtual time, their state, the Z order, and what is traced.
#include "platform/sim/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/sim/sim_test_util.h"

namespace runvex::platform::sim {
namespace {

using nlohmann::json;
using testing::Parse;

// The windows of a scenario on a clock of their own.
struct WindowsOn {
  explicit WindowsOn(const Scenario& s) : clock(s), trace(clock), windows(clock, trace, s) {}
  // Members are initialised in declaration order: trace takes the clock and windows takes both, so
  // clock must stay first and windows last.
  VirtualClock clock;
  TraceWriter trace;
  Windows windows;
};

// The list order is the order the tests expect back, topmost first. Only Later has a limited life,
// and only Small has a rect and starts minimized and hidden.
Scenario WindowScenario() {
  return Parse(R"({"windows": [
    {"title": "Top", "class": "A"},
    {"title": "Later", "class": "B", "from": 1000, "until": 2000},
    {"title": "Small", "class": "C", "minimized": true, "visible": false, "rect": [1, 2, 30, 40]},
    {"title": "Bottom", "class": "D"}]})");
}

std::vector<std::u16string> Titles(Windows& d) {
  std::vector<std::u16string> titles;
  for (WindowHandle h : d.TopLevelWindows()) titles.push_back(d.WindowTitle(h));
  return titles;
}

TEST(SimWindowsTest, WindowsLiveFromTheirStartUntilTheirEnd) {
  WindowsOn on(WindowScenario());
  Windows& d = on.windows;
  // At time 0 Later has not started; Small is listed although it is hidden and minimized.
  EXPECT_EQ(Titles(d), (std::vector<std::u16string>{u"Top", u"Small", u"Bottom"}));
  const std::vector<WindowHandle> before = d.TopLevelWindows();
  // Reaches exactly Later's "from" of 1000, so the start is inclusive.
  on.clock.Sleep(1000);
  EXPECT_EQ(Titles(d), (std::vector<std::u16string>{u"Top", u"Later", u"Small", u"Bottom"}));
  const std::vector<WindowHandle> during = d.TopLevelWindows();
  EXPECT_EQ(during[0], before[0]);
  // Bottom moves from index 2 to 3 when Later appears, yet keeps its handle: handles name windows,
  // not positions.
  EXPECT_EQ(during[3], before[2]);
  const WindowHandle later = during[1];
  EXPECT_NE(later, 0u);
  EXPECT_EQ(d.WindowClassName(later), u"B");
  // The clock is now at 2000, Later's "until", and Later is already gone: the end is exclusive.
  on.clock.Sleep(1000);
  EXPECT_EQ(Titles(d), (std::vector<std::u16string>{u"Top", u"Small", u"Bottom"}));
  // A window that is gone answers like a handle that no longer exists.
  EXPECT_EQ(d.WindowTitle(later), u"");
  EXPECT_FALSE(d.IsWindowVisible(later));
  EXPECT_EQ(d.WindowTitle(0), u"");
}

TEST(SimWindowsTest, StateActivationAndClose) {
  WindowsOn on(WindowScenario());
  Windows& d = on.windows;
  on.trace.Keep(true);
  std::vector<WindowHandle> w = d.TopLevelWindows();  // Top, Small, Bottom
  ASSERT_EQ(w.size(), 3u);
  EXPECT_TRUE(d.IsWindowVisible(w[0]));
  EXPECT_FALSE(d.IsWindowMinimized(w[0]));
  EXPECT_FALSE(d.IsWindowVisible(w[1]));
  EXPECT_TRUE(d.IsWindowMinimized(w[1]));

  d.RestoreWindow(w[0]);  // not minimized: nothing to record
  d.RestoreWindow(w[1]);
  EXPECT_FALSE(d.IsWindowMinimized(w[1]));
  EXPECT_TRUE(d.IsWindowVisible(w[1]));
  d.RestoreWindow(w[1]);  // restored already
  d.SetForegroundWindow(w[2]);
  EXPECT_EQ(Titles(d), (std::vector<std::u16string>{u"Bottom", u"Top", u"Small"}));
  d.PostCloseWindow(w[0]);
  EXPECT_EQ(Titles(d), (std::vector<std::u16string>{u"Bottom", u"Small"}));
  d.PostCloseWindow(w[0]);  // closed already
  d.SetForegroundWindow(w[0]);

  std::vector<std::pair<std::string, std::string>> seen;
  for (const json& j : on.trace.kept()) {
    ASSERT_EQ(j["op"], "window");
    seen.emplace_back(j["action"], j["title"]);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                      {"restore", "Small"}, {"activate", "Bottom"}, {"close", "Top"}}));
}

}  // namespace
}  // namespace runvex::platform::sim
