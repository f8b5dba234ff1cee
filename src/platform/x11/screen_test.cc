// gtest first: Xlib's macros (None, Bool, ...) break its headers.
#include <gtest/gtest.h>

#include "platform/x11/screen.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/x11/x11_test_util.h"

namespace runvex::platform::x11 {
namespace {

// --- Conversion of X image layouts, no server needed ---

struct Layout {
  const char* name;
  int bits_per_pixel;
  int depth;
  int byte_order;
  // All three are 0 for an indexed visual, whose pixel values are places in a palette.
  unsigned long red, green, blue;
  int pad;  // extra bytes at the end of each row
};

// Writes pixel values the way the layout stores them.
std::vector<uint8_t> Encode(const Layout& l, int width, const std::vector<unsigned long>& pixels,
                            int* bytes_per_line) {
  const int bytes = l.bits_per_pixel / 8;
  *bytes_per_line = width * bytes + l.pad;
  // `pixels` must hold whole rows: a partial last row is rounded away here, and the loop below
  // would then write past the end of `data`.
  const int height = int(pixels.size()) / width;
  // The 0xEE filler survives only in the row padding, so padding that leaks into a converted image
  // shows up as a wrong byte instead of passing for a 0.
  std::vector<uint8_t> data(size_t(*bytes_per_line) * height, 0xEE);
  for (size_t i = 0; i < pixels.size(); ++i) {
    // With 3 pixels of 4 bytes and 8 bytes of padding a row takes 20 bytes, so pixel 4 (row 1,
    // column 1) starts at 20 + 4 = 24.
    uint8_t* p = &data[(i / width) * *bytes_per_line + (i % width) * bytes];
    for (int b = 0; b < bytes; ++b) {
      // 0x8410 in two bytes takes shifts 0 and 8 for LSBFirst, giving 10 84, and shifts 8 and 0
      // for MSBFirst, giving 84 10.
      const int shift = l.byte_order == LSBFirst ? 8 * b : 8 * (bytes - 1 - b);
      p[b] = uint8_t(pixels[i] >> shift);
    }
  }
  return data;
}

// The image borrows the vector's bytes, so `data` must outlive it and keep its size. Its function
// pointers stay null because XInitImage is not called, which rules out XGetPixel and XDestroyImage
// on it.
XImage ImageOf(const Layout& l, int width, int height, std::vector<uint8_t>& data, int bytes_per_line) {
  XImage image{};
  image.width = width;
  image.height = height;
  image.format = ZPixmap;
  image.data = reinterpret_cast<char*>(data.data());
  image.byte_order = l.byte_order;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = l.byte_order;
  image.bitmap_pad = 32;
  image.depth = l.depth;
  image.bytes_per_line = bytes_per_line;
  image.bits_per_pixel = l.bits_per_pixel;
  image.red_mask = l.red;
  image.green_mask = l.green;
  image.blue_mask = l.blue;
  return image;
}

struct ConversionCase {
  Layout layout;
  // The form asked for, not the layout's own: "565 widened" stores 16 bits a pixel and asks for
  // 32.
  int32_t bits;
  std::vector<unsigned long> pixels;  // 3 wide
  std::vector<uint8_t> expected;      // the capture's bytes
  bool direct;                        // usable without a copy
};

// Each layout goes through both functions. The ones marked direct are converted too, so
// ConvertImage has to give the right bytes even where a capture could skip the copy.
TEST(ScreenConvert, LayoutsBecomeTheCaptureForm) {
  // The indexed case reads this: pixel 1 gives 0x123456, stored as 56 34 12 00, and pixel 7 lies
  // past the three entries. Layouts with masks get the palette as well and must ignore it.
  const std::vector<uint32_t> palette = {0x000000, 0x123456, 0xFF8000};
  const std::vector<ConversionCase> cases = {
      {{"32 LSB", 32, 24, LSBFirst, 0xFF0000, 0xFF00, 0xFF, 0},
       32,
       {0x123456, 0xFF0000, 0x0000FF},
       {0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00},
       true},
      {{"32 LSB padded rows", 32, 24, LSBFirst, 0xFF0000, 0xFF00, 0xFF, 8},
       32,
       {0x123456, 0xFF0000, 0x0000FF, 0x00FF00, 0xABCDEF, 0x010203},
       {0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00,
        0x00, 0xFF, 0x00, 0x00, 0xEF, 0xCD, 0xAB, 0x00, 0x03, 0x02, 0x01, 0x00},
       false},
      {{"32 MSB", 32, 24, MSBFirst, 0xFF0000, 0xFF00, 0xFF, 0},
       32,
       {0x123456, 0xFF0000, 0x0000FF},
       {0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00},
       false},
      {{"32 blue high", 32, 24, LSBFirst, 0xFF, 0xFF00, 0xFF0000, 0},
       32,
       {0x563412, 0x0000FF, 0xFF0000},
       {0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00},
       false},
      {{"24 packed", 24, 24, LSBFirst, 0xFF0000, 0xFF00, 0xFF, 3},
       32,
       {0x123456, 0xFF0000, 0x0000FF},
       {0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00},
       false},
      {{"565 LSB kept", 16, 16, LSBFirst, 0xF800, 0x07E0, 0x001F, 0},
       16,
       {0xF800, 0x07E0, 0x8410},
       {0x00, 0xF8, 0xE0, 0x07, 0x10, 0x84},
       true},
      {{"565 MSB kept", 16, 16, MSBFirst, 0xF800, 0x07E0, 0x001F, 2},
       16,
       {0xF800, 0x07E0, 0x8410},
       {0x00, 0xF8, 0xE0, 0x07, 0x10, 0x84},
       false},
      // 16 of 31 and 32 of 63 widen to 132 and 130 (rounded), full channels to 255.
      {{"565 widened", 16, 16, LSBFirst, 0xF800, 0x07E0, 0x001F, 0},
       32,
       {0xF800, 0x07E0, 0x8410},
       {0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x84, 0x82, 0x84, 0x00},
       false},
      {{"555", 16, 15, LSBFirst, 0x7C00, 0x03E0, 0x001F, 0},
       32,
       {0x7C00, 0x03E0, 0x001F},
       {0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},
       false},
      // Values past the colour map's end read black.
      {{"indexed", 8, 8, LSBFirst, 0, 0, 0, 1},
       32,
       {1, 2, 7},
       {0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00},
       false},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.layout.name);
    int bpl = 0;
    std::vector<uint8_t> data = Encode(c.layout, 3, c.pixels, &bpl);
    const XImage image = ImageOf(c.layout, 3, int(c.pixels.size()) / 3, data, bpl);
    EXPECT_EQ(IsCaptureForm(image, c.bits), c.direct);
    std::vector<uint8_t> out;
    // A refusal returns from the test, because comparing `out` would mean nothing then; the
    // layouts after it are not run.
    ASSERT_TRUE(ConvertImage(image, c.bits, palette, &out));
    EXPECT_EQ(out, c.expected);
  }
}

TEST(ScreenConvert, RefusesLayoutsItCannotRead) {
  const Layout l555{"555", 16, 15, LSBFirst, 0x7C00, 0x03E0, 0x001F, 0};
  const Layout indexed{"indexed", 8, 8, LSBFirst, 0, 0, 0, 0};
  const Layout mono{"1 bit", 8, 1, LSBFirst, 0, 0, 0, 0};
  int bpl = 0;
  std::vector<uint8_t> out;
  std::vector<uint8_t> d1 = Encode(l555, 3, {1, 2, 3}, &bpl);
  // The same layout converts to 32 bits in the test above, so it is the 16-bit form alone that is
  // refused here.
  EXPECT_FALSE(ConvertImage(ImageOf(l555, 3, 1, d1, bpl), 16, {}, &out)) << "555 is not 5-6-5";
  std::vector<uint8_t> d2 = Encode(indexed, 3, {1, 2, 3}, &bpl);
  EXPECT_FALSE(ConvertImage(ImageOf(indexed, 3, 1, d2, bpl), 32, {}, &out)) << "no masks, no palette";
  // The layout says 8 bits so that the helpers can work in whole bytes; the next line lowers it to
  // 1. A palette is passed so that the pixel size is the only ground left for refusing.
  XImage one_bit = ImageOf(mono, 3, 1, d2, bpl);
  one_bit.bits_per_pixel = 1;
  EXPECT_FALSE(ConvertImage(one_bit, 32, {0, 0xFFFFFF}, &out));
  // Three pixels of 16 bits need 6 bytes a row, and this image claims 4.
  XImage short_rows = ImageOf(l555, 3, 1, d1, 4);
  EXPECT_FALSE(ConvertImage(short_rows, 32, {}, &out)) << "rows shorter than their pixels";
}

// --- On the display ---

using testing::Player;
using testing::PollFor;
using testing::Shell;
using testing::TestDisplay;
using testing::XpropNumbers;

// Fixture for tests against a running X server. The Screen under test works on Player()'s
// connection, while the fixture draws and checks through TestDisplay(), so the expected picture
// does not come from the code being tested. The parameter is the Screen's `use_shared_memory`.
class ScreenLive : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (Player() == nullptr) GTEST_SKIP() << "no X display";
    test_ = TestDisplay();
    ASSERT_NE(test_, nullptr);
  }
  void TearDown() override {
    // googletest runs TearDown after a skipped or failed SetUp too, and `test_` is still null
    // then.
    if (test_) {
      for (Window w : windows_) XDestroyWindow(test_, w);
      XSync(test_, True);  // events of this test's windows are not the next one's
    }
  }

  unsigned long Pixel(uint32_t rgb) {
    XColor c{};
    // Multiplying by 257 repeats the byte in both halves of X's 16-bit channel: 0x12 becomes
    // 0x1212, and 0xFF becomes 0xFFFF, full intensity.
    c.red = uint16_t(((rgb >> 16) & 0xFF) * 257);
    c.green = uint16_t(((rgb >> 8) & 0xFF) * 257);
    c.blue = uint16_t((rgb & 0xFF) * 257);
    XAllocColor(test_, DefaultColormap(test_, DefaultScreen(test_)), &c);
    return c.pixel;
  }

  // An override-redirect patch of one colour: no window manager moves or decorates it.
  Window Patch(int x, int y, int w, int h, uint32_t rgb) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    // The server paints the background by itself, so the patch shows its colour without any Expose
    // handling.
    a.background_pixel = Pixel(rgb);
    const Window win = XCreateWindow(test_, DefaultRootWindow(test_), x, y, unsigned(w), unsigned(h), 0,
                                     CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(test_, win);
    // Waits until the server has carried out the requests. The capture travels over another
    // connection and could otherwise be served before the patch is mapped.
    XSync(test_, False);
    windows_.push_back(win);
    return win;
  }

  // The colour the server holds for a pixel value, 8 bits a channel.
  uint32_t ColourOf(unsigned long pixel) {
    // XQueryColor costs a round trip and a frame comparison can ask about every pixel, so each
    // distinct value is queried once and then remembered for the rest of the test.
    auto it = colours_.find(pixel);
    if (it != colours_.end()) return it->second;
    XColor c{};
    c.pixel = pixel;
    XQueryColor(test_, DefaultColormap(test_, DefaultScreen(test_)), &c);
    const uint32_t rgb = (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8);
    colours_[pixel] = rgb;
    return rgb;
  }

  Display* test_ = nullptr;
  std::vector<Window> windows_;
  std::map<unsigned long, uint32_t> colours_;
};

// Relies on rows without padding, as a capture has them. The bytes must not be null and the point
// must lie inside the image, since nothing is checked here.
uint32_t CapturedRgb(const ScreenImage& s, int x, int y) {
  const uint8_t* p = s.bytes + (size_t(y) * s.width + x) * (s.bits_per_pixel / 8);
  if (s.bits_per_pixel == 16) {
    const unsigned v = p[0] | (p[1] << 8);
    // Adding max / 2 rounds to the nearest value: 3 of 31 gives (765 + 15) / 31 = 25, where plain
    // division would give 24.
    auto widen = [](unsigned v, unsigned max) { return (v * 255 + max / 2) / max; };
    return (widen(v >> 11, 31) << 16) | (widen((v >> 5) & 63, 63) << 8) | widen(v & 31, 31);
  }
  return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

// Compares channel by channel, because the difference of the whole numbers misleads: 0x0100FF and
// 0x010100 are 1 apart as numbers but 255 apart in blue. A slack of 0 asks for equality.
bool Near(uint32_t a, uint32_t b, int slack) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > slack) return false;
  }
  return true;
}

TEST_P(ScreenLive, CapturesWhatTheServerShows) {
  Screen screen(*Player(), GetParam());
  const int depth = DefaultDepth(test_, DefaultScreen(test_));
  const int32_t bits = screen.ScreenBitsPerPixel();
  // Only depth 16 is handed out as 16 bits; a 15-bit screen is widened to 32.
  EXPECT_EQ(bits, depth == 16 ? 16 : 32);

  // Colours whose bytes all differ, so a swapped byte order shows.
  struct Spot {
    int x, y;
    uint32_t rgb;
  };
  // The last patch covers 1900 to 1919 and 1060 to 1079, the bottom right corner of a 1920x1080
  // screen, so an error that builds up along the rows shows there.
  const std::vector<Spot> spots = {{100, 120, 0x123456}, {400, 120, 0xFF0000}, {700, 120, 0x00FF00},
                                   {100, 500, 0x0000FF}, {1900, 1060, 0xC08040}};
  for (const Spot& s : spots) Patch(s.x, s.y, 20, 20, s.rgb);
  // An exact colour needs 8 bits a channel; other depths hold the nearest they can.
  const int slack = depth >= 24 ? 0 : 40;

  // Every pixel against the server's own image, read on another connection and decoded by
  // Xlib: catches row strides and offsets anywhere in the frame. Gives the first differing
  // pixel, or -1.
  auto first_difference = [&](const ScreenImage& image) -> long {
    XImage* reference = XGetImage(test_, DefaultRootWindow(test_), 0, 0, unsigned(image.width),
                                  unsigned(image.height), AllPlanes, ZPixmap);
    // An unreadable reference counts as a difference at pixel 0, so the poll tries again instead
    // of passing without a comparison.
    if (reference == nullptr) return 0;
    long found = -1;
    for (int y = 0; y < image.height && found < 0; ++y) {
      for (int x = 0; x < image.width && found < 0; ++x) {
        const unsigned long pixel = XGetPixel(reference, x, y);
        bool same;
        if (bits == 16) {
          const uint8_t* p = image.bytes + (size_t(y) * image.width + x) * 2;
          // A 16-bit capture keeps the server's own pixel values, so they are compared raw, with
          // no rounding to allow for.
          same = unsigned(p[0] | (p[1] << 8)) == pixel;
        } else {
          same = Near(CapturedRgb(image, x, y), ColourOf(pixel), depth >= 24 ? 0 : 1);
        }
        if (!same) found = long(y) * image.width + x;
      }
    }
    XDestroyImage(reference);
    return found;
  };

  // The window manager may still be restacking after earlier tests: keep the patches on top
  // until the screen holds still.
  ScreenImage image;
  // Stays -1 until a frame gets as far as the full comparison, so a failure message ending in
  // "-1,0" means that the patches themselves never showed.
  long difference = -1;
  ASSERT_TRUE(PollFor([&] {
    for (Window w : windows_) XRaiseWindow(test_, w);
    XSync(test_, False);
    image = screen.CaptureScreen();
    if (image.bytes == nullptr) return false;
    // The patch centres are tested first because they are cheap; the full comparison reads the
    // whole screen a second time.
    for (const Spot& s : spots) {
      if (!Near(CapturedRgb(image, s.x + 10, s.y + 10), s.rgb, slack)) return false;
    }
    difference = first_difference(image);
    return difference < 0;
  })) << "the capture never showed the patches and the server's image: " << [&] {
    std::stringstream text;
    if (image.bytes) {
      for (const Spot& s : spots) text << std::hex << s.rgb << "->" << CapturedRgb(image, s.x + 10, s.y + 10) << " ";
      text << std::dec << "first difference at " << difference % image.width << "," << difference / image.width;
    }
    return text.str();
  }();
  // Asked after a capture, since the shared segment does not exist before the first one. For the
  // false parameter it proves that the plain path was really taken.
  EXPECT_EQ(screen.using_shared_memory(), GetParam()) << "Xvfb offers MIT-SHM locally";

  EXPECT_EQ(image.width, DisplayWidth(test_, DefaultScreen(test_)));
  EXPECT_EQ(image.height, DisplayHeight(test_, DefaultScreen(test_)));
  EXPECT_EQ(image.bits_per_pixel, bits);
  for (const Spot& s : spots) {
    // Offsets 0 and 19 are the first and last pixels of a 20-pixel patch, so a shift by a single
    // pixel in either direction fails.
    for (auto [dx, dy] : {std::pair{0, 0}, {19, 0}, {0, 19}, {19, 19}}) {
      EXPECT_TRUE(Near(CapturedRgb(image, s.x + dx, s.y + dy), s.rgb, slack))
          << std::hex << CapturedRgb(image, s.x + dx, s.y + dy) << " at " << std::dec << s.x + dx
          << "," << s.y + dy;
    }
    EXPECT_FALSE(Near(CapturedRgb(image, s.x + 20, s.y), s.rgb, 0)) << "patch ends at its edge";
  }
  if (depth >= 24) {
    // Looks at the bytes of the 0x123456 patch directly, so the order is also checked without
    // going through CapturedRgb.
    const uint8_t* p = image.bytes + (size_t(120) * image.width + 100) * 4;
    EXPECT_EQ(p[0], 0x56);  // blue first
    EXPECT_EQ(p[1], 0x34);
    EXPECT_EQ(p[2], 0x12);
  }

}

TEST_P(ScreenLive, CaptureBytesStayUntilTheNextCapture) {
  Screen screen(*Player(), GetParam());
  Patch(50, 50, 10, 10, 0xFFFFFF);
  ScreenImage first;
  ASSERT_TRUE(PollFor([&] {
    first = screen.CaptureScreen();
    // White needs no slack even at 5-6-5: full channels of 31 and 63 both widen to exactly 255.
    return first.bytes && Near(CapturedRgb(first, 55, 55), 0xFFFFFF, 0);
  }));
  // Copied before the second capture, which may reuse the memory that `first.bytes` points to. The
  // comparison below needs the screen to hold still between the two.
  const std::vector<uint8_t> copy(first.bytes,
                                  first.bytes + size_t(first.width) * first.height * first.bits_per_pixel / 8);
  const ScreenImage second = screen.CaptureScreen();
  ASSERT_NE(second.bytes, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(second.bytes, second.bytes + copy.size()), copy);
}

// The size is read once and then followed through the root window's ConfigureNotify: a capture
// made right after the screen changed its size, with no pump between, has the new size and
// shows what is there.
TEST_P(ScreenLive, CaptureFollowsTheScreenSize) {
  if (Shell("command -v xrandr").empty()) GTEST_SKIP() << "no xrandr";
  Screen screen(*Player(), GetParam());
  const ScreenImage first = screen.CaptureScreen();
  ASSERT_NE(first.bytes, nullptr);
  const int w = first.width, h = first.height;
  // The destructor puts the size back when an ASSERT leaves the test early, so later tests do not
  // run on the smaller screen. After a full run it merely repeats the last resize.
  struct Restore {
    int w, h;
    ~Restore() { Shell("xrandr --fb " + std::to_string(w) + "x" + std::to_string(h) + " 2>&1"); }
  } restore{w, h};
  // Xvfb refuses to fit its output to the smaller screen (xrandr says so) but resizes the root.
  Shell("xrandr --fb " + std::to_string(w - 320) + "x" + std::to_string(h - 180) + " 2>&1");
  // The patch ends at w - 340 + 20 = w - 320 and h - 200 + 20 = h - 180, so it fills the bottom
  // right corner of the shrunken screen.
  Patch(w - 340, h - 200, 20, 20, 0x00FF00);
  const ScreenImage small = screen.CaptureScreen();
  ASSERT_NE(small.bytes, nullptr);
  EXPECT_EQ(small.width, w - 320);
  EXPECT_EQ(small.height, h - 180);
  EXPECT_EQ(screen.ScreenWidth(), w - 320);
  EXPECT_EQ(screen.ScreenHeight(), h - 180);
  EXPECT_TRUE(Near(CapturedRgb(small, w - 330, h - 190), 0x00FF00, 8));

  Shell("xrandr --fb " + std::to_string(w) + "x" + std::to_string(h) + " 2>&1");
  // Growing is checked as well as shrinking: storage sized for the smaller screen cannot hold this
  // frame.
  const ScreenImage full = screen.CaptureScreen();
  ASSERT_NE(full.bytes, nullptr);
  EXPECT_EQ(full.width, w);
  EXPECT_EQ(full.height, h);
  EXPECT_EQ(screen.ScreenWidth(), w);
}

// Runs every TEST_P twice, under names such as
// Paths/ScreenLive.CaptureFollowsTheScreenSize/GetImage.
INSTANTIATE_TEST_SUITE_P(Paths, ScreenLive, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "SharedMemory" : "GetImage"; });

// Borrows ScreenLive's set-up for tests that need one run only. They are TEST_F, so they must not
// call GetParam(), which has no value there.
class ScreenDesktop : public ScreenLive {};

TEST_F(ScreenDesktop, SizeMatchesTheDisplay) {
  Screen screen(*Player());
  // "1920 1080" from an independent tool.
  std::stringstream geometry(Shell("xdotool getdisplaygeometry"));
  int w = 0, h = 0;
  geometry >> w >> h;
  // Without output from the tool `w` is 0, and the test stops here rather than comparing with a
  // size nobody reported.
  ASSERT_GT(w, 0);
  EXPECT_EQ(screen.ScreenWidth(), w);
  EXPECT_EQ(screen.ScreenHeight(), h);
}

// The shared-memory segments this process made, from /proc/sysvipc/shm: each one's mode.
std::vector<unsigned> OwnSegmentModes() {
  std::vector<unsigned> modes;
  std::ifstream table("/proc/sysvipc/shm");
  std::string line;
  std::getline(table, line);  // the header
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    long key = 0, id = 0, cpid = 0;
    std::string mode;
    unsigned long size = 0;
    fields >> key >> id >> mode >> size >> cpid;
    if (cpid == long(getpid())) modes.push_back(unsigned(std::stoul(mode, nullptr, 8)));
  }
  return modes;
}

// The capture's segment is marked for removal once both sides hold it, so that a player killed
// at any moment leaves nothing behind, and it is gone once the screen has let go of it (the
// server, detaching last, frees it on its own time).
TEST_F(ScreenDesktop, TheCaptureSegmentNeverOutlivesItsUsers) {
  if (!std::ifstream("/proc/sysvipc/shm")) GTEST_SKIP() << "no /proc/sysvipc/shm";
  constexpr unsigned kShmDest = 01000;
  const size_t before = OwnSegmentModes().size();
  {
    Screen screen(*Player());
    ASSERT_NE(screen.CaptureScreen().bytes, nullptr);
    ASSERT_TRUE(screen.using_shared_memory());
    const std::vector<unsigned> modes = OwnSegmentModes();
    ASSERT_GT(modes.size(), before);
    for (unsigned mode : modes) EXPECT_NE(mode & kShmDest, 0u) << std::oct << mode;
  }
  XSync(Player()->display(), False);
  EXPECT_TRUE(PollFor([&] { return OwnSegmentModes().size() == before; })) << "the segment stayed";
}

// WarmUp captures into the segment once, before any capture; after one it sends nothing.
TEST_F(ScreenDesktop, WarmUpCapturesOnlyBeforeTheFirstCapture) {
  Display* d = Player()->display();
  Screen screen(*Player());
  EXPECT_FALSE(screen.captured());
  screen.WarmUp();
  EXPECT_TRUE(screen.captured());
  EXPECT_TRUE(screen.using_shared_memory()) << "Xvfb offers MIT-SHM locally";
  const unsigned long requests = NextRequest(d);
  screen.WarmUp();
  EXPECT_EQ(NextRequest(d), requests);
  // The capture after it shows the screen as a plain read does.
  Screen reference(*Player(), false);
  EXPECT_TRUE(PollFor([&] {
    const ScreenImage warm = screen.CaptureScreen(), plain = reference.CaptureScreen();
    const size_t bytes = size_t(warm.width) * warm.height * warm.bits_per_pixel / 8;
    return warm.bytes && plain.bytes && warm.width == plain.width && warm.height == plain.height &&
           std::memcmp(warm.bytes, plain.bytes, bytes) == 0;
  }));

  Screen captured(*Player());
  ASSERT_NE(captured.CaptureScreen().bytes, nullptr);
  const unsigned long after_capture = NextRequest(d);
  captured.WarmUp();
  EXPECT_EQ(NextRequest(d), after_capture);

  Screen plain(*Player(), false);
  const unsigned long before_plain = NextRequest(d);
  plain.WarmUp();
  EXPECT_EQ(NextRequest(d), before_plain) << "a screen read without shared memory has nothing to warm";
}

TEST_F(ScreenDesktop, WorkAreaFollowsTheWindowManager) {
  Screen screen(*Player());
  auto xprop_area = [] {
    const std::vector<long> current = XpropNumbers(Shell("xprop -root _NET_CURRENT_DESKTOP"));
    const std::vector<long> all = XpropNumbers(Shell("xprop -root _NET_WORKAREA"));
    const size_t desktop = current.empty() ? 0 : size_t(current[0]);
    // Each desktop has four numbers, so desktop 1 uses places 4 to 7 and the list must hold at
    // least 8. A shorter one gives an empty Rect.
    if (all.size() < desktop * 4 + 4) return Rect{};
    const long* a = &all[desktop * 4];
    // The property holds a position and a size while Rect holds edges: 0, 0, 1920, 1040 becomes
    // right 1920 and bottom 1040.
    return Rect{int32_t(a[0]), int32_t(a[1]), int32_t(a[0] + a[2]), int32_t(a[1] + a[3])};
  };
  Rect area;
  ASSERT_TRUE(screen.GetWorkArea(&area));
  EXPECT_EQ(area, xprop_area());

  // A dock that reserves 40 pixels at the bottom: the work area shrinks by them.
  XSetWindowAttributes a{};
  // Not override-redirect, unlike the patches: the window manager has to manage the dock to honour
  // its strut. The value mask is 0, so nothing in `a` is used.
  const Window dock = XCreateWindow(test_, DefaultRootWindow(test_), 0, 1040, 1920, 40, 0, CopyFromParent,
                                    InputOutput, CopyFromParent, 0, &a);
  windows_.push_back(dock);
  const Atom type = XInternAtom(test_, "_NET_WM_WINDOW_TYPE", False);
  const Atom dock_type = XInternAtom(test_, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(test_, dock, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dock_type), 1);
  // Format 32 properties are passed to Xlib as arrays of long, even where long has 64 bits. The 40
  // is the bottom strut, and the closing 0 and 1919 are the columns it spans.
  const long strut[12] = {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1919};
  XChangeProperty(test_, dock, XInternAtom(test_, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
  // Mapped only after the type and strut are set, because window managers look at them when they
  // take a window over.
  XMapWindow(test_, dock);
  XSync(test_, False);
  const Rect full = area;
  // The window manager updates the property in its own time, so the test waits for xprop to show
  // it before asking the Screen.
  ASSERT_TRUE(PollFor([&] { return xprop_area().bottom == full.bottom - 40; }))
      << "the window manager never took the dock's strut";
  // The same Screen object is asked again, so an area remembered from the first call would fail.
  ASSERT_TRUE(screen.GetWorkArea(&area));
  EXPECT_EQ(area, xprop_area());
  EXPECT_EQ(area.bottom, full.bottom - 40);

  // Leave the desktop as it was found.
  XDestroyWindow(test_, dock);
  // The dock is already gone, and TearDown would otherwise destroy it a second time.
  windows_.clear();
  XSync(test_, False);
  // Waits for the old area to return, so that the next test does not start on a reduced desktop.
  EXPECT_TRUE(PollFor([&] { return xprop_area() == full; }));
}

}  // namespace
}  // namespace runvex::platform::x11
