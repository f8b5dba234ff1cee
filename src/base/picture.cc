#include "base/picture.h"

#include <cstring>
#include <string>

#include "base/little_endian.h"

namespace runvex::base {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
// The writer leaves this many zero bytes after the file; readers ignore them.
constexpr size_t kTrailerSize = 14;

struct Rgb {
  uint8_t r, g, b;
};

// The colour tables the writer stores for 1 and 4 bits: black and white, and the sixteen
// standard colours in their usual order.
constexpr Rgb kMonoTable[2] = {{0, 0, 0}, {255, 255, 255}};
constexpr Rgb kVgaTable[16] = {
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128},   {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

// The 8-bit table is the 3-3-2 colour cube: index = red level << 5 | green level << 2 | blue
// level. Its entries spread evenly over 0 to 255, and rounding to the nearest level maps every
// entry back to its own index.
Rgb CubeColor(int index) {
  return {static_cast<uint8_t>(((index >> 5) & 7) * 255 / 7), static_cast<uint8_t>(((index >> 2) & 7) * 255 / 7),
          static_cast<uint8_t>((index & 3) * 255 / 3)};
}
uint8_t CubeIndex(uint8_t r, uint8_t g, uint8_t b) {
  int rl = (r * 7 + 127) / 255, gl = (g * 7 + 127) / 255, bl = (b * 3 + 127) / 255;
  return static_cast<uint8_t>((rl << 5) | (gl << 2) | bl);
}

// Nearest entry by squared distance; ties go to the lower index.
uint8_t NearestIndex(const Rgb* table, int count, uint8_t r, uint8_t g, uint8_t b) {
  int best = 0;
  int best_distance = 1 << 30;
  for (int i = 0; i < count; ++i) {
    int dr = r - table[i].r, dg = g - table[i].g, db = b - table[i].b;
    int d = dr * dr + dg * dg + db * db;
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

uint64_t RowStride(uint64_t bits, uint64_t width) { return (bits * width + 31) / 32 * 4; }

}  // namespace

namespace {

// Header sizes: the core header of OS/2 and early Windows, the info header, and the info
// header's later versions (52 and 56 bytes with the masks inside, 108 the version 4, 124 the
// version 5; 64 is the OS/2 2 header, read as the info header it begins with).
constexpr uint32_t kCoreHeaderSize = 12;

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6 };

// One channel of a bit-field pixel: where its bits are and how many, scaled to 0..255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  explicit Channel(uint32_t m = 0) : mask(m) {
    if (!mask) return;
    while (!((mask >> shift) & 1)) ++shift;
    max = mask >> shift;
  }
  uint8_t Of(uint32_t pixel) const {
    if (!mask) return 0;
    const uint64_t v = (pixel & mask) >> shift;
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
  }
};

// A mask is one run of set bits.
bool OneRun(uint32_t mask) {
  if (!mask) return true;
  while (!(mask & 1)) mask >>= 1;
  return (mask & (mask + 1)) == 0;
}

std::nullopt_t Refuse(std::string* why, const char* reason) {
  if (why) *why = reason;
  return std::nullopt;
}

// Run-length encoded rows (bottom-up) into palette indices, one byte per pixel. Pixels a delta
// or an early end of line passes over keep index 0. False when the data runs out or past the
// picture.
bool DecodeRle(const uint8_t* data, size_t size, int bits, int32_t width, int32_t height, std::vector<uint8_t>& out) {
  out.assign(size_t(width) * size_t(height), 0);
  size_t i = 0;
  int64_t x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](uint8_t index) {
    if (x < width && y < height) out[size_t(height - 1 - y) * size_t(width) + size_t(x)] = index;
    ++x;
  };
  while (y < height) {
    if (i + 2 > size) return false;
    const uint8_t count = data[i], value = data[i + 1];
    i += 2;
    if (count > 0) {
      for (int k = 0; k < count; ++k)
        put(bits == 8 ? value : static_cast<uint8_t>(k % 2 == 0 ? value >> 4 : value & 15));
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of picture
      return true;
    } else if (value == 2) {  // delta
      if (i + 2 > size) return false;
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {  // a literal run of `value` pixels, padded to a whole 16-bit word
      const size_t bytes = bits == 8 ? value : (value + 1u) / 2;
      if (i + bytes > size) return false;
      for (int k = 0; k < value; ++k)
        put(bits == 8 ? data[i + k] : static_cast<uint8_t>(k % 2 == 0 ? data[i + k / 2] >> 4 : data[i + k / 2] & 15));
      i += (bytes + 1) & ~size_t(1);
    }
  }
  return true;
}

}  // namespace

std::optional<Bitmap> BmpBytesToBitmap(const uint8_t* bytes, size_t length, std::string* why) {
  if (!bytes || length < kFileHeaderSize + kCoreHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
    return Refuse(why, "not a BMP file (it does not begin with \"BM\" and its headers)");
  const uint32_t bits_offset = ReadU32(bytes + 10);
  const uint8_t* info = bytes + kFileHeaderSize;
  const uint32_t info_size = ReadU32(info);
  const bool core = info_size == kCoreHeaderSize;
  if (!core && (info_size < kInfoHeaderSize || info_size > length - kFileHeaderSize))
    return Refuse(why, "its header has a size no BMP version has, or the file is cut short");
  const int32_t width = core ? ReadU16(info + 4) : static_cast<int32_t>(ReadU32(info + 4));
  const int32_t stored_height = core ? ReadU16(info + 6) : static_cast<int32_t>(ReadU32(info + 8));
  const uint16_t bits = ReadU16(info + (core ? 10 : 14));
  const uint32_t compression = core ? kRgb : ReadU32(info + 16);
  const uint32_t image_size = core ? 0 : ReadU32(info + 20);
  const uint32_t colors_used = core ? 0 : ReadU32(info + 32);

  if (compression == kJpeg || compression == kPng)
    return Refuse(why, "it holds a JPEG or PNG image inside the BMP, which a screen bitmap cannot be");
  if (compression > kAlphaBitFields) return Refuse(why, "its compression is not one BMP files use");
  const bool rle = compression == kRle8 || compression == kRle4;
  const bool fields = compression == kBitFields || compression == kAlphaBitFields;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return Refuse(why, "its depth is not 1, 4, 8, 16, 24 or 32 bits per pixel");
  if ((compression == kRle8 && bits != 8) || (compression == kRle4 && bits != 4) ||
      (fields && bits != 16 && bits != 32) || (core && bits == 16))
    return Refuse(why, "its compression does not go with its depth");
  // A negative height means rows stored top-down, which run-length data cannot be.
  if (width <= 0 || stored_height == 0 || stored_height == INT32_MIN)
    return Refuse(why, "its width or height is 0 or negative");
  const bool top_down = stored_height < 0;
  if (top_down && rle) return Refuse(why, "run-length data cannot be stored top-down");
  const int32_t height = top_down ? -stored_height : stored_height;
  if (width > kMaxPictureSide || height > kMaxPictureSide || int64_t(width) * height > kMaxPicturePixels)
    return Refuse(why, "it is larger than 16384 pixels a side or 64 megapixels");

  // The colour masks: inside the header from its 52-byte version on, else right after a
  // 40-byte header; 5-5-5 and 8-8-8 without them.
  uint32_t masks[3] = {0, 0, 0};
  uint64_t after_header = kFileHeaderSize + info_size;
  if (fields) {
    const uint8_t* at = info + kInfoHeaderSize;
    if (info_size < 52) {
      const uint64_t extra = compression == kAlphaBitFields ? 16 : 12;
      if (after_header + extra > length) return Refuse(why, "the file is cut short in its colour masks");
      after_header += extra;
    }
    for (int k = 0; k < 3; ++k) masks[k] = ReadU32(at + 4 * k);
    for (uint32_t m : masks)
      if (!OneRun(m) || (bits == 16 && m > 0xFFFF))
        return Refuse(why, "a colour mask is not one run of bits within the pixel");
    if ((masks[0] & masks[1]) || (masks[0] & masks[2]) || (masks[1] & masks[2]))
      return Refuse(why, "its colour masks overlap");
  } else if (bits == 16) {
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else if (bits == 32) {
    masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
  }
  const Channel red(masks[0]), green(masks[1]), blue(masks[2]);

  const uint64_t table_at = after_header;
  const uint64_t entry_size = core ? 3 : 4;
  const uint64_t full_table = bits <= 8 ? (uint64_t(1) << bits) : 0;
  const uint64_t stored_entries = bits <= 8 ? (colors_used ? colors_used : full_table) : colors_used;
  const uint64_t entries = stored_entries < full_table ? stored_entries : full_table;
  if (table_at + entries * entry_size > length) return Refuse(why, "the file is cut short in its colour table");
  // The file header's offset locates the rows; an offset inside the headers is damage, and the
  // rows are then taken to follow the colour table.
  const uint64_t rows_at = bits_offset >= table_at ? bits_offset : table_at + stored_entries * entry_size;
  const uint64_t stride = RowStride(bits, width);
  if (rows_at > length) return Refuse(why, "the file is cut short before its pixels");
  if (!rle && stride * uint64_t(height) > length - rows_at) return Refuse(why, "the file is cut short in its pixels");

  Rgb table[256] = {};  // indices beyond the stored entries read as black
  for (uint64_t i = 0; i < entries; ++i) {
    const uint8_t* q = bytes + table_at + entry_size * i;
    table[i] = {q[2], q[1], q[0]};
  }

  Bitmap bm;
  bm.width = width;
  bm.height = height;
  bm.bits_per_pixel = bits;
  bm.bgra.resize(size_t(width) * size_t(height) * 4);
  if (rle) {
    uint64_t size = length - rows_at;
    if (image_size && image_size < size) size = image_size;
    std::vector<uint8_t> indices;
    if (!DecodeRle(bytes + rows_at, size, bits, width, height, indices))
      return Refuse(why, "its run-length data is damaged or cut short");
    for (size_t i = 0; i < indices.size(); ++i) {
      uint8_t* out = bm.bgra.data() + 4 * i;
      const Rgb& c = table[indices[i]];
      out[0] = c.b, out[1] = c.g, out[2] = c.r, out[3] = 255;
    }
    return bm;
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = bytes + rows_at + stride * uint64_t(top_down ? y : height - 1 - y);
    uint8_t* out = bm.bgra.data() + size_t(y) * size_t(width) * 4;
    for (int32_t x = 0; x < width; ++x, out += 4) {
      uint8_t b, g, r;
      if (bits == 24) {
        const uint8_t* p = row + size_t(x) * 3;
        b = p[0], g = p[1], r = p[2];
      } else if (bits >= 16) {
        const uint32_t pixel = bits == 16 ? ReadU16(row + size_t(x) * 2) : ReadU32(row + size_t(x) * 4);
        r = red.Of(pixel), g = green.Of(pixel), b = blue.Of(pixel);
      } else {
        // Packed indices: the leftmost pixel in the most significant bits of its byte.
        const size_t bit = size_t(x) * bits;
        const int shift = 8 - bits - static_cast<int>(bit % 8);
        const int index = (row[bit / 8] >> shift) & ((1 << bits) - 1);
        b = table[index].b, g = table[index].g, r = table[index].r;
      }
      out[0] = b, out[1] = g, out[2] = r, out[3] = 255;
    }
  }
  return bm;
}

PictureBits LoadPictureBits(const Bitmap& bitmap, int32_t screen_bits_per_pixel) {
  PictureBits pb;
  if (bitmap.empty() || bitmap.bgra.size() < size_t(bitmap.width) * size_t(bitmap.height) * 4) return pb;
  const int32_t depth = screen_bits_per_pixel == 16 || screen_bits_per_pixel == 8 ? screen_bits_per_pixel : 32;
  const size_t count = size_t(bitmap.width) * size_t(bitmap.height);
  const size_t bytes_per_pixel = depth / 8;
  pb.width = bitmap.width;
  pb.height = bitmap.height;
  pb.bits_per_pixel = depth;
  pb.bits.assign(count * bytes_per_pixel, 0);
  const uint8_t* in = bitmap.bgra.data();
  uint8_t* out = pb.bits.data();
  for (size_t i = 0; i < count; ++i, in += 4, out += bytes_per_pixel) {
    const uint8_t b = in[0], g = in[1], r = in[2];
    if (depth == 32) {
      out[0] = b;
      out[1] = g;
      out[2] = r;
    } else if (depth == 16) {
      WriteU16(out, static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)));
    } else {
      out[0] = CubeIndex(r, g, b);
    }
  }
  return pb;
}

std::vector<uint8_t> BitmapToBmpBytes(const Bitmap& bitmap, int32_t display_bits_per_pixel) {
  if (bitmap.empty() || bitmap.bgra.size() < size_t(bitmap.width) * size_t(bitmap.height) * 4) return {};
  const int32_t d = display_bits_per_pixel;
  const uint32_t bits = d <= 1 ? 1 : d <= 4 ? 4 : d <= 8 ? 8 : d <= 24 ? 24 : 32;
  const uint32_t table_entries = bits <= 8 ? (1u << bits) : 0;
  const uint64_t table_size = uint64_t(table_entries) * 4;
  const uint64_t stride = RowStride(bits, bitmap.width);
  // The size of the BMP file; the buffer behind the file header is this long, so its last 14
  // bytes are left over and stay zero.
  const uint64_t length = kFileHeaderSize + kInfoHeaderSize + table_size + uint64_t(bitmap.height) * stride;
  if (length > uint64_t(INT32_MAX) - kTrailerSize) return {};

  std::vector<uint8_t> out(length + kTrailerSize, 0);
  uint8_t* p = out.data();
  p[0] = 'B';
  p[1] = 'M';
  WriteU32(p + 2, static_cast<uint32_t>(length));
  WriteU32(p + 10, static_cast<uint32_t>(kFileHeaderSize + kInfoHeaderSize + table_size));
  uint8_t* info = p + kFileHeaderSize;
  WriteU32(info, kInfoHeaderSize);
  WriteU32(info + 4, static_cast<uint32_t>(bitmap.width));
  WriteU32(info + 8, static_cast<uint32_t>(bitmap.height));  // positive: rows bottom-up
  WriteU16(info + 12, 1);
  WriteU16(info + 14, static_cast<uint16_t>(bits));

  Rgb table[256] = {};
  for (uint32_t i = 0; i < table_entries; ++i) {
    table[i] = bits == 1 ? kMonoTable[i] : bits == 4 ? kVgaTable[i] : CubeColor(static_cast<int>(i));
    uint8_t* q = info + kInfoHeaderSize + 4 * i;
    q[0] = table[i].b;
    q[1] = table[i].g;
    q[2] = table[i].r;
  }

  uint8_t* rows = info + kInfoHeaderSize + table_size;
  for (int32_t y = 0; y < bitmap.height; ++y) {
    uint8_t* row = rows + stride * uint64_t(bitmap.height - 1 - y);
    for (int32_t x = 0; x < bitmap.width; ++x) {
      const uint8_t* px = bitmap.pixel(x, y);
      const uint8_t b = px[0], g = px[1], r = px[2];
      if (bits >= 24) {
        uint8_t* q = row + size_t(x) * (bits / 8);
        q[0] = b;
        q[1] = g;
        q[2] = r;
        continue;
      }
      const uint8_t index = bits == 1   ? NearestIndex(kMonoTable, 2, r, g, b)
                            : bits == 4 ? NearestIndex(kVgaTable, 16, r, g, b)
                                        : CubeIndex(r, g, b);
      const size_t bit = size_t(x) * bits;
      row[bit / 8] |= static_cast<uint8_t>(index << (8 - bits - bit % 8));
    }
  }
  return out;
}

int32_t SimilarityToTolerance(int32_t percent) {
  const double t = 255 - percent * 0.01 * 255;
  // Above 100 percent the tolerance is negative and no pixel can match, as stored scripts
  // expect; only values beyond int32 are held at its ends.
  if (t <= -2147483648.0) return INT32_MIN;
  if (t >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(t);
}

namespace {
// Process-wide rather than a session's: base/ knows no session, and pictures decoded from stored
// bytes ask it where those bytes live. Sources nest as scopes (the run driver installs the mapped
// executable for its run and takes it back when the run ends), so a session leaves it as it
// found it; the player is single-threaded.
const PictureSource* g_picture_source = nullptr;
}  // namespace

PictureSource::PictureSource(std::shared_ptr<const void> owner, const uint8_t* begin, size_t size)
    : owner_(std::move(owner)), begin_(begin), size_(size), previous_(g_picture_source) {
  g_picture_source = this;
}

PictureSource::~PictureSource() { g_picture_source = previous_; }

const PictureSource* PictureSource::Holding(const uint8_t* bytes, size_t length) {
  for (const PictureSource* s = g_picture_source; s != nullptr; s = s->previous_) {
    // Compared as addresses: the bytes may lie anywhere.
    const uintptr_t b = reinterpret_cast<uintptr_t>(bytes), first = reinterpret_cast<uintptr_t>(s->begin_);
    if (s->owner_ && b >= first && b - first <= s->size_ && length <= s->size_ - (b - first)) return s;
  }
  return nullptr;
}

StoredPicture StoredPicture::FromBytes(const uint8_t* bytes, size_t length) {
  StoredPicture p;
  if (!bytes || length == 0) return p;
  auto data = std::make_shared<Data>();
  if (const PictureSource* source = PictureSource::Holding(bytes, length)) {
    data->owner = source->owner();
    data->begin = bytes;
  } else {
    data->copy.assign(bytes, bytes + length);
    data->begin = data->copy.data();
  }
  data->size = length;
  p.data_ = std::move(data);
  return p;
}

StoredPicture StoredPicture::FromBitmap(const Bitmap& bitmap, int32_t display_bits_per_pixel) {
  std::vector<uint8_t> bytes = BitmapToBmpBytes(bitmap, display_bits_per_pixel);
  return FromBytes(bytes.data(), bytes.size());
}

const std::vector<uint8_t>& StoredPicture::bytes() const {
  static const std::vector<uint8_t> kNone;
  if (!data_) return kNone;
  const Data& d = *data_;
  // Referred bytes are copied only when asked for as a whole (to write a script back).
  std::call_once(d.copied, [&d] {
    if (d.owner) d.copy.assign(d.begin, d.begin + d.size);
  });
  return d.copy;
}

const Bitmap& StoredPicture::bitmap() const {
  static const Bitmap kNone;
  if (!data_) return kNone;
  const Data& d = *data_;
  std::call_once(d.decoded, [&d] {
    if (auto bm = BmpBytesToBitmap(d.begin, d.size)) d.bitmap = std::move(*bm);
  });
  return d.bitmap;
}

bool StoredPicture::SamePicture(const StoredPicture& o) const {
  const Bitmap& a = bitmap();
  const Bitmap& b = o.bitmap();
  if (a.empty() || b.empty()) return a.empty() && b.empty();
  return a.SamePixels(b);
}

}  // namespace runvex::base
