// Clipboard text as the CLIPBOARD selection: owned and served from the player's event handling,
// read back synchronously with a time limit.
#pragma once

#include <string>

#include "platform/x11/connection.h"

namespace runvex::platform::x11 {

class Clipboard {
 public:
  explicit Clipboard(Connection& x);
  ~Clipboard();

  bool SetClipboardText(const std::u16string& text);
  bool GetClipboardText(std::u16string* text);

 private:
  Connection& x_;
};

}  // namespace runvex::platform::x11
