// Screen capture and the picture search: the first position, in reading order, where the
// picture matches within the tolerance and that the filters do not reject.
#pragma once

#include <cstdint>
#include <optional>

#include "base/picture.h"
#include "platform/geometry.h"

namespace runvex::desktop {

struct SearchResult {
  bool found = false;
  /// The match; when not found, the last rejected candidate or (0, 0, 0, 0).
  platform::Rect rect;
};

/// Searches a screen image. `picture` holds bits as LoadPictureBits gives them for its own
/// depth; when that depth differs from the screen's, the screen is converted to 24-bit colour
/// and three bytes per pixel are compared.
SearchResult SearchPictureIn(const platform::ScreenImage& screen, const base::PictureBits& picture,
                             int32_t tolerance, const std::optional<platform::Rect>& exclude,
                             const std::optional<platform::Rect>& region,
                             const std::optional<platform::Point>& after);

/// The pixel scanners SearchPictureIn can run on. Every one gives the same results; kAuto
/// takes the widest vector unit the processor has, found when the program runs.
enum class SearchKernel { kAuto, kScalar, kSse2, kAvx2, kAvx512 };
/// Chooses the scanner (tests and benchmarks compare them); false, and nothing changed, when
/// this processor or build lacks it.
bool SetSearchKernel(SearchKernel kernel);

/// Captures the screen through the platform, then SearchPictureIn.
SearchResult SearchPicture(const base::PictureBits& picture, int32_t tolerance,
                           const std::optional<platform::Rect>& exclude,
                           const std::optional<platform::Rect>& region,
                           const std::optional<platform::Point>& after);

}  // namespace runvex::desktop
