#include "desktop/picture_search.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/desktop_test_util.h"
#include "platform/sim/sim_desktop.h"

namespace runvex::desktop {
namespace {

using platform::Point;
using platform::Rect;
using platform::ScreenImage;

// --- The plain search, written out as directly as possible ---

// 24-bit colours of raw pixels for the mixed-depth comparison.
void DecodePixel(const uint8_t* p, int32_t bits, uint8_t out[3]) {
  if (bits == 32 || bits == 24) {
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
  } else if (bits == 16) {
    int v = p[0] | (p[1] << 8);
    int b = v & 31, g = (v >> 5) & 63, r = v >> 11;
    out[0] = uint8_t(b << 3 | b >> 2);
    out[1] = uint8_t(g << 2 | g >> 4);
    out[2] = uint8_t(r << 3 | r >> 2);
  } else {
    int v = p[0];
    out[0] = uint8_t((v & 3) * 255 / 3);
    out[1] = uint8_t(((v >> 2) & 7) * 255 / 7);
    out[2] = uint8_t((v >> 5) * 255 / 7);
  }
}

struct Side {
  std::vector<uint8_t> bytes;
  int32_t width, height, bpp, compared;
  const uint8_t* at(int32_t x, int32_t y) const { return bytes.data() + (size_t(y) * width + x) * bpp; }
};

Side Plain(const uint8_t* bytes, int32_t width, int32_t height, int32_t bits, bool decode) {
  Side s{{}, width, height, bits == 32 ? 4 : bits / 8, bits == 32 ? 3 : bits / 8};
  size_t n = size_t(width) * height;
  if (!decode) {
    s.bytes.assign(bytes, bytes + n * s.bpp);
    return s;
  }
  s.bpp = 4;
  s.compared = 3;
  s.bytes.resize(n * 4);
  for (size_t i = 0; i < n; ++i) DecodePixel(bytes + i * (bits / 8), bits, &s.bytes[i * 4]);
  return s;
}

bool Intersect(const Rect& a, const Rect& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

SearchResult ReferenceSearch(const ScreenImage& screen, const base::PictureBits& picture, int32_t tolerance,
                             const std::optional<Rect>& exclude, const std::optional<Rect>& region,
                             const std::optional<Point>& after) {
  SearchResult r;
  if (picture.bits.empty() || picture.width <= 0 || picture.height <= 0) return r;
  bool decode = screen.bits_per_pixel != picture.bits_per_pixel || screen.bits_per_pixel == 24;
  Side s = Plain(screen.bytes, screen.width, screen.height, screen.bits_per_pixel, decode);
  Side p = Plain(picture.bits.data(), picture.width, picture.height, picture.bits_per_pixel, decode);
  auto match = [&](const uint8_t* a, const uint8_t* b) {
    for (int k = 0; k < s.compared; ++k)
      if (std::abs(a[k] - b[k]) > tolerance) return false;
    return true;
  };
  for (int32_t y = 0; y < s.height; ++y) {
    for (int32_t x = 0; x < s.width; ++x) {
      if (!match(s.at(x, y), p.at(0, 0))) continue;
      bool ok = true;
      for (int32_t i = 0; i < p.width && ok; ++i)
        for (int32_t j = 0; j < p.height && ok; ++j)
          ok = x + i < s.width && y + j < s.height && match(s.at(x + i, y + j), p.at(i, j));
      if (!ok) continue;
      r.rect = Rect{x, y, x + p.width, y + p.height};
      int32_t cx = (r.rect.left + r.rect.right) / 2, cy = (r.rect.top + r.rect.bottom) / 2;
      bool rejected = (exclude && Intersect(r.rect, *exclude)) || (region && !Intersect(r.rect, *region)) ||
                      (after && (cy < after->y || (cy == after->y && cx <= after->x)));
      if (rejected) break;
      r.found = true;
      return r;
    }
  }
  return r;
}

// --- Helpers ---

// A 32-bit image built pixel by pixel: blue, green, red, and a fourth byte the search ignores.
struct Image32 {
  int32_t width, height;
  std::vector<uint8_t> bytes;
  Image32(int32_t w, int32_t h, uint32_t rgb = 0) : width(w), height(h), bytes(size_t(w) * h * 4) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) Set(x, y, rgb);
  }
  void Set(int32_t x, int32_t y, uint32_t rgb, uint8_t fourth = 0) {
    uint8_t* p = &bytes[(size_t(y) * width + x) * 4];
    p[0] = uint8_t(rgb);
    p[1] = uint8_t(rgb >> 8);
    p[2] = uint8_t(rgb >> 16);
    p[3] = fourth;
  }
  // Copies `pic` with its top-left corner at (x, y), clipped to the image.
  void Paste(const Image32& pic, int32_t x, int32_t y) {
    for (int32_t j = 0; j < pic.height; ++j)
      for (int32_t i = 0; i < pic.width; ++i)
        if (x + i >= 0 && x + i < width && y + j >= 0 && y + j < height)
          std::copy_n(&pic.bytes[(size_t(j) * pic.width + i) * 4], 4, &bytes[(size_t(y + j) * width + x + i) * 4]);
  }
  ScreenImage Screen() const { return ScreenImage{width, height, 32, bytes.data()}; }
  base::PictureBits Picture() const { return base::PictureBits{bytes, width, height, 32}; }
};

constexpr Rect kNoRect{0, 0, 0, 0};

// Runs a test body once for every scanner this machine has, then restores the automatic one.
class PictureSearchTest : public ::testing::TestWithParam<SearchKernel> {
 protected:
  void SetUp() override {
    if (!SetSearchKernel(GetParam())) GTEST_SKIP() << "scanner not available here";
  }
  void TearDown() override { SetSearchKernel(SearchKernel::kAuto); }
};

std::string KernelName(const ::testing::TestParamInfo<SearchKernel>& info) {
  switch (info.param) {
    case SearchKernel::kScalar: return "Scalar";
    case SearchKernel::kSse2: return "Sse2";
    case SearchKernel::kAvx2: return "Avx2";
    case SearchKernel::kAvx512: return "Avx512";
    default: return "Auto";
  }
}

INSTANTIATE_TEST_SUITE_P(Scanners, PictureSearchTest,
                         ::testing::Values(SearchKernel::kScalar, SearchKernel::kSse2, SearchKernel::kAvx2,
                                           SearchKernel::kAvx512, SearchKernel::kAuto),
                         KernelName);

// --- Rules of the match, the order and the filters ---

TEST_P(PictureSearchTest, ToleranceAppliesToEachColourByteAndIgnoresTheFourth) {
  Image32 screen(50, 6, 0x808080);
  Image32 pic(3, 2, 0x808080);
  pic.Set(1, 1, 0x102030);
  Image32 placed = pic;
  placed.Set(1, 1, 0x1C2C3C, 0xEE);  // every colour byte 12 above, fourth byte different
  screen.Paste(placed, 40, 2);
  screen.Set(0, 0, 0x808080, 0x11);

  SearchResult exact = SearchPictureIn(screen.Screen(), pic.Picture(), 0, {}, {}, {});
  EXPECT_FALSE(exact.found);
  SearchResult loose = SearchPictureIn(screen.Screen(), pic.Picture(), 12, {}, {}, {});
  EXPECT_TRUE(loose.found);
  EXPECT_EQ(loose.rect, (Rect{40, 2, 43, 4}));
  // One byte 13 away is too far at tolerance 12.
  screen.Set(41, 3, 0x1C2C3D);
  EXPECT_FALSE(SearchPictureIn(screen.Screen(), pic.Picture(), 12, {}, {}, {}).found);
}

TEST_P(PictureSearchTest, PictureCrossingTheRightEdgeIsNotFoundThere) {
  Image32 pic(4, 2, 0x000000);
  pic.Set(3, 1, 0xFF0000);
  Image32 screen(40, 8, 0xFFFFFF);
  screen.Paste(pic, 38, 1);  // only its left half is on the screen
  SearchResult r = SearchPictureIn(screen.Screen(), pic.Picture(), 0, {}, {}, {});
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.rect, kNoRect);
  screen.Paste(pic, 5, 6);
  r = SearchPictureIn(screen.Screen(), pic.Picture(), 0, {}, {}, {});
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.rect, (Rect{5, 6, 9, 8}));
}

TEST_P(PictureSearchTest, AfterPointSkipsMatchesUpToItsCentre) {
  Image32 pic(2, 2, 0x112233);
  Image32 screen(60, 20, 0xFFFFFF);
  screen.Paste(pic, 10, 4);  // centre (11, 5)
  screen.Paste(pic, 30, 4);  // same row, further right: centre (31, 5)
  screen.Paste(pic, 2, 12);  // lower row
  struct Case {
    Point after;
    bool found;
    Rect rect;
  } cases[] = {
      {{0, 0}, true, {10, 4, 12, 6}},
      {{11, 4}, true, {10, 4, 12, 6}},  // a centre on a lower row is after the point
      {{10, 5}, true, {10, 4, 12, 6}},  // same row, further right
      // The centre itself is not after the point; the rejected match ends its row, so the one
      // further right on that row is not reached and the lower one is found.
      {{11, 5}, true, {2, 12, 4, 14}},
      {{3, 13}, false, {2, 12, 4, 14}},  // every match rejected: the last one is reported
  };
  for (const Case& c : cases) {
    SearchResult r = SearchPictureIn(screen.Screen(), pic.Picture(), 0, {}, {}, c.after);
    EXPECT_EQ(r.found, c.found) << c.after.x << "," << c.after.y;
    EXPECT_EQ(r.rect, c.rect) << c.after.x << "," << c.after.y;
  }
}

TEST_P(PictureSearchTest, RegionNeedsOnlyToIntersect) {
  Image32 pic(4, 4, 0x445566);
  Image32 screen(40, 30, 0);
  screen.Paste(pic, 20, 10);
  SearchResult r = SearchPictureIn(screen.Screen(), pic.Picture(), 0, {}, Rect{23, 13, 100, 100}, {});
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.rect, (Rect{20, 10, 24, 14}));
  // Touching at the exclusive edge is no intersection.
  r = SearchPictureIn(screen.Screen(), pic.Picture(), 0, {}, Rect{24, 0, 100, 100}, {});
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.rect, (Rect{20, 10, 24, 14}));
}

TEST_P(PictureSearchTest, RejectedCandidateEndsItsRow) {
  Image32 pic(3, 3, 0x0000FF);
  Image32 screen(64, 12, 0x00FF00);
  screen.Paste(pic, 4, 2);
  screen.Paste(pic, 40, 2);  // same top row
  SearchResult r = SearchPictureIn(screen.Screen(), pic.Picture(), 0, Rect{0, 0, 10, 10}, {}, {});
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.rect, (Rect{4, 2, 7, 5}));
  // A match one row lower is reached.
  screen.Paste(pic, 40, 3);
  r = SearchPictureIn(screen.Screen(), pic.Picture(), 0, Rect{0, 0, 10, 10}, {}, {});
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.rect, (Rect{40, 3, 43, 6}));
}

TEST_P(PictureSearchTest, NothingToFind) {
  Image32 screen(32, 8, 0x123456);
  Image32 pic(2, 2, 0x123456);
  struct Case {
    const char* name;
    base::PictureBits picture;
    int32_t tolerance;
  } cases[] = {
      {"empty picture", base::PictureBits{}, 0},
      {"no pixels", base::PictureBits{{1, 2, 3, 4}, 0, 1, 32}, 0},
      {"bits shorter than the size", base::PictureBits{{1, 2, 3, 4}, 2, 2, 32}, 0},
      {"negative tolerance", pic.Picture(), -1},
      {"taller than the screen", Image32(1, 9, 0x123456).Picture(), 0},
      {"wider than the screen", Image32(33, 1, 0x123456).Picture(), 0},
  };
  for (const Case& c : cases) {
    SearchResult r = SearchPictureIn(screen.Screen(), c.picture, c.tolerance, {}, {}, {});
    EXPECT_FALSE(r.found) << c.name;
    EXPECT_EQ(r.rect, kNoRect) << c.name;
  }
  EXPECT_FALSE(SearchPictureIn(ScreenImage{0, 0, 32, nullptr}, pic.Picture(), 0, {}, {}, {}).found);
  // A tolerance above 255 matches everything, as 255 does.
  Image32 other(2, 2, 0xFFFFFF);
  SearchResult r = SearchPictureIn(screen.Screen(), other.Picture(), 1000, {}, {}, {});
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.rect, (Rect{0, 0, 2, 2}));
}

// The worst case of the plain scan: every position matches all but the last picture pixel.
TEST_P(PictureSearchTest, UniformScreenAndNearlyUniformPicture) {
  Image32 screen(400, 300, 0x3366CC);
  Image32 pic(40, 40, 0x3366CC);
  pic.Set(39, 39, 0x3366CD);
  EXPECT_FALSE(SearchPictureIn(screen.Screen(), pic.Picture(), 0, {}, {}, {}).found);
  SearchResult r = SearchPictureIn(screen.Screen(), pic.Picture(), 1, {}, {}, {});
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.rect, (Rect{0, 0, 40, 40}));
  screen.Set(399, 299, 0x3366CD);
  r = SearchPictureIn(screen.Screen(), pic.Picture(), 0, {}, {}, {});
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.rect, (Rect{360, 260, 400, 300}));
}

// A 32-bit picture on screens of other depths goes through 24-bit colour: the screen's
// quantised colours stay within a tolerance of the picture's own.
TEST_P(PictureSearchTest, OtherScreenDepthsCompareColours) {
  std::mt19937 rng(7);
  base::Bitmap bitmap{60, 20, 32, std::vector<uint8_t>(60 * 20 * 4)};
  for (size_t i = 0; i < bitmap.bgra.size(); ++i) bitmap.bgra[i] = (i % 4 == 3) ? 255 : uint8_t(rng());
  base::Bitmap crop{5, 4, 32, {}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      const uint8_t* p = bitmap.pixel(41 + x, 9 + y);
      crop.bgra.insert(crop.bgra.end(), p, p + 4);
    }
  base::PictureBits picture = base::LoadPictureBits(crop, 32);
  struct Case {
    int32_t depth;
    int32_t tolerance;
  } cases[] = {{16, 12}, {8, 64}};
  for (const Case& c : cases) {
    base::PictureBits screen_bits = base::LoadPictureBits(bitmap, c.depth);
    ScreenImage screen{60, 20, c.depth, screen_bits.bits.data()};
    SearchResult r = SearchPictureIn(screen, picture, c.tolerance, {}, {}, {});
    EXPECT_TRUE(r.found) << c.depth;
    EXPECT_EQ(r.rect, (Rect{41, 9, 46, 13})) << c.depth;
  }
  // A 24-bit screen: rows of three-byte pixels.
  std::vector<uint8_t> rgb24;
  for (size_t i = 0; i < bitmap.bgra.size(); ++i)
    if (i % 4 != 3) rgb24.push_back(bitmap.bgra[i]);
  SearchResult r = SearchPictureIn(ScreenImage{60, 20, 24, rgb24.data()}, picture, 0, {}, {}, {});
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.rect, (Rect{41, 9, 46, 13}));
}

// --- The fast scan against the plain one ---

struct Depths {
  int32_t screen_bits, picture_bits;
};

std::vector<uint8_t> ToDepth(const Image32& im, int32_t bits) {
  if (bits == 32) return im.bytes;
  if (bits == 24) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < im.bytes.size(); ++i)
      if (i % 4 != 3) out.push_back(im.bytes[i]);
    return out;
  }
  return base::LoadPictureBits(base::Bitmap{im.width, im.height, 32, im.bytes}, bits).bits;
}

// Screens made of few colours with the picture, and near copies of it, pasted in (some
// crossing the right or bottom edge), so matches, near misses and repeated candidates are
// common; random tolerances and filters. Counts the outcomes, so the caller can see the cases
// reached every kind of result.
struct Outcomes {
  int found = 0, rejected = 0, none = 0;
};
//
// With `one_colour`, the picture has a single colour (its ignored fourth bytes vary) and the
// screen is mostly that colour, with dots of others: the pictures searched by the runs of
// fitting pixels, taller and on larger screens.
//
// kLarge: pictures of two colours up to 90 x 30 on screens up to 400 x 60, so probes of one
// colour lie many rows and more than 64 columns apart. kTallOneColour: one-colour pictures of
// more than 255 rows, whose runs are counted in wider counters.
enum class Kind { kMixed, kOneColour, kLarge, kTallOneColour };
Outcomes CompareWithReference(std::mt19937& rng, const Depths& depths, int rounds, Kind kind = Kind::kMixed) {
  const bool one_colour = kind == Kind::kOneColour || kind == Kind::kTallOneColour;
  const bool large = kind == Kind::kLarge;
  Outcomes seen;
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < rounds; ++round) {
    // Wide screens reach the vector paths of the scanners (up to 128 positions a round).
    const bool wide = large || uniform(0, 3) == 0;
    int32_t W = wide ? uniform(30, 300) : uniform(1, 14);
    int32_t H = one_colour ? uniform(1, wide ? 40 : 16) : uniform(1, wide ? 8 : 12);
    int32_t w = uniform(1, wide ? 40 : 5), h = one_colour ? uniform(1, std::min(H, 14)) : uniform(1, 4);
    if (large) {
      w = uniform(1, 90);
      h = uniform(1, 30);
      W = uniform(w, 400);
      H = uniform(h, 60);
    } else if (kind == Kind::kTallOneColour) {
      w = uniform(1, 8);
      h = uniform(256, 290);
      W = uniform(w, 130);
      H = uniform(h, 300);
    }
    const int palette_size = large ? 2 : uniform(1, 3);
    std::vector<uint32_t> palette;
    for (int k = 0; k < palette_size; ++k) {
      uint32_t c = 0;
      // Bytes at the ends of their range, where the tolerance bounds saturate, are common.
      static const uint8_t kEdges[] = {0, 1, 3, 252, 254, 255};
      for (int b = 0; b < 3; ++b) c |= uint32_t(uniform(0, 2) == 0 ? kEdges[uniform(0, 5)] : uint8_t(rng())) << (8 * b);
      palette.push_back(c);
    }
    auto colour = [&] {
      uint32_t c = palette[size_t(uniform(0, palette_size - 1))];
      if (uniform(0, 4) == 0) c ^= uint32_t(uniform(0, 15)) << (8 * uniform(0, 2));  // near colours
      return c;
    };
    Image32 pic(w, h);
    const uint32_t flat = palette[0];
    for (int32_t j = 0; j < h; ++j)
      for (int32_t i = 0; i < w; ++i) pic.Set(i, j, one_colour ? flat : colour(), uint8_t(rng()));
    base::PictureBits picture{ToDepth(pic, depths.picture_bits), w, h, depths.picture_bits};
    // The same picture on a second screen and tolerance: the search takes what it kept of the
    // picture from the first.
    for (int pass = 0; pass < 2; ++pass) {
      // Of a flat screen, one pixel in `dots` is another colour.
      const int dots = uniform(2, 200);
      Image32 screen(W, H);
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
          screen.Set(x, y, one_colour && uniform(1, dots) != 1 ? flat : colour(), uint8_t(rng()));
      for (int k = uniform(0, 4); k > 0; --k) {
        Image32 copy = pic;
        if (uniform(0, 1)) copy.Set(uniform(0, w - 1), uniform(0, h - 1), colour());
        screen.Paste(copy, uniform(0, W), uniform(0, H));
      }

      std::vector<uint8_t> screen_bytes = ToDepth(screen, depths.screen_bits);
      ScreenImage image{W, H, depths.screen_bits, screen_bytes.data()};

      static const int32_t kTolerances[] = {0, 0, 1, 4, 12, 12, 25, 60, 127, 255};
      const int32_t tolerance = kTolerances[uniform(0, 9)];
      auto random_rect = [&] {
        int32_t l = uniform(-2, W + 1), t = uniform(-2, H + 1);
        return Rect{l, t, l + uniform(0, W), t + uniform(0, H)};
      };
      std::optional<Rect> exclude, region;
      std::optional<Point> after;
      if (uniform(0, 2) == 0) exclude = random_rect();
      if (uniform(0, 2) == 0) region = random_rect();
      if (uniform(0, 2) == 0) after = Point{uniform(-1, W), uniform(-1, H)};

      SearchResult want = ReferenceSearch(image, picture, tolerance, exclude, region, after);
      SearchResult got = SearchPictureIn(image, picture, tolerance, exclude, region, after);
      EXPECT_EQ(got.found, want.found) << "round " << round << " depths " << depths.screen_bits << "/"
                                       << depths.picture_bits << " screen " << W << "x" << H << " picture " << w << "x"
                                       << h << " tolerance " << tolerance;
      EXPECT_EQ(got.rect, want.rect) << "round " << round << " depths " << depths.screen_bits << "/"
                                     << depths.picture_bits;
      if (::testing::Test::HasFailure()) return seen;
      if (want.found) {
        ++seen.found;
      } else if (want.rect != kNoRect) {
        ++seen.rejected;
      } else {
        ++seen.none;
      }
    }
  }
  return seen;
}

TEST_P(PictureSearchTest, SameResultsAsThePlainScan) {
  const Depths cases[] = {
      {32, 32}, {16, 16}, {8, 8},             // one depth
      {16, 32}, {8, 32}, {24, 32}, {32, 16},  // depths differ
  };
  std::mt19937 rng(20240613);
  for (const Depths& c : cases) {
    Outcomes seen = CompareWithReference(rng, c, 3000);
    if (HasFailure()) return;
    // The cases must reach matches, rejected candidates and misses alike.
    EXPECT_GT(seen.found, 300) << c.screen_bits << "/" << c.picture_bits;
    EXPECT_GT(seen.rejected, 100) << c.screen_bits << "/" << c.picture_bits;
    EXPECT_GT(seen.none, 300) << c.screen_bits << "/" << c.picture_bits;
  }
}

TEST_P(PictureSearchTest, OneColourPicturesGiveThePlainScansResults) {
  const Depths cases[] = {{32, 32}, {16, 16}, {8, 8}, {24, 32}, {16, 32}};
  std::mt19937 rng(20261219);
  for (const Depths& c : cases) {
    Outcomes seen = CompareWithReference(rng, c, 3000, Kind::kOneColour);
    if (HasFailure()) return;
    EXPECT_GT(seen.found, 300) << c.screen_bits << "/" << c.picture_bits;
    EXPECT_GT(seen.rejected, 100) << c.screen_bits << "/" << c.picture_bits;
    EXPECT_GT(seen.none, 300) << c.screen_bits << "/" << c.picture_bits;
  }
}

TEST_P(PictureSearchTest, LargeTwoColourPicturesGiveThePlainScansResults) {
  const Depths cases[] = {{32, 32}, {16, 16}, {8, 8}, {16, 32}};
  std::mt19937 rng(20270105);
  for (const Depths& c : cases) {
    Outcomes seen = CompareWithReference(rng, c, 400, Kind::kLarge);
    if (HasFailure()) return;
    EXPECT_GT(seen.found, 40) << c.screen_bits << "/" << c.picture_bits;
    EXPECT_GT(seen.rejected, 10) << c.screen_bits << "/" << c.picture_bits;
    EXPECT_GT(seen.none, 40) << c.screen_bits << "/" << c.picture_bits;
  }
}

TEST_P(PictureSearchTest, TallOneColourPicturesGiveThePlainScansResults) {
  std::mt19937 rng(20270106);
  Outcomes seen = CompareWithReference(rng, Depths{32, 32}, 60, Kind::kTallOneColour);
  if (HasFailure()) return;
  EXPECT_GT(seen.found, 5);
  EXPECT_GT(seen.none, 5);
}

TEST(PictureSearchPreparation, IsKeptWithTheBitsAndNotWithACopy) {
  Image32 screen(64, 8, 0x102030);
  Image32 pic(3, 2, 0x405060);
  pic.Set(1, 1, 0x708090);
  screen.Paste(pic, 50, 5);
  base::PictureBits picture = pic.Picture();
  EXPECT_EQ(picture.derived.Get(), nullptr);
  EXPECT_TRUE(SearchPictureIn(screen.Screen(), picture, 0, {}, {}, {}).found);
  const auto kept = picture.derived.Get();
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(SearchPictureIn(screen.Screen(), picture, 0, {}, {}, {}).found);
  EXPECT_EQ(picture.derived.Get(), kept);  // taken again, not made again
  // A copy, or bits given a new value, start without it: what is kept belongs to the bits.
  base::PictureBits copy = picture;
  EXPECT_EQ(copy.derived.Get(), nullptr);
  copy = Image32(3, 2, 0x102030).Picture();
  EXPECT_EQ(copy.derived.Get(), nullptr);
  EXPECT_EQ(SearchPictureIn(screen.Screen(), copy, 0, {}, {}, {}).rect, (Rect{0, 0, 3, 2}));
}

// --- Through the platform ---

TEST(SearchPicture, CapturesThePlatformScreen) {
  platform::sim::Scenario scenario;
  scenario.width = 200;
  scenario.height = 100;
  scenario.fill = 0xFFFFFF;
  platform::sim::Scenario::Picture shown;
  shown.width = 3;
  shown.height = 2;
  shown.x = 150;
  shown.y = 70;
  for (int k = 0; k < 6; ++k) shown.bgra.insert(shown.bgra.end(), {uint8_t(40 * k), 20, 200, 255});
  scenario.pictures.push_back(shown);
  platform::sim::SimDesktop sim(scenario);
  testing::DesktopLayer installed(&sim);

  base::Bitmap bitmap{3, 2, 32, shown.bgra};
  base::PictureBits bits = base::LoadPictureBits(bitmap, sim.ScreenBitsPerPixel());
  SearchResult r = SearchPicture(bits, 0, {}, {}, {});
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.rect, (Rect{150, 70, 153, 72}));
  EXPECT_FALSE(SearchPicture(base::PictureBits{}, 0, {}, {}, {}).found);
}

}  // namespace
}  // namespace runvex::desktop
