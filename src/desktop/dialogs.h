// Log-off, shutdown and restart, the countdown dialog before them, and the input box.
#pragma once

#include <cstdint>
#include <string>

namespace runvex::desktop {

/// Mode 0 logs off, 1 shuts down, 2 restarts (forced, planned reason); true when accepted.
bool ExitSystem(int32_t mode);

/// The countdown dialog (action "Shutdown", "Logoff" or "Reboot", seconds); returns when the
/// user cancels it.
void RunShutdownCountdown(const std::u16string& action, int32_t seconds);

/// The input box: true for OK with the entered text in *value, false for Cancel (value kept).
bool ShowInputBox(const std::u16string& caption, const std::u16string& prompt, std::u16string* value);

}  // namespace runvex::desktop
