// The picture search on a full-HD 32-bit desktop-like screen, each case beside the memory
// floor: one plain read of the same screen buffer (memchr for a byte it does not hold),
// measured in the same iterations. The counter x_floor is search time / floor time.
//
// The capture itself is the backend's business; these figures are the search that
// SearchPicture runs over the captured bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "desktop/picture_search.h"

namespace {

using runvex::desktop::SearchKernel;
using runvex::desktop::SearchPictureIn;
using runvex::desktop::SearchResult;
using runvex::base::PictureBits;
using runvex::platform::ScreenImage;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
// No byte of the screens has this value, so memchr reads the whole buffer.
constexpr uint8_t kAbsentByte = 0x01;
constexpr uint32_t kWindowColour = 0xF0F0F0;

struct Screen {
  int32_t width = kWidth, height = kHeight;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(width) * height * 4);
  void Set(int32_t x, int32_t y, uint32_t rgb) {
    uint8_t* p = &bytes[(size_t(y) * width + x) * 4];
    p[0] = uint8_t(rgb);
    p[1] = uint8_t(rgb >> 8);
    p[2] = uint8_t(rgb >> 16);
    p[3] = 0;
  }
  uint32_t Get(int32_t x, int32_t y) const {
    const uint8_t* p = &bytes[(size_t(y) * width + x) * 4];
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
  }
  void Fill(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t rgb) {
    for (int32_t y = std::max(t, 0); y < std::min(b, height); ++y)
      for (int32_t x = std::max(l, 0); x < std::min(r, width); ++x) Set(x, y, rgb);
  }
  ScreenImage Image() const { return ScreenImage{width, height, 32, bytes.data()}; }
  PictureBits Crop(int32_t x0, int32_t y0, int32_t w, int32_t h) const {
    PictureBits p{{}, w, h, 32};
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = &bytes[(size_t(y0 + y) * width + x0) * 4];
      p.bits.insert(p.bits.end(), row, row + size_t(w) * 4);
    }
    return p;
  }
  // A part of this screen as a screen of its own.
  Screen Part(int32_t x0, int32_t y0, int32_t w, int32_t h) const {
    Screen s{w, h};
    s.bytes = Crop(x0, y0, w, h).bits;
    return s;
  }
  void RemoveAbsentByte() { std::replace(bytes.begin(), bytes.end(), kAbsentByte, uint8_t(kAbsentByte + 1)); }
};

uint32_t Rgb(int r, int g, int b) {
  auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
  return (c(r) << 16) | (c(g) << 8) | c(b);
}

// Text-like strokes on a flat background: cells of 7 x 12 pixels, most of them glyphs.
void Text(Screen& s, std::mt19937& rng, int32_t l, int32_t t, int32_t r, int32_t b, uint32_t ink) {
  for (int32_t y = t; y + 12 <= b; y += 16) {
    for (int32_t x = l; x + 7 <= r; x += 7) {
      if (rng() % 6 == 0) continue;  // a space
      const uint32_t strokes = rng();
      for (int k = 0; k < 5; ++k) {
        if (!(strokes >> k & 1)) continue;
        const bool vertical = strokes >> (8 + k) & 1;
        const int32_t at = int32_t(rng() % 5) + 1;
        for (int32_t d = 1; d < (vertical ? 11 : 6); ++d) s.Set(vertical ? x + at : x + d, vertical ? y + d : y + 2 + 2 * k, ink);
      }
    }
  }
}

Screen DesktopLike() {
  Screen s;
  std::mt19937 rng(1234);
  // Wallpaper: a vertical gradient.
  for (int32_t y = 0; y < kHeight; ++y) s.Fill(0, y, kWidth, y + 1, Rgb(20, 60 + y * 100 / kHeight, 120 + y * 80 / kHeight));
  // Windows with title-bar gradients, flat bodies and text; the last one covers the
  // bottom-right corner.
  struct Window {
    int32_t l, t, r, b;
  } windows[] = {{40, 30, 900, 700}, {700, 120, 1700, 900}, {1000, 500, 1920, 1040}};
  for (const Window& w : windows) {
    for (int32_t x = w.l; x < w.r; ++x) s.Fill(x, w.t, x + 1, w.t + 30, Rgb(0, 90 + (x - w.l) * 120 / (w.r - w.l), 200));
    s.Fill(w.l, w.t + 30, w.r, w.b, kWindowColour);
    Text(s, rng, w.l + 10, w.t + 40, w.r - 300, w.b - 10, 0x202020);
  }
  // A photo-like area: smooth colours with noise.
  for (int32_t y = 560; y < 1000; ++y)
    for (int32_t x = 1640; x < 1900; ++x)
      s.Set(x, y, Rgb(x / 8 + int(rng() % 24), y / 5 + int(rng() % 24), (x + y) / 12 + int(rng() % 24)));
  // Task bar with icons and a clock.
  s.Fill(0, 1040, kWidth, kHeight, 0x202428);
  for (int32_t x = 10; x < 600; x += 48)
    for (int32_t y = 1046; y < 1074; ++y)
      for (int32_t i = 0; i < 28; ++i) s.Set(x + i, y, Rgb(int(rng() % 256), int(rng() % 256), int(rng() % 256)));
  Text(s, rng, 1840, 1046, 1918, 1078, 0xE0E0E0);
  // An icon on the last window's flat background, near the bottom-right corner.
  for (int32_t y = 1008; y < 1032; ++y)
    for (int32_t x = 1850; x < 1874; ++x) s.Set(x, y, Rgb(200 - (x - 1850) * 6, 40 + int(rng() % 60), (y - 1008) * 10));
  s.RemoveAbsentByte();
  return s;
}

uint32_t MostCommonColour(const Screen& s) {
  std::map<uint32_t, size_t> count;
  for (int32_t y = 0; y < s.height; y += 3)
    for (int32_t x = 0; x < s.width; x += 3) ++count[s.Get(x, y)];
  return std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

// Pushes every colour byte of the picture's middle pixel far away, so the picture is nowhere.
PictureBits Absent(PictureBits p) {
  uint8_t* mid = &p.bits[(size_t(p.height / 2) * p.width + p.width / 2) * 4];
  for (int k = 0; k < 3; ++k) mid[k] = uint8_t(mid[k] + 128);
  return p;
}

struct Case {
  Screen screen;
  PictureBits picture;
  int32_t tolerance;
  bool expect_found;
};

// Times the search and the floor in the same iterations.
void Run(benchmark::State& state, const Case& c) {
  const ScreenImage image = c.screen.Image();
  const size_t size = c.screen.bytes.size();
  using Clock = std::chrono::steady_clock;
  Clock::duration search{}, floor{};
  bool found = false;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const void* hit = std::memchr(c.screen.bytes.data(), kAbsentByte, size);
    benchmark::DoNotOptimize(hit);
    const auto t1 = Clock::now();
    SearchResult r = SearchPictureIn(image, c.picture, c.tolerance, {}, {}, {});
    benchmark::DoNotOptimize(r);
    const auto t2 = Clock::now();
    floor += t1 - t0;
    search += t2 - t1;
    found = r.found;
  }
  if (found != c.expect_found) state.SkipWithError("unexpected search result");
  const double n = double(state.iterations());
  const double search_ms = std::chrono::duration<double, std::milli>(search).count() / n;
  const double floor_ms = std::chrono::duration<double, std::milli>(floor).count() / n;
  state.counters["search_ms"] = search_ms;
  state.counters["floor_ms"] = floor_ms;
  state.counters["x_floor"] = search_ms / floor_ms;
}

const Screen& Desktop() {
  static const Screen s = DesktopLike();
  return s;
}

// A 40 x 40 picture near the bottom-right corner: text on the task bar's clock.
Case NearCorner(int32_t tolerance, bool found) {
  PictureBits p = Desktop().Crop(1860, 1038, 40, 40);
  return Case{Desktop(), found ? p : Absent(p), tolerance, found};
}

// A picture whose first pixel is the screen's most common flat colour: the icon on the
// window background near the bottom-right corner, with a margin of background.
Case FlatFirstPixel(bool found) {
  const Screen& s = Desktop();
  PictureBits p = s.Crop(1842, 1000, 40, 40);
  if (s.Get(1842, 1000) != MostCommonColour(s)) std::abort();
  return Case{s, found ? p : Absent(p), 12, found};
}

// Harder: window text. Its first pixel is the flat colour too, and both its colours are
// common on this screen, which is half covered with text.
Case Text(bool found) {
  const Screen& s = Desktop();
  const uint32_t flat = MostCommonColour(s);
  int32_t x = 1500, y = 980;
  while (s.Get(x, y) != flat) ++x;
  PictureBits p = s.Crop(x, y, 40, 40);
  return Case{s, found ? p : Absent(p), 12, found};
}

// A large picture: 200 x 200 of the bottom-right corner (window text, the photo-like area, the
// icon and the task bar), found there; its preparation is as large as its search.
Case LargePicture() {
  const Screen& s = Desktop();
  return Case{s, s.Crop(1700, 860, 200, 200), 12, true};
}

// A small screen: 640 x 480 of the desktop's top-left corner (wallpaper, a title bar, a window
// with text), and a 40 x 40 picture of its bottom-right part, found there.
Case SmallScreen() {
  const Screen s = Desktop().Part(0, 0, 640, 480);
  PictureBits p = s.Crop(590, 430, 40, 40);
  return Case{s, p, 12, true};
}

Case Uniform() {
  Case c{Screen{}, {}, 0, false};
  c.screen.Fill(0, 0, kWidth, kHeight, 0x3366CC);
  Screen pic_source;
  PictureBits p{std::vector<uint8_t>(40 * 40 * 4), 40, 40, 32};
  for (size_t i = 0; i < p.bits.size(); i += 4) {
    p.bits[i] = 0xCC;
    p.bits[i + 1] = 0x66;
    p.bits[i + 2] = 0x33;
  }
  p.bits[p.bits.size() - 4] = 0xCD;  // the last pixel differs
  c.picture = p;
  return c;
}

// Harder than the uniform case for a scan that checks a fixed pixel first: a flat screen with
// a dot every 40 pixels in both directions, so every 40 x 40 window holds exactly one dot, at
// a place that moves with the window; the picture is flat.
Case DotGrid() {
  Case c{Screen{}, {}, 0, false};
  c.screen.Fill(0, 0, kWidth, kHeight, 0x3366CC);
  for (int32_t y = 17; y < kHeight; y += 40)
    for (int32_t x = 23; x < kWidth; x += 40) c.screen.Set(x, y, 0x000000);
  Screen flat;
  flat.Fill(0, 0, 40, 40, 0x3366CC);
  c.picture = flat.Crop(0, 0, 40, 40);
  return c;
}

// A flat screen with random dots dense enough that nearly every window holds some.
Case SparseNoise() {
  Case c{Screen{}, {}, 0, false};
  c.screen.Fill(0, 0, kWidth, kHeight, 0x3366CC);
  std::mt19937 rng(99);
  for (int k = 0; k < kWidth * kHeight / 120; ++k) c.screen.Set(int32_t(rng() % kWidth), int32_t(rng() % kHeight), 0x000000);
  Screen flat;
  flat.Fill(0, 0, 40, 40, 0x3366CC);
  c.picture = flat.Crop(0, 0, 40, 40);
  return c;
}

void BM_MemoryFloor(benchmark::State& state) {
  const Screen& s = Desktop();
  for (auto _ : state) {
    const void* hit = std::memchr(s.bytes.data(), kAbsentByte, s.bytes.size());
    benchmark::DoNotOptimize(hit);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes.size()));
}
BENCHMARK(BM_MemoryFloor)->Unit(benchmark::kMillisecond);

void BM_NearCornerFoundTolerance12(benchmark::State& state) { Run(state, NearCorner(12, true)); }
void BM_NearCornerFoundTolerance0(benchmark::State& state) { Run(state, NearCorner(0, true)); }
void BM_NearCornerAbsentTolerance12(benchmark::State& state) { Run(state, NearCorner(12, false)); }
void BM_NearCornerAbsentTolerance0(benchmark::State& state) { Run(state, NearCorner(0, false)); }
void BM_FlatFirstPixelFound(benchmark::State& state) { Run(state, FlatFirstPixel(true)); }
void BM_FlatFirstPixelAbsent(benchmark::State& state) { Run(state, FlatFirstPixel(false)); }
void BM_TextFound(benchmark::State& state) { Run(state, Text(true)); }
void BM_TextAbsent(benchmark::State& state) { Run(state, Text(false)); }
void BM_UniformLastPixelDiffers(benchmark::State& state) { Run(state, Uniform()); }
void BM_LargePicture(benchmark::State& state) { Run(state, LargePicture()); }
void BM_SmallScreen(benchmark::State& state) { Run(state, SmallScreen()); }
void BM_DotGrid(benchmark::State& state) { Run(state, DotGrid()); }
void BM_SparseNoise(benchmark::State& state) { Run(state, SparseNoise()); }

// The same search on the scanners other processors fall back to.
void BM_NearCornerAbsentTolerance12Sse2(benchmark::State& state) {
  if (!runvex::desktop::SetSearchKernel(SearchKernel::kSse2)) return state.SkipWithError("no SSE2");
  Run(state, NearCorner(12, false));
  runvex::desktop::SetSearchKernel(SearchKernel::kAuto);
}
void BM_NearCornerAbsentTolerance12Scalar(benchmark::State& state) {
  runvex::desktop::SetSearchKernel(SearchKernel::kScalar);
  Run(state, NearCorner(12, false));
  runvex::desktop::SetSearchKernel(SearchKernel::kAuto);
}

BENCHMARK(BM_NearCornerFoundTolerance12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearCornerFoundTolerance0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearCornerAbsentTolerance12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearCornerAbsentTolerance0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatFirstPixelFound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatFirstPixelAbsent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextFound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextAbsent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UniformLastPixelDiffers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DotGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparseNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearCornerAbsentTolerance12Sse2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearCornerAbsentTolerance12Scalar)->Unit(benchmark::kMillisecond);

}  // namespace
