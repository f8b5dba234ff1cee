#include <filesystem>
#include <fstream>

#include "functions/functions_test_util.h"
#include "functions/module.h"
#include "base/temp_dir_test_util.h"

namespace runvex::functions {
namespace {

using namespace testing;
namespace fs = std::filesystem;

const FunctionDesc* Find(std::u16string_view name) { return expr::FunctionRegistry::Current().FindFunction(name); }

// A date-time default shows only its kind: it is local time in the zone of whichever test first
// initialised the module, checked on its own below.
std::string DefaultOf(const FunctionParam& p) {
  if (!p.default_value) return "-";
  const ItemRef& item = p.default_value->item;
  return item && item->kind() == expr::kKindDateTime ? "date" : Describe(item);
}

using BuiltinModuleTest = LibraryTest;

TEST_F(BuiltinModuleTest, RegistersTheNinetyOneFunctionsUnderBareNames) {
  const auto& registry = expr::FunctionRegistry::Current();
  ASSERT_EQ(registry.modules().size(), 1u);
  EXPECT_EQ(registry.modules()[0].module, BuiltinModuleRecord());
  EXPECT_EQ(registry.modules()[0].prefix, u"");
  EXPECT_EQ(registry.function_map().size(), 91u);
  for (const auto& [name, desc] : registry.function_map()) {
    EXPECT_EQ(desc->module, BuiltinModuleRecord()) << U8(name);
    EXPECT_EQ(name, desc->name);
  }
  FunctionModule* record = BuiltinModuleRecord();
  EXPECT_EQ(record->version, 51);
  EXPECT_EQ(record->function_count, 91);
  EXPECT_EQ(record->run_start, nullptr);
  EXPECT_EQ(record->run_end, nullptr);
  EXPECT_EQ(record->host.GetText, Host().GetText);
  EXPECT_EQ(std::string(U8(record->functions[0]->name)).rfind("Array_", 0), 0u);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(BuiltinModuleTest, DeclaresParametersKindsAndDefaults) {
  struct Case {
    const char16_t* function;
    int32_t result_kind;
    std::string params;  // name:kind=default, ...
  } cases[] = {
      {u"Array_Create", 260, ""},
      {u"Array_Pop", 256, "Array:260=-"},
      {u"Array_Remove", 0, "Array:260=-, Index:257=-, Count:257=num 1"},
      {u"Array_Sort", 0, "Array:260=-, Ascend:2052=-"},
      {u"Array_Push", 0, "Array:260=-, Value:0=-"},
      {u"CreateFileFinder", 260, "FileName:258=text \"C:\\*.txt\""},
      {u"IsFileExist", 2052, "File:258=-"},
      {u"GetScriptArg", 256, "ArgIndex:257=num 1"},
      {u"VariableToString", 258, "Variable:256=-"},
      {u"Delay", 0, "DelayTime(ms):257=num 1000"},
      {u"StringToDateTime", 259, "DateTimeString:258=date"},
      {u"StringToNumber", 257, "NumberString:258=-, Base:257=num 10"},
      {u"DateTimeGetYear", 257, "DateTime:259=-"},
      {u"GetLastBmpRegionWdith", 257, ""},
      {u"RandomMousePosition", 0, "RegionX:257=-, RegionY:257=-, RegionWdith:257=-, RegionHeight:257=-"},
      {u"Database_Connect", 260,
       "ConnectionString:258=text \"Provider=SQLOLEDB;Server=(local);Database=master;UID=sa;PWD=\""},
      {u"Database_ConnectSQL", 260, "Server:258=text \"(local)\", Database:258=-, Username:258=-, Password:258=-"},
      {u"Database_GetField", 258, "RecordSet:260=-, FiledNameOrIndex:257=-"},
      {u"XLS_SetCell", 0,
       "Workbook:260=-, SheetName:258=text \"Sheet1\", Row:257=num 1, Column:257=num 1, Value:258=-"},
      {u"XLS_AddSheet", 0, "Workbook:260=-, SheetName:258=-"},
  };
  for (const Case& c : cases) {
    const FunctionDesc* desc = Find(c.function);
    ASSERT_NE(desc, nullptr) << U8(c.function);
    EXPECT_EQ(desc->result_kind, c.result_kind) << U8(c.function);
    std::string params;
    for (int32_t i = 0; i < desc->param_count; ++i) {
      const FunctionParam& p = desc->params[i];
      params += (i ? ", " : "") + U8(p.name) + ":" + std::to_string(p.kind) + "=" + DefaultOf(p);
    }
    EXPECT_EQ(params, c.params) << U8(c.function);
  }
  // 2012-01-01 12:00:00 local time, in some zone between UTC-12 and UTC+14.
  auto* date = dynamic_cast<expr::ExprItem_DateTime*>(Find(u"StringToDateTime")->params[0].default_value->item.get());
  ASSERT_NE(date, nullptr);
  EXPECT_GE(date->seconds(), 1325419200 - 14 * 3600);
  EXPECT_LE(date->seconds(), 1325419200 + 12 * 3600);
}

TEST_F(BuiltinModuleTest, WorkbookFunctionsGiveNothingWithoutASpreadsheetApplication) {
  for (const auto& [name, desc] : expr::FunctionRegistry::Current().function_map())
    EXPECT_NE(desc->callback, nullptr) << U8(name);
  // No spreadsheet application is installed here: opening and creating give nothing, silently.
  EXPECT_EQ(Call(u"XLS_Open", {Text(u"book.xlsx"), expr::testing::Bool(true)}), nullptr);
  EXPECT_EQ(Call(u"XLS_Create", {Text(u"book.xlsx"), expr::testing::Bool(false)}), nullptr);
  // Whatever is not a workbook is no workbook argument.
  EXPECT_EQ(Call(u"XLS_SheetRowCount", {Text(u"book.xlsx"), Text(u"Sheet1")}), nullptr);
  EXPECT_EQ(Call(u"XLS_GetCell", {Num(1), Text(u"Sheet1"), Num(1), Num(1)}), nullptr);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(BuiltinModuleTest, CallsPassExactlyTheWrittenArguments) {
  // A declared default is not filled in: StringToNumber with one argument is the fallback 0.
  EXPECT_EQ(Describe(Call(u"StringToNumber", {Text(u"12")})), "num 0");
  EXPECT_EQ(Describe(Call(u"StringToNumber", {Text(u"12"), Num(10)})), "num 12");
  // Surplus arguments reach the function, which ignores them.
  EXPECT_EQ(Describe(Call(u"SubString", {Text(u"Hello"), Num(1), Num(2), Text(u"extra")})), "text \"el\"");
}

TEST_F(BuiltinModuleTest, TheModuleIsBuiltOncePerLibrary) {
  const FunctionDesc* before = Find(u"SubString");
  Value_Obj* default_before = Find(u"Array_Remove")->params[2].default_value;
  EXPECT_EQ(BuiltinModuleRecord()->init(), 1);
  {
    // Another registry over the same library maps the same descriptors and defaults.
    expr::testing::FreshRegistry fresh(layer().library().sources());
    expr::LoadModules();
    EXPECT_EQ(fresh.registry().function_map().size(), 91u);
    EXPECT_EQ(Find(u"SubString"), before);
    EXPECT_EQ(Find(u"Array_Remove")->params[2].default_value, default_before);
  }
  // Another layer, as another session, has a library of its own.
  FunctionsLayer other;
  expr::LoadModules();
  EXPECT_NE(Find(u"SubString"), before);
  EXPECT_NE(Find(u"Array_Remove")->params[2].default_value, default_before);
  EXPECT_EQ(Describe(Find(u"Array_Remove")->params[2].default_value->item), "num 1");
}

TEST_F(BuiltinModuleTest, AMissingFunctionIsReportedOnce) {
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Call(u"Tools.Nope", {Num(i)}), nullptr);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(U8(messages_[0]),
            "The plug-in function \"Tools.Nope\" does not exist!\nPlease make sure you have installed the plug-in.");
  // Names are case-sensitive.
  Call(u"substring", {Text(u"abc"), Num(0), Num(1)});
  EXPECT_EQ(messages_.size(), 2u);
}

// ---- Plug-in files

#ifdef RUNVEX_TEST_PLUGIN_DIR
constexpr const char* kPluginBuilds = RUNVEX_TEST_PLUGIN_DIR;
#else
constexpr const char* kPluginBuilds = nullptr;
#endif

// A program folder with a PLUGIN folder in a fresh temporary directory, and the fake desktop
// that reports the program there.
class PluginLoadingTest : public LibraryTest {
 protected:
  void SetUp() override {
    if (!kPluginBuilds) GTEST_SKIP() << "the test plug-ins are not built";
    ASSERT_TRUE(dir_.made());
    root_ = dir_.path();
    desktop_.program_path = base::Utf8ToUtf16((root_ / "player").string());
  }

  void AddPlugin(const char* build, const std::string& name) {
    fs::create_directories(root_ / "PLUGIN");
    fs::copy_file(fs::path(kPluginBuilds) / (std::string(build) + ".so"), root_ / "PLUGIN" / name);
  }

  // A fresh layer over the desktop, which loads what the PLUGIN folder holds now.
  void Load() { OpenLayer(&desktop_); }

  std::vector<std::string> Prefixes() {
    std::vector<std::string> prefixes;
    for (const auto& m : expr::FunctionRegistry::Current().modules()) prefixes.push_back(U8(m.prefix));
    return prefixes;
  }

  static ItemRef Call(std::u16string_view name, std::vector<ItemRef> args = {}) {
    return MakeRef<expr::ExprItem_Fun>(name, std::move(args))->Evaluate();
  }

  base::testing::TempDir dir_;
  fs::path root_;
  FakeDesktop desktop_;
};

TEST_F(PluginLoadingTest, AcceptsAndRefusesAsTheirRecordsSay) {
  AddPlugin("good", "Tools.plx");
  AddPlugin("good", "My.Utils.plx");
  AddPlugin("version52", "V52.plx");
  AddPlugin("init_zero", "Zero.plx");
  AddPlugin("no_init", "NoInit.plx");
  AddPlugin("no_export", "NoExport.plx");
  AddPlugin("good", "notes.txt");
  std::ofstream(root_ / "PLUGIN" / "Broken.plx") << "not a shared object";
  fs::create_directories(root_ / "PLUGIN" / "Folder.plx");
  Load();

  // In the order of the listing, the built-in module first.
  EXPECT_EQ(Prefixes(), (std::vector<std::string>{"", "My.Utils.", "Tools."}));
  EXPECT_EQ(desktop_.loads, 6);    // everything but the broken file
  EXPECT_EQ(desktop_.unloads, 4);  // the refused ones
  EXPECT_EQ(expr::FunctionRegistry::Current().function_map().size(), 91u + 2 * 5);
  EXPECT_TRUE(messages_.empty());

  // The second descriptor named Trim replaced the first; the list ends at its null entry.
  EXPECT_EQ(U8(TextOf(Call(u"Tools.Trim").get())), "second");
  EXPECT_EQ(U8(TextOf(Call(u"My.Utils.Trim").get())), "second");
  EXPECT_EQ(expr::FunctionRegistry::Current().FindFunction(u"Tools.Hidden"), nullptr);
  // Built-ins keep their bare names.
  EXPECT_EQ(U8(TextOf(Call(u"Lowercase", {Text(u"AB")}).get())), "ab");
}

TEST_F(PluginLoadingTest, CallsPassTheArgumentsAsWritten) {
  AddPlugin("good", "Tools.plx");
  Load();
  // The plug-in answers argc * 10, plus 1 for a null argument pointer, plus 100 per text unit.
  EXPECT_EQ(NumberOf(Call(u"Tools.ArgCount").get()), 1);
  EXPECT_EQ(NumberOf(Call(u"Tools.ArgCount", {Text(u"ab"), nullptr, Num(5)}).get()), 330);
}

TEST_F(PluginLoadingTest, RunHooksReachEveryModule) {
  AddPlugin("good", "A.plx");
  AddPlugin("good", "B.plx");
  Load();
  auto& registry = expr::FunctionRegistry::Current();
  EXPECT_EQ(NumberOf(Call(u"A.LastEnd").get()), -1);
  registry.CallRunStartHooks();
  registry.CallRunEndHooks(1);
  registry.CallRunStartHooks();
  EXPECT_EQ(NumberOf(Call(u"A.Starts").get()), 2);
  EXPECT_EQ(NumberOf(Call(u"B.Starts").get()), 2);
  EXPECT_EQ(NumberOf(Call(u"B.LastEnd").get()), 1);
  registry.CallRunEndHooks(0);
  EXPECT_EQ(NumberOf(Call(u"A.LastEnd").get()), 0);
}

TEST_F(PluginLoadingTest, AFileNamedOnlyPlxRegistersBareNamesAndCanReplaceBuiltIns) {
  AddPlugin("good", ".plx");
  Load();
  EXPECT_EQ(Prefixes(), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(U8(TextOf(Call(u"Lowercase", {Text(u"AB")}).get())), "plug-in");
  EXPECT_EQ(U8(TextOf(Call(u"Trim").get())), "second");
}

TEST_F(PluginLoadingTest, WithoutPluginsOnlyTheBuiltInsAreThere) {
  Load();  // no PLUGIN folder at all
  EXPECT_EQ(Prefixes(), (std::vector<std::string>{""}));
  EXPECT_EQ(expr::FunctionRegistry::Current().function_map().size(), 91u);

  fs::create_directories(root_ / "PLUGIN");
  Load();  // an empty one
  EXPECT_EQ(Prefixes(), (std::vector<std::string>{""}));
  EXPECT_EQ(desktop_.loads, 0);
}

TEST_F(PluginLoadingTest, ListsFullPathsInTheProgramFolder) {
  AddPlugin("good", "b.plx");
  AddPlugin("good", "a.plx");
  DesktopPluginLibraries files(desktop_);
  std::string folder = (root_ / "PLUGIN").string();
  auto paths = files.ListPluginFiles();
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(U8(paths[0]), folder + "/a.plx");
  EXPECT_EQ(U8(paths[1]), folder + "/b.plx");

  desktop_.program_path.clear();  // the program's own path unknown: nowhere to look
  EXPECT_TRUE(files.ListPluginFiles().empty());
}

// A Windows program path finds its folder's plug-ins: the folder is cut at a backslash and
// joined with one.
TEST(PluginFiles, WindowsProgramPathFindsItsPluginFolder) {
  class WindowsDesktop : public platform::NullDesktop {
   public:
    std::u16string ProgramPath() override { return u"C:\\Apps\\Runvex\\player.exe"; }
    std::vector<std::u16string> ListFiles(const std::u16string& folder, const std::u16string& pattern) override {
      asked.push_back(U8(folder) + " " + U8(pattern));
      return {u"a.plx"};
    }
    std::vector<std::string> asked;
  } desktop;
  DesktopPluginLibraries files(desktop);
  const std::vector<std::u16string> paths = files.ListPluginFiles();
  EXPECT_EQ(desktop.asked, (std::vector<std::string>{"C:\\Apps\\Runvex\\PLUGIN *.plx"}));
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(U8(paths[0]), "C:\\Apps\\Runvex\\PLUGIN\\a.plx");
}

}  // namespace
}  // namespace runvex::functions
