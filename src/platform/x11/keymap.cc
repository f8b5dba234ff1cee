// UNIMPLEMENTED skeleton: replaced by the real component.
#include "platform/x11/keymap.h"

namespace runvex::platform::x11 {

Keymap::Keymap(Connection& x) : x_(x) {}
KeyCode Keymap::KeycodeForVk(uint32_t vk) { return 0; }
uint32_t Keymap::ScanCodeForVk(uint32_t vk) { return 0; }
std::u16string Keymap::KeyNameText(int32_t lparam) { return {}; }
void Keymap::Refresh() {  }

}  // namespace runvex::platform::x11
