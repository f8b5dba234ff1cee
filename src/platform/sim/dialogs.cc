#include "platform/sim/dialogs.h"

#include <algorithm>

#include "base/text.h"

namespace runvex::platform::sim {
namespace {

// The countdown dialog's size; only its centring depends on it.
constexpr int32_t kShutdownDialogWidth = 280;
constexpr int32_t kShutdownDialogHeight = 120;

/// The countdown dialog's native side: texts and a rectangle, and timers the dialog loop runs.
class DialogView : public ShutdownDialogView {
 public:
  explicit DialogView(const VirtualClock& clock) : clock_(clock) {
    texts_.caption = u"Shutdown Computer";
    texts_.announcement = u"Tessaly will shutdown the computer in:";
    texts_.button = u"Shutdown Immediate";
    texts_.rect = Rect{0, 0, kShutdownDialogWidth, kShutdownDialogHeight};
  }
  void SetCaption(const std::u16string& text) override { texts_.caption = text; }
  void SetAnnouncement(const std::u16string& text) override { texts_.announcement = text; }
  void SetButtonText(const std::u16string& text) override { texts_.button = text; }
  void SetTimeText(const std::u16string& text) override { texts_.time_text = text; }
  Rect WindowRect() override { return texts_.rect; }
  void MoveTo(int32_t x, int32_t y) override {
    texts_.rect = Rect{x, y, x + kShutdownDialogWidth, y + kShutdownDialogHeight};
  }
  void StartTimer(int32_t id, uint32_t period_ms) override {
    StopTimer(id);
    const int64_t period = TimerPeriodUs(period_ms);
    timers_.push_back(Timer{id, period, clock_.us() + period});
  }
  void StopTimer(int32_t id) override {
    std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
  }

  std::vector<Timer>& timers() { return timers_; }
  const ShutdownDialogTexts& texts() const { return texts_; }

 private:
  const VirtualClock& clock_;
  ShutdownDialogTexts texts_;
  std::vector<Timer> timers_;
};

}  // namespace

Dialogs::Dialogs(VirtualClock& clock, Pump& pump, TraceWriter& trace, const Scenario& scenario)
    : clock_(clock),
      pump_(pump),
      trace_(trace),
      message_box_answers_(scenario.message_box_answers),
      input_box_answers_(scenario.input_box_answers),
      shutdown_answers_(scenario.shutdown_dialog_answers) {}

int32_t Dialogs::MessageBox(const std::u16string& text, const std::u16string& caption,
                            uint32_t style) {
  // The box's modal loop still serves hotkeys.
  pump_.PumpMessages();
  int32_t answer;
  if (message_box_next_ < message_box_answers_.size()) {
    answer = message_box_answers_[message_box_next_++];
  } else {
    const uint32_t buttons = style & 0xF;
    answer = (buttons == kMbYesNo || buttons == 3 /* MB_YESNOCANCEL */) ? kIdYes : kIdOk;
  }
  if (trace_.active()) {
    TraceWriter::Record r = trace_.Begin("message_box");
    r["text"] = base::Utf16ToUtf8(text);
    r["caption"] = base::Utf16ToUtf8(caption);
    r["style"] = style;
    r["answer"] = answer;
    trace_.Write(r);
  }
  return answer;
}

bool Dialogs::InputBox(const std::u16string& caption, const std::u16string& prompt,
                       std::u16string* value) {
  pump_.PumpMessages();
  const std::u16string preset = value ? *value : std::u16string();
  std::optional<std::u16string> answer = preset;
  if (input_box_next_ < input_box_answers_.size()) {
    answer = input_box_answers_[input_box_next_++];
  }
  if (trace_.active()) {
    TraceWriter::Record r = trace_.Begin("input_box");
    r["caption"] = base::Utf16ToUtf8(caption);
    r["prompt"] = base::Utf16ToUtf8(prompt);
    r["value"] = base::Utf16ToUtf8(preset);
    if (answer) {
      r["answer"] = base::Utf16ToUtf8(*answer);
    } else {
      r["answer"] = nullptr;
    }
    trace_.Write(r);
  }
  if (!answer) return false;
  if (value) *value = *answer;
  return true;
}

void Dialogs::RunShutdownDialog(const std::u16string& action, int32_t seconds,
                                ShutdownDialogController& controller) {
  std::string outcome = "wait";
  if (shutdown_next_ < shutdown_answers_.size()) {
    outcome = shutdown_answers_[shutdown_next_++];
  }
  if (trace_.active()) {
    TraceWriter::Record r = trace_.Begin("shutdown_dialog");
    r["action"] = base::Utf16ToUtf8(action);
    r["seconds"] = seconds;
    r["outcome"] = outcome;
    trace_.Write(r);
  }
  DialogView view(clock_);
  controller.OnOpen(view);
  pump_.PumpMessages();
  if (outcome == "immediate") {
    controller.OnImmediate(view);
  } else if (outcome == "wait") {
    // The dialog's modal loop: sleep to the next tick of one of its timers, serve the desktop's
    // own hotkeys and timers, tick. Once the controller has stopped its timers the countdown
    // has acted; a real dialog would stay open while the system ends, the sim returns. Past the
    // virtual time limit it returns at once, or a countdown of 2^31 seconds would tick for ever.
    while (!view.timers().empty() && !clock_.limit_passed()) {
      auto next = std::min_element(view.timers().begin(), view.timers().end(),
                                   [](const Timer& a, const Timer& b) { return a.due_us < b.due_us; });
      const int32_t id = next->id;
      const int64_t due = next->due_us;
      next->due_us += next->period_us;
      clock_.AdvanceTo(due);
      if (clock_.limit_passed()) break;
      pump_.PumpMessages();
      controller.OnTick(view, id);
    }
  }
  last_dialog_ = view.texts();
}

}  // namespace runvex::platform::sim
