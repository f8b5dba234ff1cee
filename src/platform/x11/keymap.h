// Virtual-key codes on the X keymap: the keysym a Windows virtual key stands for, the keycode
// that produces it, the scan code MapVirtualKey gives, and GetKeyNameText's names.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

#include "platform/x11/connection.h"

namespace runvex::platform::x11 {

class Keymap {
 public:
  explicit Keymap(Connection& x);

  /// The keycode that produces the virtual key, 0 when the keyboard has none.
  KeyCode KeycodeForVk(uint32_t vk);
  /// MapVirtualKey type 0: the (set 1) scan code of the virtual key, 0 when none.
  uint32_t ScanCodeForVk(uint32_t vk);
  /// GetKeyNameText for the scan code in bits 16 to 23 of `lparam` (bit 24 extended).
  std::u16string KeyNameText(int32_t lparam);
  /// Reads the keyboard mapping again (after a MappingNotify).
  void Refresh();

 private:
  Connection& x_;
};

}  // namespace runvex::platform::x11
