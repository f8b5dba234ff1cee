#include "desktop/picture_search.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/desktop.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RUNVEX_X86 1
#define RUNVEX_TARGET_SSE2 __attribute__((target("sse2")))
#define RUNVEX_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define RUNVEX_X86 0
#endif

// The search gives exactly the result of the plain scan: rows top to bottom, columns left to
// right, the first position whose every picture pixel matches is a candidate; a rejected
// candidate ends its row; not found leaves the last rejected candidate. Only that first full
// match of each row decides anything, so how a position is proven not to match is free. The
// scan therefore
//  - tests a few probe pixels of the picture for many positions at once, with SIMD when the
//    processor has it. The probes are the picture's rarest colours on this screen, estimated
//    from a small sample of it, so a picture that starts with the screen's background colour
//    does not make every background pixel a candidate; the first probe alone decides most
//    blocks of positions, the others only where it fits;
//  - checks a surviving position row by row, a whole picture row per few vector compares,
//    starting with the row that failed last (neighbouring positions usually fail on the
//    same row); when that row has one colour, every position whose picture covers the
//    failing screen pixel fails too and is skipped;
//  - skips positions where the picture cannot fit, which can never match.
// A picture of one colour has no probe that tells positions apart: every pixel is as good as any
// other, and a screen of that colour with scattered dots leaves a candidate at nearly every
// position. It is searched instead by the run of fitting pixels in each screen column, one pass
// over the screen (ScanOneColour).

namespace runvex::desktop {
namespace {

using platform::Point;
using platform::Rect;
using platform::ScreenImage;

constexpr int32_t kMaxProbes = 4;

// A screen byte s matches a picture byte b within tolerance t when b - t <= s <= b + t. With
// lo = max(0, b - t) and range = min(255, b + t) - lo that is uint8(s - lo) <= range: one
// wrapping and one saturating subtraction per byte, zero when it matches. A byte the match
// ignores has lo 0 and range 255.
struct Probe {
  size_t offset = 0;  // from the candidate position's first byte, in screen bytes
  uint8_t lo[4] = {};
  uint8_t range[4] = {};
};

struct Prepared {
  int32_t bpp = 4;  // bytes per pixel: 1, 2 or 4
  const uint8_t* screen = nullptr;
  size_t stride = 0;
  int32_t width = 0, height = 0;  // screen
  int32_t pic_width = 0, pic_height = 0;
  size_t row_bytes = 0;  // of a picture row
  std::vector<uint8_t> lo, range;  // of every picture byte
  // Picture rows whose pixels all have the same bounds.
  std::vector<bool> uniform_row;
  int32_t probe_count = 0;
  Probe probes[kMaxProbes];
};

// The first x in [from, count) where every probe fits, given the screen row of the candidates.
using FindFn = int32_t (*)(const Prepared& p, const uint8_t* row, int32_t from, int32_t count);
// Whether `n` screen bytes fit the picture bytes' bounds.
using RowFn = bool (*)(const uint8_t* s, const uint8_t* lo, const uint8_t* range, size_t n);
// How many of `pixels` screen pixels fit the probe's colour (its offset unused).
using CountFn = int32_t (*)(const uint8_t* s, int32_t pixels, const Probe& probe);

// One screen row's step of the search for a picture of one colour: counts[i] becomes the number
// of pixels fitting the colour that end at this row in column i (counts[i] + 1 where pixel i
// fits, else 0). Whether any count reached `height`.
using FlatFn = bool (*)(const uint8_t* s, int32_t pixels, const Probe& colour, uint32_t* counts, uint32_t height);

struct Kernel {
  FindFn find[3][kMaxProbes];  // by bytes per pixel 1, 2, 4 and probe count 1 to 4
  CountFn count[3];
  RowFn row;
  FlatFn flat[3];
};

int BppIndex(int32_t bpp) { return bpp == 1 ? 0 : bpp == 2 ? 1 : 2; }

bool ByteFits(uint8_t s, uint8_t lo, uint8_t range) { return uint8_t(s - lo) <= range; }

bool PixelFits(const uint8_t* s, const uint8_t* lo, const uint8_t* range, int32_t bpp) {
  for (int32_t k = 0; k < bpp; ++k)
    if (!ByteFits(s[k], lo[k], range[k])) return false;
  return true;
}

// --- Scalar ---

template <int B>
int32_t FindScalar(const Prepared& p, const uint8_t* row, int32_t x, int32_t count) {
  for (; x < count; ++x) {
    const uint8_t* at = row + size_t(x) * B;
    int32_t k = 0;
    while (k < p.probe_count && PixelFits(at + p.probes[k].offset, p.probes[k].lo, p.probes[k].range, B)) ++k;
    if (k == p.probe_count) return x;
  }
  return count;
}

template <int B>
int32_t CountScalar(const uint8_t* s, int32_t pixels, const Probe& probe) {
  int32_t n = 0;
  for (int32_t i = 0; i < pixels; ++i) n += PixelFits(s + size_t(i) * B, probe.lo, probe.range, B);
  return n;
}

bool RowScalar(const uint8_t* s, const uint8_t* lo, const uint8_t* range, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (!ByteFits(s[k], lo[k], range[k])) return false;
  return true;
}

template <int B>
bool FlatScalar(const uint8_t* s, int32_t pixels, const Probe& colour, uint32_t* counts, uint32_t height) {
  bool any = false;
  for (int32_t i = 0; i < pixels; ++i) {
    const uint32_t n = PixelFits(s + size_t(i) * B, colour.lo, colour.range, B) ? counts[i] + 1 : 0;
    counts[i] = n;
    any |= n >= height;
  }
  return any;
}

#if RUNVEX_X86

template <int B>
uint32_t PixelPattern(const uint8_t* bytes) {
  uint32_t v = 0;
  std::memcpy(&v, bytes, B);
  return v;
}

// --- SSE2 ---

namespace sse2 {

#define RUNVEX_SIMD_TARGET RUNVEX_TARGET_SSE2
using Reg = __m128i;
constexpr int32_t kRegBytes = 16;

RUNVEX_SIMD_TARGET inline Reg Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

template <int B>
RUNVEX_SIMD_TARGET inline Reg Broadcast(const uint8_t* pixel) {
  if constexpr (B == 4) return _mm_set1_epi32(int32_t(PixelPattern<4>(pixel)));
  if constexpr (B == 2) return _mm_set1_epi16(int16_t(PixelPattern<2>(pixel)));
  return _mm_set1_epi8(char(pixel[0]));
}

// Per byte, how far the screen byte lies outside its bounds: zero where it fits (see Probe).
RUNVEX_SIMD_TARGET inline Reg Excess(Reg v, Reg lo, Reg range) { return _mm_subs_epu8(_mm_sub_epi8(v, lo), range); }

// All-ones lanes of B bytes where every byte is zero.
template <int B>
RUNVEX_SIMD_TARGET inline Reg ZeroLanes(Reg v) {
  const Reg zero = _mm_setzero_si128();
  if constexpr (B == 4) return _mm_cmpeq_epi32(v, zero);
  if constexpr (B == 2) return _mm_cmpeq_epi16(v, zero);
  return _mm_cmpeq_epi8(v, zero);
}

// The top bit of every byte.
RUNVEX_SIMD_TARGET inline uint32_t Mask(Reg v) { return uint32_t(_mm_movemask_epi8(v)); }
RUNVEX_SIMD_TARGET inline Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
RUNVEX_SIMD_TARGET inline Reg And(Reg a, Reg b) { return _mm_and_si128(a, b); }
// Whether any lane of a compare result is set.
RUNVEX_SIMD_TARGET inline bool AnyLane(Reg lanes) { return Mask(lanes) != 0; }
RUNVEX_SIMD_TARGET inline bool AllZero(Reg v) { return Mask(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF; }
RUNVEX_SIMD_TARGET inline void Store(uint32_t* p, Reg v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
RUNVEX_SIMD_TARGET inline Reg Set32(uint32_t v) { return _mm_set1_epi32(int32_t(v)); }
RUNVEX_SIMD_TARGET inline Reg Add32(Reg a, Reg b) { return _mm_add_epi32(a, b); }
// Signed: the counts never exceed the screen's height.
RUNVEX_SIMD_TARGET inline Reg Greater32(Reg a, Reg b) { return _mm_cmpgt_epi32(a, b); }

template <int B, int N>
int32_t FindNarrower(const Prepared& p, const uint8_t* row, int32_t x, int32_t count) {
  return FindScalar<B>(p, row, x, count);
}
inline bool RowNarrower(const uint8_t* s, const uint8_t* lo, const uint8_t* range, size_t n) {
  return RowScalar(s, lo, range, n);
}

#include "desktop/picture_search_simd.inc"
#undef RUNVEX_SIMD_TARGET

}  // namespace sse2

// --- AVX2 ---

namespace avx2 {

#define RUNVEX_SIMD_TARGET RUNVEX_TARGET_AVX2
using Reg = __m256i;
constexpr int32_t kRegBytes = 32;

RUNVEX_SIMD_TARGET inline Reg Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

template <int B>
RUNVEX_SIMD_TARGET inline Reg Broadcast(const uint8_t* pixel) {
  if constexpr (B == 4) return _mm256_set1_epi32(int32_t(PixelPattern<4>(pixel)));
  if constexpr (B == 2) return _mm256_set1_epi16(int16_t(PixelPattern<2>(pixel)));
  return _mm256_set1_epi8(char(pixel[0]));
}

RUNVEX_SIMD_TARGET inline Reg Excess(Reg v, Reg lo, Reg range) {
  return _mm256_subs_epu8(_mm256_sub_epi8(v, lo), range);
}

template <int B>
RUNVEX_SIMD_TARGET inline Reg ZeroLanes(Reg v) {
  const Reg zero = _mm256_setzero_si256();
  if constexpr (B == 4) return _mm256_cmpeq_epi32(v, zero);
  if constexpr (B == 2) return _mm256_cmpeq_epi16(v, zero);
  return _mm256_cmpeq_epi8(v, zero);
}

RUNVEX_SIMD_TARGET inline uint32_t Mask(Reg v) { return uint32_t(_mm256_movemask_epi8(v)); }
RUNVEX_SIMD_TARGET inline Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
RUNVEX_SIMD_TARGET inline Reg And(Reg a, Reg b) { return _mm256_and_si256(a, b); }
RUNVEX_SIMD_TARGET inline bool AnyLane(Reg lanes) { return !_mm256_testz_si256(lanes, lanes); }
RUNVEX_SIMD_TARGET inline bool AllZero(Reg v) { return _mm256_testz_si256(v, v) != 0; }
RUNVEX_SIMD_TARGET inline void Store(uint32_t* p, Reg v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
RUNVEX_SIMD_TARGET inline Reg Set32(uint32_t v) { return _mm256_set1_epi32(int32_t(v)); }
RUNVEX_SIMD_TARGET inline Reg Add32(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
RUNVEX_SIMD_TARGET inline Reg Greater32(Reg a, Reg b) { return _mm256_cmpgt_epi32(a, b); }

// Rows shorter than one AVX2 vector still take SSE2 vectors.
template <int B, int N>
RUNVEX_SIMD_TARGET int32_t FindNarrower(const Prepared& p, const uint8_t* row, int32_t x, int32_t count) {
  return sse2::Find<B, N>(p, row, x, count);
}
RUNVEX_SIMD_TARGET inline bool RowNarrower(const uint8_t* s, const uint8_t* lo, const uint8_t* range, size_t n) {
  return sse2::Row(s, lo, range, n);
}

#include "desktop/picture_search_simd.inc"
#undef RUNVEX_SIMD_TARGET

}  // namespace avx2


#endif  // RUNVEX_X86

#define RUNVEX_FINDS(F, B) {F<B, 1>, F<B, 2>, F<B, 3>, F<B, 4>}
template <int B, int N>
int32_t FindScalarN(const Prepared& p, const uint8_t* row, int32_t x, int32_t count) {
  return FindScalar<B>(p, row, x, count);
}
const Kernel kScalarKernel = {
    {RUNVEX_FINDS(FindScalarN, 1), RUNVEX_FINDS(FindScalarN, 2), RUNVEX_FINDS(FindScalarN, 4)},
    {CountScalar<1>, CountScalar<2>, CountScalar<4>},
    RowScalar,
    {FlatScalar<1>, FlatScalar<2>, FlatScalar<4>}};
#if RUNVEX_X86
const Kernel kSse2Kernel = {
    {RUNVEX_FINDS(sse2::Find, 1), RUNVEX_FINDS(sse2::Find, 2), RUNVEX_FINDS(sse2::Find, 4)},
    {sse2::Count<1>, sse2::Count<2>, sse2::Count<4>},
    sse2::Row,
    {FlatScalar<1>, FlatScalar<2>, sse2::Flat}};
const Kernel kAvx2Kernel = {
    {RUNVEX_FINDS(avx2::Find, 1), RUNVEX_FINDS(avx2::Find, 2), RUNVEX_FINDS(avx2::Find, 4)},
    {avx2::Count<1>, avx2::Count<2>, avx2::Count<4>},
    avx2::Row,
    {FlatScalar<1>, FlatScalar<2>, avx2::Flat}};
#endif
#undef RUNVEX_FINDS

bool HasKernel(SearchKernel kernel) {
  switch (kernel) {
    case SearchKernel::kAuto:
    case SearchKernel::kScalar:
      return true;
#if RUNVEX_X86
    case SearchKernel::kSse2:
      return __builtin_cpu_supports("sse2");
    case SearchKernel::kAvx2:
      return __builtin_cpu_supports("avx2");
#else
    default:
      return false;
#endif
  }
  return false;
}

const Kernel* KernelFor(SearchKernel kernel) {
#if RUNVEX_X86
  if (kernel == SearchKernel::kAuto) {
    kernel = HasKernel(SearchKernel::kAvx2)   ? SearchKernel::kAvx2
             : HasKernel(SearchKernel::kSse2) ? SearchKernel::kSse2
                                              : SearchKernel::kScalar;
  }
  if (kernel == SearchKernel::kAvx2) return &kAvx2Kernel;
  if (kernel == SearchKernel::kSse2) return &kSse2Kernel;
#endif
  return &kScalarKernel;
}

const Kernel*& ActiveKernel() {
  static const Kernel* kernel = KernelFor(SearchKernel::kAuto);
  return kernel;
}

// --- Pixel formats ---

// 5 and 6 bit levels spread over 0 to 255 by repeating their high bits.
uint8_t Expand5(uint32_t v) { return uint8_t((v << 3) | (v >> 2)); }
uint8_t Expand6(uint32_t v) { return uint8_t((v << 2) | (v >> 4)); }
// The 3-3-2 colour cube of 8-bit pixels.
uint8_t CubeLevel(uint32_t level, uint32_t top) { return uint8_t(level * 255 / top); }

// Decodes `count` pixels of `bits_per_pixel` into blue, green, red and 0; false for a depth
// that has no colour rule here.
bool DecodeToBgr0(const uint8_t* in, int32_t bits_per_pixel, size_t count, uint8_t* out) {
  switch (bits_per_pixel) {
    case 32:
    case 24: {
      const size_t step = size_t(bits_per_pixel / 8);
      for (size_t i = 0; i < count; ++i, in += step, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 0;
      }
      return true;
    }
    case 16:
      for (size_t i = 0; i < count; ++i, in += 2, out += 4) {
        const uint32_t v = uint32_t(in[0]) | (uint32_t(in[1]) << 8);
        out[0] = Expand5(v & 31);
        out[1] = Expand6((v >> 5) & 63);
        out[2] = Expand5(v >> 11);
        out[3] = 0;
      }
      return true;
    case 8:
      for (size_t i = 0; i < count; ++i, ++in, out += 4) {
        out[0] = CubeLevel(in[0] & 3, 3);
        out[1] = CubeLevel((in[0] >> 2) & 7, 7);
        out[2] = CubeLevel(in[0] >> 5, 7);
        out[3] = 0;
      }
      return true;
    default:
      return false;
  }
}

// --- Preparing the picture ---

// The bounds of every picture byte (see Probe).
void PrepareBounds(Prepared& p, const uint8_t* bits, int32_t compared, int32_t tolerance) {
  const size_t pixels = size_t(p.pic_width) * size_t(p.pic_height);
  const size_t bpp = size_t(p.bpp);
  const size_t total = pixels * bpp;
  p.lo.resize(total);
  p.range.resize(total);
  const uint8_t* in = bits;
  uint8_t* lo = p.lo.data();
  uint8_t* range = p.range.data();
  const int32_t t = tolerance;
  for (size_t k = 0; k < total; ++k) {
    const int32_t v = in[k];
    const int32_t l = v > t ? v - t : 0;
    const int32_t h = v + t < 255 ? v + t : 255;
    lo[k] = uint8_t(l);
    range[k] = uint8_t(h - l);
  }
  for (size_t b = size_t(compared); b < bpp; ++b) {
    for (size_t k = b; k < total; k += bpp) {
      lo[k] = 0;
      range[k] = 255;
    }
  }
  p.row_bytes = size_t(p.pic_width) * bpp;
  p.uniform_row.assign(size_t(p.pic_height), false);
  for (int32_t j = 0; j < p.pic_height; ++j) {
    const size_t first = size_t(j) * p.row_bytes;
    bool same = true;
    for (size_t k = first + bpp; k < first + p.row_bytes && same; ++k)
      same = lo[k] == lo[k - bpp] && range[k] == range[k - bpp];
    p.uniform_row[size_t(j)] = same;
  }
}

// Chooses the probes: among up to kColours colours of the picture (found in a scattered
// order, so they come from all over it), the ones that fit the fewest pixels of a sample of
// the screen; several probes of one colour sit far apart. Any choice gives the same result;
// a good one leaves few positions to check.
void ChooseProbes(Prepared& p, const uint8_t* bits, int32_t compared, const Kernel& kernel) {
  constexpr size_t kColours = 16;
  const int32_t bpp = p.bpp;
  const size_t pixels = size_t(p.pic_width) * size_t(p.pic_height);
  std::vector<uint32_t> keys(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t key = 0;
    std::memcpy(&key, bits + i * size_t(bpp), size_t(compared));
    keys[i] = key;
  }
  struct Colour {
    uint32_t key;
    size_t first;
    int64_t fits = 0;
  };
  std::vector<Colour> colours;
  // A step coprime to the pixel count visits every pixel once, spread over the picture.
  size_t step = std::max<size_t>(1, pixels / 7 + 1);
  while (std::gcd(step, pixels) != 1) ++step;
  if (step >= pixels) step = 1;
  for (size_t n = 0, i = 0; n < pixels && colours.size() < kColours; ++n, i = i + step < pixels ? i + step : i + step - pixels) {
    const uint32_t key = keys[i];
    if (std::none_of(colours.begin(), colours.end(), [&](const Colour& c) { return c.key == key; }))
      colours.push_back({key, i});
  }

  // The sample: short runs from rows spread over the screen, at varying columns.
  const int32_t rows = std::min(p.height, 16);
  const int32_t run = std::min(p.width, 256);
  const CountFn count = kernel.count[BppIndex(bpp)];
  for (Colour& c : colours) {
    Probe probe;
    std::memcpy(probe.lo, &p.lo[c.first * size_t(bpp)], size_t(bpp));
    std::memcpy(probe.range, &p.range[c.first * size_t(bpp)], size_t(bpp));
    for (int32_t k = 0; k < rows; ++k) {
      const int32_t y = int32_t((int64_t(2 * k + 1) * p.height) / (2 * rows));
      const int32_t x = int32_t((int64_t(k) * 7919) % (p.width - run + 1));
      c.fits += count(p.screen + size_t(y) * p.stride + size_t(x) * size_t(bpp), run, probe);
    }
  }
  std::stable_sort(colours.begin(), colours.end(), [](const Colour& a, const Colour& b) { return a.fits < b.fits; });

  // Round robin over the colours about as rare as the rarest, then the others by rarity.
  const int64_t rare_limit = 2 * colours.front().fits + 2;
  size_t rare = 0;
  while (rare < colours.size() && colours[rare].fits <= rare_limit) ++rare;

  std::vector<std::pair<int32_t, int32_t>> chosen;
  auto add_probe = [&](const Colour& c) {
    // The pixel of this colour farthest from the probes so far.
    int32_t best = -1;
    size_t best_i = c.first;
    for (size_t i = 0, x = 0, y = 0; i < pixels; ++i) {
      if (keys[i] == c.key) {
        int32_t d = INT32_MAX;
        for (auto [cx, cy] : chosen)
          d = std::min(d, std::max(std::abs(cx - int32_t(x)), std::abs(cy - int32_t(y))));
        if (d > best) {
          best = d;
          best_i = i;
        }
      }
      if (++x == size_t(p.pic_width)) {
        x = 0;
        ++y;
      }
    }
    if (best == 0) return false;  // every pixel of the colour is a probe already
    const int32_t x = int32_t(best_i % size_t(p.pic_width)), y = int32_t(best_i / size_t(p.pic_width));
    chosen.push_back({x, y});
    Probe& probe = p.probes[p.probe_count++];
    probe.offset = size_t(y) * p.stride + size_t(x) * size_t(bpp);
    std::memcpy(probe.lo, &p.lo[best_i * size_t(bpp)], size_t(bpp));
    std::memcpy(probe.range, &p.range[best_i * size_t(bpp)], size_t(bpp));
    return true;
  };
  std::vector<bool> exhausted(colours.size(), false);
  for (bool progress = true; progress && p.probe_count < kMaxProbes;) {
    progress = false;
    for (size_t r = 0; r < rare && p.probe_count < kMaxProbes; ++r) {
      if (exhausted[r]) continue;
      if (add_probe(colours[r])) {
        progress = true;
      } else {
        exhausted[r] = true;
      }
    }
  }
  for (size_t r = rare; r < colours.size() && p.probe_count < kMaxProbes; ++r) add_probe(colours[r]);
}

// --- The scan ---

bool Intersects(const Rect& a, const Rect& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

bool Rejected(const Rect& c, const std::optional<Rect>& exclude, const std::optional<Rect>& region,
              const std::optional<Point>& after) {
  if (exclude && Intersects(c, *exclude)) return true;
  if (region && !Intersects(c, *region)) return true;
  if (after) {
    const int64_t cx = (int64_t(c.left) + c.right) / 2;
    const int64_t cy = (int64_t(c.top) + c.bottom) / 2;
    if (cy < after->y || (cy == after->y && cx <= after->x)) return true;
  }
  return false;
}

// Whether every pixel of the picture has the bounds of the first one.
bool OneColour(const Prepared& p) {
  const size_t bpp = size_t(p.bpp), total = p.lo.size();
  for (size_t k = bpp; k < total; ++k)
    if (p.lo[k] != p.lo[k % bpp] || p.range[k] != p.range[k % bpp]) return false;
  return true;
}

// A picture of one colour: probes cannot tell one position from another (every pixel is as
// good as every other), so the plain scan's result is found from each column's run of fitting
// pixels instead. A position matches when the h pixels above and at the picture's bottom row
// fit in each of its w columns, that is when the runs that end at its bottom row are at least h
// long in w neighbouring columns. One pass over the screen, rows top to bottom, gives the rows
// of candidates in order; in each, the first w neighbouring long runs are its first match.
SearchResult ScanOneColour(const Prepared& p, const Kernel& kernel, const std::optional<Rect>& exclude,
                           const std::optional<Rect>& region, const std::optional<Point>& after) {
  SearchResult result;
  Probe colour;
  std::memcpy(colour.lo, p.lo.data(), size_t(p.bpp));
  std::memcpy(colour.range, p.range.data(), size_t(p.bpp));
  const FlatFn flat = kernel.flat[BppIndex(p.bpp)];
  const uint32_t h = uint32_t(p.pic_height);
  const int32_t w = p.pic_width;
  const int32_t columns = p.width - p.pic_width + 1;
  std::vector<uint32_t> counts(size_t(p.width), 0);
  for (int32_t y = 0; y < p.height; ++y) {
    const bool any = flat(p.screen + size_t(y) * p.stride, p.width, colour, counts.data(), h);
    if (!any || y + 1 < int32_t(h)) continue;
    // The first x < columns whose columns x to x + w - 1 all have long runs. Each window is
    // checked from its right end; after a short run at i the next window starts at i + 1, and
    // the columns already seen long are not read again.
    int32_t x = 0, known = 0;  // columns [x, known) are known to have long runs
    while (x < columns) {
      int32_t i = x + w - 1;
      while (i >= known && counts[size_t(i)] >= h) --i;
      if (i < known) break;  // every column of the window is long
      known = x + w;
      x = i + 1;
    }
    if (x >= columns) continue;
    const int32_t top = y + 1 - int32_t(h);
    const Rect candidate{x, top, x + p.pic_width, top + p.pic_height};
    result.rect = candidate;
    if (Rejected(candidate, exclude, region, after)) continue;  // on with the next row
    result.found = true;
    return result;
  }
  return result;
}

SearchResult Scan(Prepared& p, const uint8_t* picture_bits, int32_t compared, int32_t tolerance,
                  const std::optional<Rect>& exclude, const std::optional<Rect>& region,
                  const std::optional<Point>& after) {
  SearchResult result;
  const Kernel& kernel = *ActiveKernel();
  PrepareBounds(p, picture_bits, compared, tolerance);
  if (OneColour(p)) return ScanOneColour(p, kernel, exclude, region, after);
  ChooseProbes(p, picture_bits, compared, kernel);
  const FindFn find = kernel.find[BppIndex(p.bpp)][p.probe_count - 1];
  // Positions from which the picture would cross the right or bottom edge never match.
  const int32_t columns = p.width - p.pic_width + 1;
  const int32_t rows = p.height - p.pic_height + 1;
  // Picture rows in the order they are checked; the row that failed last comes first.
  std::vector<int32_t> order(size_t(p.pic_height));
  for (int32_t j = 0; j < p.pic_height; ++j) order[size_t(j)] = j;

  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* row = p.screen + size_t(y) * p.stride;
    for (int32_t x = 0; (x = find(p, row, x, columns)) < columns; ++x) {
      const uint8_t* at = row + size_t(x) * size_t(p.bpp);
      bool match = true;
      for (size_t r = 0; r < order.size(); ++r) {
        const int32_t j = order[r];
        const size_t pic = size_t(j) * p.row_bytes;
        if (!kernel.row(at + size_t(j) * p.stride, p.lo.data() + pic, p.range.data() + pic, p.row_bytes)) {
          std::rotate(order.begin(), order.begin() + ptrdiff_t(r), order.begin() + ptrdiff_t(r) + 1);
          match = false;
          break;
        }
      }
      if (!match) {
        // A screen pixel that does not fit a row of one colour fails every position whose
        // picture covers it: go on after the last such pixel of the failed row.
        const int32_t j = order.front();
        if (p.uniform_row[size_t(j)]) {
          const uint8_t* s = at + size_t(j) * p.stride;
          const uint8_t* lo = p.lo.data() + size_t(j) * p.row_bytes;
          const uint8_t* range = p.range.data() + size_t(j) * p.row_bytes;
          int32_t i = p.pic_width - 1;
          while (i > 0 && PixelFits(s + size_t(i) * size_t(p.bpp), lo, range, p.bpp)) --i;
          x += i;
        }
        continue;
      }
      const Rect candidate{x, y, x + p.pic_width, y + p.pic_height};
      result.rect = candidate;
      if (Rejected(candidate, exclude, region, after)) break;  // on with the next row
      result.found = true;
      return result;
    }
  }
  return result;
}

}  // namespace

bool SetSearchKernel(SearchKernel kernel) {
  if (!HasKernel(kernel)) return false;
  ActiveKernel() = KernelFor(kernel);
  return true;
}

SearchResult SearchPictureIn(const ScreenImage& screen, const base::PictureBits& picture,
                             int32_t tolerance, const std::optional<Rect>& exclude,
                             const std::optional<Rect>& region, const std::optional<Point>& after) {
  SearchResult none;
  const int32_t pic_bits = picture.bits_per_pixel;
  if (picture.width <= 0 || picture.height <= 0 || pic_bits <= 0 || pic_bits % 8 != 0) return none;
  const size_t pic_pixels = size_t(picture.width) * size_t(picture.height);
  if (picture.bits.size() / size_t(pic_bits / 8) < pic_pixels) return none;
  if (screen.bytes == nullptr || screen.width <= 0 || screen.height <= 0) return none;
  // No byte difference is negative, so a negative tolerance matches nothing.
  if (tolerance < 0) return none;
  tolerance = std::min(tolerance, 255);
  if (picture.width > screen.width || picture.height > screen.height) return none;

  Prepared p;
  p.width = screen.width;
  p.height = screen.height;
  p.pic_width = picture.width;
  p.pic_height = picture.height;
  const int32_t screen_bits = screen.bits_per_pixel;
  const bool direct = pic_bits == screen_bits && (screen_bits == 8 || screen_bits == 16 || screen_bits == 32);
  if (direct) {
    p.bpp = screen_bits / 8;
    p.screen = screen.bytes;
    p.stride = size_t(screen.width) * size_t(p.bpp);
    return Scan(p, picture.bits.data(), screen_bits == 32 ? 3 : p.bpp, tolerance, exclude, region, after);
  }

  // Depths differ: both sides become 24-bit colour (blue, green, red) and three bytes of each
  // pixel are compared.
  if (screen_bits <= 0 || screen_bits % 8 != 0) return none;
  const size_t screen_pixels = size_t(screen.width) * size_t(screen.height);
  std::vector<uint8_t> screen_bgr(screen_pixels * 4);
  std::vector<uint8_t> picture_bgr(pic_pixels * 4);
  if (!DecodeToBgr0(screen.bytes, screen_bits, screen_pixels, screen_bgr.data())) return none;
  if (!DecodeToBgr0(picture.bits.data(), pic_bits, pic_pixels, picture_bgr.data())) return none;
  p.bpp = 4;
  p.screen = screen_bgr.data();
  p.stride = size_t(screen.width) * 4;
  return Scan(p, picture_bgr.data(), 3, tolerance, exclude, region, after);
}

SearchResult SearchPicture(const base::PictureBits& picture, int32_t tolerance,
                           const std::optional<Rect>& exclude, const std::optional<Rect>& region,
                           const std::optional<Point>& after) {
  // A picture without pixels is never found, and needs no capture.
  if (picture.empty() || picture.width <= 0 || picture.height <= 0) return SearchResult{};
  const ScreenImage screen = platform::Current().CaptureScreen();
  return SearchPictureIn(screen, picture, tolerance, exclude, region, after);
}

}  // namespace runvex::desktop
