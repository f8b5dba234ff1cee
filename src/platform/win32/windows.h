// Top-level windows: enumeration in Z order, titles, classes, state, activation and closing.
#pragma once

#include <string>
#include <vector>

#include "platform/desktop.h"

namespace runvex::platform::win32 {

class Windows {
 public:
  /// EnumWindows: top of the Z order first.
  std::vector<WindowHandle> TopLevelWindows();
  /// GetWindowTextW and GetClassNameW, at most 260 characters each.
  std::u16string WindowTitle(WindowHandle window);
  std::u16string WindowClassName(WindowHandle window);
  bool IsWindowVisible(WindowHandle window);
  bool IsWindowMinimized(WindowHandle window);
  /// ShowWindow(SW_RESTORE).
  void RestoreWindow(WindowHandle window);
  /// SetForegroundWindow, after letting this process hand the foreground on.
  void SetForegroundWindow(WindowHandle window);
  void PostCloseWindow(WindowHandle window);
};

}  // namespace runvex::platform::win32
