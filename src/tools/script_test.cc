// runvex-script and packing from source: the examples encode, decode and encode to the same
// script; a player decodes into sources and settings that pack the same player again; mistakes
// give one line, status 2 and no file.
#include "tools/script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cctype>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "events/action_events.h"
#include "events/flow_events.h"
#include "events/script_builder.h"
#include "expr/nodes.h"
#include "format/chunk.h"
#include "format/package.h"
#include "format/script_bytes.h"
#include "platform/posix/posix_test_util.h"
#include "source/json.h"
#include "tools/describe.h"
#include "tools/pack.h"

namespace runvex::tools {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ScriptTool : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_.made()); }
  std::string Path(const std::string& name) const { return temp_ / name; }
  void Write(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(Path(name)).parent_path());
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  int Run(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
    std::string o, e;
    const int status = RunScript(args, o, e);
    if (out) *out = o;
    if (err) *err = e;
    return status;
  }
  std::string Describe(const std::string& path) {
    std::string out, error;
    EXPECT_EQ(DescribeFile(path, out, error), kDescribed) << error;
    return out;
  }

  // The player of the stub and a package with the root script and the named sub-scripts.
  void WritePlayer(const std::string& name, const std::string& root,
                   const std::vector<std::pair<std::u16string, std::string>>& scripts) {
    format::PackageWriter w;
    w.SetRootScript(root);
    for (const auto& [n, bytes] : scripts) w.AddScript(n, bytes);
    Write(name, Stub() + w.Build());
  }
  static std::string Stub() { return std::string("\x7f" "ELF stub program", 17); }
  // Runs runvex-pack with the arguments that the package.json in `folder` gives, as if run in
  // that folder, to make `output`.
  int PackAgain(const std::string& folder, const std::string& output, std::string& err) {
    source::Json package;
    source::JsonError error;
    EXPECT_TRUE(source::ParseJson(ReadAll(Path(folder + "/package.json")), package, error)) << error.message;
    if (!package.Find(u"pack")) return -1;
    std::vector<std::string> args = {"-o", Path(output), "--player", Path("stub")};
    const auto& items = package.Find(u"pack")->items;
    for (size_t i = 0; i < items.size(); ++i) {
      std::string arg = base::Utf16ToUtf8(items[i].text);
      if (arg == "--script" && i + 2 < items.size()) {
        args.insert(args.end(), {arg, base::Utf16ToUtf8(items[i + 1].text),
                                 Path(folder + "/" + base::Utf16ToUtf8(items[i + 2].text))});
        i += 2;
        continue;
      }
      const size_t eq = arg.find('=');
      if (arg.size() > 5 && arg.substr(arg.size() - 5) == ".json")
        arg = eq == std::string::npos ? Path(folder + "/" + arg)
                                      : arg.substr(0, eq + 1) + Path(folder + "/" + arg.substr(eq + 1));
      args.push_back(arg);
    }
    std::string out;
    return RunPack(args, out, err);
  }

  platform::posix::testing::TempDir temp_;
};

// A script that decoding refuses: a condition stored as nothing, with steps under it, would be
// a source that encoding refuses.
// A script as the classes write it, so that its source encodes to the same bytes.
std::string WaitScript(int64_t ms) {
  events::EventList list;
  events::script_builder::AddStep<events::WaitEvent>(list)->WAIT = ms;
  return events::script_builder::ScriptFile(list);
}

std::string UndecodableScript() {
  namespace sb = format::script_bytes;
  return sb::Script({sb::Event(36, sb::RawField(format::Tag("CODE"), sb::IntField(format::Tag("TYPE"), 0)) +
                                       sb::Body({sb::Wait(5)}))});
}

TEST_F(ScriptTool, EveryExampleEncodesDecodesAndEncodesToTheSameScript) {
  size_t examples = 0;
  for (const auto& entry : fs::recursive_directory_iterator(RUNVEX_EXAMPLES)) {
    if (entry.path().extension() != ".json" || entry.path().filename() == "scenario.json") continue;
    SCOPED_TRACE(entry.path().string());
    ++examples;
    const std::string name = entry.path().stem().string();
    std::string err;
    ASSERT_EQ(Run({"encode", entry.path().string(), "-o", Path(name + ".rvs")}, nullptr, &err), 0) << err;
    EXPECT_EQ(err, "");  // every function it calls is a built-in one
    ASSERT_EQ(Run({"decode", Path(name + ".rvs"), "-o", Path("decoded/" + name + ".json")}, nullptr, &err), 0) << err;
    ASSERT_EQ(Run({"encode", Path("decoded/" + name + ".json"), "-o", Path(name + "-again.rvs")}, nullptr, &err), 0)
        << err;
    EXPECT_EQ(ReadAll(Path(name + "-again.rvs")), ReadAll(Path(name + ".rvs")));
    EXPECT_EQ(Describe(Path(name + "-again.rvs")), Describe(Path(name + ".rvs")));
  }
  EXPECT_EQ(examples, 3u);
}

TEST_F(ScriptTool, APlayerDecodesIntoSourcesThatPackTheSamePlayer) {
  Write("stub", std::string("\x7f" "ELF stub program", 17));
  const std::string sim = std::string(RUNVEX_EXAMPLES) + "/sim/";
  std::string out, err;
  ASSERT_EQ(RunPack({"-o", Path("player"), "--player", Path("stub"), "--rep", "3", "--stop-key", "123:0",
                     "--root-name", "orders.rvs", sim + "orders.json", "confirm.rvs=" + sim + "confirm.json"},
                    out, err),
            0)
      << err;
  ASSERT_EQ(Run({"decode", Path("player"), "-o", Path("out")}, nullptr, &err), 0) << err;
  EXPECT_TRUE(fs::exists(Path("out/orders-1.bmp")));

  source::Json package;
  source::JsonError error;
  ASSERT_TRUE(source::ParseJson(ReadAll(Path("out/package.json")), package, error)) << error.message;
  EXPECT_EQ(package.Find(u"settings")->Find(u"REP")->number, "3");
  EXPECT_EQ(package.Find(u"settings")->Find(u"HKSK")->number, "123");
  EXPECT_EQ(package.Find(u"root")->text, u"orders.json");
  // The arguments it gives runvex-pack, run in the folder of the sources, pack the same player.
  ASSERT_EQ(PackAgain("out", "again", err), 0) << err;
  EXPECT_EQ(ReadAll(Path("again")), ReadAll(Path("player")));
}

// Every name a package may hold gets a file of its own, also on a volume that does not tell
// case apart (a mounted Windows or macOS one), none writes over package.json, and package.json
// packs the same player again whatever the names are.
TEST_F(ScriptTool, EveryPackagedNameGetsAFileOfItsOwnAndPacksAgain) {
  namespace sb = format::script_bytes;
  Write("stub", Stub());
  std::vector<std::pair<std::u16string, std::string>> scripts;
  int n = 0;
  for (const std::u16string& name : std::vector<std::u16string>{u"Orders", u"orders", u"ORDERS.rvs", u"Package", u"package.json", u"-dash",
                                    u"--rep", u"a=b", u"=lead", u"x-2", std::u16string(300, u'n')})
    scripts.emplace_back(name, WaitScript(++n));
  WritePlayer("player", WaitScript(0), scripts);
  std::string err;
  ASSERT_EQ(Run({"decode", Path("player"), "-o", Path("out")}, nullptr, &err), 0) << err;
  EXPECT_EQ(err, "");
  std::set<std::string> folded;
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(Path("out"))) {
    std::string name = entry.path().filename().string();
    EXPECT_NE(name[0], '-') << name;  // it would read as an option
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    folded.insert(name);
    ++files;
  }
  EXPECT_EQ(files, scripts.size() + 2);  // the root and package.json besides
  EXPECT_EQ(folded.size(), files);
  ASSERT_EQ(PackAgain("out", "again", err), 0) << err;
  EXPECT_EQ(ReadAll(Path("again")), ReadAll(Path("player")));
}

// A decode that fails leaves nothing of its output, whichever file fails; a name that fits is
// written whatever its length.
TEST_F(ScriptTool, AFailedDecodeLeavesNothing) {
  namespace sb = format::script_bytes;
  std::string err;
  // The second picture's place is taken by a folder: neither the first picture nor the source
  // is left.
  std::ifstream bmp(std::string(RUNVEX_EXAMPLES) + "/sim/confirm-button.bmp", std::ios::binary);
  const std::string picture{std::istreambuf_iterator<char>(bmp), std::istreambuf_iterator<char>()};
  Write("a.bmp", picture);
  Write("b.bmp", picture.substr(0, picture.size() - 1) + "\x01");
  Write("two.json", R"({"steps": [{"type": "SearchPic", "picture": "a.bmp", "alternatives": [{"picture": "b.bmp"}]}]})");
  ASSERT_EQ(Run({"encode", Path("two.json"), "-o", Path("two.rvs")}, nullptr, &err), 0) << err;
  fs::create_directories(Path("pics/s-2.bmp"));
  EXPECT_EQ(Run({"decode", Path("two.rvs"), "-o", Path("pics/s.json")}, nullptr, &err), 2);
  EXPECT_EQ(err, "runvex-script: cannot write " + Path("pics/s-2.bmp") + ": it is there and not a file\n");
  EXPECT_FALSE(fs::exists(Path("pics/s-1.bmp")));
  EXPECT_FALSE(fs::exists(Path("pics/s.json")));
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("pics")), fs::directory_iterator()), 1);

  // A player whose later script cannot be written leaves neither the root nor the others.
  Write("stub", Stub());
  WritePlayer("player", sb::Script({sb::Comment(u"root")}), {{u"first", sb::Script({sb::Wait(1)})},
                                                            {u"sub", sb::Script({sb::Wait(2)})}});
  fs::create_directories(Path("out/sub.json"));
  EXPECT_EQ(Run({"decode", Path("player"), "-o", Path("out")}, nullptr, &err), 2);
  EXPECT_NE(err.find("cannot write " + Path("out/sub.json")), std::string::npos) << err;
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("out")), fs::directory_iterator()), 1);
  // Nor the folders it made for them.
  EXPECT_EQ(Run({"decode", Path("player"), "-o", Path("out/sub.json/deeper/new")}, nullptr, &err), 0) << err;
  fs::remove_all(Path("out/sub.json/deeper"));
  EXPECT_EQ(Run({"decode", Path("two.rvs"), "-o", Path("made/new/" + std::string(300, 'l') + ".json")}, nullptr, &err),
            2);
  EXPECT_NE(err.find("File name too long"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(Path("made")));

  // A name of 255 bytes, the most a file system takes, is written.
  const std::string longest = std::string(250, 'l') + ".json";
  Write("wait.json", R"({"steps": [{"type": "Wait"}]})");
  ASSERT_EQ(Run({"encode", Path("wait.json"), "-o", Path("wait.rvs")}, nullptr, &err), 0) << err;
  EXPECT_EQ(Run({"decode", Path("wait.rvs"), "-o", Path("long/" + longest)}, nullptr, &err), 0) << err;
  EXPECT_TRUE(fs::exists(Path("long/" + longest)));
}

// Texts from a package reach standard error escaped as runvex-describe escapes them.
TEST_F(ScriptTool, PackageTextsAreEscapedOnStandardError) {
  namespace sb = format::script_bytes;
  Write("stub", Stub());
  WritePlayer("player", sb::Script({sb::Comment(u"root")}), {{u"evil\x1b]0;owned\x07", UndecodableScript()}});
  std::string err;
  EXPECT_EQ(Run({"decode", Path("player"), "-o", Path("out")}, nullptr, &err), 2);
  EXPECT_NE(err.find("the script evil\\x1B]0;owned\\x07: its source would not encode back"), std::string::npos)
      << err;
  EXPECT_EQ(err.find('\x1b'), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("out")));

  // A call of a missing function whose name holds control codes: the warning shows them escaped.
  events::EventList list;
  auto call = MakeRef<events::CallFunEvent>();
  call->CODE = MakeRef<expr::ExprItem_Fun>(nullptr, u"Evil\x1b[2J.F\r\nwarning: forged");
  list.Append(call);
  Write("call.rvs", events::script_builder::ScriptFile(list));
  Run({"decode", Path("call.rvs"), "-o", Path("call.json")}, nullptr, &err);
  EXPECT_NE(err.find("warning: The plug-in function \"Evil\\x1B[2J.F  warning: forged\" does not exist!"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find('\x1b'), std::string::npos);
}

TEST_F(ScriptTool, MistakesGiveOneLineStatusTwoAndNoFile) {
  Write("bad.json", "{\"steps\": [\n  {\"type\": \"Wait\", \"ms\": \"soon\"}\n]}\n");
  Write("pictures.json", "{\"steps\": [{\"type\": \"SearchPic\", \"picture\": \"p.bmp\"}]}");
  std::ifstream bmp(std::string(RUNVEX_EXAMPLES) + "/sim/confirm-button.bmp", std::ios::binary);
  Write("p.bmp", std::string(std::istreambuf_iterator<char>(bmp), std::istreambuf_iterator<char>()));
  Write("stub", "stub");
  std::string out, err;
  EXPECT_EQ(Run({"encode", Path("bad.json"), "-o", Path("bad.rvs")}, &out, &err), 2);
  EXPECT_EQ(err, "runvex-script: " + Path("bad.json") +
                     ":2:26: steps[0].ms: wanted a whole number from -9223372036854775808 to 9223372036854775807, "
                     "found a text\n");
  EXPECT_FALSE(fs::exists(Path("bad.rvs")));

  // runvex-pack gives the same line and writes no player.
  EXPECT_EQ(RunPack({"-o", Path("player"), "--player", Path("stub"), Path("bad.json")}, out, err), 2);
  EXPECT_EQ(err, "runvex-pack: " + Path("bad.json") +
                     ":2:26: steps[0].ms: wanted a whole number from -9223372036854775808 to 9223372036854775807, "
                     "found a text\n");
  EXPECT_FALSE(fs::exists(Path("player")));

  // A script with pictures needs a place for them.
  ASSERT_EQ(Run({"encode", Path("pictures.json"), "-o", Path("pictures.rvs")}, &out, &err), 0) << err;
  EXPECT_EQ(Run({"decode", Path("pictures.rvs")}, &out, &err), 2);
  EXPECT_NE(err.find("holds pictures: give -o OUT"), std::string::npos) << err;
  EXPECT_EQ(Run({"decode", Path("stub")}, &out, &err), 2);
  EXPECT_EQ(err, "runvex-script: " + Path("stub") + ": not an action script\n");
  EXPECT_EQ(Run({"decode", Path("missing.rvs")}, &out, &err), 2);
  EXPECT_EQ(Run({"encode", Path("bad.json")}, &out, &err), 2);
  EXPECT_EQ(Run({"frobnicate"}, &out, &err), 2);
  EXPECT_EQ(Run({}, &out, &err), 2);
  EXPECT_EQ(Run({"schema", "extra"}, &out, &err), 2);
}

TEST_F(ScriptTool, AMissingFunctionIsAWarningAndTheCallStays) {
  Write("calls.json", "{\"steps\": [{\"type\": \"CallFun\", \"code\": \"Call Nowhere.Found(1)\"}]}");
  std::string out, err;
  ASSERT_EQ(Run({"encode", Path("calls.json"), "-o", Path("calls.rvs")}, &out, &err), 0);
  EXPECT_EQ(err,
            "warning: The plug-in function \"Nowhere.Found\" does not exist! Please make sure you have installed the "
            "plug-in.\n");
  EXPECT_NE(Describe(Path("calls.rvs")).find("Call Nowhere.Found(1)"), std::string::npos);
  // Decoding shows it once, as reading the script shows it.
  ASSERT_EQ(Run({"decode", Path("calls.rvs")}, &out, &err), 0);
  EXPECT_EQ(err,
            "warning: The plug-in function \"Nowhere.Found\" does not exist! Please make sure you have installed the "
            "plug-in.\n");
}

TEST_F(ScriptTool, SchemaIsTheOneInTheDocs) {
  std::string out, err;
  ASSERT_EQ(Run({"schema"}, &out, &err), 0);
  EXPECT_EQ(out, ReadAll(std::string(RUNVEX_EXAMPLES) + "/../docs/runvex-script.schema.json"));
  source::Json schema;
  source::JsonError error;
  EXPECT_TRUE(source::ParseJson(out, schema, error)) << error.message;
}

}  // namespace
}  // namespace runvex::tools
