// UNIMPLEMENTED skeleton: replaced by the real component.
#include "platform/x11/input.h"

namespace runvex::platform::x11 {

Input::Input(Connection& x, Keymap& keymap) : x_(x), keymap_(keymap) {}
Input::~Input() {}
void Input::KeyboardEvent(uint8_t vk, uint8_t scan, uint32_t flags) {  }
void Input::TypeUnicode(const std::u16string& character) {  }
void Input::MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) {  }
bool Input::GetCursorPos(Point* point) { return false; }
bool Input::SetCursorPos(int32_t x, int32_t y) { return false; }
bool Input::MouseButtonsSwapped() { return false; }

}  // namespace runvex::platform::x11
