// The sim's keyboard and mouse: key and character events are only traced; mouse events are
// traced and move the cursor, which stays on the screen. Scan codes and key names are those of
// a US keyboard (key_table.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/geometry.h"
#include "platform/sim/scenario.h"
#include "platform/sim/screen.h"
#include "platform/sim/trace.h"

namespace runvex::platform::sim {

class Input {
 public:
  /// The cursor starts where the scenario puts it, clamped to the screen.
  Input(const Screen& screen, TraceWriter& trace, const Scenario& scenario);
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  void KeyboardEvent(uint8_t vk, uint8_t scan, uint32_t flags);
  void TypeUnicode(const std::u16string& character);
  uint32_t VirtualKeyToScanCode(uint32_t vk) const;
  std::u16string KeyNameText(int32_t lparam) const;
  void MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data);
  bool GetCursorPos(Point* point) const;
  bool SetCursorPos(int32_t x, int32_t y);
  bool MouseButtonsSwapped() const { return swapped_buttons_; }

 private:
  void ClampCursor();

  const Screen& screen_;
  TraceWriter& trace_;
  Point cursor_;
  bool swapped_buttons_;
};

}  // namespace runvex::platform::sim
