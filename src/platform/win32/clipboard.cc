#include "platform/win32/clipboard.h"

#include <cstring>

#include "platform/winsys/windows_api.h"

namespace runvex::platform::win32 {
namespace {

// Another program may hold the clipboard for a moment: a few tries before giving up.
bool Open() {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (::OpenClipboard(nullptr)) return true;
    ::Sleep(10);
  }
  return false;
}

}  // namespace

bool Clipboard::SetClipboardText(const std::u16string& text) {
  if (!Open()) return false;
  ::EmptyClipboard();
  const size_t bytes = (text.size() + 1) * sizeof(char16_t);
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool handed = false;
  if (block) {
    if (void* p = ::GlobalLock(block)) {
      std::memcpy(p, text.c_str(), bytes);
      ::GlobalUnlock(block);
      handed = ::SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    }
    // The system owns the block once it has taken it.
    if (!handed) ::GlobalFree(block);
  }
  ::CloseClipboard();
  return handed;
}

bool Clipboard::GetClipboardText(std::u16string* text) {
  if (!Open()) return false;
  text->clear();
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const char16_t*>(::GlobalLock(data))) {
      const size_t limit = ::GlobalSize(data) / sizeof(char16_t);
      size_t n = 0;
      while (n < limit && p[n]) ++n;
      text->assign(p, n);
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return true;
}

}  // namespace runvex::platform::win32
