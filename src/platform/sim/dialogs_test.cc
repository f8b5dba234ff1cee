// Message boxes, the input box and the countdown dialog: scripted answers, defaults, the modal
// loop serving hotkeys, and their trace records.
#include "platform/sim/dialogs.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/sim/sim_test_util.h"
#include "platform/sim/system.h"

namespace runvex::platform::sim {
namespace {

using nlohmann::json;
using testing::Parse;
using testing::RecordingSink;

// The dialogs of a scenario with the components they play against: the clock their countdown
// sleeps on, the pump their modal loops serve, the system a countdown ends.
struct DialogsOn {
  explicit DialogsOn(const Scenario& s)
      : clock(s), trace(clock), pump(clock, trace, s), system(trace, s),
        dialogs(clock, pump, trace, s) {}
  VirtualClock clock;
  TraceWriter trace;
  Pump pump;
  System system;
  Dialogs dialogs;
};

TEST(SimDialogsTest, MessageBoxesTakeScriptedAnswersThenDefaults) {
  // Answers 7 and 2 are returned as they stand, in order. From the third box on the list is used
  // up and the default follows from the style.
  DialogsOn on(Parse(R"({"answers": {"message_box": [7, 2]}})"));
  on.trace.Keep(true);
  EXPECT_EQ(on.dialogs.MessageBox(u"Sure?", u"Korvane", kMbYesNo | kMbIconQuestion), kIdNo);
  // A scripted answer is not checked against the style: this box has only an OK button and still
  // returns Cancel.
  EXPECT_EQ(on.dialogs.MessageBox(u"a", u"b", kMbOk), kIdCancel);
  // The default looks only at the low four bits of the style, so the icon flag does not change the
  // result.
  EXPECT_EQ(on.dialogs.MessageBox(u"Done", u"Korvane", kMbOk | kMbIconInformation), kIdOk);
  EXPECT_EQ(on.dialogs.MessageBox(u"Again?", u"Korvane", kMbYesNo), kIdYes);
  EXPECT_EQ(on.dialogs.MessageBox(u"Three?", u"Korvane", 3), kIdYes);
  // An ASSERT, because the indexing below needs the records to be there.
  ASSERT_EQ(on.trace.kept().size(), 5u);
  EXPECT_EQ(on.trace.kept()[0]["text"], "Sure?");
  EXPECT_EQ(on.trace.kept()[0]["answer"], kIdNo);
  EXPECT_EQ(on.trace.kept()[3]["answer"], kIdYes);
}

TEST(SimDialogsTest, InputBoxesTakeScriptedAnswersThenThePreset) {
  // A null entry is a scripted cancel. It uses up a place in the list, unlike a list that has run
  // out, which accepts the preset.
  DialogsOn on(Parse(R"({"answers": {"input_box": ["typed \u00fc", null]}})"));
  std::u16string value = u"preset";
  EXPECT_TRUE(on.dialogs.InputBox(u"Korvane", u"Name:", &value));
  EXPECT_EQ(value, u"typed \u00fc");
  // A cancelled box returns false before writing to the value, so the caller's text survives.
  value = u"keep";
  EXPECT_FALSE(on.dialogs.InputBox(u"Korvane", u"Name:", &value));
  EXPECT_EQ(value, u"keep");
  value = u"default";
  EXPECT_TRUE(on.dialogs.InputBox(u"Korvane", u"Name:", &value));
  EXPECT_EQ(value, u"default");
}

// A countdown controller like the real one: one tick a second, acting when it runs out.
struct Countdown : ShutdownDialogController {
  // Must be set before the dialog runs, since every callback reads the clock through it.
  DialogsOn* d;
  // Counted down by OnTick alone. The seconds passed to RunShutdownDialog are only traced, so a
  // test has to set both.
  int32_t seconds;
  std::vector<std::string> calls;
  void OnOpen(ShutdownDialogView& view) override {
    calls.push_back("open @" + std::to_string(d->clock.ms()));
    view.StartTimer(100, 1000);
    view.SetCaption(u"Reboot Computer");
    view.SetTimeText(u"3 seconds");
  }
  void OnTick(ShutdownDialogView& view, int32_t id) override {
    calls.push_back("tick " + std::to_string(id) + " @" + std::to_string(d->clock.ms()));
    // Starting from 3, the ticks leave 2, 1 and 0, so the third one acts.
    if (--seconds <= 0) OnImmediate(view);
  }
  void OnImmediate(ShutdownDialogView& view) override {
    calls.push_back("act @" + std::to_string(d->clock.ms()));
    // The wait loop runs while the view has timers. Stopping the only one ends it; otherwise it
    // would tick on until the clock's limit.
    view.StopTimer(100);
    view.SetTimeText(u"Shutting down...");
    d->system.ExitWindows(kExitReboot | kExitForce, 0x80020003);
  }
};

TEST(SimDialogsTest, ShutdownDialogPlaysEachOutcome) {
  // Two outcomes are scripted for three runs. The hotkey is due at 1500 ms, and since neither
  // "cancel" nor "immediate" advances the clock, it can only arrive during the third run.
  DialogsOn on(Parse(R"({"answers": {"shutdown_dialog": ["cancel", "immediate"]},
                         "hotkeys": [{"at": 1500, "hotkey": "stop"}]})"));
  on.trace.Keep(true);
  int exits = 0;
  on.system.SetExitHandler([&] { ++exits; });
  RecordingSink sink;
  // The sink stamps its events with this clock, which gives the "@2000" expected below.
  sink.clock = &on.clock;
  on.pump.SetMessageSink(&sink);
  ASSERT_TRUE(on.pump.RegisterHotkey(1, kModShift, 113));

  Countdown cancel;
  cancel.d = &on;
  cancel.seconds = 3;
  on.dialogs.RunShutdownDialog(u"Reboot", 3, cancel);
  // Cancelling calls nothing on the controller after OnOpen. The timer started there goes away
  // with the view, without a tick.
  EXPECT_EQ(cancel.calls, (std::vector<std::string>{"open @0"}));
  EXPECT_EQ(exits, 0);

  // The cancelled run never ticked, so the copy still has 3 seconds and only its call list needs
  // clearing.
  Countdown now = cancel;
  now.calls.clear();
  on.dialogs.RunShutdownDialog(u"Reboot", 3, now);
  EXPECT_EQ(now.calls, (std::vector<std::string>{"open @0", "act @0"}));
  EXPECT_EQ(exits, 1);

  // Answers used up: the countdown runs out in virtual time, serving hotkeys meanwhile.
  Countdown wait = cancel;
  wait.calls.clear();
  on.dialogs.RunShutdownDialog(u"Reboot", 3, wait);
  // Each tick is due one period after the previous due time, so ticks fall on whole seconds. The
  // action happens within the third tick, at the same virtual time.
  EXPECT_EQ(wait.calls, (std::vector<std::string>{"open @0", "tick 100 @1000", "tick 100 @2000",
                                                  "tick 100 @3000", "act @3000"}));
  EXPECT_EQ(exits, 2);
  EXPECT_EQ(on.clock.ms(), 3000);
  // The loop sleeps straight to the next tick and pumps messages only then, so the hotkey due at
  // 1500 ms is delivered at 2000 ms, just before that tick.
  EXPECT_EQ(sink.events, (std::vector<std::string>{"hotkey 1 @2000"}));
  // Each run overwrites the stored texts, so these are the third dialog's. The caption is the one
  // set in OnOpen, not the view's initial one.
  ASSERT_TRUE(on.dialogs.last_shutdown_dialog());
  EXPECT_EQ(on.dialogs.last_shutdown_dialog()->caption, u"Reboot Computer");
  EXPECT_EQ(on.dialogs.last_shutdown_dialog()->time_text, u"Shutting down...");

  std::vector<std::string> outcomes, exits_traced;
  // The kept trace spans all three runs and holds other records as well, so the loop picks them by
  // op.
  for (const json& j : on.trace.kept()) {
    if (j["op"] == "shutdown_dialog") {
      EXPECT_EQ(j["action"], "Reboot");
      EXPECT_EQ(j["seconds"], 3);
      outcomes.push_back(j["outcome"]);
    }
    if (j["op"] == "exit_system") {
      EXPECT_EQ(j["mode"], 2);
    }
  }
  // The default outcome is traced like a scripted one, so the unscripted third run shows up as
  // "wait".
  EXPECT_EQ(outcomes, (std::vector<std::string>{"cancel", "immediate", "wait"}));
}

TEST(SimDialogsTest, ShutdownAndInputRecordsHoldTheirAnswers) {
  std::ostringstream out;
  DialogsOn on(Parse(R"({"answers": {"input_box": [null], "shutdown_dialog": ["cancel"]}})"));
  on.trace.SetStream(&out);
  std::u16string v = u"x";
  on.dialogs.InputBox(u"", u"Prompt", &v);
  Countdown c;
  c.d = &on;
  c.seconds = 60;
  on.dialogs.RunShutdownDialog(u"Logoff", 60, c);
  // The comparison covers the whole text, so it also fixes the order of the keys and one record
  // per line. Both times are 0 because neither dialog advances the clock, and "value" keeps the
  // preset although the answer is null.
  EXPECT_EQ(out.str(),
            "{\"t\":0,\"op\":\"input_box\",\"caption\":\"\",\"prompt\":\"Prompt\",\"value\":\"x\","
            "\"answer\":null}\n"
            "{\"t\":0,\"op\":\"shutdown_dialog\",\"action\":\"Logoff\",\"seconds\":60,"
            "\"outcome\":\"cancel\"}\n");
}

}  // namespace
}  // namespace runvex::platform::sim
