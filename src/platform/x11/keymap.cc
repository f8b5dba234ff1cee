#include "platform/x11/keymap.h"

#include <X11/XF86keysym.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

#include "base/text.h"

namespace runvex::platform::x11 {
namespace {

// The keysyms a virtual key stands for, the first the keyboard has wins. Punctuation keys are
// named as Windows names them on a US layout (VK_OEM_1 is the ';' key, ...).
struct VkSyms {
  uint8_t vk;
  KeySym syms[2];
};

constexpr VkSyms kVkSyms[] = {
    {0x08, {XK_BackSpace}},
    {0x09, {XK_Tab}},
    {0x0C, {XK_Clear, XK_KP_Begin}},
    {0x0D, {XK_Return}},
    {0x10, {XK_Shift_L}},
    {0x11, {XK_Control_L}},
    {0x12, {XK_Alt_L, XK_Meta_L}},
    {0x13, {XK_Pause}},
    {0x14, {XK_Caps_Lock}},
    {0x1B, {XK_Escape}},
    {0x20, {XK_space}},
    {0x21, {XK_Prior}},
    {0x22, {XK_Next}},
    {0x23, {XK_End}},
    {0x24, {XK_Home}},
    {0x25, {XK_Left}},
    {0x26, {XK_Up}},
    {0x27, {XK_Right}},
    {0x28, {XK_Down}},
    {0x29, {XK_Select}},
    {0x2A, {XK_Print}},
    {0x2B, {XK_Execute}},
    {0x2C, {XK_Print, XK_Sys_Req}},
    {0x2D, {XK_Insert}},
    {0x2E, {XK_Delete}},
    {0x2F, {XK_Help}},
    {0x5B, {XK_Super_L}},
    {0x5C, {XK_Super_R}},
    {0x5D, {XK_Menu}},
    {0x5F, {XF86XK_Sleep}},
    {0x60, {XK_KP_0, XK_KP_Insert}},
    {0x61, {XK_KP_1, XK_KP_End}},
    {0x62, {XK_KP_2, XK_KP_Down}},
    {0x63, {XK_KP_3, XK_KP_Next}},
    {0x64, {XK_KP_4, XK_KP_Left}},
    {0x65, {XK_KP_5, XK_KP_Begin}},
    {0x66, {XK_KP_6, XK_KP_Right}},
    {0x67, {XK_KP_7, XK_KP_Home}},
    {0x68, {XK_KP_8, XK_KP_Up}},
    {0x69, {XK_KP_9, XK_KP_Prior}},
    {0x6A, {XK_KP_Multiply}},
    {0x6B, {XK_KP_Add}},
    {0x6C, {XK_KP_Separator}},
    {0x6D, {XK_KP_Subtract}},
    {0x6E, {XK_KP_Decimal, XK_KP_Delete}},
    {0x6F, {XK_KP_Divide}},
    {0x90, {XK_Num_Lock}},
    {0x91, {XK_Scroll_Lock}},
    {0xA0, {XK_Shift_L}},
    {0xA1, {XK_Shift_R}},
    {0xA2, {XK_Control_L}},
    {0xA3, {XK_Control_R}},
    {0xA4, {XK_Alt_L, XK_Meta_L}},
    {0xA5, {XK_Alt_R, XK_ISO_Level3_Shift}},
    {0xA6, {XF86XK_Back}},
    {0xA7, {XF86XK_Forward}},
    {0xA8, {XF86XK_Reload, XF86XK_Refresh}},
    {0xA9, {XF86XK_Stop}},
    {0xAA, {XF86XK_Search}},
    {0xAB, {XF86XK_Favorites}},
    {0xAC, {XF86XK_HomePage}},
    {0xAD, {XF86XK_AudioMute}},
    {0xAE, {XF86XK_AudioLowerVolume}},
    {0xAF, {XF86XK_AudioRaiseVolume}},
    {0xB0, {XF86XK_AudioNext}},
    {0xB1, {XF86XK_AudioPrev}},
    {0xB2, {XF86XK_AudioStop}},
    {0xB3, {XF86XK_AudioPlay, XF86XK_AudioPause}},
    {0xB4, {XF86XK_Mail}},
    {0xB5, {XF86XK_AudioMedia}},
    {0xB6, {XF86XK_MyComputer}},
    {0xB7, {XF86XK_Calculator}},
    {0xBA, {XK_semicolon}},
    {0xBB, {XK_equal}},
    {0xBC, {XK_comma}},
    {0xBD, {XK_minus}},
    {0xBE, {XK_period}},
    {0xBF, {XK_slash}},
    {0xC0, {XK_grave}},
    {0xDB, {XK_bracketleft}},
    {0xDC, {XK_backslash}},
    {0xDD, {XK_bracketright}},
    {0xDE, {XK_apostrophe}},
    {0xE2, {XK_less}},
};

// Keys whose Linux evdev code is not their set-1 scan code (evdev codes 1 to 88 are, but for
// the few listed here).
struct EvdevScan {
  uint16_t evdev;
  uint8_t scan;
  bool extended;
};

constexpr EvdevScan kEvdevScans[] = {
    {89, 0x73, false},   // RO
    {92, 0x79, false},   // Henkan
    {93, 0x70, false},   // Katakana/Hiragana
    {94, 0x7B, false},   // Muhenkan
    {96, 0x1C, true},    // keypad Enter
    {97, 0x1D, true},    // right Ctrl
    {98, 0x35, true},    // keypad /
    {99, 0x54, false},   // Print Screen / SysRq: MapVirtualKey gives the SysRq code
    {100, 0x38, true},   // right Alt
    {102, 0x47, true},   // Home
    {103, 0x48, true},   // Up
    {104, 0x49, true},   // Page Up
    {105, 0x4B, true},   // Left
    {106, 0x4D, true},   // Right
    {107, 0x4F, true},   // End
    {108, 0x50, true},   // Down
    {109, 0x51, true},   // Page Down
    {110, 0x52, true},   // Insert
    {111, 0x53, true},   // Delete
    {113, 0x20, true},   // Mute
    {114, 0x2E, true},   // Volume Down
    {115, 0x30, true},   // Volume Up
    {119, 0x45, false},  // Pause shares Num Lock's code; the name of 0x45 is "Pause"
    {124, 0x7D, false},  // Yen
    {125, 0x5B, true},   // left Windows
    {126, 0x5C, true},   // right Windows
    {127, 0x5D, true},   // Application
    {128, 0x68, true},   // browser Stop
    {140, 0x21, true},   // Calculator
    {142, 0x5F, true},   // Sleep
    {155, 0x6C, true},   // Mail
    {156, 0x66, true},   // Favorites
    {158, 0x6A, true},   // browser Back
    {159, 0x69, true},   // browser Forward
    {163, 0x19, true},   // next track
    {164, 0x22, true},   // play/pause
    {165, 0x10, true},   // previous track
    {166, 0x24, true},   // media Stop
    {172, 0x32, true},   // browser Home
    {173, 0x67, true},   // browser Refresh
    {183, 0x64, false},  // F13 to F23
    {184, 0x65, false},
    {185, 0x66, false},
    {186, 0x67, false},
    {187, 0x68, false},
    {188, 0x69, false},
    {189, 0x6A, false},
    {190, 0x6B, false},
    {191, 0x6C, false},
    {192, 0x6D, false},
    {193, 0x6E, false},
    {194, 0x76, false},  // F24
    {217, 0x65, true},   // browser Search
    {226, 0x6D, true},   // media Select
};

constexpr uint32_t kEvdevNumLock = 69;
constexpr uint32_t kEvdevSysRq = 99;
// X keycodes are evdev codes + 8 on every current server (evdev and libinput drivers, Xvfb,
// Xwayland).
constexpr int kEvdevOffset = 8;

bool IsBasicEvdev(uint32_t evdev) {
  // 84 and 85 have no set-1 key of their own.
  return (evdev >= 1 && evdev <= 83) || (evdev >= 86 && evdev <= 88);
}

// Scan codes whose name on Windows does not follow from the key's keysym.
struct ScanName {
  uint8_t scan;
  const char16_t* name;
};

constexpr ScanName kFallbackNames[] = {
    {0x64, u"F13"}, {0x65, u"F14"}, {0x66, u"F15"}, {0x67, u"F16"}, {0x68, u"F17"},
    {0x69, u"F18"}, {0x6A, u"F19"}, {0x6B, u"F20"}, {0x6C, u"F21"}, {0x6D, u"F22"},
    {0x6E, u"F23"}, {0x76, u"F24"},
};

struct SymName {
  KeySym sym;
  const char16_t* name;
};

// Windows' English key names, by the keysym the key produces without modifiers.
constexpr SymName kSymNames[] = {
    {XK_Escape, u"Esc"},
    {XK_BackSpace, u"Backspace"},
    {XK_Tab, u"Tab"},
    {XK_ISO_Left_Tab, u"Tab"},
    {XK_Return, u"Enter"},
    {XK_space, u"Space"},
    {XK_Caps_Lock, u"Caps Lock"},
    {XK_Num_Lock, u"Num Lock"},
    {XK_Scroll_Lock, u"Scroll Lock"},
    {XK_Pause, u"Pause"},
    {XK_Break, u"Break"},
    {XK_Sys_Req, u"Sys Req"},
    {XK_Help, u"Help"},
    {XK_Shift_L, u"Shift"},
    {XK_Shift_R, u"Right Shift"},
    {XK_Control_L, u"Ctrl"},
    {XK_Control_R, u"Right Ctrl"},
    {XK_Alt_L, u"Alt"},
    {XK_Meta_L, u"Alt"},
    {XK_Alt_R, u"Right Alt"},
    {XK_Meta_R, u"Right Alt"},
    {XK_ISO_Level3_Shift, u"Right Alt"},
    {XK_Mode_switch, u"Right Alt"},
    {XK_Super_L, u"Left Windows"},
    {XK_Super_R, u"Right Windows"},
    {XK_Menu, u"Application"},
    {XK_Home, u"Home"},
    {XK_End, u"End"},
    {XK_Prior, u"Page Up"},
    {XK_Next, u"Page Down"},
    {XK_Up, u"Up"},
    {XK_Down, u"Down"},
    {XK_Left, u"Left"},
    {XK_Right, u"Right"},
    {XK_Insert, u"Insert"},
    {XK_Delete, u"Delete"},
    {XK_KP_Enter, u"Num Enter"},
    {XK_KP_Multiply, u"Num *"},
    {XK_KP_Subtract, u"Num -"},
    {XK_KP_Add, u"Num +"},
    {XK_KP_Divide, u"Num /"},
    {XK_KP_Decimal, u"Num Del"},
    {XK_KP_Delete, u"Num Del"},
    {XK_KP_Separator, u"Num Del"},
    {XK_KP_Insert, u"Num 0"},
    {XK_KP_0, u"Num 0"},
    {XK_KP_End, u"Num 1"},
    {XK_KP_1, u"Num 1"},
    {XK_KP_Down, u"Num 2"},
    {XK_KP_2, u"Num 2"},
    {XK_KP_Next, u"Num 3"},
    {XK_KP_3, u"Num 3"},
    {XK_KP_Left, u"Num 4"},
    {XK_KP_4, u"Num 4"},
    {XK_KP_Begin, u"Num 5"},
    {XK_KP_5, u"Num 5"},
    {XK_KP_Right, u"Num 6"},
    {XK_KP_6, u"Num 6"},
    {XK_KP_Home, u"Num 7"},
    {XK_KP_7, u"Num 7"},
    {XK_KP_Up, u"Num 8"},
    {XK_KP_8, u"Num 8"},
    {XK_KP_Prior, u"Num 9"},
    {XK_KP_9, u"Num 9"},
};

// The character a keysym types, 0 when it is not a character keysym this table knows.
char32_t KeysymChar(KeySym sym) {
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) return char32_t(sym);
  if ((sym & 0xFF000000) == 0x01000000) return char32_t(sym & 0x00FFFFFF);
  if (sym == XK_EuroSign) return U'\u20AC';
  return 0;
}

std::u16string NameOfKeysym(KeySym sym, uint32_t scan, bool extended) {
  if (sym >= XK_F1 && sym <= XK_F35) {
    std::u16string name = u"F";
    base::AppendDecimal(name, int32_t(sym - XK_F1 + 1));
    return name;
  }
  if (sym == XK_Print) return extended ? u"Prnt Scrn" : u"Sys Req";
  for (const SymName& e : kSymNames) {
    if (e.sym == sym) return e.name;
  }
  // Character keys are named by their capital, as the key top shows it.
  KeySym lower = 0, upper = 0;
  XConvertCase(sym, &lower, &upper);
  char32_t c = KeysymChar(upper);
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  std::u16string name;
  if (c >= 0x10000) {
    c -= 0x10000;
    name += char16_t(0xD800 + (c >> 10));
    name += char16_t(0xDC00 + (c & 0x3FF));
  } else {
    name += char16_t(c);
  }
  return name;
}

}  // namespace

uint32_t Set1FromEvdev(uint32_t evdev, bool* extended) {
  *extended = false;
  if (IsBasicEvdev(evdev)) return evdev;
  for (const EvdevScan& e : kEvdevScans) {
    if (e.evdev == evdev) {
      *extended = e.extended;
      return e.scan;
    }
  }
  return 0;
}

uint32_t EvdevFromSet1(uint32_t scan, bool extended) {
  if (extended) {
    // Num Lock is the extended 0x45; Print Screen is E0 37 on the wire.
    if (scan == 0x45) return kEvdevNumLock;
    if (scan == 0x37) return kEvdevSysRq;
  } else {
    if (scan == 0x45) return 119;
    if (IsBasicEvdev(scan)) return scan;
  }
  for (const EvdevScan& e : kEvdevScans) {
    if (e.scan == scan && e.extended == extended) return e.evdev;
  }
  return 0;
}

Keymap::Keymap(Connection& x) : x_(x) {
  vk_keycodes_.fill(-1);
  Refresh();
  filter_id_ = x_.AddEventFilter([this](XEvent& event) {
    if (event.type == MappingNotify && event.xmapping.request == MappingKeyboard) Refresh();
    return false;  // FLTK refreshes Xlib's own copy
  });
}

Keymap::~Keymap() { x_.RemoveEventFilter(filter_id_); }

void Keymap::Refresh() {
  vk_keycodes_.fill(-1);
  places_valid_ = false;
  syms_.clear();
  per_keycode_ = 0;
  Display* d = x_.display();
  if (!d) return;
  XDisplayKeycodes(d, &min_keycode_, &max_keycode_);
  int per = 0;
  KeySym* syms = XGetKeyboardMapping(d, KeyCode(min_keycode_), max_keycode_ - min_keycode_ + 1, &per);
  if (!syms) return;
  per_keycode_ = per;
  syms_.assign(syms, syms + size_t(max_keycode_ - min_keycode_ + 1) * size_t(per));
  XFree(syms);
}

KeySym Keymap::Sym(KeyCode keycode, int index) const {
  if (keycode < min_keycode_ || keycode > max_keycode_ || index < 0 || index >= per_keycode_)
    return NoSymbol;
  return syms_[size_t(keycode - min_keycode_) * size_t(per_keycode_) + size_t(index)];
}

bool Keymap::Find(KeySym sym, KeyCode* keycode, int* index) const {
  if (sym == NoSymbol) return false;
  for (int j = 0; j < per_keycode_; ++j) {
    for (int k = min_keycode_; k <= max_keycode_; ++k) {
      if (Sym(KeyCode(k), j) == sym) {
        *keycode = KeyCode(k);
        *index = j;
        return true;
      }
    }
  }
  return false;
}

const std::vector<Keymap::Place>& Keymap::Places(KeySym sym) {
  if (!places_valid_) {
    places_.clear();
    for (int j = 0; j < std::min(per_keycode_, 2); ++j) {
      for (int k = min_keycode_; k <= max_keycode_; ++k) {
        const KeySym s = Sym(KeyCode(k), j);
        if (s != NoSymbol) places_[s].push_back({KeyCode(k), j});
      }
    }
    places_valid_ = true;
  }
  static const std::vector<Place> kNowhere;
  auto it = places_.find(sym);
  return it == places_.end() ? kNowhere : it->second;
}

std::vector<KeyCode> Keymap::UnboundKeycodes() const {
  std::vector<KeyCode> out;
  for (int k = min_keycode_; k <= max_keycode_; ++k) {
    bool bound = false;
    for (int j = 0; j < per_keycode_ && !bound; ++j) bound = Sym(KeyCode(k), j) != NoSymbol;
    if (!bound) out.push_back(KeyCode(k));
  }
  return out;
}

void Keymap::NoteBinding(KeyCode keycode, KeySym plain, KeySym shifted) {
  if (keycode < min_keycode_ || keycode > max_keycode_ || per_keycode_ < 2) return;
  size_t at = size_t(keycode - min_keycode_) * size_t(per_keycode_);
  for (int j = 0; j < per_keycode_; ++j) syms_[at + size_t(j)] = NoSymbol;
  syms_[at] = plain;
  syms_[at + 1] = shifted;
  places_valid_ = false;
}

KeyCode Keymap::KeycodeForVk(uint32_t vk) {
  uint8_t low = uint8_t(vk);
  if (vk_keycodes_[low] >= 0) return KeyCode(vk_keycodes_[low]);
  KeyCode found = 0;
  // A key of the PC keyboard (one with a scan code) wins over the extra keys that repeat its
  // keysym, as the keypad comma key repeats KP_Decimal.
  auto try_sym = [&](KeySym sym) {
    if (found != 0 || sym == NoSymbol) return;
    KeyCode first = 0;
    for (int j = 0; j < per_keycode_ && found == 0; ++j) {
      for (int k = min_keycode_; k <= max_keycode_; ++k) {
        if (Sym(KeyCode(k), j) != sym) continue;
        bool extended = false;
        if (k >= kEvdevOffset && Set1FromEvdev(uint32_t(k - kEvdevOffset), &extended) != 0) {
          found = KeyCode(k);
          break;
        }
        if (first == 0) first = KeyCode(k);
      }
    }
    if (found == 0) found = first;
  };
  // Letter keys are named by their capital: 'a' to 'z' are keypad and function keys.
  if (low >= '0' && low <= '9') {
    try_sym(KeySym(low));
  } else if (low >= 'A' && low <= 'Z') {
    try_sym(KeySym(low - 'A' + 'a'));
  } else if (low >= 0x70 && low <= 0x87) {
    try_sym(XK_F1 + (low - 0x70));
  } else {
    for (const VkSyms& e : kVkSyms) {
      if (e.vk != low) continue;
      for (KeySym sym : e.syms) try_sym(sym);
      break;
    }
  }
  // F13 to F24 keep their keys' fixed codes where the layout gives those keys other uses.
  if (found == 0 && low >= 0x7C && low <= 0x87) {
    const uint32_t set1 = low == 0x87 ? 0x76 : 0x64 + (low - 0x7C);
    const uint32_t evdev = EvdevFromSet1(set1, false);
    if (evdev != 0 && evdev + kEvdevOffset <= 255) found = KeyCode(evdev + kEvdevOffset);
  }
  // Keycodes outside the protocol's 8..255 cannot be sent.
  if (found < 8) found = 0;
  vk_keycodes_[low] = found;
  return found;
}

uint32_t VkForKeysym(KeySym sym) {
  if (sym >= 'a' && sym <= 'z') return uint32_t(sym - 'a' + 'A');
  if ((sym >= 'A' && sym <= 'Z') || (sym >= '0' && sym <= '9')) return uint32_t(sym);
  if (sym >= XK_F1 && sym <= XK_F24) return uint32_t(0x70 + (sym - XK_F1));
  if (sym == XK_Print) return 0x2C;  // the Print Screen key, not VK_PRINT
  for (const VkSyms& e : kVkSyms) {
    if (e.syms[0] == sym || (e.syms[1] != NoSymbol && e.syms[1] == sym)) return e.vk;
  }
  return 0;
}

uint32_t Keymap::ScanCodeForVk(uint32_t vk) {
  KeyCode keycode = KeycodeForVk(vk);
  bool extended = false;
  if (keycode >= kEvdevOffset) return Set1FromEvdev(uint32_t(keycode - kEvdevOffset), &extended);
  // F13 to F24 have fixed codes even on keyboards whose layout gives their keys other uses.
  uint8_t low = uint8_t(vk);
  if (low >= 0x7C && low <= 0x86) return 0x64 + (low - 0x7C);
  if (low == 0x87) return 0x76;
  return 0;
}

std::u16string Keymap::KeyNameText(int32_t lparam) {
  uint32_t scan = (uint32_t(lparam) >> 16) & 0xFF;
  bool extended = (uint32_t(lparam) >> 24) & 1;
  uint32_t evdev = EvdevFromSet1(scan, extended);
  std::u16string name;
  if (evdev != 0) {
    KeyCode keycode = KeyCode(evdev + kEvdevOffset);
    KeySym sym = Sym(keycode, 0);
    if (sym == NoSymbol) sym = Sym(keycode, 1);
    if (sym != NoSymbol) name = NameOfKeysym(sym, scan, extended);
  }
  if (name.empty() && !extended) {
    for (const ScanName& e : kFallbackNames) {
      if (e.scan == scan) return e.name;
    }
  }
  return name;
}

}  // namespace runvex::platform::x11
