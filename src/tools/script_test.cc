// runvex-script and packing from source: the examples encode, decode and encode to the same
// script; a player decodes into sources and settings that pack the same player again; mistakes
// give one line, status 2 and no file.
#include "tools/script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/picture.h"
#include "base/text.h"
#include "events/action_events.h"
#include "events/flow_events.h"
#include "events/script_builder.h"
#include "expr/nodes.h"
#include "format/chunk.h"
#include "format/package.h"
#include "base/temp_dir_test_util.h"
#include "format/script_bytes.h"
#include "source/json.h"
#include "tools/describe.h"
#include "tools/pack.h"

namespace runvex::tools {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte, so scripts and players can be compared exactly. A file that cannot
// be opened reads as an empty string, so callers check first that the command writing it gave 0.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ScriptTool : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works with paths in a folder
  // that was not made.
  void SetUp() override { ASSERT_TRUE(temp_.made()); }
  std::string Path(const std::string& name) const { return temp_ / name; }
  // Makes the parent folders first. The stream is a temporary that closes at the end of the
  // statement, so the file is complete before a command reads it.
  void Write(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(Path(name)).parent_path());
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // Collects into fresh strings and then assigns them, so a caller can reuse one `err` across runs
  // and see just the last run's text.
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
  // A player program, as runvex-pack asks of a stub.
  static std::string Stub() { return std::string("\x7f" "ELF stub program", 17) + format::PlayerSignature(); }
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

  base::testing::TempDir temp_;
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
    // Decoding into a subfolder keeps the decoded source, and pictures named relative to it, apart
    // from the first script.
    ASSERT_EQ(Run({"decode", Path(name + ".rvs"), "-o", Path("decoded/" + name + ".json")}, nullptr, &err), 0) << err;
    ASSERT_EQ(Run({"encode", Path("decoded/" + name + ".json"), "-o", Path(name + "-again.rvs")}, nullptr, &err), 0)
        << err;
    // The scripts are compared, not the JSON texts, so a decoded source may differ from the
    // example in layout.
    EXPECT_EQ(ReadAll(Path(name + "-again.rvs")), ReadAll(Path(name + ".rvs")));
    EXPECT_EQ(Describe(Path(name + "-again.rvs")), Describe(Path(name + ".rvs")));
  }
  // Guards against a loop that passes because it found nothing; adding or removing an example
  // means changing this number.
  EXPECT_EQ(examples, 3u);
}

TEST_F(ScriptTool, APlayerDecodesIntoSourcesThatPackTheSamePlayer) {
  Write("stub", std::string("\x7f" "ELF stub program ", 18) + format::PlayerSignature());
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
#ifdef _WIN32
  // The cases are a Linux file system's: its error texts, its separator in them and names of
  // 255 bytes, past Windows' MAX_PATH.
  GTEST_SKIP() << "a Linux file system's limits and texts";
#endif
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
  Write("stub", "stub " + format::PlayerSignature());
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
  EXPECT_EQ(err, "warning: " + Path("calls.json") +
                     ":1:46: steps[0].code: no plug-in \"Nowhere\" beside the player for Nowhere.Found: the player "
                     "would say the plug-in function does not exist, and the call gives nothing\n");
  EXPECT_NE(Describe(Path("calls.rvs")).find("Call Nowhere.Found(1)"), std::string::npos);
  // Decoding shows it once, as reading the script shows it.
  ASSERT_EQ(Run({"decode", Path("calls.rvs")}, &out, &err), 0);
  EXPECT_EQ(err,
            "warning: The plug-in function \"Nowhere.Found\" does not exist! Please make sure you have installed the "
            "plug-in.\n");
}

// The author's checks: each case a script of steps, the line check prints for it (with file,
// line and column) and whether it is an error (status 2, encode and runvex-pack write nothing)
// or a warning (status 0, the script is written).
TEST_F(ScriptTool, CheckReportsWhatThePlayerWouldDoOtherwise) {
  struct Case {
    const char* steps;
    const char* line;  // after "FILE:"
    bool error;
  };
  const Case cases[] = {
      {R"j({"type": "Wait"}, {"type": "WaitWin", "title": "x", "timeoutUnit": "s"})j",
       R"j(1:79: steps[1].timeoutUnit: "s" is not a time-out unit the player knows: "ms", "sec", "minute" or "hour")j",
       true},
      {R"j({"type": "SearchPic", "found": "click"})j",
       R"j(1:43: steps[0].found: "click" is not an action when found the player knows: "move click", "move", "click no move" or "null")j",
       true},
      {R"j({"type": "SearchPic", "onTimeout": "stop"})j",
       R"j(1:47: steps[0].onTimeout: "stop" is not an action on time-out the player knows: "stop tip", "stop no tip" or "continue")j",
       true},
      {R"j({"type": "Shutdown", "action": "Restart"})j",
       R"j(1:43: steps[0].action: "Restart" is not a shutdown kind the player knows: "Shutdown", "Logoff" or "Reboot")j",
       true},
      {R"j({"type": "OpenFile", "style": "maximized"})j",
       R"j(1:42: steps[0].style: "maximized" is not a window style the player knows: "", "normal", "max", "min" or "hidden")j",
       true},
      {R"j({"type": "ForLoop", "kind": 1, "time": "3 sec"}, {"type": "Next"})j",
       R"j(1:51: steps[0].time: "3 sec" is not a loop time the player reads: a whole number, one blank and "ms", "second", "minute" or "hour", such as "30 second")j",
       true},
      {R"j({"type": "Else"})j",
       R"j(1:12: steps[0]: an Else stands right after a condition step (IfVar, IfFileExist, or SearchPic or WaitWin with "if"))j",
       true},
      {R"j({"type": "IfVar", "condition": "True"}, {"type": "Wait"})j",
       R"j(1:12: steps[0]: an IfVar condition is closed by an EndIf right after it (or after its Else))j", true},
      {R"j({"type": "IfVar", "condition": "True"}, {"type": "EndIf"}, {"type": "EndIf"})j",
       R"j(1:71: steps[2]: an EndIf stands right after a condition step or its Else)j", true},
      {R"j({"type": "ForLoop", "steps": [{"type": "Wait"}]})j",
       R"j(1:12: steps[0]: a ForLoop is closed by a Next right after it)j", true},
      {R"j({"type": "Wait"}, {"type": "Next"})j", R"j(1:30: steps[1]: a Next stands right after its ForLoop)j", true},
      {R"j({"type": "CallFun", "code": "Call SubString(\"abc\", 1)"})j",
       R"j(1:46: steps[0].code: SubString takes 3 arguments, given 2: a call with fewer gives its fallback instead of doing its work (runvex-script functions SubString))j",
       true},
      {R"j({"type": "SetVar", "code": "Set $a = StringLength(\"a, b\", 2)"})j",
       R"j(1:49: steps[0].code: StringLength takes 1 argument, given 2: the further ones are ignored)j", false},
      {R"j({"type": "SetVar", "code": "Set $a = Substring(\"abc\", 1, 1)"})j",
       R"j(1:49: steps[0].code: no built-in function Substring (did you mean SubString?): the player would say the plug-in function does not exist, and the call gives nothing)j",
       false},
      {R"j({"type": "ForLoop"}, {"type": "Next"}, {"type": "ExitFor"})j",
       R"j(1:51: steps[2]: an ExitFor outside every loop: the player shows "Invalid Exit For statement" and goes on)j",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    Write("case.json", std::string("{\"steps\": [") + c.steps + "]}\n");
    std::string out, err;
    const std::string line = Path("case.json") + ":" + c.line + "\n";
    EXPECT_EQ(Run({"check", Path("case.json")}, &out, &err), c.error ? 2 : 0);
    EXPECT_EQ(err, (c.error ? "runvex-script: " : "warning: ") + line);
    fs::remove(Path("case.rvs"));
    EXPECT_EQ(Run({"encode", Path("case.json"), "-o", Path("case.rvs")}, &out, &err), c.error ? 2 : 0);
    EXPECT_EQ(fs::exists(Path("case.rvs")), !c.error);
  }

  // Sound structure, known calls and every allowed text: no finding.
  Write("good.json", R"j({"steps": [
    {"type": "SearchPic", "if": true, "found": "move", "onTimeout": "continue", "timeoutUnit": "ms", "area": "cur",
     "steps": [{"type": "ForLoop", "kind": 1, "time": "30 Second", "steps": [{"type": "ExitFor"}]}, {"type": "Next"}]},
    {"type": "Else"}, {"type": "EndIf"},
    {"type": "WaitWin", "if": 1}, {"type": "EndIf"},
    {"type": "SetVar", "code": "Set $a = SubString(\"f(x, y)\", 0, StringLength(\"ab\"))"},
    {"type": "Shutdown", "action": "Logoff"}, {"type": "OpenFile", "style": "hidden"}]})j");
  std::string out, err;
  EXPECT_EQ(Run({"check", Path("good.json")}, &out, &err), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(out, "runvex-script: no mistakes found\n");

  // Play steps must name a script of the package: runvex-pack knows it, check does with NAME=SOURCE.
  Write("root.json", R"j({"steps": [{"type": "PlayScript", "file": "lib/greet.rvs"},
    {"type": "PlayRandom", "scripts": [{"file": "lib/greet.rvs"}, {"file": "other"}]}]})j");
  Write("greet.json", R"j({"steps": [{"type": "Wait"}]})j");
  Write("stub", "stub " + format::PlayerSignature());
  EXPECT_EQ(Run({"check", Path("root.json"), "lib/greet.rvs=" + Path("greet.json")}, &out, &err), 2);
  EXPECT_EQ(err, "runvex-script: " + Path("root.json") +
                     ":2:76: steps[1].scripts[1].file: the package holds no script \"other\" (it holds "
                     "\"lib/greet.rvs\"): the player would say \"Can not open file\" and play nothing\n");
  EXPECT_EQ(RunPack({"-o", Path("player"), "--player", Path("stub"), Path("root.json")}, out, err), 2);
  const std::string none = " (it holds none): the player would say \"Can not open file\" and play nothing\n";
  EXPECT_EQ(err, "runvex-pack: " + Path("root.json") + ":1:43: steps[0].file: the package holds no script \"lib/greet.rvs\"" +
                     none + "runvex-pack: " + Path("root.json") +
                     ":2:49: steps[1].scripts[0].file: the package holds no script \"lib/greet.rvs\"" + none +
                     "runvex-pack: " + Path("root.json") + ":2:76: steps[1].scripts[1].file: the package holds no script \"other\"" +
                     none);
  EXPECT_FALSE(fs::exists(Path("player")));

  // A plug-in beside the player makes its module's calls known.
  Write("calls.json", R"j({"steps": [{"type": "CallFun", "code": "Call Sample.Add(1, 2)"}]})j");
  EXPECT_EQ(Run({"check", Path("calls.json")}, &out, &err), 0);
  EXPECT_NE(err.find("no plug-in \"Sample\" beside the player"), std::string::npos) << err;
  Write("PLUGIN/Sample.plx", "");
  EXPECT_EQ(Run({"check", Path("calls.json")}, &out, &err), 0);
  EXPECT_EQ(err, "");
}

#ifndef _WIN32  // ImageMagick's convert from the Linux shell; the Windows tools read no PNG
// Pictures as users make them: a PNG screenshot is stored as the BMP the player reads (the same
// pixels), the BMP ImageMagick writes by default (version 5, 32 bits with bit fields) is taken,
// and a picture that is neither says why.
TEST_F(ScriptTool, PicturesComeAsPngAndAsEveryBmp) {
  Write("shot.ppm", "P3\n3 2\n255\n255 0 0  0 255 0  0 0 255\n10 20 30  40 50 60  255 255 255\n");
  const std::string convert = "convert '" + Path("shot.ppm") + "' ";
  ASSERT_EQ(std::system((convert + "'" + Path("shot.png") + "'").c_str()), 0);
  ASSERT_EQ(std::system((convert + "-alpha on 'BMP:" + Path("magick.bmp") + "'").c_str()), 0);
  Write("png.json", R"j({"steps": [{"type": "SearchPic", "picture": "shot.png",
    "alternatives": [{"picture": "magick.bmp"}]}]})j");
  std::string out, err;
  ASSERT_EQ(Run({"encode", Path("png.json"), "-o", Path("png.rvs")}, &out, &err), 0) << err;
  ASSERT_EQ(Run({"decode", Path("png.rvs"), "-o", Path("back/png.json")}, &out, &err), 0) << err;
  const uint32_t expected[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0x0A141E, 0x28323C, 0xFFFFFF};
  for (const char* stored : {"back/png-1.bmp", "back/png-2.bmp"}) {
    const std::string bytes = ReadAll(Path(stored));
    auto bm = base::BmpBytesToBitmap(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(bm) << stored;
    ASSERT_EQ(bm->width, 3);
    ASSERT_EQ(bm->height, 2);
    for (int i = 0; i < 6; ++i) {
      const uint8_t* p = bm->pixel(i % 3, i / 3);
      EXPECT_EQ(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0], expected[i]) << stored << " pixel " << i;
    }
  }
  EXPECT_EQ(ReadAll(Path("back/png-2.bmp")), ReadAll(Path("magick.bmp"))) << "a BMP is kept as it is";

  Write("broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not really");
  Write("gif.bmp", "GIF89a");
  Write("bad.json", R"j({"steps": [{"type": "SearchPic", "picture": "broken.png"}]})j");
  EXPECT_EQ(Run({"encode", Path("bad.json"), "-o", Path("bad.rvs")}, &out, &err), 2);
  EXPECT_NE(err.find("steps[0].picture: cannot read the picture broken.png: not a PNG image this program reads"),
            std::string::npos) << err;
  Write("bad.json", R"j({"steps": [{"type": "SearchPic", "picture": "gif.bmp"}]})j");
  EXPECT_EQ(Run({"encode", Path("bad.json"), "-o", Path("bad.rvs")}, &out, &err), 2);
  EXPECT_NE(err.find("the picture gif.bmp is not a BMP image this program reads: not a BMP file"), std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists(Path("bad.rvs")));
}
#endif

TEST_F(ScriptTool, FunctionReferenceIsTheOneInTheDocs) {
  std::string out, err;
  ASSERT_EQ(Run({"functions"}, &out, &err), 0);
  EXPECT_EQ(out, ReadAll(std::string(RUNVEX_EXAMPLES) + "/../docs/functions.md"))
      << "docs/functions.md is made by: runvex-script functions >docs/functions.md";
  // Every built-in function has its entry, and one entry is printed alone.
  size_t entries = 0;
  for (size_t at = out.find("\n## "); at != std::string::npos; at = out.find("\n## ", at + 1)) ++entries;
  EXPECT_EQ(entries, 91u);
  ASSERT_EQ(Run({"functions", "SubString"}, &out, &err), 0);
  EXPECT_EQ(out,
            "## SubString\n\n`SubString(String, Start, Length)` gives a text.\n\n"
            "Length characters of String from Start (0 is the first; a Length of 0 or less: to the end).\n\n"
            "| parameter | kind | default |\n|---|---|---|\n| String | text |  |\n| Start | number |  |\n"
            "| Length | number |  |\n");
  ASSERT_EQ(Run({"functions", "XLS_GetCell"}, &out, &err), 0);
  EXPECT_NE(out.find("| SheetName | text | `\"Sheet1\"` |\n| Row | number | `1` |"), std::string::npos) << out;
  EXPECT_EQ(Run({"functions", "substring"}, &out, &err), 2);
  EXPECT_EQ(err, "runvex-script: no built-in function substring (runvex-script functions lists them)\n");
}

TEST_F(ScriptTool, SchemaIsTheOneInTheDocs) {
  std::string out, err;
  ASSERT_EQ(Run({"schema"}, &out, &err), 0);
  EXPECT_EQ(out, ReadAll(std::string(RUNVEX_EXAMPLES) + "/../docs/runvex-script.schema.json"));
  source::Json schema;
  source::JsonError error;
  ASSERT_TRUE(source::ParseJson(out, schema, error)) << error.message;
  // The fixed lists the checks hold, as the fields' enums.
  auto enum_of = [&](const char16_t* type, const char16_t* field) {
    std::vector<std::u16string> values;
    const source::Json* f = schema.Find(u"definitions")->Find(type)->Find(u"properties")->Find(field);
    if (const source::Json* e = f ? f->Find(u"enum") : nullptr)
      for (const auto& v : e->items) values.push_back(v.text);
    return values;
  };
  EXPECT_EQ(enum_of(u"WaitWin", u"timeoutUnit"), (std::vector<std::u16string>{u"ms", u"sec", u"minute", u"hour"}));
  EXPECT_EQ(enum_of(u"SearchPic", u"found"), source::FixedTexts("SearchPic", "found"));
  EXPECT_EQ(enum_of(u"Shutdown", u"action"), (std::vector<std::u16string>{u"Shutdown", u"Logoff", u"Reboot"}));
  EXPECT_TRUE(enum_of(u"WaitWin", u"title").empty());
}

}  // namespace
}  // namespace runvex::tools
