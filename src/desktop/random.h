// The player's pseudo-random numbers: the 15-bit linear congruential generator of the Windows
// C runtime, so a script draws the same numbers on every platform for the same seed.
#pragma once

#include <cstdint>

namespace runvex::desktop {

/// Seeds the session's sequence (desktop_state.h; start-up seeds it with the calendar time in
/// seconds).
void SeedRandom(uint32_t seed);
/// The next value of the sequence, 0 to 32767: state = state * 214013 + 2531011, value
/// (state >> 16) & 0x7FFF.
int32_t NextRandom();
/// Three draws: the first modulo 65535, the second modulo 32768, the third modulo 1 (it only
/// advances the generator); their sum truncated to 16 bits.
uint16_t Random16();
/// Random16 for the low half, a second Random16 for the high half.
uint32_t Random32();

}  // namespace runvex::desktop
