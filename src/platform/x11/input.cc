#include "platform/x11/input.h"

#include <FL/Fl.H>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "base/text.h"
#include "platform/x11/held_input.h"
#include "platform/x11/lent_keycodes.h"

namespace runvex::platform::x11 {
namespace {

constexpr uint8_t kVkShift = 16;
constexpr uint8_t kVkControl = 17;
constexpr uint8_t kVkMenu = 18;
constexpr uint8_t kVkNumpad0 = 96;
constexpr uint8_t kVkNumpad9 = 105;
constexpr uint8_t kVkLeftShift = 160;
constexpr uint8_t kVkRightShift = 161;
constexpr uint8_t kVkLeftControl = 162;
constexpr uint8_t kVkRightControl = 163;
constexpr uint8_t kVkLeftMenu = 164;
constexpr uint8_t kVkRightMenu = 165;

// Lent keycodes idle this long are given back to the keyboard (once the programs they were
// typed into have handled them). Every keymap change costs each program on the desktop a
// reload of its keymap (a window manager tens of milliseconds): texts typed close together keep
// their bindings.
constexpr auto kRestoreDelay = std::chrono::seconds(2);
// A receiver that reads a keymap change while it is still fetching the previous one (Xlib's
// XKB handling) forgets the newer change and loses the character typed with it: a keymap
// change waits this long after the last key event, so that the receiver is done with it.
constexpr auto kSettleTime = std::chrono::milliseconds(50);
// How soon an idle give-back that has to wait asks again at the earliest.
constexpr auto kRestoreRetry = std::chrono::milliseconds(20);
// Wheel data beyond this many clicks is a hostile value, not a turn of a wheel.
constexpr int32_t kMaxWheelClicks = 1000;

bool IsAlt(uint8_t vk) { return vk == kVkMenu || vk == kVkLeftMenu || vk == kVkRightMenu; }

// The keysym of a character.
KeySym CharKeysym(char32_t c) {
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return KeySym(c);
  return KeySym(0x01000000 + c);
}

// Alt codes 128 to 159 type the Windows-1252 characters there, as the ANSI code page would.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The keysym an Alt code types; NoSymbol for the control codes that type nothing.
KeySym AltCodeKeysym(uint32_t code) {
  switch (code) {
    case 8: return XK_BackSpace;
    case 9: return XK_Tab;
    case 10:
    case 13: return XK_Return;
    case 27: return XK_Escape;
    default: break;
  }
  if (code < 0x20 || code == 0x7F) return NoSymbol;
  if (code >= 0x80 && code <= 0x9F) {
    char16_t c = kCp1252High[code - 0x80];
    return c == 0 ? NoSymbol : CharKeysym(c);
  }
  return CharKeysym(code);
}

// The keysym Unicode input types a code point as; NoSymbol for those that type nothing (C1
// controls, control codes without a key).
KeySym UnicodeKeysym(char32_t c) {
  if (c >= 0x80 && c <= 0x9F) return NoSymbol;
  return c < 0x80 ? AltCodeKeysym(c) : CharKeysym(c);
}

}  // namespace

int32_t AbsoluteToPixel(int32_t value, int32_t size) {
  if (size <= 0) return 0;
  // value = pixel * 65536 / size rounded down, so pixel = value * size / 65536 rounded up.
  int64_t v = std::clamp<int64_t>(value, 0, 65535);
  int64_t pixel = (v * size + 65535) / 65536;
  return int32_t(std::min<int64_t>(pixel, size - 1));
}

Input::Input(Connection& x, Keymap& keymap) : x_(x), keymap_(keymap), receivers_(x) {
  Display* d = x_.display();
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  xtest_ = d && XTestQueryExtension(d, &event_base, &error_base, &major, &minor);
  // A player killed while it had keycodes lent left them bound: they are spare again.
  for (KeyCode keycode : ReclaimLentOfGone(d)) keymap_.NoteBinding(keycode, NoSymbol, NoSymbol);
}

Input::~Input() {
  Display* d = x_.display();
  if (!d) return;
  if (timer_pending_) Fl::remove_timeout(&Input::OnRestoreTimer, this);
  ReleaseHeld();
  RestoreAllSpares();
  XSync(d, False);
  HeldInput::Process().Forget();
}

// Keys and buttons left down (a run stopped inside a key combination or a drag) would stay down
// for the desktop.
void Input::ReleaseHeld() {
  Display* d = x_.display();
  if (!d) return;
  for (KeyCode& keycode : down_) {
    if (keycode != 0) {
      SendKeycode(keycode, false);
      ReleaseRepeat(keycode);
    }
    keycode = 0;
  }
  if (xtest_) {
    for (unsigned int button = 1; button <= 3; ++button) {
      if (button_down_[button]) XTestFakeButtonEvent(d, button, False, CurrentTime);
      button_down_[button] = false;
    }
  }
  XSync(d, False);
}

void Input::SendKeycode(KeyCode keycode, bool down) {
  if (!xtest_ || keycode == 0) return;
  // Noted before it goes out: a thread ending the process may cut the connection at any time.
  if (down) HeldInput::Process().NoteKeyDown(keycode);
  XTestFakeKeyEvent(x_.display(), keycode, down ? True : False, CurrentTime);
  last_key_event_ = Clock::now();
}

void Input::Settle() {
  XSync(x_.display(), False);
  const auto not_before = last_key_event_ + kSettleTime;
  if (Clock::now() < not_before) std::this_thread::sleep_until(not_before);
}

void Input::HoldWithoutRepeat(KeyCode keycode) {
  Display* d = x_.display();
  XKeyboardState state{};
  XGetKeyboardControl(d, &state);
  const bool repeats = (state.auto_repeats[keycode / 8] >> (keycode % 8)) & 1;
  if (!repeats || repeat_off_[keycode]) return;
  HeldInput::Process().NoteRepeatOff(keycode);
  XKeyboardControl control{};
  control.key = keycode;
  control.auto_repeat_mode = AutoRepeatModeOff;
  XChangeKeyboardControl(d, KBKey | KBAutoRepeatMode, &control);
  repeat_off_[keycode] = true;
}

void Input::ReleaseRepeat(KeyCode keycode) {
  if (!repeat_off_[keycode]) return;
  XKeyboardControl control{};
  control.key = keycode;
  control.auto_repeat_mode = AutoRepeatModeOn;
  XChangeKeyboardControl(x_.display(), KBKey | KBAutoRepeatMode, &control);
  repeat_off_[keycode] = false;
}

bool Input::AnyKeyDown() const {
  return std::any_of(down_.begin(), down_.end(), [](KeyCode k) { return k != 0; });
}

bool Input::ControlDown() const {
  return down_[kVkControl] || down_[kVkLeftControl] || down_[kVkRightControl];
}

bool Input::ShiftDown() const {
  return down_[kVkShift] || down_[kVkLeftShift] || down_[kVkRightShift];
}

bool Input::ClearCapsLock() {
  Display* d = x_.display();
  XkbStateRec state{};
  if (XkbGetState(d, XkbUseCoreKbd, &state) != Success) return false;
  if ((state.locked_mods & LockMask) == 0) return false;
  XkbLockModifiers(d, XkbUseCoreKbd, LockMask, 0);
  return true;
}

void Input::RestoreCapsLock(bool cleared) {
  if (cleared) XkbLockModifiers(x_.display(), XkbUseCoreKbd, LockMask, LockMask);
}

void Input::KeyboardEvent(uint8_t vk, uint8_t scan, uint32_t flags) {
  Display* d = x_.display();
  if (!d || !xtest_) return;
  const bool up = (flags & kKeyEventKeyUp) != 0;

  // X has no Alt codes: an Alt press is held back until it is clear whether keypad digits
  // follow, and an Alt code becomes the character itself.
  if (alt_held_) {
    if (vk >= kVkNumpad0 && vk <= kVkNumpad9) {
      if (!up) {
        alt_code_ = (alt_code_ * 10 + (vk - kVkNumpad0)) % 256;
        ++alt_digits_;
      }
      return;
    }
    if (IsAlt(vk) && up) {
      alt_held_ = false;
      if (alt_digits_ > 0) {
        TypeAltCode(alt_code_);
      } else {
        KeyCode keycode = keymap_.KeycodeForVk(alt_vk_);
        SendKeycode(keycode, true);
        SendKeycode(keycode, false);
      }
      if (!typing_) XFlush(d);
      return;
    }
    if (IsAlt(vk)) return;  // auto-repeat of the held press
    // Alt with any other key is a shortcut (Alt+F4, Alt+Tab): it needs the real Alt.
    ReleaseHeldAlt();
  }
  if (IsAlt(vk) && !up && !AnyKeyDown()) {
    alt_held_ = true;
    alt_vk_ = vk;
    alt_digits_ = 0;
    alt_code_ = 0;
    return;
  }

  KeyCode keycode = up && down_[vk] ? down_[vk] : keymap_.KeycodeForVk(vk);
  if (keycode == 0) return;
  // Letters keep the case they were sent with whatever Caps Lock says, as typed text must.
  const bool letter = vk >= 'A' && vk <= 'Z';
  // Within a text, Caps Lock is cleared for all of it.
  const bool cleared = letter && !up && !typing_ && ClearCapsLock();
  if (!up) {
    if (!typing_) {
      HoldWithoutRepeat(keycode);
    } else if (std::find(unguarded_.begin(), unguarded_.end(), keycode) == unguarded_.end()) {
      unguarded_.push_back(keycode);
    }
  }
  SendKeycode(keycode, !up);
  RestoreCapsLock(cleared);
  down_[vk] = up ? 0 : keycode;
  // The same key may be down under another virtual key (left and right forms).
  if (up && std::find(down_.begin(), down_.end(), keycode) == down_.end()) {
    ReleaseRepeat(keycode);
    unguarded_.erase(std::remove(unguarded_.begin(), unguarded_.end(), keycode), unguarded_.end());
  }
  if (!typing_) XFlush(d);
}

void Input::ReleaseHeldAlt() {
  alt_held_ = false;
  KeyCode keycode = keymap_.KeycodeForVk(alt_vk_);
  if (keycode == 0) return;
  if (typing_) {
    unguarded_.push_back(keycode);
  } else {
    HoldWithoutRepeat(keycode);
  }
  SendKeycode(keycode, true);
  down_[alt_vk_] = keycode;
}

void Input::TypeAltCode(uint32_t code) {
  KeySym sym = AltCodeKeysym(code);
  if (sym != NoSymbol) TypeKeysym(sym);
}

void Input::TypeUnicode(const std::u16string& character) {
  Display* d = x_.display();
  if (!d || !xtest_ || character.empty()) return;
  char32_t c = character[0];
  if (base::IsSurrogatePairAt(character, 0)) {
    c = base::SurrogatePairAt(character, 0);
  } else if (c >= 0xD800 && c <= 0xDFFF) {
    return;  // half a pair types nothing
  }
  const KeySym sym = UnicodeKeysym(c);
  if (sym == NoSymbol) return;
  TypeKeysym(sym);
  if (!typing_) XFlush(d);
}

// The keysym a character of a typed text goes out as, NoSymbol when it is typed by a key of its
// own (letters, Return) or not at all; the same choices as the typing of the text.
static KeySym TextCharKeysym(char32_t c) {
  if (c == u'\n' || c == u'\r' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return NoSymbol;
  return UnicodeKeysym(c);
}

void Input::BeginTyping(const std::u16string& text) {
  Display* d = x_.display();
  if (!d || !xtest_ || typing_) return;
  typing_ = true;
  text_caps_cleared_ = ClearCapsLock();
  HeldInput::Process().NoteCapsLockCleared(text_caps_cleared_);
  text_syms_.clear();
  text_pos_ = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (base::IsSurrogatePairAt(text, i)) {
      c = base::SurrogatePairAt(text, i);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      continue;
    }
    const KeySym sym = TextCharKeysym(c);
    if (sym == NoSymbol) continue;
    const auto& places = keymap_.Places(sym);
    const bool on_keyboard = std::any_of(places.begin(), places.end(), [&](const Keymap::Place& p) {
      return !IsSpare(p.keycode);
    });
    if (!on_keyboard) text_syms_.push_back(sym);
  }
  if (!text_syms_.empty()) BindAhead(0, false);
}

void Input::EndTyping() {
  Display* d = x_.display();
  if (!typing_ || !d) return;
  typing_ = false;
  GuardHeldKeys();
  RestoreCapsLock(text_caps_cleared_);
  text_caps_cleared_ = false;
  HeldInput::Process().NoteCapsLockCleared(false);
  text_syms_.clear();
  text_pos_ = 0;
  XSync(d, False);
}

void Input::GuardHeldKeys() {
  for (KeyCode keycode : unguarded_) {
    if (std::find(down_.begin(), down_.end(), keycode) != down_.end()) HoldWithoutRepeat(keycode);
  }
  unguarded_.clear();
}

void Input::TypeKeysym(unsigned long sym) {
  // A key of the keyboard's first group that gives the keysym plainly or with Shift, when
  // Shift is (or can be made) what that needs; otherwise a lent keycode.
  KeyCode keycode = 0;
  bool with_shift = false;
  const bool shift_down = ShiftDown();
  for (const Keymap::Place& place : keymap_.Places(sym)) {
    const KeyCode k = place.keycode;
    if (IsSpare(k)) continue;
    if (place.index == 0 && shift_down && keymap_.Sym(k, 1) != sym &&
        keymap_.Sym(k, 1) != NoSymbol)
      continue;
    keycode = k;
    with_shift = place.index == 1 && !shift_down;
    break;
  }
  KeyCode shift = with_shift ? keymap_.KeycodeForVk(kVkShift) : 0;
  if (with_shift && shift == 0) keycode = 0;
  if (keycode == 0) {
    Level level = Level::kAny;
    if (Spare* spare = SpareFor(sym, &level)) TypeOnSpare(*spare, level);
    if (typing_) {
      // Where the text stands: the next character bound ahead comes after this one.
      auto it = std::find(text_syms_.begin() + long(text_pos_), text_syms_.end(), sym);
      if (it != text_syms_.end()) text_pos_ = size_t(it - text_syms_.begin()) + 1;
    }
    return;
  }
  const bool cleared = !typing_ && ClearCapsLock();
  if (with_shift) SendKeycode(shift, true);
  SendKeycode(keycode, true);
  SendKeycode(keycode, false);
  if (with_shift) SendKeycode(shift, false);
  RestoreCapsLock(cleared);
}

bool Input::IsSpare(KeyCode keycode) const {
  return std::any_of(spares_.begin(), spares_.end(),
                     [&](const Spare& s) { return s.keycode == keycode; });
}

void Input::TypeOnSpare(Spare& spare, Level level) {
  // The Shift keys the script holds, let go around a character on the plain level.
  std::vector<KeyCode> held_shift;
  KeyCode shift = 0;
  if (level == Level::kPlain) {
    for (uint8_t vk : {kVkShift, kVkLeftShift, kVkRightShift}) {
      if (down_[vk] != 0 && std::find(held_shift.begin(), held_shift.end(), down_[vk]) ==
                                held_shift.end())
        held_shift.push_back(down_[vk]);
    }
  } else if (level == Level::kShifted && !ShiftDown()) {
    shift = keymap_.KeycodeForVk(kVkShift);
  }
  const bool cleared = !typing_ && ClearCapsLock();
  for (KeyCode k : held_shift) SendKeycode(k, false);
  if (shift) SendKeycode(shift, true);
  SendKeycode(spare.keycode, true);
  SendKeycode(spare.keycode, false);
  if (shift) SendKeycode(shift, false);
  for (KeyCode k : held_shift) SendKeycode(k, true);
  RestoreCapsLock(cleared);
  if (level == Level::kAny && ShiftDown()) spare.shifted = true;
  spare.last_seq = ++seq_;
  spare.last_used = Clock::now();
  receivers_.NoteSent(seq_);
  ScheduleRestore(kRestoreDelay);
}

void Input::FindSpares() {
  if (spares_found_) return;
  spares_found_ = true;
  for (KeyCode keycode : keymap_.UnboundKeycodes()) {
    spares_.emplace_back();
    spares_.back().keycode = keycode;
  }
}

Input::Spare* Input::SpareFor(unsigned long sym, Level* level) {
  FindSpares();
  auto bound = [&]() -> Spare* {
    for (Spare& spare : spares_) {
      if (spare.syms[0] == sym || spare.syms[1] == sym) {
        if (spare.syms[0] == spare.syms[1]) {
          *level = Level::kAny;
        } else {
          *level = spare.syms[0] == sym ? Level::kPlain : Level::kShifted;
        }
        return &spare;
      }
    }
    return nullptr;
  };
  if (Spare* spare = bound()) return spare;
  if (spares_.empty()) return nullptr;
  // Within a text, the characters that come next are bound together with this one.
  if (typing_ && text_pos_ < text_syms_.size()) {
    auto at = std::find(text_syms_.begin() + long(text_pos_), text_syms_.end(), sym);
    if (at != text_syms_.end()) {
      BindAhead(size_t(at - text_syms_.begin()), true);
      if (Spare* spare = bound()) return spare;
    }
  }
  // A free keycode first, then a second level on one that has a single character (its
  // events, all without Shift, keep giving that character), and only when every level is
  // taken the keycode used least recently, after its events have been handled.
  Spare* free = nullptr;
  Spare* single = nullptr;
  Spare* oldest = nullptr;
  const bool can_shift = keymap_.KeycodeForVk(kVkShift) != 0;
  for (Spare& spare : spares_) {
    if (spare.syms[0] == NoSymbol) {
      if (!free) free = &spare;
    } else if (can_shift && spare.syms[0] == spare.syms[1] && !spare.shifted) {
      if (!single || spare.last_used < single->last_used) single = &spare;
    }
    if (spare.syms[0] != NoSymbol && (!oldest || spare.last_used < oldest->last_used))
      oldest = &spare;
  }
  if (free) {
    Bind(*free, sym, sym, false);
    *level = Level::kAny;
    return free;
  }
  if (single) {
    Bind(*single, single->syms[0], sym, false);
    *level = Level::kShifted;
    return single;
  }
  Bind(*oldest, sym, sym, true);
  *level = Level::kAny;
  return oldest;
}

KeyReceivers::Need Input::NeedFor(const std::vector<Spare*>& group) const {
  KeyReceivers::Need need;
  auto add = [&](const Spare& s) {
    if (s.last_seq == 0) return;
    need.used_seq = std::max(need.used_seq, s.last_seq);
    need.used_at = std::max(need.used_at, s.last_used);
  };
  if (group.empty()) {
    for (const Spare& s : spares_) add(s);
  } else {
    for (const Spare* s : group) add(*s);
  }
  return need;
}

void Input::AwaitChange(const std::vector<Spare*>& reused) {
  GuardHeldKeys();
  // The focused program may still be busy with the keys just sent, lent or not: a change that
  // reaches it then can be lost to it, and the character typed with it.
  receivers_.NoteSent(++seq_);
  if (!receivers_.FocusAnswersPings()) Settle();
  // Every change waits for the programs that prove what they have handled, so that none gets
  // a new change while it is still busy with the previous one; a keycode taken from another
  // character also waits, with the others, until its own events must have been handled.
  KeyReceivers::Need need;
  if (!reused.empty()) need = NeedFor(reused);
  receivers_.Await(need);
}

void Input::BindAhead(size_t from, bool reuse) {
  FindSpares();
  if (spares_.empty()) return;
  const bool can_shift = keymap_.KeycodeForVk(kVkShift) != 0;
  const size_t levels = spares_.size() * (can_shift ? 2 : 1);
  // The distinct characters that come next, as many as all lent levels hold.
  std::vector<KeySym> window;
  for (size_t i = from; i < text_syms_.size() && window.size() < levels; ++i) {
    if (std::find(window.begin(), window.end(), text_syms_[i]) == window.end())
      window.push_back(text_syms_[i]);
  }
  auto in_window = [&](KeySym sym) {
    return std::find(window.begin(), window.end(), sym) != window.end();
  };
  std::vector<KeySym> unbound;
  for (KeySym sym : window) {
    const bool bound = std::any_of(spares_.begin(), spares_.end(), [&](const Spare& s) {
      return s.syms[0] == sym || s.syms[1] == sym;
    });
    if (!bound) unbound.push_back(sym);
  }
  if (unbound.empty()) return;
  // The new keysyms of each spare, in keycode order; free ones first, then a second level on
  // one with a single character the text still needs, then those the text does not need soon.
  struct Change {
    Spare* spare;
    KeySym plain, shifted;
    bool reused;
  };
  std::vector<Change> changes;
  size_t next = 0;
  // The next two characters on a keycode of their own, the second with Shift (or one on both
  // levels, when it is the last or there is no Shift).
  auto take_pair = [&](Spare& spare, bool reused) {
    const KeySym plain = unbound[next++];
    const KeySym shifted = can_shift && next < unbound.size() ? unbound[next++] : plain;
    changes.push_back({&spare, plain, shifted, reused});
  };
  for (Spare& spare : spares_) {
    if (next == unbound.size()) break;
    if (spare.syms[0] == NoSymbol) take_pair(spare, false);
  }
  for (Spare& spare : spares_) {
    if (next == unbound.size() || !can_shift) break;
    if (spare.syms[0] == NoSymbol || spare.syms[0] != spare.syms[1] || spare.shifted ||
        !in_window(spare.syms[0]))
      continue;
    changes.push_back({&spare, spare.syms[0], unbound[next++], false});
  }
  std::vector<Spare*> reused;
  for (Spare& spare : spares_) {
    if (next == unbound.size() || !reuse) break;
    if (spare.syms[0] == NoSymbol || in_window(spare.syms[0]) || in_window(spare.syms[1]))
      continue;
    if (std::any_of(changes.begin(), changes.end(), [&](const Change& c) { return c.spare == &spare; }))
      continue;
    take_pair(spare, true);
    reused.push_back(&spare);
  }
  if (changes.empty()) return;
  AwaitChange(reused);
  std::sort(changes.begin(), changes.end(),
            [](const Change& a, const Change& b) { return a.spare->keycode < b.spare->keycode; });
  std::vector<KeyCode> newly_lent;
  for (const Change& c : changes)
    if (c.spare->syms[0] == NoSymbol) newly_lent.push_back(c.spare->keycode);
  NoteLending(newly_lent);
  // One request per run of neighbouring keycodes.
  for (size_t i = 0; i < changes.size();) {
    size_t end = i + 1;
    while (end < changes.size() && changes[end].spare->keycode == changes[end - 1].spare->keycode + 1)
      ++end;
    std::vector<KeySym> syms;
    for (size_t j = i; j < end; ++j) {
      syms.push_back(changes[j].plain);
      syms.push_back(changes[j].shifted);
    }
    XChangeKeyboardMapping(x_.display(), changes[i].spare->keycode, 2, syms.data(), int(end - i));
    i = end;
  }
  for (const Change& c : changes) NoteLent(*c.spare, c.plain, c.shifted, c.reused);
  XFlush(x_.display());
}

void Input::NoteLent(Spare& spare, KeySym plain, KeySym shifted, bool reused) {
  keymap_.NoteBinding(spare.keycode, plain, shifted);
  spare.syms[0] = plain;
  spare.syms[1] = shifted;
  if (reused) {
    spare.last_seq = 0;
    spare.shifted = false;
  }
}

void Input::Bind(Spare& spare, KeySym plain, KeySym shifted, bool reuse) {
  std::vector<Spare*> reused;
  if (reuse) reused.push_back(&spare);
  AwaitChange(reused);
  if (spare.syms[0] == NoSymbol) NoteLending({spare.keycode});
  KeySym both[2] = {plain, shifted};
  XChangeKeyboardMapping(x_.display(), spare.keycode, 2, both, 1);
  NoteLent(spare, plain, shifted, reuse);
}

// Noted before the keymap changes, in the process's record and on the root window: whoever
// ends the player (the termination thread, or the next player once this one is gone) finds
// every keycode that may be lent.
void Input::NoteLending(const std::vector<KeyCode>& keycodes) {
  if (keycodes.empty()) return;
  for (KeyCode keycode : keycodes) HeldInput::Process().NoteLent(keycode);
  RecordLent(x_.display(), ::getpid(), keycodes);
}

void Input::GiveBack(const std::vector<Spare*>& spares) {
  std::vector<KeyCode> keycodes;
  for (Spare* spare : spares) {
    keycodes.push_back(spare->keycode);
    Unbind(*spare);
  }
  if (keycodes.empty()) return;
  ForgetLent(x_.display(), ::getpid(), keycodes);
  for (KeyCode keycode : keycodes) HeldInput::Process().NoteGivenBack(keycode);
}

void Input::Unbind(Spare& spare) {
  KeySym none[2] = {NoSymbol, NoSymbol};
  XChangeKeyboardMapping(x_.display(), spare.keycode, 2, none, 1);
  keymap_.NoteBinding(spare.keycode, NoSymbol, NoSymbol);
  const KeyCode keycode = spare.keycode;
  spare = Spare{};
  spare.keycode = keycode;
}

void Input::ScheduleRestore(Clock::duration after) {
  if (timer_pending_) return;
  timer_pending_ = true;
  Fl::add_timeout(std::chrono::duration<double>(after).count(), &Input::OnRestoreTimer, this);
}

void Input::OnRestoreTimer(void* data) {
  auto* self = static_cast<Input*>(data);
  self->timer_pending_ = false;
  self->RestoreIdleSpares();
}

void Input::RestoreIdleSpares() {
  Display* d = x_.display();
  if (!d) return;
  const auto now = Clock::now();
  std::vector<Spare*> idle;
  Clock::time_point next_idle = Clock::time_point::max();
  for (Spare& spare : spares_) {
    if (spare.syms[0] == NoSymbol) continue;
    if (now - spare.last_used >= kRestoreDelay) {
      idle.push_back(&spare);
    } else {
      next_idle = std::min(next_idle, spare.last_used + kRestoreDelay);
    }
  }
  if (!idle.empty()) {
    // Called from the pump: it asks and comes back later rather than wait here.
    Clock::time_point retry_at = now + kRestoreRetry;
    if (now < last_key_event_ + kSettleTime) {
      retry_at = last_key_event_ + kSettleTime;
    } else if (receivers_.Handled(NeedFor(idle), &retry_at)) {
      GiveBack(idle);
      idle.clear();
    }
    XFlush(d);
    if (!idle.empty()) next_idle = std::min(next_idle, std::max(retry_at, now + kRestoreRetry));
  }
  if (next_idle != Clock::time_point::max()) ScheduleRestore(next_idle - now);
}

void Input::RestoreAllSpares() {
  Display* d = x_.display();
  if (!d) return;
  if (std::none_of(spares_.begin(), spares_.end(),
                   [](const Spare& s) { return s.syms[0] != NoSymbol; }))
    return;
  // A receiver still busy with the last characters when the player ends must not find their
  // keycodes given back.
  if (!receivers_.FocusAnswersPings()) Settle();
  receivers_.Await(NeedFor({}));
  std::vector<Spare*> lent;
  for (Spare& spare : spares_)
    if (spare.syms[0] != NoSymbol) lent.push_back(&spare);
  GiveBack(lent);
  XFlush(d);
}

void Input::MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) {
  Display* d = x_.display();
  if (!d || !xtest_) return;
  // An Alt held back for a possible Alt code is a real Alt to the mouse (Alt + drag, Alt + click).
  if (alt_held_) ReleaseHeldAlt();
  if (flags & kMouseMove) {
    if (flags & kMouseAbsolute) {
      const int screen = x_.screen();
      XTestFakeMotionEvent(d, screen, AbsoluteToPixel(dx, DisplayWidth(d, screen)),
                           AbsoluteToPixel(dy, DisplayHeight(d, screen)), CurrentTime);
    } else {
      XTestFakeRelativeMotionEvent(d, dx, dy, CurrentTime);
    }
  }
  // Button numbers are physical, as mouse_event's are: the pointer mapping (swapped buttons)
  // applies to them.
  struct ButtonFlag {
    uint32_t flag;
    unsigned int button;
    bool down;
  };
  static constexpr ButtonFlag kButtons[] = {
      {kMouseLeftDown, 1, true},  {kMouseLeftUp, 1, false},    {kMouseRightDown, 3, true},
      {kMouseRightUp, 3, false},  {kMouseMiddleDown, 2, true}, {kMouseMiddleUp, 2, false},
  };
  for (const ButtonFlag& b : kButtons) {
    if (flags & b.flag) {
      if (b.down) HeldInput::Process().NoteButtonDown(b.button);
      XTestFakeButtonEvent(d, b.button, b.down ? True : False, CurrentTime);
      button_down_[b.button] = b.down;
    }
  }
  if (flags & kMouseWheel) {
    // One click per 120 units; up is button 4, down (negative data) button 5.
    const unsigned int button = data > 0 ? 4 : 5;
    const int32_t clicks = std::min<int64_t>(std::llabs(int64_t(data)) / 120, kMaxWheelClicks);
    if (clicks > 0) HeldInput::Process().NoteButtonDown(button);
    for (int32_t i = 0; i < clicks; ++i) {
      XTestFakeButtonEvent(d, button, True, CurrentTime);
      XTestFakeButtonEvent(d, button, False, CurrentTime);
    }
  }
  // Synced rather than flushed: other programs asking for the pointer next must see the move.
  XSync(d, False);
}

bool Input::GetCursorPos(Point* point) {
  Display* d = x_.display();
  if (!d) return false;
  Window root = 0, child = 0;
  int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(d, x_.root(), &root, &child, &root_x, &root_y, &win_x, &win_y, &mask))
    return false;
  point->x = root_x;
  point->y = root_y;
  return true;
}

bool Input::SetCursorPos(int32_t x, int32_t y) {
  Display* d = x_.display();
  if (!d) return false;
  const int screen = x_.screen();
  x = std::clamp(x, 0, std::max(0, DisplayWidth(d, screen) - 1));
  y = std::clamp(y, 0, std::max(0, DisplayHeight(d, screen) - 1));
  XWarpPointer(d, None, x_.root(), 0, 0, 0, 0, x, y);
  XSync(d, False);
  return true;
}

bool Input::MouseButtonsSwapped() {
  Display* d = x_.display();
  if (!d) return false;
  unsigned char map[256] = {};
  int n = XGetPointerMapping(d, map, int(sizeof map));
  return n >= 3 && map[0] == 3;
}

}  // namespace runvex::platform::x11
