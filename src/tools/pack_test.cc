#include "tools/pack.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/chunk.h"
#include "format/package.h"
#include "format/script_bytes.h"
#include "base/temp_dir_test_util.h"
#include "tools/version.h"

namespace runvex::tools {
namespace {

namespace sb = format::script_bytes;
using format::Tag;

// A valid script with two events, used wherever a test needs a root script that passes the content
// check.
std::string SampleScript() { return sb::Script({sb::Wait(500), sb::Comment(u"x")}); }

// Options and positionals are mixed on purpose: the first positional becomes the root and later
// ones are NAME=SCRIPT pairs. The "-1" after --rep must be taken as its value, not as an unknown
// option.
TEST(ParsePackArgs, AcceptsEveryOptionAnywhere) {
  PackOptions o;
  std::string error;
  ASSERT_TRUE(ParsePackArgs({"--rep", "-1", "-o", "out", "root.rvs", "--player", "stub", "--rtm",
                             "5000", "a/b.rvs=b.bin", "--no-stop-key", "--no-pause-key",
                             "--stop-key", "123:0", "--pause-key", "19:6", "--hide-progress",
                             "--show-when-paused", "0", "--root-name", "main.rvs", "c=c.bin"},
                            o, error))
      << error;
  EXPECT_EQ(o.output, "out");
  EXPECT_EQ(o.player, "stub");
  EXPECT_EQ(o.root, "root.rvs");
  // The order of the pairs matters, because BuildPackage matches script bytes to names by
  // position.
  ASSERT_EQ(o.scripts.size(), 2u);
  EXPECT_EQ(o.scripts[0], (std::pair<std::string, std::string>("a/b.rvs", "b.bin")));
  EXPECT_EQ(o.scripts[1], (std::pair<std::string, std::string>("c", "c.bin")));
  EXPECT_EQ(o.rep, -1);
  EXPECT_EQ(o.rtm, 5000);
  EXPECT_TRUE(o.no_stop_key);
  EXPECT_TRUE(o.no_pause_key);
  EXPECT_EQ(o.stop_key, (std::pair<int32_t, int32_t>(123, 0)));
  EXPECT_EQ(o.pause_key, (std::pair<int32_t, int32_t>(19, 6)));
  EXPECT_TRUE(o.hide_progress);
  EXPECT_EQ(o.show_when_paused, 0);
  EXPECT_EQ(o.root_name, "main.rvs");
}

// --script takes any name, one that holds '=' or starts with '-' too, with the checks of
// NAME=SCRIPT.
TEST(ParsePackArgs, ScriptOptionTakesAnyName) {
  PackOptions o;
  std::string error;
  ASSERT_TRUE(ParsePackArgs({"-o", "out", "--script", "a=b", "x.json", "--player", "stub", "root", "--script",
                             "-n", "-f=1", "c=d"},
                            o, error))
      << error;
  ASSERT_EQ(o.scripts.size(), 3u);
  EXPECT_EQ(o.scripts[0], (std::pair<std::string, std::string>("a=b", "x.json")));
  EXPECT_EQ(o.scripts[1], (std::pair<std::string, std::string>("-n", "-f=1")));
  EXPECT_EQ(o.scripts[2], (std::pair<std::string, std::string>("c", "d")));
  EXPECT_FALSE(ParsePackArgs({"-o", "out", "--player", "stub", "root", "--script", "a=b"}, o, error));
  EXPECT_EQ(error, "option --script needs a value");
  EXPECT_FALSE(ParsePackArgs({"-o", "out", "--player", "stub", "root", "c=d", "--script", "c", "e"}, o, error));
  EXPECT_EQ(error, "sub-script --script c e: the name c is given twice");
  EXPECT_FALSE(ParsePackArgs({"-o", "out", "--player", "stub", "root", "--script", "", "e"}, o, error));
}

// After "--" a leading dash no longer marks an option, so "-root" is the root path. A pair is
// split at its first equal sign: "n=a=b" gives the name "n" and the file "a=b".
TEST(ParsePackArgs, ScriptPathsMayHoldEqualSignsAndDashesAfterDoubleDash) {
  PackOptions o;
  std::string error;
  ASSERT_TRUE(ParsePackArgs({"-o", "out", "--player", "stub", "--", "-root", "n=a=b"}, o, error)) << error;
  EXPECT_EQ(o.root, "-root");
  ASSERT_EQ(o.scripts.size(), 1u);
  EXPECT_EQ(o.scripts[0].first, "n");
  EXPECT_EQ(o.scripts[0].second, "a=b");
}

TEST(ParsePackArgs, HelpNeedsNothingElse) {
  PackOptions o;
  std::string error;
  ASSERT_TRUE(ParsePackArgs({"--bogus", "--help"}, o, error));
  EXPECT_TRUE(o.help);
  ASSERT_TRUE(ParsePackArgs({"--bogus", "--version"}, o, error));
  EXPECT_TRUE(o.version);
  // After "--" it is a script's name.
  EXPECT_TRUE(ParsePackArgs({"-o", "out", "--", "--version"}, o, error)) << error;
  EXPECT_FALSE(o.version);
  EXPECT_EQ(o.root, "--version");
}

TEST(ParsePackArgs, RefusesBadCommandLines) {
  const std::vector<std::string> base = {"-o", "out", "--player", "stub", "root"};
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> a = base;
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  };
  const Case cases[] = {
      {"no -o", {"--player", "stub", "root"}},
      {"empty -o", {"-o", "", "--player", "stub", "root"}},
      {"no root", {"-o", "out", "--player", "stub"}},
      {"unknown option", with({"--repeat", "2"})},
      {"value missing", with({"--rep"})},
      {"rep above int32", with({"--rep", "2147483648"})},
      {"rep below int32", with({"--rep", "-2147483649"})},
      {"rep not a number", with({"--rep", "3x"})},
      {"rep empty", with({"--rep", ""})},
      {"rtm negative", with({"--rtm", "-1"})},
      {"rtm above int64", with({"--rtm", "9223372036854775808"})},
      {"vk 0", with({"--stop-key", "0:1"})},
      {"vk 256", with({"--stop-key", "256:1"})},
      {"flags 16", with({"--pause-key", "80:16"})},
      {"flags negative", with({"--pause-key", "80:-1"})},
      {"no colon", with({"--stop-key", "113"})},
      {"show-when-paused 2", with({"--show-when-paused", "2"})},
      {"script without name", with({"=a.bin"})},
      {"script without =", with({"a.bin"})},
      {"duplicate name", with({"x=a.bin", "x=b.bin"})},
  };
  for (const Case& c : cases) {
    PackOptions o;
    std::string error;
    EXPECT_FALSE(ParsePackArgs(c.args, o, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // The edges themselves are accepted.
  for (std::vector<std::string> ok :
       {with({"--rep", "2147483647"}), with({"--rep", "-2147483648"}), with({"--rtm", "0"}),
        with({"--stop-key", "1:0"}), with({"--stop-key", "255:15"})}) {
    PackOptions o;
    std::string error;
    EXPECT_TRUE(ParsePackArgs(ok, o, error)) << error;
  }
}

TEST(IsActionScript, ReadsTheWayThePlayerDoes) {
  EXPECT_TRUE(IsActionScript(SampleScript()));
  EXPECT_TRUE(IsActionScript(sb::Script({})));
  // A newer version is a script the player reports itself, not a damaged file.
  EXPECT_TRUE(IsActionScript(sb::Script({sb::Wait(1)}, 52)));
  // Empty input, three bytes and plain text must be refused without relying on a complete chunk
  // being there.
  EXPECT_FALSE(IsActionScript(""));
  EXPECT_FALSE(IsActionScript("RKV"));
  EXPECT_FALSE(IsActionScript("not a script at all"));
  // The magic without a version chunk.
  EXPECT_FALSE(IsActionScript(sb::RawField(Tag("VKR"), "\x01")));
  // A version chunk without the magic in front.
  EXPECT_FALSE(IsActionScript(sb::IntField(Tag("VER"), 51) + sb::EventChunks({sb::Wait(1)})));
}

TEST(BuildPackage, WritesOnlyTheSettingsGiven) {
  PackOptions o;
  const std::string root = SampleScript();
  std::string bytes = BuildPackage(o, root, {});
  // The package start is the offset just past the marker. Nothing precedes the marker here, so the
  // offset must equal the marker's size.
  auto start = format::FindPackageStart(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(start, format::kPackageMarkerSize);
  format::Package package(reinterpret_cast<const uint8_t*>(bytes.data()) + *start, bytes.size() - *start);
  // Reading settings would return defaults and hide a chunk written needlessly, so the chunks
  // themselves are looked up.
  for (uint32_t tag : {Tag("ROOT"), Tag("NOSK"), Tag("NOPK"), Tag("HKSK"), Tag("HKSM"), Tag("HKPK"),
                       Tag("HKPM"), Tag("NSTS"), Tag("SHWP"), Tag("RTM"), Tag("REP"), format::kEventTagBase})
    EXPECT_FALSE(format::FindChunk(package.data(), package.length(), tag)) << std::hex << tag;
  auto stored_root = package.RootScript();
  ASSERT_TRUE(stored_root);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored_root->data), stored_root->length), root);

  // Some settings stay unset on purpose: the pause key must read back as its default 80 with flags
  // 2, and NOSK as 0.
  o.rep = 3;
  o.rtm = 7000;
  o.no_pause_key = true;
  o.stop_key = {{123, 2}};
  o.hide_progress = true;
  o.show_when_paused = 0;
  o.root_name = "m\xC3\xA4in.rvs";
  // BuildPackage gets the script contents as a separate list, so the file names here are never
  // opened. Entry i of that list belongs to entry i of `scripts`: "AAAA" is stored as lib/a.rvs
  // and "BBBB" as B.rvs.
  o.scripts = {{"lib/a.rvs", "unused"}, {"B.rvs", "unused"}};
  bytes = BuildPackage(o, root, {"AAAA", "BBBB"});
  format::Package full(reinterpret_cast<const uint8_t*>(bytes.data()) + format::kPackageMarkerSize,
                       bytes.size() - format::kPackageMarkerSize);
  const format::PackageSettings s = full.ReadSettings();
  // The name is given as UTF-8, where the two bytes C3 A4 are one character, and must come back as
  // the single UTF-16 unit 00E4.
  EXPECT_EQ(s.ROOT, u"m\u00e4in.rvs");
  EXPECT_EQ(s.REP, 3);
  EXPECT_EQ(s.RTM, 7000);
  EXPECT_EQ(s.NOSK, 0);
  EXPECT_EQ(s.NOPK, 1);
  EXPECT_EQ(s.HKSK, 123);
  EXPECT_EQ(s.HKSM, 2);
  EXPECT_EQ(s.HKPK, 80);
  EXPECT_EQ(s.HKPM, 2);
  EXPECT_EQ(s.NSTS, 1);
  EXPECT_EQ(s.SHWP, 0);
  // The value 80 above has to come from the reader's default, not from a stored chunk.
  EXPECT_FALSE(format::FindChunk(full.data(), full.length(), Tag("HKPK")));
  auto a = full.FindPackagedScript(u"lib/a.rvs");
  auto b = full.FindPackagedScript(u"B.rvs");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->data), a->length), "AAAA");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->data), b->length), "BBBB");
  // Lookup by name is case-sensitive: B.rvs is packed, b.rvs is not found.
  EXPECT_FALSE(full.FindPackagedScript(u"b.rvs"));
}

// Files in a folder of their own, removed afterwards.
class PackFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.made());
    dir_ = temp_.path();
    // A player program as runvex-pack knows one: it holds the player signature.
    Write("stub", std::string("\x7f" "ELF stub program ", 18) + format::PlayerSignature());
    Write("root.rvs", SampleScript());
    Write("sub.rvs", sb::Script({sb::Wait(20)}));
    Write("junk.rvs", "junk");
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) {
    // The unnamed stream is closed at the end of the statement, so the bytes can be read back at
    // once. An existing file is truncated first, which lets tests replace inputs.
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // A file that can't be opened reads as an empty string, so callers compare contents or sizes
  // rather than rely on an error.
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Lists this folder only, without descending. Names starting with a dot are included, so hidden
  // temporary files count too.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    return names;
  }
  // Returns the exit status and drops the usage output. `err` is assigned on success as well, so a
  // text from an earlier call doesn't linger.
  int Pack(std::vector<std::string> args, std::string* err = nullptr) {
    std::string out, error;
    const int status = RunPack(args, out, error);
    if (err) *err = error;
    return status;
  }

  base::testing::TempDir temp_;
  std::string dir_;
};

TEST_F(PackFiles, WritesTheStubThenThePackageExecutable) {
  std::string err;
  ASSERT_EQ(Pack({"-o", Path("player"), "--player", Path("stub"), "--rep", "2", Path("root.rvs"),
                  "lib/sub.rvs=" + Path("sub.rvs")},
                 &err),
            0)
      << err;
  EXPECT_TRUE(err.empty());
  const std::string player = Read("player");
  const std::string stub = Read("stub");
  ASSERT_GT(player.size(), stub.size());
  EXPECT_EQ(player.substr(0, stub.size()), stub);
  // The image keeps the bytes alive while the package is examined, since the package points into
  // them.
  format::FileImage image{std::vector<uint8_t>(player.begin(), player.end())};
  auto package = image.FindPackage();
  ASSERT_TRUE(package);
  // Comparing addresses proves that the package was found right behind the stub and the marker,
  // not merely somewhere in the file.
  EXPECT_EQ(package->data(), image.bytes.data() + stub.size() + format::kPackageMarkerSize);
  EXPECT_EQ(package->ReadSettings().REP, 2);
  EXPECT_TRUE(package->FindPackagedScript(u"lib/sub.rvs"));
  EXPECT_EQ(std::filesystem::status(Path("player")).permissions(), std::filesystem::perms(0755));
  // Nothing but the inputs and the player: the temporary file is gone.
  EXPECT_EQ(Entries().size(), 5u);
}

// Without --player the X player, with --player sim runvex-sim: beside the tool (a build
// folder) first, else in the player folder of the installation the tool lies in.
TEST_F(PackFiles, FindsThePlayersRelativeToItself) {
  std::filesystem::create_directories(Path("build/bin"));
  std::filesystem::create_directories(Path("usr/bin"));
  std::filesystem::create_directories(Path("usr/lib/runvex"));
  // Each a player program, as runvex-pack asks of a stub.
  const std::string signature = format::PlayerSignature();
  Write("build/bin/runvex", "build x player" + signature);
  Write("build/bin/runvex-sim", "build sim player" + signature);
  Write("usr/lib/runvex/runvex", "installed x player" + signature);
  Write("usr/lib/runvex/runvex-sim", "installed sim player" + signature);
  Write("sim", "a file named sim" + signature);
  struct Case {
    const char* tool;
    std::vector<std::string> player_args;
    const char* stub;
  };
  const Case cases[] = {
      {"build/bin/runvex-pack", {}, "build x player"},
      {"build/bin/runvex-pack", {"--player", "sim"}, "build sim player"},
      {"usr/bin/runvex-pack", {}, "installed x player"},
      {"usr/bin/runvex-pack", {"--player", "sim"}, "installed sim player"},
      {"usr/bin/runvex-pack", {"--player", Path("sim")}, "a file named sim"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-o", Path("player"), Path("root.rvs")};
    args.insert(args.end(), c.player_args.begin(), c.player_args.end());
    std::string out, err;
    ASSERT_EQ(RunPack(args, out, err, Path(c.tool)), 0) << c.tool << ": " << err;
    EXPECT_EQ(Read("player").substr(0, std::string(c.stub).size()), c.stub) << c.tool;
  }
  // A tool with no player beside it or in its installation names both places and writes nothing.
  std::filesystem::remove(Path("player"));
  std::string out, err;
  EXPECT_EQ(RunPack({"-o", Path("player"), "--player", "sim", Path("root.rvs")}, out, err, Path("opt/bin/runvex-pack")), 2);
  EXPECT_EQ(err, "runvex-pack: no player program runvex-sim at " + Path("opt/bin/runvex-sim") + " or " +
                     Path("opt/lib/runvex/runvex-sim") + " (give --player STUB)\n");
  EXPECT_FALSE(std::filesystem::exists(Path("player")));
  // Without its own path (a caller that gives none) only --player STUB packs.
  EXPECT_EQ(RunPack({"-o", Path("player"), Path("root.rvs")}, out, err), 2);
  EXPECT_EQ(err, "runvex-pack: no player program runvex found (give --player STUB)\n");
}

// A name of 255 bytes, the most a file system takes, is written: the temporary name beside it
// is not longer.
TEST_F(PackFiles, TheLongestNameIsWritten) {
  const std::string longest(255, 'p');
  std::string err;
  EXPECT_EQ(Pack({"-o", Path(longest), "--player", Path("stub"), Path("root.rvs")}, &err), 0) << err;
  EXPECT_EQ(Read(longest).substr(0, Read("stub").size()), Read("stub"));
}

TEST_F(PackFiles, BadInputsLeaveNoOutput) {
  // A stub that ends with the marker: the package appended to it would start at the wrong place.
  const auto marker = format::PackageMarker();
  Write("marked", Read("stub") + std::string(marker.begin(), marker.end()));
  // Stubs that end with the marker's first 14 or 15 bytes: with the appended marker they form
  // one that starts inside the stub.
  Write("overlap14", Read("stub") + std::string(marker.begin(), marker.begin() + 14));
  Write("overlap15", Read("stub") + std::string(marker.begin(), marker.begin() + 15));
  // Scripts too large for a package of 32-bit chunk lengths; sparse, so nothing is written.
  for (const char* name : {"huge.rvs", "huge-sub.rvs"}) {
    Write(name, SampleScript());
    ASSERT_EQ(::truncate(Path(name).c_str(), off_t(1) << 32), 0);
  }
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"missing stub", {"--player", Path("nope"), Path("root.rvs")}},
      {"stub is a folder", {"--player", dir_, Path("root.rvs")}},
      {"stub holds the marker", {"--player", Path("marked"), Path("root.rvs")}},
      {"stub ends with 14 marker bytes", {"--player", Path("overlap14"), Path("root.rvs")}},
      {"stub ends with 15 marker bytes", {"--player", Path("overlap15"), Path("root.rvs")}},
      {"root above 4 GiB", {"--player", Path("stub"), Path("huge.rvs")}},
      {"sub-script above 4 GiB", {"--player", Path("stub"), Path("root.rvs"), "a=" + Path("huge-sub.rvs")}},
      {"missing root", {"--player", Path("stub"), Path("nope.rvs")}},
      {"root not a script", {"--player", Path("stub"), Path("junk.rvs")}},
      {"missing sub-script", {"--player", Path("stub"), Path("root.rvs"), "a=" + Path("nope")}},
      {"sub-script not a script", {"--player", Path("stub"), Path("root.rvs"), "a=" + Path("junk.rvs")}},
      {"empty sub-script path", {"--player", Path("stub"), Path("root.rvs"), "a="}},
      {"stub is no player program", {"--player", Path("junk.rvs"), Path("root.rvs")}},
      {"stub is another program", {"--player", "/bin/ls", Path("root.rvs")}},
  };
  const size_t entries = Entries().size();
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-o", Path("player")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string err;
    EXPECT_EQ(Pack(args, &err), 2) << c.what;
    EXPECT_NE(err.find("runvex-pack: "), std::string::npos) << c.what;
    EXPECT_EQ(err.back(), '\n') << c.what;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << c.what << ": one line";
    EXPECT_EQ(Entries().size(), entries) << c.what << ": no output, no temporary file";
  }
  // An output folder that does not exist: no temporary file can be made there either.
  std::string err;
  EXPECT_EQ(Pack({"-o", Path("no/such/player"), "--player", Path("stub"), Path("root.rvs")}, &err), 2);
  EXPECT_EQ(Entries().size(), entries);

  // An output that is one of the inputs, however it is named: refused, the input kept.
  const std::string stub = Read("stub"), root = Read("root.rvs"), sub = Read("sub.rvs");
  const struct {
    std::vector<std::string> args;
    const char* says;
  } inputs[] = {
      {{"-o", Path("root.rvs"), "--player", Path("stub"), Path("root.rvs")}, "is the root script"},
      {{"-o", dir_ + "/./stub", "--player", Path("stub"), Path("root.rvs")}, "is the player"},
      {{"-o", Path("sub.rvs"), "--player", Path("stub"), Path("root.rvs"), "s=" + Path("sub.rvs")}, "is the script s"},
  };
  ::symlink(Path("root.rvs").c_str(), Path("link.rvs").c_str());
  for (const auto& c : inputs) {
    EXPECT_EQ(Pack(c.args, &err), 2) << c.says;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
  EXPECT_EQ(Pack({"-o", Path("link.rvs"), "--player", Path("stub"), Path("root.rvs")}, &err), 2) << "a link to the root";
  EXPECT_EQ(Read("stub"), stub);
  EXPECT_EQ(Read("root.rvs"), root);
  EXPECT_EQ(Read("sub.rvs"), sub);
}

// Tails that cannot join the appended marker into an earlier one are no reason to refuse.
TEST_F(PackFiles, StubsEndingWithOtherPartsOfTheMarkerPack) {
  const auto marker = format::PackageMarker();
  // Marker bytes at a stub's end complete an earlier match only if the rest of the marker equals
  // its own opening bytes. That doesn't hold at these four lengths, so the only match is the
  // appended marker.
  for (size_t tail : {1, 2, 3, 13}) {
    const std::string stub = Read("stub") + std::string(marker.begin(), marker.begin() + tail);
    // Each round replaces both the stub and the player of the round before, so packing over an
    // existing output is covered too.
    Write("partial", stub);
    std::string err;
    ASSERT_EQ(Pack({"-o", Path("player"), "--player", Path("partial"), Path("root.rvs")}, &err), 0)
        << tail << ": " << err;
    const std::string player = Read("player");
    format::FileImage image{std::vector<uint8_t>(player.begin(), player.end())};
    auto package = image.FindPackage();
    ASSERT_TRUE(package) << tail;
    EXPECT_EQ(package->data(), image.bytes.data() + stub.size() + format::kPackageMarkerSize) << tail;
  }
}

TEST_F(PackFiles, AFailedWriteKeepsTheOldOutput) {
  Write("player", "old player");
  std::string err;
  // The root script is refused before writing starts, so the old file keeps its content.
  EXPECT_EQ(Pack({"-o", Path("player"), "--player", Path("stub"), Path("junk.rvs")}, &err), 2);
  EXPECT_EQ(Read("player"), "old player");
  // Replacing a folder with a file fails at the rename; the temporary file is removed.
  ::mkdir(Path("dir-out").c_str(), 0755);
  // Counted after the folder is made, so that only a leftover temporary file could change the
  // number.
  const size_t entries = Entries().size();
  EXPECT_EQ(Pack({"-o", Path("dir-out"), "--player", Path("stub"), Path("root.rvs")}, &err), 2);
  EXPECT_EQ(Entries().size(), entries);
}

// A binary script's play steps that name a script the package lacks: packed (the script is
// what it is), with a warning line for each that names the step.
TEST_F(PackFiles, PlayStepsOfBinaryScriptsNamingNoPackagedScriptAreWarnedOf) {
  Write("plays.rvs", sb::Script({sb::PlayScript(u"lib/a.rvs"), sb::ForLoop(2, {sb::PlayRandom({{u"lib/a.rvs", 1}, {u"b.rvs", 1}})})}));
  std::string err;
  ASSERT_EQ(Pack({"-o", Path("player"), "--player", Path("stub"), Path("plays.rvs"), "lib/a.rvs=" + Path("sub.rvs")}, &err), 0);
  EXPECT_EQ(err, "warning: " + Path("plays.rvs") +
                     ": step 2.1 plays \"b.rvs\", which the package does not hold: the player would say \"Can not open "
                     "file\" and play nothing\n");
  ASSERT_EQ(Pack({"-o", Path("player"), "--player", Path("stub"), Path("plays.rvs"), "lib/a.rvs=" + Path("sub.rvs"),
                  "b.rvs=" + Path("sub.rvs")}, &err), 0);
  EXPECT_EQ(err, "");
}

TEST_F(PackFiles, HelpPrintsUsage) {
  std::string out, err;
  EXPECT_EQ(RunPack({"--help"}, out, err), 0);
  EXPECT_NE(out.find("usage: runvex-pack -o OUT [--player STUB|sim]"), std::string::npos);
  EXPECT_TRUE(err.empty());
  out.clear();
  EXPECT_EQ(RunPack({"--version"}, out, err), 0);
  EXPECT_EQ(out, "runvex-pack " + Version() + "\n");
  EXPECT_TRUE(err.empty());
}

}  // namespace
}  // namespace runvex::tools
