// The screen: pictures that come and go with the clock, clipping, low depths and recomposition.
#include "platform/sim/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/picture.h"
#include "platform/posix/posix_test_util.h"
#include "platform/sim/sim_test_util.h"

namespace runvex::platform::sim {
namespace {

using posix::testing::TempDir;
using testing::Parse;
using testing::PixelAt;
using testing::SolidBmp;
using testing::WriteFile;

TEST(SimScreenTest, PicturesAppearAndVanishWithTime) {
  TempDir dir;
  WriteFile(dir / "red.bmp", SolidBmp(4, 3, 0xFF0000, 0x00FF00));
  WriteFile(dir / "blue.bmp", SolidBmp(2, 2, 0x0000FF, 0x0000FF));
  Scenario s = Parse(R"({"screen": {"width": 20, "height": 10, "fill": "#808080"},
    "pictures": [{"bmp": ")" + dir / "red.bmp" + R"(", "x": 5, "y": 2, "from": 100, "until": 300},
                 {"bmp": ")" + dir / "blue.bmp" + R"(", "x": 7, "y": 3, "from": 200}]})");
  VirtualClock clock(s);
  Screen screen(clock, s, s.pictures);

  ScreenImage img = screen.CaptureScreen();
  ASSERT_EQ(img.width, 20);
  ASSERT_EQ(img.height, 10);
  ASSERT_EQ(img.bits_per_pixel, 32);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(PixelAt(img, x, y), 0x808080u) << x << "," << y;

  clock.Sleep(100);
  img = screen.CaptureScreen();
  EXPECT_EQ(PixelAt(img, 5, 2), 0x00FF00u);  // the marker pixel sits at the picture's origin
  EXPECT_EQ(PixelAt(img, 8, 4), 0xFF0000u);
  EXPECT_EQ(PixelAt(img, 9, 4), 0x808080u);
  EXPECT_EQ(PixelAt(img, 5, 5), 0x808080u);
  EXPECT_EQ(PixelAt(img, 4, 2), 0x808080u);

  clock.Sleep(100);  // t = 200: the blue one on top of the red one, later in the list
  img = screen.CaptureScreen();
  EXPECT_EQ(PixelAt(img, 7, 3), 0x0000FFu);
  EXPECT_EQ(PixelAt(img, 8, 4), 0x0000FFu);
  EXPECT_EQ(PixelAt(img, 6, 3), 0xFF0000u);

  clock.Sleep(100);  // t = 300: red gone (until is exclusive)
  img = screen.CaptureScreen();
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
  VirtualClock clock(s);
  Screen screen(clock, s, s.pictures);
  ScreenImage img = screen.CaptureScreen();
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
    VirtualClock clock(s);
    Screen screen(clock, s, s.pictures);
    EXPECT_EQ(screen.ScreenBitsPerPixel(), bpp);
    ScreenImage img = screen.CaptureScreen();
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

// A scenario made in code is not checked by the reader: a size outside 1..16384 is clamped and
// a depth other than 8 or 16 is taken as 32, so the framebuffer stays bounded.
TEST(SimScreenTest, SizeAndDepthOutsideTheRangeAreClamped) {
  Scenario s;
  s.width = 0;
  s.height = 100'000;
  s.bpp = 24;
  s.work_area.reset();
  VirtualClock clock(s);
  Screen screen(clock, s, {});
  EXPECT_EQ(screen.ScreenWidth(), 1);
  EXPECT_EQ(screen.ScreenHeight(), 16384);
  EXPECT_EQ(screen.ScreenBitsPerPixel(), 32);
  Rect area;
  ASSERT_TRUE(screen.GetWorkArea(&area));
  EXPECT_EQ(area, (Rect{0, 0, 1, 16384}));
  ScreenImage img = screen.CaptureScreen();
  EXPECT_EQ(img.width, 1);
  EXPECT_EQ(img.height, 16384);
  EXPECT_EQ(img.bits_per_pixel, 32);
  EXPECT_EQ(PixelAt(img, 0, 16383), 0xFFFFFFu);
}

TEST(SimScreenTest, UnchangedScreenIsNotComposedAgain) {
  TempDir dir;
  WriteFile(dir / "p.bmp", SolidBmp(2, 2, 0xFF0000, 0xFF0000));
  Scenario s = Parse(R"({"screen": {"width": 8, "height": 8},
    "pictures": [{"bmp": ")" + dir / "p.bmp" + R"(", "from": 1000}]})");
  VirtualClock clock(s);
  Screen screen(clock, s, s.pictures);
  // A mark scribbled into the capture survives the next capture only if the screen was not
  // composed again.
  uint8_t* first = const_cast<uint8_t*>(screen.CaptureScreen().bytes);
  first[4] = 0x5A;
  clock.Sleep(500);
  ScreenImage img = screen.CaptureScreen();
  EXPECT_EQ(img.bytes[4], 0x5A);
  clock.Sleep(500);
  img = screen.CaptureScreen();
  EXPECT_EQ(PixelAt(img, 0, 0), 0xFF0000u);
  EXPECT_EQ(PixelAt(img, 1, 0), 0xFF0000u);
  EXPECT_EQ(PixelAt(img, 2, 0), 0xFFFFFFu);
}

}  // namespace
}  // namespace runvex::platform::sim
