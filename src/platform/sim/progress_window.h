// The sim's progress window: whether it exists and shows, where it is, and its four lines of
// text. Creating, showing, hiding, moving and destroying it are traced with its position, and so
// is every line whose text changes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/geometry.h"
#include "platform/sim/trace.h"

namespace runvex::platform::sim {

class ProgressWindow {
 public:
  explicit ProgressWindow(TraceWriter& trace);
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  /// A hidden window at the top-left corner, showing its template's title line.
  void Create();
  /// False when there was no window.
  bool Destroy();
  /// Without a window, or for an unknown control id, nothing happens.
  void SetLine(int32_t line, const std::u16string& text);
  void Show(bool show);
  void Move(int32_t x, int32_t y);

  bool exists() const { return exists_; }
  bool visible() const { return exists_ && visible_; }
  Rect rect() const { return rect_; }
  /// The text of the line with control id `line` (kProgress*Line); empty for other ids.
  std::u16string Line(int32_t line) const;

 private:
  void TraceAction(const char* action);

  TraceWriter& trace_;
  bool exists_ = false;
  bool visible_ = false;
  Rect rect_;
  std::u16string lines_[4];
};

}  // namespace runvex::platform::sim
