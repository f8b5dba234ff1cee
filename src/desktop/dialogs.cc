/*
 * Ends the Windows session at once or after a countdown, and asks the user for a text, through the
 * installed platform desktop. RunShutdownCountdown lends a controller to the platform's dialog,
 * which calls it back on opening, on timer ticks and on the button. The last tick and the button
 * meet in EndCountdown, which makes the exit request. The controller lives on the stack of
 * RunShutdownCountdown, so the dialog must not use it after that call returns.
 */
#include "desktop/dialogs.h"

#include <climits>

#include "base/format.h"
#include "desktop/windows.h"

namespace runvex::desktop {
namespace {

// Planned, operating system, upgrade: the reason the system logs for the request.
constexpr uint32_t kShutdownReason = 0x80020003;

std::u16string SecondsText(int32_t seconds) { return base::Format(u"%d seconds", {seconds}); }

}  // namespace

bool ExitSystem(int32_t mode) {
  platform::Desktop& desktop = platform::Current();
  // Without the privilege the exit request is not made at all, not even for a logoff.
  if (!desktop.EnableShutdownPrivilege()) return false;
  // Forced: applications are not asked whether they may close.
  return desktop.ExitWindows(uint32_t(mode) + platform::kExitForce, kShutdownReason);
}

void ShutdownCountdown::OnOpen(platform::ShutdownDialogView& view) {
  view.StartTimer(kTimerId, kTimerPeriodMs);
  view.SetTimeText(SecondsText(seconds_));
  if (action_ == u"Reboot") {
    view.SetAnnouncement(u"Korvane will reboot the computer in:");
    view.SetButtonText(u"Reboot Immediate");
    view.SetCaption(u"Reboot Computer");
  } else if (action_ == u"Logoff") {
    view.SetAnnouncement(u"Korvane will logoff the computer in:");
    view.SetButtonText(u"Logoff Immediate");
    view.SetCaption(u"Logoff Computer");
  }
  // A 400 x 200 dialog on a 1920 x 1080 screen goes to 760,440, half of what is left over on each
  // axis.
  platform::Desktop& desktop = platform::Current();
  platform::Rect dialog = view.WindowRect();
  platform::Rect screen{0, 0, desktop.ScreenWidth(), desktop.ScreenHeight()};
  platform::Rect placed = CenterRect(screen, dialog.width(), dialog.height());
  view.MoveTo(placed.left, placed.top);
}

void ShutdownCountdown::OnTick(platform::ShutdownDialogView& view, int32_t timer_id) {
  if (timer_id != kTimerId) return;
  // The count before the decrement decides: from 3, two ticks show 2 and 1, and the third sees 1
  // and acts without showing 0. A start at 0 or below acts on the first tick.
  const int32_t before = seconds_;
  // Held at the lowest value, because decrementing it would overflow.
  if (seconds_ > INT32_MIN) --seconds_;
  if (before >= 2) {
    view.SetTimeText(SecondsText(seconds_));
  } else {
    EndCountdown(view);
  }
}

void ShutdownCountdown::OnImmediate(platform::ShutdownDialogView& view) { EndCountdown(view); }

void ShutdownCountdown::EndCountdown(platform::ShutdownDialogView& view) {
  // Stopped before the request, so that no later tick repeats it while the dialog stays open.
  view.StopTimer(kTimerId);
  const bool logoff = action_ == u"Logoff";
  view.SetTimeText(logoff ? u"Logging off..." : u"Shutting down...");
  // A refused request leaves the dialog open with the text above until the user cancels.
  ExitSystem(logoff ? 0 : action_ == u"Reboot" ? 2 : 1);
}

void RunShutdownCountdown(const std::u16string& action, int32_t seconds) {
  ShutdownCountdown controller(action, seconds);
  platform::Current().RunShutdownDialog(action, seconds, controller);
}

bool ShowInputBox(const std::u16string& caption, const std::u16string& prompt, std::u16string* value) {
  std::u16string scratch;
  // A caller that passes null still gets the OK or Cancel answer; the text goes to the scratch
  // string.
  if (value == nullptr) value = &scratch;
  // An empty caption leaves the dialog resource's own.
  return platform::Current().InputBox(caption.empty() ? u"Input Box" : caption, prompt, value);
}

}  // namespace runvex::desktop
