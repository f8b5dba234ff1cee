// UNIMPLEMENTED skeleton: replaced by the real component.
#include "platform/x11/clipboard.h"

namespace runvex::platform::x11 {

Clipboard::Clipboard(Connection& x) : x_(x) {}
Clipboard::~Clipboard() {}
bool Clipboard::SetClipboardText(const std::u16string& text) { return false; }
bool Clipboard::GetClipboardText(std::u16string* text) { return false; }

}  // namespace runvex::platform::x11
