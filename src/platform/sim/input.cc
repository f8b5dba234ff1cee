/*
 * Traces simulated keyboard and mouse calls and keeps one cursor position, which mouse moves and
 * SetCursorPos change. Records are written before the cursor moves and hold the caller's raw
 * arguments, not the clamped result. Every change to the cursor ends with it clamped to the
 * screen's current size. Key lookups go to the key table and touch no state.
 */
#include "platform/sim/input.h"

#include <algorithm>

#include "base/text.h"
#include "platform/sim/key_table.h"

namespace runvex::platform::sim {

Input::Input(const Screen& screen, TraceWriter& trace, const Scenario& scenario)
    : screen_(screen), trace_(trace), cursor_(scenario.cursor),
      swapped_buttons_(scenario.swapped_buttons) {
  ClampCursor();
}

void Input::ClampCursor() {
  // On a screen 1920 wide x ends up in 0 to 1919. The screen must be at least 1 by 1, as
  // std::clamp is undefined when its upper bound is below the lower.
  cursor_.x = std::clamp(cursor_.x, 0, screen_.ScreenWidth() - 1);
  cursor_.y = std::clamp(cursor_.y, 0, screen_.ScreenHeight() - 1);
}

void Input::KeyboardEvent(uint8_t vk, uint8_t scan, uint32_t flags) {
  if (!trace_.active()) return;
  TraceWriter::Record r = trace_.Begin("key");
  r["vk"] = vk;
  r["scan"] = scan;
  r["up"] = (flags & kKeyEventKeyUp) != 0;
  trace_.Write(r);
}

void Input::TypeUnicode(const std::u16string& character) {
  if (!trace_.active()) return;
  TraceWriter::Record r = trace_.Begin("char");
  r["text"] = base::Utf16ToUtf8(character);
  trace_.Write(r);
}

uint32_t Input::VirtualKeyToScanCode(uint32_t vk) const { return ScanCodeOfVirtualKey(vk); }

std::u16string Input::KeyNameText(int32_t lparam) const {
  // Bits 16 to 23 hold the scan code and bit 24 the extended flag: 0x014B0000 gives 0x4B with the
  // flag, which is "Left".
  const uint32_t bits = uint32_t(lparam);
  return NameOfScanCode((bits >> 16) & 0xFF, (bits >> 24) & 1);
}

void Input::MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) {
  if (trace_.active()) {
    TraceWriter::Record r = trace_.Begin("mouse");
    r["flags"] = flags;
    r["x"] = dx;
    r["y"] = dy;
    r["data"] = data;
    trace_.Write(r);
  }
  // Button and wheel events without the move flag are only traced; their dx and dy do not touch
  // the cursor.
  if (!(flags & kMouseMove)) return;
  const int32_t width = screen_.ScreenWidth();
  const int32_t height = screen_.ScreenHeight();
  if (flags & kMouseAbsolute) {
    // Round up, so that the pixel x the caller normalised as x * 65536 / width (truncated)
    // comes back as x for every pixel of the screen.
    const int64_t x = (int64_t(dx) * width + 65535) / 65536;
    // On a 1366-pixel axis, pixel 1 is normalised to 47, and 47 * 1366 = 64202. Plain division
    // would give 0; adding 65535 first gives 1.
    const int64_t y = (int64_t(dy) * height + 65535) / 65536;
    cursor_.x = int32_t(std::clamp<int64_t>(x, 0, width - 1));
    cursor_.y = int32_t(std::clamp<int64_t>(y, 0, height - 1));
  } else {
    // Adding in 64 bits keeps an extreme dx from overflowing before the clamp.
    cursor_.x = int32_t(std::clamp<int64_t>(int64_t(cursor_.x) + dx, 0, width - 1));
    cursor_.y = int32_t(std::clamp<int64_t>(int64_t(cursor_.y) + dy, 0, height - 1));
  }
}

bool Input::GetCursorPos(Point* point) const {
  if (point) *point = cursor_;
  return true;
}

bool Input::SetCursorPos(int32_t x, int32_t y) {
  if (trace_.active()) {
    TraceWriter::Record r = trace_.Begin("cursor");
    r["x"] = x;
    r["y"] = y;
    trace_.Write(r);
  }
  cursor_ = Point{x, y};
  ClampCursor();
  return true;
}

}  // namespace runvex::platform::sim
