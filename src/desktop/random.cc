#include "desktop/random.h"

namespace runvex::desktop {
namespace {
// The C runtime starts from 1 when nothing seeded it.
uint32_t g_state = 1;
}  // namespace

void SeedRandom(uint32_t seed) { g_state = seed; }

int32_t NextRandom() {
  g_state = g_state * 214013u + 2531011u;
  return int32_t((g_state >> 16) & 0x7FFFu);
}

uint16_t Random16() {
  uint32_t a = uint32_t(NextRandom()) % 65535u;
  uint32_t b = uint32_t(NextRandom()) % 32768u;
  uint32_t c = uint32_t(NextRandom()) % 1u;
  return uint16_t(a + b + c);
}

uint32_t Random32() {
  uint32_t low = Random16();
  uint32_t high = Random16();
  return low | (high << 16);
}

}  // namespace runvex::desktop
