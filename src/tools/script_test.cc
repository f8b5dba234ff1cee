// runvex-script and packing from source: the examples encode, decode and encode to the same
// script; a player decodes into sources and settings that pack the same player again; mistakes
// give one line, status 2 and no file.
#include "tools/script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/posix/posix_test_util.h"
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

  // GoogleTest builds a new fixture for each test, so files written by one test are not seen by
  // another.
  platform::posix::testing::TempDir temp_;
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
  // The literal is split because a \x escape takes in all hex digits that follow, and the E of ELF
  // is one. The length 17 counts 4 bytes for the mark, then " stub program" with 13.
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
  // The JSON reader keeps a number as its text, hence the comparison with a string.
  EXPECT_EQ(package.Find(u"settings")->Find(u"REP")->number, "3");
  EXPECT_EQ(package.Find(u"settings")->Find(u"HKSK")->number, "123");
  EXPECT_EQ(package.Find(u"root")->text, u"orders.json");
  // The arguments it gives runvex-pack, run in the folder of the sources, pack the same player.
  std::vector<std::string> args = {"-o", Path("again"), "--player", Path("stub")};
  for (const source::Json& a : package.Find(u"pack")->items) {
    // Narrows UTF-16 unit by unit, which holds just for ASCII arguments.
    std::string arg(a.text.begin(), a.text.end());
    const size_t eq = arg.find('=');
    // Source names are relative to the decoded folder, but this test runs elsewhere, so they get
    // its path. In "confirm.rvs=confirm.json" the part up to and including "=" stays and only the
    // file after it is prefixed. The size check comes first because substr would throw on a
    // shorter argument such as "3".
    if (arg.size() > 5 && arg.substr(arg.size() - 5) == ".json")
      arg = eq == std::string::npos ? Path("out/" + arg) : arg.substr(0, eq + 1) + Path("out/" + arg.substr(eq + 1));
    args.push_back(arg);
  }
  ASSERT_EQ(RunPack(args, out, err), 0) << err;
  EXPECT_EQ(ReadAll(Path("again")), ReadAll(Path("player")));
}

TEST_F(ScriptTool, MistakesGiveOneLineStatusTwoAndNoFile) {
  // The expected position 2:26 is the opening quote of "soon": the value is on the second line,
  // after 25 characters, with columns counted from 1.
  Write("bad.json", "{\"steps\": [\n  {\"type\": \"Wait\", \"ms\": \"soon\"}\n]}\n");
  Write("pictures.json", "{\"steps\": [{\"type\": \"SearchPic\", \"picture\": \"p.bmp\"}]}");
  // The bitmap goes beside pictures.json because pictures are looked up relative to the source's
  // folder.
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
  // Without -o there is no place for the script, and the source is bad as well; either one must
  // give status 2.
  EXPECT_EQ(Run({"encode", Path("bad.json")}, &out, &err), 2);
  EXPECT_EQ(Run({"frobnicate"}, &out, &err), 2);
  EXPECT_EQ(Run({}, &out, &err), 2);
  EXPECT_EQ(Run({"schema", "extra"}, &out, &err), 2);
}

TEST_F(ScriptTool, AMissingFunctionIsAWarningAndTheCallStays) {
  Write("calls.json", "{\"steps\": [{\"type\": \"CallFun\", \"code\": \"Call Nowhere.Found(1)\"}]}");
  std::string out, err;
  ASSERT_EQ(Run({"encode", Path("calls.json"), "-o", Path("calls.rvs")}, &out, &err), 0);
  // A warning leaves the status at 0 and, unlike an error, has no "runvex-script: " in front.
  EXPECT_EQ(err,
            "warning: The plug-in function \"Nowhere.Found\" does not exist! Please make sure you have installed the "
            "plug-in.\n");
  EXPECT_NE(Describe(Path("calls.rvs")).find("Call Nowhere.Found(1)"), std::string::npos);
}

TEST_F(ScriptTool, SchemaIsTheOneInTheDocs) {
  std::string out, err;
  ASSERT_EQ(Run({"schema"}, &out, &err), 0);
  // Compared byte for byte, so a change to the schema needs the copy in docs updated with it.
  EXPECT_EQ(out, ReadAll(std::string(RUNVEX_EXAMPLES) + "/../docs/runvex-script.schema.json"));
  source::Json schema;
  source::JsonError error;
  EXPECT_TRUE(source::ParseJson(out, schema, error)) << error.message;
}

}  // namespace
}  // namespace runvex::tools
