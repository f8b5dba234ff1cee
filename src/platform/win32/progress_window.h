// The progress window's native side: the modeless, topmost, captionless dialog of template
// 103 with its four lines, painted on a light grey ground with a blue border; the step and
// status lines paint themselves through a memory bitmap, so frequent updates do not flicker.
#pragma once

#include <cstdint>
#include <string>

#include "platform/desktop.h"

struct HWND__;

namespace runvex::platform::win32 {

class ProgressWindow {
 public:
  ~ProgressWindow() { Destroy(); }
  void Create();
  void Destroy();
  void SetLine(int32_t line, const std::u16string& text);
  void Show(bool show);
  bool IsVisible();
  Rect WindowRect();
  void MoveTo(int32_t x, int32_t y);

 private:
  HWND__* window_ = nullptr;
};

}  // namespace runvex::platform::win32
