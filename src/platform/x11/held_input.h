// What the player's synthetic input may hold down: the keys and buttons it pressed and the keys
// whose auto-repeat it switched off. Recorded in atomics before each request goes out, so that a
// thread ending the process at once can let go of them wherever the player's own thread is.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace runvex::platform::x11 {

class HeldInput {
 public:
  /// The record of the process's input, which the termination signal thread reads.
  static HeldInput& Process();

  void NoteKeyDown(KeyCode keycode);
  /// Buttons 1 to 5 (the wheel's clicks are presses too).
  void NoteButtonDown(unsigned int button);
  void NoteRepeatOff(KeyCode keycode);
  /// A keycode lent to a character (bound by the player), and one given back.
  void NoteLent(KeyCode keycode);
  void NoteGivenBack(KeyCode keycode);
  /// Caps Lock is off for a text being typed and must be locked again (false once it is).
  void NoteCapsLockCleared(bool cleared);
  /// Everything noted has been let go of and the server has seen it.
  void Forget();

  /// Lets go, on `display` (not the player's own connection), of every noted key and button
  /// that the server reports down, switches auto-repeat back on for the noted keys that
  /// have it off, locks Caps Lock again when a text had it cleared, and gives back the keycodes
  /// the player has lent (bound to nothing again, and dropped from the root window's record of
  /// lent keycodes). Keys and buttons the player never pressed stay as they are, a user's among
  /// them. Returns how many keys and buttons it released.
  int ReleaseOn(Display* display) const;

 private:
  static bool Test(const std::array<std::atomic<uint64_t>, 4>& bits, unsigned int index);
  static void Set(std::array<std::atomic<uint64_t>, 4>& bits, unsigned int index);

  std::array<std::atomic<uint64_t>, 4> keys_{};
  std::array<std::atomic<uint64_t>, 4> repeat_off_{};
  std::array<std::atomic<uint64_t>, 4> lent_{};
  std::atomic<uint32_t> buttons_{0};
  std::atomic<bool> caps_cleared_{false};
};

}  // namespace runvex::platform::x11
