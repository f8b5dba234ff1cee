// The clipboard's text (CF_UNICODETEXT), opened without an owner window for each call.
#pragma once

#include <string>

namespace runvex::platform::win32 {

class Clipboard {
 public:
  bool SetClipboardText(const std::u16string& text);
  bool GetClipboardText(std::u16string* text);
};

}  // namespace runvex::platform::win32
