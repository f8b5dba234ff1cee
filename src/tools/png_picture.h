// PNG files as stored pictures: screenshots come as PNG, the player's pictures are BMP. The
// tools read a PNG through libpng and store the BMP the player reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace runvex::tools {

/// Whether the bytes begin with the PNG signature.
bool IsPng(const std::vector<uint8_t>& bytes);

/// The PNG image as a 24-bit BMP file (this program's writer): every colour type and depth
/// libpng reads, interlaced or not; transparency is dropped (the player compares colours as
/// the screen shows them). False with the reason.
bool PngToBmp(const std::vector<uint8_t>& png, std::vector<uint8_t>& bmp, std::string& why);

}  // namespace runvex::tools
