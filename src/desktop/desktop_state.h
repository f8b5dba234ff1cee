// The desktop layer's state in one player session: where the pseudo-random sequence stands and
// what run setup read of the mouse. A fresh state is the one a new process starts with.
#pragma once

#include <cstdint>

#include "desktop/mouse.h"

namespace runvex::desktop {

/// What run setup reads from the system for cursor moves; read on first use when nothing ran
/// setup yet.
struct MouseSettings {
  bool read = false;
  int32_t screen_width = 0;
  int32_t screen_height = 0;
  bool absolute_moves = false;
};

struct DesktopState {
  /// The generator's state; the C runtime starts from 1 when nothing seeded it.
  uint32_t random_state = 1;
  MouseSettings mouse;
  /// Not swapped until the first run setup.
  MouseButtonFlags buttons;

  /// The installed state (the player session's).
  static DesktopState& Current();
  /// Installs a state and gives back the previous one.
  static DesktopState* SetCurrent(DesktopState* state);
};

}  // namespace runvex::desktop
