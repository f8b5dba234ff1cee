// Synthetic keyboard and mouse input through XTest, the pointer, and the button mapping.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/x11/connection.h"
#include "platform/x11/keymap.h"

namespace runvex::platform::x11 {

class Input {
 public:
  Input(Connection& x, Keymap& keymap);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  void KeyboardEvent(uint8_t vk, uint8_t scan, uint32_t flags);
  void TypeUnicode(const std::u16string& character);
  void MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data);
  bool GetCursorPos(Point* point);
  bool SetCursorPos(int32_t x, int32_t y);
  bool MouseButtonsSwapped();

  /// Whether a Ctrl key sent down through KeyboardEvent is still down.
  bool ControlDown() const;

 private:
  using Clock = std::chrono::steady_clock;

  // A keycode without keysyms of its own, lent to one character at a time.
  struct Spare {
    KeyCode keycode = 0;
    KeySym sym = 0;  // NoSymbol while free
    Clock::time_point last_used;
  };

  void SendKeycode(KeyCode keycode, bool down);
  // Presses and releases whatever key produces `sym`, Caps Lock left out of it.
  void TypeKeysym(unsigned long sym);
  // Caps Lock state around typed characters: true when it was on and has been cleared.
  bool ClearCapsLock();
  void RestoreCapsLock(bool cleared);
  // The keycode lent to `sym`, bound now if no spare holds it yet; 0 when none can be had.
  KeyCode SpareFor(unsigned long sym);
  void Unbind(Spare& spare);
  // Waits until `not_before` and until receivers have had time to handle the last key event.
  void SettleBeforeKeymapChange(Clock::time_point not_before);
  void ScheduleRestore();
  // Gives back the spares idle for the restore delay (all of them with `all`, after waiting
  // out the youngest).
  void RestoreSpares(bool all);
  static void OnRestoreTimer(void* data);
  // Sends the Alt press held back for a possible Alt code.
  void ReleaseHeldAlt();
  void TypeAltCode(uint32_t code);
  bool AnyKeyDown() const;
  bool ShiftDown() const;
  // A key held down by an injected press must not repeat: keybd_event gives one transition per
  // call, and the server would repeat an XTest press like a real one.
  void HoldWithoutRepeat(KeyCode keycode);
  void ReleaseRepeat(KeyCode keycode);

  Connection& x_;
  Keymap& keymap_;
  bool xtest_ = false;
  // The keycode each virtual key went down with, so its release matches; 0 when up.
  std::array<KeyCode, 256> down_{};
  // Keycodes whose auto-repeat this player switched off while they are held.
  std::array<bool, 256> repeat_off_{};
  // Buttons 1 to 3 pressed and not yet released, so that an ending run leaves none down.
  std::array<bool, 4> button_down_{};
  // An Alt press not sent yet: keypad digits while it is held make an Alt code.
  bool alt_held_ = false;
  uint8_t alt_vk_ = 0;
  int alt_digits_ = 0;
  uint32_t alt_code_ = 0;  // modulo 256
  std::vector<Spare> spares_;
  bool spares_found_ = false;
  bool timer_pending_ = false;
  Clock::time_point last_key_event_;
};

/// The pixel of an absolute 0..65535 mouse coordinate on an axis of `size` pixels: the inverse of
/// the value * 65536 / size that absolute moves are normalised with, exact for every pixel.
int32_t AbsoluteToPixel(int32_t value, int32_t size);

}  // namespace runvex::platform::x11
