// Synthetic keyboard and mouse input through XTest, the pointer, and the button mapping.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/x11/connection.h"
#include "platform/x11/keymap.h"
#include "platform/x11/receivers.h"

namespace runvex::platform::x11 {

class Input {
 public:
  Input(Connection& x, Keymap& keymap);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  void KeyboardEvent(uint8_t vk, uint8_t scan, uint32_t flags);
  void TypeUnicode(const std::u16string& character);
  /// Typing of a whole text, whose key events and characters follow until EndTyping: Caps Lock
  /// is read once, events go out in batches with one sync at the end, and the lent keycodes the
  /// text needs are bound ahead, in order, as many as there is room for in one keymap change.
  void BeginTyping(const std::u16string& text);
  void EndTyping();
  void MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data);
  bool GetCursorPos(Point* point);
  bool SetCursorPos(int32_t x, int32_t y);
  bool MouseButtonsSwapped();

  /// Lets go of every key and button sent down and still down, auto-repeat back on for them.
  void ReleaseHeld();

  /// Whether a Ctrl key sent down through KeyboardEvent is still down.
  bool ControlDown() const;

 private:
  using Clock = std::chrono::steady_clock;

  // A keycode without keysyms of its own, lent to characters: one character on both levels
  // (Shift does not matter), or two, the second typed with Shift.
  struct Spare {
    KeyCode keycode = 0;
    KeySym syms[2] = {NoSymbol, NoSymbol};  // NoSymbol while free
    Clock::time_point last_used;
    uint64_t last_seq = 0;  // the number of its last key event; 0 while unused since it was free
    bool shifted = false;   // typed with Shift down: its character cannot take a second level
  };
  // The level a character is typed with on a spare.
  enum class Level { kAny, kPlain, kShifted };

  void SendKeycode(KeyCode keycode, bool down);
  // Presses and releases whatever key produces `sym`, Caps Lock left out of it.
  void TypeKeysym(unsigned long sym);
  // Caps Lock state around typed characters: true when it was on and has been cleared.
  bool ClearCapsLock();
  void RestoreCapsLock(bool cleared);
  bool IsSpare(KeyCode keycode) const;
  // The spare that gives `sym`, bound now if none does yet; null when none can be had.
  Spare* SpareFor(unsigned long sym, Level* level);
  // Types on a spare, with Shift as the level needs it.
  void TypeOnSpare(Spare& spare, Level level);
  // Finds the keycodes without keysyms, once.
  void FindSpares();
  // Binds the characters of the text being typed that come next (from text_syms_[from])
  // and have no lent keycode yet, as many as there are levels for, in one keymap change: free
  // keycodes first, then, when `reuse`, keycodes whose characters the text does not need soon.
  void BindAhead(size_t from, bool reuse);
  // Waits until a keymap change is safe: for the events sent so far where their programs
  // prove they handled them, and for those of the `reused` spares.
  void AwaitChange(const std::vector<Spare*>& reused);
  // Keys pressed during a text go down without their auto-repeat switched off (their release
  // follows in the same batch); one still down when that changes gets it switched off now.
  void GuardHeldKeys();
  // Changes a spare's keysyms once every program that got key events it may still look up in
  // the old ones has handled them.
  void Bind(Spare& spare, KeySym plain, KeySym shifted, bool reuse);
  // What a change of the spares in `group` (every spare when empty) waits for.
  KeyReceivers::Need NeedFor(const std::vector<Spare*>& group) const;
  // Waits until receivers have had time to handle the last key event before a keymap change.
  void Settle();
  void ScheduleRestore(Clock::duration after);
  // Gives back the spares idle for the restore delay once that is safe; never blocks.
  void RestoreIdleSpares();
  // Gives back every spare, waiting until that is safe.
  void RestoreAllSpares();
  void Unbind(Spare& spare);
  /// Records the keycodes as lent, before they are bound.
  void NoteLending(const std::vector<KeyCode>& keycodes);
  /// Unbinds the spares and drops them from the records of lent keycodes.
  void GiveBack(const std::vector<Spare*>& spares);
  // Records a binding just requested: the keymap's copy and the spare's own (a `reused` spare
  // starts over, its earlier events waited for).
  void NoteLent(Spare& spare, KeySym plain, KeySym shifted, bool reused);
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
  // Key events on spares are numbered, so that the programs they went to can be asked whether
  // they have handled them.
  uint64_t seq_ = 0;
  KeyReceivers receivers_;
  // Within BeginTyping and EndTyping.
  bool typing_ = false;
  bool text_caps_cleared_ = false;
  // The keysyms of the text's characters that need lent keycodes, in order, and the next one.
  std::vector<KeySym> text_syms_;
  size_t text_pos_ = 0;
  std::vector<KeyCode> unguarded_;
};

/// The pixel of an absolute 0..65535 mouse coordinate on an axis of `size` pixels: the inverse of
/// the value * 65536 / size that absolute moves are normalised with, exact for every pixel.
int32_t AbsoluteToPixel(int32_t value, int32_t size);

}  // namespace runvex::platform::x11
