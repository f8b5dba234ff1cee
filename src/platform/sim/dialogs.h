// The sim's dialogs: message boxes, the input box and the shutdown countdown dialog play the
// scenario's scripted answers in order, then a default; each is traced with its answer. Their
// modal loops still serve hotkeys and timers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/sim/clock.h"
#include "platform/sim/pump.h"
#include "platform/sim/scenario.h"
#include "platform/sim/trace.h"

namespace runvex::platform::sim {

/// What the last countdown dialog showed when it closed (tests).
struct ShutdownDialogTexts {
  std::u16string caption;
  std::u16string announcement;
  std::u16string button;
  std::u16string time_text;
  Rect rect;
};

class Dialogs {
 public:
  Dialogs(VirtualClock& clock, Pump& pump, TraceWriter& trace, const Scenario& scenario);
  Dialogs(const Dialogs&) = delete;
  Dialogs& operator=(const Dialogs&) = delete;

  /// Without a scripted answer: Yes for Yes/No (and Yes/No/Cancel) boxes, OK otherwise.
  int32_t MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t style);
  /// Without a scripted answer the preset value is accepted.
  bool InputBox(const std::u16string& caption, const std::u16string& prompt,
                std::u16string* value);
  /// Plays the scripted outcome ("wait" without one). A countdown ticks in virtual time until
  /// the controller stops its timer; the dialog then returns (a real one would stay open while
  /// the system ends). Past the clock's limit it returns without ticking on.
  void RunShutdownDialog(const std::u16string& action, int32_t seconds,
                         ShutdownDialogController& controller);

  /// Set once a countdown dialog has run.
  std::optional<ShutdownDialogTexts> last_shutdown_dialog() const { return last_dialog_; }

 private:
  VirtualClock& clock_;
  Pump& pump_;
  TraceWriter& trace_;
  std::vector<int32_t> message_box_answers_;
  std::vector<std::optional<std::u16string>> input_box_answers_;
  std::vector<std::string> shutdown_answers_;
  size_t message_box_next_ = 0;
  size_t input_box_next_ = 0;
  size_t shutdown_next_ = 0;
  std::optional<ShutdownDialogTexts> last_dialog_;
};

}  // namespace runvex::platform::sim
