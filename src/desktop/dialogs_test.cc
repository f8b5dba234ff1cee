/*
 * Tests the countdown, the exit request and the input box without a real dialog or a real logoff.
 * FakeView turns each call of the controller into a line of text, so that a test can compare the
 * whole sequence, while the exit modes are read from the simulated desktop's trace. ExitRecorder
 * takes the place of that trace where the raw flags and the system's refusals matter. Each test
 * installs its desktop before it calls the code under test, which works on whichever one is
 * installed.
 */
#include "desktop/dialogs.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "desktop/desktop_test_util.h"

namespace runvex::desktop {
namespace {

using platform::Rect;
using testing::SimFixture;

// Records what the controller does to its dialog.
class FakeView : public platform::ShutdownDialogView {
 public:
  void SetCaption(const std::u16string& text) override { Log("caption", text); }
  void SetAnnouncement(const std::u16string& text) override { Log("announcement", text); }
  void SetButtonText(const std::u16string& text) override { Log("button", text); }
  void SetTimeText(const std::u16string& text) override { Log("time", text); }
  Rect WindowRect() override { return rect; }
  void MoveTo(int32_t x, int32_t y) override { calls.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
  void StartTimer(int32_t id, uint32_t period_ms) override {
    calls.push_back("start " + std::to_string(id) + " " + std::to_string(period_ms));
  }
  void StopTimer(int32_t id) override { calls.push_back("stop " + std::to_string(id)); }

  // Hands over the calls so far and leaves an empty list, so that the next check sees only newer
  // calls.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }

  // 400 wide and 200 high, and away from the centre, so that the expected move differs from where
  // the dialog already is.
  Rect rect{300, 200, 700, 400};
  std::vector<std::string> calls;

 private:
  void Log(const char* what, const std::u16string& text) { calls.push_back(std::string(what) + " " + base::Utf16ToUtf8(text)); }
};

using Calls = std::vector<std::string>;

// The modes of the exit requests in the order they were made; empty while none was made.
std::vector<uint32_t> ExitModes(const SimFixture& f) {
  std::vector<uint32_t> modes;
  for (const auto& r : f.Records("exit_system")) modes.push_back(r["mode"]);
  return modes;
}

TEST(ShutdownCountdown, OpeningTextsAndPlacementPerAction) {
  struct Case {
    std::u16string action;
    Calls texts;
  } cases[] = {
      {u"Reboot", {"announcement Korvane will reboot the computer in:", "button Reboot Immediate", "caption Reboot Computer"}},
      {u"Logoff", {"announcement Korvane will logoff the computer in:", "button Logoff Immediate", "caption Logoff Computer"}},
      {u"Shutdown", {}},
      {u"Restart", {}},  // unknown: the resource texts stay
  };
  for (const Case& c : cases) {
    SimFixture f;  // a 1920 x 1080 screen
    FakeView view;
    ShutdownCountdown countdown(c.action, 60);
    countdown.OnOpen(view);
    // The timer and the first count come before the action's texts and the move comes last;
    // comparing whole lists pins that order.
    Calls want{"start 100 1000", "time 60 seconds"};
    want.insert(want.end(), c.texts.begin(), c.texts.end());
    want.push_back("move 760,440");  // a 400 x 200 dialog centred
    EXPECT_EQ(view.Take(), want) << base::Utf16ToUtf8(c.action);
  }
}

// A start at 3 needs three ticks: two that show a number and one that acts. 0 and -5 act on the
// first tick, just as 1 does, and an unknown action shuts down with mode 1.
TEST(ShutdownCountdown, TicksDownThenActs) {
  struct Case {
    std::u16string action;
    int32_t seconds;
    Calls ticks;
    uint32_t mode;
  } cases[] = {
      {u"Reboot", 3, {"time 2 seconds", "time 1 seconds", "stop 100", "time Shutting down..."}, 2},
      {u"Logoff", 2, {"time 1 seconds", "stop 100", "time Logging off..."}, 0},
      {u"Other", 1, {"stop 100", "time Shutting down..."}, 1},
      {u"Shutdown", 0, {"stop 100", "time Shutting down..."}, 1},
      {u"Shutdown", -5, {"stop 100", "time Shutting down..."}, 1},
  };
  for (const Case& c : cases) {
    SimFixture f;
    FakeView view;
    ShutdownCountdown countdown(c.action, c.seconds);
    countdown.OnOpen(view);
    // Drops the calls made on opening, so that the lists below hold ticks only.
    view.Take();
    countdown.OnTick(view, 7);  // not the countdown's timer
    EXPECT_TRUE(view.calls.empty());
    Calls got;
    // Ends at the first exit request; the limit of ten ticks keeps a countdown that does not act
    // from looping forever.
    for (int tick = 0; tick < 10 && ExitModes(f).empty(); ++tick) {
      countdown.OnTick(view, ShutdownCountdown::kTimerId);
      for (auto& call : view.Take()) got.push_back(call);
    }
    EXPECT_EQ(got, c.ticks) << base::Utf16ToUtf8(c.action) << " " << c.seconds;
    EXPECT_EQ(ExitModes(f), (std::vector<uint32_t>{c.mode})) << base::Utf16ToUtf8(c.action);
  }
}

TEST(ShutdownCountdown, ImmediateButtonActsAtOnce) {
  SimFixture f;
  FakeView view;
  ShutdownCountdown countdown(u"Logoff", 60);
  countdown.OnOpen(view);
  view.Take();
  // With 60 seconds left, the button does what the last tick does: it stops the timer, changes the
  // text and asks for mode 0.
  countdown.OnImmediate(view);
  EXPECT_EQ(view.Take(), (Calls{"stop 100", "time Logging off..."}));
  EXPECT_EQ(ExitModes(f), (std::vector<uint32_t>{0}));
}

TEST(RunShutdownCountdown, OnThePlatformDialog) {
  platform::sim::Scenario scenario;
  // One answer for each run below: the first lets the count run out, the second cancels.
  scenario.shutdown_dialog_answers = {"wait", "cancel"};
  SimFixture f(scenario);
  const int64_t start = f.sim().virtual_ms();
  RunShutdownCountdown(u"Reboot", 3);
  EXPECT_EQ(ExitModes(f), (std::vector<uint32_t>{2}));
  // Three ticks of 1000 ms each, measured on the simulated clock, so the test does not really
  // wait.
  EXPECT_GE(f.sim().virtual_ms() - start, 3000);
  auto texts = f.sim().last_shutdown_dialog();
  ASSERT_TRUE(texts.has_value());
  EXPECT_EQ(texts->caption, u"Reboot Computer");
  EXPECT_EQ(texts->button, u"Reboot Immediate");
  // A restart also ends with the shutdown wording, since only Logoff has a text of its own.
  EXPECT_EQ(texts->time_text, u"Shutting down...");

  RunShutdownCountdown(u"Shutdown", 3);  // cancelled: nothing happens
  // Still the single request of the first run.
  EXPECT_EQ(ExitModes(f).size(), 1u);
}

// Records the system calls of ExitSystem.
class ExitRecorder : public platform::sim::SimDesktop {
 public:
  bool EnableShutdownPrivilege() override { return grant; }
  bool ExitWindows(uint32_t flags, uint32_t reason) override {
    calls.push_back({flags, reason});
    return accept;
  }
  // The answers to the privilege request and to the exit request, which the test changes between
  // calls.
  bool grant = true, accept = true;
  std::vector<std::pair<uint32_t, uint32_t>> calls;
};

TEST(ExitSystem, ForcedWithThePlannedReason) {
  ExitRecorder sim;
  // Declared after the recorder, so it is destroyed first and the recorder outlives its
  // installation.
  testing::DesktopLayer installed(&sim);
  EXPECT_TRUE(ExitSystem(0));
  EXPECT_TRUE(ExitSystem(2));
  sim.accept = false;
  EXPECT_FALSE(ExitSystem(1));
  using Call = std::pair<uint32_t, uint32_t>;
  // The mode sits in the low bits beside 0x10, so mode 2 gives 0x12. The refused request is listed
  // too, because the recorder logs before it answers.
  EXPECT_EQ(sim.calls, (std::vector<Call>{{0x10, 0x80020003}, {0x12, 0x80020003}, {0x11, 0x80020003}}));
  sim.grant = false;
  EXPECT_FALSE(ExitSystem(1));
  EXPECT_EQ(sim.calls.size(), 3u);  // not asked without the privilege
}

TEST(ShowInputBox, CaptionPromptAndAnswers) {
  platform::sim::Scenario scenario;
  // The first box is answered with a text; the empty optional is the Cancel of the second.
  scenario.input_box_answers = {std::u16string(u"typed"), std::nullopt};
  SimFixture f(scenario);
  std::u16string value = u"preset";
  EXPECT_TRUE(ShowInputBox(u"", u"Name:", &value));
  EXPECT_EQ(value, u"typed");
  value = u"kept";
  EXPECT_FALSE(ShowInputBox(u"Korvane", u"Again:", &value));
  EXPECT_EQ(value, u"kept");
  auto boxes = f.Records("input_box");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]["caption"], "Input Box");
  EXPECT_EQ(boxes[0]["prompt"], "Name:");
  // The caller's string is also the box's starting text, not just the place for the answer.
  EXPECT_EQ(boxes[0]["value"], "preset");
  EXPECT_EQ(boxes[1]["caption"], "Korvane");
}

}  // namespace
}  // namespace runvex::desktop
