// The progress window controller: the small always-on-top window that shows the repeat count,
// the step being played, its status and how to stop; it owns the stop and pause hotkeys and
// keeps itself away from the mouse pointer. The native window is the platform's; this class
// decides what it shows and where it stands.
#pragma once

#include <cstdint>
#include <string>

#include "platform/desktop.h"
#include "run/run_state.h"

namespace runvex::player {

/// The package settings the progress window uses (the run driver fills it from the package).
struct ProgressSettings {
  int32_t NOSK = 0;  ///< nonzero: no stop hotkey, the title shows the program's name
  int32_t NOPK = 0;  ///< nonzero: no pause hotkey
  int32_t HKSK = 113;  ///< stop key (F2)
  int32_t HKSM = 1;    ///< stop key flags (Shift)
  int32_t HKPK = 80;   ///< pause key ('P')
  int32_t HKPM = 2;    ///< pause key flags (Ctrl)
  int32_t NSTS = 0;  ///< nonzero: the window stays hidden
  int32_t SHWP = 1;  ///< with NSTS: show the window while paused
};

/// Hotkey and timer ids of the progress window.
inline constexpr int32_t kStopHotkeyId = 1;
inline constexpr int32_t kPauseHotkeyId = 2;
inline constexpr int32_t kKeepAwayTimerId = 100;
inline constexpr uint32_t kKeepAwayPeriodMs = 500;
/// Ticks the pointer must rest on the window before it moves to the other corner.
inline constexpr int32_t kHoverTicksBeforeMove = 5;

/// The progress window. At most one exists at a time in a session; while it exists it is the
/// run state's progress lines and the desktop's message sink. When the session ends before the
/// window, the session destroys the native window, and the object is left inert.
class CZelProgDlg : public run::ProgressLines, public platform::MessageSink {
 public:
  explicit CZelProgDlg(const ProgressSettings& settings);
  /// Destroys the window when Destroy was not called.
  ~CZelProgDlg() override;
  CZelProgDlg(const CZelProgDlg&) = delete;
  CZelProgDlg& operator=(const CZelProgDlg&) = delete;

  /// The one existing instance of the session, or null.
  static CZelProgDlg* Instance();

  /// Creates the hidden native window, initialises it (title, hotkeys, timer) and places it at
  /// the bottom-right corner. A stop hotkey conflict sets StopRequested.
  void Create();
  /// Shows the window without activating it, unless the package keeps it hidden (NSTS).
  void ShowIfWanted();
  /// Unregisters the hotkeys, stops the timer and destroys the native window; idempotent.
  void Destroy();
  bool created() const { return created_; }

  /// Corner placement in the work area (the screen size when the work area cannot be read).
  void PlaceBottomRight();
  /// Left edge at x = 0 (the screen's, not the work area's), bottom at the work area's bottom.
  void PlaceBottomLeft();

  // ProgressLines
  void SetStepAndStatus(const std::u16string* step, const std::u16string* status) override;
  std::u16string StepText() const override { return step_text_; }
  std::u16string StatusText() const override { return status_text_; }
  void SetTitle(const std::u16string& text) override;
  std::u16string Title() const override { return title_text_; }
  void SetRepeatLine(const std::u16string& text) override;
  void SetVisible(bool visible) override;

  // MessageSink
  void OnHotkey(int32_t id) override;
  void OnTimer(int32_t id) override;

  int32_t hover_count() const { return hover_count_; }
  const ProgressSettings& settings() const { return settings_; }

 private:
  void Initialize();

  ProgressSettings settings_;
  bool created_ = false;
  bool stop_hotkey_registered_ = false;
  bool pause_hotkey_registered_ = false;
  bool timer_started_ = false;
  int32_t hover_count_ = 0;
  std::u16string step_text_;
  std::u16string status_text_;
  std::u16string title_text_;
  std::u16string repeat_text_;
  run::ProgressLines* previous_lines_ = nullptr;
};


}  // namespace runvex::player
