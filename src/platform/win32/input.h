// Keyboard and mouse input through keybd_event, SendInput and mouse_event, and the cursor.
//
// Typed text arrives as the characters it is: an Alt code (Alt held, keypad digits, Alt
// released) is caught here and typed as its character, since Windows turns Alt codes into the
// OEM code page's characters and many programs do not compose them at all. A character is typed
// with the layout's own key and shift state where the layout has one (VkKeyScanW), else as a
// Unicode key event (KEYEVENTF_UNICODE). Caps Lock is switched off while a text is typed, so
// that its letters keep the case they were sent with; single keys and key combinations go out
// as they are, as from a keyboard.
#pragma once

#include <cstdint>
#include <string>

#include "platform/desktop.h"
#include "platform/win32/keymap.h"

namespace runvex::platform::win32 {

class Input {
 public:
  explicit Input(Keymap& keymap) : keymap_(keymap) {}

  void KeyboardEvent(uint8_t vk, uint8_t scan, uint32_t flags);
  void TypeUnicode(const std::u16string& character);
  void BeginTyping(const std::u16string& text);
  void EndTyping();

  void MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data);
  bool GetCursorPos(Point* point);
  bool SetCursorPos(int32_t x, int32_t y);
  bool MouseButtonsSwapped();

  /// The character an Alt code types: ASCII below 128, the ANSI code page's character (1252
  /// on western systems) from 128 to 255; 0 for the control codes, which type nothing.
  static char16_t AltCodeCharacter(uint32_t code);

 private:
  void SendKey(uint8_t vk, bool up);
  // Types one character (a unit or a surrogate pair).
  void TypeCharacter(const std::u16string& character);
  bool ClearCapsLock();
  void RestoreCapsLock(bool cleared);

  Keymap& keymap_;
  bool text_caps_cleared_ = false;
  // An Alt press held back until it is clear whether keypad digits follow.
  bool alt_held_ = false;
  bool alt_sent_ = false;
  bool alt_digits_ = false;
  uint32_t alt_code_ = 0;
};

}  // namespace runvex::platform::win32
