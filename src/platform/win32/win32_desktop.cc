#include "platform/win32/win32_desktop.h"

namespace runvex::platform::win32 {

Win32Desktop::Win32Desktop()
    : keymap_(std::make_unique<Keymap>()),
      system_(std::make_unique<System>()),
      screen_(std::make_unique<Screen>()),
      windows_(std::make_unique<Windows>()),
      input_(std::make_unique<Input>(*keymap_)),
      clipboard_(std::make_unique<Clipboard>()),
      dialogs_(std::make_unique<Dialogs>()),
      progress_(std::make_unique<ProgressWindow>()),
      pump_(std::make_unique<Pump>()) {}

Win32Desktop::~Win32Desktop() {
  // Windows first, while the rest they might call on still stands.
  pump_.reset();
  progress_.reset();
}

}  // namespace runvex::platform::win32
