/*
 * Remembers, in atomics shared by the whole process, what the player changed on the X server's
 * keyboard and pointer, and can undo it over whichever display it is handed. The Note methods mark
 * bits by keycode or button as changes are made. ReleaseOn later checks the marks for keys,
 * buttons and auto-repeat against the server's present state, and applies those for Caps Lock and
 * lent keycodes as they stand. It leaves the record unchanged; Forget empties it.
 */
#include "platform/x11/held_input.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <vector>

#include "platform/x11/lent_keycodes.h"

namespace runvex::platform::x11 {

static_assert(std::atomic<uint64_t>::is_always_lock_free &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "the record is read by a thread that must not wait for the player's");

HeldInput& HeldInput::Process() {
  static HeldInput record;
  return record;
}

// Four 64-bit words cover indexes 0 to 255, which a KeyCode cannot exceed: keycode 100 is bit 36
// of word 1.
bool HeldInput::Test(const std::array<std::atomic<uint64_t>, 4>& bits, unsigned int index) {
  return (bits[index / 64].load() >> (index % 64)) & 1;
}

void HeldInput::Set(std::array<std::atomic<uint64_t>, 4>& bits, unsigned int index) {
  // An atomic OR keeps bits that another thread sets in the same word at the same moment.
  bits[index / 64].fetch_or(uint64_t(1) << (index % 64));
}

void HeldInput::NoteKeyDown(KeyCode keycode) { Set(keys_, keycode); }

void HeldInput::NoteButtonDown(unsigned int button) {
  // Button 3 sets bit 3 (value 8); numbers outside 1 to 5 are dropped.
  if (button >= 1 && button <= 5) buttons_.fetch_or(1u << button);
}

void HeldInput::NoteRepeatOff(KeyCode keycode) { Set(repeat_off_, keycode); }

void HeldInput::NoteLent(KeyCode keycode) { Set(lent_, keycode); }

void HeldInput::NoteGivenBack(KeyCode keycode) {
  lent_[keycode / 64].fetch_and(~(uint64_t(1) << (keycode % 64)));
}

void HeldInput::NoteCapsLockCleared(bool cleared) { caps_cleared_.store(cleared); }

// Each word is cleared by its own store, so a concurrent reader can find the record partly
// emptied.
void HeldInput::Forget() {
  caps_cleared_.store(false);
  for (auto& word : keys_) word.store(0);
  for (auto& word : repeat_off_) word.store(0);
  for (auto& word : lent_) word.store(0);
  buttons_.store(0);
}

// Counts released keys and buttons only. Without XTest those releases are skipped, but the other
// repairs still run.
int HeldInput::ReleaseOn(Display* display) const {
  if (display == nullptr) return 0;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  const bool xtest = XTestQueryExtension(display, &event_base, &error_base, &major, &minor);
  int released = 0;
  // What the server holds down now, not what the record says: a release the player sent may
  // have gone through, or not, when its connection was cut.
  char down[32] = {};
  XQueryKeymap(display, down);
  for (unsigned int keycode = 8; keycode < 256 && xtest; ++keycode) {
    if (Test(keys_, keycode) && ((down[keycode / 8] >> (keycode % 8)) & 1)) {
      XTestFakeKeyEvent(display, keycode, False, CurrentTime);
      ++released;
    }
  }
  XKeyboardState state{};
  XGetKeyboardControl(display, &state);
  for (unsigned int keycode = 8; keycode < 256; ++keycode) {
    if (!Test(repeat_off_, keycode) || ((state.auto_repeats[keycode / 8] >> (keycode % 8)) & 1))
      continue;
    XKeyboardControl control{};
    control.key = int(keycode);
    control.auto_repeat_mode = AutoRepeatModeOn;
    XChangeKeyboardControl(display, KBKey | KBAutoRepeatMode, &control);
  }
  if (caps_cleared_.load()) XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask);
  // After the releases: a key let go of on a keycode given back first would be let go of as
  // nothing, and the character's program would see it held.
  std::vector<KeyCode> lent;
  for (unsigned int keycode = 8; keycode < 256; ++keycode)
    if (Test(lent_, keycode)) lent.push_back(KeyCode(keycode));
  if (!lent.empty()) {
    KeySym none[2] = {NoSymbol, NoSymbol};
    // One call per keycode, since a single call changes a consecutive range and lent keycodes may
    // lie apart.
    for (KeyCode keycode : lent) XChangeKeyboardMapping(display, keycode, 2, none, 1);
    ForgetLent(display, ::getpid(), lent);
  }
  Window root = 0, child = 0;
  int root_x = 0, root_y = 0, x = 0, y = 0;
  unsigned int mask = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &x, &y,
                &mask);
  const uint32_t buttons = buttons_.load();
  for (unsigned int button = 1; button <= 5 && xtest; ++button) {
    // For button 3 the shift gives 1 << 10, which is Button3Mask.
    if (((buttons >> button) & 1) && (mask & (Button1Mask << (button - 1)))) {
      XTestFakeButtonEvent(display, button, False, CurrentTime);
      ++released;
    }
  }
  // Waits until the server has processed the buffered requests, so the caller may then close the
  // display.
  XSync(display, False);
  return released;
}

}  // namespace runvex::platform::x11
