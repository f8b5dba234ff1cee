// One piece of real input seen on the desktop, as a recorder hands it over: what the tools that
// turn a person's work into steps read, whatever system the input came from.
#pragma once

#include <cstdint>

namespace runvex::base {

struct ObservedInput {
  enum Kind : uint8_t { kMotion, kButtonDown, kButtonUp, kKeyDown, kKeyUp };

  Kind kind = kMotion;
  uint32_t time_ms = 0;  ///< a millisecond clock that wraps; only differences count
  int32_t x = 0;         ///< pointer position on the screen when it happened
  int32_t y = 0;
  /// Buttons: 1 primary, 2 middle, 3 secondary, 4 and 5 one wheel click away from and towards
  /// the user, 6 and 7 the horizontal wheel.
  uint32_t button = 0;
  uint32_t vk = 0;          ///< keys: the virtual-key code, 0 when the key has none
  char32_t character = 0;   ///< keys: what the key types with the modifiers held, 0 for none
  uint32_t key_id = 0;      ///< keys: the system's own code of the key, for messages
};

}  // namespace runvex::base
