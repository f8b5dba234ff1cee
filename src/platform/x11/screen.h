// The screen: metrics, the work area, the bit depth and capture (XShm, XGetImage without it).
#pragma once

#include <cstdint>

#include "platform/desktop.h"
#include "platform/x11/connection.h"

namespace runvex::platform::x11 {

class Screen {
 public:
  explicit Screen(Connection& x);
  ~Screen();

  int32_t ScreenWidth();
  int32_t ScreenHeight();
  bool GetWorkArea(Rect* area);
  int32_t ScreenBitsPerPixel();
  ScreenImage CaptureScreen();

 private:
  Connection& x_;
};

}  // namespace runvex::platform::x11
