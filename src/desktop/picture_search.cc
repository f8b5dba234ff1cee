#include "desktop/picture_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

#include "platform/desktop.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RUNVEX_X86 1
#define RUNVEX_TARGET_SSE2 __attribute__((target("sse2")))
#define RUNVEX_TARGET_AVX2 __attribute__((target("avx2")))
#define RUNVEX_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))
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
//    blocks of positions, the others only where it fits. Where the rarest colour is common
//    (text: its ink), the first probe fits in most blocks, so the probes of that colour are
//    tested on bit rows instead: one pass makes each screen row's fit bits for the colour, and
//    a position's probes are an AND of those rows' words (ScanBits);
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

constexpr int32_t kMaxProbes = 4;  // of the vector scanners
// ScanBits' probes: of the rarest colour in one column class modulo 8, of that colour in other
// columns, then of other colours.
constexpr int32_t kMaxSameColour = 8;
constexpr int32_t kMaxLooseColour = 4;
constexpr int32_t kMaxOtherColours = 2;
constexpr int32_t kMaxChosen = kMaxSameColour + kMaxLooseColour + kMaxOtherColours;

// A screen byte s matches a picture byte b within tolerance t when b - t <= s <= b + t. With
// lo = max(0, b - t) and range = min(255, b + t) - lo that is uint8(s - lo) <= range: one
// wrapping and one saturating subtraction per byte, zero when it matches. A byte the match
// ignores has lo 0 and range 255.
struct Probe {
  size_t offset = 0;  // from the candidate position's first byte, in screen bytes
  uint8_t lo[4] = {};
  uint8_t range[4] = {};
  // The bits above the lowest 2^k - 1 >= range: uint8(s - lo) & above is zero for every byte
  // that fits and for a few more, a looser test with one operation less. Where a pixel is
  // checked afterwards anyway (the bit rows' probes) it is enough.
  uint8_t above[4] = {};
};

// What the search derives from the picture alone, for one tolerance and comparison: made on the
// first search and kept with the picture's bits (PictureBits::derived), so a search retried
// every 100 ms, or a large picture, does not prepare it again.
struct PicturePrep {
  int32_t tolerance = 0, compared = 0;
  bool decoded = false;  // the bits are the picture's conversion to blue, green, red and 0
  int32_t bpp = 4;       // bytes per pixel: 1, 2 or 4
  int32_t width = 0, height = 0;
  size_t row_bytes = 0;            // of a picture row
  std::vector<uint8_t> bgr;        // the conversion, when decoded
  std::vector<uint8_t> lo, range;  // of every picture byte
  // Picture rows whose pixels all have the same bounds.
  std::vector<uint8_t> uniform_row;
  bool one_colour = false;
  // The compared bytes of every pixel, and up to 16 of its colours in a scattered order (so
  // they come from all over it), each with its first pixel in that order.
  std::vector<uint32_t> keys;
  struct Colour {
    uint32_t key;
    size_t first;
    size_t pixels = 0;  // of this colour in the picture
  };
  std::vector<Colour> colours;

  // The probes chosen for one order of the colours by rarity on a screen: the next search of a
  // similar screen finds the same order and takes them as they are.
  struct Choice {
    std::array<uint8_t, 16> order{};
    size_t rare = 0;
    bool bits = false;  // searched by ScanBits
    int32_t count = 0;
    int32_t same = 0, loose = 0;    // for ScanBits (see Prepared)
    size_t pixel[kMaxChosen] = {};  // index of the probe's picture pixel
  };
  mutable std::mutex mutex;
  mutable std::vector<Choice> choices;
  static constexpr size_t kMaxChoices = 8;
};

// The preparations of one picture's bits, one per tolerance and comparison searched with.
struct PicturePreps {
  std::vector<std::shared_ptr<const PicturePrep>> preps;
  static constexpr size_t kMax = 4;
};

// One search: the screen and the probes, beside the picture's preparation.
struct Prepared {
  int32_t bpp = 4;  // bytes per pixel: 1, 2 or 4
  const uint8_t* screen = nullptr;
  size_t stride = 0;
  int32_t width = 0, height = 0;  // screen
  const PicturePrep* pic = nullptr;
  int32_t probe_count = 0;
  // When not 0, the first `same_colour` probes have one colour and columns of one class
  // modulo 8, and are searched by ScanBits; the next `loose_colour` ones have that colour too.
  int32_t same_colour = 0, loose_colour = 0;
  Probe probes[kMaxChosen];
};

// The first x in [from, count) where every probe fits, given the screen row of the candidates.
using FindFn = int32_t (*)(const Prepared& p, const uint8_t* row, int32_t from, int32_t count);
// Whether `n` screen bytes fit the picture bytes' bounds.
using RowFn = bool (*)(const uint8_t* s, const uint8_t* lo, const uint8_t* range, size_t n);
// How many of `pixels` screen pixels fit the probe's colour (its offset unused).
using CountFn = int32_t (*)(const uint8_t* s, int32_t pixels, const Probe& probe);

// One pass of the run search on bits: r[k] &= the 64 bits that start s bits after r[k]'s
// first, for the first `words` words (a multiple of 8); the words after them, at least s / 64 + 9
// of them, are clear and stay clear. Whether any bit is left.
using ShiftAndFn = bool (*)(uint64_t* r, size_t words, int32_t s);
// Whether a word of the first `words` (a multiple of 8) may hold an aligned chunk of set bits:
// the zero-lane test on ~v, with `ones` the lowest and `tops` the highest bit of every chunk,
// which never misses one.
using ChunkFn = bool (*)(const uint64_t* r, size_t words, uint64_t ones, uint64_t tops);
// Bit b of full[j] is set where byte b of words 8j to 8j + 7 has all bits set, for the first
// `words` words (a multiple of 8).
using FullBytesFn = void (*)(const uint64_t* r, size_t words, uint64_t* full);

// One screen row's step of the search for a picture of one colour: counts[i] becomes the number
// of pixels fitting the colour that end at this row in column i (counts[i] + 1 where pixel i
// fits, else 0; the buffer, zero at the start, is the kernel's and may hold them in another
// layout), and bit i of `long_bits` (all clear before) is set where it reached `height`.
// Whether any count reached it.
using FlatFn = bool (*)(const uint8_t* s, int32_t pixels, const Probe& colour, uint32_t* counts, uint32_t height,
                        uint64_t* long_bits);

// The fit bits of one screen row for a colour: bit i of out (word i / 64) is set where pixel i
// fits (a kernel may take the looser test of Probe::above), and `copy` gets the same words; the
// words after the row's are left as they are.
using BitsFn = void (*)(const uint8_t* s, int32_t pixels, const Probe& colour, uint64_t* out, uint64_t* copy);
// The probes of one colour on bit rows: a probe's bits for the positions of a row are the 64-bit
// words from byte base + offset, shifted right by `shift` bits (0 to 63) over the next word's.
struct BitProbe {
  ptrdiff_t offset;
  int32_t shift;
};
// dst[k] := the AND of the n >= 1 probes' words k, for the first `words` words (a multiple of
// 8); the probes without a shift come first, `aligned` of them. Each probe's reads leave at
// least 9 words after them. Whether any bit is set.
using AndFromFn = bool (*)(uint64_t* dst, const uint8_t* base, const BitProbe* probes, int32_t n, int32_t aligned,
                           size_t words);

// The state of a search through bit rows (ScanBits) that the kernels advance.
struct BitScan {
  const uint8_t* screen = nullptr;
  size_t screen_stride = 0;
  int32_t width = 0, height = 0;  // of the screen
  int32_t rows = 0;               // of positions
  Probe colour;
  // 2 * span bit rows of `stride` words, each from its second word: screen row y's bits are in
  // rows y % span and y % span + span.
  uint64_t* bit_rows = nullptr;
  size_t stride = 0;
  int32_t span = 1;
  BitProbe probes[kMaxChosen] = {};  // from the bit rows of the row of positions
  int32_t n = 0, aligned = 0;
  size_t words = 0;  // of candidates, a multiple of 8
  uint64_t* candidates = nullptr;
  int32_t y = 0, ring = 0;  // the row of positions, and y % span

  uint64_t* BitRow(int32_t slot) const { return bit_rows + size_t(slot) * stride + 1; }
  void Next() {
    ++y;
    ring = ring + 1 < span ? ring + 1 : 0;
  }
  // The screen row the row of positions y needs first: span - 1 rows below.
  template <typename Bits>
  void MakeAhead(Bits bits) const {
    const int32_t row = y + span - 1, slot = ring == 0 ? span - 1 : ring - 1;
    if (row < height) bits(screen + size_t(row) * screen_stride, width, colour, BitRow(slot), BitRow(slot + span));
  }
};
// From row s.y on, makes the bit rows as they are needed and stops at the first row of
// positions where all probes fit somewhere: true with their AND in s.candidates; false once no
// row is left.
using BitRowsFn = bool (*)(BitScan& s);

struct Kernel {
  FindFn find[3][kMaxProbes];  // by bytes per pixel 1, 2, 4 and probe count 1 to 4
  CountFn count[3];
  RowFn row;
  FlatFn flat[3];
  ShiftAndFn shift_and;
  ChunkFn chunk;
  FullBytesFn full_bytes;
  BitsFn bits[3];
  BitRowsFn bit_rows[3];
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

// From pixel `from` on.
template <int B>
bool FlatScalarFrom(int32_t from, const uint8_t* s, int32_t pixels, const Probe& colour, uint32_t* counts,
                    uint32_t height, uint64_t* long_bits) {
  bool any = false;
  for (int32_t i = from; i < pixels; ++i) {
    const uint32_t n = PixelFits(s + size_t(i) * B, colour.lo, colour.range, B) ? counts[i] + 1 : 0;
    counts[i] = n;
    if (n >= height) {
      long_bits[i >> 6] |= uint64_t(1) << (i & 63);
      any = true;
    }
  }
  return any;
}

template <int B>
bool FlatScalar(const uint8_t* s, int32_t pixels, const Probe& colour, uint32_t* counts, uint32_t height,
                uint64_t* long_bits) {
  return FlatScalarFrom<B>(0, s, pixels, colour, counts, height, long_bits);
}

bool ShiftAndScalar(uint64_t* r, size_t words, int32_t s) {
  const size_t q = size_t(s) / 64;
  const int32_t b = s % 64;
  uint64_t any = 0;
  for (size_t k = 0; k < words; ++k) any |= r[k] &= (r[k + q] >> b) | (r[k + q + 1] << (63 - b) << 1);
  return any != 0;
}

void FullBytesScalar(const uint64_t* r, size_t words, uint64_t* full) {
  for (size_t j = 0; j < words / 8; ++j) {
    uint64_t m = 0;
    for (size_t b = 0; b < 64; ++b) m |= uint64_t((r[8 * j + b / 8] >> (b % 8 * 8) & 0xFF) == 0xFF) << b;
    full[j] = m;
  }
}

bool ChunkScalar(const uint64_t* r, size_t words, uint64_t ones, uint64_t tops) {
  uint64_t chunk = 0;
  for (size_t k = 0; k < words; ++k) {
    const uint64_t x = ~r[k];
    chunk |= (x - ones) & ~x & tops;
  }
  return chunk != 0;
}

// From pixel `from` on, a multiple of 64.
template <int B>
void BitsScalarFrom(int32_t from, const uint8_t* s, int32_t pixels, const Probe& colour, uint64_t* out,
                    uint64_t* copy) {
  for (int32_t i = from; i < pixels; i += 64) {
    uint64_t m = 0;
    for (int32_t j = 0; j < 64 && i + j < pixels; ++j)
      m |= uint64_t(PixelFits(s + size_t(i + j) * B, colour.lo, colour.range, B)) << j;
    out[i >> 6] = copy[i >> 6] = m;
  }
}

template <int B>
void BitsScalar(const uint8_t* s, int32_t pixels, const Probe& colour, uint64_t* out, uint64_t* copy) {
  BitsScalarFrom<B>(0, s, pixels, colour, out, copy);
}

bool AndFromScalar(uint64_t* dst, const uint8_t* base, const BitProbe* probes, int32_t n, int32_t aligned,
                   size_t words) {
  uint64_t any = 0;
  for (size_t k = 0; k < words; ++k) {
    uint64_t m = ~uint64_t(0);
    for (int32_t i = 0; i < n && m; ++i) {
      uint64_t v[2];
      std::memcpy(v, base + probes[i].offset + 8 * k, 16);
      // Bits of little-endian words: a byte offset is a bit offset of 8.
      const int32_t b = probes[i].shift;
      m &= (v[0] >> b) | (v[1] << (63 - b) << 1);
    }
    any |= dst[k] = m;
  }
  return any != 0;
}

template <BitsFn Bits, AndFromFn AndFrom>
bool BitRowsWith(BitScan& s) {
  for (; s.y < s.rows; s.Next()) {
    s.MakeAhead(Bits);
    if (AndFrom(s.candidates, reinterpret_cast<const uint8_t*>(s.BitRow(s.ring)), s.probes, s.n, s.aligned, s.words))
      return true;
  }
  return false;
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
// The top bit of every 32-bit lane.
RUNVEX_SIMD_TARGET inline uint32_t Mask32(Reg v) { return uint32_t(_mm_movemask_ps(_mm_castsi128_ps(v))); }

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
RUNVEX_SIMD_TARGET inline uint32_t Mask32(Reg v) { return uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(v))); }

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

// --- AVX-512 ---

// Written apart from the others: its compares give one mask bit per pixel, not lanes of ones,
// and masked loads cover the last pixels of a row without a narrower fallback.
namespace avx512 {

#define RUNVEX_SIMD_TARGET RUNVEX_TARGET_AVX512
using Reg = __m512i;

RUNVEX_SIMD_TARGET inline Reg Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
// The first n bytes (n <= 64), zero beyond: nothing past them is read.
RUNVEX_SIMD_TARGET inline Reg LoadFirst(const uint8_t* p, size_t n) {
  return _mm512_maskz_loadu_epi8(n >= 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1, p);
}

template <int B>
RUNVEX_SIMD_TARGET inline Reg Broadcast(const uint8_t* pixel) {
  if constexpr (B == 4) return _mm512_set1_epi32(int32_t(PixelPattern<4>(pixel)));
  if constexpr (B == 2) return _mm512_set1_epi16(int16_t(PixelPattern<2>(pixel)));
  return _mm512_set1_epi8(char(pixel[0]));
}

RUNVEX_SIMD_TARGET inline Reg Excess(Reg v, Reg lo, Reg range) {
  return _mm512_subs_epu8(_mm512_sub_epi8(v, lo), range);
}

// One bit per pixel, set where every byte of its excess is zero (the pixel fits).
template <int B>
RUNVEX_SIMD_TARGET inline uint64_t FitBits(Reg excess) {
  if constexpr (B == 4) return _mm512_testn_epi32_mask(excess, excess);
  if constexpr (B == 2) return _mm512_testn_epi16_mask(excess, excess);
  return _mm512_testn_epi8_mask(excess, excess);
}

// Per pixel, zero where either is zero: one test answers for both vectors. (The zero-masking
// forms with every lane kept: GCC 12 warns about the plain ones' undefined source.)
template <int B>
RUNVEX_SIMD_TARGET inline Reg Min(Reg a, Reg b) {
  if constexpr (B == 4) return _mm512_maskz_min_epu32(__mmask16(~0u), a, b);
  if constexpr (B == 2) return _mm512_maskz_min_epu16(__mmask32(~0u), a, b);
  return _mm512_maskz_min_epu8(~__mmask64(0), a, b);
}

// Every lane of 64 bits, for the masking forms of the intrinsics whose plain forms GCC 12 warns
// about.
constexpr __mmask8 kAll = 0xFF;

// The bits of the first n pixels.
inline uint64_t First(int32_t n) { return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1; }

template <int B, int N>
RUNVEX_SIMD_TARGET int32_t Find(const Prepared& p, const uint8_t* row, int32_t x, int32_t count) {
  constexpr int32_t V = 64 / B;
  Reg lo[N], range[N];
  const uint8_t* base[N];
  for (int32_t k = 0; k < N; ++k) {
    lo[k] = Broadcast<B>(p.probes[k].lo);
    range[k] = Broadcast<B>(p.probes[k].range);
    base[k] = row + p.probes[k].offset;
  }
  auto excess = [&](int32_t k, int32_t at)
                    RUNVEX_SIMD_TARGET { return Excess(Load(base[k] + size_t(at) * B), lo[k], range[k]); };
  auto narrow = [&](int32_t at, uint64_t m) RUNVEX_SIMD_TARGET {
    for (int32_t k = 1; k < N && m; ++k) m &= FitBits<B>(excess(k, at));
    return m;
  };
  // Where n < V positions from x fit, with masked loads: no byte past them is read.
  auto some = [&](int32_t x, int32_t n) RUNVEX_SIMD_TARGET {
    uint64_t m = First(n);
    for (int32_t k = 0; k < N && m; ++k)
      m &= FitBits<B>(Excess(LoadFirst(base[k] + size_t(x) * B, size_t(n) * B), lo[k], range[k]));
    return m;
  };
  // The first positions up to where the first probe's pixels start on 64 bytes: its loads then
  // stay within a cache line each.
  if (const uintptr_t at = uintptr_t(base[0] + size_t(x) * B); at % B == 0 && at % 64 != 0) {
    const int32_t head = int32_t(64 - at % 64) / B;
    if (x + 4 * V + head <= count) {
      if (const uint64_t m = some(x, head)) return x + std::countr_zero(m);
      x += head;
    }
  }
  // The first probe's looser test (see Probe) rejects most blocks with one operation a vector
  // less; the exact excess follows from the same differences.
  const Reg above = Broadcast<B>(p.probes[0].above);
  auto loose = [&](Reg d) RUNVEX_SIMD_TARGET {
    if constexpr (B == 4) return uint64_t(_mm512_testn_epi32_mask(d, above));
    if constexpr (B == 2) return uint64_t(_mm512_testn_epi16_mask(d, above));
    return uint64_t(_mm512_testn_epi8_mask(d, above));
  };
  for (; x + 4 * V <= count; x += 4 * V) {
    const uint8_t* at = base[0] + size_t(x) * B;
    const Reg d0 = _mm512_sub_epi8(Load(at), lo[0]), d1 = _mm512_sub_epi8(Load(at + 64), lo[0]);
    const Reg d2 = _mm512_sub_epi8(Load(at + 128), lo[0]), d3 = _mm512_sub_epi8(Load(at + 192), lo[0]);
    if (!(loose(d0) | loose(d1) | loose(d2) | loose(d3))) continue;
    const Reg e0 = _mm512_subs_epu8(d0, range[0]), e1 = _mm512_subs_epu8(d1, range[0]);
    const Reg e2 = _mm512_subs_epu8(d2, range[0]), e3 = _mm512_subs_epu8(d3, range[0]);
    if (!FitBits<B>(Min<B>(Min<B>(e0, e1), Min<B>(e2, e3)))) continue;
    // Where the first probe fits somewhere (text, say), whether the others fit is as good as
    // random: all of them for all four vectors at once costs less than a branch per probe.
    Reg e[4] = {e0, e1, e2, e3};
    for (int32_t k = 1; k < N; ++k)
      for (int32_t b = 0; b < 4; ++b) e[b] = _mm512_or_si512(e[b], excess(k, x + b * V));
    if (!FitBits<B>(Min<B>(Min<B>(e[0], e[1]), Min<B>(e[2], e[3])))) continue;
    for (int32_t b = 0; b < 4; ++b)
      if (const uint64_t m = FitBits<B>(e[b])) return x + b * V + std::countr_zero(m);
  }
  for (; x + V <= count; x += V)
    if (const uint64_t m = narrow(x, FitBits<B>(excess(0, x)))) return x + std::countr_zero(m);
  if (x < count) {
    if (const uint64_t m = some(x, count - x)) return x + std::countr_zero(m);
  }
  return count;
}

template <int B>
RUNVEX_SIMD_TARGET int32_t Count(const uint8_t* s, int32_t pixels, const Probe& probe) {
  constexpr int32_t V = 64 / B;
  const Reg lo = Broadcast<B>(probe.lo), range = Broadcast<B>(probe.range);
  int32_t n = 0, i = 0;
  for (; i + V <= pixels; i += V) n += std::popcount(FitBits<B>(Excess(Load(s + size_t(i) * B), lo, range)));
  if (i < pixels) {
    const int32_t rest = pixels - i;
    n += std::popcount(FitBits<B>(Excess(LoadFirst(s + size_t(i) * B, size_t(rest) * B), lo, range)) & First(rest));
  }
  return n;
}

RUNVEX_SIMD_TARGET bool Row(const uint8_t* s, const uint8_t* lo, const uint8_t* range, size_t n) {
  size_t k = 0;
  for (; k + 64 <= n; k += 64) {
    const Reg e = Excess(Load(s + k), Load(lo + k), Load(range + k));
    if (_mm512_test_epi8_mask(e, e)) return false;
  }
  if (k < n) {
    // Bytes past the row load as zero on all three sides, and zero fits zero.
    const Reg e = Excess(LoadFirst(s + k, n - k), LoadFirst(lo + k, n - k), LoadFirst(range + k, n - k));
    if (_mm512_test_epi8_mask(e, e)) return false;
  }
  return true;
}

// The counts as 8-bit lanes that stop at 255, for pictures up to 255 rows: a word of bits to
// one add, store and compare.
RUNVEX_SIMD_TARGET bool Flat8(const uint8_t* s, int32_t pixels, const Probe& colour, uint8_t* counts, uint32_t height,
                              uint64_t* long_bits) {
  const Reg lo = Broadcast<4>(colour.lo), range = Broadcast<4>(colour.range);
  const Reg one = _mm512_set1_epi8(1), below = _mm512_set1_epi8(char(uint8_t(height - 1)));
  auto fit = [&](const uint8_t* at) RUNVEX_SIMD_TARGET {
    const Reg e = Excess(Load(at), lo, range);
    return __mmask16(_mm512_testn_epi32_mask(e, e));
  };
  uint64_t any = 0;
  int32_t i = 0;
  for (; i + 64 <= pixels; i += 64) {
    const uint8_t* at = s + size_t(i) * 4;
    const __mmask64 f = _mm512_kunpackd(_mm512_kunpackw(fit(at + 192), fit(at + 128)),
                                        _mm512_kunpackw(fit(at + 64), fit(at)));
    const Reg c = _mm512_maskz_adds_epu8(f, _mm512_loadu_si512(counts + i), one);
    _mm512_storeu_si512(counts + i, c);
    const uint64_t m = _mm512_cmpgt_epu8_mask(c, below);
    long_bits[i >> 6] = m;
    any |= m;
  }
  if (i < pixels) {
    // Masked loads: nothing past the row is read.
    const int32_t n = pixels - i;
    uint64_t f = 0;
    for (int32_t j = 0; j < 4 && 16 * j < n; ++j) {
      const int32_t lanes = std::min(n - 16 * j, 16);
      const Reg e = Excess(LoadFirst(s + size_t(i + 16 * j) * 4, size_t(lanes) * 4), lo, range);
      f |= uint64_t(_mm512_testn_epi32_mask(e, e) & First(lanes)) << (16 * j);
    }
    const __mmask64 valid = First(n);
    const Reg c = _mm512_maskz_adds_epu8(f, _mm512_maskz_loadu_epi8(valid, counts + i), one);
    _mm512_mask_storeu_epi8(counts + i, valid, c);
    const uint64_t m = _mm512_mask_cmpgt_epu8_mask(valid, c, below);
    long_bits[i >> 6] = m;
    any |= m;
  }
  return any != 0;
}

// The counts as 16-bit lanes that stop at 65535 (heights above that take Flat32): half the
// counts' traffic, and 32 pixels to a compare.
RUNVEX_SIMD_TARGET bool Flat16(const uint8_t* s, int32_t pixels, const Probe& colour, uint16_t* counts, uint32_t height,
                               uint64_t* long_bits) {
  const Reg lo = Broadcast<4>(colour.lo), range = Broadcast<4>(colour.range);
  const Reg one = _mm512_set1_epi16(1), below = _mm512_set1_epi16(int16_t(uint16_t(height - 1)));
  auto fit = [&](int32_t at, int32_t n) RUNVEX_SIMD_TARGET {
    const Reg e = Excess(n >= 16 ? Load(s + size_t(at) * 4) : LoadFirst(s + size_t(at) * 4, size_t(std::max(n, 0)) * 4),
                         lo, range);
    return uint32_t(_mm512_testn_epi32_mask(e, e)) & uint32_t(First(std::clamp(n, 0, 16)));
  };
  auto step = [&](int32_t at) RUNVEX_SIMD_TARGET {
    const __mmask32 f = fit(at, 16) | fit(at + 16, 16) << 16;
    const Reg c = _mm512_maskz_adds_epu16(f, _mm512_loadu_si512(counts + at), one);
    _mm512_storeu_si512(counts + at, c);
    return uint64_t(_mm512_cmpgt_epu16_mask(c, below));
  };
  uint64_t any = 0;
  int32_t i = 0;
  for (; i + 64 <= pixels; i += 64) {
    const uint64_t m = step(i) | step(i + 32) << 32;
    long_bits[i >> 6] = m;
    any |= m;
  }
  for (; i < pixels; i += 32) {
    const int32_t n = std::min(pixels - i, 32);
    const __mmask32 valid = __mmask32(First(n));
    const __mmask32 f = fit(i, n) | fit(i + 16, n - 16) << 16;
    const Reg c = _mm512_maskz_adds_epu16(f, _mm512_maskz_loadu_epi16(valid, counts + i), one);
    _mm512_mask_storeu_epi16(counts + i, valid, c);
    const uint64_t m = _mm512_mask_cmpgt_epu16_mask(valid, c, below);
    long_bits[i >> 6] |= m << (i & 63);
    any |= m;
  }
  return any != 0;
}

RUNVEX_SIMD_TARGET bool Flat32(const uint8_t* s, int32_t pixels, const Probe& colour, uint32_t* counts, uint32_t height,
                               uint64_t* long_bits) {
  const Reg lo = Broadcast<4>(colour.lo), range = Broadcast<4>(colour.range);
  const Reg one = _mm512_set1_epi32(1), below = _mm512_set1_epi32(int32_t(height - 1));
  uint64_t any = 0;
  auto step = [&](int32_t at) RUNVEX_SIMD_TARGET {
    const Reg e = Excess(Load(s + size_t(at) * 4), lo, range);
    const Reg c = _mm512_maskz_add_epi32(_mm512_testn_epi32_mask(e, e), _mm512_loadu_si512(counts + at), one);
    _mm512_storeu_si512(counts + at, c);
    return uint64_t(_mm512_cmpgt_epu32_mask(c, below));
  };
  int32_t i = 0;
  // A word of bits at a time: four vectors of 16 pixels.
  for (; i + 64 <= pixels; i += 64) {
    const uint64_t m = step(i) | step(i + 16) << 16 | step(i + 32) << 32 | step(i + 48) << 48;
    long_bits[i >> 6] = m;
    any |= m;
  }
  // 16 divides 64, so a vector's bits lie in one word.
  for (; i + 16 <= pixels; i += 16) {
    const uint64_t m = step(i);
    long_bits[i >> 6] |= m << (i & 63);
    any |= m;
  }
  if (i < pixels) {
    const __mmask16 valid = __mmask16(First(pixels - i));
    const Reg e = Excess(LoadFirst(s + size_t(i) * 4, size_t(pixels - i) * 4), lo, range);
    const Reg c = _mm512_maskz_add_epi32(_mm512_mask_testn_epi32_mask(valid, e, e),
                                         _mm512_maskz_loadu_epi32(valid, counts + i), one);
    _mm512_mask_storeu_epi32(counts + i, valid, c);
    const uint64_t m = _mm512_mask_cmpgt_epu32_mask(valid, c, below);
    long_bits[i >> 6] |= m << (i & 63);
    any |= m;
  }
  return any != 0;
}

// The counts are this kernel's own: 8-bit or 16-bit ones in the same (zeroed) buffer where they
// can hold the height.
RUNVEX_SIMD_TARGET bool Flat(const uint8_t* s, int32_t pixels, const Probe& colour, uint32_t* counts, uint32_t height,
                             uint64_t* long_bits) {
  if (height <= 255) return Flat8(s, pixels, colour, reinterpret_cast<uint8_t*>(counts), height, long_bits);
  if (height <= 65535) return Flat16(s, pixels, colour, reinterpret_cast<uint16_t*>(counts), height, long_bits);
  return Flat32(s, pixels, colour, counts, height, long_bits);
}

RUNVEX_SIMD_TARGET bool ShiftAnd(uint64_t* r, size_t words, int32_t s) {
  const size_t q = size_t(s) / 64;
  const __m128i right = _mm_cvtsi32_si128(s % 64), left = _mm_cvtsi32_si128(64 - s % 64);
  // Ascending and in place: the words a vector reads after its own are not written yet. A
  // shift by 64 gives zero.
  Reg any = _mm512_setzero_si512();
  for (size_t k = 0; k < words; k += 8) {
    const Reg lo = _mm512_loadu_si512(r + k + q), hi = _mm512_loadu_si512(r + k + q + 1);
    const Reg v = _mm512_and_si512(_mm512_loadu_si512(r + k), _mm512_or_si512(_mm512_maskz_srl_epi64(kAll, lo, right),
                                                                              _mm512_maskz_sll_epi64(kAll, hi, left)));
    _mm512_storeu_si512(r + k, v);
    any = _mm512_or_si512(any, v);
  }
  return _mm512_test_epi64_mask(any, any) != 0;
}

// Where pixels fit `above` (see Probe): those that fit, and a few more.
template <int B>
RUNVEX_SIMD_TARGET inline uint64_t LooseFitBits(Reg v, Reg lo, Reg above) {
  const Reg x = _mm512_sub_epi8(v, lo);
  if constexpr (B == 4) return _mm512_testn_epi32_mask(x, above);
  if constexpr (B == 2) return _mm512_testn_epi16_mask(x, above);
  return _mm512_testn_epi8_mask(x, above);
}

// Bits of a 32-bit row that does not start on 64 bytes, with aligned loads (a load across two
// cache lines costs two): the a pixels of the first vector before the row shift the bits of
// the vectors by a, which the words put back. Nothing outside the row's vectors is read.
RUNVEX_SIMD_TARGET void BitsAligned(const uint8_t* s, int32_t pixels, const Probe& colour, uint64_t* out,
                                    uint64_t* copy) {
  const int32_t a = int32_t(uintptr_t(s) % 64 / 4);
  const uint8_t* base = s - 4 * a;  // aligned: vector j holds pixels 16j - a to 16j - a + 15
  const Reg lo = Broadcast<4>(colour.lo), above = Broadcast<4>(colour.above);
  // The bits of vectors 4m to 4m + 3.
  auto word = [&](int32_t m) RUNVEX_SIMD_TARGET {
    const int32_t first = 64 * m - a;  // the pixel of its bit 0
    if (first >= -a && first + 64 <= pixels) {
      // The first word's first vector without the pixels before the row.
      const uint8_t* at = base + size_t(m) * 256;
      const Reg v0 = first >= 0 ? _mm512_load_si512(at) : _mm512_maskz_load_epi32(__mmask16(~First(a)), at);
      const __mmask32 low = _mm512_kunpackw(__mmask16(LooseFitBits<4>(_mm512_load_si512(at + 64), lo, above)),
                                            __mmask16(LooseFitBits<4>(v0, lo, above)));
      const __mmask32 high = _mm512_kunpackw(__mmask16(LooseFitBits<4>(_mm512_load_si512(at + 192), lo, above)),
                                             __mmask16(LooseFitBits<4>(_mm512_load_si512(at + 128), lo, above)));
      return uint64_t(_mm512_kunpackd(high, low));
    }
    uint64_t w = 0;
    for (int32_t j = 0; j < 4; ++j) {
      const int32_t p = first + 16 * j;  // pixel of lane 0
      // Lanes of pixels in the row.
      const int32_t from = std::clamp(-p, 0, 16), to = std::clamp(pixels - p, 0, 16);
      if (from >= to) continue;
      const __mmask16 valid = __mmask16(First(to) & ~First(from));
      const Reg v = _mm512_maskz_load_epi32(valid, base + size_t(4 * m + j) * 64);
      w |= uint64_t(LooseFitBits<4>(v, lo, above) & valid) << (16 * j);
    }
    return w;
  };
  uint64_t next = word(0);
  for (int32_t m = 0; 64 * m < pixels; ++m) {
    const uint64_t current = next;
    next = word(m + 1);
    out[m] = copy[m] = current >> a | next << (64 - a);
  }
}

// The loose fit bits (see Probe): the bit rows' probes are checked afterwards.
template <int B>
RUNVEX_SIMD_TARGET void Bits(const uint8_t* s, int32_t pixels, const Probe& colour, uint64_t* out, uint64_t* copy) {
  if constexpr (B == 4) {
    if (uintptr_t(s) % 64 != 0 && uintptr_t(s) % 4 == 0 && pixels >= 64) return BitsAligned(s, pixels, colour, out, copy);
  }
  constexpr int32_t V = 64 / B;  // pixels a vector: B vectors a word
  const Reg lo = Broadcast<B>(colour.lo), above = Broadcast<B>(colour.above);
  auto fit = [&](int32_t at) RUNVEX_SIMD_TARGET { return LooseFitBits<B>(Load(s + size_t(at) * B), lo, above); };
  int32_t i = 0;
  for (; i + 64 <= pixels; i += 64) {
    if constexpr (B == 4) {
      const __mmask32 low = _mm512_kunpackw(__mmask16(fit(i + V)), __mmask16(fit(i)));
      const __mmask32 high = _mm512_kunpackw(__mmask16(fit(i + 3 * V)), __mmask16(fit(i + 2 * V)));
      out[i >> 6] = copy[i >> 6] = _mm512_kunpackd(high, low);
    } else if constexpr (B == 2) {
      out[i >> 6] = copy[i >> 6] = _mm512_kunpackd(__mmask32(fit(i + V)), __mmask32(fit(i)));
    } else {
      out[i >> 6] = copy[i >> 6] = fit(i);
    }
  }
  if (i < pixels) {
    // Masked loads: nothing past the row is read.
    uint64_t m = 0;
    for (int32_t j = 0; j < B; ++j) {
      const int32_t n = std::clamp(pixels - i - j * V, 0, V);
      if (n > 0) m |= (LooseFitBits<B>(LoadFirst(s + size_t(i + j * V) * B, size_t(n) * B), lo, above) & First(n)) << (j * V);
    }
    out[i >> 6] = copy[i >> 6] = m;
  }
}

// A vector of 8 words a probe; the rest of the probes are skipped once it is zero.
// The shift counts of AndFrom's probes.
struct Shifts {
  __m128i right[kMaxChosen], left[kMaxChosen];
  RUNVEX_SIMD_TARGET Shifts(const BitProbe* probes, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      right[i] = _mm_cvtsi32_si128(probes[i].shift);
      left[i] = _mm_cvtsi32_si128(64 - probes[i].shift);  // a shift by 64 gives zero
    }
  }
};

RUNVEX_SIMD_TARGET inline bool AndFromWith(uint64_t* dst, const uint8_t* base, const BitProbe* probes, int32_t n,
                                           int32_t aligned, size_t words, const Shifts& shifts) {
  auto shifted = [&](int32_t i, const uint8_t* at) RUNVEX_SIMD_TARGET {
    return _mm512_or_si512(
        _mm512_maskz_srl_epi64(kAll, _mm512_loadu_si512(at + probes[i].offset), shifts.right[i]),
        _mm512_maskz_sll_epi64(kAll, _mm512_loadu_si512(at + probes[i].offset + 8), shifts.left[i]));
  };
  __mmask8 any = 0;
  for (size_t k = 0; k < words; k += 8) {
    const uint8_t* at = base + 8 * k;
    Reg v = _mm512_loadu_si512(at + probes[0].offset);
    // Tested after the first probe and after each kind: a branch a probe mispredicts more than
    // the loads it saves.
    if (_mm512_test_epi64_mask(v, v)) {
      for (int32_t i = 1; i < aligned; ++i) v = _mm512_and_si512(v, _mm512_loadu_si512(at + probes[i].offset));
      if (aligned < n && _mm512_test_epi64_mask(v, v))
        for (int32_t i = aligned; i < n; ++i) v = _mm512_and_si512(v, shifted(i, at));
    }
    _mm512_storeu_si512(dst + k, v);
    any |= _mm512_test_epi64_mask(v, v);
  }
  return any != 0;
}

// BitRowsWith with the shift counts made once.
template <int B>
RUNVEX_SIMD_TARGET bool BitRows(BitScan& s) {
  const Shifts shifts(s.probes, s.n);
  for (; s.y < s.rows; s.Next()) {
    s.MakeAhead(Bits<B>);
    if (AndFromWith(s.candidates, reinterpret_cast<const uint8_t*>(s.BitRow(s.ring)), s.probes, s.n, s.aligned,
                    s.words, shifts))
      return true;
  }
  return false;
}

RUNVEX_SIMD_TARGET void FullBytes(const uint64_t* r, size_t words, uint64_t* full) {
  const Reg all = _mm512_set1_epi64(-1);
  for (size_t k = 0; k < words; k += 8) full[k / 8] = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(r + k), all);
}

RUNVEX_SIMD_TARGET bool Chunk(const uint64_t* r, size_t words, uint64_t ones, uint64_t tops) {
  const Reg one = _mm512_set1_epi64(int64_t(ones)), top = _mm512_set1_epi64(int64_t(tops));
  const Reg all = _mm512_set1_epi64(-1);
  Reg chunk = _mm512_setzero_si512();
  for (size_t k = 0; k < words; k += 8) {
    const Reg x = _mm512_xor_si512(_mm512_loadu_si512(r + k), all);
    chunk = _mm512_or_si512(chunk, _mm512_and_si512(_mm512_maskz_andnot_epi64(kAll, x, _mm512_sub_epi64(x, one)), top));
  }
  return _mm512_test_epi64_mask(chunk, chunk) != 0;
}

#undef RUNVEX_SIMD_TARGET

}  // namespace avx512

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
    {FlatScalar<1>, FlatScalar<2>, FlatScalar<4>},
    ShiftAndScalar,
    ChunkScalar,
    FullBytesScalar,
    {BitsScalar<1>, BitsScalar<2>, BitsScalar<4>},
    {BitRowsWith<BitsScalar<1>, AndFromScalar>, BitRowsWith<BitsScalar<2>, AndFromScalar>,
     BitRowsWith<BitsScalar<4>, AndFromScalar>}};
#if RUNVEX_X86
const Kernel kSse2Kernel = {{RUNVEX_FINDS(sse2::Find, 1), RUNVEX_FINDS(sse2::Find, 2), RUNVEX_FINDS(sse2::Find, 4)},
                            {sse2::Count<1>, sse2::Count<2>, sse2::Count<4>},
                            sse2::Row,
                            {FlatScalar<1>, FlatScalar<2>, sse2::Flat},
                            ShiftAndScalar,
                            ChunkScalar,
                            FullBytesScalar,
                            {sse2::Bits<1>, sse2::Bits<2>, sse2::Bits<4>},
                            {BitRowsWith<sse2::Bits<1>, AndFromScalar>, BitRowsWith<sse2::Bits<2>, AndFromScalar>,
                             BitRowsWith<sse2::Bits<4>, AndFromScalar>}};
const Kernel kAvx2Kernel = {{RUNVEX_FINDS(avx2::Find, 1), RUNVEX_FINDS(avx2::Find, 2), RUNVEX_FINDS(avx2::Find, 4)},
                            {avx2::Count<1>, avx2::Count<2>, avx2::Count<4>},
                            avx2::Row,
                            {FlatScalar<1>, FlatScalar<2>, avx2::Flat},
                            ShiftAndScalar,
                            ChunkScalar,
                            FullBytesScalar,
                            {avx2::Bits<1>, avx2::Bits<2>, avx2::Bits<4>},
                            {BitRowsWith<avx2::Bits<1>, AndFromScalar>, BitRowsWith<avx2::Bits<2>, AndFromScalar>,
                             BitRowsWith<avx2::Bits<4>, AndFromScalar>}};
const Kernel kAvx512Kernel = {
    {RUNVEX_FINDS(avx512::Find, 1), RUNVEX_FINDS(avx512::Find, 2), RUNVEX_FINDS(avx512::Find, 4)},
    {avx512::Count<1>, avx512::Count<2>, avx512::Count<4>},
    avx512::Row,
    {FlatScalar<1>, FlatScalar<2>, avx512::Flat},
    avx512::ShiftAnd,
    avx512::Chunk,
    avx512::FullBytes,
    {avx512::Bits<1>, avx512::Bits<2>, avx512::Bits<4>},
    {avx512::BitRows<1>, avx512::BitRows<2>, avx512::BitRows<4>}};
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
    case SearchKernel::kAvx512:
#if defined(_WIN32) && !defined(_WIN64)
      // Built for 32-bit Windows, this kernel finds other places than the plain scan (seen under
      // Wine), most likely because GCC does not realign that platform's 4-byte stack for spills
      // of 64-byte vectors. The 32-bit player searches with AVX2 at most.
      return false;
#else
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif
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
    kernel = HasKernel(SearchKernel::kAvx512) ? SearchKernel::kAvx512
             : HasKernel(SearchKernel::kAvx2) ? SearchKernel::kAvx2
             : HasKernel(SearchKernel::kSse2) ? SearchKernel::kSse2
                                              : SearchKernel::kScalar;
  }
  if (kernel == SearchKernel::kAvx512) return &kAvx512Kernel;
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

// The bounds of every picture byte (see Probe), which rows have one colour, whether the whole
// picture has, and the colours the probes are chosen from.
void PrepareBounds(PicturePrep& p, const uint8_t* bits) {
  const size_t pixels = size_t(p.width) * size_t(p.height);
  const size_t bpp = size_t(p.bpp);
  const size_t total = pixels * bpp;
  p.lo.resize(total);
  p.range.resize(total);
  uint8_t* lo = p.lo.data();
  uint8_t* range = p.range.data();
  const int32_t t = p.tolerance;
  for (size_t k = 0; k < total; ++k) {
    const int32_t v = bits[k];
    const int32_t l = v > t ? v - t : 0;
    const int32_t h = v + t < 255 ? v + t : 255;
    lo[k] = uint8_t(l);
    range[k] = uint8_t(h - l);
  }
  for (size_t b = size_t(p.compared); b < bpp; ++b) {
    for (size_t k = b; k < total; k += bpp) {
      lo[k] = 0;
      range[k] = 255;
    }
  }
  p.row_bytes = size_t(p.width) * bpp;
  p.uniform_row.assign(size_t(p.height), 0);
  for (int32_t j = 0; j < p.height; ++j) {
    const size_t first = size_t(j) * p.row_bytes;
    bool same = true;
    for (size_t k = first + bpp; k < first + p.row_bytes && same; ++k)
      same = lo[k] == lo[k - bpp] && range[k] == range[k - bpp];
    p.uniform_row[size_t(j)] = same;
  }
  p.one_colour = true;
  for (size_t k = bpp; k < total && p.one_colour; ++k)
    p.one_colour = lo[k] == lo[k % bpp] && range[k] == range[k % bpp];
  if (p.one_colour) return;

  constexpr size_t kColours = 16;
  p.keys.resize(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t key = 0;
    std::memcpy(&key, bits + i * bpp, size_t(p.compared));
    p.keys[i] = key;
  }
  // A step coprime to the pixel count visits every pixel once, spread over the picture.
  size_t step = std::max<size_t>(1, pixels / 7 + 1);
  while (std::gcd(step, pixels) != 1) ++step;
  if (step >= pixels) step = 1;
  for (size_t n = 0, i = 0; n < pixels && p.colours.size() < kColours;
       ++n, i = i + step < pixels ? i + step : i + step - pixels) {
    const uint32_t key = p.keys[i];
    if (std::none_of(p.colours.begin(), p.colours.end(), [&](const PicturePrep::Colour& c) { return c.key == key; }))
      p.colours.push_back({key, i});
  }
  for (PicturePrep::Colour& c : p.colours) c.pixels = size_t(std::count(p.keys.begin(), p.keys.end(), c.key));
}

// Chooses the probes: among the picture's colours, the ones that fit the fewest pixels of a
// sample of the screen; several probes of one colour sit far apart. Any choice gives the same
// result; a good one leaves few positions to check. The choice depends on the screen only
// through the colours' order by rarity, so the choice for an order seen before is taken again.
void ChooseProbes(Prepared& p, const Kernel& kernel) {
  const PicturePrep& pic = *p.pic;
  const int32_t bpp = p.bpp;
  const size_t colours = pic.colours.size();
  // The sample: short runs from rows spread over the screen, at varying columns; on a small
  // screen fewer, so the sample stays a small part of the search.
  const int32_t rows = std::min(p.height, 16);
  int32_t run = std::min(p.width, 256);
  const int64_t budget =
      std::max<int64_t>(64, int64_t(p.width) * p.height / 64 / int64_t(std::max<size_t>(colours, 1)));
  run = int32_t(std::max<int64_t>(std::min<int64_t>(run, budget / rows), std::min(p.width, 16)));
  const CountFn count = kernel.count[BppIndex(bpp)];
  int64_t fits[16] = {};
  for (size_t c = 0; c < colours; ++c) {
    Probe probe;
    std::memcpy(probe.lo, &pic.lo[pic.colours[c].first * size_t(bpp)], size_t(bpp));
    std::memcpy(probe.range, &pic.range[pic.colours[c].first * size_t(bpp)], size_t(bpp));
    for (int32_t k = 0; k < rows; ++k) {
      const int32_t y = int32_t((int64_t(2 * k + 1) * p.height) / (2 * rows));
      const int32_t x = int32_t((int64_t(k) * 7919) % (p.width - run + 1));
      fits[c] += count(p.screen + size_t(y) * p.stride + size_t(x) * size_t(bpp), run, probe);
    }
  }
  PicturePrep::Choice choice;
  for (size_t c = 0; c < colours; ++c) choice.order[c] = uint8_t(c);
  std::stable_sort(choice.order.begin(), choice.order.begin() + ptrdiff_t(colours),
                   [&](uint8_t a, uint8_t b) { return fits[a] < fits[b]; });
  // Round robin over the colours about as rare as the rarest, then the others by rarity.
  const int64_t rare_limit = 2 * fits[choice.order[0]] + 2;
  while (choice.rare < colours && fits[choice.order[choice.rare]] <= rare_limit) ++choice.rare;
  // Where the rarest colour fits in more than one sample pixel in 128, its probe fits somewhere
  // in most blocks of positions the vector scanners test at once, and each further probe costs
  // them a pass; bit rows (ScanBits) answer for all probes of that colour with one pass, if the
  // picture has several pixels of it.
  const PicturePrep::Colour& rarest = pic.colours[choice.order[0]];
  choice.bits = rarest.pixels >= 2 && fits[choice.order[0]] * 128 >= int64_t(rows) * run;

  auto take = [&](const PicturePrep::Choice& c) {
    p.probe_count = c.count;
    p.same_colour = c.same;
    p.loose_colour = c.loose;
    for (int32_t k = 0; k < c.count; ++k) {
      const size_t i = c.pixel[k];
      const size_t x = i % size_t(pic.width), y = i / size_t(pic.width);
      Probe& probe = p.probes[k];
      probe.offset = y * p.stride + x * size_t(bpp);
      std::memcpy(probe.lo, &pic.lo[i * size_t(bpp)], size_t(bpp));
      std::memcpy(probe.range, &pic.range[i * size_t(bpp)], size_t(bpp));
      for (int32_t b = 0; b < bpp; ++b) probe.above[b] = uint8_t(~((std::bit_ceil(unsigned(probe.range[b]) + 1) - 1)));
    }
  };
  {
    std::lock_guard<std::mutex> lock(pic.mutex);
    for (const PicturePrep::Choice& c : pic.choices) {
      if (c.rare == choice.rare && c.bits == choice.bits && c.order == choice.order) return take(c);
    }
  }

  const size_t pixels = size_t(pic.width) * size_t(pic.height);
  std::vector<std::pair<int32_t, int32_t>> chosen;
  // With `column_class` 0 to 7, only pixels whose column is that modulo 8 are taken.
  auto add_probe = [&](const PicturePrep::Colour& c, int32_t column_class = -1) {
    // The pixel of this colour farthest from the probes so far.
    int32_t best = -1;
    size_t best_i = c.first;
    for (size_t i = 0, x = 0, y = 0; i < pixels; ++i) {
      if (pic.keys[i] == c.key && (column_class < 0 || int32_t(x % 8) == column_class)) {
        int32_t d = INT32_MAX;
        for (auto [cx, cy] : chosen)
          d = std::min(d, std::max(std::abs(cx - int32_t(x)), std::abs(cy - int32_t(y))));
        if (d > best) {
          best = d;
          best_i = i;
        }
      }
      if (++x == size_t(pic.width)) {
        x = 0;
        ++y;
      }
    }
    if (best <= 0) return false;  // every pixel of the colour (and class) is a probe already
    chosen.push_back({int32_t(best_i % size_t(pic.width)), int32_t(best_i / size_t(pic.width))});
    choice.pixel[choice.count++] = best_i;
    return true;
  };
  if (choice.bits) {
    // Probes of the rarest colour far apart (each a few word operations a row), then of the
    // next rarest colours, tested at the positions left. The first ones' columns are one
    // class modulo 8, the one with most pixels of the colour: their bit rows are ANDed at
    // byte offsets, without shifts.
    int32_t per_class[8] = {};
    for (size_t i = 0; i < pixels; ++i) per_class[i % size_t(pic.width) % 8] += pic.keys[i] == rarest.key;
    const int32_t column_class = int32_t(std::max_element(per_class, per_class + 8) - per_class);
    while (choice.count < kMaxSameColour && add_probe(rarest, column_class)) {
    }
    choice.same = choice.count;
    while (choice.count < choice.same + kMaxLooseColour && add_probe(rarest)) {
    }
    choice.loose = choice.count - choice.same;
    for (size_t r = 1; r < colours && choice.count < choice.same + kMaxOtherColours; ++r)
      add_probe(pic.colours[choice.order[r]]);
  } else {
    std::vector<bool> exhausted(colours, false);
    for (bool progress = true; progress && choice.count < kMaxProbes;) {
      progress = false;
      for (size_t r = 0; r < choice.rare && choice.count < kMaxProbes; ++r) {
        if (exhausted[r]) continue;
        if (add_probe(pic.colours[choice.order[r]])) {
          progress = true;
        } else {
          exhausted[r] = true;
        }
      }
    }
    for (size_t r = choice.rare; r < colours && choice.count < kMaxProbes; ++r)
      add_probe(pic.colours[choice.order[r]]);
  }
  take(choice);
  std::lock_guard<std::mutex> lock(pic.mutex);
  if (pic.choices.size() >= PicturePrep::kMaxChoices) pic.choices.erase(pic.choices.begin());
  pic.choices.push_back(choice);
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

// The first x < columns whose bits x to x + w - 1 are all set, or columns. `bits` holds the
// row's columns in its first `words` words (a multiple of 8, none set past the columns) and
// w / 64 + 9 clear words after them; it is overwritten. Branch-free doubling: after a pass with
// shift s, bit i is the AND of bits i to i + len - 1 for a len that grows to w in about
// log2(w) passes.
// Screens up to 64 x 512 columns take the byte test of FirstSetRun.
constexpr size_t kMaxFullWords = 64;

int32_t FirstSetRun(const Kernel& kernel, uint64_t* r, size_t words, int32_t columns, int32_t w) {
  // A run of w holds an aligned chunk of c set bits, for the largest power of two c with
  // 2c - 1 <= w: a row without one has no run (most rows of a noisy screen). A chunk of clear
  // bits in ~v is found by the zero-lane test, which never misses one.
  // Wider runs hold k = (w + 1) / 8 - 1 neighbouring bytes of set bits, which rows of noise
  // seldom have: a run of k set bits among the bits of full bytes, found the same way on these
  // few words.
  if (const int32_t k = (w + 1) / 8 - 1; k >= 1 && k <= 64) {
    uint64_t full[kMaxFullWords + 1];
    const size_t n = words / 8;
    if (n <= kMaxFullWords) {
      kernel.full_bytes(r, words, full);
      full[n] = 0;
      bool any = true;
      for (int32_t len = 1; len < k && any;) {
        const int32_t s = std::min(len, k - len);
        uint64_t left = 0;
        for (size_t j = 0; j < n; ++j) left |= full[j] &= (full[j] >> s) | (full[j + 1] << (64 - s));
        any = left != 0;
        len += s;
      }
      if (!any || std::all_of(full, full + n, [](uint64_t v) { return v == 0; })) return columns;
    }
  }
  int32_t c = 1;
  while (c < 64 && 4 * c - 1 <= w) c *= 2;
  if (c > 1) {
    uint64_t ones = 0;
    for (int32_t k = 0; k < 64; k += c) ones |= uint64_t(1) << k;
    if (!kernel.chunk(r, words, ones, ones << (c - 1))) return columns;
  }
  // A pass only clears bits: once none is left, none comes back.
  for (int32_t len = 1; len < w;) {
    const int32_t s = std::min(len, w - len);
    if (!kernel.shift_and(r, words, s)) return columns;
    len += s;
  }
  for (size_t k = 0; k < words; ++k)
    if (r[k]) return std::min(columns, int32_t(k * 64) + std::countr_zero(r[k]));
  return columns;
}

// A picture of one colour: probes cannot tell one position from another (every pixel is as
// good as every other), so the plain scan's result is found from each column's run of fitting
// pixels instead. A position matches when the h pixels above and at the picture's bottom row
// fit in each of its w columns, that is when the runs that end at its bottom row are at least h
// long in w neighbouring columns. One pass over the screen, rows top to bottom, gives the rows
// of candidates in order; in each, the first w neighbouring long runs are its first match.
SearchResult ScanOneColour(const Prepared& p, const Kernel& kernel, const std::optional<Rect>& exclude,
                           const std::optional<Rect>& region, const std::optional<Point>& after) {
  const PicturePrep& pic = *p.pic;
  SearchResult result;
  Probe colour;
  std::memcpy(colour.lo, pic.lo.data(), size_t(p.bpp));
  std::memcpy(colour.range, pic.range.data(), size_t(p.bpp));
  const FlatFn flat = kernel.flat[BppIndex(p.bpp)];
  const uint32_t h = uint32_t(pic.height);
  const int32_t columns = p.width - pic.width + 1;
  std::vector<uint32_t> counts(size_t(p.width), 0);
  const size_t words = (size_t(p.width) + 511) / 512 * 8;
  std::vector<uint64_t> long_bits(words + size_t(pic.width) / 64 + 9, 0);
  for (int32_t y = 0; y < p.height; ++y) {
    std::fill(long_bits.begin(), long_bits.begin() + ptrdiff_t(words), 0);
    const bool any = flat(p.screen + size_t(y) * p.stride, p.width, colour, counts.data(), h, long_bits.data());
    if (!any || y + 1 < int32_t(h)) continue;
    const int32_t x = FirstSetRun(kernel, long_bits.data(), words, columns, pic.width);
    if (x >= columns) continue;
    const int32_t top = y + 1 - int32_t(h);
    const Rect candidate{x, top, x + pic.width, top + pic.height};
    result.rect = candidate;
    if (Rejected(candidate, exclude, region, after)) continue;  // on with the next row
    result.found = true;
    return result;
  }
  return result;
}

// Checks the candidates of a picture with probes, row by row: a whole picture row per few vector
// compares, starting with the row that failed last (neighbouring positions usually fail on the
// same row).
class Checker {
 public:
  Checker(const Prepared& p, const Kernel& kernel) : p_(p), pic_(*p.pic), kernel_(kernel), order_(size_t(pic_.height)) {
    std::iota(order_.begin(), order_.end(), 0);
  }

  // Whether the picture matches at screen position x of `row`; if not, the last position
  // from x on that is proven not to match too.
  bool Matches(const uint8_t* row, int32_t& x) {
    const uint8_t* at = row + size_t(x) * size_t(p_.bpp);
    for (size_t r = 0; r < order_.size(); ++r) {
      const int32_t j = order_[r];
      const size_t offset = size_t(j) * pic_.row_bytes;
      if (!kernel_.row(at + size_t(j) * p_.stride, pic_.lo.data() + offset, pic_.range.data() + offset,
                       pic_.row_bytes)) {
        std::rotate(order_.begin(), order_.begin() + ptrdiff_t(r), order_.begin() + ptrdiff_t(r) + 1);
        // A screen pixel that does not fit a row of one colour fails every position whose
        // picture covers it: go on after the last such pixel of the failed row.
        if (pic_.uniform_row[size_t(j)]) {
          const uint8_t* s = at + size_t(j) * p_.stride;
          const uint8_t* lo = pic_.lo.data() + offset;
          const uint8_t* range = pic_.range.data() + offset;
          int32_t i = pic_.width - 1;
          while (i > 0 && PixelFits(s + size_t(i) * size_t(p_.bpp), lo, range, p_.bpp)) --i;
          x += i;
        }
        return false;
      }
    }
    return true;
  }

 private:
  const Prepared& p_;
  const PicturePrep& pic_;
  const Kernel& kernel_;
  std::vector<int32_t> order_;  // picture rows in the order they are checked
};

// The first set bit from bit `from` on among the first `words` words, or INT32_MAX.
int32_t NextSetBit(const uint64_t* r, size_t words, int32_t from) {
  size_t w = size_t(from) / 64;
  if (w >= words) return INT32_MAX;
  uint64_t m = r[w] & (~uint64_t(0) << (from % 64));
  while (!m) {
    if (++w == words) return INT32_MAX;
    m = r[w];
  }
  return int32_t(w * 64) + std::countr_zero(m);
}

// The probes of one colour through bit rows: each screen row's fit bits for that colour are
// made once (a pass like the plain scan's first-pixel test) and kept while a probe may need
// them; a position's probes of that colour all fit where the AND of the bit rows, each shifted
// by its probe's column, has its bit set. The other probes are tested at those positions, then
// the candidates are checked in order as in Scan.
SearchResult ScanBits(const Prepared& p, const Kernel& kernel, const std::optional<Rect>& exclude,
                      const std::optional<Rect>& region, const std::optional<Point>& after) {
  const PicturePrep& pic = *p.pic;
  SearchResult result;
  const int32_t columns = p.width - pic.width + 1;
  const int32_t rows = p.height - pic.height + 1;
  // The probes of the colour: bit x + r of their AND is set where they all fit at position x,
  // for the column class r (modulo 8) of the first `aligned` ones, whose bits are read from byte
  // offsets without shifts; the others' columns may be up to 7 less.
  const int32_t n = p.same_colour + p.loose_colour, aligned = p.same_colour;
  // Bit rows are made kAhead rows before a probe first reads them: a read of bits still in the
  // store buffer waits for them.
  constexpr int32_t kAhead = 2;
  int32_t span = kAhead + 1;  // bit rows kept: up to the lowest probe's, and those made ahead
  int32_t dy[kMaxChosen] = {}, dx[kMaxChosen] = {};
  for (int32_t k = 0; k < n; ++k) {
    dy[k] = int32_t(p.probes[k].offset / p.stride);
    dx[k] = int32_t(p.probes[k].offset % p.stride) / p.bpp;
    span = std::max(span, dy[k] + kAhead + 1);
  }
  const int32_t r = dx[0] % 8;
  // Vector passes take 8 words. A bit row has a clear word before it (reads up to 7 bits before
  // the row) and after it, for reads from up to width / 64 words on, 10 clear words.
  const size_t words = (size_t(columns + r) + 511) / 512 * 8;
  const size_t stride = 1 + words + size_t(pic.width) / 64 + 10;
  // Two copies of each bit row: the rows a position's probes read follow each other.
  std::vector<uint64_t> bit_rows(stride * size_t(2 * span), 0);
  std::vector<uint64_t> candidates(words);
  BitScan scan;
  scan.screen = p.screen;
  scan.screen_stride = p.stride;
  scan.width = p.width;
  scan.height = p.height;
  scan.rows = rows;
  scan.colour = p.probes[0];
  scan.bit_rows = bit_rows.data();
  scan.stride = stride;
  scan.span = span;
  scan.n = n;
  scan.aligned = aligned;
  scan.words = words;
  scan.candidates = candidates.data();
  for (int32_t k = 0; k < n; ++k) {
    // Bit d of the row, d = dx - r >= -7, for bit 0 of the AND: from the word before the row on.
    const int32_t d = dx[k] - r + 64;
    scan.probes[k].offset = ptrdiff_t(size_t(dy[k]) * stride * 8) + (k < aligned ? d / 8 : d / 64 * 8) - 8;
    scan.probes[k].shift = k < aligned ? 0 : d % 64;
  }
  const BitsFn bits = kernel.bits[BppIndex(p.bpp)];
  for (int32_t y = 0; y + 1 < span && y < p.height; ++y)
    bits(p.screen + size_t(y) * p.stride, p.width, scan.colour, scan.BitRow(y), scan.BitRow(y + span));
  const BitRowsFn next_rows = kernel.bit_rows[BppIndex(p.bpp)];
  Checker checker(p, kernel);
  for (; next_rows(scan); scan.Next()) {
    const int32_t y = scan.y;
    const uint8_t* row = p.screen + size_t(y) * p.stride;
    for (int32_t x = NextSetBit(candidates.data(), words, r) - r; x < columns;
         x = NextSetBit(candidates.data(), words, x + 1 + r) - r) {
      const uint8_t* at = row + size_t(x) * size_t(p.bpp);
      bool fits = true;
      for (int32_t k = n; k < p.probe_count && fits; ++k)
        fits = PixelFits(at + p.probes[k].offset, p.probes[k].lo, p.probes[k].range, p.bpp);
      if (!fits || !checker.Matches(row, x)) continue;
      const Rect candidate{x, y, x + pic.width, y + pic.height};
      result.rect = candidate;
      if (Rejected(candidate, exclude, region, after)) break;  // on with the next row
      result.found = true;
      return result;
    }
  }
  return result;
}

SearchResult Scan(Prepared& p, const std::optional<Rect>& exclude, const std::optional<Rect>& region,
                  const std::optional<Point>& after) {
  const PicturePrep& pic = *p.pic;
  SearchResult result;
  const Kernel& kernel = *ActiveKernel();
  if (pic.one_colour) return ScanOneColour(p, kernel, exclude, region, after);
  ChooseProbes(p, kernel);
  if (p.same_colour) return ScanBits(p, kernel, exclude, region, after);
  const FindFn find = kernel.find[BppIndex(p.bpp)][p.probe_count - 1];
  // Positions from which the picture would cross the right or bottom edge never match.
  const int32_t columns = p.width - pic.width + 1;
  const int32_t rows = p.height - pic.height + 1;
  Checker checker(p, kernel);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* row = p.screen + size_t(y) * p.stride;
    for (int32_t x = 0; (x = find(p, row, x, columns)) < columns; ++x) {
      if (!checker.Matches(row, x)) continue;
      const Rect candidate{x, y, x + pic.width, y + pic.height};
      result.rect = candidate;
      if (Rejected(candidate, exclude, region, after)) break;  // on with the next row
      result.found = true;
      return result;
    }
  }
  return result;
}

// The preparation of the picture for this tolerance and comparison, from what is kept with the
// picture or made now and kept; null when the picture's depth has no colour rule. `decode`
// converts the picture to blue, green, red and 0 first.
std::shared_ptr<const PicturePrep> PrepareFor(const base::PictureBits& picture, int32_t bpp, int32_t compared,
                                              int32_t tolerance, bool decode) {
  auto kept = std::static_pointer_cast<const PicturePreps>(picture.derived.Get());
  if (kept) {
    for (const auto& prep : kept->preps)
      if (prep->tolerance == tolerance && prep->compared == compared && prep->decoded == decode && prep->bpp == bpp)
        return prep;
  }
  auto prep = std::make_shared<PicturePrep>();
  prep->tolerance = tolerance;
  prep->compared = compared;
  prep->decoded = decode;
  prep->bpp = bpp;
  prep->width = picture.width;
  prep->height = picture.height;
  const uint8_t* bits = picture.bits.data();
  if (decode) {
    const size_t pixels = size_t(picture.width) * size_t(picture.height);
    prep->bgr.resize(pixels * 4);
    if (!DecodeToBgr0(bits, picture.bits_per_pixel, pixels, prep->bgr.data())) return nullptr;
    bits = prep->bgr.data();
  }
  PrepareBounds(*prep, bits);
  prep->bgr = {};  // the bounds are all the search reads
  auto preps = std::make_shared<PicturePreps>();
  if (kept) preps->preps = kept->preps;
  if (preps->preps.size() >= PicturePreps::kMax) preps->preps.erase(preps->preps.begin());
  preps->preps.push_back(prep);
  picture.derived.Set(preps);
  return prep;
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
  const int32_t screen_bits = screen.bits_per_pixel;
  const bool direct = pic_bits == screen_bits && (screen_bits == 8 || screen_bits == 16 || screen_bits == 32);
  if (direct) {
    p.bpp = screen_bits / 8;
    p.screen = screen.bytes;
    p.stride = size_t(screen.width) * size_t(p.bpp);
    const auto pic = PrepareFor(picture, p.bpp, screen_bits == 32 ? 3 : p.bpp, tolerance, false);
    p.pic = pic.get();
    return Scan(p, exclude, region, after);
  }

  // Depths differ: both sides become 24-bit colour (blue, green, red) and three bytes of each
  // pixel are compared.
  if (screen_bits <= 0 || screen_bits % 8 != 0) return none;
  const auto pic = PrepareFor(picture, 4, 3, tolerance, true);
  if (!pic) return none;
  const size_t screen_pixels = size_t(screen.width) * size_t(screen.height);
  std::vector<uint8_t> screen_bgr(screen_pixels * 4);
  if (!DecodeToBgr0(screen.bytes, screen_bits, screen_pixels, screen_bgr.data())) return none;
  p.bpp = 4;
  p.screen = screen_bgr.data();
  p.stride = size_t(screen.width) * 4;
  p.pic = pic.get();
  return Scan(p, exclude, region, after);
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
