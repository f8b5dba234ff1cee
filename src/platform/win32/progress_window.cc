#include "platform/win32/progress_window.h"

#include "platform/winsys/windows_api.h"
#include <commctrl.h>

#include "platform/win32/resource.h"
#include "platform/winsys/wide.h"

namespace runvex::platform::win32 {
namespace {

constexpr COLORREF kBackground = RGB(246, 246, 246);
constexpr COLORREF kBorder = RGB(36, 93, 219);

HBRUSH BackgroundBrush() {
  static HBRUSH brush = ::CreateSolidBrush(kBackground);
  return brush;
}

// The step and status lines: the text drawn into a memory bitmap and copied in one transfer.
LRESULT CALLBACK NoFlashProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam,
                             UINT_PTR, DWORD_PTR) {
  if (message == WM_ERASEBKGND) return 1;
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(control, &ps);
    RECT client{};
    ::GetClientRect(control, &client);
    HDC memory = ::CreateCompatibleDC(dc);
    HBITMAP bitmap = ::CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ old_bitmap = ::SelectObject(memory, bitmap);
    ::FillRect(memory, &client, BackgroundBrush());
    HGDIOBJ old_font = ::SelectObject(memory, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    ::SetBkMode(memory, TRANSPARENT);
    const int n = ::GetWindowTextLengthW(control);
    std::wstring text(size_t(n) + 1, L'\0');
    ::GetWindowTextW(control, text.data(), n + 1);
    ::DrawTextW(memory, text.c_str(), n, &client, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    ::BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old_font);
    ::SelectObject(memory, old_bitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::EndPaint(control, &ps);
    return 0;
  }
  return ::DefSubclassProc(control, message, wparam, lparam);
}

INT_PTR CALLBACK ProgressProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      ::SetWindowSubclass(::GetDlgItem(dialog, IDC_STEP_LINE), NoFlashProc, 1, 0);
      ::SetWindowSubclass(::GetDlgItem(dialog, IDC_STATUS_LINE), NoFlashProc, 1, 0);
      return FALSE;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      RECT client{};
      ::GetClientRect(dialog, &client);
      ::FillRect(dc, &client, BackgroundBrush());
      HPEN pen = ::CreatePen(PS_SOLID, 1, kBorder);
      HGDIOBJ old_pen = ::SelectObject(dc, pen);
      HGDIOBJ old_brush = ::SelectObject(dc, BackgroundBrush());
      ::Rectangle(dc, client.left, client.top, client.right, client.bottom);
      ::SelectObject(dc, old_brush);
      ::SelectObject(dc, old_pen);
      ::DeleteObject(pen);
      ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
      ::SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
      return reinterpret_cast<INT_PTR>(BackgroundBrush());
    case WM_SYSCOMMAND:
      // Not closable by the user: only the run ends it.
      ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

void ProgressWindow::Create() {
  if (window_) return;
  window_ = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PROGRESS),
                                 nullptr, ProgressProc, 0);
}

void ProgressWindow::Destroy() {
  if (window_) ::DestroyWindow(window_);
  window_ = nullptr;
}

void ProgressWindow::SetLine(int32_t line, const std::u16string& text) {
  if (!window_) return;
  HWND control = ::GetDlgItem(window_, line);
  if (!control) return;
  const std::wstring wide = winsys::Wide(text);
  // An unchanged line is not repainted.
  const int n = ::GetWindowTextLengthW(control);
  std::wstring old(size_t(n) + 1, L'\0');
  ::GetWindowTextW(control, old.data(), n + 1);
  old.resize(size_t(n));
  if (old == wide) return;
  ::SetWindowTextW(control, wide.c_str());
  ::InvalidateRect(control, nullptr, TRUE);
}

void ProgressWindow::Show(bool show) {
  if (window_) ::ShowWindow(window_, show ? SW_SHOWNA : SW_HIDE);
}

bool ProgressWindow::IsVisible() { return window_ && ::IsWindowVisible(window_); }

Rect ProgressWindow::WindowRect() {
  RECT r{};
  if (!window_ || !::GetWindowRect(window_, &r)) return Rect{};
  return {int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)};
}

void ProgressWindow::MoveTo(int32_t x, int32_t y) {
  if (window_) ::SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace runvex::platform::win32
