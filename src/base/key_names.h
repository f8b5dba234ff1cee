// The fixed English names of virtual-key codes, used in step descriptions, and the hotkey texts
// built from the system's key names.
#pragma once

#include <cstdint>
#include <string>

namespace runvex::base {

/// The English name of a virtual-key code ("Enter", "F1", "A", "NUMPAD0"), or the empty text
/// for a code without one. Unlike the system's key names these never depend on the keyboard
/// layout or language, so descriptions read the same everywhere.
std::u16string KeyName(int32_t vk);

/// "Ctrl + Shift + Alt + key" for a package's hotkey (flags 1 Shift, 2 Ctrl, 4 Alt, 8 the
/// extended key), every key named by `system_key_name` (the modifiers as not extended); empty
/// for (0, 0).
std::u16string HotkeyText(int32_t vk, int32_t flags,
                          std::u16string (*system_key_name)(int32_t vk, bool extended));

}  // namespace runvex::base
