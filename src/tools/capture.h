// runvex-capture's portable half: a rectangle of a captured screen cut out as a picture, and
// the picture-search step that finds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/picture.h"
#include "events/event.h"
#include "platform/desktop.h"

namespace runvex::tools {

/// "X,Y,W,H" with a positive width and height; false when it is not.
bool ParseRect(const std::string& text, platform::Rect* rect);

/// The pixels of `rect` in the captured screen; nothing when the rectangle does not lie wholly
/// on the screen.
std::optional<base::Bitmap> CutPicture(const platform::ScreenImage& screen, const platform::Rect& rect);

/// A picture-search step holding the stored picture: the similarity in percent and, when given,
/// the region it searches (otherwise the whole screen); the other fields as a new step has them.
events::EventList PictureStep(const std::vector<uint8_t>& bmp, int32_t similarity, const platform::Rect* region);

/// Writes the step as source to `step_path`, its picture named by the file `picture_path`
/// already holds (relative to the source's folder when it can be). False with the reason.
bool WritePictureStep(const events::EventList& list, const std::string& step_path, const std::string& picture_path,
                      std::string& error);

}  // namespace runvex::tools
