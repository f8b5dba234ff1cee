// Choosing a part of the X screen: the client area of a window, and a rectangle the user drags
// with the primary button over the screen frozen under an overlay.
#pragma once

#include <string>

#include "platform/desktop.h"
#include "platform/x11/connection.h"

namespace runvex::platform::x11 {

/// The client area (without the window manager's frame) of a top-level window on the screen;
/// false when the window is gone.
bool ClientArea(Connection& x, WindowHandle window, Rect* area);

enum class Selection { kSelected, kCancelled, kFailed };
/// Shows the screen as it is now under a full-screen overlay titled "runvex-capture" (the title
/// is set once the pointer and the keyboard are grabbed, so the overlay takes input), and gives
/// the rectangle dragged with the primary button, the end point exclusive. Escape cancels.
/// kFailed with the reason when the display or the grabs cannot be had.
Selection SelectRectangle(Rect* rect, std::string& error);

}  // namespace runvex::platform::x11
