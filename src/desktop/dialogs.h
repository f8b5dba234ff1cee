// Log-off, shutdown and restart, the countdown dialog before them, and the input box.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/desktop.h"

namespace runvex::desktop {

/// Mode 0 logs off, 1 shuts down, 2 restarts (forced, planned reason); true when accepted.
bool ExitSystem(int32_t mode);

/// The countdown dialog (action "Shutdown", "Logoff" or "Reboot", seconds); returns when the
/// user cancels it.
void RunShutdownCountdown(const std::u16string& action, int32_t seconds);

/// The input box: true for OK with the entered text in *value, false for Cancel (value kept).
bool ShowInputBox(const std::u16string& caption, const std::u16string& prompt, std::u16string* value);

/// The logic of the countdown dialog (CDoShutdownDlg): the texts for the action, centring on
/// the primary screen, one tick a second, and the log-off, shutdown or restart when the count
/// runs out or the immediate button is pressed. RunShutdownCountdown runs it on the platform's
/// native dialog.
class ShutdownCountdown : public platform::ShutdownDialogController {
 public:
  static constexpr int32_t kTimerId = 100;
  static constexpr uint32_t kTimerPeriodMs = 1000;

  ShutdownCountdown(std::u16string action, int32_t seconds)
      : action_(std::move(action)), seconds_(seconds) {}

  void OnOpen(platform::ShutdownDialogView& view) override;
  void OnTick(platform::ShutdownDialogView& view, int32_t timer_id) override;
  void OnImmediate(platform::ShutdownDialogView& view) override;

  int32_t seconds() const { return seconds_; }

 private:
  void EndCountdown(platform::ShutdownDialogView& view);

  std::u16string action_;
  int32_t seconds_;
};

}  // namespace runvex::desktop
