#include "platform/win32/keymap.h"

#include "platform/winsys/windows_api.h"

#include <vector>

namespace runvex::platform::win32 {

uint32_t Keymap::ScanCodeForVk(uint32_t vk) { return ::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC); }

std::u16string Keymap::KeyNameText(int32_t lparam) {
  for (size_t size = 128; size <= 65536; size *= 2) {
    std::vector<wchar_t> buffer(size, L'\0');
    const int n = ::GetKeyNameTextW(LONG(lparam), buffer.data(), int(size));
    if (n <= 0) return std::u16string();
    if (size_t(n) < size - 1) return std::u16string(buffer.begin(), buffer.begin() + n);
  }
  return std::u16string();
}

std::optional<LayoutKey> Keymap::KeyFor(char16_t c) {
  const SHORT scan = ::VkKeyScanW(wchar_t(c));
  if (scan == -1) return std::nullopt;
  const uint8_t state = uint8_t(uint16_t(scan) >> 8);
  // Bits beyond Shift, Ctrl and Alt (Hankaku and the layout's own) cannot be pressed here.
  if (state & ~0x07) return std::nullopt;
  LayoutKey key;
  key.vk = uint8_t(scan & 0xFF);
  key.shift = (state & 1) != 0;
  key.control = (state & 2) != 0;
  key.alt = (state & 4) != 0;
  return key;
}

}  // namespace runvex::platform::win32
