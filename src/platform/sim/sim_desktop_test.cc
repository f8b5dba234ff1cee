#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/picture.h"
#include "base/text.h"
#include "platform/posix/posix_test_util.h"

namespace runvex::platform::sim {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using posix::testing::ScopedEnv;
using posix::testing::TempDir;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A w x h BMP of one colour (0xRRGGBB) with a marker pixel of another colour at (0, 0), so a
// wrong origin or a mirrored picture shows.
std::string SolidBmp(int32_t w, int32_t h, uint32_t rgb, uint32_t corner_rgb) {
  base::Bitmap b;
  b.width = w;
  b.height = h;
  for (int32_t i = 0; i < w * h; ++i) {
    const uint32_t c = i == 0 ? corner_rgb : rgb;
    b.bgra.insert(b.bgra.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255});
  }
  std::vector<uint8_t> bytes = base::BitmapToBmpBytes(b, 32);
  return std::string(bytes.begin(), bytes.end());
}

Scenario Parse(const std::string& text) {
  std::string error;
  std::optional<Scenario> s = ParseScenario(text, &error);
  EXPECT_TRUE(s.has_value()) << error << "\n" << text;
  return s.value_or(Scenario{});
}

// The 0xRRGGBB colour of a pixel of a 32-bit capture.
uint32_t PixelAt(const ScreenImage& img, int32_t x, int32_t y) {
  const uint8_t* p = img.bytes + 4 * (size_t(y) * size_t(img.width) + size_t(x));
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// --- Scenario file ---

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

  SimDesktop d(s);
  Rect area;
  ASSERT_TRUE(d.GetWorkArea(&area));
  EXPECT_EQ(area, (Rect{0, 0, 1920, 1080}));
}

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
  ASSERT_EQ(s.pictures[0].bgra.size(), 24u);
  EXPECT_EQ(s.pictures[0].bgra[0], 0x66);  // blue of the corner pixel
  EXPECT_EQ(s.pictures[0].bgra[4], 0x33);
  ASSERT_EQ(s.windows.size(), 2u);
  EXPECT_EQ(s.windows[0].title, u"Untitled - Notepad \u00e9");
  EXPECT_EQ(s.windows[0].class_name, u"Notepad");
  EXPECT_FALSE(s.windows[0].visible);
  EXPECT_TRUE(s.windows[0].minimized);
  EXPECT_EQ(s.windows[0].from, 10);
  EXPECT_EQ(s.windows[0].until, 20);
  EXPECT_EQ(s.windows[0].rect, (Rect{1, 2, 3, 4}));
  EXPECT_TRUE(s.windows[1].visible);
  EXPECT_FALSE(s.windows[1].rect.has_value());
  EXPECT_EQ(s.windows[1].until, INT64_MAX);
  ASSERT_EQ(s.hotkeys.size(), 2u);
  EXPECT_EQ(s.hotkeys[0].at, 1500);
  EXPECT_FALSE(s.hotkeys[0].stop);
  EXPECT_EQ(s.hotkeys[1].at, 0);
  EXPECT_TRUE(s.hotkeys[1].stop);
  EXPECT_EQ(s.taken_hotkeys, (std::vector<std::pair<uint32_t, uint32_t>>{{113, 1}, {80, 2}}));
  EXPECT_EQ(s.clipboard, u"copied");
  EXPECT_EQ(s.message_box_answers, (std::vector<int32_t>{7, 2}));
  ASSERT_EQ(s.input_box_answers.size(), 2u);
  EXPECT_EQ(s.input_box_answers[0], std::optional<std::u16string>(u"typed"));
  EXPECT_FALSE(s.input_box_answers[1].has_value());
  EXPECT_EQ(s.shutdown_dialog_answers, (std::vector<std::string>{"cancel", "immediate", "wait"}));
}

TEST(ScenarioTest, RejectsWrongTypesAndRanges) {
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
  };
  for (const char* text : cases) {
    std::string error;
    EXPECT_FALSE(ParseScenario(text, &error).has_value()) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(ScenarioTest, PictureThatCannotBeReadIsAnError) {
  TempDir dir;
  WriteFile(dir / "junk.bmp", "this is not a bitmap");
  for (const std::string& path : {dir / "missing.bmp", dir / "junk.bmp", dir.path()}) {
    std::string error;
    EXPECT_FALSE(ParseScenario(R"({"pictures": [{"bmp": ")" + path + R"("}]})", &error))
        << path;
    EXPECT_NE(error.find("bmp"), std::string::npos) << error;
  }
}

TEST(ScenarioTest, FileTakesRelativePicturesFromItsFolder) {
  TempDir dir;
  fs::create_directory(dir / "pics");
  WriteFile(dir / "pics/a.bmp", SolidBmp(2, 2, 0, 0));
  WriteFile(dir / "scenario.json", R"({"pictures": [{"bmp": "pics/a.bmp"}]})");
  std::string error;
  std::optional<Scenario> s = LoadScenarioFile(dir / "scenario.json", &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->pictures.size(), 1u);

  EXPECT_FALSE(LoadScenarioFile(dir / "absent.json", &error));
  EXPECT_FALSE(error.empty());
}

// --- Clock ---

TEST(SimClockTest, TickCountStartsAtAnHourAndEachReadCostsTenMicroseconds) {
  SimDesktop d;
  EXPECT_EQ(d.TickCount(), 3'600'000u);
  for (int i = 1; i < 99; ++i) EXPECT_EQ(d.TickCount(), 3'600'000u) << i;
  // 100 reads make one millisecond.
  EXPECT_EQ(d.TickCount(), 3'600'000u);
  EXPECT_EQ(d.TickCount(), 3'600'001u);
  EXPECT_EQ(d.virtual_ms(), 1);
}

TEST(SimClockTest, SleepAdvancesAtOnceAndCalendarFollows) {
  Scenario s;
  s.start_time = 2'000'000'000;
  SimDesktop d(s);
  EXPECT_EQ(d.CalendarTime(), 2'000'000'000);
  d.Sleep(999);
  EXPECT_EQ(d.CalendarTime(), 2'000'000'000);
  d.Sleep(1);
  EXPECT_EQ(d.CalendarTime(), 2'000'000'001);
  d.Sleep(10'000);
  EXPECT_EQ(d.virtual_ms(), 11'000);
  EXPECT_EQ(d.TickCount(), 3'611'000u);
  EXPECT_EQ(d.CalendarTime(), 2'000'000'011);
}

TEST(SimClockTest, TickCountWrapsAt32Bits) {
  SimDesktop d;
  const uint32_t to_wrap = uint32_t(UINT32_MAX - 3'600'000u);
  d.Sleep(to_wrap);
  EXPECT_EQ(d.TickCount(), UINT32_MAX);
  d.Sleep(1);
  EXPECT_EQ(d.TickCount(), 0u);
}

TEST(SimClockTest, LocalTimeIsUtcLikeGmtime) {
  SimDesktop d;
  for (int64_t t : {int64_t(0), int64_t(-1), int64_t(951782400) /* 2000-02-29 */,
                    int64_t(1767225600), int64_t(-2208988800) /* 1900-01-01 */,
                    int64_t(4102444799) /* 2099-12-31 23:59:59 */, int64_t(253402300799)}) {
    std::tm tm{};
    const time_t tt = time_t(t);
    ASSERT_TRUE(gmtime_r(&tt, &tm));
    LocalTime lt = d.ToLocalTime(t);
    EXPECT_EQ(lt.year, tm.tm_year + 1900) << t;
    EXPECT_EQ(lt.month, tm.tm_mon + 1) << t;
    EXPECT_EQ(lt.day, tm.tm_mday) << t;
    EXPECT_EQ(lt.hour, tm.tm_hour) << t;
    EXPECT_EQ(lt.minute, tm.tm_min) << t;
    EXPECT_EQ(lt.second, tm.tm_sec) << t;
    EXPECT_EQ(lt.weekday, tm.tm_wday) << t;
    EXPECT_EQ(lt.yearday, tm.tm_yday) << t;
    EXPECT_EQ(d.FromLocalTime(lt), t);
  }
}

TEST(SimClockTest, FromLocalTimeNormalisesLikeTimegm) {
  SimDesktop d;
  struct Case {
    LocalTime in;
  };
  const LocalTime cases[] = {
      {2025, 13, 1, 0, 0, 0},      // month 13 is January of the next year
      {2025, 0, 1, 0, 0, 0},       // month 0 is December before
      {2025, -25, 1, 0, 0, 0},
      {2024, 3, 0, 0, 0, 0},       // day 0 is the last of February
      {2024, 2, 30, 0, 0, 0},
      {2025, 1, 1, 0, 0, 86400},   // seconds carry
      {2025, 1, 1, -1, 0, 0},
      {2025, 1, 1, 25, 61, -3},
      {1969, 12, 31, 23, 59, 59},
      {1601, 1, 1, 0, 0, 0},
  };
  for (const LocalTime& lt : cases) {
    std::tm tm = platform::ToTm(lt);
    EXPECT_EQ(d.FromLocalTime(lt), int64_t(timegm(&tm)))
        << lt.year << "-" << lt.month << "-" << lt.day << " " << lt.hour << ":" << lt.minute
        << ":" << lt.second;
  }
}

TEST(LocalTimeTest, ToTmShiftsYearAndMonthAndSaturatesAtTheBottom) {
  std::tm tm = platform::ToTm(LocalTime{2024, 2, 29, 23, 59, 58});
  EXPECT_EQ(tm.tm_year, 124);
  EXPECT_EQ(tm.tm_mon, 1);
  EXPECT_EQ(tm.tm_mday, 29);
  EXPECT_EQ(tm.tm_hour, 23);
  EXPECT_EQ(tm.tm_min, 59);
  EXPECT_EQ(tm.tm_sec, 58);
  EXPECT_EQ(tm.tm_isdst, -1);
  // Script fields can be anything: the lowest stay the lowest instead of wrapping to the top.
  tm = platform::ToTm(LocalTime{INT32_MIN, INT32_MIN, 1, 0, 0, 0});
  EXPECT_EQ(tm.tm_year, INT32_MIN);
  EXPECT_EQ(tm.tm_mon, INT32_MIN);
  tm = platform::ToTm(LocalTime{INT32_MIN + 1900, INT32_MIN + 1, 1, 0, 0, 0});
  EXPECT_EQ(tm.tm_year, INT32_MIN);
  EXPECT_EQ(tm.tm_mon, INT32_MIN);
}

TEST(SimClockTest, UnrepresentableTimesFail) {
  SimDesktop d;
  EXPECT_EQ(d.FromLocalTime(LocalTime{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX,
                                      INT32_MAX}),
            -1);
  // A time far beyond any year gives the default fields rather than garbage.
  LocalTime lt = d.ToLocalTime(INT64_MAX);
  EXPECT_EQ(lt.year, 1970);
  lt = d.ToLocalTime(INT64_MIN);
  EXPECT_EQ(lt.year, 1970);
}

// --- Screen ---

TEST(SimScreenTest, PicturesAppearAndVanishWithTime) {
  TempDir dir;
  WriteFile(dir / "red.bmp", SolidBmp(4, 3, 0xFF0000, 0x00FF00));
  WriteFile(dir / "blue.bmp", SolidBmp(2, 2, 0x0000FF, 0x0000FF));
  Scenario s = Parse(R"({"screen": {"width": 20, "height": 10, "fill": "#808080"},
    "pictures": [{"bmp": ")" + dir / "red.bmp" + R"(", "x": 5, "y": 2, "from": 100, "until": 300},
                 {"bmp": ")" + dir / "blue.bmp" + R"(", "x": 7, "y": 3, "from": 200}]})");
  SimDesktop d(s);

  ScreenImage img = d.CaptureScreen();
  ASSERT_EQ(img.width, 20);
  ASSERT_EQ(img.height, 10);
  ASSERT_EQ(img.bits_per_pixel, 32);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(PixelAt(img, x, y), 0x808080u) << x << "," << y;

  d.Sleep(100);
  img = d.CaptureScreen();
  EXPECT_EQ(PixelAt(img, 5, 2), 0x00FF00u);  // the marker pixel sits at the picture's origin
  EXPECT_EQ(PixelAt(img, 8, 4), 0xFF0000u);
  EXPECT_EQ(PixelAt(img, 9, 4), 0x808080u);
  EXPECT_EQ(PixelAt(img, 5, 5), 0x808080u);
  EXPECT_EQ(PixelAt(img, 4, 2), 0x808080u);

  d.Sleep(100);  // t = 200: the blue one on top of the red one, later in the list
  img = d.CaptureScreen();
  EXPECT_EQ(PixelAt(img, 7, 3), 0x0000FFu);
  EXPECT_EQ(PixelAt(img, 8, 4), 0x0000FFu);
  EXPECT_EQ(PixelAt(img, 6, 3), 0xFF0000u);

  d.Sleep(100);  // t = 300: red gone (until is exclusive)
  img = d.CaptureScreen();
  EXPECT_EQ(PixelAt(img, 6, 3), 0x808080u);
  EXPECT_EQ(PixelAt(img, 7, 3), 0x0000FFu);
}

TEST(SimScreenTest, PicturesAreClippedAtTheEdges) {
  TempDir dir;
  WriteFile(dir / "p.bmp", SolidBmp(4, 4, 0xFF0000, 0x00FF00));
  Scenario s = Parse(R"({"screen": {"width": 6, "height": 5},
    "pictures": [{"bmp": ")" + dir / "p.bmp" + R"(", "x": -1, "y": -2},
                 {"bmp": ")" + dir / "p.bmp" + R"(", "x": 4, "y": 3},
                 {"bmp": ")" + dir / "p.bmp" + R"(", "x": 100, "y": -100}]})");
  SimDesktop d(s);
  ScreenImage img = d.CaptureScreen();
  EXPECT_EQ(PixelAt(img, 0, 0), 0xFF0000u);
  EXPECT_EQ(PixelAt(img, 2, 1), 0xFF0000u);
  EXPECT_EQ(PixelAt(img, 3, 1), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(img, 4, 3), 0x00FF00u);
  EXPECT_EQ(PixelAt(img, 5, 4), 0xFF0000u);
}

TEST(SimScreenTest, LowDepthScreensHoldTheConvertedPixels) {
  for (int bpp : {16, 8}) {
    Scenario s = Parse(R"({"screen": {"width": 3, "height": 2, "bpp": )" + std::to_string(bpp) +
                       R"(, "fill": "#C08040"}})");
    SimDesktop d(s);
    EXPECT_EQ(d.ScreenBitsPerPixel(), bpp);
    ScreenImage img = d.CaptureScreen();
    ASSERT_EQ(img.bits_per_pixel, bpp);
    base::Bitmap b;
    b.width = 3;
    b.height = 2;
    for (int i = 0; i < 6; ++i) b.bgra.insert(b.bgra.end(), {0x40, 0x80, 0xC0, 255});
    base::PictureBits want = base::LoadPictureBits(b, bpp);
    ASSERT_EQ(want.bits.size(), size_t(3 * 2 * bpp / 8));
    EXPECT_EQ(std::vector<uint8_t>(img.bytes, img.bytes + want.bits.size()), want.bits);
  }
}

TEST(SimScreenTest, UnchangedScreenIsNotComposedAgain) {
  TempDir dir;
  WriteFile(dir / "p.bmp", SolidBmp(2, 2, 0xFF0000, 0xFF0000));
  Scenario s = Parse(R"({"screen": {"width": 8, "height": 8},
    "pictures": [{"bmp": ")" + dir / "p.bmp" + R"(", "from": 1000}]})");
  SimDesktop d(s);
  // A mark scribbled into the capture survives the next capture only if the screen was not
  // composed again.
  uint8_t* first = const_cast<uint8_t*>(d.CaptureScreen().bytes);
  first[4] = 0x5A;
  d.Sleep(500);
  ScreenImage img = d.CaptureScreen();
  EXPECT_EQ(img.bytes[4], 0x5A);
  d.Sleep(500);
  img = d.CaptureScreen();
  EXPECT_EQ(PixelAt(img, 0, 0), 0xFF0000u);
  EXPECT_EQ(PixelAt(img, 1, 0), 0xFF0000u);
  EXPECT_EQ(PixelAt(img, 2, 0), 0xFFFFFFu);
}

// --- Mouse ---

TEST(SimMouseTest, AbsoluteMovesComeBackToTheVeryPixel) {
  for (int32_t width : {1920, 1366, 1024, 800}) {
    for (int32_t height : {1080, 768}) {
      Scenario s;
      s.width = width;
      s.height = height;
      SimDesktop d(s);
      Point p;
      for (int32_t x = 0; x < width; ++x) {
        d.MouseEvent(kMouseMove | kMouseAbsolute, x * 65536 / width, 0, 0);
        ASSERT_TRUE(d.GetCursorPos(&p));
        ASSERT_EQ(p.x, x) << width;
      }
      for (int32_t y = 0; y < height; ++y) {
        d.MouseEvent(kMouseMove | kMouseAbsolute, 0, y * 65536 / height, 0);
        ASSERT_TRUE(d.GetCursorPos(&p));
        ASSERT_EQ(p.y, y) << height;
      }
    }
  }
}

TEST(SimMouseTest, RelativeMovesAddAndTheCursorStaysOnTheScreen) {
  Scenario s;
  s.width = 100;
  s.height = 50;
  s.cursor = {10, 10};
  SimDesktop d(s);
  Point p;
  d.MouseEvent(kMouseMove, 5, -3, 0);
  d.GetCursorPos(&p);
  EXPECT_EQ(p, (Point{15, 7}));
  d.MouseEvent(kMouseMove, 1000, 1000, 0);
  d.GetCursorPos(&p);
  EXPECT_EQ(p, (Point{99, 49}));
  d.MouseEvent(kMouseMove | kMouseAbsolute, 65535, 65535, 0);
  d.GetCursorPos(&p);
  EXPECT_EQ(p, (Point{99, 49}));
  d.MouseEvent(kMouseLeftDown, 40, 40, 0);  // buttons do not move
  d.GetCursorPos(&p);
  EXPECT_EQ(p, (Point{99, 49}));
  d.SetCursorPos(-5, 20);
  d.GetCursorPos(&p);
  EXPECT_EQ(p, (Point{0, 20}));
  d.MouseEvent(kMouseMove, INT32_MIN, INT32_MAX, 0);
  d.GetCursorPos(&p);
  EXPECT_EQ(p, (Point{0, 49}));
}

// --- Keys ---

TEST(SimKeysTest, HotkeyNamesAreThoseOfAUsKeyboard) {
  SimDesktop d;
  auto name = [&](uint32_t vk, bool extended = false) {
    return d.KeyNameText(int32_t(d.VirtualKeyToScanCode(vk) << 16 | (extended ? 1u << 24 : 0)));
  };
  struct Case {
    uint32_t vk;
    bool extended;
    uint32_t scan;
    std::u16string name;
  };
  const Case cases[] = {
      {113, false, 0x3C, u"F2"},      {112, false, 0x3B, u"F1"},   {121, false, 0x44, u"F10"},
      {122, false, 0x57, u"F11"},     {123, false, 0x58, u"F12"},  {16, false, 0x2A, u"Shift"},
      {17, false, 0x1D, u"Ctrl"},     {18, false, 0x38, u"Alt"},   {'P', false, 0x19, u"P"},
      {'A', false, 0x1E, u"A"},       {'Z', false, 0x2C, u"Z"},    {'0', false, 0x0B, u"0"},
      {'1', false, 0x02, u"1"},       {13, false, 0x1C, u"Enter"}, {32, false, 0x39, u"Space"},
      {9, false, 0x0F, u"Tab"},       {27, false, 0x01, u"Esc"},   {8, false, 0x0E, u"Backspace"},
      {96, false, 0x52, u"Num 0"},    {105, false, 0x49, u"Num 9"}, {106, false, 0x37, u"Num *"},
      {110, false, 0x53, u"Num Del"}, {20, false, 0x3A, u"Caps Lock"},
      // Without the extended flag the arrows and the editing keys read as the keypad, as on
      // Windows; with it they have their own names.
      {37, false, 0x4B, u"Num 4"},    {37, true, 0x4B, u"Left"},   {38, true, 0x48, u"Up"},
      {39, true, 0x4D, u"Right"},     {40, true, 0x50, u"Down"},   {45, true, 0x52, u"Insert"},
      {46, true, 0x53, u"Delete"},    {36, true, 0x47, u"Home"},   {35, true, 0x4F, u"End"},
      {33, true, 0x49, u"Page Up"},   {34, true, 0x51, u"Page Down"},
      {186, false, 0x27, u";"},       {220, false, 0x2B, u"\\"},   {192, false, 0x29, u"`"},
      {17, true, 0x1D, u"Right Ctrl"}, {113, true, 0x3C, u"F2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d.VirtualKeyToScanCode(c.vk), c.scan) << c.vk;
    EXPECT_EQ(name(c.vk, c.extended), c.name) << c.vk << (c.extended ? " ext" : "");
  }
  EXPECT_EQ(d.VirtualKeyToScanCode(0), 0u);
  EXPECT_EQ(d.VirtualKeyToScanCode(0xFF), 0u);
  EXPECT_EQ(d.VirtualKeyToScanCode(0x10000), 0u);
  EXPECT_EQ(d.KeyNameText(0), u"");
  EXPECT_EQ(d.KeyNameText(-1), u"");
}

// --- Windows ---

Scenario WindowScenario() {
  return Parse(R"({"windows": [
    {"title": "Top", "class": "A"},
    {"title": "Later", "class": "B", "from": 1000, "until": 2000},
    {"title": "Small", "class": "C", "minimized": true, "visible": false, "rect": [1, 2, 30, 40]},
    {"title": "Bottom", "class": "D"}]})");
}

std::vector<std::u16string> Titles(SimDesktop& d) {
  std::vector<std::u16string> titles;
  for (WindowHandle h : d.TopLevelWindows()) titles.push_back(d.WindowTitle(h));
  return titles;
}

TEST(SimWindowsTest, WindowsLiveFromTheirStartUntilTheirEnd) {
  SimDesktop d(WindowScenario());
  EXPECT_EQ(Titles(d), (std::vector<std::u16string>{u"Top", u"Small", u"Bottom"}));
  const std::vector<WindowHandle> before = d.TopLevelWindows();
  d.Sleep(1000);
  EXPECT_EQ(Titles(d), (std::vector<std::u16string>{u"Top", u"Later", u"Small", u"Bottom"}));
  const std::vector<WindowHandle> during = d.TopLevelWindows();
  EXPECT_EQ(during[0], before[0]);
  EXPECT_EQ(during[3], before[2]);
  const WindowHandle later = during[1];
  EXPECT_NE(later, 0u);
  EXPECT_EQ(d.WindowClassName(later), u"B");
  d.Sleep(1000);
  EXPECT_EQ(Titles(d), (std::vector<std::u16string>{u"Top", u"Small", u"Bottom"}));
  // A window that is gone answers like a handle that no longer exists.
  EXPECT_EQ(d.WindowTitle(later), u"");
  EXPECT_FALSE(d.IsWindowVisible(later));
  EXPECT_EQ(d.WindowTitle(0), u"");
}

TEST(SimWindowsTest, StateActivationAndClose) {
  SimDesktop d(WindowScenario());
  d.KeepTrace(true);
  std::vector<WindowHandle> w = d.TopLevelWindows();  // Top, Small, Bottom
  ASSERT_EQ(w.size(), 3u);
  EXPECT_TRUE(d.IsWindowVisible(w[0]));
  EXPECT_FALSE(d.IsWindowMinimized(w[0]));
  EXPECT_FALSE(d.IsWindowVisible(w[1]));
  EXPECT_TRUE(d.IsWindowMinimized(w[1]));
  Rect r;
  EXPECT_FALSE(d.GetWindowRect(w[0], &r));
  ASSERT_TRUE(d.GetWindowRect(w[1], &r));
  EXPECT_EQ(r, (Rect{1, 2, 30, 40}));

  d.ShowWindow(w[0], kShowRestore);  // not minimized: nothing to record
  d.ShowWindow(w[1], kShowRestore);
  EXPECT_FALSE(d.IsWindowMinimized(w[1]));
  d.ShowWindow(w[1], kShowRestore);  // restored already
  d.SetForegroundWindow(w[2]);
  EXPECT_EQ(Titles(d), (std::vector<std::u16string>{u"Bottom", u"Top", u"Small"}));
  d.PostCloseWindow(w[0]);
  EXPECT_EQ(Titles(d), (std::vector<std::u16string>{u"Bottom", u"Small"}));
  d.PostCloseWindow(w[0]);  // closed already
  d.SetForegroundWindow(w[0]);

  std::vector<std::pair<std::string, std::string>> seen;
  for (const json& j : d.trace()) {
    ASSERT_EQ(j["op"], "window");
    seen.emplace_back(j["action"], j["title"]);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                      {"restore", "Small"}, {"activate", "Bottom"}, {"close", "Top"}}));
}

// --- Hotkeys, timers and posted messages ---

struct RecordingSink : MessageSink {
  SimDesktop* d = nullptr;
  std::vector<std::string> events;
  void OnHotkey(int32_t id) override {
    events.push_back("hotkey " + std::to_string(id) + " @" + std::to_string(d->virtual_ms()));
  }
  void OnTimer(int32_t id) override {
    events.push_back("timer " + std::to_string(id) + " @" + std::to_string(d->virtual_ms()));
  }
};

class SimMessagesTest : public ::testing::Test {
 protected:
  void Start(const std::string& scenario) {
    d_ = std::make_unique<SimDesktop>(Parse(scenario));
    sink_.d = d_.get();
    d_->SetMessageSink(&sink_);
  }
  std::vector<std::string> Take() { return std::exchange(sink_.events, {}); }

  std::unique_ptr<SimDesktop> d_;
  RecordingSink sink_;
};

TEST_F(SimMessagesTest, HotkeysArriveAtTheFirstPumpAfterTheirTime) {
  Start(R"({"hotkeys": [{"at": 500, "hotkey": "pause"}, {"at": 500, "hotkey": "stop"},
                        {"at": 200, "hotkey": "pause"}]})");
  ASSERT_TRUE(d_->RegisterHotkey(1, kModShift, 113));
  ASSERT_TRUE(d_->RegisterHotkey(2, kModControl, 'P'));
  d_->Sleep(199);
  d_->PumpMessages();
  EXPECT_TRUE(Take().empty());
  d_->Sleep(1);
  EXPECT_TRUE(Take().empty());  // sleeping alone delivers nothing
  d_->PumpMessages();
  EXPECT_EQ(Take(), (std::vector<std::string>{"hotkey 2 @200"}));
  d_->Sleep(1000);
  d_->PumpMessages();
  EXPECT_EQ(Take(), (std::vector<std::string>{"hotkey 2 @1200", "hotkey 1 @1200"}));
  d_->PumpMessages();
  EXPECT_TRUE(Take().empty());
}

TEST_F(SimMessagesTest, UnregisteredHotkeysReachNobody) {
  Start(R"({"hotkeys": [{"at": 100, "hotkey": "stop"}, {"at": 200, "hotkey": "stop"}]})");
  d_->Sleep(100);
  d_->PumpMessages();  // not registered yet: the press is lost
  ASSERT_TRUE(d_->RegisterHotkey(1, kModShift, 113));
  d_->Sleep(100);
  d_->PumpMessages();
  EXPECT_EQ(Take(), (std::vector<std::string>{"hotkey 1 @200"}));
}

TEST_F(SimMessagesTest, RegistrationFailsForCombinationsOthersHold) {
  // Package flags: 1 Shift, 2 Ctrl, 4 Alt; registration modifiers: 4 Shift, 2 Ctrl, 1 Alt.
  Start(R"({"taken_hotkeys": [[113, 1], [80, 6]]})");
  d_->KeepTrace(true);
  EXPECT_FALSE(d_->RegisterHotkey(1, kModShift, 113));
  EXPECT_FALSE(d_->IsHotkeyRegistered(1));
  EXPECT_TRUE(d_->RegisterHotkey(1, kModAlt, 113));
  EXPECT_FALSE(d_->RegisterHotkey(2, kModControl | kModAlt, 'P'));
  EXPECT_TRUE(d_->RegisterHotkey(2, kModControl, 'P'));
  EXPECT_TRUE(d_->IsHotkeyRegistered(2));
  // One combination cannot be held twice.
  EXPECT_FALSE(d_->RegisterHotkey(3, kModControl, 'P'));
  d_->UnregisterHotkey(2);
  EXPECT_FALSE(d_->IsHotkeyRegistered(2));
  EXPECT_TRUE(d_->RegisterHotkey(3, kModControl, 'P'));

  std::vector<bool> oks;
  for (const json& j : d_->trace()) oks.push_back(j["ok"]);
  EXPECT_EQ(oks, (std::vector<bool>{false, true, false, true, false, true}));
}

TEST_F(SimMessagesTest, TimersTickOncePerPumpInTimeOrderWithHotkeys) {
  Start(R"({"hotkeys": [{"at": 1100, "hotkey": "stop"}]})");
  ASSERT_TRUE(d_->RegisterHotkey(1, kModShift, 113));
  d_->StartTimer(100, 500);
  d_->StartTimer(7, 400);
  d_->Sleep(499);
  d_->PumpMessages();
  EXPECT_EQ(Take(), (std::vector<std::string>{"timer 7 @499"}));
  d_->Sleep(1);
  d_->PumpMessages();
  EXPECT_EQ(Take(), (std::vector<std::string>{"timer 100 @500"}));
  // Long after: one catch-up tick each, in order of their due times (7 due at 800, hotkey at
  // 1100, 100 due at 1000).
  d_->Sleep(1500);
  d_->PumpMessages();
  EXPECT_EQ(Take(), (std::vector<std::string>{"timer 7 @2000", "timer 100 @2000",
                                              "hotkey 1 @2000"}));
  d_->PumpMessages();
  EXPECT_TRUE(Take().empty());
  // The missed periods are skipped, the rhythm kept: 7 next at 2400, 100 at 2500.
  d_->Sleep(400);
  d_->PumpMessages();
  EXPECT_EQ(Take(), (std::vector<std::string>{"timer 7 @2400"}));
  d_->StopTimer(100);
  d_->Sleep(100);
  d_->PumpMessages();
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(d_->IsTimerRunning(100));
  EXPECT_TRUE(d_->IsTimerRunning(7));
}

// A handler that sleeps longer than the timer's period must not keep one pump busy for ever.
TEST_F(SimMessagesTest, APumpEndsEvenWhenHandlersSleep) {
  struct SleepySink : MessageSink {
    SimDesktop* d;
    int ticks = 0;
    void OnHotkey(int32_t) override {}
    void OnTimer(int32_t) override {
      ++ticks;
      d->Sleep(1000);
      d->PumpMessages();
    }
  } sink;
  Start("{}");
  sink.d = d_.get();
  d_->SetMessageSink(&sink);
  d_->StartTimer(1, 10);
  d_->Sleep(10);
  d_->PumpMessages();
  EXPECT_GE(sink.ticks, 1);
  EXPECT_LE(sink.ticks, 200);
}

TEST_F(SimMessagesTest, HostLoopDeliversPostedMessagesUntilClose) {
  Start("{}");
  struct Loop {
    SimDesktop* d;
    std::vector<uint32_t> seen;
  } loop{d_.get(), {}};
  d_->PostHostMessage(kMsgRunPlayer);
  d_->RunHostLoop(
      [](void* data, uint32_t message) {
        auto* l = static_cast<Loop*>(data);
        l->seen.push_back(message);
        if (message == kMsgRunPlayer) {
          l->d->PostHostMessage(0x400);
          l->d->PostHostMessage(kMsgClose);
          l->d->PostHostMessage(0x401);
          l->seen.push_back(1);  // marks the end of this handler
        }
      },
      &loop);
  EXPECT_EQ(loop.seen, (std::vector<uint32_t>{kMsgRunPlayer, 1, 0x400, kMsgClose}));

  // With nothing posted the loop returns instead of waiting for ever.
  SimDesktop idle;
  idle.RunHostLoop([](void*, uint32_t) { FAIL(); }, nullptr);
}

// --- Dialogs ---

TEST(SimDialogsTest, MessageBoxesTakeScriptedAnswersThenDefaults) {
  SimDesktop d(Parse(R"({"answers": {"message_box": [7, 2]}})"));
  d.KeepTrace(true);
  EXPECT_EQ(d.MessageBox(u"Sure?", u"Korvane", kMbYesNo | kMbIconQuestion), kIdNo);
  EXPECT_EQ(d.MessageBox(u"a", u"b", kMbOk), kIdCancel);
  EXPECT_EQ(d.MessageBox(u"Done", u"Korvane", kMbOk | kMbIconInformation), kIdOk);
  EXPECT_EQ(d.MessageBox(u"Again?", u"Korvane", kMbYesNo), kIdYes);
  EXPECT_EQ(d.MessageBox(u"Three?", u"Korvane", 3), kIdYes);
  ASSERT_EQ(d.trace().size(), 5u);
  EXPECT_EQ(d.trace()[0]["text"], "Sure?");
  EXPECT_EQ(d.trace()[0]["answer"], kIdNo);
  EXPECT_EQ(d.trace()[3]["answer"], kIdYes);
}

TEST(SimDialogsTest, InputBoxesTakeScriptedAnswersThenThePreset) {
  SimDesktop d(Parse(R"({"answers": {"input_box": ["typed \u00fc", null]}})"));
  std::u16string value = u"preset";
  EXPECT_TRUE(d.InputBox(u"Korvane", u"Name:", &value));
  EXPECT_EQ(value, u"typed \u00fc");
  value = u"keep";
  EXPECT_FALSE(d.InputBox(u"Korvane", u"Name:", &value));
  EXPECT_EQ(value, u"keep");
  value = u"default";
  EXPECT_TRUE(d.InputBox(u"Korvane", u"Name:", &value));
  EXPECT_EQ(value, u"default");
}

// A countdown controller like the real one: one tick a second, acting when it runs out.
struct Countdown : ShutdownDialogController {
  SimDesktop* d;
  int32_t seconds;
  std::vector<std::string> calls;
  void OnOpen(ShutdownDialogView& view) override {
    calls.push_back("open @" + std::to_string(d->virtual_ms()));
    view.StartTimer(100, 1000);
    view.SetCaption(u"Reboot Computer");
    view.SetTimeText(u"3 seconds");
  }
  void OnTick(ShutdownDialogView& view, int32_t id) override {
    calls.push_back("tick " + std::to_string(id) + " @" + std::to_string(d->virtual_ms()));
    if (--seconds <= 0) OnImmediate(view);
  }
  void OnImmediate(ShutdownDialogView& view) override {
    calls.push_back("act @" + std::to_string(d->virtual_ms()));
    view.StopTimer(100);
    view.SetTimeText(u"Shutting down...");
    d->ExitWindows(kExitReboot | kExitForce, 0x80020003);
  }
};

TEST(SimDialogsTest, ShutdownDialogPlaysEachOutcome) {
  SimDesktop d(Parse(R"({"answers": {"shutdown_dialog": ["cancel", "immediate"]},
                         "hotkeys": [{"at": 1500, "hotkey": "stop"}]})"));
  d.KeepTrace(true);
  int exits = 0;
  d.SetSystemExitHandler([&] { ++exits; });
  RecordingSink sink;
  sink.d = &d;
  d.SetMessageSink(&sink);
  ASSERT_TRUE(d.RegisterHotkey(1, kModShift, 113));

  Countdown cancel;
  cancel.d = &d;
  cancel.seconds = 3;
  d.RunShutdownDialog(u"Reboot", 3, cancel);
  EXPECT_EQ(cancel.calls, (std::vector<std::string>{"open @0"}));
  EXPECT_EQ(exits, 0);

  Countdown now = cancel;
  now.calls.clear();
  d.RunShutdownDialog(u"Reboot", 3, now);
  EXPECT_EQ(now.calls, (std::vector<std::string>{"open @0", "act @0"}));
  EXPECT_EQ(exits, 1);

  // Answers used up: the countdown runs out in virtual time, serving hotkeys meanwhile.
  Countdown wait = cancel;
  wait.calls.clear();
  d.RunShutdownDialog(u"Reboot", 3, wait);
  EXPECT_EQ(wait.calls, (std::vector<std::string>{"open @0", "tick 100 @1000", "tick 100 @2000",
                                                  "tick 100 @3000", "act @3000"}));
  EXPECT_EQ(exits, 2);
  EXPECT_EQ(d.virtual_ms(), 3000);
  EXPECT_EQ(sink.events, (std::vector<std::string>{"hotkey 1 @2000"}));
  ASSERT_TRUE(d.last_shutdown_dialog());
  EXPECT_EQ(d.last_shutdown_dialog()->caption, u"Reboot Computer");
  EXPECT_EQ(d.last_shutdown_dialog()->time_text, u"Shutting down...");

  std::vector<std::string> outcomes, exits_traced;
  for (const json& j : d.trace()) {
    if (j["op"] == "shutdown_dialog") {
      EXPECT_EQ(j["action"], "Reboot");
      EXPECT_EQ(j["seconds"], 3);
      outcomes.push_back(j["outcome"]);
    }
    if (j["op"] == "exit_system") {
      EXPECT_EQ(j["mode"], 2);
    }
  }
  EXPECT_EQ(outcomes, (std::vector<std::string>{"cancel", "immediate", "wait"}));
}

TEST(SimDialogsTest, DefaultExitEndsTheTraceAndTheProcess) {
  TempDir dir;
  const std::string path = dir / "trace.jsonl";
  EXPECT_EXIT(
      {
        std::ofstream out(path);
        SimDesktop d;
        d.SetTraceStream(&out);
        d.Sleep(2000);
        d.ExitWindows(kExitShutdown | kExitForce, 0);
        std::_Exit(3);  // not reached
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(path),
            "{\"t\":2000,\"op\":\"exit_system\",\"mode\":1}\n{\"t\":2000,\"op\":\"end\",\"code\":0}\n");
}

// --- Progress window ---

TEST(SimProgressTest, WindowStartsFromItsTemplate) {
  SimDesktop d;
  d.KeepTrace(true);
  EXPECT_FALSE(d.HasProgressWindow());
  d.CreateProgressWindow();
  EXPECT_TRUE(d.HasProgressWindow());
  EXPECT_FALSE(d.IsProgressWindowVisible());
  EXPECT_EQ(d.ProgressWindowRect(), (Rect{0, 0, 220, 78}));
  EXPECT_EQ(d.ProgressLine(kProgressTitleLine), u"Press Shift + F2 to Stop");
  EXPECT_EQ(d.ProgressLine(kProgressStepLine), u"");
  EXPECT_EQ(d.ProgressLine(kProgressStatusLine), u"");
  EXPECT_EQ(d.ProgressLine(kProgressRepeatLine), u"");

  d.SetProgressLine(kProgressTitleLine, u"Press Shift + F2 to Stop");  // unchanged
  d.SetProgressLine(kProgressStepLine, u"1 Mouse Click");
  d.SetProgressLine(kProgressStepLine, u"1 Mouse Click");
  d.SetProgressLine(9999, u"nowhere");
  d.ShowProgressWindow(true);
  d.ShowProgressWindow(true);
  d.MoveProgressWindow(1700, 1002);
  EXPECT_EQ(d.ProgressWindowRect(), (Rect{1700, 1002, 1920, 1080}));
  EXPECT_TRUE(d.IsProgressWindowVisible());
  d.ShowProgressWindow(false);
  d.DestroyProgressWindow();
  d.DestroyProgressWindow();
  EXPECT_FALSE(d.HasProgressWindow());
  d.SetProgressLine(kProgressStepLine, u"after");  // no window, nothing shown

  std::vector<std::string> ops;
  for (const json& j : d.trace()) {
    ops.push_back(j["op"].get<std::string>() + " " +
                  (j.contains("action") ? j["action"] : j["line"]).get<std::string>());
  }
  EXPECT_EQ(ops, (std::vector<std::string>{"progress create", "line step", "progress show",
                                           "progress move", "progress hide",
                                           "progress destroy"}));
}

TEST(SimProgressTest, DestroyingTheWindowEndsItsHotkeysAndTimers) {
  SimDesktop d;
  d.CreateProgressWindow();
  ASSERT_TRUE(d.RegisterHotkey(1, kModShift, 113));
  d.StartTimer(100, 500);
  d.DestroyProgressWindow();
  EXPECT_FALSE(d.IsHotkeyRegistered(1));
  EXPECT_FALSE(d.IsTimerRunning(100));
}

// --- Trace format ---

// Each operation's line, exactly: key order t, op, then the fields.
TEST(SimTraceTest, EveryOperationWritesItsLine) {
  struct Case {
    std::function<void(SimDesktop&)> act;
    std::string line;
  };
  const Case cases[] = {
      {[](SimDesktop& d) { d.KeyboardEvent(65, 30, 0); },
       R"({"t":0,"op":"key","vk":65,"scan":30,"up":false})"},
      {[](SimDesktop& d) { d.KeyboardEvent(16, 42, kKeyEventKeyUp); },
       R"({"t":0,"op":"key","vk":16,"scan":42,"up":true})"},
      {[](SimDesktop& d) { d.TypeUnicode(u"\U0001F600"); },
       "{\"t\":0,\"op\":\"char\",\"text\":\"\xF0\x9F\x98\x80\"}"},
      {[](SimDesktop& d) { d.MouseEvent(kMouseMove | kMouseAbsolute, 100, 200, 0); },
       R"({"t":0,"op":"mouse","flags":32769,"x":100,"y":200,"data":0})"},
      {[](SimDesktop& d) { d.MouseEvent(kMouseWheel, 0, 0, -120); },
       R"({"t":0,"op":"mouse","flags":2048,"x":0,"y":0,"data":-120})"},
      {[](SimDesktop& d) { d.SetCursorPos(5, 6); }, R"({"t":0,"op":"cursor","x":5,"y":6})"},
      {[](SimDesktop& d) {
         d.CreateProgressWindow();
         d.SetProgressLine(kProgressRepeatLine, u"Repeat 3 times, current 1");
       },
       R"({"t":0,"op":"progress","action":"create","x":0,"y":0})"
       "\n"
       R"({"t":0,"op":"line","line":"repeat","text":"Repeat 3 times, current 1"})"},
      {[](SimDesktop& d) { d.RegisterHotkey(1, kModShift, 113); },
       R"({"t":0,"op":"hotkey","id":1,"vk":113,"mods":4,"ok":true})"},
      {[](SimDesktop& d) { d.MessageBox(u"Hi \"there\"", u"Korvane", 0x40040); },
       R"({"t":0,"op":"message_box","text":"Hi \"there\"","caption":"Korvane","style":262208,"answer":1})"},
      {[](SimDesktop& d) {
         std::u16string v = u"pre";
         d.InputBox(u"Korvane", u"Name:", &v);
       },
       R"({"t":0,"op":"input_box","caption":"Korvane","prompt":"Name:","value":"pre","answer":"pre"})"},
      {[](SimDesktop& d) {
         d.SetSystemExitHandler([] {});
         d.ExitWindows(kExitLogoff | kExitForce, 0x80020003);
       },
       R"({"t":0,"op":"exit_system","mode":0})"},
      {[](SimDesktop& d) { d.ShellOpen(u"open", u"notes.txt", u"-x", kShowDefault5); },
       R"({"t":0,"op":"shell","verb":"open","file":"notes.txt","params":"-x","show":5})"},
      {[](SimDesktop& d) { d.SetClipboardText(u"clip"); },
       R"({"t":0,"op":"clipboard","text":"clip"})"},
      {[](SimDesktop& d) { d.EndProcesses(u"notepad.exe"); },
       R"({"t":0,"op":"taskkill","name":"notepad.exe"})"},
      {[](SimDesktop& d) {
         d.Sleep(1234);
         d.TraceEnd(3);
         d.SetCursorPos(1, 1);  // after the end nothing more is written
         d.TraceEnd(4);
       },
       R"({"t":1234,"op":"end","code":3})"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    SimDesktop d;
    d.SetTraceStream(&out);
    d.KeepTrace(true);
    c.act(d);
    EXPECT_EQ(out.str(), c.line + "\n");
    // The kept objects are the same records.
    std::istringstream lines(out.str());
    std::string line;
    size_t i = 0;
    while (std::getline(lines, line)) {
      ASSERT_LT(i, d.trace().size());
      EXPECT_EQ(json::parse(line), d.trace()[i++]);
    }
    EXPECT_EQ(i, d.trace().size());
  }
}

TEST(SimTraceTest, LinesCarryTheVirtualTimeAndWindowRecords) {
  std::ostringstream out;
  SimDesktop d(Parse(R"({"windows": [{"title": "Note"}]})"));
  d.SetTraceStream(&out);
  d.Sleep(15);
  for (int i = 0; i < 150; ++i) d.TickCount();  // 1.5 ms more
  d.SetForegroundWindow(d.TopLevelWindows()[0]);
  d.PostCloseWindow(d.TopLevelWindows()[0]);
  uint32_t error = 0;
  d.CopyFile(u"/nonexistent/a", u"/nonexistent/b", false, &error);  // files are not traced
  d.CreateProgressWindow();
  d.ShowProgressWindow(true);
  d.MoveProgressWindow(10, 20);
  d.DestroyProgressWindow();
  EXPECT_EQ(out.str(),
            "{\"t\":16,\"op\":\"window\",\"action\":\"activate\",\"title\":\"Note\"}\n"
            "{\"t\":16,\"op\":\"window\",\"action\":\"close\",\"title\":\"Note\"}\n"
            "{\"t\":16,\"op\":\"progress\",\"action\":\"create\",\"x\":0,\"y\":0}\n"
            "{\"t\":16,\"op\":\"progress\",\"action\":\"show\",\"x\":0,\"y\":0}\n"
            "{\"t\":16,\"op\":\"progress\",\"action\":\"move\",\"x\":10,\"y\":20}\n"
            "{\"t\":16,\"op\":\"progress\",\"action\":\"destroy\",\"x\":10,\"y\":20}\n");
}

TEST(SimTraceTest, ShutdownAndInputRecordsHoldTheirAnswers) {
  std::ostringstream out;
  SimDesktop d(Parse(R"({"answers": {"input_box": [null], "shutdown_dialog": ["cancel"]}})"));
  d.SetTraceStream(&out);
  std::u16string v = u"x";
  d.InputBox(u"", u"Prompt", &v);
  Countdown c;
  c.d = &d;
  c.seconds = 60;
  d.RunShutdownDialog(u"Logoff", 60, c);
  EXPECT_EQ(out.str(),
            "{\"t\":0,\"op\":\"input_box\",\"caption\":\"\",\"prompt\":\"Prompt\",\"value\":\"x\","
            "\"answer\":null}\n"
            "{\"t\":0,\"op\":\"shutdown_dialog\",\"action\":\"Logoff\",\"seconds\":60,"
            "\"outcome\":\"cancel\"}\n");
}

// --- Other desktop facts ---

TEST(SimDesktopTest, ScenarioFactsAndClipboard) {
  SimDesktop d(Parse(R"({"screen": {"width": 1366, "height": 768, "bpp": 16},
                         "work_area": [0, 0, 1366, 728], "cursor": [5000, 7],
                         "swapped_buttons": true, "clipboard": "start"})"));
  EXPECT_EQ(d.ScreenWidth(), 1366);
  EXPECT_EQ(d.ScreenHeight(), 768);
  EXPECT_EQ(d.ScreenBitsPerPixel(), 16);
  Rect area;
  ASSERT_TRUE(d.GetWorkArea(&area));
  EXPECT_EQ(area, (Rect{0, 0, 1366, 728}));
  Point p;
  d.GetCursorPos(&p);
  EXPECT_EQ(p, (Point{1365, 7}));
  EXPECT_TRUE(d.MouseButtonsSwapped());
  int32_t major = 0, minor = -1;
  d.OsVersion(&major, &minor);
  EXPECT_EQ(major, 10);
  EXPECT_EQ(minor, 0);
  std::u16string text;
  ASSERT_TRUE(d.GetClipboardText(&text));
  EXPECT_EQ(text, u"start");
  ASSERT_TRUE(d.SetClipboardText(u"next"));
  ASSERT_TRUE(d.GetClipboardText(&text));
  EXPECT_EQ(text, u"next");
  EXPECT_GT(d.ShellOpen(u"open", u"https://example.com", u"", 1), 32);
  EXPECT_TRUE(d.EnableShutdownPrivilege());
}

// --- Files and libraries on the real system ---

TEST(SimFilesTest, CopyAndDeleteGiveWindowsErrorCodes) {
  TempDir dir;
  SimDesktop d;
  auto u = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
  WriteFile(dir / "a.txt", "alpha");
  WriteFile(dir / "b.txt", "beta");
  uint32_t error = 0;

  EXPECT_TRUE(d.CopyFile(u(dir / "a.txt"), u(dir / "c.txt"), false, &error));
  EXPECT_EQ(ReadFile(dir / "c.txt"), "alpha");
  EXPECT_FALSE(d.CopyFile(u(dir / "a.txt"), u(dir / "b.txt"), false, &error));
  EXPECT_EQ(error, 80u);
  EXPECT_EQ(ReadFile(dir / "b.txt"), "beta");
  EXPECT_TRUE(d.CopyFile(u(dir / "a.txt"), u(dir / "b.txt"), true, &error));
  EXPECT_EQ(ReadFile(dir / "b.txt"), "alpha");
  // Onto itself: refused, and the file keeps its content.
  EXPECT_FALSE(d.CopyFile(u(dir / "a.txt"), u(dir / "a.txt"), true, &error));
  EXPECT_EQ(error, 32u);
  EXPECT_EQ(ReadFile(dir / "a.txt"), "alpha");

  struct Case {
    std::string from, to;
    uint32_t error;
  };
  const Case copies[] = {
      {dir / "missing.txt", dir / "x.txt", 2},
      {dir / "nofolder/missing.txt", dir / "x.txt", 3},
      {dir / "a.txt", dir / "nofolder/x.txt", 3},
      {dir / "a.txt/inner", dir / "x.txt", 3},
      {dir.path(), dir / "x.txt", 5},
      {dir / "a.txt", dir.path(), 5},
  };
  for (const Case& c : copies) {
    error = 0;
    EXPECT_FALSE(d.CopyFile(u(c.from), u(c.to), true, &error)) << c.from << " -> " << c.to;
    EXPECT_EQ(error, c.error) << c.from << " -> " << c.to;
  }
  EXPECT_FALSE(d.PathExists(u(dir / "x.txt")));

  EXPECT_TRUE(d.DeleteFile(u(dir / "c.txt"), &error));
  EXPECT_FALSE(d.PathExists(u(dir / "c.txt")));
  const Case deletes[] = {
      {dir / "c.txt", "", 2},
      {dir / "nofolder/c.txt", "", 3},
      {dir.path(), "", 5},
  };
  for (const Case& c : deletes) {
    error = 0;
    EXPECT_FALSE(d.DeleteFile(u(c.from), &error)) << c.from;
    EXPECT_EQ(error, c.error) << c.from;
  }
  if (::geteuid() != 0) {
    fs::create_directory(dir / "locked");
    WriteFile(dir / "locked/f", "x");
    ::chmod((dir / "locked").c_str(), 0500);
    EXPECT_FALSE(d.DeleteFile(u(dir / "locked/f"), &error));
    EXPECT_EQ(error, 5u);
    EXPECT_FALSE(d.CopyFile(u(dir / "a.txt"), u(dir / "locked/g"), false, &error));
    EXPECT_EQ(error, 5u);
    ::chmod((dir / "locked").c_str(), 0700);
  }
}

TEST(SimFilesTest, ListFilesMatchesRegularFilesInNameOrder) {
  TempDir dir;
  SimDesktop d;
  for (const char* name : {"b.plx", "a.plx", "c.txt", "a.PLX", ".plx", "ab.plx.bak", "x"}) {
    WriteFile(dir / name, "");
  }
  fs::create_directory(dir / "dir.plx");
  const std::u16string folder(dir.path().begin(), dir.path().end());
  struct Case {
    std::u16string pattern;
    std::vector<std::u16string> names;
  };
  const Case cases[] = {
      {u"*.plx", {u".plx", u"a.plx", u"b.plx"}},
      {u"?.plx", {u"a.plx", u"b.plx"}},
      {u"*", {u".plx", u"a.PLX", u"a.plx", u"ab.plx.bak", u"b.plx", u"c.txt", u"x"}},
      {u"*.plx*", {u".plx", u"a.plx", u"ab.plx.bak", u"b.plx"}},
      {u"x", {u"x"}},
      {u"", {}},
      {u"*a*b*c*d*e*f*g*h*i*j*k*", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d.ListFiles(folder, c.pattern), c.names)
        << std::string(c.pattern.begin(), c.pattern.end());
  }
  EXPECT_TRUE(d.ListFiles(folder + u"/missing", u"*").empty());
}

TEST(SimFilesTest, ProgramPathAppDataAndLibraries) {
  SimDesktop d;
  const std::u16string program = d.ProgramPath();
  EXPECT_TRUE(d.PathExists(program));
  EXPECT_NE(program.find(u"runvex_sim_tests"), std::u16string::npos);
  EXPECT_FALSE(d.PathExists(u""));

  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/xdg-here");
    EXPECT_EQ(d.AppDataFolder(), u"/tmp/xdg-here");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    if (const char* home = std::getenv("HOME")) {
      EXPECT_EQ(d.AppDataFolder(), base::Utf8ToUtf16(std::string(home) + "/.config"));
    }
  }

  EXPECT_EQ(d.LoadLibrary(u""), nullptr);
  EXPECT_EQ(d.LoadLibrary(u"/nonexistent/libnothing.so"), nullptr);
  EXPECT_EQ(d.LibrarySymbol(nullptr, "malloc"), nullptr);
  void* libm = d.LoadLibrary(u"libm.so.6");
  ASSERT_NE(libm, nullptr);
  auto cosine = reinterpret_cast<double (*)(double)>(d.LibrarySymbol(libm, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(d.LibrarySymbol(libm, "no_such_symbol_here"), nullptr);
  d.FreeLibrary(libm);
  d.FreeLibrary(nullptr);
}

}  // namespace
}  // namespace runvex::platform::sim
