// Virtual-key codes on the X keymap: the keysym a Windows virtual key stands for, the keycode
// that produces it, the scan code MapVirtualKey gives, and GetKeyNameText's names.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/x11/connection.h"

namespace runvex::platform::x11 {

class Keymap {
 public:
  explicit Keymap(Connection& x);
  ~Keymap();
  Keymap(const Keymap&) = delete;
  Keymap& operator=(const Keymap&) = delete;

  /// The keycode that produces the virtual key, 0 when the keyboard has none.
  KeyCode KeycodeForVk(uint32_t vk);
  /// MapVirtualKey type 0: the (set 1) scan code of the virtual key, 0 when none.
  uint32_t ScanCodeForVk(uint32_t vk);
  /// GetKeyNameText for the scan code in bits 16 to 23 of `lparam` (bit 24 extended).
  std::u16string KeyNameText(int32_t lparam);
  /// Reads the keyboard mapping again (after a MappingNotify).
  void Refresh();

 private:
  friend class Input;

  // The keysyms of one keycode in the core mapping (index 0 plain, 1 with Shift, 2 and up the
  // other groups and levels).
  KeySym Sym(KeyCode keycode, int index) const;
  // The keycode whose keysym list holds `sym` at the lowest index (lowest keycode first), as
  // XKeysymToKeycode looks, but on the mapping read last rather than Xlib's cache. False when
  // no keycode has it; `index` is where it was found.
  bool Find(KeySym sym, KeyCode* keycode, int* index) const;
  // Where a keysym is on the first two levels: level 0 lowest keycode first, then level 1, the
  // order in which typing looks. Built once per keymap change.
  struct Place {
    KeyCode keycode;
    int index;
  };
  const std::vector<Place>& Places(KeySym sym);
  // Keycodes without a single keysym: free for temporary bindings.
  std::vector<KeyCode> UnboundKeycodes() const;
  // Records a binding this process made, so lookups see it before the MappingNotify arrives.
  void NoteBinding(KeyCode keycode, KeySym plain, KeySym shifted);

  Connection& x_;
  int min_keycode_ = 8;
  int max_keycode_ = 255;
  int per_keycode_ = 0;
  std::vector<KeySym> syms_;
  std::unordered_map<KeySym, std::vector<Place>> places_;
  bool places_valid_ = false;
  // Resolved keycodes by virtual key; -1 not looked up yet.
  std::array<int, 256> vk_keycodes_;
  int filter_id_ = 0;
};

/// The virtual key a keysym stands for, as the table of KeycodeForVk reads backwards (letters by
/// their capital, the left modifiers as the generic ones); 0 when none does.
uint32_t VkForKeysym(KeySym sym);

/// The set-1 scan code (without the E0 prefix) of a Linux evdev key code, and whether it is an
/// extended key; 0 when the key has none.
uint32_t Set1FromEvdev(uint32_t evdev, bool* extended);
/// The evdev key code of a set-1 scan code, 0 when none.
uint32_t EvdevFromSet1(uint32_t scan, bool extended);

}  // namespace runvex::platform::x11
