// Synthetic mouse input: cursor moves, clicks, drags, recorded input.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/geometry.h"

namespace runvex::desktop {

/// The four button flags, exchanged when the system's buttons are swapped.
struct MouseButtonFlags {
  uint32_t primary_down = platform::kMouseLeftDown;
  uint32_t primary_up = platform::kMouseLeftUp;
  uint32_t secondary_down = platform::kMouseRightDown;
  uint32_t secondary_up = platform::kMouseRightUp;
};
/// The flags of the session (desktop_state.h; not swapped until the first run setup).
MouseButtonFlags& ButtonFlags();
/// Run setup: reads the swapped-buttons setting and the screen size.
void ReadMouseSettings();

/// Absolute cursor move (absolute mouse input on Windows 8 and later, else the set-cursor call).
void MoveCursorTo(int32_t x, int32_t y);
/// Sends one mouse event at the current cursor position (no move flag).
void SendMouseFlags(uint32_t flags, int32_t data = 0);

/// The integer points of a segment, both ends included (midpoint line algorithm).
class LineWalker {
 public:
  LineWalker(platform::Point start, platform::Point end);
  std::optional<platform::Point> next();

 private:
  platform::Point start_, end_, current_;
  // 64-bit: the two ends may lie almost 2^32 apart.
  int64_t steps_ = 0, taken_ = 0;
  bool steep_ = false;
  int32_t step_major_ = 1, step_minor_ = 1;
  float slope_ = 0, decision_ = 0;
};

/// Drags with the primary button from the cursor by (dx, dy).
void DragBy(int32_t dx, int32_t dy);

/// Replays 12-byte records; stops between records on a stop request.
/// `speed_percent` is the stored speed as it stands (a fraction of a percent counts).
void PlayRecordedInput(const std::vector<uint8_t>& records, bool relative, double speed_percent);

}  // namespace runvex::desktop
