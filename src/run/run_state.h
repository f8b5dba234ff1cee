// The values every part of playback shares (stop, repeat-end and pause flags, the status text
// shown after a step, the region of the last picture found), the one way of waiting, and the
// four lines of the progress window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <vector>

#include "expr/item.h"
#include "platform/desktop.h"

namespace runvex::run {

/// The lines of the progress window as the run state writes them. The progress window
/// controller implements it; with none installed the line operations keep nothing.
class ProgressLines {
 public:
  virtual ~ProgressLines() = default;
  /// Sets the step line and the status line at once; a null text leaves its line unchanged.
  virtual void SetStepAndStatus(const std::u16string* step, const std::u16string* status) = 0;
  virtual std::u16string StepText() const = 0;
  virtual std::u16string StatusText() const = 0;
  virtual void SetTitle(const std::u16string& text) = 0;
  virtual std::u16string Title() const = 0;
  virtual void SetRepeatLine(const std::u16string& text) = 0;
  /// Shown without activation (true) or hidden; the pause hotkey uses it when the package keeps
  /// the window hidden but shows it while paused.
  virtual void SetVisible(bool visible) = 0;
};

inline constexpr std::u16string_view kStepComplete = u"Step Complete";

/// The status text shown after the current step. It knows whether it holds kStepComplete, which
/// every step sets first, so a step need not compare the text to know.
class StepStatusText {
 public:
  StepStatusText& operator=(std::u16string_view text) {
    text_.assign(text);
    complete_ = text == kStepComplete;
    return *this;
  }
  StepStatusText& operator=(const char16_t* text) { return *this = std::u16string_view(text); }
  /// Sets kStepComplete; nothing to copy when the text is that already.
  void SetComplete() {
    if (complete_) return;
    text_.assign(kStepComplete);
    complete_ = true;
  }
  const std::u16string& str() const { return text_; }
  operator const std::u16string&() const { return text_; }
  operator std::u16string_view() const { return text_; }
  bool empty() const { return text_.empty(); }
  friend bool operator==(const StepStatusText& a, std::u16string_view b) { return a.text_ == b; }

 private:
  std::u16string text_;
  bool complete_ = false;
};

/// How a player run ended, as the process's exit status tells it (README.md, "Exit statuses").
enum class RunOutcome : int32_t {
  kCompleted = 0,        ///< every repetition played (a stop or exit step included)
  kNotStarted = 1,       ///< the player could not start (the stop hotkey is taken)
  kNotLoaded = 2,        ///< no package, or a script could not be loaded
  kStoppedByHotkey = 3,  ///< the stop hotkey (or the first termination signal)
  kStoppedByFailure = 4, ///< a step's failure action (a picture not found, with "stop")
};

/// The run-state values of one player session.
struct RunState {
  int32_t stop_requested = 0;
  int32_t repeat_end_requested = 0;
  int32_t paused = 0;
  int32_t stopped_by_hotkey = 0;
  /// Set with stop_requested by a step whose failure action stops the run.
  int32_t stopped_by_failure = 0;
  /// Set by the run driver when the run has ended.
  RunOutcome outcome = RunOutcome::kCompleted;
  /// The run driver found no package to play in the program's file.
  bool no_package = false;
  platform::Rect last_picture_region{-1, -1, -1, -1};
  StepStatusText step_status_text;

  /// The pause hotkey of the package, for the pause text.
  int32_t pause_key = 80;
  int32_t pause_flags = 2;

  /// The progress window while it exists.
  ProgressLines* progress = nullptr;

  /// The arguments of the innermost active play, or null when it has none; the interpreter
  /// keeps it current, the script-argument functions read it.
  const std::vector<expr::ItemRef>* script_arguments = nullptr;

  /// The installed state (the player session's).
  static RunState& Current();
  /// Installs a state and gives back the previous one.
  static RunState* SetCurrent(RunState* state);
};

/// The progress lines of the current run state.
void ShowStep(const std::u16string& text);
void ShowStatus(const std::u16string& text);
std::u16string GetStepText();
std::u16string GetStatusText();
void SetTitle(const std::u16string& text);
std::u16string GetTitle();
void SetRepeatLine(const std::u16string& text);

/// Dispatches every pending window message (hotkeys and timers run inside).
void PumpMessages();

/// Offered to functions and plug-ins: a copy of the text becomes the status text shown after
/// the current step; with `show_now` it is also shown at once and messages are pumped. A null
/// text does nothing.
void SetStatusText(const char16_t* text, int32_t show_now);
/// Shows the text at once on the status line and pumps messages, leaving the after-step text
/// alone. A null text does nothing.
void ShowStatusText(const char16_t* text);

using WaitCallback = void (*)(void* data);

/// Sleeps `ms` in slices, pumping messages before each slice; returns at once when `stop_flag`
/// is given and set, also right after a pump or during a slice that sets it; calls
/// `callback(data)` after each slice. A slice of 0 sleeps once.
void SlicedWait(uint32_t ms, uint32_t slice, const int32_t* stop_flag, WaitCallback callback,
                void* data);
/// The wait of every step: 50 ms slices, ended by a stop request, held while paused.
void PlaybackWait(uint32_t ms);
/// Holds while the run is paused, showing the pause text; restores the lines and the cursor
/// when resumed. Returns at once when `data` is not null.
void PauseCheck(void* data);

}  // namespace runvex::run
