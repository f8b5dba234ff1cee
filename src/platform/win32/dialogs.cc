#include "platform/win32/dialogs.h"

#include "platform/winsys/windows_api.h"

#include "platform/win32/resource.h"
#include "platform/winsys/wide.h"

namespace runvex::platform::win32 {
namespace {

constexpr COLORREF kBackground = RGB(246, 246, 246);

HBRUSH BackgroundBrush() {
  static HBRUSH brush = ::CreateSolidBrush(kBackground);
  return brush;
}

void CenterOnScreen(HWND dialog) {
  RECT r{};
  if (!::GetWindowRect(dialog, &r)) return;
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
  ::SetWindowPos(dialog, nullptr, (sw - w) / 2, (sh - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The grey ground and transparent static texts both dialogs share; true when handled.
bool Paint(UINT message, WPARAM wparam, INT_PTR* result) {
  if (message == WM_CTLCOLORDLG || message == WM_CTLCOLORSTATIC) {
    if (message == WM_CTLCOLORSTATIC) ::SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
    *result = reinterpret_cast<INT_PTR>(BackgroundBrush());
    return true;
  }
  return false;
}

std::u16string ControlText(HWND dialog, int id) {
  HWND control = ::GetDlgItem(dialog, id);
  const int n = control ? ::GetWindowTextLengthW(control) : 0;
  std::wstring text(size_t(n) + 1, L'\0');
  if (n > 0) ::GetWindowTextW(control, text.data(), n + 1);
  text.resize(size_t(n));
  return winsys::Narrow16(text);
}

struct InputState {
  std::u16string caption, prompt, value;
};

INT_PTR CALLBACK InputProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  INT_PTR painted = 0;
  if (Paint(message, wparam, &painted)) return painted;
  auto* state = reinterpret_cast<InputState*>(::GetWindowLongPtrW(dialog, GWLP_USERDATA));
  switch (message) {
    case WM_INITDIALOG: {
      ::SetWindowLongPtrW(dialog, GWLP_USERDATA, lparam);
      state = reinterpret_cast<InputState*>(lparam);
      if (!state->caption.empty()) ::SetWindowTextW(dialog, winsys::Wide(state->caption).c_str());
      ::SetDlgItemTextW(dialog, IDC_INPUT_PROMPT, winsys::Wide(state->prompt).c_str());
      ::SetDlgItemTextW(dialog, IDC_INPUT_EDIT, winsys::Wide(state->value).c_str());
      CenterOnScreen(dialog);
      ::SetForegroundWindow(dialog);
      ::SetFocus(::GetDlgItem(dialog, IDC_INPUT_EDIT));
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        state->value = ControlText(dialog, IDC_INPUT_EDIT);
        ::EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        ::EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// The countdown dialog as its portable controller sees it.
class ShutdownView : public ShutdownDialogView {
 public:
  ShutdownView(HWND dialog, ShutdownDialogController& controller)
      : dialog_(dialog), controller_(controller) {}
  ShutdownDialogController& controller() { return controller_; }

  void SetCaption(const std::u16string& text) override { ::SetWindowTextW(dialog_, winsys::Wide(text).c_str()); }
  void SetAnnouncement(const std::u16string& text) override { SetItem(IDC_SHUTDOWN_TEXT, text); }
  void SetButtonText(const std::u16string& text) override { SetItem(IDC_SHUTDOWN_NOW, text); }
  void SetTimeText(const std::u16string& text) override { SetItem(IDC_SHUTDOWN_TIME, text); }
  Rect WindowRect() override {
    RECT r{};
    ::GetWindowRect(dialog_, &r);
    return {int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)};
  }
  void MoveTo(int32_t x, int32_t y) override {
    ::SetWindowPos(dialog_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void StartTimer(int32_t id, uint32_t period_ms) override { ::SetTimer(dialog_, UINT_PTR(id), period_ms, nullptr); }
  void StopTimer(int32_t id) override { ::KillTimer(dialog_, UINT_PTR(id)); }

 private:
  void SetItem(int id, const std::u16string& text) {
    ::SetDlgItemTextW(dialog_, id, winsys::Wide(text).c_str());
  }
  HWND dialog_;
  ShutdownDialogController& controller_;
};

struct ShutdownState {
  ShutdownDialogController* controller;
  ShutdownView* view = nullptr;
};

INT_PTR CALLBACK ShutdownProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  INT_PTR painted = 0;
  if (Paint(message, wparam, &painted)) return painted;
  auto* state = reinterpret_cast<ShutdownState*>(::GetWindowLongPtrW(dialog, GWLP_USERDATA));
  switch (message) {
    case WM_INITDIALOG:
      ::SetWindowLongPtrW(dialog, GWLP_USERDATA, lparam);
      state = reinterpret_cast<ShutdownState*>(lparam);
      state->view = new ShutdownView(dialog, *state->controller);
      state->controller->OnOpen(*state->view);
      return TRUE;
    case WM_TIMER:
      if (state && state->view) state->controller->OnTick(*state->view, int32_t(wparam));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDC_SHUTDOWN_NOW && state && state->view) {
        state->controller->OnImmediate(*state->view);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        ::EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      if (state) {
        delete state->view;
        state->view = nullptr;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace

int32_t Dialogs::MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t style) {
  return ::MessageBoxW(nullptr, winsys::Wide(text).c_str(), winsys::Wide(caption).c_str(), style);
}

bool Dialogs::InputBox(const std::u16string& caption, const std::u16string& prompt, std::u16string* value) {
  InputState state{caption, prompt, *value};
  const INT_PTR answer = ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_INPUTBOX),
                                           nullptr, InputProc, reinterpret_cast<LPARAM>(&state));
  if (answer != IDOK) return false;
  *value = state.value;
  return true;
}

void Dialogs::RunShutdownDialog(const std::u16string&, int32_t, ShutdownDialogController& controller) {
  ShutdownState state{&controller};
  ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SHUTDOWN), nullptr,
                    ShutdownProc, reinterpret_cast<LPARAM>(&state));
}

}  // namespace runvex::platform::win32
