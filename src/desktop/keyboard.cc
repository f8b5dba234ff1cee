/*
 * Turns keystrokes, texts and pasting into key transitions and Unicode characters on the installed
 * platform desktop. TypeText walks a text and leaves ordinary characters to TypeCharacter, which
 * chooses between a letter key, an Alt code and Unicode input; the key transitions all end in
 * SendKey. The functions that hold a modifier down release it themselves before they return.
 */
#include "desktop/keyboard.h"

#include "base/format.h"
#include "base/key_names.h"
#include "base/text.h"
#include "platform/desktop.h"

namespace runvex::desktop {
namespace {

constexpr int32_t kVkReturn = 13;
constexpr int32_t kVkShift = 16;
constexpr int32_t kVkControl = 17;
constexpr int32_t kVkMenu = 18;
constexpr int32_t kVkLeftWin = 91;
// The keypad digits follow in order, so 9 is 96 + 9 = 105.
constexpr int32_t kVkNumpad0 = 96;

void PressAndRelease(int32_t vk) {
  SendKey(vk, false);
  SendKey(vk, true);
}

}  // namespace

void SendKey(int32_t vk, bool up) {
  platform::Desktop& desktop = platform::Current();
  // Looked up before the value is cut to a byte: 'A' + 0x100 finds no scan code, although the key
  // sent is still 65.
  uint8_t scan = uint8_t(desktop.VirtualKeyToScanCode(uint32_t(vk)));
  desktop.KeyboardEvent(uint8_t(vk), scan, up ? platform::kKeyEventKeyUp : 0);
}

void SendKeystroke(bool ctrl, bool shift, bool alt, bool win, const std::vector<int32_t>& keys) {
  // Both arrays share one index, and their order is the order of the presses and of the releases.
  const bool set[4] = {ctrl, shift, alt, win};
  const int32_t modifiers[4] = {kVkControl, kVkShift, kVkMenu, kVkLeftWin};
  for (int k = 0; k < 4; ++k)
    if (set[k]) SendKey(modifiers[k], false);
  for (int32_t vk : keys) SendKey(vk, false);
  // Released in the order pressed, not reversed: the order the recorded steps expect.
  for (int32_t vk : keys) SendKey(vk, true);
  for (int k = 0; k < 4; ++k)
    if (set[k]) SendKey(modifiers[k], true);
}

void TypeCharacter(char16_t code) {
  const bool upper = code >= u'A' && code <= u'Z';
  const bool lower = code >= u'a' && code <= u'z';
  if (upper || lower) {
    if (upper) SendKey(kVkShift, false);
    // A letter's key code is that of its capital, so 'b' (98) is sent as 66.
    PressAndRelease(upper ? code : code - 32);
    if (upper) SendKey(kVkShift, true);
    return;
  }
  if (code > 127) {
    // Alt codes above 127 depend on the keyboard's code page; Unicode input does not.
    platform::Current().TypeUnicode(std::u16string(1, code));
    return;
  }
  // With Alt held, the keypad digits spell the code in decimal: '1' is 49, so keypad 4 and 9 are
  // pressed, and releasing Alt completes the character.
  std::u16string digits = base::Format(u"%d", {int(code)});
  SendKey(kVkMenu, false);
  for (char16_t d : digits) PressAndRelease(kVkNumpad0 + (d - u'0'));
  SendKey(kVkMenu, true);
}

void TypeText(const std::u16string& text) {
  // The text ends at its first 0 unit, as the C string it was typed from did.
  std::u16string_view rest = base::CutAtNul(text);
  platform::Desktop& desktop = platform::Current();
  desktop.BeginTyping(std::u16string(rest));
  // Calls EndTyping on every way out of the function, an exception included.
  struct EndTyping {
    platform::Desktop& desktop;
    ~EndTyping() { desktop.EndTyping(); }
  } end{desktop};
  for (size_t i = 0; i < rest.size(); ++i) {
    char16_t c = rest[i];
    // Only the line feed presses Enter, so a "\r\n" pair gives one line break and not two.
    if (c == u'\n') {
      PressAndRelease(kVkReturn);
    } else if (c == u'\r') {
      continue;
    } else if (base::IsSurrogatePairAt(rest, i)) {
      platform::Current().TypeUnicode(std::u16string(rest.substr(i, 2)));
      // Skips the second half of the pair, which would otherwise be typed again by itself.
      ++i;
    } else {
      TypeCharacter(c);
    }
  }
}

void PasteText(const std::u16string& text) {
  // Ctrl+V goes out even when the clipboard refused the text.
  SetClipboardText(text);
  SendKey(kVkControl, false);
  PressAndRelease('V');
  SendKey(kVkControl, true);
}

bool SetClipboardText(const std::u16string& text) { return platform::Current().SetClipboardText(text); }

std::u16string GetClipboardText() {
  std::u16string text;
  if (!platform::Current().GetClipboardText(&text)) return std::u16string();
  return std::u16string(base::CutAtNul(text));
}

std::u16string HotkeyText(int32_t vk, int32_t flags) {
  return base::HotkeyText(vk, flags, platform::SystemKeyName);
}

uint32_t HotkeyModifiers(int32_t flags) {
  uint32_t mods = 0;
  // The bits do not line up: Shift is 1 here and 4 in the result, Alt the reverse. The extended
  // flag 8 has no counterpart and is dropped, so 9 gives 4.
  if (flags & 1) mods |= platform::kModShift;
  if (flags & 2) mods |= platform::kModControl;
  if (flags & 4) mods |= platform::kModAlt;
  return mods;
}

}  // namespace runvex::desktop
