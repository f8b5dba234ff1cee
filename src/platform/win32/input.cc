#include "platform/win32/input.h"

#include "platform/winsys/windows_api.h"

namespace runvex::platform::win32 {
namespace {

constexpr uint8_t kVkShift = VK_SHIFT;
constexpr uint8_t kVkControl = VK_CONTROL;
constexpr uint8_t kVkMenu = VK_MENU;
constexpr uint8_t kVkNumpad0 = VK_NUMPAD0;
constexpr uint8_t kVkNumpad9 = VK_NUMPAD9;

void UnicodeUnit(wchar_t unit, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wScan = WORD(unit);
  in.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
  ::SendInput(1, &in, sizeof(in));
}

// Whether Caps Lock is on for the program that receives the keys: a thread's key state is its
// own, and the player's thread sees no keyboard input, so the state is read attached to the
// foreground window's thread. Attaching shares and then splits the two threads' key states, so
// it is done only where no key of ours is on its way.
bool CapsLockOn() {
  HWND foreground = ::GetForegroundWindow();
  const DWORD target = foreground ? ::GetWindowThreadProcessId(foreground, nullptr) : 0;
  const DWORD self = ::GetCurrentThreadId();
  const bool attached = target && target != self && ::AttachThreadInput(self, target, TRUE);
  const bool on = (::GetKeyState(VK_CAPITAL) & 1) != 0;
  if (attached) ::AttachThreadInput(self, target, FALSE);
  return on;
}

}  // namespace

char16_t Input::AltCodeCharacter(uint32_t code) {
  code %= 256;
  if (code < 32 && code != 9) return 0;
  if (code < 128) return char16_t(code);
  const char byte = char(code);
  wchar_t wide = 0;
  if (::MultiByteToWideChar(CP_ACP, 0, &byte, 1, &wide, 1) != 1) return 0;
  return char16_t(wide);
}

void Input::SendKey(uint8_t vk, bool up) {
  ::keybd_event(vk, BYTE(keymap_.ScanCodeForVk(vk)), up ? KEYEVENTF_KEYUP : 0, 0);
}

bool Input::ClearCapsLock() {
  if (!CapsLockOn()) return false;
  SendKey(VK_CAPITAL, false);
  SendKey(VK_CAPITAL, true);
  return true;
}

void Input::RestoreCapsLock(bool cleared) {
  if (!cleared) return;
  SendKey(VK_CAPITAL, false);
  SendKey(VK_CAPITAL, true);
}

void Input::KeyboardEvent(uint8_t vk, uint8_t scan, uint32_t flags) {
  const bool up = (flags & kKeyEventKeyUp) != 0;
  if (vk == kVkMenu || vk == VK_LMENU) {
    if (!up) {
      alt_held_ = true;
      alt_sent_ = false;
      alt_digits_ = false;
      alt_code_ = 0;
      return;
    }
    if (alt_held_ && alt_digits_) {
      alt_held_ = false;
      const char16_t c = AltCodeCharacter(alt_code_);
      if (c) TypeCharacter(std::u16string(1, c));
      return;
    }
    const bool sent = alt_sent_;
    alt_held_ = false;
    alt_sent_ = false;
    if (!sent) {
      // An Alt pressed and released alone still reaches the system (it opens a menu bar).
      ::keybd_event(vk, scan, 0, 0);
    }
    ::keybd_event(vk, scan, KEYEVENTF_KEYUP, 0);
    return;
  }
  if (alt_held_ && !alt_sent_ && vk >= kVkNumpad0 && vk <= kVkNumpad9) {
    if (!up) {
      alt_digits_ = true;
      alt_code_ = (alt_code_ * 10 + uint32_t(vk - kVkNumpad0)) % 256;
    }
    return;
  }
  if (alt_held_ && !alt_sent_) {
    // Any other key with Alt held is an Alt combination: Alt goes down first.
    ::keybd_event(kVkMenu, BYTE(keymap_.ScanCodeForVk(kVkMenu)), 0, 0);
    alt_sent_ = true;
  }
  ::keybd_event(vk, scan, up ? KEYEVENTF_KEYUP : 0, 0);
}

void Input::TypeCharacter(const std::u16string& character) {
  if (character.size() == 1) {
    if (auto key = keymap_.KeyFor(character[0])) {
      if (key->control) SendKey(kVkControl, false);
      if (key->alt) SendKey(kVkMenu, false);
      if (key->shift) SendKey(kVkShift, false);
      SendKey(key->vk, false);
      SendKey(key->vk, true);
      if (key->shift) SendKey(kVkShift, true);
      if (key->alt) SendKey(kVkMenu, true);
      if (key->control) SendKey(kVkControl, true);
      return;
    }
  }
  for (char16_t unit : character) {
    UnicodeUnit(wchar_t(unit), false);
    UnicodeUnit(wchar_t(unit), true);
  }
}

void Input::TypeUnicode(const std::u16string& character) { TypeCharacter(character); }

void Input::BeginTyping(const std::u16string&) {
  // Read before the text's first key: reading attaches to the receiving thread's input, which
  // keys still on their way could be lost to.
  text_caps_cleared_ = ClearCapsLock();
}

void Input::EndTyping() {
  RestoreCapsLock(text_caps_cleared_);
  text_caps_cleared_ = false;
}

void Input::MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) {
  if (alt_held_ && !alt_sent_) {
    // An Alt held back for a possible Alt code is a real Alt to the mouse (Alt + click).
    ::keybd_event(kVkMenu, BYTE(keymap_.ScanCodeForVk(kVkMenu)), 0, 0);
    alt_sent_ = true;
  }
  ::mouse_event(DWORD(flags), DWORD(dx), DWORD(dy), DWORD(data), 0);
}

bool Input::GetCursorPos(Point* point) {
  POINT p{};
  if (!::GetCursorPos(&p)) return false;
  *point = {int32_t(p.x), int32_t(p.y)};
  return true;
}

bool Input::SetCursorPos(int32_t x, int32_t y) { return ::SetCursorPos(x, y) != 0; }

bool Input::MouseButtonsSwapped() { return ::GetSystemMetrics(SM_SWAPBUTTON) != 0; }

}  // namespace runvex::platform::win32
