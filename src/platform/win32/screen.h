// The primary screen: metrics, the work area and captures from the screen's device context.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/desktop.h"

namespace runvex::platform::win32 {

class Screen {
 public:
  int32_t ScreenWidth();
  int32_t ScreenHeight();
  /// SPI_GETWORKAREA.
  bool GetWorkArea(Rect* area);
  /// The depth captures are read in: 32 bits (blue, green, red, unused) whatever the device's
  /// own depth, since GetDIBits converts.
  int32_t ScreenBitsPerPixel();
  /// BitBlt of the screen DC (SRCCOPY | CAPTUREBLT, layered windows included) into a
  /// compatible bitmap, read top-down with GetDIBits.
  ScreenImage CaptureScreen();

 private:
  std::vector<uint8_t> pixels_;
};

}  // namespace runvex::platform::win32
