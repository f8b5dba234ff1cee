// Loading the modules: the built-in one first, then the plug-ins the platform lists.
#include <algorithm>
#include <optional>

#include "expr/expr_test_util.h"

namespace runvex::expr::testing {
namespace {

// The host table every module must find in its record before its init runs.
void RUNVEX_CALL HostWait(int32_t) {}
// Wait is the only entry set. The braces zero the rest, so a record that received this table is
// told from an untouched one by comparing host.Wait with HostWait.
HostApi MakeHostApi() {
  HostApi api{};
  api.Wait = HostWait;
  return api;
}
const HostApi g_host_api = MakeHostApi();

Value_Obj** RUNVEX_CALL Nop(Value_Obj** result, int32_t, Value_Obj**) { return result; }

// The bare plug-in later registers a second descriptor called Record. With an empty prefix both
// get the same full name, so the map entry changes hands.
FunctionDesc g_builtin_record = {u"Record", Nop, kKindNum, 0, {}, nullptr};
FunctionDesc g_builtin_len = {u"Len", Nop, kKindNum, 0, {}, nullptr};
FunctionDesc* g_builtin_functions[] = {&g_builtin_record, &g_builtin_len};

// Three plug-ins share this descriptor, and each registration overwrites its module field. After a
// full load it names the last of them, so the tests compare only the descriptor's address.
FunctionDesc g_trim = {u"Trim", Nop, kKindText, 0, {}, nullptr};
FunctionDesc g_replacing_record = {u"Record", Nop, kKindText, 0, {}, nullptr};
FunctionDesc g_refused = {u"Refused", Nop, kKindText, 0, {}, nullptr};
FunctionDesc* g_trim_functions[] = {&g_trim};
FunctionDesc* g_record_functions[] = {&g_replacing_record};
FunctionDesc* g_refused_functions[] = {&g_refused};

// What each init saw of its own record: the host table must already be written.
std::vector<std::string> g_inits;

// The records need static storage because their addresses are template arguments of Init.
FunctionModule g_builtin{};
FunctionModule g_tools{}, g_utils{}, g_bare{}, g_old_version{}, g_new_version{}, g_no_init{}, g_failing{};

// An init takes no arguments, so the record it fills, its functions, their count and the result
// are all fixed at compile time, one instantiation per module.
template <FunctionModule* M, FunctionDesc** F, int32_t N, int32_t R>
int32_t RUNVEX_CALL Init() {
  g_inits.push_back(M->host.Wait == HostWait ? "host" : "no host");
  // SetUp leaves the count at 0 and the array null, so a module registered before its init ran
  // would map no function.
  M->function_count = N;
  M->functions = F;
  return R;
}

struct FakeFile {
  std::u16string path;
  bool loads;
  FunctionModule* record;  // null: the library exports no record
};

// A library handle is the address of an element of files_, which stays valid because the vector is
// not changed after construction.
class FakeLibraries : public PluginLibraries {
 public:
  explicit FakeLibraries(std::vector<FakeFile> files) : files_(std::move(files)) {}
  std::vector<std::u16string> ListPluginFiles() override {
    std::vector<std::u16string> paths;
    for (const auto& f : files_) paths.push_back(f.path);
    return paths;
  }
  void* Load(const std::u16string& path) override {
    for (auto& f : files_)
      if (f.path == path && f.loads) return &f;
    return nullptr;
  }
  void* FindExport(void* library, const char* name) override {
    auto* f = static_cast<FakeFile*>(library);
    return std::string(name) == "_PLUGIN" ? f->record : nullptr;
  }
  void Unload(void* library) override { unloaded.push_back(U8(static_cast<FakeFile*>(library)->path)); }

  std::vector<std::string> unloaded;

 private:
  std::vector<FakeFile> files_;
};

class ModuleLoading : public ExprTest {
 protected:
  // Loading writes the host table, count and array into these global records. Refilling them
  // clears what an earlier test left, and the empty host table lets Init detect a missing copy.
  void SetUp() override {
    g_inits.clear();
    g_builtin = {51, 0, nullptr, Init<&g_builtin, g_builtin_functions, 2, 1>, nullptr, nullptr, nullptr, {}};
    g_tools = {51, 0, nullptr, Init<&g_tools, g_trim_functions, 1, 1>, nullptr, nullptr, nullptr, {}};
    g_utils = {51, 0, nullptr, Init<&g_utils, g_trim_functions, 1, 1>, nullptr, nullptr, nullptr, {}};
    g_bare = {51, 0, nullptr, Init<&g_bare, g_record_functions, 1, 1>, nullptr, nullptr, nullptr, {}};
    // Only versions of 52 and above are refused, so even a negative one loads.
    g_old_version = {-3, 0, nullptr, Init<&g_old_version, g_trim_functions, 1, 1>, nullptr, nullptr, nullptr, {}};
    g_new_version = {52, 0, nullptr, Init<&g_new_version, g_refused_functions, 1, 1>, nullptr, nullptr, nullptr, {}};
    // The functions are already in place here, so only the missing init keeps them out of the map.
    g_no_init = {51, 1, g_refused_functions, nullptr, nullptr, nullptr, nullptr, {}};
    // This init fills in its functions and then returns 0, so the result alone must stop the
    // registration.
    g_failing = {51, 0, nullptr, Init<&g_failing, g_refused_functions, 1, 0>, nullptr, nullptr, nullptr, {}};
  }
  // A registry over these records and the libraries, installed over the layer's.
  FreshRegistry& Fresh(PluginLibraries* libraries) {
    // emplace destroys the previous registry first, so a reference from an earlier call is dead
    // afterwards.
    fresh_.emplace(ModuleSources{&g_builtin, &g_host_api, libraries});
    return *fresh_;
  }
  FunctionRegistry& registry() { return fresh_->registry(); }
  std::vector<std::u16string> Prefixes() {
    std::vector<std::u16string> p;
    for (const auto& m : registry().modules()) p.push_back(m.prefix);
    return p;
  }

  std::optional<FreshRegistry> fresh_;
};

TEST_F(ModuleLoading, WithoutPluginsOnlyTheBuiltInModuleIsRegistered) {
  FakeLibraries empty({});
  for (PluginLibraries* libs : {static_cast<PluginLibraries*>(nullptr), static_cast<PluginLibraries*>(&empty)}) {
    FreshRegistry& fresh = Fresh(libs);
    // The second pass would otherwise still hold the entry from the first.
    g_inits.clear();
    LoadModules();
    EXPECT_EQ(g_inits, std::vector<std::string>{"host"});
    ASSERT_EQ(fresh.registry().modules().size(), 1u);
    EXPECT_EQ(fresh.registry().modules()[0].module, &g_builtin);
    EXPECT_EQ(fresh.registry().function_map().size(), 2u);
    EXPECT_EQ(fresh.registry().FindFunction(u"Len"), &g_builtin_len);
  }
}

// Six inits run: the built-in one, Tools, Failing, My.Utils, Old and the bare plug-in.
TEST_F(ModuleLoading, PluginsRegisterUnderTheirFileNamesAndLaterOnesWin) {
  FakeLibraries libs({
      {u"/opt/app/PLUGIN/Tools.plx", true, &g_tools},
      {u"/opt/app/PLUGIN/Broken.plx", false, &g_tools},
      {u"/opt/app/PLUGIN/NoRecord.plx", true, nullptr},
      {u"/opt/app/PLUGIN/Future.plx", true, &g_new_version},
      {u"/opt/app/PLUGIN/Lazy.plx", true, &g_no_init},
      {u"/opt/app/PLUGIN/Failing.plx", true, &g_failing},
      {u"C:\\app\\PLUGIN\\My.Utils.plx", true, &g_utils},
      {u"/opt/app/PLUGIN/Old.plx", true, &g_old_version},
      {u"/opt/app/PLUGIN/.plx", true, &g_bare},
  });
  Fresh(&libs);
  LoadModules();
  // The file ".plx" has an empty stem, so its module gets no dot and shares the built-in module's
  // empty prefix.
  EXPECT_EQ(Prefixes(), (std::vector<std::u16string>{u"", u"Tools.", u"My.Utils.", u"Old.", u""}));
  EXPECT_EQ(registry().FindFunction(u"Tools.Trim"), &g_trim);
  EXPECT_EQ(registry().FindFunction(u"My.Utils.Trim"), &g_trim);
  EXPECT_EQ(registry().FindFunction(u"Old.Trim"), &g_trim);
  EXPECT_EQ(registry().FindFunction(u"Record"), &g_replacing_record);  // the bare plug-in replaced it
  EXPECT_EQ(g_replacing_record.module, &g_bare);
  EXPECT_FALSE(registry().FindFunction(u"Refused"));
  EXPECT_FALSE(registry().FindFunction(u"Failing.Refused"));
  // Broken is absent because its load gave null, which leaves nothing to unload.
  EXPECT_EQ(libs.unloaded, (std::vector<std::string>{"/opt/app/PLUGIN/NoRecord.plx", "/opt/app/PLUGIN/Future.plx",
                                                      "/opt/app/PLUGIN/Lazy.plx", "/opt/app/PLUGIN/Failing.plx"}));
  // Every init that ran found the host table in place; refused records were never initialised.
  EXPECT_EQ(g_inits, std::vector<std::string>(6, "host"));
  // The version is checked before the host table is copied, so a refused record stays untouched.
  EXPECT_EQ(g_new_version.host.Wait, nullptr);
  EXPECT_TRUE(messages_.empty());
}

TEST(PluginModuleNames, FileNameBeforeTheLastPoint) {
  struct Case {
    // Only the last dot of the file name counts: "My.Utils.plx" keeps its first dot, and the one
    // in the folder "/a.b" cuts nothing from "x".
    const char16_t* path;
    const char16_t* name;
  } cases[] = {
      {u"/opt/app/PLUGIN/Tools.plx", u"Tools"}, {u"C:\\app\\PLUGIN\\My.Utils.plx", u"My.Utils"},
      {u"PLUGIN/.plx", u""}, {u"Tools.plx", u"Tools"}, {u"/a.b/PLUGIN/x", u"x"},
  };
  for (const auto& c : cases) EXPECT_EQ(PluginModuleName(c.path), c.name) << U8(c.path);
}

}  // namespace
}  // namespace runvex::expr::testing
