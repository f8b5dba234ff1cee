#include "tools/png_picture.h"

#ifdef RUNVEX_HAVE_PNG
#include <png.h>
#endif

#include <cstring>

#include "base/picture.h"

namespace runvex::tools {

#ifndef RUNVEX_HAVE_PNG
bool IsPng(const std::vector<uint8_t>& bytes) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

bool PngToBmp(const std::vector<uint8_t>&, std::vector<uint8_t>&, std::string& why) {
  why = "this build of the tools reads no PNG (it has no libpng): store the picture as BMP";
  return false;
}
#else

bool IsPng(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

bool PngToBmp(const std::vector<uint8_t>& png, std::vector<uint8_t>& bmp, std::string& why) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    why = std::string("not a PNG image this program reads: ") + image.message;
    return false;
  }
  if (image.width == 0 || image.height == 0 || image.width > uint32_t(base::kMaxPictureSide) ||
      image.height > uint32_t(base::kMaxPictureSide) ||
      int64_t(image.width) * image.height > base::kMaxPicturePixels) {
    png_image_free(&image);
    why = "the PNG image is larger than 16384 pixels a side or 64 megapixels";
    return false;
  }
  // Blue, green, red, alpha: the order of the bitmap's bytes. Alpha is read and then replaced.
  image.format = PNG_FORMAT_BGRA;
  base::Bitmap bitmap;
  bitmap.width = static_cast<int32_t>(image.width);
  bitmap.height = static_cast<int32_t>(image.height);
  bitmap.bgra.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bitmap.bgra.data(), 0, nullptr)) {
    why = std::string("the PNG image is damaged: ") + image.message;
    png_image_free(&image);
    return false;
  }
  for (size_t i = 3; i < bitmap.bgra.size(); i += 4) bitmap.bgra[i] = 255;
  bmp = base::BitmapToBmpBytes(bitmap, 24);
  if (bmp.empty()) {
    why = "the PNG image is too large for a BMP file";
    return false;
  }
  return true;
}

#endif

}  // namespace runvex::tools
