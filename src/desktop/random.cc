/*
 * Draws pseudo-random numbers from one 32-bit state in the current DesktopState, so each call
 * shifts what all later calls return.
 */
#include "desktop/random.h"

#include "desktop/desktop_state.h"

namespace runvex::desktop {

void SeedRandom(uint32_t seed) { DesktopState::Current().random_state = seed; }

int32_t NextRandom() {
  uint32_t& state = DesktopState::Current().random_state;
  state = state * 214013u + 2531011u;
  return int32_t((state >> 16) & 0x7FFFu);
}

uint16_t Random16() {
  uint32_t a = uint32_t(NextRandom()) % 65535u;
  uint32_t b = uint32_t(NextRandom()) % 32768u;
  uint32_t c = uint32_t(NextRandom()) % 1u;
  return uint16_t(a + b + c);
}

uint32_t Random32() {
  // Separate statements fix the order: low takes draws one to three, high takes four to six.
  uint32_t low = Random16();
  uint32_t high = Random16();
  return low | (high << 16);
}

}  // namespace runvex::desktop
