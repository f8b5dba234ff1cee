// Keys of the Windows keyboard layout: scan codes and key names (MapVirtualKeyW,
// GetKeyNameTextW), and the key and shift state that type a character (VkKeyScanW).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace runvex::platform::win32 {

/// A key of the layout and the modifiers it needs for one character.
struct LayoutKey {
  uint8_t vk = 0;
  bool shift = false;
  bool control = false;
  bool alt = false;
};

class Keymap {
 public:
  /// MapVirtualKeyW with MAPVK_VK_TO_VSC: 0 when the key has none.
  uint32_t ScanCodeForVk(uint32_t vk);
  /// GetKeyNameTextW of `lparam` (scan code in bits 16 to 23, bit 24 extended); the buffer
  /// starts at 128 characters and doubles while the name fills it exactly.
  std::u16string KeyNameText(int32_t lparam);
  /// VkKeyScanW: the key of the current layout that types `c`, and its shift state; none when
  /// the layout has no key for it (or needs a shift state beyond Shift, Ctrl and Alt).
  std::optional<LayoutKey> KeyFor(char16_t c);
};

}  // namespace runvex::platform::win32
