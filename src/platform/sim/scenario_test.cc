// The scenario reader: every key, the defaults of absent ones, and the damaged files it refuses.
#include "platform/sim/scenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/posix_test_util.h"
#include "platform/sim/clock.h"
#include "platform/sim/screen.h"
#include "platform/sim/sim_test_util.h"

namespace runvex::platform::sim {
namespace {

namespace fs = std::filesystem;

using posix::testing::TempDir;
using testing::Parse;
using testing::SolidBmp;
using testing::WriteFile;

// Pins the defaults, which the readers rely on when they leave a member alone for an absent key.
TEST(ScenarioTest, EmptyObjectGivesTheDefaults) {
  Scenario s = Parse("{}");
  EXPECT_EQ(s.width, 1920);
  EXPECT_EQ(s.height, 1080);
  EXPECT_EQ(s.bpp, 32);
  EXPECT_EQ(s.fill, 0xFFFFFFu);
  EXPECT_FALSE(s.work_area.has_value());
  EXPECT_EQ(s.cursor, (Point{0, 0}));
  EXPECT_FALSE(s.swapped_buttons);
  EXPECT_EQ(s.start_time, 1767225600);
  EXPECT_TRUE(s.pictures.empty());
  EXPECT_TRUE(s.windows.empty());
  EXPECT_TRUE(s.hotkeys.empty());
  EXPECT_TRUE(s.taken_hotkeys.empty());
  EXPECT_TRUE(s.clipboard.empty());
  EXPECT_TRUE(s.message_box_answers.empty());
  EXPECT_TRUE(s.input_box_answers.empty());
  EXPECT_TRUE(s.shutdown_dialog_answers.empty());

  // work_area itself stays empty; it is Screen that puts the full 1920 by 1080 rectangle in its
  // place.
  VirtualClock clock(s);
  Screen screen(clock, s, s.pictures);
  Rect area;
  ASSERT_TRUE(screen.GetWorkArea(&area));
  EXPECT_EQ(area, (Rect{0, 0, 1920, 1080}));
}

// Sets nearly every key to something other than its default, so a reader that stored nothing would
// show. The keys `files` and `file_folder` have their own test below.
TEST(ScenarioTest, ReadsEveryKey) {
  TempDir dir;
  WriteFile(dir / "p.bmp", SolidBmp(3, 2, 0x112233, 0x445566));
  const std::string text = R"({
    "screen": {"width": 800, "height": 600, "bpp": 16, "fill": "#10a0Ff"},
    "work_area": [0, 0, 800, 560],
    "cursor": [12, 34],
    "swapped_buttons": true,
    "start_time": 1000,
    "pictures": [{"bmp": ")" + dir / "p.bmp" + R"(", "x": -1, "y": 5, "from": 100, "until": 200}],
    "windows": [{"title": "Untitled - Notepad \u00e9", "class": "Notepad", "visible": false,
                 "minimized": true, "from": 10, "until": 20, "rect": [1, 2, 3, 4]},
                {"title": "Calc"}],
    "hotkeys": [{"at": 1500, "hotkey": "pause"}, {"hotkey": "stop"}],
    "taken_hotkeys": [[113, 1], [80, 2]],
    "clipboard": "copied",
    "answers": {"message_box": [7, 2], "input_box": ["typed", null],
                "shutdown_dialog": ["cancel", "immediate", "wait"]},
    "unknown_key": {"ignored": true}
  })";
  Scenario s = Parse(text);
  EXPECT_EQ(s.width, 800);
  EXPECT_EQ(s.height, 600);
  EXPECT_EQ(s.bpp, 16);
  // The fill is written with mixed case, so both letter ranges of the digit decoder are used.
  EXPECT_EQ(s.fill, 0x10A0FFu);
  EXPECT_EQ(s.work_area, (Rect{0, 0, 800, 560}));
  EXPECT_EQ(s.cursor, (Point{12, 34}));
  EXPECT_TRUE(s.swapped_buttons);
  EXPECT_EQ(s.start_time, 1000);
  ASSERT_EQ(s.pictures.size(), 1u);
  EXPECT_EQ(s.pictures[0].width, 3);
  EXPECT_EQ(s.pictures[0].height, 2);
  EXPECT_EQ(s.pictures[0].x, -1);
  EXPECT_EQ(s.pictures[0].y, 5);
  EXPECT_EQ(s.pictures[0].from, 100);
  EXPECT_EQ(s.pictures[0].until, 200);
  // 3 x 2 pixels of 4 bytes each.
  ASSERT_EQ(s.pictures[0].bgra.size(), 24u);
  EXPECT_EQ(s.pictures[0].bgra[0], 0x66);  // blue of the corner pixel
  // Byte 4 starts the second pixel, which has the main colour 0x112233, so its blue is 0x33.
  EXPECT_EQ(s.pictures[0].bgra[4], 0x33);
  ASSERT_EQ(s.windows.size(), 2u);
  EXPECT_EQ(s.windows[0].title, u"Untitled - Notepad \u00e9");
  EXPECT_EQ(s.windows[0].class_name, u"Notepad");
  EXPECT_FALSE(s.windows[0].visible);
  EXPECT_TRUE(s.windows[0].minimized);
  EXPECT_EQ(s.windows[0].from, 10);
  EXPECT_EQ(s.windows[0].until, 20);
  EXPECT_EQ(s.windows[0].rect, (Rect{1, 2, 3, 4}));
  // The second window gives only a title; its other members must hold the defaults and nothing
  // left from the first entry.
  EXPECT_TRUE(s.windows[1].visible);
  EXPECT_FALSE(s.windows[1].rect.has_value());
  EXPECT_EQ(s.windows[1].until, INT64_MAX);
  ASSERT_EQ(s.hotkeys.size(), 2u);
  EXPECT_EQ(s.hotkeys[0].at, 1500);
  EXPECT_FALSE(s.hotkeys[0].stop);
  // This entry has no `at`, so it is due at time 0.
  EXPECT_EQ(s.hotkeys[1].at, 0);
  EXPECT_TRUE(s.hotkeys[1].stop);
  EXPECT_EQ(s.taken_hotkeys, (std::vector<std::pair<uint32_t, uint32_t>>{{113, 1}, {80, 2}}));
  EXPECT_EQ(s.clipboard, u"copied");
  EXPECT_EQ(s.message_box_answers, (std::vector<int32_t>{7, 2}));
  ASSERT_EQ(s.input_box_answers.size(), 2u);
  EXPECT_EQ(s.input_box_answers[0], std::optional<std::u16string>(u"typed"));
  // The null in the list keeps its place as an answer without a value; skipping it would shift the
  // answers after it.
  EXPECT_FALSE(s.input_box_answers[1].has_value());
  EXPECT_EQ(s.shutdown_dialog_answers, (std::vector<std::string>{"cancel", "immediate", "wait"}));
}

// Each text has one fault, so each case reaches a different check or a different kind of bad
// value.
TEST(ScenarioTest, RejectsWrongTypesAndRanges) {
  // Some cases sit at particular branches. Width 0 and height 100000 fall outside 1..16384; depth
  // 24 passes the range but not the list of depths; "FFFFFF" lacks the '#'; 18446744073709551615
  // is 2^64 - 1 and must be stopped before the cast to signed.
  const char* cases[] = {
      "not json",
      "[]",
      R"({"screen": 5})",
      R"({"screen": {"width": "wide"}})",
      R"({"screen": {"width": 0}})",
      R"({"screen": {"height": 100000}})",
      R"({"screen": {"bpp": 24}})",
      R"({"screen": {"fill": "#GG0000"}})",
      R"({"screen": {"fill": "FFFFFF"}})",
      R"({"work_area": [0, 0, 10]})",
      R"({"work_area": [0, 0, 10, "20"]})",
      R"({"cursor": "here"})",
      R"({"cursor": [1.5, 2]})",
      R"({"swapped_buttons": 1})",
      R"({"start_time": 1.5})",
      R"({"start_time": 18446744073709551615})",
      R"({"pictures": {}})",
      R"({"pictures": [{"x": 1}]})",
      R"({"pictures": [{"bmp": 7}]})",
      R"({"windows": [{"title": 3}]})",
      R"({"windows": [{"visible": "yes"}]})",
      R"({"windows": [{"until": "later"}]})",
      R"({"windows": ["Notepad"]})",
      R"({"hotkeys": [{"at": 1, "hotkey": "go"}]})",
      R"({"hotkeys": [{"at": 1}]})",
      R"({"hotkeys": [{"at": "soon", "hotkey": "stop"}]})",
      R"({"taken_hotkeys": [[113]]})",
      R"({"taken_hotkeys": [113, 1]})",
      R"({"clipboard": 1})",
      R"({"answers": []})",
      R"({"answers": {"message_box": ["yes"]}})",
      R"({"answers": {"input_box": [1]}})",
      R"({"answers": {"shutdown_dialog": ["later"]}})",
      R"({"files": ["a.txt"]})",
      R"({"files": {"a.txt": 1}})",
      R"({"file_folder": 1})",
      R"({"file_folder": "/no/such/folder/anywhere"})",
  };
  for (const char* text : cases) {
    // A new string for each case, so a message left by an earlier one cannot satisfy the check
    // that a reason was given.
    std::string error;
    EXPECT_FALSE(ParseScenario(text, &error).has_value()) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

// Covers three ways to fail: no file, a file that does not decode, and a folder in place of a
// file.
TEST(ScenarioTest, PictureThatCannotBeReadIsAnError) {
  TempDir dir;
  WriteFile(dir / "junk.bmp", "this is not a bitmap");
  for (const std::string& path : {dir / "missing.bmp", dir / "junk.bmp", dir.path()}) {
    std::string error;
    EXPECT_FALSE(ParseScenario(R"({"pictures": [{"bmp": ")" + path + R"("}]})", &error))
        << path;
    // The label "pictures[0].bmp" puts this word in the message whatever the path is, so the check
    // holds for the folder too.
    EXPECT_NE(error.find("bmp"), std::string::npos) << error;
  }
}

// The picture's path has no leading '/', so it is found only if it is joined to the folder of
// scenario.json; the test does not change the current folder.
TEST(ScenarioTest, FileTakesRelativePicturesFromItsFolder) {
  TempDir dir;
  fs::create_directory(dir / "pics");
  WriteFile(dir / "pics/a.bmp", SolidBmp(2, 2, 0, 0));
  WriteFile(dir / "scenario.json", R"({"pictures": [{"bmp": "pics/a.bmp"}]})");
  std::string error;
  std::optional<Scenario> s = LoadScenarioFile(dir / "scenario.json", &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->pictures.size(), 1u);

  // The successful load above wrote nothing to error, so the text found below must come from this
  // call.
  EXPECT_FALSE(LoadScenarioFile(dir / "absent.json", &error));
  EXPECT_FALSE(error.empty());
}

// Checks how the two sources merge: a.txt is in both and the text from `files` wins, while
// sub/b.txt comes from the folder alone.
TEST(ScenarioTest, FilesComeFromTheScenarioAndItsFolder) {
  EXPECT_FALSE(Parse("{}").files);  // none: the installed file system serves the run
  TempDir dir;
  fs::create_directories(dir / "disk/sub");
  WriteFile(dir / "disk/a.txt", "from the folder");
  WriteFile(dir / "disk/sub/b.txt", "nested");
  // `file_folder` is relative and so is taken from the scenario's folder. In the raw string the
  // doubled backslash is JSON's escape, so the key is C:\c.txt with a single one.
  WriteFile(dir / "scenario.json",
            R"({"file_folder": "disk", "files": {"a.txt": "from the scenario", "C:\\c.txt": "\u00e9"}})");
  std::string error;
  std::optional<Scenario> s = LoadScenarioFile(dir / "scenario.json", &error);
  ASSERT_TRUE(s) << error;
  ASSERT_TRUE(s->files);
  EXPECT_EQ(*s->files, (std::map<std::u16string, std::string>{
                           {u"a.txt", "from the scenario"}, {u"sub/b.txt", "nested"}, {u"C:\\c.txt", "\xC3\xA9"}}));
}

}  // namespace
}  // namespace runvex::platform::sim
