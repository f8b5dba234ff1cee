#include "platform/win32/windows.h"

#include "platform/winsys/windows_api.h"

namespace runvex::platform::win32 {
namespace {

HWND Hwnd(WindowHandle window) { return reinterpret_cast<HWND>(uintptr_t(window)); }

BOOL CALLBACK Collect(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<WindowHandle>*>(list)->push_back(WindowHandle(uintptr_t(window)));
  return TRUE;
}

}  // namespace

std::vector<WindowHandle> Windows::TopLevelWindows() {
  std::vector<WindowHandle> windows;
  ::EnumWindows(Collect, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::u16string Windows::WindowTitle(WindowHandle window) {
  wchar_t text[261] = {};
  const int n = ::GetWindowTextW(Hwnd(window), text, 261);
  return std::u16string(text, text + (n > 0 ? n : 0));
}

std::u16string Windows::WindowClassName(WindowHandle window) {
  wchar_t text[261] = {};
  const int n = ::GetClassNameW(Hwnd(window), text, 261);
  return std::u16string(text, text + (n > 0 ? n : 0));
}

bool Windows::IsWindowVisible(WindowHandle window) { return ::IsWindowVisible(Hwnd(window)) != 0; }
bool Windows::IsWindowMinimized(WindowHandle window) { return ::IsIconic(Hwnd(window)) != 0; }

void Windows::RestoreWindow(WindowHandle window) { ::ShowWindow(Hwnd(window), SW_RESTORE); }

void Windows::SetForegroundWindow(WindowHandle window) {
  ::AllowSetForegroundWindow(ASFW_ANY);
  ::SetForegroundWindow(Hwnd(window));
}

void Windows::PostCloseWindow(WindowHandle window) { ::PostMessageW(Hwnd(window), WM_CLOSE, 0, 0); }

}  // namespace runvex::platform::win32
