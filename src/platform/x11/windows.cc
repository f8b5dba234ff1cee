// UNIMPLEMENTED skeleton: replaced by the real component.
#include "platform/x11/windows.h"

namespace runvex::platform::x11 {

Windows::Windows(Connection& x) : x_(x) {}
std::vector<WindowHandle> Windows::TopLevelWindows() { return {}; }
std::u16string Windows::WindowTitle(WindowHandle window) { return {}; }
std::u16string Windows::WindowClassName(WindowHandle window) { return {}; }
bool Windows::IsWindowVisible(WindowHandle window) { return false; }
bool Windows::IsWindowMinimized(WindowHandle window) { return false; }
bool Windows::GetWindowRect(WindowHandle window, Rect* rect) { return false; }
void Windows::ShowWindow(WindowHandle window, int32_t command) {  }
void Windows::SetForegroundWindow(WindowHandle window) {  }
void Windows::PostCloseWindow(WindowHandle window) {  }

}  // namespace runvex::platform::x11
