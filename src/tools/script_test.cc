// runvex-script and packing from source: the examples encode, decode and encode to the same
// script; a player decodes into sources and settings that pack the same player again; mistakes
// give one line, status 2 and no file.
#include "tools/script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/picture.h"
#include "format/package.h"
#include "base/temp_dir_test_util.h"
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

  base::testing::TempDir temp_;
};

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
  std::vector<std::string> args = {"-o", Path("again"), "--player", Path("stub")};
  for (const source::Json& a : package.Find(u"pack")->items) {
    std::string arg(a.text.begin(), a.text.end());
    const size_t eq = arg.find('=');
    if (arg.size() > 5 && arg.substr(arg.size() - 5) == ".json")
      arg = eq == std::string::npos ? Path("out/" + arg) : arg.substr(0, eq + 1) + Path("out/" + arg.substr(eq + 1));
    args.push_back(arg);
  }
  ASSERT_EQ(RunPack(args, out, err), 0) << err;
  EXPECT_EQ(ReadAll(Path("again")), ReadAll(Path("player")));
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
