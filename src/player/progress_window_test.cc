/*
 * Plays the progress window on the simulated desktop and checks its title, hotkeys, conflicts,
 * pausing, flight from the pointer and text lines. Start opens a fresh session and creates the
 * window in it. Tests that need time to pass then advance the virtual clock, through PumpUntil or
 * PlaybackWait, so that scheduled hotkeys and timer ticks arrive. Results are read from the
 * window, the run state, the messages shown, the simulated desktop and its trace.
 */
#include "player/progress_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/app_message.h"
#include "base/text.h"
#include "player/player_test_util.h"

namespace runvex::player {
namespace {

using namespace testing;

class ProgressWindowTest : public SimPlayerTest {
 protected:
  void Start(Scenario scenario = {}, ProgressSettings settings = {}) {
    // The session must exist first: the window's constructor enters itself in the current player
    // state, and Create uses the current desktop and run state.
    StartDesktop(std::move(scenario));
    CreateWindow(settings);
  }

  // Serves messages in 10 ms slices until the virtual clock reaches `ms`.
  void PumpUntil(int64_t ms) {
    while (sim_->virtual_ms() < ms) {
      sim_->PumpMessages();
      sim_->Sleep(10);
    }
    // The loop ends right after a sleep, so this last pump delivers what became due in the final
    // slice.
    sim_->PumpMessages();
  }

  std::u16string Line(int32_t id) const { return sim_->ProgressLine(id); }
  std::vector<std::string> ProgressActions() const {
    std::vector<std::string> out;
    for (const json& r : Ops("progress")) out.push_back(r["action"]);
    return out;
  }
};

TEST_F(ProgressWindowTest, DefaultsShowTheStopKeyAndRegisterBothHotkeys) {
  Start();
  EXPECT_EQ(CZelProgDlg::Instance(), window_.get());
  EXPECT_EQ(state().progress, window_.get());
  EXPECT_EQ(Line(platform::kProgressTitleLine), u"Press Shift + F2 to Stop");
  EXPECT_EQ(window_->Title(), u"Press Shift + F2 to Stop");
  EXPECT_TRUE(sim_->IsHotkeyRegistered(kStopHotkeyId));
  EXPECT_TRUE(sim_->IsHotkeyRegistered(kPauseHotkeyId));
  EXPECT_TRUE(sim_->IsTimerRunning(kKeepAwayTimerId));
  EXPECT_TRUE(messages_.empty());
  EXPECT_FALSE(state().stop_requested);
  // Created hidden at the bottom-right of the work area.
  EXPECT_FALSE(sim_->IsProgressWindowVisible());
  Rect r = sim_->ProgressWindowRect();
  EXPECT_EQ(r.right, 1920);
  EXPECT_EQ(r.bottom, 1080);

  std::vector<json> hotkeys;
  for (const json& rec : sim_->trace()) {
    if (rec["op"] == "hotkey") hotkeys.push_back(rec);
  }
  // The order is that of Initialize: the stop key is registered first, then the pause key.
  ASSERT_EQ(hotkeys.size(), 2u);
  EXPECT_EQ(hotkeys[0]["vk"], 113);
  EXPECT_EQ(hotkeys[0]["mods"], platform::kModShift);
  EXPECT_EQ(hotkeys[1]["vk"], 80);
  EXPECT_EQ(hotkeys[1]["mods"], platform::kModControl);

  window_->ShowIfWanted();
  EXPECT_TRUE(sim_->IsProgressWindowVisible());

  window_->Destroy();
  EXPECT_FALSE(sim_->HasProgressWindow());
  EXPECT_FALSE(sim_->IsHotkeyRegistered(kStopHotkeyId));
  EXPECT_FALSE(sim_->IsHotkeyRegistered(kPauseHotkeyId));
  EXPECT_EQ(state().progress, nullptr);
  // Destroy removes the native window and the run state's link but leaves Instance pointing at the
  // object; the destructor clears that.
  window_.reset();
  EXPECT_EQ(CZelProgDlg::Instance(), nullptr);
}

TEST_F(ProgressWindowTest, PauseKeySettingsReachTheRunState) {
  ProgressSettings s;
  // Both values differ from the defaults 80 and 2, so the check cannot pass on an unchanged
  // default.
  s.HKPK = 0x13;
  s.HKPM = 4;
  Start({}, s);
  EXPECT_EQ(state().pause_key, 0x13);
  EXPECT_EQ(state().pause_flags, 4);
}

TEST_F(ProgressWindowTest, NoStopKeyShowsTheProgramName) {
  ProgressSettings s;
  s.NOSK = 1;
  Start({}, s);
  std::u16string path = sim_->ProgramPath();
  ASSERT_FALSE(path.empty());
  std::u16string expected = base::FileStem(path);
  // The expected title comes from the same FileStem the window uses, so these two checks make sure
  // that the stem is itself a plausible name: not empty and without a directory part.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(expected.find(u'/'), std::u16string::npos);
  EXPECT_EQ(Line(platform::kProgressTitleLine), expected);
  EXPECT_FALSE(sim_->IsHotkeyRegistered(kStopHotkeyId));
  EXPECT_TRUE(sim_->IsHotkeyRegistered(kPauseHotkeyId));
}

TEST_F(ProgressWindowTest, StopHotkeyConflictStopsTheRun) {
  Scenario sc;
  // The default stop key is already taken, which makes its registration fail.
  sc.taken_hotkeys = {{113, 1}};
  Start(sc);
  EXPECT_EQ(messages_, std::vector<std::u16string>{u"Hotkey 'Shift + F2' conflict!"});
  EXPECT_TRUE(state().stop_requested);
  // A conflict asks for a stop without a key press, so only stop_requested is set.
  EXPECT_FALSE(state().stopped_by_hotkey);
  // Initialisation ends there: no pause hotkey and no timer.
  EXPECT_FALSE(sim_->IsHotkeyRegistered(kPauseHotkeyId));
  EXPECT_FALSE(sim_->IsTimerRunning(kKeepAwayTimerId));
}

TEST_F(ProgressWindowTest, PauseHotkeyConflictOnlyTells) {
  Scenario sc;
  // The default pause key is taken this time, while the stop key stays free.
  sc.taken_hotkeys = {{80, 2}};
  Start(sc);
  EXPECT_EQ(messages_, std::vector<std::u16string>{u"Hotkey 'Ctrl + P' conflict!"});
  EXPECT_FALSE(state().stop_requested);
  EXPECT_TRUE(sim_->IsHotkeyRegistered(kStopHotkeyId));
  EXPECT_TRUE(sim_->IsTimerRunning(kKeepAwayTimerId));
}

TEST_F(ProgressWindowTest, StopHotkeySetsBothFlags) {
  Scenario sc;
  // Schedules the stop key at 300 ms of virtual time; false in this place, as in the pause test,
  // presses the pause key.
  sc.hotkeys.push_back({300, true});
  Start(sc);
  run::PlaybackWait(10000);
  EXPECT_TRUE(state().stop_requested);
  EXPECT_TRUE(state().stopped_by_hotkey);
  // The wait was for 10000 ms, so a clock below 400 shows that the key press at 300 ended it
  // early.
  EXPECT_LT(sim_->virtual_ms(), 400);
}

TEST_F(ProgressWindowTest, PauseTogglesAndShowsAHiddenWindowOnlyWhenAsked) {
  struct Case {
    int32_t nsts, shwp;
    std::vector<std::string> actions;  // after creation and its placement
  };
  // The pause key comes at 1000 and 2000 ms. With NSTS and SHWP both 1, the first press shows the
  // window and the second hides it; with SHWP 0 nothing is shown at all.
  const Case cases[] = {
      {1, 1, {"show", "hide"}},
      {1, 0, {}},
      {0, 1, {"show"}},  // ShowIfWanted; pausing leaves a shown window alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.nsts << c.shwp);
    Scenario sc;
    sc.hotkeys.push_back({1000, false});
    sc.hotkeys.push_back({2000, false});
    ProgressSettings s;
    s.NSTS = c.nsts;
    s.SHWP = c.shwp;
    Start(sc, s);
    state().paused = 0;
    window_->ShowIfWanted();
    PumpUntil(1500);
    EXPECT_TRUE(state().paused);
    // Read at 1500 ms, while paused: only the case with NSTS 1 and SHWP 0 leaves the window
    // hidden.
    EXPECT_EQ(sim_->IsProgressWindowVisible(), c.nsts == 0 || c.shwp != 0);
    PumpUntil(2500);
    EXPECT_FALSE(state().paused);
    std::vector<std::string> actions = ProgressActions();
    // Guards the two indexed reads and the begin() + 2 below, which need at least two records.
    ASSERT_GE(actions.size(), 2u);
    EXPECT_EQ(actions[0], "create");
    EXPECT_EQ(actions[1], "move");
    EXPECT_EQ(std::vector<std::string>(actions.begin() + 2, actions.end()), c.actions);
  }
}

TEST_F(ProgressWindowTest, KeepsAwayFromThePointer) {
  Scenario sc;
  // The work area ends 40 pixels above the 1080 of the default desktop, so a bottom of 1040 proves
  // that the placement uses the work area.
  sc.work_area = Rect{0, 0, 1920, 1040};
  Start(sc);
  Rect r = sim_->ProgressWindowRect();
  EXPECT_EQ(r.right, 1920);
  EXPECT_EQ(r.bottom, 1040);
  int32_t width = r.width();

  // The pointer rests on the window: it moves to the bottom-left at the fifth tick.
  sim_->SetCursorPos(r.left + 5, r.top + 5);
  // The timer started at 0 ticks at 500, 1000, 1500 and 2000 ms; the fifth tick, at 2500, falls
  // into the next pump.
  PumpUntil(2200);  // four ticks
  EXPECT_EQ(sim_->ProgressWindowRect(), r);
  EXPECT_EQ(window_->hover_count(), 4);
  PumpUntil(2600);
  Rect left = sim_->ProgressWindowRect();
  EXPECT_EQ(left.left, 0);
  EXPECT_EQ(left.bottom, 1040);
  EXPECT_EQ(left.width(), width);
  EXPECT_EQ(window_->hover_count(), 0);

  // Leaving the window resets the count; at the left edge a single tick moves it back.
  sim_->SetCursorPos(left.left + 5, left.top + 5);
  // Includes one tick, at 3000 ms, which finds the window at x = 0 and returns it to the right
  // corner.
  PumpUntil(3100);
  EXPECT_EQ(sim_->ProgressWindowRect(), r);

  sim_->SetCursorPos(r.left + 5, r.top + 5);
  PumpUntil(4100);  // two ticks on it
  sim_->SetCursorPos(10, 10);
  // The tick at 4500 ms finds the pointer away and sets the count back to 0.
  PumpUntil(4600);
  EXPECT_EQ(window_->hover_count(), 0);
  sim_->SetCursorPos(r.left + 5, r.top + 5);
  PumpUntil(6100);  // three more: not yet five in a row
  // The ticks at 5000, 5500 and 6000 ms bring the count to three. Had the earlier two been kept,
  // the sum would be five and the window would have moved.
  EXPECT_EQ(sim_->ProgressWindowRect(), r);
}

TEST_F(ProgressWindowTest, LinesReachTheWindow) {
  Start();
  // The texts are sent through the run functions, not the window's own methods, so the test also
  // covers the link to the run state that Create sets up.
  run::ShowStep(u"Step 1: Mouse Click");
  run::ShowStatus(u"Step Complete");
  run::SetRepeatLine(u"Repeat 3 times, current 1");
  run::SetTitle(u"In sub.mcr");
  EXPECT_EQ(Line(platform::kProgressStepLine), u"Step 1: Mouse Click");
  EXPECT_EQ(Line(platform::kProgressStatusLine), u"Step Complete");
  EXPECT_EQ(Line(platform::kProgressRepeatLine), u"Repeat 3 times, current 1");
  EXPECT_EQ(Line(platform::kProgressTitleLine), u"In sub.mcr");
  // The getters must give back the same texts that the native lines show.
  EXPECT_EQ(run::GetStepText(), u"Step 1: Mouse Click");
  EXPECT_EQ(run::GetStatusText(), u"Step Complete");
  EXPECT_EQ(run::GetTitle(), u"In sub.mcr");
}

}  // namespace
}  // namespace runvex::player
