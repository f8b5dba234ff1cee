#include "base/picture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "base/temp_dir_test_util.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace runvex::base {
namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) { WriteU32(b.data() + at, v); }

// A BMP file image assembled field by field: file header, 40-byte info header, colour table
// entries (given as 0xRRGGBB), then the pixel rows exactly as given.
struct BmpLayout {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 24;
  std::vector<uint32_t> table;
  Bytes rows;
  uint32_t colors_used = 0;
  uint32_t compression = 0;
  int64_t bits_offset = -1;  // -1: directly behind the table
  size_t gap = 0;            // bytes between the table and the rows
};

Bytes MakeBmp(const BmpLayout& s) {
  const size_t rows_at = 54 + 4 * s.table.size() + s.gap;
  Bytes b(rows_at, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, uint32_t(rows_at + s.rows.size()));
  Put32(b, 10, s.bits_offset < 0 ? uint32_t(rows_at) : uint32_t(s.bits_offset));
  Put32(b, 14, 40);
  Put32(b, 18, uint32_t(s.width));
  Put32(b, 22, uint32_t(s.height));
  Put16(b, 26, 1);
  Put16(b, 28, s.bits);
  Put32(b, 30, s.compression);
  Put32(b, 46, s.colors_used);
  for (size_t i = 0; i < s.table.size(); ++i) {
    b[54 + 4 * i] = uint8_t(s.table[i]);
    b[54 + 4 * i + 1] = uint8_t(s.table[i] >> 8);
    b[54 + 4 * i + 2] = uint8_t(s.table[i] >> 16);
  }
  b.insert(b.end(), s.rows.begin(), s.rows.end());
  return b;
}

// The pixels of a bitmap as 0xRRGGBB, top row first; alpha must be 255 everywhere.
std::vector<uint32_t> Colors(const Bitmap& bm) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < bm.height; ++y)
    for (int32_t x = 0; x < bm.width; ++x) {
      const uint8_t* p = bm.pixel(x, y);
      EXPECT_EQ(p[3], 255) << x << "," << y;
      out.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
  return out;
}

Bitmap MakeBitmap(int32_t w, int32_t h, const std::vector<uint32_t>& colors) {
  Bitmap bm;
  bm.width = w;
  bm.height = h;
  for (uint32_t c : colors) bm.bgra.insert(bm.bgra.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255});
  return bm;
}

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;

TEST(BmpBytesToBitmap, EveryDepthWithPaddedBottomUpRows) {
  // Each image is 3 x 2; rows are stored bottom row first and padded to 4 bytes.
  struct Case {
    const char* name;
    BmpLayout layout;
    std::vector<uint32_t> want;  // top row first
  } cases[] = {
      {"1 bit",
       {3, 2, 1, {kBlack, kWhite}, {0b01000000, 0, 0, 0, /* top: */ 0b10100000, 0, 0, 0}},
       {kWhite, kBlack, kWhite, kBlack, kWhite, kBlack}},
      {"4 bits",
       {3, 2, 4, {kBlack, kRed, kGreen, kBlue}, {0x33, 0x20, 0, 0, /* top: */ 0x12, 0x30, 0, 0}, 4},
       {kRed, kGreen, kBlue, kBlue, kBlue, kGreen}},
      {"8 bits",
       {3, 2, 8, {kBlack, kRed, kGreen, kBlue, 0x123456}, {4, 0, 1, 0, /* top: */ 1, 2, 3, 0}, 5},
       {kRed, kGreen, kBlue, 0x123456, kBlack, kRed}},
      {"24 bits",
       {3, 2, 24, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, /* top: */ 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0}},
       {kBlue, kGreen, kRed, 0x030201, 0x060504, 0x090807}},
      {"32 bits",  // the fourth byte is not alpha: pixels come out opaque whatever it holds
       {3, 2, 32, {}, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, /* top: */ 0xFF, 0, 0, 9, 0, 0xFF, 0, 0, 0, 0, 0xFF, 200}},
       {kBlue, kGreen, kRed, 0x030201, 0x060504, 0x090807}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = MakeBmp(c.layout);
    auto bm = BmpBytesToBitmap(file.data(), file.size());
    ASSERT_TRUE(bm);
    EXPECT_EQ(bm->width, 3);
    EXPECT_EQ(bm->height, 2);
    EXPECT_EQ(bm->bits_per_pixel, c.layout.bits);
    EXPECT_EQ(Colors(*bm), c.want);

    // The same rows stored top-down (negative height) read in the other order.
    BmpLayout flipped = c.layout;
    flipped.height = -2;
    size_t half = c.layout.rows.size() / 2;
    flipped.rows.assign(c.layout.rows.begin() + half, c.layout.rows.end());
    flipped.rows.insert(flipped.rows.end(), c.layout.rows.begin(), c.layout.rows.begin() + half);
    Bytes top_down = MakeBmp(flipped);
    auto td = BmpBytesToBitmap(top_down.data(), top_down.size());
    ASSERT_TRUE(td);
    EXPECT_EQ(Colors(*td), c.want);

    // Bytes after the rows (the writer's 14 zero bytes, or anything else) change nothing.
    Bytes trailed = file;
    trailed.insert(trailed.end(), 14, 0);
    trailed.push_back(0x77);
    auto tr = BmpBytesToBitmap(trailed.data(), trailed.size());
    ASSERT_TRUE(tr);
    EXPECT_EQ(Colors(*tr), c.want);
  }
}

TEST(BmpBytesToBitmap, ColourTableAndRowOffset) {
  // A table shorter than the depth allows: indices beyond it read as black.
  BmpLayout s{2, 1, 8, {kRed, kGreen}, {1, 7, 0, 0}};
  s.colors_used = 2;
  Bytes file = MakeBmp(s);
  auto bm = BmpBytesToBitmap(file.data(), file.size());
  ASSERT_TRUE(bm);
  EXPECT_EQ(Colors(*bm), (std::vector<uint32_t>{kGreen, kBlack}));

  // The file header's offset places the rows, wherever they start behind the table.
  BmpLayout gapped{1, 1, 24, {}, {0x10, 0x20, 0x30, 0}};
  gapped.gap = 6;
  file = MakeBmp(gapped);
  file[54] = 0xEE;  // a gap byte that would be read if the offset were ignored
  bm = BmpBytesToBitmap(file.data(), file.size());
  ASSERT_TRUE(bm);
  EXPECT_EQ(Colors(*bm), (std::vector<uint32_t>{0x302010}));

  // An offset pointing into the headers is damage: the rows are taken behind the table.
  BmpLayout inside{1, 1, 24, {}, {0x10, 0x20, 0x30, 0}};
  inside.bits_offset = 20;
  file = MakeBmp(inside);
  bm = BmpBytesToBitmap(file.data(), file.size());
  ASSERT_TRUE(bm);
  EXPECT_EQ(Colors(*bm), (std::vector<uint32_t>{0x302010}));
}

TEST(BmpBytesToBitmap, DamagedImagesGiveNothing) {
  const BmpLayout good{3, 2, 24, {}, Bytes(24, 0x40)};
  const Bytes intact = MakeBmp(good);
  ASSERT_TRUE(BmpBytesToBitmap(intact.data(), intact.size()));

  using LayoutDamage = std::function<void(BmpLayout&)>;
  using ByteDamage = std::function<void(Bytes&)>;
  struct Case {
    const char* name;
    LayoutDamage layout;
    ByteDamage bytes;
  } cases[] = {
      {"rows cut short", [](BmpLayout& s) { s.rows.resize(23); }, nullptr},
      {"truncated header", nullptr, [](Bytes& b) { b.resize(50); }},
      {"no magic", nullptr, [](Bytes& b) { b[0] = 'X'; }},
      {"info header too small", nullptr, [](Bytes& b) { Put32(b, 14, 12); }},
      {"info header past the end", nullptr, [](Bytes& b) { Put32(b, 14, 0xFFFFFFF0u); }},
      {"zero width", [](BmpLayout& s) { s.width = 0; }, nullptr},
      {"negative width", [](BmpLayout& s) { s.width = -3; }, nullptr},
      {"zero height", [](BmpLayout& s) { s.height = 0; }, nullptr},
      {"most negative height", [](BmpLayout& s) { s.height = INT_MIN; }, nullptr},
      {"rows need more bytes than there are", [](BmpLayout& s) { s.width = 1000; s.height = -1000; }, nullptr},
      {"width times depth overflows 32 bits", [](BmpLayout& s) { s.width = 0x7FFFFFFF; s.height = 1; }, nullptr},
      {"run-length 8 bits at 24 bits", [](BmpLayout& s) { s.compression = 1; }, nullptr},
      {"JPEG inside", [](BmpLayout& s) { s.compression = 4; }, nullptr},
      {"unknown compression", [](BmpLayout& s) { s.compression = 7; }, nullptr},
      {"bit fields at 24 bits", [](BmpLayout& s) { s.compression = 3; }, nullptr},
      {"3 bits", [](BmpLayout& s) { s.bits = 3; }, nullptr},
      {"2 bits", [](BmpLayout& s) { s.bits = 2; }, nullptr},
      {"colour table past the end", [](BmpLayout& s) { s.bits = 8; s.rows.resize(8); }, nullptr},
      {"offset past the end", [](BmpLayout& s) { s.bits_offset = 0x7FFFFFFF; }, nullptr},
      {"offset leaves too few row bytes", [](BmpLayout& s) { s.bits_offset = 54 + 1; }, nullptr},
  };
  for (const auto& c : cases) {
    BmpLayout s = good;
    if (c.layout) c.layout(s);
    Bytes file = MakeBmp(s);
    if (c.bytes) c.bytes(file);
    std::string why;
    EXPECT_FALSE(BmpBytesToBitmap(file.data(), file.size(), &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name << ": a refusal says why";
  }
  EXPECT_FALSE(BmpBytesToBitmap(nullptr, 100));
}

// A BMP of any header version: file header, then `header` (its first four bytes are set to its
// size), then `table`, then `rows`; the row offset points behind the table.
Bytes RawBmp(Bytes header, const Bytes& table, const Bytes& rows) {
  Put32(header, 0, uint32_t(header.size()));
  Bytes b(14 + header.size() + table.size() + rows.size(), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, uint32_t(b.size()));
  Put32(b, 10, uint32_t(14 + header.size() + table.size()));
  size_t at = 14;
  for (const Bytes* part : {static_cast<const Bytes*>(&header), &table, &rows})
    for (uint8_t byte : *part) b[at++] = byte;
  return b;
}

// An info header of `size` bytes (40, 52, 56, 108 or 124) with the fields that matter.
Bytes InfoHeader(size_t size, int32_t w, int32_t h, uint16_t bits, uint32_t compression,
                 std::vector<uint32_t> masks = {}, uint32_t colors_used = 0) {
  Bytes header(size, 0);
  Put32(header, 32, colors_used);
  Put32(header, 4, uint32_t(w));
  Put32(header, 8, uint32_t(h));
  Put16(header, 12, 1);
  Put16(header, 14, bits);
  Put32(header, 16, compression);
  for (size_t i = 0; i < masks.size() && 40 + 4 * i + 4 <= size; ++i) Put32(header, 40 + 4 * i, masks[i]);
  return header;
}

Bytes Le32(std::initializer_list<uint32_t> values) {
  Bytes b;
  for (uint32_t v : values)
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
  return b;
}

// Every header version and pixel layout the Windows loader reads, built by hand: what each
// decodes to, top row first.
TEST(BmpBytesToBitmap, EveryHeaderVersionAndLayout) {
  struct Case {
    const char* name;
    Bytes file;
    int32_t width, height;
    std::vector<uint32_t> colors;
  };
  // Core header: 16-bit sizes, 3-byte colour entries; 2x2 at 1 bit, rows bottom-up.
  Bytes core(12, 0);
  Put16(core, 4, 2);
  Put16(core, 6, 2);
  Put16(core, 8, 1);
  Put16(core, 10, 1);
  const Bytes core_table = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00};  // red, green (blue, green, red)
  // RLE8: a run of 3 of index 1, an end of line; a literal 0,1,0 (padded), an end of picture.
  const Bytes rle8 = {3, 1, 0, 0, 0, 3, 0, 1, 0, 0, 0, 1};
  // RLE4: a run of 3 alternating 1 and 0, an end of line, a delta of 1 to the right, a run of
  // 2 of index 1; the pixel the delta passes over keeps index 0.
  const Bytes rle4 = {3, 0x10, 0, 0, 0, 2, 1, 0, 2, 0x11, 0, 1};
  const Bytes two_colours = Le32({0x000000, 0xFFFFFF});
  const Bytes rows565 = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0};  // red, green, blue; padding
  const Case cases[] = {
      {"core header, 1 bit", RawBmp(core, core_table, {0x40, 0, 0, 0, 0x80, 0, 0, 0}), 2, 2,
       {0x00FF00, 0xFF0000, 0xFF0000, 0x00FF00}},
      {"RLE8", RawBmp(InfoHeader(40, 3, 2, 8, 1, {}, 2), two_colours, rle8), 3, 2,
       {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}},
      {"RLE4 with a delta", RawBmp(InfoHeader(40, 3, 2, 4, 2, {}, 2), two_colours, rle4), 3, 2,
       {0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x000000, 0xFFFFFF}},
      {"16 bits 5-6-5, masks after the info header",
       RawBmp(InfoHeader(40, 3, 1, 16, 3), Le32({0xF800, 0x07E0, 0x001F}), rows565), 3, 1,
       {0xFF0000, 0x00FF00, 0x0000FF}},
      {"16 bits 5-5-5 without masks", RawBmp(InfoHeader(40, 2, 1, 16, 0), {}, {0x00, 0x7C, 0x1F, 0x00}), 2, 1,
       {0xFF0000, 0x0000FF}},
      {"32 bits, version 5 header with masks inside, top-down",
       RawBmp(InfoHeader(124, 1, -2, 32, 3, {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF}), {},
              Le32({0x11223300, 0x44556600})),
       1, 2, {0x332211, 0x665544}},
      {"32 bits, version 4 header, 8-8-8 with alpha ignored", RawBmp(InfoHeader(108, 1, 1, 32, 0), {}, Le32({0x80102030})),
       1, 1, {0x102030}},
      {"24 bits, 56-byte header", RawBmp(InfoHeader(56, 1, 1, 24, 0), {}, {0x30, 0x20, 0x10, 0}), 1, 1, {0x102030}},
      {"4 bits with a short table", RawBmp(InfoHeader(40, 2, 1, 4, 0, {}, 1), Le32({0x123456}), {0x01, 0, 0, 0}), 2, 1,
       {0x123456, 0x000000}},
  };
  for (const Case& c : cases) {
    std::string why;
    auto bm = BmpBytesToBitmap(c.file.data(), c.file.size(), &why);
    ASSERT_TRUE(bm) << c.name << ": " << why;
    EXPECT_EQ(bm->width, c.width) << c.name;
    EXPECT_EQ(bm->height, c.height) << c.name;
    EXPECT_EQ(Colors(*bm), c.colors) << c.name;
  }

  // Damaged compressed and bit-field data is refused with its reason.
  const struct {
    const char* name;
    Bytes file;
    const char* why;
  } refused[] = {
      {"RLE8 cut short", RawBmp(InfoHeader(40, 3, 2, 8, 1, {}, 2), two_colours, {3, 1, 0}), "run-length data"},
      {"RLE4 top-down", RawBmp(InfoHeader(40, 3, -2, 4, 2, {}, 2), two_colours, rle4), "top-down"},
      {"masks that overlap", RawBmp(InfoHeader(40, 1, 1, 32, 3), Le32({0xFF00, 0xFFF0, 0xF}), Le32({0})), "overlap"},
      {"a mask of two runs", RawBmp(InfoHeader(40, 1, 1, 32, 3), Le32({0xF0F0, 0, 0}), Le32({0})), "one run"},
      {"masks cut off", RawBmp(InfoHeader(40, 1, 1, 16, 3), {}, {0, 0}), "cut short"},
  };
  for (const auto& c : refused) {
    std::string why;
    EXPECT_FALSE(BmpBytesToBitmap(c.file.data(), c.file.size(), &why)) << c.name;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
  }
}

#ifndef _WIN32  // ImageMagick's convert is run from the Linux shell
// The BMP files ImageMagick writes, made now from one picture of the eight corner colours of
// the colour cube (exact at every depth, 7 pixels wide so that rows need padding): each
// decodes to the same pixels.
TEST(BmpBytesToBitmap, ReadsWhatImageMagickWrites) {
  runvex::base::testing::TempDir dir;
  ASSERT_TRUE(dir.made());
  const uint32_t corners[8] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  // Also two-colour and 21 greys (more than 16 colours: a palette of 8 bits).
  std::vector<uint32_t> colors, mono, greys;
  std::string ppm = "P3\n7 3\n255\n", pbm = ppm, pgm = ppm;
  auto text = [](uint32_t c) {
    return std::to_string(c >> 16) + " " + std::to_string((c >> 8) & 255) + " " + std::to_string(c & 255) + "\n";
  };
  for (uint32_t i = 0; i < 21; ++i) {
    colors.push_back(corners[(i * 3) % 8]);
    mono.push_back((i % 3) ? 0xFFFFFF : 0);
    greys.push_back(i * 12 * 0x010101);
    ppm += text(colors.back());
    pbm += text(mono.back());
    pgm += text(greys.back());
  }
  std::ofstream(dir / "colors.ppm") << ppm;
  std::ofstream(dir / "mono.ppm") << pbm;
  std::ofstream(dir / "greys.ppm") << pgm;
  const struct {
    const char* name;
    const char* input;
    const char* options;  // before the output name
    const char* output;
    uint16_t bits;
  } cases[] = {
      {"default (version 5, 24 bits)", "colors.ppm", "", "BMP:v5.bmp", 24},
      {"32 bits with bit fields", "colors.ppm", "-alpha on -define bmp:format=bmp4", "BMP:argb.bmp", 32},
      {"version 3", "colors.ppm", "", "BMP3:v3.bmp", 24},
      {"core header", "colors.ppm", "", "BMP2:core.bmp", 24},
      {"4-bit palette", "colors.ppm", "-type palette", "BMP3:palette4.bmp", 4},
      {"8-bit palette", "greys.ppm", "-type palette", "BMP3:palette8.bmp", 8},
      {"8-bit palette, RLE8", "colors.ppm", "-type palette -compress RLE", "BMP3:rle8.bmp", 8},
      {"8-bit palette, RLE8, version 5 header", "greys.ppm", "-type palette -compress RLE", "BMP:rle8v5.bmp", 8},
      {"1 bit", "mono.ppm", "-type bilevel", "BMP3:mono.bmp", 1},
      {"16 bits 5-6-5", "colors.ppm", "-define bmp:subtype=RGB565", "BMP:rgb565.bmp", 16},
  };
  for (const auto& c : cases) {
    const std::string out = std::string(c.output).substr(std::string(c.output).find(':') + 1);
    const std::string command = "convert '" + (dir / c.input) + "' " + c.options + " " +
                                std::string(c.output).substr(0, std::string(c.output).find(':') + 1) + "'" +
                                (dir / out) + "' 2>'" + (dir / "convert.err") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << c.name << ": " << command;
    std::ifstream in(dir / out, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    auto bm = BmpBytesToBitmap(file.data(), file.size(), &why);
    ASSERT_TRUE(bm) << c.name << ": " << why;
    if (c.bits) {
      EXPECT_EQ(bm->bits_per_pixel, c.bits) << c.name;
    }
    const std::string input = c.input;
    EXPECT_EQ(Colors(*bm), input == "mono.ppm" ? mono : input == "greys.ppm" ? greys : colors) << c.name;
  }
}
#endif

TEST(BmpBytesToBitmap, SizeLimitsHoldEvenWithCompleteData) {
  // One bit a pixel would turn a few megabytes into a 32-fold larger picture: the limits refuse
  // such images although every row byte is present.
  struct Case { int32_t width, height; } cases[] = {
      {kMaxPictureSide + 1, 1}, {1, -(kMaxPictureSide + 1)}, {8192, 8193},
  };
  for (const auto& c : cases) {
    const int32_t rows = c.height < 0 ? -c.height : c.height;
    BmpLayout s{c.width, c.height, 1, {kBlack, kWhite}, Bytes(size_t((c.width + 31) / 32 * 4) * rows, 0)};
    Bytes file = MakeBmp(s);
    EXPECT_FALSE(BmpBytesToBitmap(file.data(), file.size())) << c.width << "x" << c.height;
  }
  BmpLayout fits{kMaxPictureSide, 1, 1, {kBlack, kWhite}, Bytes(kMaxPictureSide / 8, 0xFF)};
  Bytes file = MakeBmp(fits);
  auto bm = BmpBytesToBitmap(file.data(), file.size());
  ASSERT_TRUE(bm);
  EXPECT_EQ(bm->width, kMaxPictureSide);
  EXPECT_EQ(Colors(*bm).back(), kWhite);
}

TEST(LoadPictureBits, ScreenDepthLayouts) {
  // 2 x 2: red, green / blue, a grey of 0x808080.
  Bitmap bm = MakeBitmap(2, 2, {kRed, kGreen, kBlue, 0x808080});
  struct Case {
    int32_t screen;
    int32_t bits;
    Bytes want;
  } cases[] = {
      {32, 32, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0x80, 0x80, 0x80, 0}},
      {24, 32, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0x80, 0x80, 0x80, 0}},
      {16, 16, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x10, 0x84}},
      {8, 8, {0xE0, 0x1C, 0x03, 0x92}},
  };
  for (const auto& c : cases) {
    PictureBits pb = LoadPictureBits(bm, c.screen);
    EXPECT_EQ(pb.width, 2);
    EXPECT_EQ(pb.height, 2);
    EXPECT_EQ(pb.bits_per_pixel, c.bits) << c.screen;
    EXPECT_EQ(pb.bits, c.want) << c.screen;
  }
  EXPECT_TRUE(LoadPictureBits(Bitmap{}, 32).empty());
}

// Reads the fields of a written image that every depth shares.
struct Written {
  uint32_t file_size, bits_offset, info_size, compression;
  int32_t width, height;
  uint16_t planes, bits;
};
Written Fields(const Bytes& b) {
  return {ReadU32(&b[2]), ReadU32(&b[10]), ReadU32(&b[14]), ReadU32(&b[30]),
          int32_t(ReadU32(&b[18])), int32_t(ReadU32(&b[22])), ReadU16(&b[26]), ReadU16(&b[28])};
}

TEST(BitmapToBmpBytes, TwentyFourBitLayout) {
  Bitmap bm = MakeBitmap(3, 2, {kBlue, kGreen, kRed, 0x030201, 0x060504, 0x090807});
  Bytes out = BitmapToBmpBytes(bm, 24);
  const size_t length = 54 + 2 * 12;
  ASSERT_EQ(out.size(), length + 14);
  EXPECT_EQ(out[0], 'B');
  EXPECT_EQ(out[1], 'M');
  Written f = Fields(out);
  EXPECT_EQ(f.file_size, length);
  EXPECT_EQ(f.bits_offset, 54u);
  EXPECT_EQ(f.info_size, 40u);
  EXPECT_EQ(f.width, 3);
  EXPECT_EQ(f.height, 2);  // positive: bottom-up
  EXPECT_EQ(f.planes, 1);
  EXPECT_EQ(f.bits, 24);
  EXPECT_EQ(f.compression, 0u);
  EXPECT_EQ(Bytes(out.begin() + 6, out.begin() + 10), Bytes(4, 0));    // reserved words
  EXPECT_EQ(Bytes(out.begin() + 34, out.begin() + 54), Bytes(20, 0));  // the other info fields
  // Bottom row first, each padded from 9 to 12 bytes, then the 14 zero bytes.
  Bytes rows{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0};
  rows.insert(rows.end(), 14, 0);
  EXPECT_EQ(Bytes(out.begin() + 54, out.end()), rows);
}

TEST(BitmapToBmpBytes, DepthChosenFromDisplay) {
  Bitmap bm = MakeBitmap(5, 3, std::vector<uint32_t>(15, kWhite));
  struct Case { int32_t display; uint16_t bits; uint32_t table; } cases[] = {
      {0, 1, 8}, {1, 1, 8}, {2, 4, 64}, {4, 4, 64}, {5, 8, 1024}, {8, 8, 1024},
      {15, 24, 0}, {16, 24, 0}, {24, 24, 0}, {25, 32, 0}, {32, 32, 0},
  };
  for (const auto& c : cases) {
    Bytes out = BitmapToBmpBytes(bm, c.display);
    const uint64_t stride = (uint64_t(c.bits) * 5 + 31) / 32 * 4;
    const uint64_t length = 54 + c.table + 3 * stride;
    ASSERT_EQ(out.size(), length + 14) << c.display;
    Written f = Fields(out);
    EXPECT_EQ(f.bits, c.bits) << c.display;
    EXPECT_EQ(f.file_size, length) << c.display;
    EXPECT_EQ(f.bits_offset, 54 + c.table) << c.display;
    EXPECT_EQ(Bytes(out.end() - 14, out.end()), Bytes(14, 0)) << c.display;
    auto back = BmpBytesToBitmap(out.data(), out.size());
    ASSERT_TRUE(back) << c.display;
    EXPECT_TRUE(back->SamePixels(bm)) << c.display;
  }
  EXPECT_TRUE(BitmapToBmpBytes(Bitmap{}, 32).empty());
}

TEST(BitmapToBmpBytes, RoundTripsAndColourMapping) {
  // 24 and 32 bits keep every colour; 32-bit rows are 4 bytes a pixel with a zero fourth byte.
  std::vector<uint32_t> colors;
  for (uint32_t i = 0; i < 35; ++i) colors.push_back(i * 0x07A3C1u & 0xFFFFFF);
  Bitmap odd = MakeBitmap(7, 5, colors);
  for (int32_t depth : {24, 32}) {
    Bytes out = BitmapToBmpBytes(odd, depth);
    auto back = BmpBytesToBitmap(out.data(), out.size());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->SamePixels(odd)) << depth;
    if (depth == 32) {
      EXPECT_EQ(out[54 + 3], 0);
    }
  }

  // 8 bits: every colour of the written table comes back as itself.
  Bytes table_only = BitmapToBmpBytes(MakeBitmap(1, 1, {0}), 8);
  std::vector<uint32_t> entries;
  for (int i = 0; i < 256; ++i) {
    const uint8_t* q = &table_only[54 + 4 * i];
    entries.push_back(uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0]);
  }
  Bitmap all = MakeBitmap(16, 16, entries);
  Bytes out8 = BitmapToBmpBytes(all, 8);
  auto back8 = BmpBytesToBitmap(out8.data(), out8.size());
  ASSERT_TRUE(back8);
  EXPECT_EQ(Colors(*back8), entries);
  EXPECT_EQ(entries[0], kBlack);
  EXPECT_EQ(entries[255], kWhite);

  // Colours off the tables go to the nearest entry.
  struct Case { int32_t depth; uint32_t in, out; } cases[] = {
      {1, 0xC8C8C8, kWhite}, {1, 0x3C3C3C, kBlack}, {1, 0xFF0000, kBlack},
      {4, 0xFA0505, kRed}, {4, 0x7F0000, 0x800000}, {4, 0xBBBBBB, 0xC0C0C0}, {4, 0x0000FF, kBlue},
      {8, 0xFE0102, kRed}, {8, 0x000000, kBlack}, {8, 0x25FFAB, 0x24FFAA},
  };
  for (const auto& c : cases) {
    Bytes out = BitmapToBmpBytes(MakeBitmap(1, 1, {c.in}), c.depth);
    auto back = BmpBytesToBitmap(out.data(), out.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(Colors(*back), std::vector<uint32_t>{c.out}) << c.depth << " " << std::hex << c.in;
  }

  // Packed depths fill the leftmost pixel into the top bits, across byte boundaries.
  std::vector<uint32_t> stripes;
  for (int i = 0; i < 11; ++i) stripes.push_back(i % 3 ? kWhite : kBlack);
  Bitmap striped = MakeBitmap(11, 1, stripes);
  Bytes mono = BitmapToBmpBytes(striped, 1);
  EXPECT_EQ(Bytes(mono.begin() + 62, mono.begin() + 66), (Bytes{0b01101101, 0b10100000, 0, 0}));
  Bytes vga = BitmapToBmpBytes(striped, 4);
  EXPECT_EQ(Bytes(vga.begin() + 118, vga.begin() + 124), (Bytes{0x0F, 0xF0, 0xFF, 0x0F, 0xF0, 0xF0}));
}

TEST(SimilarityToTolerance, PercentToByteDifference) {
  struct Case { int32_t percent, tolerance; } cases[] = {
      {100, 0}, {95, 12}, {90, 25}, {80, 51}, {50, 127}, {0, 255}, {1, 252},
      {101, -2}, {INT_MAX, INT_MIN}, {-1, 257}, {INT_MIN, INT_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(SimilarityToTolerance(c.percent), c.tolerance) << c.percent;
}

TEST(StoredPicture, KeepsBytesAndComparesPixels) {
  Bitmap bm = MakeBitmap(2, 1, {kRed, kBlue});
  Bytes file = BitmapToBmpBytes(bm, 24);
  StoredPicture a = StoredPicture::FromBytes(file.data(), file.size());
  EXPECT_TRUE(a.has_bytes());
  EXPECT_EQ(a.bytes(), file);
  EXPECT_TRUE(a.bitmap().SamePixels(bm));

  // The same pixels stored at another depth are the same picture; other pixels are not.
  StoredPicture deep = StoredPicture::FromBitmap(bm, 32);
  EXPECT_NE(deep.bytes(), a.bytes());
  EXPECT_TRUE(a.SamePicture(deep));
  StoredPicture other = StoredPicture::FromBitmap(MakeBitmap(2, 1, {kRed, kGreen}), 24);
  EXPECT_FALSE(a.SamePicture(other));
  StoredPicture wider = StoredPicture::FromBitmap(MakeBitmap(1, 2, {kRed, kBlue}), 24);
  EXPECT_FALSE(a.SamePicture(wider));

  // Bytes that do not decode are kept for writing back, and count as no picture.
  Bytes junk{'B', 'M', 1, 2, 3};
  StoredPicture broken = StoredPicture::FromBytes(junk.data(), junk.size());
  EXPECT_TRUE(broken.has_bytes());
  EXPECT_EQ(broken.bytes(), junk);
  EXPECT_TRUE(broken.bitmap().empty());
  StoredPicture none;
  EXPECT_FALSE(none.has_bytes());
  EXPECT_TRUE(none.SamePicture(broken));
  EXPECT_FALSE(none.SamePicture(a));
  EXPECT_FALSE(a.SamePicture(none));

  // Copies taken before the picture is first asked for share the one decoded picture (the
  // picture cache knows a picture by it).
  StoredPicture fresh = StoredPicture::FromBytes(file.data(), file.size());
  StoredPicture copy = fresh;
  EXPECT_EQ(&copy.bitmap(), &fresh.bitmap());
  EXPECT_TRUE(fresh.bitmap().SamePixels(bm));

  // A bitmap encoded for an 8-bit display holds the colours the stored bytes give.
  StoredPicture eight = StoredPicture::FromBitmap(MakeBitmap(1, 1, {0x25FFAB}), 8);
  EXPECT_EQ(Colors(eight.bitmap()), std::vector<uint32_t>{0x24FFAA});
}

// Within a source the picture refers to the bytes and keeps their owner; outside it, or for
// bytes beyond the source, it copies them.
TEST(StoredPicture, RefersToBytesOfAnInstalledSource) {
  Bitmap bm = MakeBitmap(2, 1, {kRed, kBlue});
  const Bytes file = BitmapToBmpBytes(bm, 24);
  auto held = std::make_shared<Bytes>(Bytes{'x', 'y'});
  held->insert(held->end(), file.begin(), file.end());
  std::weak_ptr<Bytes> alive = held;
  StoredPicture inside, straddling, outside;
  {
    PictureSource source(held, held->data(), held->size() - 1);
    inside = StoredPicture::FromBytes(held->data() + 2, file.size() - 1);
    straddling = StoredPicture::FromBytes(held->data() + 2, file.size());
  }
  outside = StoredPicture::FromBytes(held->data() + 2, file.size());
  (*held)[held->size() - 1] ^= 0x55;  // changes the last byte: only a reference sees it
  held.reset();
  ASSERT_FALSE(alive.expired());  // the picture that refers keeps the bytes
  EXPECT_EQ(inside.bytes(), Bytes(file.begin(), file.end() - 1));
  EXPECT_EQ(straddling.bytes(), file);
  EXPECT_EQ(outside.bytes(), file);
  EXPECT_TRUE(straddling.bitmap().SamePixels(bm));
  inside = StoredPicture();
  EXPECT_TRUE(alive.expired());
}

}  // namespace
}  // namespace runvex::base
