// Mouse, playback-state, countdown and dialog functions, called through the function map on the
// sim desktop.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/random.h"
#include "functions/functions_test_util.h"
#include "platform/sim/sim_desktop.h"
#include "run/run_state.h"

namespace runvex::functions {
namespace {

using namespace testing;

// Runs the mouse, playback-state, delay and dialog built-ins by name against a simulated desktop
// and checks both their results and what the desktop recorded. Start builds a desktop from a
// scenario and opens a fresh function layer over it; the constructor does this with an empty
// scenario, and the dialog tests call it again with scripted answers. Effects are then read back
// from the cursor, the trace, the virtual clock and the recorded status lines. A second Start
// discards the run state, so anything set on it earlier is lost.
class DesktopFunctionsTest : public testing::LibraryTest {
 protected:
  DesktopFunctionsTest() { Start({}); }

  // A fresh sim desktop for the scenario (scripted dialog answers, the cursor), with the layer
  // opened again over it.
  void Start(platform::sim::Scenario scenario) {
    // The layer holds a pointer to the desktop, so it has to end before the assignment below
    // destroys the old one. The reset inside OpenLayer would come too late.
    layer_.reset();
    desktop_ = std::make_unique<platform::sim::SimDesktop>(std::move(scenario));
    desktop_->KeepTrace(true);
    OpenLayer(desktop_.get());
    // OpenLayer creates a new run state, so the progress lines are attached after it, on each
    // Start.
    run_state().progress = &lines_;
  }
  // A missing result fails the expectation and yields a number no test expects, instead of
  // dereferencing null.
  double Number(std::u16string_view name) {
    ItemRef r = Call(name);
    EXPECT_TRUE(r) << U8(name);
    return r ? r->NumberValue() : -12345;
  }
  platform::Point Cursor() {
    platform::Point p;
    desktop_->GetCursorPos(&p);
    return p;
  }
  // Returns copies in trace order, so front and back are the first and last events of that kind.
  std::vector<nlohmann::json> Records(const std::string& op) {
    std::vector<nlohmann::json> out;
    for (const nlohmann::json& r : desktop_->trace())
      if (r["op"] == op) out.push_back(r);
    return out;
  }

  RecordingLines lines_;
  std::unique_ptr<platform::sim::SimDesktop> desktop_;
};

TEST_F(DesktopFunctionsTest, CursorMoves) {
  // The fraction is dropped, not rounded: 200.9 becomes 200.
  Call(u"SetMousePosition", {Num(100), Num(200.9)});
  EXPECT_EQ(Number(u"GetMousePositionX"), 100);
  EXPECT_EQ(Number(u"GetMousePositionY"), 200);

  Call(u"MouseRelativeMove", {Num(5), Num(-10)});
  EXPECT_EQ(Cursor(), (platform::Point{105, 190}));
  // With one argument missing, neither call may move the cursor, not even along the axis that was
  // given.
  Call(u"MouseRelativeMove", {Num(5)});
  Call(u"SetMousePosition", {Num(1)});
  EXPECT_EQ(Cursor(), (platform::Point{105, 190}));

  Call(u"MouseRelativeDrag", {Num(4), Num(-2)});
  EXPECT_EQ(Cursor(), (platform::Point{109, 188}));
  // Primary button down before the moves, up after them.
  std::vector<nlohmann::json> mouse = Records("mouse");
  ASSERT_GE(mouse.size(), 2u);
  EXPECT_EQ(mouse.front()["flags"].get<uint32_t>() & platform::kMouseLeftDown, platform::kMouseLeftDown);
  EXPECT_EQ(mouse.back()["flags"].get<uint32_t>() & platform::kMouseLeftUp, platform::kMouseLeftUp);
  // A drag without its second offset must send no mouse event at all, so the button is not pressed
  // either.
  size_t before = Records("mouse").size();
  Call(u"MouseRelativeDrag", {Num(4)});
  EXPECT_EQ(Records("mouse").size(), before);
}

TEST_F(DesktopFunctionsTest, RandomMousePositionDrawsTwoValues) {
  // The expected values are drawn first, then the same seed is set again so that the built-in
  // draws the same pair.
  desktop::SeedRandom(77);
  int32_t r1 = desktop::NextRandom();
  int32_t r2 = desktop::NextRandom();

  desktop::SeedRandom(77);
  Call(u"RandomMousePosition", {Num(10), Num(20), Num(30), Num(7)});
  EXPECT_EQ(Cursor(), (platform::Point{10 + r1 % 30, 20 + r2 % 7}));

  // An empty rectangle moves nothing and draws nothing.
  platform::Point at = Cursor();
  desktop::SeedRandom(77);
  Call(u"RandomMousePosition", {Num(10), Num(20), Num(0), Num(5)});
  Call(u"RandomMousePosition", {Num(10), Num(20), Num(5), Num(-1)});
  Call(u"RandomMousePosition", {Num(10), Num(20), Num(5)});
  EXPECT_EQ(Cursor(), at);
  // The sequence still starts at its first value, which shows that the three calls above drew
  // nothing.
  EXPECT_EQ(desktop::NextRandom(), r1);
}

TEST_F(DesktopFunctionsTest, PlaybackState) {
  // A loop counter that was not stored reads as the number 0, not as nothing.
  EXPECT_EQ(Number(u"GetCurrentLoopIndex"), 0);
  expr::StoreVariable(u"!CurLoopIndex", Num(7));
  EXPECT_EQ(Number(u"GetCurrentLoopIndex"), 7);

  // Before any picture search of a run.
  EXPECT_EQ(Number(u"GetLastBmpRegionX"), -1);
  EXPECT_EQ(Number(u"GetLastBmpRegionY"), -1);
  EXPECT_EQ(Number(u"GetLastBmpRegionWdith"), 0);
  EXPECT_EQ(Number(u"GetLastBmpRegionHeight"), 0);
  // The order is left, top, right, bottom, so the width is 40 - 10 = 30 and the height 70 - 20 =
  // 50.
  run_state().last_picture_region = {10, 20, 40, 70};
  EXPECT_EQ(Number(u"GetLastBmpRegionX"), 10);
  EXPECT_EQ(Number(u"GetLastBmpRegionY"), 20);
  EXPECT_EQ(Number(u"GetLastBmpRegionWdith"), 30);
  EXPECT_EQ(Number(u"GetLastBmpRegionHeight"), 50);
}

TEST_F(DesktopFunctionsTest, DelayCountsDownInTheStatusLine) {
  struct Case {
    std::vector<ItemRef> args;
    std::vector<std::string> statuses;
    int64_t waited_ms;
  };
  // The cases at 1000 and 1001 pin the switch between the two text forms: 1000 is one final slice,
  // while 1001 takes a full second and then 1 ms. Zero, negative and missing arguments show no
  // text.
  for (const Case& c : std::vector<Case>{
           {{Num(2500)}, {"Wait 00:00:02", "Wait 00:00:01", "Wait 500 ms"}, 2500},
           {{Num(1000)}, {"Wait 1000 ms"}, 1000},
           {{Num(1001)}, {"Wait 00:00:01", "Wait 1 ms"}, 1001},
           {{Num(0)}, {}, 0},
           {{Num(-5)}, {}, 0},
           {{}, {}, 0},
           {{Text(u"1500.9")}, {"Wait 00:00:01", "Wait 500 ms"}, 1500},
       }) {
    lines_.statuses.clear();
    int64_t start = desktop_->virtual_ms();
    EXPECT_FALSE(Call(u"Delay", c.args));
    EXPECT_EQ(lines_.statuses, c.statuses);
    // The sim's clock only advances by the waits (and a few microseconds per clock read).
    int64_t waited = desktop_->virtual_ms() - start;
    EXPECT_GE(waited, c.waited_ms);
    EXPECT_LE(waited, c.waited_ms + 1);
  }
}

TEST_F(DesktopFunctionsTest, LongDelayShowsHoursFirst) {
  Call(u"Delay", {Num(3601000)});
  // One text for each second from 3601000 down to 1000, the last of them in the milliseconds form.
  ASSERT_EQ(lines_.statuses.size(), 3601u);
  EXPECT_EQ(lines_.statuses[0], "Wait 01:00:01");
  EXPECT_EQ(lines_.statuses[1], "Wait 01:00:00");
  EXPECT_EQ(lines_.statuses[2], "Wait 00:59:59");
  EXPECT_EQ(lines_.statuses.back(), "Wait 1000 ms");
}

// A stop ends the countdown with the wait it ends: running on through the texts of the longest
// delay would take two million rounds with nothing to wait for.
TEST_F(DesktopFunctionsTest, StopEndsTheCountdown) {
  // The limit falls inside the third one-second wait, at 2500 of 3000 ms, so exactly three texts
  // have been shown when the flag is set.
  desktop_->SetVirtualTimeLimit(desktop_->virtual_ms() + 2500, [this] { run_state().stop_requested = 1; });
  int64_t start = desktop_->virtual_ms();
  Call(u"Delay", {Num(2147483647)});
  EXPECT_EQ(lines_.statuses, (std::vector<std::string>{"Wait 20:31:23", "Wait 20:31:22", "Wait 20:31:21"}));
  EXPECT_LE(desktop_->virtual_ms() - start, 3001);

  // The stop flag is still set, so a new delay must neither show a text nor let time pass.
  lines_.statuses.clear();
  start = desktop_->virtual_ms();
  Call(u"Delay", {Num(2500)});
  EXPECT_TRUE(lines_.statuses.empty());
  EXPECT_EQ(desktop_->virtual_ms(), start);
}

TEST_F(DesktopFunctionsTest, MessageAndConfirmBoxes) {
  platform::sim::Scenario scenario;
  // Answers are used up in call order: OK for the message, then No and Yes for the two questions.
  // A call without a message must not consume one, or the later results would shift.
  scenario.message_box_answers = {platform::kIdOk, platform::kIdNo, platform::kIdYes};
  Start(scenario);

  EXPECT_FALSE(Call(u"MessageBox", {Text(u"Hello\r\nthere")}));
  EXPECT_FALSE(Call(u"MessageBox"));
  ItemRef no = Call(u"ConfirmBox", {Text(u"Go on?")});
  // A message that is not a text is converted, so the number 3 appears as "3" in the last box.
  ItemRef yes = Call(u"ConfirmBox", {Num(3)});
  ItemRef none = Call(u"ConfirmBox");
  ASSERT_TRUE(no && yes && none);
  EXPECT_EQ(no->kind(), expr::kKindNum);
  EXPECT_EQ(no->NumberValue(), 0);
  EXPECT_EQ(yes->NumberValue(), 1);
  EXPECT_EQ(none->NumberValue(), 0);

  std::vector<nlohmann::json> boxes = Records("message_box");
  ASSERT_EQ(boxes.size(), 3u);  // the calls without a message show nothing
  EXPECT_EQ(boxes[0]["text"], "Hello\r\nthere");
  EXPECT_EQ(boxes[0]["caption"], "Korvane");
  // The Windows flag values combined: topmost 0x40000 and information icon 0x40, with the OK
  // button adding 0.
  EXPECT_EQ(boxes[0]["style"], 0x40040);
  EXPECT_EQ(boxes[1]["text"], "Go on?");
  // Topmost 0x40000, question icon 0x20 and the Yes/No buttons 0x4.
  EXPECT_EQ(boxes[1]["style"], 0x40024);
  EXPECT_EQ(boxes[2]["text"], "3");
}

TEST_F(DesktopFunctionsTest, InputBox) {
  platform::sim::Scenario scenario;
  // The entry without a value scripts a cancel, the second an OK with the typed text.
  scenario.input_box_answers = {std::nullopt, u"typed"};
  Start(scenario);

  ItemRef cancelled = Call(u"InputBox", {Text(u"Name?"), Text(u"preset")});
  ASSERT_TRUE(cancelled);  // the empty text, not nothing and not the preset
  EXPECT_EQ(cancelled->kind(), expr::kKindText);
  EXPECT_EQ(cancelled->TextValue(), u"");
  // A null argument counts as given and reads as the empty text, so the box opens with an empty
  // value.
  EXPECT_EQ(Call(u"InputBox", {Text(u"Name?"), nullptr})->TextValue(), u"typed");
  EXPECT_FALSE(Call(u"InputBox", {Text(u"only a prompt")}));
  // Answers used up: OK with the preset.
  EXPECT_EQ(Call(u"InputBox", {Text(u"Age?"), Num(42)})->TextValue(), u"42");

  std::vector<nlohmann::json> boxes = Records("input_box");
  // Four calls but three boxes, since the call with only a prompt shows none.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0]["caption"], "Korvane");
  EXPECT_EQ(boxes[0]["prompt"], "Name?");
  EXPECT_EQ(boxes[0]["value"], "preset");
  EXPECT_EQ(boxes[1]["value"], "");
  EXPECT_EQ(boxes[2]["prompt"], "Age?");
}

}  // namespace
}  // namespace runvex::functions
