/*
 * Holds the state of a simulated progress window and traces its changes. Create resets everything
 * and has to come first: without a window, SetLine, Show and Move return without storing or
 * tracing. Control ids are turned into slots by LineSlot, and the slot indexes both the stored
 * texts and the names used in the trace.
 */
#include "platform/sim/progress_window.h"

#include "base/text.h"

namespace runvex::platform::sim {
namespace {

constexpr int32_t kProgressWidth = 220;
constexpr int32_t kProgressHeight = 78;
constexpr char16_t kProgressTitleTemplate[] = u"Press Shift + F2 to Stop";

// The line slot of a progress-window control id, or -1.
int LineSlot(int32_t line) {
  switch (line) {
    case kProgressRepeatLine: return 0;
    case kProgressStepLine: return 1;
    case kProgressStatusLine: return 2;
    case kProgressTitleLine: return 3;
    default: return -1;
  }
}
// Indexed by slot, so the order must match LineSlot.
constexpr const char* kLineNames[4] = {"repeat", "step", "status", "title"};

}  // namespace

ProgressWindow::ProgressWindow(TraceWriter& trace)
    : trace_(trace), rect_{0, 0, kProgressWidth, kProgressHeight} {}

void ProgressWindow::TraceAction(const char* action) {
  if (!trace_.active()) return;
  TraceWriter::Record r = trace_.Begin("progress");
  r["action"] = action;
  r["x"] = rect_.left;
  r["y"] = rect_.top;
  trace_.Write(r);
}

// Calling this while a window exists starts it afresh, with no "destroy" record in between.
void ProgressWindow::Create() {
  exists_ = true;
  visible_ = false;
  rect_ = Rect{0, 0, kProgressWidth, kProgressHeight};
  for (auto& line : lines_) line.clear();
  lines_[LineSlot(kProgressTitleLine)] = kProgressTitleTemplate;
  TraceAction("create");
}

bool ProgressWindow::Destroy() {
  if (!exists_) return false;
  TraceAction("destroy");
  exists_ = false;
  visible_ = false;
  // The texts go but the rectangle stays, so rect() still gives the last position afterwards.
  for (auto& line : lines_) line.clear();
  return true;
}

void ProgressWindow::SetLine(int32_t line, const std::u16string& text) {
  const int slot = LineSlot(line);
  // Called for every step of a zero-delay loop: an unchanged text costs one comparison.
  if (slot < 0 || !exists_ || lines_[slot] == text) return;
  // Stored whether or not tracing is active, since Line() reads it back.
  lines_[slot] = text;
  if (trace_.active()) {
    TraceWriter::Record r = trace_.Begin("line");
    r["line"] = kLineNames[slot];
    r["text"] = base::Utf16ToUtf8(text);
    trace_.Write(r);
  }
}

void ProgressWindow::Show(bool show) {
  // Repeating the current state leaves no record.
  if (!exists_ || visible_ == show) return;
  visible_ = show;
  TraceAction(show ? "show" : "hide");
}

void ProgressWindow::Move(int32_t x, int32_t y) {
  if (!exists_) return;
  // Only the position changes; the size is fixed. Unlike Show, a move to the same place is traced
  // again.
  rect_ = Rect{x, y, x + kProgressWidth, y + kProgressHeight};
  TraceAction("move");
}

std::u16string ProgressWindow::Line(int32_t line) const {
  const int slot = LineSlot(line);
  return slot < 0 ? std::u16string() : lines_[slot];
}

}  // namespace runvex::platform::sim
