// Synthetic keyboard and mouse input through XTest, the pointer, and the button mapping.
#pragma once

#include <cstdint>
#include <string>

#include "platform/desktop.h"
#include "platform/x11/connection.h"
#include "platform/x11/keymap.h"

namespace runvex::platform::x11 {

class Input {
 public:
  Input(Connection& x, Keymap& keymap);
  ~Input();

  void KeyboardEvent(uint8_t vk, uint8_t scan, uint32_t flags);
  void TypeUnicode(const std::u16string& character);
  void MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data);
  bool GetCursorPos(Point* point);
  bool SetCursorPos(int32_t x, int32_t y);
  bool MouseButtonsSwapped();

 private:
  Connection& x_;
  Keymap& keymap_;
};

}  // namespace runvex::platform::x11
