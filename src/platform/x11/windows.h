// Top-level windows through the window manager's EWMH properties: the stacking list, titles,
// classes, states, activation and the polite close request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/x11/connection.h"

namespace runvex::platform::x11 {

class Windows {
 public:
  explicit Windows(Connection& x);

  std::vector<WindowHandle> TopLevelWindows();
  std::u16string WindowTitle(WindowHandle window);
  std::u16string WindowClassName(WindowHandle window);
  bool IsWindowVisible(WindowHandle window);
  bool IsWindowMinimized(WindowHandle window);
  bool GetWindowRect(WindowHandle window, Rect* rect);
  void ShowWindow(WindowHandle window, int32_t command);
  void SetForegroundWindow(WindowHandle window);
  void PostCloseWindow(WindowHandle window);

 private:
  Connection& x_;
};

}  // namespace runvex::platform::x11
