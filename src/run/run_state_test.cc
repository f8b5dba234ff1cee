#include "run/run_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/installation.h"
#include "base/text.h"
#include "platform/sim/sim_desktop.h"

namespace runvex::run {
namespace {

// SetComplete must give "Step Complete" whatever was assigned before, also a text that only
// starts like it or is it exactly.
TEST(StepStatusText, SetCompleteAfterEveryKindOfAssignment) {
  const char16_t* texts[] = {u"", u"other", u"Step Complete", u"Step Completed", u"Step Complet", u"step complete"};
  for (const char16_t* before : texts) {
    for (const char16_t* after : texts) {
      StepStatusText t;
      t = before;
      t.SetComplete();
      EXPECT_EQ(t.str(), kStepComplete);
      t = std::u16string_view(after);
      EXPECT_EQ(t.str(), after);
      t.SetComplete();
      EXPECT_EQ(t.str(), kStepComplete) << base::Utf16ToUtf8(before) << " then " << base::Utf16ToUtf8(after);
    }
  }
}

using platform::sim::Scenario;
using platform::sim::SimDesktop;

// The progress lines as plain texts.
class Lines : public ProgressLines {
 public:
  void SetStepAndStatus(const std::u16string* s, const std::u16string* t) override {
    if (s) step = *s;
    if (t) {
      status = *t;
      statuses.push_back(*t);
    }
  }
  std::u16string StepText() const override { return step; }
  std::u16string StatusText() const override { return status; }
  void SetTitle(const std::u16string&) override {}
  std::u16string Title() const override { return {}; }
  void SetRepeatLine(const std::u16string&) override {}
  void SetVisible(bool) override {}
  std::u16string step, status;
  std::vector<std::u16string> statuses;  ///< every status set
};

// Receives the scenario's hotkeys as the progress window would, without its other duties. A
// timer tick during a pause moves the pointer, as a user does who takes the mouse meanwhile.
class HotkeySink : public platform::MessageSink {
 public:
  HotkeySink(SimDesktop& sim, RunState& state) : sim_(sim), state_(state) {
    sim.RegisterHotkey(1, platform::kModShift, 113);
    sim.RegisterHotkey(2, platform::kModControl, 80);
    sim.SetMessageSink(this);
  }
  ~HotkeySink() override { sim_.SetMessageSink(nullptr); }
  void OnHotkey(int32_t id) override {
    if (id == 1) {
      state_.stop_requested = 1;
      return;
    }
    state_.paused = !state_.paused;
  }
  void OnTimer(int32_t) override {
    if (state_.paused) {
      sim_.SetCursorPos(5, 5);
      ++pointer_moves;
    }
  }
  int pointer_moves = 0;

 private:
  SimDesktop& sim_;
  RunState& state_;
};

struct Counter {
  static void Count(void* data) { ++static_cast<Counter*>(data)->calls; }
  int calls = 0;
};

class RunStateTest : public ::testing::Test {
 protected:
  void Start(Scenario scenario) {
    sink_.reset();
    desktop_.reset();
    sim_ = std::make_unique<SimDesktop>(std::move(scenario));
    desktop_.emplace(sim_.get());
    sink_ = std::make_unique<HotkeySink>(*sim_, run_);
    run_.progress = &lines_;
  }
  ~RunStateTest() override {
    sink_.reset();
    desktop_.reset();
  }
  RunState& state() { return run_; }

  RunState run_;
  base::Installation<&RunState::SetCurrent> run_installed_{&run_};
  Lines lines_;
  std::unique_ptr<SimDesktop> sim_;
  std::optional<base::Installation<&platform::SetCurrent>> desktop_;
  std::unique_ptr<HotkeySink> sink_;
};

TEST_F(RunStateTest, SlicedWaitSlicesAndStops) {
  struct Case {
    const char* what;
    uint32_t ms, slice;
    bool stop;
    int64_t slept;
    int callbacks;
  } cases[] = {
      {"zero ms neither sleeps nor calls back", 0, 50, false, 0, 0},
      {"slices of at most the wait", 30, 50, false, 30, 1},
      {"whole slices up to the wait", 120, 50, false, 150, 3},
      {"slice 0 sleeps once", 120, 0, false, 120, 1},
      {"a set stop flag returns at once", 10000, 50, true, 0, 0},
  };
  for (const Case& c : cases) {
    Start({});
    int32_t stop = c.stop;
    Counter counter;
    int64_t before = sim_->virtual_ms();
    SlicedWait(c.ms, c.slice, &stop, &Counter::Count, &counter);
    EXPECT_EQ(sim_->virtual_ms() - before, c.slept) << c.what;
    EXPECT_EQ(counter.calls, c.callbacks) << c.what;
  }
}

TEST_F(RunStateTest, ZeroWaitDispatchesNothing) {
  Scenario sc;
  sc.hotkeys.push_back({0, true});  // due at once, seen only by a dispatch
  Start(sc);
  PlaybackWait(0);
  EXPECT_EQ(state().stop_requested, 0);
  PlaybackWait(1);
  EXPECT_EQ(state().stop_requested, 1);
}

TEST_F(RunStateTest, StopEndsAWaitWithinASlice) {
  Scenario sc;
  sc.hotkeys.push_back({2020, true});
  Start(sc);
  PlaybackWait(10000);
  EXPECT_EQ(state().stop_requested, 1);
  EXPECT_GE(sim_->virtual_ms(), 2020);
  // Seen at the next dispatch, which ends its slice before the flag is tested again.
  EXPECT_LE(sim_->virtual_ms(), 2020 + 2 * 50);
}

TEST_F(RunStateTest, PauseHoldsTheWaitAndRestoresLinesAndPointer) {
  Scenario sc;
  sc.cursor = {300, 200};
  sc.hotkeys.push_back({1000, false});  // pause ...
  sc.hotkeys.push_back({4000, false});  // ... and resume
  Start(sc);
  state().pause_key = 'Q';
  state().pause_flags = 4;  // Alt
  lines_.step = u"Step 3: Wait";
  lines_.status = u"Step Complete";
  sim_->StartTimer(7, 2000);  // moves the pointer at 2 s, while paused

  PlaybackWait(10000);
  sim_->StopTimer(7);
  EXPECT_EQ(state().paused, 0);
  EXPECT_EQ(lines_.statuses, (std::vector<std::u16string>{u"Paused, Press Alt + Q to Continue",
                                                          u"Step Complete"}));
  // The 10 s of the delay do not run while paused: the wait ends about 3 s late.
  EXPECT_GE(sim_->virtual_ms(), 13000);
  EXPECT_LE(sim_->virtual_ms(), 13100);
  EXPECT_EQ(lines_.step, u"Step 3: Wait");
  EXPECT_EQ(lines_.status, u"Step Complete");
  platform::Point p;
  ASSERT_TRUE(sim_->GetCursorPos(&p));
  EXPECT_GE(sink_->pointer_moves, 1);
  EXPECT_EQ(p, (platform::Point{300, 200}));  // moved away during the pause, put back
}

TEST_F(RunStateTest, PauseShowsThePauseText) {
  Scenario sc;
  sc.hotkeys.push_back({0, false});     // paused from the start
  sc.hotkeys.push_back({500, true});    // stopped while paused
  Start(sc);
  state().pause_key = 'Q';
  state().pause_flags = 4;  // Alt
  lines_.step = u"Step 1: Wait";
  lines_.status = u"Step Complete";
  sim_->PumpMessages();
  ASSERT_EQ(state().paused, 1);
  PauseCheck(nullptr);
  // Stopping while paused ends the hold at once and leaves the pause text and the pointer.
  EXPECT_EQ(state().stop_requested, 1);
  EXPECT_LE(sim_->virtual_ms(), 550);
  EXPECT_EQ(lines_.status, u"Paused, Press Alt + Q to Continue");
  EXPECT_EQ(lines_.step, u"Step 1: Wait");
}

TEST_F(RunStateTest, PauseCheckIgnoresItsCallWhenToldTo) {
  Scenario sc;
  sc.hotkeys.push_back({0, false});
  Start(sc);
  sim_->PumpMessages();
  ASSERT_EQ(state().paused, 1);
  int64_t before = sim_->virtual_ms();
  int marker = 0;
  PauseCheck(&marker);  // a non-null data returns at once
  EXPECT_EQ(sim_->virtual_ms(), before);
  EXPECT_TRUE(lines_.statuses.empty());
}

// A desktop whose sleeps end when a stop comes, as the X desktop's do: the sleep that the
// moment `wake_at` falls into ends then, whether or not a stop actually arrives with it.
class WakingDesktop : public SimDesktop {
 public:
  using SimDesktop::SimDesktop;
  uint32_t SleepUntilStop(uint32_t ms) override {
    const int64_t now = virtual_ms();
    if (wake_at > now && wake_at < now + int64_t(ms)) {
      Sleep(uint32_t(wake_at - now));
      return uint32_t(now + ms - wake_at);
    }
    Sleep(ms);
    return 0;
  }
  int64_t wake_at = -1;
};

TEST_F(RunStateTest, AStopDuringASliceEndsTheWaitWhenItComes) {
  struct Case {
    const char* what;
    int64_t wake_at;
    std::optional<bool> hotkey;  // the stop the scenario presses at wake_at, or nothing
    int64_t ends_at;             // how far virtual time has come when the wait returns
    int callbacks;
  } cases[] = {
      {"a stop ends the slice it comes in", 2020, true, 2020, 40},
      {"a stop at a slice's start ends the wait before the slice", 2000, true, 2000, 40},
      // Woken without a stop to deliver (the press was for nobody): the slice runs its full
      // length and the wait its whole time.
      {"a wake without a stop keeps the slice", 2020, std::nullopt, 3000, 60},
  };
  for (const Case& c : cases) {
    Scenario sc;
    if (c.hotkey) sc.hotkeys.push_back({c.wake_at, *c.hotkey});
    sink_.reset();
    desktop_.reset();
    auto waking = std::make_unique<WakingDesktop>(std::move(sc));
    waking->wake_at = c.wake_at;
    sim_ = std::move(waking);
    desktop_.emplace(sim_.get());
    sink_ = std::make_unique<HotkeySink>(*sim_, run_);
    run_.stop_requested = 0;
    Counter counter;
    SlicedWait(3000, 50, &run_.stop_requested, &Counter::Count, &counter);
    EXPECT_EQ(run_.stop_requested, c.hotkey.value_or(false) ? 1 : 0) << c.what;
    // Reading the tick count costs virtual microseconds; a slice more would be 50 ms.
    EXPECT_GE(sim_->virtual_ms(), c.ends_at) << c.what;
    EXPECT_LT(sim_->virtual_ms(), c.ends_at + 5) << c.what;
    EXPECT_EQ(counter.calls, c.callbacks) << c.what;
  }
}

}  // namespace
}  // namespace runvex::run
