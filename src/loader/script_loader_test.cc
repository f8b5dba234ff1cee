#include "loader/script_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/installation.h"
#include "base/text.h"
#include "events/flow_events.h"
#include "expr/expr_layer_test_util.h"
#include "format/script_bytes.h"

namespace runvex::loader {
namespace {

namespace sb = format::script_bytes;
using events::EventList;
using events::PlayRandomEvent;
using events::PlayScriptEvent;
using format::kEventTagBase;
using format::PackageWriter;
using format::Tag;

// Points into the string's own bytes, so the string must outlive the pointer and stay unchanged;
// hence the named variables for script bytes below.
const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Records every application message and gives each test the expression layer's state fresh.
class LoaderTest : public ::testing::Test {
 protected:
  // Makes the package from (name, script) pairs; the loader reads from it.
  ScriptLoader& MakePackage(const std::vector<std::pair<std::u16string, std::string>>& scripts) {
    PackageWriter w;
    for (const auto& [name, bytes] : scripts) w.AddScript(name, bytes);
    container_ = w.BuildContainer();
    loader_.SetPackage(format::Package(U8(container_), container_.size()));
    return loader_;
  }

  expr::testing::ExprLayer layer_;
  std::vector<std::u16string>& messages = layer_.messages();
  std::string container_;
  // Members are destroyed in reverse order of declaration, so the bytes in container_ outlast the
  // loader that reads from them.
  ScriptLoader loader_;
};

// Looks at the list's own events only: other kinds fail the dynamic_cast and are skipped, and
// comments inside a loop body are not collected.
std::vector<std::u16string> CommentsOf(const EventList& list) {
  std::vector<std::u16string> out;
  for (const auto& e : list.events())
    if (auto* c = dynamic_cast<const events::CommentEvent*>(e.get())) out.push_back(c->CMT);
  return out;
}

// Pins the limits of the version check: 51 still loads, 52 is refused with a message, and 0 gives
// the same result as a missing VER field. Since -3 loads, the comparison with the newest version
// is signed. The first case cuts a version field to 7 bytes, one short of the minimum.
TEST_F(LoaderTest, LoadScriptDataChecksLengthAndVersion) {
  struct Case {
    const char* what;
    std::string data;
    int result;
    size_t events;
    bool version_message;
  } cases[] = {
      {"shorter than 8 bytes", sb::IntField(Tag("VER"), 1).substr(0, 7), kLoadInvalid, 0, false},
      {"no VER", sb::RawField(Tag("VKR"), "x") + sb::EventChunks({sb::Comment(u"a")}), kLoadInvalid, 0, false},
      {"VER 0", sb::Script({sb::Comment(u"a")}, 0), kLoadInvalid, 0, false},
      {"VER 1", sb::Script({sb::Comment(u"a")}, 1), kLoadDone, 1, false},
      {"VER 51", sb::Script({sb::Comment(u"a"), sb::Comment(u"b")}, 51), kLoadDone, 2, false},
      {"VER 52", sb::Script({sb::Comment(u"a")}, 52), kLoadNewerVersion, 0, true},
      {"negative VER", sb::Script({sb::Comment(u"a")}, -3), kLoadDone, 1, false},
      {"magic is not tested", sb::IntField(Tag("VER"), 5) + sb::EventChunks({sb::Comment(u"a")}), kLoadDone, 1, false},
  };
  for (const Case& c : cases) {
    messages.clear();
    EventList list;
    EXPECT_EQ(LoadScriptData(U8(c.data), c.data.size(), list), c.result) << c.what;
    EXPECT_EQ(list.size(), c.events) << c.what;
    // Invalid data is silent at this level; the message that names the file comes with loading by
    // name.
    EXPECT_EQ(messages, c.version_message ? std::vector<std::u16string>{std::u16string(kVersionMessage)}
                                          : std::vector<std::u16string>{})
        << c.what;
  }
}

// Modules load where names are bound (and at the start of a run), not as a side effect of
// reading a script.
TEST_F(LoaderTest, ReadingAScriptLoadsNoModules) {
  EventList list;
  const std::string script = sb::Script({sb::Comment(u"a")}, 51);
  ASSERT_EQ(LoadScriptData(U8(script), script.size(), list), kLoadDone);
  EXPECT_FALSE(layer_.functions().modules_loaded());
}

// The top byte of the tag decides. 0x36 is 00110110 and 0x49 is 01001001, with no bit in common,
// so that chunk is passed over; X is 0x58, and 0x58 & 0x49 is 0x48, so XTRA counts. Three-letter
// tags leave the top byte 0, so VKR and VER are not taken for events.
TEST_F(LoaderTest, EventsInStoredOrderUntilDamage) {
  // The index in the tag is not what orders events; any tag with a bit of 0x49000000 counts as
  // an event chunk, others are passed over; a chunk that runs past the end stops the walk,
  // keeping what was read.
  std::string data = sb::RawField(Tag("VKR"), "x") + sb::IntField(Tag("VER"), 51) +
                     sb::RawField(kEventTagBase + 2, sb::Comment(u"two")) +
                     sb::RawField(kEventTagBase + 0, sb::Comment(u"zero")) +
                     sb::RawField(Tag("XTR"), sb::Comment(u"top byte 0")) +
                     sb::RawField(0x36000000, sb::Comment(u"no bit of 0x49")) +
                     sb::RawField(Tag("XTRA"), sb::Comment(u"X shares a bit")) +
                     sb::RawField(kEventTagBase + 1, sb::Comment(u"one")) +
                     sb::RawField(kEventTagBase + 3, sb::Event(0)) +  // no class: passed over
                     sb::RawField(kEventTagBase + 4, sb::Comment(u"four"));
  std::string damaged = sb::RawField(kEventTagBase + 5, sb::Comment(u"cut"));
  // The chunk loses its last 3 bytes but still states its full length, so it runs past the end.
  // The result stays kLoadDone, only without this event.
  damaged.resize(damaged.size() - 3);
  data += damaged;
  EventList list;
  ASSERT_EQ(LoadScriptData(U8(data), data.size(), list), kLoadDone);
  EXPECT_EQ(CommentsOf(list), (std::vector<std::u16string>{u"two", u"zero", u"X shares a bit", u"one", u"four"}));
}

TEST_F(LoaderTest, LoadScriptByNameFailures) {
  std::string no_ver = sb::RawField(Tag("VKR"), "x") + sb::EventChunks({sb::Comment(u"a")});
  ScriptLoader& loader = MakePackage({
      {u"good.rvs", sb::Script({sb::Comment(u"a"), sb::Comment(u"b")})},
      {u"text.rvs", "#!text script\r\nclick\r\n"},
      {u"nover.rvs", no_ver},
      {u"magiconly.rvs", std::string("RKV\0", 4)},
      {u"short.rvs", std::string("RKV\0\1\0\0", 7)},
      {u"newer.rvs", sb::Script({sb::Comment(u"a")}, 52)},
  });
  // Package names are matched with regard to case, so GOOD.RVS is as absent as a name never added.
  // An entry that is found but unusable gets the format message, and a version that is too new
  // gets its own.
  struct Case {
    std::u16string name;
    bool result;
    size_t events;
    std::u16string message;
  } cases[] = {
      {u"good.rvs", true, 2, u""},
      {u"GOOD.RVS", false, 0, u"Can not open file: 'GOOD.RVS'"},
      {u"absent.rvs", false, 0, u"Can not open file: 'absent.rvs'"},
      {u"text.rvs", false, 0, u"Invalid Action Script File Format: 'text.rvs'"},
      {u"nover.rvs", false, 0, u"Invalid Action Script File Format: 'nover.rvs'"},
      {u"magiconly.rvs", false, 0, u"Invalid Action Script File Format: 'magiconly.rvs'"},
      {u"short.rvs", false, 0, u"Invalid Action Script File Format: 'short.rvs'"},
      {u"newer.rvs", false, 0, std::u16string(kVersionMessage)},
  };
  for (const Case& c : cases) {
    messages.clear();
    // A list that held events and a link before is emptied and unlinked first.
    EventList parent, list;
    const std::string old = sb::Script({sb::Comment(u"old")});
    LoadScriptData(U8(old), old.size(), list);
    list.parent = &parent;
    // Both link fields now hold values a reset must change, which shows that the reset happens
    // even when the load fails.
    list.index = 3;
    EXPECT_EQ(loader.LoadScriptByName(c.name, list), c.result) << base::Utf16ToUtf8(c.name);
    EXPECT_EQ(list.size(), c.events) << base::Utf16ToUtf8(c.name);
    EXPECT_EQ(list.parent, nullptr);
    EXPECT_EQ(list.index, -1);
    EXPECT_EQ(messages, c.message.empty() ? std::vector<std::u16string>{} : std::vector<std::u16string>{c.message})
        << base::Utf16ToUtf8(c.name);
  }
}

TEST_F(LoaderTest, PathsDifferingInCaseShareOneListFoundByTheFirstPath) {
  ScriptLoader& loader = MakePackage({{u"Sub\\One.rvs", sb::Script({sb::Comment(u"in sub")})}});
  const std::string root_bytes =
      sb::Script({sb::PlayScript(u"Sub\\One.rvs"), sb::ForLoop(2, {sb::PlayScript(u"SUB\\ONE.RVS")})});
  EventList root;
  ASSERT_EQ(LoadScriptData(U8(root_bytes), root_bytes.size(), root), kLoadDone);
  ASSERT_TRUE(loader.ResolveSubScripts(root));
  EXPECT_TRUE(messages.empty());
  auto* first = static_cast<PlayScriptEvent*>(root.at(0));
  auto* inner = static_cast<PlayScriptEvent*>(root.at(1)->GetBody()->at(0));
  ASSERT_NE(first->subScript, nullptr);
  // The same list, not an equal one: the upper-case path was answered from the cache, as the
  // package would not have found it.
  EXPECT_EQ(inner->subScript, first->subScript);
  EXPECT_EQ(CommentsOf(*first->subScript), std::vector<std::u16string>{u"in sub"});
  ASSERT_EQ(loader.script_cache().size(), 1u);
  // The cache key is the lower-cased path, while PathOf gives back the spelling that was loaded
  // first.
  EXPECT_EQ(loader.script_cache().begin()->first, u"sub\\one.rvs");
  EXPECT_EQ(loader.script_cache().begin()->second.get(), first->subScript);
  ASSERT_NE(loader.PathOf(first->subScript), nullptr);
  EXPECT_EQ(*loader.PathOf(first->subScript), u"Sub\\One.rvs");

  // Met in the other order, the package is searched with the upper-case path, which it lacks.
  ScriptLoader fresh(loader.package());
  // The new loader has an empty cache, so the list loaded above cannot answer for the upper-case
  // path.
  const std::string reversed = sb::Script({sb::PlayScript(u"SUB\\ONE.RVS"), sb::PlayScript(u"Sub\\One.rvs")});
  EventList root2;
  LoadScriptData(U8(reversed), reversed.size(), root2);
  messages.clear();
  EXPECT_FALSE(fresh.ResolveSubScripts(root2));
  EXPECT_EQ(messages, std::vector<std::u16string>{u"Can not open file: 'SUB\\ONE.RVS'"});
  // Resolution stopped at the first failure: the second step was never reached.
  EXPECT_EQ(static_cast<PlayScriptEvent*>(root2.at(1))->subScript, nullptr);
}

TEST_F(LoaderTest, RandomPlayWeightsAndEntries) {
  ScriptLoader& loader = MakePackage({
      {u"a", sb::Script({sb::Comment(u"A")})},
      {u"b", sb::Script({sb::Comment(u"B")})},
      {u"c", sb::Script({sb::Comment(u"C")})},
  });
  const std::string root_bytes = sb::Script({sb::PlayRandom({{u"a", 1}, {u"b", 3}, {u"c", 0}})});
  EventList root;
  LoadScriptData(U8(root_bytes), root_bytes.size(), root);
  ASSERT_TRUE(loader.ResolveSubScripts(root));
  auto* random = static_cast<PlayRandomEvent*>(root.at(0));
  // 1 + 3 + 0 = 4. The entry of weight 0 adds nothing, yet its script is loaded and linked like
  // the others.
  EXPECT_EQ(random->total_weight, 4);
  ASSERT_EQ(random->entries.size(), 3u);
  const std::u16string expected[] = {u"A", u"B", u"C"};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_NE(random->entries[i].list, nullptr);
    EXPECT_EQ(CommentsOf(*random->entries[i].list), std::vector<std::u16string>{expected[i]});
  }
}

// A script must be in the cache before its own steps are resolved; otherwise self would load
// itself without end, and ping and pong each other. SELF resolves although the package lacks that
// spelling, because the cache is asked first.
TEST_F(LoaderTest, SelfAndMutualPlayLoadOnce) {
  ScriptLoader& loader = MakePackage({
      {u"self", sb::Script({sb::PlayScript(u"self"), sb::PlayScript(u"SELF")})},
      {u"ping", sb::Script({sb::PlayScript(u"pong")})},
      {u"pong", sb::Script({sb::PlayRandom({{u"ping", 2}, {u"pong", 5}})})},
  });
  int entered = 0;
  loader.on_script_entered = [&](const EventList&, std::u16string_view) { ++entered; };
  const std::string root_bytes = sb::Script({sb::PlayScript(u"self"), sb::PlayScript(u"ping")});
  EventList root;
  LoadScriptData(U8(root_bytes), root_bytes.size(), root);
  ASSERT_TRUE(loader.ResolveSubScripts(root));
  // One call each for self, ping and pong. The root, read from bytes, is not reported, nor are
  // steps answered from the cache.
  EXPECT_EQ(entered, 3);
  EventList* self = static_cast<PlayScriptEvent*>(root.at(0))->subScript;
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(static_cast<PlayScriptEvent*>(self->at(0))->subScript, self);
  EXPECT_EQ(static_cast<PlayScriptEvent*>(self->at(1))->subScript, self);
  EventList* ping = static_cast<PlayScriptEvent*>(root.at(1))->subScript;
  EventList* pong = static_cast<PlayScriptEvent*>(ping->at(0))->subScript;
  auto* back = static_cast<PlayRandomEvent*>(pong->at(0));
  EXPECT_EQ(back->entries[0].list, ping);
  EXPECT_EQ(back->entries[1].list, pong);
  EXPECT_EQ(back->total_weight, 7);
}

TEST_F(LoaderTest, ScriptsLoadDepthFirstInStepOrder) {
  // root: A, a loop holding C; A: B (inside a loop), D; the sub-script's own steps come before
  // the root's next step, and a random entry's script before the next entry.
  ScriptLoader& loader = MakePackage({
      {u"A", sb::Script({sb::ForLoop(1, {sb::PlayScript(u"B")}), sb::PlayScript(u"D")})},
      {u"B", sb::Script({sb::Comment(u"b")})},
      {u"C", sb::Script({sb::PlayRandom({{u"E", 1}, {u"F", 1}})})},
      {u"D", sb::Script({})},
      {u"E", sb::Script({sb::PlayScript(u"G")})},
      {u"F", sb::Script({})},
      {u"G", sb::Script({})},
  });
  std::vector<std::u16string> entered, loaded;
  loader.on_script_entered = [&](const EventList&, std::u16string_view p) { entered.emplace_back(p); };
  loader.on_script_loaded = [&](const EventList&, std::u16string_view p, bool ok) {
    EXPECT_TRUE(ok);
    loaded.emplace_back(p);
  };
  const std::string root_bytes = sb::Script({sb::PlayScript(u"A"), sb::ForLoop(1, {sb::PlayScript(u"C")})});
  EventList root;
  LoadScriptData(U8(root_bytes), root_bytes.size(), root);
  ASSERT_TRUE(loader.ResolveSubScripts(root));
  // A comes first, then B from its loop, then D. The root's loop gives C, whose first entry loads
  // E and, through it, G before the second entry loads F.
  const std::vector<std::u16string> order = {u"A", u"B", u"D", u"C", u"E", u"G", u"F"};
  EXPECT_EQ(entered, order);
  // A script is reported as loaded before its sub-scripts are resolved. Were it reported after
  // them, this list would begin B, D, A.
  EXPECT_EQ(loaded, order);
  std::vector<std::u16string> cached;
  for (const EventList* list : loader.load_order()) cached.push_back(*loader.PathOf(list));
  EXPECT_EQ(cached, order);
}

// The failure is one level down: ok itself loads, but its first step names a script the package
// lacks. That ends the whole resolution, so neither the second step of ok nor that of the root
// loads later.
TEST_F(LoaderTest, MissingSubScriptStopsResolution) {
  ScriptLoader& loader = MakePackage({
      {u"ok", sb::Script({sb::PlayScript(u"gone\\sub.rvs"), sb::PlayScript(u"later")})},
      {u"later", sb::Script({})},
  });
  const std::string root_bytes = sb::Script({sb::PlayScript(u"ok"), sb::PlayScript(u"later")});
  EventList root;
  LoadScriptData(U8(root_bytes), root_bytes.size(), root);
  EXPECT_FALSE(loader.ResolveSubScripts(root));
  EXPECT_EQ(messages, std::vector<std::u16string>{u"Can not open file: 'gone\\sub.rvs'"});
  EXPECT_EQ(static_cast<PlayScriptEvent*>(root.at(1))->subScript, nullptr);
  EXPECT_EQ(loader.script_cache().count(u"later"), 0u);
}

TEST_F(LoaderTest, LongChainsOfScriptsDoNotRecurse) {
  // Each script plays the next: resolution must not need a call-stack frame per script.
  constexpr int kScripts = 50000;
  std::vector<std::pair<std::u16string, std::string>> scripts;
  for (int i = 0; i < kScripts; ++i) {
    std::vector<std::string> steps;
    // Script i plays script i + 1; the last one, s49999, gets no step, which ends the chain.
    if (i + 1 < kScripts) steps.push_back(sb::PlayScript(base::Utf8ToUtf16("s" + std::to_string(i + 1))));
    scripts.emplace_back(base::Utf8ToUtf16("s" + std::to_string(i)), sb::Script(steps));
  }
  ScriptLoader& loader = MakePackage(scripts);
  const std::string root_bytes = sb::Script({sb::PlayScript(u"s0")});
  EventList root;
  LoadScriptData(U8(root_bytes), root_bytes.size(), root);
  ASSERT_TRUE(loader.ResolveSubScripts(root));
  EXPECT_EQ(loader.script_cache().size(), static_cast<size_t>(kScripts));
  const EventList* last = loader.load_order().back();
  EXPECT_EQ(*loader.PathOf(last), u"s" + base::Utf8ToUtf16(std::to_string(kScripts - 1)));
  EXPECT_TRUE(last->empty());
}

// A package whose bytes a mapping holds: the plain steps of its scripts wait in those bytes
// through loading and resolving, until each is looked at; steps with a tree, a body or a play
// are read at once. The lists hold the bytes: they outlive the package and the loader's hold.
// Bytes of the caller's (not the package's) are read at once.
TEST_F(LoaderTest, PlainStepsOfAHeldPackageWaitInItsBytesUntilLookedAt) {
  PackageWriter w;
  w.SetRootScript(sb::Script({sb::Comment(u"a"), sb::PlayScript(u"sub"), sb::ForLoop(1, {sb::Comment(u"b")}),
                              sb::CallFunction(u"Nowhere.Nothing"), sb::Comment(u"c")}));
  w.AddScript(u"sub", sb::Script({sb::Comment(u"s"), sb::Wait(5)}));
  auto held = std::make_shared<const std::string>(w.BuildContainer());
  loader_.SetPackage(format::Package(U8(*held), held->size(), held));
  base::Installation<&ScriptLoader::SetCurrent> installed(&loader_);

  const auto root_script = loader_.package().RootScript();
  ASSERT_TRUE(root_script);
  EventList root;
  ASSERT_EQ(LoadScriptData(root_script->data, root_script->length, root), kLoadDone);
  // The call is read at once: its missing function says so while the script loads.
  EXPECT_EQ(messages.size(), 1u);
  ASSERT_TRUE(loader_.ResolveSubScripts(root));
  ASSERT_EQ(root.size(), 5u);
  EXPECT_EQ(std::vector<bool>({root.waiting(0), root.waiting(1), root.waiting(2), root.waiting(3), root.waiting(4)}),
            std::vector<bool>({true, false, false, false, true}));
  EventList* sub = static_cast<PlayScriptEvent*>(root.at(1))->subScript;
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(sub->size(), 2u);
  EXPECT_TRUE(sub->waiting(0));
  EXPECT_TRUE(sub->waiting(1));
  EXPECT_EQ(sub->TypeAt(1), events::kWait);
  EXPECT_FALSE(root.at(2)->GetBody()->waiting(0));  // bodies are read with their step
  // Bytes of the caller's, outside the package, are read at once.
  const std::string copy = sb::Script({sb::Comment(u"x")});
  EventList own;
  ASSERT_EQ(LoadScriptData(U8(copy), copy.size(), own), kLoadDone);
  EXPECT_FALSE(own.waiting(0));

  loader_.SetPackage(format::Package());
  held.reset();
  EXPECT_EQ(CommentsOf(root), std::vector<std::u16string>({u"a", u"c"}));
  EXPECT_EQ(CommentsOf(*sub), std::vector<std::u16string>({u"s"}));
  EXPECT_EQ(static_cast<events::WaitEvent*>(sub->at(1))->WAIT, 5);
  EXPECT_EQ(messages.size(), 1u);

}

TEST(ScriptLoaderCurrent, TheInstalledOneAndNoneOutsideASession) {
  // Has to come before the installation below. The statement runs in a child process, so its death
  // leaves this test running.
  EXPECT_DEATH(ScriptLoader::Current(), "no script loader installed");
  ScriptLoader loader;
  // Declared after loader and so destroyed before it, while the pointer it was given is still
  // valid.
  base::Installation<&ScriptLoader::SetCurrent> installed(&loader);
  EXPECT_EQ(&ScriptLoader::Current(), &loader);
}

}  // namespace
}  // namespace runvex::loader
