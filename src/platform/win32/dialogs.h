// The modal dialogs: message boxes, the input box (resource 105) and the countdown before a
// log-off, shutdown or restart (resource 104), centred on the screen on a light grey ground.
#pragma once

#include <cstdint>
#include <string>

#include "platform/desktop.h"

namespace runvex::platform::win32 {

class Dialogs {
 public:
  int32_t MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t style);
  bool InputBox(const std::u16string& caption, const std::u16string& prompt, std::u16string* value);
  void RunShutdownDialog(const std::u16string& action, int32_t seconds,
                         ShutdownDialogController& controller);
};

}  // namespace runvex::platform::win32
