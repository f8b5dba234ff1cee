/*
 * Checks what a Session installs when it opens and what it takes down when it closes. The first
 * test dirties a table of state pieces under one session, confirms that each one changed, then
 * opens a second session and expects each to be fresh. The other tests cover values that hold each
 * other in a cycle, the rule of one open session at a time, and a session closed in the middle of
 * a run. A simulated desktop is declared before the session that uses it, so it outlives that
 * session and can still be inspected.
 */
#include "player/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/picture.h"
#include "base/text.h"
#include "desktop/mouse.h"
#include "desktop/random.h"
#include "events/flow_events.h"
#include "expr/nodes.h"
#include "format/package.h"
#include "format/script_bytes.h"
#include "functions/database_functions.h"
#include "platform/posix/files.h"
#include "platform/posix/posix_test_util.h"
#include "platform/posix/services.h"
#include "platform/sim/sim_desktop.h"
#include "player/progress_window.h"

namespace runvex::player {
namespace {

namespace fs = std::filesystem;
namespace sb = format::script_bytes;
using expr::ItemRef;

#ifdef RUNVEX_TEST_PLUGIN_DIR
constexpr const char* kPluginBuilds = RUNVEX_TEST_PLUGIN_DIR;
#else
// Null when the build names no plug-in folder. The desktop then copies nothing, and the checks on
// Tools.Starts are passed over.
constexpr const char* kPluginBuilds = nullptr;
#endif

// A sim desktop whose program lives in a folder of the test's own, with the test plug-in as
// PLUGIN/Tools.plx, trusted from there as a player trusts its own folder.
class PluginDesktop : public platform::sim::SimDesktop {
 public:
  explicit PluginDesktop(const std::string& folder, platform::sim::Scenario scenario = {})
      : SimDesktop(std::move(scenario)), folder_(folder) {
    KeepTrace(true);
    if (!kPluginBuilds) return;
    fs::create_directories(folder_ + "/PLUGIN");
    // Two desktops of one test share the same folder, so the second finds the file already there.
    // Without skip_existing the copy would fail with an exception.
    fs::copy_file(fs::path(kPluginBuilds) / "good.so", folder_ + "/PLUGIN/Tools.plx",
                  fs::copy_options::skip_existing);
  }
  std::u16string ProgramPath() override { return base::Utf8ToUtf16(folder_ + "/player"); }
  void* LoadLibrary(const std::u16string& path) override {
    // A bare name goes to the simulation. A name with a slash is a real file and is loaded for
    // real, with folder_ as the trusted root.
    if (path.find(u'/') == std::u16string::npos) return SimDesktop::LoadLibrary(path);
    std::string refusal;
    return platform::posix::LoadTrustedLibrary(base::Utf16ToUtf8(path), folder_, &refusal);
  }

 private:
  std::string folder_;
};

// Evaluates a call with no arguments. For a plug-in name such as Tools.Starts, LoadModules must
// have run first.
ItemRef Call(std::u16string_view name) { return MakeRef<expr::ExprItem_Fun>(name, std::vector<ItemRef>{})->Evaluate(); }

// One piece of what a session keeps: how a run changes it, and whether it is as a fresh process
// has it.
struct Piece {
  const char* what;
  std::function<void()> change;
  // Runs once in each session: it must give false after the changes of the first and true at the
  // start of the second. Some checks change state themselves, such as the one that makes an array
  // to read its identity, so calling one twice in a session can give a different answer.
  std::function<bool()> fresh;
};

TEST(Session, AFreshSessionSeesNothingThatTheLastOneChanged) {
  platform::posix::testing::TempDir dir;
  ASSERT_TRUE(dir.made());
  std::vector<std::u16string> messages;
  platform::posix::SystemDatabases databases;

  // Kept beyond the first session: the session must not leave them its state.
  std::unique_ptr<CZelProgDlg> window;
  events::EventList root;
  // A package with one script, s0, that holds just a comment. It gives the script cache piece a
  // sub-script to resolve.
  const std::string container = [] {
    format::PackageWriter w;
    w.AddScript(u"s0", sb::Script({sb::Comment(u"sub")}));
    return w.BuildContainer();
  }();
  // Two pixels in one row at 32 bits, so the eight bytes are four for each pixel.
  const base::StoredPicture picture = base::StoredPicture::FromBitmap(
      base::Bitmap{2, 1, 32, {10, 20, 30, 255, 40, 50, 60, 255}}, 32);

  const std::vector<Piece> pieces = {
      {"the random sequence", [] { desktop::SeedRandom(12345); desktop::NextRandom(); },
       [] { return desktop::DesktopState::Current().random_state == 1u; }},
      {"the mouse settings and button flags", [] { desktop::ReadMouseSettings(); },
       [] {
         // The first desktop has swapped buttons, so reading its settings moves primary_down off
         // the left button. The second session has read nothing yet and must fall back to left.
         return !desktop::DesktopState::Current().mouse.read &&
                desktop::ButtonFlags().primary_down == platform::kMouseLeftDown;
       }},
      {"the variables of every scope",
       [] {
         for (const char16_t* key : {u"$local", u"@repeat", u"!internal", u"#run"}) expr::SetVariableNumber(key, 1);
       },
       [] {
         bool found = false;
         for (const char16_t* key : {u"$local", u"@repeat", u"!internal", u"#run"}) {
           expr::LookupVariable(key, &found);
           // One surviving variable is enough to fail, whichever of the four prefixes it has.
           if (found) return false;
         }
         return true;
       }},
      {"the identity numbers", [] { MakeRef<expr::AnyArray>(); },
       [] { return MakeRef<expr::AnyArray>()->identity() == 1u; }},
      {"the modules and the plug-ins' own state",
       [] {
         expr::LoadModules();
         // Runs the plug-in's start hook once, which is why Tools.Starts is expected to be 1 in
         // the first session.
         expr::FunctionRegistry::Current().CallRunStartHooks();
       },
       [] {
         // Must be asked before the load below, which would make the answer true in a fresh
         // session as well.
         if (expr::FunctionRegistry::Current().modules_loaded()) return false;
         expr::LoadModules();
         // The same file loaded again: unloaded with the last session, it counts no run start
         // of that session.
         return !kPluginBuilds || expr::NumberOf(Call(u"Tools.Starts").get()) == 0;
       }},
      {"the missing functions already reported", [] { expr::BindFunction(u"Nope.Gone"); },
       [&messages] {
         // A missing name is reported once per session. In the first session the change has
         // already used up that report, so the count stays put; in a fresh one it grows by exactly
         // one.
         const size_t before = messages.size();
         expr::BindFunction(u"Nope.Gone");
         return messages.size() == before + 1;
       }},
      {"the run state",
       [] {
         run::RunState& s = run::RunState::Current();
         s.stop_requested = s.paused = s.stopped_by_hotkey = s.repeat_end_requested = 1;
         s.last_picture_region = {1, 2, 3, 4};
         s.step_status_text = u"left over";
       },
       [] {
         const run::RunState& s = run::RunState::Current();
         return !s.stop_requested && !s.paused && !s.stopped_by_hotkey && !s.repeat_end_requested &&
                s.last_picture_region == platform::Rect{-1, -1, -1, -1} && s.step_status_text.empty();
       }},
      {"the script cache",
       [&] {
         loader::ScriptLoader& loader = loader::ScriptLoader::Current();
         // The container is declared outside both sessions, so its bytes stay valid however long
         // the loader refers to them.
         loader.SetPackage(format::Package(reinterpret_cast<const uint8_t*>(container.data()), container.size()));
         const std::string bytes = sb::Script({sb::PlayScript(u"s0")});
         loader::LoadScriptData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), root);
         // Comes last because it needs both the package that holds s0 and the play step just
         // loaded into root. This is what puts an entry in the cache.
         loader.ResolveSubScripts(root);
       },
       [] { return loader::ScriptLoader::Current().script_cache().empty(); }},
      {"the invocations and their loop state",
       [&root] { CreateLoopState(Interpreter::Current().PushInvocation(&root, nullptr), {0}); },
       [] { return Interpreter::Current().depth() == 0; }},
      {"the pictures converted for the screen", [&picture] { PlayerState::Current().pictures.Get(picture, 32); },
       [] { return PlayerState::Current().pictures.size() == 0; }},
      {"the progress window",
       [&window] {
         // The pointer lives outside the session, so the object survives it and only the session
         // can clear Instance() and the progress pointer.
         window = std::make_unique<CZelProgDlg>(ProgressSettings{});
         window->Create();
       },
       [] { return CZelProgDlg::Instance() == nullptr && run::RunState::Current().progress == nullptr; }},
      {"the SQLite library", [] { functions::database::LoadSqlite(); },
       [] { return functions::Library::Current().sqlite().library == nullptr; }},
      {"the services", [] {}, [] { return platform::InstalledServices().databases == nullptr; }},
  };

  {
    platform::sim::Scenario swapped;
    swapped.swapped_buttons = true;
    PluginDesktop first(dir / "program", swapped);
    // Installing the databases here is the change that the services piece checks, which is why its
    // own change function is empty.
    Session session(SessionParts{&first, platform::Services{nullptr, nullptr, &databases},
                                 [&messages](std::u16string_view t) { messages.emplace_back(t); }});
    // Every change runs before the first check, so a change that undid an earlier one would show
    // up as a failure here.
    for (const Piece& p : pieces) p.change();
    for (const Piece& p : pieces) EXPECT_FALSE(p.fresh()) << p.what << " was not changed";
    if (kPluginBuilds) {
      EXPECT_EQ(expr::NumberOf(Call(u"Tools.Starts").get()), 1);
    }
  }
  // Its native window went with the session; the object left behind does nothing.
  window.reset();

  messages.clear();
  PluginDesktop second(dir / "program");
  // Opened with no services and with unswapped buttons, so that anything found from the first
  // session is a true leftover.
  Session session(SessionParts{&second, {}, [&messages](std::u16string_view t) { messages.emplace_back(t); }});
  for (const Piece& p : pieces) EXPECT_TRUE(p.fresh()) << p.what << " was left over";
}

// An array that counts its own end.
class CountedArray : public expr::AnyArray {
 public:
  explicit CountedArray(int* gone) : gone_(gone) {}
  // Counts through a pointer to the test's own integer, which must outlive the array.
  ~CountedArray() override { ++*gone_; }

 private:
  int* gone_;
};

// Values that only hold each other (a script stores a collection in itself) are freed with the
// session; a cycle still held from outside keeps its contents.
TEST(Session, ValuesThatOnlyHoldEachOtherGoWithTheSession) {
  int gone = 0;
  expr::ItemRef kept;
  {
    Session session;
    auto self = MakeRef<CountedArray>(&gone);
    self->items().push_back(self);
    auto a = MakeRef<CountedArray>(&gone);
    // Not a CountedArray, so it takes part in the cycle without adding to the count: self, a and b
    // make the 3 expected below.
    auto named = MakeRef<expr::ExprItem_NamedData>();
    auto b = MakeRef<CountedArray>(&gone);
    a->items().push_back(named);
    named->Set(u"b", b);
    b->items().push_back(a);
    auto outside = MakeRef<CountedArray>(&gone);
    outside->items().push_back(outside);
    // The one reference from outside the session. Without it this array would be freed with the
    // rest and the count would be 4 too early.
    kept = outside;
  }
  EXPECT_EQ(gone, 3) << "the self-holding array and the a -> named -> b -> a cycle";
  auto* outside = static_cast<CountedArray*>(kept.get());
  ASSERT_EQ(outside->items().size(), 1u) << "a value held from outside keeps what it holds";
  // Breaks the self-reference while kept still holds the array, so the array is not destroyed in
  // the middle of clearing its own items. The reset that follows then drops the last reference.
  outside->items().clear();
  kept.reset();
  EXPECT_EQ(gone, 4);
}

TEST(Session, OneAtATimeAndNothingInstalledOutsideOne) {
  EXPECT_EQ(Session::Current(), nullptr);
  EXPECT_DEATH(expr::VariableStore::Current(), "no variable store installed");
  EXPECT_DEATH(run::RunState::Current(), "no run state installed");
  {
    Session first;
    EXPECT_EQ(Session::Current(), &first);
    // The death test runs its statement in a child process, so the failed second session leaves
    // first open and untouched in this one.
    EXPECT_DEATH({ Session second; }, "another is open");
  }
  EXPECT_EQ(Session::Current(), nullptr);
  EXPECT_EQ(platform::TryCurrent(), nullptr);
  // Closing a session must leave room for another in the same process.
  Session again;
  EXPECT_EQ(Session::Current(), &again);
}

// A global, because the release callback is a plain function pointer and cannot capture a local
// counter. The test sets it to 0 before use.
int g_released = 0;
void RUNVEX_CALL CountRelease(_CustomObjectBase*) { ++g_released; }

// A session that ends in the middle of a run: a progress window shown, plays pushed with local
// values, the variables and the script cache full.
TEST(Session, EndsSafelyWithAProgressWindowAndInvocationsAlive) {
  platform::sim::SimDesktop desktop;
  desktop.KeepTrace(true);
  g_released = 0;
  // Only its address is used, as a stand-alone handle value; CountRelease does not look at it.
  int object = 0;
  // Held by pointer so that the test can end it at a chosen moment while the window and the
  // desktop live on.
  auto session = std::make_unique<Session>(SessionParts{&desktop, {}, {}});
  auto window = std::make_unique<CZelProgDlg>(ProgressSettings{});
  window->Create();
  window->ShowIfWanted();
  ASSERT_TRUE(desktop.HasProgressWindow());
  ASSERT_TRUE(desktop.IsHotkeyRegistered(kStopHotkeyId));

  events::EventList list;
  auto args = std::make_shared<std::vector<ItemRef>>(1, MakeRef<expr::AnyArray>());
  for (int depth = 0; depth < 3; ++depth) {
    ScriptInvocation& inv = Interpreter::Current().PushInvocation(&list, args);
    CreateLoopState(inv, {depth});
    // Each push opens a new local scope, so the same name is stored three times without replacing
    // the earlier handle. No handle is released until the session ends.
    expr::StoreVariable(u"$handle",
                        MakeRef<expr::ExprItem_Handle>(reinterpret_cast<_CustomObjectBase*>(&object), CountRelease));
  }
  // Drops the test's own reference, so the check below sees arguments kept alive by the run
  // itself.
  args.reset();
  expr::StoreVariable(u"#array", MakeRef<expr::AnyArray>());
  ASSERT_EQ(run::RunState::Current().script_arguments->size(), 1u);

  session.reset();
  // The window was taken down while its desktop and run state were still there.
  EXPECT_FALSE(desktop.HasProgressWindow());
  EXPECT_FALSE(desktop.IsHotkeyRegistered(kStopHotkeyId));
  EXPECT_FALSE(desktop.IsHotkeyRegistered(kPauseHotkeyId));
  EXPECT_FALSE(desktop.IsTimerRunning(kKeepAwayTimerId));
  // Each of the three handles released its object, with the local scope that held it.
  EXPECT_EQ(g_released, 3);
  EXPECT_EQ(platform::TryCurrent(), nullptr);

  // Taken after the teardown, so only calls made through the orphaned window could make the trace
  // longer.
  const size_t records = desktop.trace().size();
  EXPECT_FALSE(window->created());
  window->SetTitle(u"after the session");
  window->Destroy();
  window.reset();
  EXPECT_EQ(desktop.trace().size(), records) << "the window left behind touched the desktop";
}

}  // namespace
}  // namespace runvex::player
