#include "base/picture.h"

#include <cstring>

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

std::optional<Bitmap> BmpBytesToBitmap(const uint8_t* bytes, size_t length) {
  if (!bytes || length < kFileHeaderSize + kInfoHeaderSize) return std::nullopt;
  if (bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
  const uint32_t bits_offset = ReadU32(bytes + 10);
  const uint8_t* info = bytes + kFileHeaderSize;
  const uint32_t info_size = ReadU32(info);
  // Later header versions extend the 40-byte one; their extra fields change nothing here.
  if (info_size < kInfoHeaderSize || info_size > length - kFileHeaderSize) return std::nullopt;
  const int32_t width = static_cast<int32_t>(ReadU32(info + 4));
  const int32_t stored_height = static_cast<int32_t>(ReadU32(info + 8));
  const uint16_t bits = ReadU16(info + 14);
  const uint32_t compression = ReadU32(info + 16);
  const uint32_t colors_used = ReadU32(info + 32);

  if (compression != 0) return std::nullopt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
  // A negative height means rows stored top-down.
  if (width <= 0 || stored_height == 0 || stored_height == INT32_MIN) return std::nullopt;
  const bool top_down = stored_height < 0;
  const int32_t height = top_down ? -stored_height : stored_height;
  if (width > kMaxPictureSide || height > kMaxPictureSide) return std::nullopt;
  if (int64_t(width) * height > kMaxPicturePixels) return std::nullopt;

  const uint64_t table_at = kFileHeaderSize + info_size;
  const uint64_t full_table = bits <= 8 ? (uint64_t(1) << bits) : 0;
  const uint64_t stored_entries = colors_used ? colors_used : full_table;
  const uint64_t entries = stored_entries < full_table ? stored_entries : full_table;
  if (table_at + entries * 4 > length) return std::nullopt;
  // The file header's offset locates the rows; an offset inside the headers is damage, and the
  // rows are then taken to follow the colour table.
  const uint64_t rows_at = bits_offset >= table_at ? bits_offset : table_at + stored_entries * 4;
  const uint64_t stride = RowStride(bits, width);
  if (rows_at > length || stride * uint64_t(height) > length - rows_at) return std::nullopt;

  Rgb table[256] = {};  // indices beyond the stored entries read as black
  for (uint64_t i = 0; i < entries; ++i) {
    const uint8_t* q = bytes + table_at + 4 * i;
    table[i] = {q[2], q[1], q[0]};
  }

  Bitmap bm;
  bm.width = width;
  bm.height = height;
  bm.bits_per_pixel = bits;
  bm.bgra.resize(size_t(width) * size_t(height) * 4);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = bytes + rows_at + stride * uint64_t(top_down ? y : height - 1 - y);
    uint8_t* out = bm.bgra.data() + size_t(y) * size_t(width) * 4;
    for (int32_t x = 0; x < width; ++x, out += 4) {
      uint8_t b, g, r;
      if (bits >= 24) {
        const uint8_t* p = row + size_t(x) * (bits / 8);
        b = p[0];
        g = p[1];
        r = p[2];
      } else {
        // Packed indices: the leftmost pixel in the most significant bits of its byte.
        const size_t bit = size_t(x) * bits;
        const int shift = 8 - bits - static_cast<int>(bit % 8);
        const int index = (row[bit / 8] >> shift) & ((1 << bits) - 1);
        b = table[index].b;
        g = table[index].g;
        r = table[index].r;
      }
      out[0] = b;
      out[1] = g;
      out[2] = r;
      out[3] = 255;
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
