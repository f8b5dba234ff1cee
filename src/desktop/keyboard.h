// Synthetic keyboard input, typing and pasting, the clipboard text and hotkey texts, all
// through the platform's keyboard-event injection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace runvex::desktop {

/// One transition of key `vk` (only its low byte is sent; the scan code comes from the full
/// value).
void SendKey(int32_t vk, bool up);
/// Modifiers pressed Ctrl, Shift, Alt, Win; the keys pressed in order, released in the same
/// order; the modifiers released in the same order.
void SendKeystroke(bool ctrl, bool shift, bool alt, bool win, const std::vector<int32_t>& keys);
/// Letters with Shift for capitals; other codes up to 127 as Alt with keypad digits; above 127
/// as one Unicode character.
void TypeCharacter(char16_t code);
/// Types a text: line feeds as Enter, carriage returns skipped, characters above 127 (surrogate
/// pairs kept together) as Unicode characters.
void TypeText(const std::u16string& text);
/// Puts the text on the clipboard, then Ctrl+V.
void PasteText(const std::u16string& text);
bool SetClipboardText(const std::u16string& text);
/// The empty text when there is none or the clipboard cannot be opened.
std::u16string GetClipboardText();
/// "Ctrl + Shift + Alt + key" from the system's key names; empty for (0, 0).
std::u16string HotkeyText(int32_t vk, int32_t flags);
/// Package flags (1 Shift, 2 Ctrl, 4 Alt, 8 extended) to the registration's modifier word.
uint32_t HotkeyModifiers(int32_t flags);

}  // namespace runvex::desktop
