#include "player/progress_window.h"

#include "base/app_message.h"
#include "base/format.h"
#include "base/text.h"
#include "desktop/keyboard.h"
#include "player/player_state.h"

namespace runvex::player {
namespace {

// The template's title text, which the native window starts with.
constexpr std::u16string_view kTemplateTitle = u"Press Shift + F2 to Stop";

// The right and bottom edges lie outside: in a rectangle from x = 0 to 100, 99 is inside and 100
// is not.
bool Contains(const platform::Rect& r, const platform::Point& p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The work area's right and bottom; the screen size stands in when the area cannot be read.
void WorkAreaCorner(platform::Desktop& desktop, int32_t* right, int32_t* bottom) {
  platform::Rect area;
  if (desktop.GetWorkArea(&area)) {
    *right = area.right;
    *bottom = area.bottom;
  } else {
    *right = desktop.ScreenWidth();
    *bottom = desktop.ScreenHeight();
  }
}

}  // namespace


CZelProgDlg::CZelProgDlg(const ProgressSettings& settings) : settings_(settings) {
  PlayerState::Current().progress_window = this;
}

CZelProgDlg::~CZelProgDlg() {
  Destroy();
  // A window that outlived its session was destroyed when the session ended, and its place
  // went with the session.
  PlayerState* state = PlayerState::TryCurrent();
  // A window constructed later has taken over the place, so only its current holder may clear it.
  if (state && state->progress_window == this) state->progress_window = nullptr;
}

CZelProgDlg* CZelProgDlg::Instance() { return PlayerState::Current().progress_window; }

void CZelProgDlg::Create() {
  if (created_) return;
  platform::Desktop& desktop = platform::Current();
  desktop.CreateProgressWindow();
  // Must be set before Initialize and PlaceBottomRight, because SetTitle and the placement return
  // at once while it is false.
  created_ = true;
  step_text_.clear();
  status_text_.clear();
  repeat_text_.clear();
  title_text_ = kTemplateTitle;
  hover_count_ = 0;

  run::RunState& state = run::RunState::Current();
  state.progress = this;
  state.pause_key = settings_.HKPK;
  state.pause_flags = settings_.HKPM;
  // The sink is in place before Initialize registers hotkeys and starts the timer, so their first
  // message already has a receiver.
  desktop.SetMessageSink(this);

  Initialize();
  // Runs after a stop hotkey conflict too, since Initialize merely returns early.
  PlaceBottomRight();
}

void CZelProgDlg::Initialize() {
  platform::Desktop& desktop = platform::Current();
  if (settings_.NOSK) {
    SetTitle(base::FileStem(desktop.ProgramPath()));
  } else {
    std::u16string stop_text = desktop::HotkeyText(settings_.HKSK, settings_.HKSM);
    SetTitle(base::Format(u"Press %s to Stop", {stop_text}));
    stop_hotkey_registered_ =
        desktop.RegisterHotkey(kStopHotkeyId, desktop::HotkeyModifiers(settings_.HKSM),
                               uint32_t(settings_.HKSK));
    if (!stop_hotkey_registered_) {
      base::ShowAppMessage(base::Format(u"Hotkey '%s' conflict!", {stop_text}));
      // Without a way to stop it, the run must not start.
      run::RunState::Current().stop_requested = 1;
      run::RunState::Current().outcome = run::RunOutcome::kNotStarted;
      return;
    }
  }
  if (!settings_.NOPK) {
    pause_hotkey_registered_ =
        desktop.RegisterHotkey(kPauseHotkeyId, desktop::HotkeyModifiers(settings_.HKPM),
                               uint32_t(settings_.HKPK));
    if (!pause_hotkey_registered_) {
      base::ShowAppMessage(base::Format(
          u"Hotkey '%s' conflict!", {desktop::HotkeyText(settings_.HKPK, settings_.HKPM)}));
    }
  }
  desktop.StartTimer(kKeepAwayTimerId, kKeepAwayPeriodMs);
  timer_started_ = true;
}

void CZelProgDlg::ShowIfWanted() {
  if (created_ && !settings_.NSTS) platform::Current().ShowProgressWindow(true);
}

void CZelProgDlg::Destroy() {
  if (!created_) return;
  // Cleared first, so a second Destroy, or a hotkey or tick arriving during the teardown, returns
  // at once.
  created_ = false;
  platform::Desktop& desktop = platform::Current();
  // Both ids are given back without asking whether their registration was skipped or failed.
  desktop.UnregisterHotkey(kStopHotkeyId);
  desktop.UnregisterHotkey(kPauseHotkeyId);
  stop_hotkey_registered_ = pause_hotkey_registered_ = false;
  if (timer_started_) desktop.StopTimer(kKeepAwayTimerId);
  timer_started_ = false;
  desktop.SetMessageSink(nullptr);
  desktop.DestroyProgressWindow();
  run::RunState& state = run::RunState::Current();
  if (state.progress == this) state.progress = nullptr;
}

void CZelProgDlg::PlaceBottomRight() {
  if (!created_) return;
  platform::Desktop& desktop = platform::Current();
  int32_t right = 0, bottom = 0;
  WorkAreaCorner(desktop, &right, &bottom);
  platform::Rect r = desktop.ProgressWindowRect();
  // With a work area ending at x = 1920 and a window 300 wide, the left edge lands at 1620.
  desktop.MoveProgressWindow(right - r.width(), bottom - r.height());
}

void CZelProgDlg::PlaceBottomLeft() {
  if (!created_) return;
  platform::Desktop& desktop = platform::Current();
  int32_t right = 0, bottom = 0;
  WorkAreaCorner(desktop, &right, &bottom);
  platform::Rect r = desktop.ProgressWindowRect();
  desktop.MoveProgressWindow(0, bottom - r.height());
}

// A null pointer leaves its line as it is, while an empty string is a text like any other and
// clears the line.
void CZelProgDlg::SetStepAndStatus(const std::u16string* step, const std::u16string* status) {
  if (!created_) return;
  platform::Desktop& desktop = platform::Current();
  // The step and status lines change many times a second; an unchanged text is not redrawn.
  if (step && *step != step_text_) {
    step_text_ = *step;
    desktop.SetProgressLine(platform::kProgressStepLine, step_text_);
  }
  if (status && *status != status_text_) {
    status_text_ = *status;
    desktop.SetProgressLine(platform::kProgressStatusLine, status_text_);
  }
}

void CZelProgDlg::SetTitle(const std::u16string& text) {
  if (!created_) return;
  title_text_ = text;
  platform::Current().SetProgressLine(platform::kProgressTitleLine, title_text_);
}

void CZelProgDlg::SetRepeatLine(const std::u16string& text) {
  if (!created_) return;
  repeat_text_ = text;
  platform::Current().SetProgressLine(platform::kProgressRepeatLine, repeat_text_);
}

void CZelProgDlg::SetVisible(bool visible) {
  if (created_) platform::Current().ShowProgressWindow(visible);
}

void CZelProgDlg::OnHotkey(int32_t id) {
  if (!created_) return;
  run::RunState& state = run::RunState::Current();
  if (id == kStopHotkeyId) {
    state.stopped_by_hotkey = 1;
    state.stop_requested = 1;
  } else if (id == kPauseHotkeyId) {
    state.paused = state.paused ? 0 : 1;
    // Only a window kept hidden by NSTS follows the pause state; one already on screen stays there
    // through pause and resume.
    if (settings_.NSTS && settings_.SHWP) SetVisible(state.paused != 0);
  }
}

// Counts consecutive ticks with the pointer on the window. In the right corner it takes five ticks
// of 500 ms, so up to about 2.5 seconds, before the window gives way.
void CZelProgDlg::OnTimer(int32_t id) {
  if (!created_ || id != kKeepAwayTimerId) return;
  platform::Desktop& desktop = platform::Current();
  platform::Rect r = desktop.ProgressWindowRect();
  platform::Point cursor;
  // A cursor position that cannot be read counts as the pointer being away.
  if (!desktop.GetCursorPos(&cursor) || !Contains(r, cursor)) {
    hover_count_ = 0;
    return;
  }
  ++hover_count_;
  // No field records the corner: PlaceBottomLeft puts the window at x = 0, so a left edge of 0
  // means it stands there, and one tick is enough to send it back.
  if (r.left == 0) {
    PlaceBottomRight();
    hover_count_ = 0;
  } else if (hover_count_ >= kHoverTicksBeforeMove) {
    PlaceBottomLeft();
    hover_count_ = 0;
  }
}

}  // namespace runvex::player
