// A plain GetImage read into a buffer that stays, apart from Xlib's internals (screen.cc keeps
// to the public headers).
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace runvex::platform::x11 {

/// What came back of a ZPixmap GetImage.
struct ReadImage {
  int depth = 0;
  Visual* visual = nullptr;  // null when the drawable has none of the screen's
  int scanline_pad = 32;     // the server's row padding for that depth, in bits
};

/// XGetImage of the rectangle (0, 0, width, height) of `drawable` in ZPixmap, with every plane,
/// its bytes into `data` (resized to them; kept otherwise, so a next read of the same size
/// allocates nothing). False when the server answered with an error instead.
bool ReadZPixmap(Display* display, Drawable drawable, int width, int height,
                 std::vector<char>* data, ReadImage* out);

}  // namespace runvex::platform::x11
