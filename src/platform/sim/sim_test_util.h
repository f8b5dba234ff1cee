// Shared helpers of the sim backend's tests: files, BMP fixtures, scenarios from their text,
// pixels of a capture, and a message sink that records what arrives and when.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/picture.h"
#include "platform/desktop.h"
#include "platform/sim/clock.h"
#include "platform/sim/scenario.h"

namespace runvex::platform::sim::testing {

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A w x h BMP of one colour (0xRRGGBB) with a marker pixel of another colour at (0, 0), so a
// wrong origin or a mirrored picture shows.
inline std::string SolidBmp(int32_t w, int32_t h, uint32_t rgb, uint32_t corner_rgb) {
  base::Bitmap b;
  b.width = w;
  b.height = h;
  for (int32_t i = 0; i < w * h; ++i) {
    const uint32_t c = i == 0 ? corner_rgb : rgb;
    b.bgra.insert(b.bgra.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255});
  }
  std::vector<uint8_t> bytes = base::BitmapToBmpBytes(b, 32);
  return std::string(bytes.begin(), bytes.end());
}

inline Scenario Parse(const std::string& text) {
  std::string error;
  std::optional<Scenario> s = ParseScenario(text, &error);
  EXPECT_TRUE(s.has_value()) << error << "\n" << text;
  return s.value_or(Scenario{});
}

// The 0xRRGGBB colour of a pixel of a 32-bit capture.
inline uint32_t PixelAt(const ScreenImage& img, int32_t x, int32_t y) {
  const uint8_t* p = img.bytes + 4 * (size_t(y) * size_t(img.width) + size_t(x));
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Records each hotkey and timer tick with the virtual millisecond it arrived at.
struct RecordingSink : MessageSink {
  const VirtualClock* clock = nullptr;
  std::vector<std::string> events;
  void OnHotkey(int32_t id) override {
    events.push_back("hotkey " + std::to_string(id) + " @" + std::to_string(clock->ms()));
  }
  void OnTimer(int32_t id) override {
    events.push_back("timer " + std::to_string(id) + " @" + std::to_string(clock->ms()));
  }
};

}  // namespace runvex::platform::sim::testing
