/*
 * Paints the scenario's fill colour and timed pictures into a framebuffer that callers read
 * through a raw pointer. A capture compares each picture's time window with what was last drawn,
 * and composes again only when that set differs. Composition works in 32-bit BGRA and converts to
 * the screen's depth at the end. The clock is held by reference and must outlive the screen.
 */
#include "platform/sim/screen.h"

#include <algorithm>
#include <utility>

#include "base/picture.h"

namespace runvex::platform::sim {

// shown_ takes its size from pictures_, not from the moved-from parameter; this relies on
// pictures_ being declared first.
Screen::Screen(const VirtualClock& clock, const Scenario& scenario,
               std::vector<Scenario::Picture> pictures)
    : clock_(clock),
      width_(std::clamp(scenario.width, 1, 16384)),
      height_(std::clamp(scenario.height, 1, 16384)),
      bpp_(scenario.bpp == 8 || scenario.bpp == 16 ? scenario.bpp : 32),
      fill_(scenario.fill),
      work_area_(scenario.work_area),
      pictures_(std::move(pictures)),
      shown_(pictures_.size(), 0) {}

bool Screen::GetWorkArea(Rect* area) const {
  if (area) *area = work_area_.value_or(Rect{0, 0, width_, height_});
  return true;
}

ScreenImage Screen::CaptureScreen() {
  const int64_t t = clock_.ms();
  bool changed = !composed_;
  for (size_t i = 0; i < pictures_.size(); ++i) {
    // The window is half open: with from 100 and until 300, a picture shows at 100 and is gone at
    // 300.
    const char on = pictures_[i].from <= t && t < pictures_[i].until;
    if (shown_[i] != on) {
      shown_[i] = on;
      changed = true;
    }
  }
  if (changed) Compose();
  return ScreenImage{bits_width_, bits_height_, bits_per_pixel_, bits_.data()};
}

void Screen::Compose() {
  base::Bitmap b;
  b.width = width_;
  b.height = height_;
  b.bgra.resize(size_t(width_) * size_t(height_) * 4);
  const uint8_t fill[4] = {uint8_t(fill_), uint8_t(fill_ >> 8), uint8_t(fill_ >> 16), 255};
  for (size_t i = 0; i < b.bgra.size(); i += 4) std::copy(fill, fill + 4, b.bgra.data() + i);
  for (size_t k = 0; k < pictures_.size(); ++k) {
    if (!shown_[k]) continue;
    const Scenario::Picture& p = pictures_[k];
    const int64_t x0 = std::max<int64_t>(p.x, 0);
    const int64_t y0 = std::max<int64_t>(p.y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(p.x) + p.width, width_);
    const int64_t y1 = std::min<int64_t>(int64_t(p.y) + p.height, height_);
    // A picture wholly off the screen gives an empty range, and one with too few bytes would be
    // read past its end.
    if (x0 >= x1 || y0 >= y1 || p.bgra.size() < size_t(p.width) * size_t(p.height) * 4) continue;
    for (int64_t y = y0; y < y1; ++y) {
      const uint8_t* src = p.bgra.data() + 4 * (size_t(y - p.y) * size_t(p.width) + size_t(x0 - p.x));
      uint8_t* dst = b.bgra.data() + 4 * (size_t(y) * size_t(width_) + size_t(x0));
      std::copy(src, src + 4 * (x1 - x0), dst);
    }
  }
  base::PictureBits screen = base::LoadPictureBits(b, bpp_);
  bits_ = std::move(screen.bits);
  bits_width_ = screen.width;
  bits_height_ = screen.height;
  bits_per_pixel_ = screen.bits_per_pixel;
  composed_ = true;
}

}  // namespace runvex::platform::sim
