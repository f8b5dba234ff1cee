// The sim's screen: a framebuffer of the scenario's size, depth and fill colour on which the
// scenario's pictures appear and vanish in virtual time, later pictures over earlier ones.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/geometry.h"
#include "platform/sim/clock.h"
#include "platform/sim/scenario.h"

namespace runvex::platform::sim {

class Screen {
 public:
  /// The size, depth, fill and work area come from `scenario`, a size clamped to 1..16384 and a
  /// depth other than 8 or 16 taken as 32; the pictures come apart so that the desktop can hand
  /// them over without copying them.
  Screen(const VirtualClock& clock, const Scenario& scenario, std::vector<Scenario::Picture> pictures);
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  int32_t ScreenWidth() const { return width_; }
  int32_t ScreenHeight() const { return height_; }
  /// The scenario's work area, the whole screen without one.
  bool GetWorkArea(Rect* area) const;
  int32_t ScreenBitsPerPixel() const { return bpp_; }
  /// The screen as it is at the clock's time. It is composed again only when a picture has
  /// appeared or vanished since the last capture; the bytes stay valid until the next capture.
  ScreenImage CaptureScreen();

 private:
  void Compose();

  const VirtualClock& clock_;
  int32_t width_;
  int32_t height_;
  int32_t bpp_;
  uint32_t fill_;
  std::optional<Rect> work_area_;
  std::vector<Scenario::Picture> pictures_;
  std::vector<char> shown_;  // per picture: on the composed screen
  bool composed_ = false;
  std::vector<uint8_t> bits_;  // the composed screen at bpp_
  int32_t bits_width_ = 0;
  int32_t bits_height_ = 0;
  int32_t bits_per_pixel_ = 0;
};

}  // namespace runvex::platform::sim
