// The progress window: its template, its lines, and what is traced of it.
#include "platform/sim/progress_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/clock.h"

namespace runvex::platform::sim {
namespace {

using nlohmann::json;

// Runs one window through its whole life and then checks which calls left a trace record. The
// trace is kept from before Create, so repeated or ineffective calls show up as absent entries in
// the final list: nine further setter, show and destroy calls add only the records that match a
// real change.
TEST(SimProgressTest, WindowStartsFromItsTemplate) {
  VirtualClock clock{Scenario{}};
  TraceWriter trace(clock);
  ProgressWindow d(trace);
  trace.Keep(true);
  EXPECT_FALSE(d.exists());
  d.Create();
  EXPECT_TRUE(d.exists());
  EXPECT_FALSE(d.visible());
  EXPECT_EQ(d.rect(), (Rect{0, 0, 220, 78}));
  EXPECT_EQ(d.Line(kProgressTitleLine), u"Press Shift + F2 to Stop");
  EXPECT_EQ(d.Line(kProgressStepLine), u"");
  EXPECT_EQ(d.Line(kProgressStatusLine), u"");
  EXPECT_EQ(d.Line(kProgressRepeatLine), u"");

  d.SetLine(kProgressTitleLine, u"Press Shift + F2 to Stop");  // unchanged
  d.SetLine(kProgressStepLine, u"1 Mouse Click");
  d.SetLine(kProgressStepLine, u"1 Mouse Click");
  d.SetLine(9999, u"nowhere");
  d.Show(true);
  d.Show(true);
  d.Move(1700, 1002);
  // Moving keeps the template's size: 1700 + 220 = 1920 and 1002 + 78 = 1080.
  EXPECT_EQ(d.rect(), (Rect{1700, 1002, 1920, 1080}));
  EXPECT_TRUE(d.visible());
  d.Show(false);
  d.Destroy();
  d.Destroy();
  EXPECT_FALSE(d.exists());
  d.SetLine(kProgressStepLine, u"after");  // no window, nothing shown

  std::vector<std::string> ops;
  for (const json& j : trace.kept()) {
    // Records of window actions carry "action" and line changes carry "line", so whichever is
    // present completes the entry.
    ops.push_back(j["op"].get<std::string>() + " " +
                  (j.contains("action") ? j["action"] : j["line"]).get<std::string>());
  }
  EXPECT_EQ(ops, (std::vector<std::string>{"progress create", "line step", "progress show",
                                           "progress move", "progress hide",
                                           "progress destroy"}));
}

}  // namespace
}  // namespace runvex::platform::sim
