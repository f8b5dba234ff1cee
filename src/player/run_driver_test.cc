#include "player/run_driver.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/app_message.h"
#include "base/picture.h"
#include "events/action_events.h"
#include "events/event.h"
#include "events/flow_events.h"
#include "events/input_events.h"
#include "events/script_builder.h"
#include "expr/functions.h"
#include "expr/nodes.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "format/chunk.h"
#include "format/package.h"
#include "format/script_bytes.h"
#include "loader/script_loader.h"
#include "platform/null_desktop.h"
#include "platform/posix/posix_test_util.h"
#include "platform/posix/services.h"
#include "platform/sim/sim_desktop.h"
#include "player/interpreter.h"
#include "player/session.h"
#include "run/run_state.h"
#include "runvex/plugin.h"

namespace runvex::player {
namespace {

using events::EventList;
using format::Tag;
namespace sim = platform::sim;

// --- Scripts, built with the event classes and written with their own writers ---

using events::script_builder::AddStep;
using events::script_builder::Num;
using events::script_builder::ScriptFile;
using events::script_builder::Var;

// A left click with its delay: one "mouse" record with the left-down flag per play.
std::string Clicks(std::vector<int32_t> delays) {
  EventList list;
  for (int32_t d : delays) AddStep<events::MouseClickEvent>(list, d);
  return ScriptFile(list);
}

// --- Module hooks: what the run driver calls at run start and run end ---

struct HookLog {
  int starts = 0;
  std::vector<int32_t> ends;
};
HookLog g_hooks;

void RUNVEX_CALL OnRunStart() { ++g_hooks.starts; }
void RUNVEX_CALL OnRunEnd(int32_t stopped) { g_hooks.ends.push_back(stopped); }

// One run of a package on a fresh simulated desktop with fresh process state.
struct RunResult {
  std::vector<nlohmann::json> trace;
  std::vector<std::u16string> messages;
  int32_t stopped_by_hotkey = 0;
  run::RunOutcome outcome = run::RunOutcome::kCompleted;
  bool no_package = false;
  bool close_posted = false;
  bool modules_loaded = false;

  std::vector<std::string> Lines(const std::string& which) const {
    std::vector<std::string> texts;
    for (const auto& r : trace)
      if (r.value("op", "") == "line" && r.value("line", "") == which) texts.push_back(r.value("text", ""));
    return texts;
  }
  std::vector<std::string> ProgressActions() const {
    std::vector<std::string> actions;
    for (const auto& r : trace)
      if (r.value("op", "") == "progress") actions.push_back(r.value("action", ""));
    return actions;
  }
  int MouseDowns(int32_t flag) const {
    int n = 0;
    for (const auto& r : trace)
      if (r.value("op", "") == "mouse" && (r.value("flags", 0) & flag)) ++n;
    return n;
  }
  int LeftClicks() const { return MouseDowns(platform::kMouseLeftDown); }
};

RunResult RunImage(std::optional<format::FileImage> image, sim::Scenario scenario = {}) {
  g_hooks = HookLog();
  RunResult result;
  sim::SimDesktop desktop(std::move(scenario));
  desktop.KeepTrace(true);
  FunctionModule hooks{};
  hooks.version = 51;
  hooks.run_start = &OnRunStart;
  hooks.run_end = &OnRunEnd;
  Session session(SessionParts{&desktop, {}, [&](std::u16string_view text) { result.messages.emplace_back(text); }});
  session.functions().RegisterModule(&hooks, u"Hooks");

  RunPlayerImage(std::move(image));

  result.stopped_by_hotkey = session.run_state().stopped_by_hotkey;
  result.outcome = session.run_state().outcome;
  result.no_package = session.run_state().no_package;
  result.modules_loaded = session.functions().modules_loaded();
  // The run ends by posting the close to the host: a host loop started now ends at once,
  // with no other message before it.
  bool other = false;
  desktop.PostHostMessage(0x9999);
  desktop.RunHostLoop([](void* data, uint32_t message) { *static_cast<bool*>(data) = message == 0x9999; }, &other);
  result.close_posted = !other;
  result.trace = desktop.trace();
  return result;
}

format::FileImage ImageOf(const std::string& bytes) {
  return format::FileImage{std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

// A player file: some program bytes, then the package.
RunResult RunPackage(const format::PackageWriter& package, sim::Scenario scenario = {}) {
  return RunImage(ImageOf("program bytes" + package.Build()), std::move(scenario));
}

format::PackageWriter Package(const std::string& root, int32_t rep = 1) {
  format::PackageWriter w;
  w.SetRootScript(root);
  if (rep != 1) w.SetInt(Tag("REP"), rep);
  return w;
}

TEST(RunDriver, CountedRunShowsEachRepetitionOnTheTopLine) {
  RunResult r = RunPackage(Package(Clicks({100}), 3));
  EXPECT_EQ(r.LeftClicks(), 3);
  EXPECT_EQ(r.Lines("repeat"), (std::vector<std::string>{
                                   "Repeat 3 times, current 1", "Repeat 3 times, current 2",
                                   "Repeat 3 times, current 3"}));
  const std::vector<std::string> actions = r.ProgressActions();
  ASSERT_GE(actions.size(), 3u);
  EXPECT_EQ(actions.front(), "create");
  EXPECT_EQ(actions[1], "move") << "placed in the corner before it shows";
  EXPECT_NE(std::find(actions.begin(), actions.end(), "show"), actions.end());
  EXPECT_EQ(actions.back(), "destroy");
  EXPECT_EQ(g_hooks.starts, 1);
  EXPECT_EQ(g_hooks.ends, std::vector<int32_t>{0});
  EXPECT_TRUE(r.close_posted);
  EXPECT_TRUE(r.messages.empty());
}

TEST(RunDriver, EveryCountPlaysAtLeastOnce) {
  struct Case {
    int32_t rep;
    int plays;
  };
  for (Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{5, 5}}) {
    RunResult r = RunPackage(Package(Clicks({0}), c.rep));
    EXPECT_EQ(r.LeftClicks(), c.plays) << "REP " << c.rep;
    EXPECT_EQ(r.Lines("repeat").size(), size_t(c.plays)) << "REP " << c.rep;
  }
}

TEST(RunDriver, TimedRunEndsAfterTheRepetitionThatPassesTheRunTime) {
  sim::Scenario scenario;
  scenario.start_time = 1767225600 + 3600 + 2 * 60 + 3;  // 01:02:03 in the sim's local time
  format::PackageWriter w = Package(Clicks({2000}), -1);
  w.SetInt64(Tag("RTM"), 5000);
  RunResult r = RunPackage(w, scenario);
  EXPECT_EQ(r.LeftClicks(), 3);
  EXPECT_EQ(r.Lines("repeat"), (std::vector<std::string>{"Started at 01:02:03, current 1",
                                                          "Started at 01:02:03, current 2",
                                                          "Started at 01:02:03, current 3"}));

  // A run time of 0 plays once, and so does one shorter than a repetition; the run ends as
  // soon as the end time is reached, not only once it is passed, and the run time counts in
  // whole seconds (4999 ms end the run at the same time as 4000 ms).
  struct Case {
    int64_t rtm;
    int plays;
  };
  for (Case c : {Case{0, 1}, Case{1999, 1}, Case{4000, 2}, Case{4999, 2}, Case{6000, 3}}) {
    format::PackageWriter timed = Package(Clicks({2000}), -1);
    timed.SetInt64(Tag("RTM"), c.rtm);
    EXPECT_EQ(RunPackage(timed).LeftClicks(), c.plays) << "RTM " << c.rtm;
  }
}

TEST(RunDriver, StopHotkeyEndsTheRepetitionAtTheNextStepAndNoOtherStarts) {
  sim::Scenario scenario;
  scenario.hotkeys.push_back({2500, true});
  RunResult r = RunPackage(Package(Clicks({1000, 1000}), 5), scenario);
  // Repetition 1 clicks twice (0 to 2 s); repetition 2 clicks once and is stopped in its wait.
  EXPECT_EQ(r.LeftClicks(), 3);
  EXPECT_EQ(r.Lines("repeat").back(), "Repeat 5 times, current 2");
  EXPECT_EQ(r.stopped_by_hotkey, 1);
  EXPECT_EQ(r.outcome, run::RunOutcome::kStoppedByHotkey);
  EXPECT_EQ(g_hooks.ends, std::vector<int32_t>{1});
  EXPECT_TRUE(r.close_posted);
}

// A stop that comes during a long step of delay 0 is looked at once that step ends, whenever
// the progress line was last refreshed: no further step plays.
TEST(RunDriver, StopDuringALongZeroDelayStepPlaysNoFurtherStep) {
  // A click refreshes the progress line at 0 ms; the double click after it starts within 50 ms
  // of that and sleeps 100 ms between its clicks without serving messages; a click follows.
  EventList list;
  AddStep<events::MouseClickEvent>(list, 0);
  AddStep<events::MouseClickEvent>(list, 0)->CLKT = 1;
  AddStep<events::MouseClickEvent>(list, 0);
  for (int32_t at : {20, 60, 105}) {
    sim::Scenario scenario;
    scenario.hotkeys.push_back({at, true});  // during the double click
    RunResult r = RunPackage(Package(ScriptFile(list)), scenario);
    EXPECT_EQ(r.LeftClicks(), 3) << "stop at " << at;
    EXPECT_EQ(r.stopped_by_hotkey, 1) << "stop at " << at;
  }
}

TEST(RunDriver, NegativeCountsOtherThanMinusOneRepeatUntilStopped) {
  sim::Scenario scenario;
  scenario.hotkeys.push_back({3500, true});
  RunResult r = RunPackage(Package(Clicks({1000}), -2), scenario);
  EXPECT_EQ(r.LeftClicks(), 4);
  EXPECT_EQ(r.Lines("repeat").back(), "Repeat -2 times, current 4");
}

// A root script without steps takes the breather of a zero-delay step every repetition: the
// stop hotkey is served and time passes, so neither an endless count nor a timed run spins.
TEST(RunDriver, EmptyRootScriptStillServesTheStopHotkeyAndLetsTimePass) {
  sim::Scenario scenario;
  scenario.hotkeys.push_back({1000, true});
  RunResult endless = RunPackage(Package(ScriptFile(EventList()), -2), scenario);
  EXPECT_EQ(endless.stopped_by_hotkey, 1);
  // Repetition 101 starts at 1000 ms, and its wait serves the press.
  EXPECT_EQ(endless.Lines("repeat").back(), "Repeat -2 times, current 101");
  EXPECT_TRUE(endless.close_posted);

  format::PackageWriter timed = Package(ScriptFile(EventList()), -1);
  timed.SetInt64(Tag("RTM"), 2000);
  RunResult r = RunPackage(timed);
  EXPECT_EQ(r.stopped_by_hotkey, 0);
  EXPECT_EQ(r.Lines("repeat").size(), 200u);
}

TEST(RunDriver, StepsThatEndTheRepetitionOrTheRun) {
  {
    // A reset in the first repetition ends that one only; the second plays to its end.
    EventList list;
    AddStep<events::AddValueEvent>(list, 0)->CODE = MakeRef<expr::ExprItem_AddValue>(Var(u"#n"), Num(1));
    auto first = AddStep<events::IfVarEvent>(list, 0);
    first->CODE = MakeRef<expr::ExprItem_Operator2>(expr::kOpEqual, Var(u"#n"), Num(1));
    AddStep<events::ResetScriptEvent>(first->body, 0);
    AddStep<events::EndIfEvent>(list, 0);
    AddStep<events::MouseClickEvent>(list, 0);
    RunResult r = RunPackage(Package(ScriptFile(list), 2));
    EXPECT_EQ(r.LeftClicks(), 1);
    EXPECT_EQ(r.Lines("repeat").size(), 2u);
    EXPECT_EQ(r.outcome, run::RunOutcome::kCompleted);
  }
  {
    // A stop step ends the run after its repetition; it is no hotkey stop.
    EventList list;
    AddStep<events::MouseClickEvent>(list, 0);
    AddStep<events::StopScriptEvent>(list, 0);
    RunResult r = RunPackage(Package(ScriptFile(list), 3));
    EXPECT_EQ(r.LeftClicks(), 1);
    EXPECT_EQ(r.Lines("repeat").size(), 1u);
    EXPECT_EQ(g_hooks.ends, std::vector<int32_t>{0});
    EXPECT_EQ(r.outcome, run::RunOutcome::kCompleted) << "a stop step completes the run";
  }
  {
    // A picture not found whose time-out action stops the run is a failure.
    EventList list;
    auto search = AddStep<events::SearchPicEvent>(list, 0);
    search->TOUT = 100;
    search->TUNT = u"ms";
    AddStep<events::MouseClickEvent>(list, 0);
    RunResult r = RunPackage(Package(ScriptFile(list), 3));
    EXPECT_EQ(r.LeftClicks(), 0);
    EXPECT_EQ(r.outcome, run::RunOutcome::kStoppedByFailure);
    search->TDO = u"continue";
    r = RunPackage(Package(ScriptFile(list), 1));
    EXPECT_EQ(r.LeftClicks(), 1);
    EXPECT_EQ(r.outcome, run::RunOutcome::kCompleted);
  }
}

TEST(RunDriver, RunScopeLastsTheRunRepeatScopeOneRepetition) {
  EventList list;
  auto add_run = AddStep<events::AddValueEvent>(list, 0);
  add_run->CODE = MakeRef<expr::ExprItem_AddValue>(Var(u"#runs"), Num(1));
  auto add_rep = AddStep<events::AddValueEvent>(list, 0);
  add_rep->CODE = MakeRef<expr::ExprItem_AddValue>(Var(u"@reps"), Num(1));
  // Left click while the repeat variable is 1 (every repetition), right click when the run
  // variable reaches 3 (the third repetition only).
  auto first = AddStep<events::IfVarEvent>(list, 0);
  first->CODE = MakeRef<expr::ExprItem_Operator2>(expr::kOpEqual, Var(u"@reps"), Num(1));
  AddStep<events::MouseClickEvent>(first->body, 0);
  AddStep<events::EndIfEvent>(list, 0);
  auto third = AddStep<events::IfVarEvent>(list, 0);
  third->CODE = MakeRef<expr::ExprItem_Operator2>(expr::kOpEqual, Var(u"#runs"), Num(3));
  AddStep<events::MouseClickEvent>(third->body, 0)->MBTN = 2;
  AddStep<events::EndIfEvent>(list, 0);
  RunResult r = RunPackage(Package(ScriptFile(list), 3));
  EXPECT_EQ(r.LeftClicks(), 3);
  EXPECT_EQ(r.MouseDowns(platform::kMouseRightDown), 1);
}

TEST(RunDriver, HiddenProgressWindowIsCreatedButNeverShown) {
  format::PackageWriter w = Package(Clicks({100}));
  w.SetInt(Tag("NSTS"), 1);
  RunResult r = RunPackage(w);
  const std::vector<std::string> actions = r.ProgressActions();
  ASSERT_FALSE(actions.empty());
  EXPECT_EQ(actions.front(), "create");
  EXPECT_EQ(std::find(actions.begin(), actions.end(), "show"), actions.end());
  EXPECT_EQ(r.LeftClicks(), 1);
}

TEST(RunDriver, TakenStopHotkeyStopsBeforeTheFirstStep) {
  sim::Scenario scenario;
  scenario.taken_hotkeys.push_back({113, 1});
  RunResult r = RunPackage(Package(Clicks({100}), 3), scenario);
  EXPECT_EQ(r.messages, std::vector<std::u16string>{u"Hotkey 'Shift + F2' conflict!"});
  EXPECT_EQ(r.LeftClicks(), 0);
  EXPECT_EQ(r.Lines("repeat"), std::vector<std::string>{"Repeat 3 times, current 1"});
  EXPECT_EQ(g_hooks.starts, 1);
  EXPECT_EQ(g_hooks.ends, std::vector<int32_t>{0});
  EXPECT_EQ(r.outcome, run::RunOutcome::kNotStarted);
}

TEST(RunDriver, FilesWithoutAPlayablePackageEndWithoutAMessageBox) {
  const auto marker = format::PackageMarker();
  const std::string marker_bytes(marker.begin(), marker.end());
  format::PackageWriter no_root;
  no_root.SetInt(Tag("REP"), 2);
  struct Case {
    const char* what;
    std::optional<format::FileImage> image;
  };
  Case cases[] = {
      {"unreadable file", std::nullopt},
      {"no marker", ImageOf("a program without a package " + Clicks({0}))},
      {"marker at the very end", ImageOf("program" + marker_bytes)},
      {"package without root script", ImageOf("program" + no_root.Build())},
  };
  for (Case& c : cases) {
    RunResult r = RunImage(std::move(c.image));
    EXPECT_TRUE(r.ProgressActions().empty()) << c.what;
    EXPECT_TRUE(r.messages.empty()) << c.what;
    EXPECT_EQ(r.LeftClicks(), 0) << c.what;
    EXPECT_TRUE(r.close_posted) << c.what;
    EXPECT_EQ(r.outcome, run::RunOutcome::kNotLoaded) << c.what;
    EXPECT_TRUE(r.no_package) << c.what;
    // The run-end clean-up runs; no run started.
    EXPECT_EQ(g_hooks.starts, 0) << c.what;
    EXPECT_EQ(g_hooks.ends, std::vector<int32_t>{0}) << c.what;
  }
}

// A player read from its file, mapped, with pictures that refer to the mapped bytes and are
// decoded when first searched for, plays exactly as the same bytes held in memory: pictures of
// the root script and of a sub-script are found and clicked, a damaged one is searched for
// until its time-out, with the same lines at the same times.
TEST(RunDriver, AMappedPlayerPlaysAsTheSameBytesInMemory) {
  // Three by two pixels of the screen's fill colour: found at the top-left corner.
  const base::Bitmap white{3, 2, 32, std::vector<uint8_t>(3 * 2 * 4, 0xFF)};
  auto search = [&](EventList& list, base::StoredPicture picture) {
    auto e = AddStep<events::SearchPicEvent>(list, 0);
    e->BMP = std::move(picture);
    e->TOUT = 1;
  };
  EventList root, sub;
  search(root, base::StoredPicture::FromBitmap(white, 32));
  AddStep<events::PlayScriptEvent>(root, 0)->FILE = u"sub.rvs";
  const std::string junk = "BM not a picture";
  search(root, base::StoredPicture::FromBytes(reinterpret_cast<const uint8_t*>(junk.data()), junk.size()));
  search(sub, base::StoredPicture::FromBitmap(white, 24));
  format::PackageWriter w;
  w.SetRootScript(ScriptFile(root));
  w.AddScript(u"sub.rvs", ScriptFile(sub));
  const std::string bytes = "program bytes" + w.Build();

  platform::posix::testing::TempDir temp;
  const std::string path = temp.path() + "/player";
  std::ofstream(path, std::ios::binary) << bytes;
  RunResult in_memory = RunImage(ImageOf(bytes));
  platform::posix::MappedFiles mapped;
  platform::ScopedServices services(platform::Services{nullptr, nullptr, nullptr, &mapped});
  RunResult from_file = RunImage(format::MapFileImage(path));

  EXPECT_EQ(in_memory.LeftClicks(), 2);
  ASSERT_FALSE(in_memory.Lines("status").empty());
  EXPECT_EQ(in_memory.Lines("status").back(), "Search the picture timeout");
  EXPECT_EQ(from_file.messages, in_memory.messages);
  EXPECT_EQ(from_file.trace, in_memory.trace);
}

TEST(RunDriver, TheFirstMarkerStartsThePackage) {
  format::PackageWriter first = Package(Clicks({0}), 2);
  format::PackageWriter second = Package(Clicks({0}), 5);
  RunResult r = RunImage(ImageOf("program" + first.Build() + second.Build()));
  // The second package is only bytes inside the first one's container walk.
  EXPECT_EQ(r.Lines("repeat").front(), "Repeat 2 times, current 1");
}

TEST(RunDriver, DamagedRootScriptPlaysAsAnEmptyScript) {
  RunResult r = RunPackage(Package("not a script, but long enough", 2));
  EXPECT_EQ(r.Lines("repeat").size(), 2u);
  EXPECT_EQ(r.ProgressActions().front(), "create");
  EXPECT_EQ(g_hooks.starts, 1);
  EXPECT_EQ(r.outcome, run::RunOutcome::kNotLoaded);
  EXPECT_FALSE(r.no_package);
}

// A script without calls binds no function, so the driver loads the modules once the root script
// is read; a root script that is not read loads none.
TEST(RunDriver, ModulesLoadOnceTheRootScriptIsRead) {
  namespace sb = format::script_bytes;
  struct Case {
    const char* what;
    std::string root;
    bool loaded;
  } cases[] = {
      {"a script without calls", Clicks({0}), true},
      {"a newer version", sb::Script({sb::Comment(u"a")}, 52), false},
      {"damaged", "not a script, but long enough", false},
  };
  for (const Case& c : cases) {
    RunResult r = RunPackage(Package(c.root));
    EXPECT_EQ(r.modules_loaded, c.loaded) << c.what;
  }
}

TEST(RunDriver, SubScriptsResolveFromThePackageOrTheRunDoesNotStart) {
  EventList root;
  AddStep<events::PlayScriptEvent>(root, 0)->FILE = u"lib/click.rvs";
  {
    format::PackageWriter w = Package(ScriptFile(root), 2);
    w.AddScript(u"lib/click.rvs", Clicks({0}));
    RunResult r = RunPackage(w);
    EXPECT_EQ(r.LeftClicks(), 2);
    EXPECT_TRUE(r.messages.empty());
  }
  {
    format::PackageWriter w = Package(ScriptFile(root), 2);
    w.AddScript(u"lib/other.rvs", Clicks({0}));
    RunResult r = RunPackage(w);
    EXPECT_EQ(r.messages, std::vector<std::u16string>{u"Can not open file: 'lib/click.rvs'"});
    EXPECT_TRUE(r.ProgressActions().empty());
    EXPECT_EQ(r.LeftClicks(), 0);
    EXPECT_TRUE(r.close_posted);
    EXPECT_EQ(g_hooks.starts, 0);
    EXPECT_TRUE(g_hooks.ends.empty()) << "no run-end steps after a failed resolution";
    EXPECT_EQ(r.outcome, run::RunOutcome::kNotLoaded);
  }
}

TEST(RunDriver, RunSetupResetsWhatAPreviousRunLeft) {
  sim::SimDesktop desktop;
  Session session(SessionParts{&desktop, {}, {}});
  session.run_state().last_picture_region = {1, 2, 3, 4};
  session.variables().SetVariableNumber(u"#run", 1);
  session.variables().SetVariableNumber(u"@rep", 1);
  session.variables().SetVariableNumber(u"!internal", 1);
  EventList list;
  session.interpreter().PushInvocation(&list, nullptr);
  PrepareRun();
  EXPECT_EQ(session.run_state().last_picture_region, (platform::Rect{-1, -1, -1, -1}));
  EXPECT_EQ(session.interpreter().depth(), 0u);
  bool found = true;
  for (const char16_t* key : {u"#run", u"@rep", u"!internal"}) {
    session.variables().LookupVariable(key, &found);
    EXPECT_FALSE(found);
  }
  session.variables().SetVariableNumber(u"#run", 1);
  session.interpreter().PushInvocation(&list, nullptr);
  FinishRun();
  EXPECT_EQ(session.interpreter().depth(), 0u);
  session.variables().LookupVariable(u"#run", &found);
  EXPECT_FALSE(found);
}

// A desktop that has nothing (no screen, no windows, no clipboard, no files) plays every kind of
// step to its end: the waits end on their time-outs, the searches find nothing, and nothing
// divides by the empty screen or waits for ever.
TEST(RunDriver, ADesktopThatHasNothingPlaysEveryKindOfStepToItsEnd) {
  // Only the hotkeys are granted: without them no run starts.
  class Nothing : public platform::NullDesktop {
   public:
    bool RegisterHotkey(int32_t, uint32_t, uint32_t) override { return true; }
    std::vector<std::u16string> shown;
    int32_t MessageBox(const std::u16string& text, const std::u16string&, uint32_t) override {
      shown.push_back(text);
      return platform::kIdOk;
    }
  } desktop;
  std::vector<std::u16string> messages;
  Session session(SessionParts{&desktop, {}, [&](std::u16string_view text) { messages.emplace_back(text); }});

  const base::Bitmap white{3, 2, 32, std::vector<uint8_t>(3 * 2 * 4, 0xFF)};
  EventList root;
  AddStep<events::MousePosEvent>(root, 0);
  AddStep<events::MouseClickEvent>(root, 0);
  AddStep<events::DragMouseEvent>(root, 0);
  AddStep<events::PosRandomEvent>(root, 0);
  AddStep<events::InputTextEvent>(root, 0)->TEXT = u"pasted";
  auto typed = AddStep<events::InputTextEvent>(root, 0);
  typed->TEXT = u"typed";
  typed->PST = 0;
  AddStep<events::KeystrokeEvent>(root, 0);
  auto wait_window = AddStep<events::WaitWindowEvent>(root, 0);
  wait_window->TITL = u"Nowhere";
  wait_window->TOUT = 2;
  auto search = AddStep<events::SearchPicEvent>(root, 0);
  search->BMP = base::StoredPicture::FromBitmap(white, 32);
  search->TOUT = 1;
  search->TDO = u"continue";
  AddStep<events::SwitchWindowEvent>(root, 0)->TITL = u"Nowhere";
  AddStep<events::CloseWindowEvent>(root, 0);
  AddStep<events::WaitEvent>(root, 0)->WAIT = 1500;
  AddStep<events::CopyFileEvent>(root, 0);
  AddStep<events::DelFileEvent>(root, 0);
  AddStep<events::OpenFileEvent>(root, 0);
  AddStep<events::CallFunEvent>(root, 0)->CODE = MakeRef<expr::ExprItem_Fun>(
      u"SetClipboardText", std::vector<expr::ItemRef>{MakeRef<expr::ExprItem_Fun>(u"GetClipboardText")});
  AddStep<events::SetVarEvent>(root, 0)->CODE = MakeRef<expr::ExprItem_SetVar>(Var(u"#set"), Num(1));
  // The last step: the run came this far.
  AddStep<events::MsgBoxEvent>(root, 0)->MSG = u"shown on nothing";

  RunPlayerImage(ImageOf("program bytes" + Package(ScriptFile(root)).Build()));
  for (const std::u16string& m : messages) ADD_FAILURE() << "message: " << base::Utf16ToUtf8(m);
  EXPECT_EQ(desktop.shown, (std::vector<std::u16string>{u"shown on nothing"}));
  // The window wait, the picture's search and the plain wait took their times.
  EXPECT_GE(desktop.TickCount(), 2000u + 1000u + 1500u);
}

}  // namespace
}  // namespace runvex::player
