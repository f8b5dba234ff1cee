/*
 * Turns virtual-key codes into display text in two independent ways. KeyName computes or looks up
 * a fixed English name, trying the contiguous ranges before the table. HotkeyText takes its names
 * from the caller's callback instead and joins the modifiers in front of the key.
 */
#include "base/key_names.h"

#include "base/format.h"

namespace runvex::base {

std::u16string KeyName(int32_t vk) {
  // Digits and letters name themselves.
  if ((vk >= 48 && vk <= 57) || (vk >= 65 && vk <= 90)) return std::u16string(1, static_cast<char16_t>(vk));
  if (vk >= 96 && vk <= 105) return Format(u"NUMPAD%d", {vk - 96});
  // Subtracting 111, one less than the first code, starts the count at 1: 112 gives "F1" and 123
  // gives "F12".
  if (vk >= 112 && vk <= 123) return Format(u"F%d", {vk - 111});
  switch (vk) {
    case 8: return u"Backspace";
    case 9: return u"Tab";
    case 13: return u"Enter";
    // The general code and the two sided codes share one name, so the text can't be turned back
    // into the exact code.
    case 16: case 160: case 161: return u"Shift";
    case 17: case 162: case 163: return u"Ctrl";
    case 18: case 164: case 165: return u"Alt";
    case 20: return u"Caps Lock";
    case 27: return u"Esc";
    case 32: return u"Space";
    case 33: return u"Page Up";
    case 34: return u"Page Down";
    case 35: return u"End";
    case 36: return u"Home";
    case 37: return u"Left";
    case 38: return u"Up";
    case 39: return u"Right";
    case 40: return u"Down";
    case 44: return u"Print Screen";
    case 45: return u"Insert";
    case 46: return u"Delete";
    case 91: case 92: return u"Win";
    case 93: return u"Application";
    case 144: return u"Num Lock";
    case 186: return u";";
    case 187: return u"=";
    case 188: return u",";
    case 189: return u"-";
    case 190: return u".";
    case 191: return u"/";
    case 192: return u"`";
    case 219: return u"[";
    case 220: return u"\\";
    case 221: return u"]";
    case 222: return u"'";
    default: return {};
  }
}

std::u16string HotkeyText(int32_t vk, int32_t flags,
                          std::u16string (*system_key_name)(int32_t vk, bool extended)) {
  // Both must be zero: with a flag set, key 0 is still passed to the callback. For (0, 0) the
  // callback is never called.
  if (vk == 0 && flags == 0) return std::u16string();
  constexpr int32_t kVkShift = 16, kVkControl = 17, kVkMenu = 18;
  std::u16string out;
  // The order of these tests, not the bit values, sets the order of the text: flags 3 gives Ctrl,
  // then Shift, then the key.
  if (flags & 2) out += system_key_name(kVkControl, false) + u" + ";
  if (flags & 1) out += system_key_name(kVkShift, false) + u" + ";
  if (flags & 4) out += system_key_name(kVkMenu, false) + u" + ";
  out += system_key_name(vk, (flags & 8) != 0);
  return out;
}

}  // namespace runvex::base
