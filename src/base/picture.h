// Stored pictures: BMP file images decoded in memory into 32-bit pixels, the screen-compatible
// pixel bytes the picture search scans, the BMP writer and the similarity-to-tolerance rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace runvex::base {

/// Limits on decoded pictures. Larger images are treated as damaged data, so a hostile header
/// cannot make the reader allocate without bound.
constexpr int32_t kMaxPictureSide = 16384;
constexpr int64_t kMaxPicturePixels = int64_t(1) << 26;

/// A decoded picture: rows top to bottom, pixel (x, y) at byte 4 * (x + y * width) as blue,
/// green, red and an alpha byte of 255.
struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;
  /// The depth the image was stored at (1, 4, 8, 16, 24 or 32); 0 for a bitmap not read from a
  /// file.
  int32_t bits_per_pixel = 0;
  std::vector<uint8_t> bgra;

  bool empty() const { return width <= 0 || height <= 0; }
  const uint8_t* pixel(int32_t x, int32_t y) const { return bgra.data() + 4 * (size_t(y) * size_t(width) + size_t(x)); }
  /// Same size and the same pixels.
  bool SamePixels(const Bitmap& o) const { return width == o.width && height == o.height && bgra == o.bgra; }
};

/// The picture in the form the search scans: rows top to bottom, each exactly
/// width * (bits_per_pixel / 8) bytes, laid out like the bits of a bitmap compatible with the
/// screen.
struct PictureBits {
  PictureBits() = default;
  PictureBits(std::vector<uint8_t> b, int32_t w, int32_t h, int32_t bpp)
      : bits(std::move(b)), width(w), height(h), bits_per_pixel(bpp) {}

  std::vector<uint8_t> bits;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits_per_pixel = 0;

  /// What a reader of the bits derives from them and keeps beside them (the picture search
  /// keeps its preparation of the picture here, so a search retried every 100 ms prepares once).
  /// A copy or an assignment starts without it, so it always belongs to the bits next to it;
  /// bits changed in place after a search must be given a fresh PictureBits.
  class Derived {
   public:
    Derived() = default;
    Derived(const Derived&) {}
    Derived& operator=(const Derived&) {
      Set(nullptr);
      return *this;
    }
    std::shared_ptr<const void> Get() const {
      std::lock_guard<std::mutex> lock(mutex_);
      return data_;
    }
    void Set(std::shared_ptr<const void> data) const {
      std::lock_guard<std::mutex> lock(mutex_);
      data_ = std::move(data);
    }

   private:
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const void> data_;
  };
  Derived derived;

  bool empty() const { return bits.empty(); }
};

/// Decodes a BMP file image held in memory as the Windows loader reads one: the core header
/// (with 3-byte colour entries), the info header and its later versions (4 and 5 among them);
/// 1, 4 and 8 bits with a colour table, run-length encoded 4 and 8 bits, 16 and 32 bits with
/// colour masks (5-5-5 and 8-8-8 without), 24 bits; rows bottom-up or top-down. Alpha is not
/// kept: pictures are compared as the screen shows them. Bytes after the pixel rows (the 14
/// zero bytes this program's writer appends) are ignored. Damaged, truncated or oversized
/// images give nothing, and `why` (when given) one clause saying what is wrong.
std::optional<Bitmap> BmpBytesToBitmap(const uint8_t* bytes, size_t length, std::string* why = nullptr);

/// The pixel bytes of a bitmap as a screen of `screen_bits_per_pixel` holds them:
/// 16 gives 2-byte pixels (5-6-5 red, green, blue, little-endian), 8 gives 1-byte pixels (the
/// 3-3-2 colour cube of the 8-bit writer's colour table), every other depth 4-byte pixels (blue,
/// green, red, 0). The result's bits_per_pixel is 16, 8 or 32 accordingly. The screen capture
/// converts what it captures through the same function, so both sides compare alike.
PictureBits LoadPictureBits(const Bitmap& bitmap, int32_t screen_bits_per_pixel);

/// Writes a bitmap as a stored picture: a complete BMP file at the depth chosen from the
/// display's planes x bits per pixel (at most 1 gives 1, at most 4 gives 4, at most 8 gives 8,
/// at most 24 gives 24, more gives 32), rows bottom-up, followed by 14 zero bytes. Colours are
/// mapped to the nearest entry of the fixed colour table of 1, 4 and 8 bits. An empty bitmap
/// gives no bytes.
std::vector<uint8_t> BitmapToBmpBytes(const Bitmap& bitmap, int32_t display_bits_per_pixel);

/// The largest allowed difference of one colour byte for a similarity in percent:
/// 255 - percent * 0.01 * 255, truncated (negative above 100 percent: nothing matches).
int32_t SimilarityToTolerance(int32_t percent);

/// A picture as a step holds it: the stored BMP bytes exactly as read (so writing a script back
/// keeps them unchanged) and the picture decoded from them once, when it is first asked for:
/// decoding is silent and depends on the bytes alone, so a script that never searches for a
/// picture never pays for it. Copies share the data.
class StoredPicture {
 public:
  StoredPicture() = default;
  /// Keeps the bytes (a reference to them when they lie in the installed PictureSource); bytes
  /// that do not decode give an empty picture that is still written back as it was read.
  static StoredPicture FromBytes(const uint8_t* bytes, size_t length);
  /// Encodes a bitmap with BitmapToBmpBytes at the display depth and holds what those bytes
  /// decode to, so the held pixels are exactly the stored ones.
  static StoredPicture FromBitmap(const Bitmap& bitmap, int32_t display_bits_per_pixel);

  /// Whether there are stored bytes (a picture to write).
  bool has_bytes() const { return data_ && data_->size > 0; }
  const std::vector<uint8_t>& bytes() const;
  /// The decoded picture; empty when there is none or it did not decode.
  const Bitmap& bitmap() const;
  /// Both empty, or the same width, height and pixels.
  bool SamePicture(const StoredPicture& o) const;

 private:
  struct Data {
    // The stored bytes: held in `copy`, or within what `owner` keeps alive.
    std::shared_ptr<const void> owner;
    const uint8_t* begin = nullptr;
    size_t size = 0;
    mutable std::once_flag copied;
    mutable std::vector<uint8_t> copy;
    mutable std::once_flag decoded;
    mutable Bitmap bitmap;
  };
  std::shared_ptr<const Data> data_;
};

/// Bytes that outlive the pictures made from them: while a source is installed, a picture whose
/// stored bytes lie within it refers to them and holds `owner` rather than copying them. The
/// player installs its mapped executable for the run, so the pictures of a large package are
/// neither copied nor read before they are searched for.
class PictureSource {
 public:
  PictureSource(std::shared_ptr<const void> owner, const uint8_t* begin, size_t size);
  ~PictureSource();
  PictureSource(const PictureSource&) = delete;
  PictureSource& operator=(const PictureSource&) = delete;

  /// The installed source that holds [bytes, bytes + length), or null.
  static const PictureSource* Holding(const uint8_t* bytes, size_t length);
  const std::shared_ptr<const void>& owner() const { return owner_; }

 private:
  std::shared_ptr<const void> owner_;
  const uint8_t* begin_;
  size_t size_;
  const PictureSource* previous_;
};

}  // namespace runvex::base
