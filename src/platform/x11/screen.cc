// UNIMPLEMENTED skeleton: replaced by the real component.
#include "platform/x11/screen.h"

namespace runvex::platform::x11 {

Screen::Screen(Connection& x) : x_(x) {}
Screen::~Screen() {}
int32_t Screen::ScreenWidth() { return 0; }
int32_t Screen::ScreenHeight() { return 0; }
bool Screen::GetWorkArea(Rect* area) { return false; }
int32_t Screen::ScreenBitsPerPixel() { return 0; }
ScreenImage Screen::CaptureScreen() { return {}; }

}  // namespace runvex::platform::x11
