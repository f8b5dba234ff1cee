#include "platform/win32/pump.h"

#include "platform/winsys/windows_api.h"

#include "platform/win32/resource.h"

namespace runvex::platform::win32 {
namespace {

constexpr UINT kAboutCommand = 16;
// The progress window's stop hotkey, which a close request stands for while a run plays.
constexpr int32_t kStopHotkeyId = 1;

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    ::EndDialog(dialog, LOWORD(wparam));
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK HostProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Hotkeys, timers and close requests that a modal loop (a message box, a dialog) dispatches
  // reach the sink from here; the pump's own loops take them before dispatching.
  if (message == WM_HOTKEY || message == WM_TIMER || message == WM_CLOSE) {
    if (auto* pump = reinterpret_cast<Pump*>(::GetWindowLongPtrW(dialog, GWLP_USERDATA)))
      pump->Deliver(message, int32_t(wparam));
    return TRUE;
  }
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(dialog, GWLP_USERDATA, lparam);
    // The About item of the system menu, from string 101, and the application icon.
    wchar_t about[128] = {};
    HMENU menu = ::GetSystemMenu(dialog, FALSE);
    if (menu && ::LoadStringW(::GetModuleHandleW(nullptr), IDS_ABOUTBOX, about, 128) > 0) {
      ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      ::AppendMenuW(menu, MF_STRING, kAboutCommand, about);
    }
    HICON icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
    if (icon) {
      ::SendMessageW(dialog, WM_SETICON, ICON_BIG, LPARAM(icon));
      ::SendMessageW(dialog, WM_SETICON, ICON_SMALL, LPARAM(icon));
    }
    return TRUE;
  }
  // The system menu's About item; Windows keeps the low four bits of a command for itself, so
  // 16 to 31 all mean it.
  if (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == kAboutCommand) {
    ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUTBOX), dialog, AboutProc,
                      0);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

Pump::Pump() {
  host_ = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_RUNVEX_DIALOG),
                               nullptr, HostProc, reinterpret_cast<LPARAM>(this));
}

Pump::~Pump() {
  if (host_) ::DestroyWindow(host_);
}

void Pump::Deliver(uint32_t message, int32_t id) {
  if (!sink_) return;
  if (message == WM_HOTKEY) sink_->OnHotkey(id);
  else if (message == WM_CLOSE) sink_->OnHotkey(kStopHotkeyId);
  else sink_->OnTimer(id);
}

void Pump::Handle(const void* m) {
  MSG msg = *static_cast<const MSG*>(m);
  if ((msg.message == WM_HOTKEY || msg.message == WM_TIMER) && msg.hwnd == host_) {
    Deliver(msg.message, int32_t(msg.wParam));
    return;
  }
  // A close request from outside (taskkill without /F posts WM_CLOSE to every top-level window
  // of the process) stops a run as the stop hotkey does, so that the run's end (a spreadsheet
  // application asked to quit among it) comes as after a stop; the host window's also ends the
  // host loop once the run is over. The progress window stays for the run's end to destroy.
  if (msg.message == WM_CLOSE && sink_ && (msg.hwnd == host_ || ::GetParent(msg.hwnd) == nullptr)) {
    Deliver(WM_CLOSE, 0);
    if (msg.hwnd != host_) return;
  }
  if (msg.hwnd == host_ && (msg.message == kMsgRunPlayer || msg.message == WM_CLOSE)) {
    posted_.push_back(msg.message);
    return;
  }
  if (msg.hwnd && ::IsDialogMessageW(::GetAncestor(msg.hwnd, GA_ROOT), &msg)) return;
  ::TranslateMessage(&msg);
  ::DispatchMessageW(&msg);
}

void Pump::PumpMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) Handle(&msg);
}

uint32_t Pump::SleepUntilStop(uint32_t ms) {
  const DWORD start = ::GetTickCount();
  const DWORD woke = ::MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_HOTKEY, 0);
  if (woke == WAIT_TIMEOUT) return 0;
  const uint32_t slept = ::GetTickCount() - start;
  return slept >= ms ? 0 : ms - slept;
}

void Pump::PostHostMessage(uint32_t message) { ::PostMessageW(host_, message, 0, 0); }

void Pump::RunHostLoop(void (*on_message)(void* data, uint32_t message), void* data) {
  for (;;) {
    while (posted_.empty()) {
      MSG msg;
      const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
      if (got == 0 || got == -1) return;  // WM_QUIT, or no queue
      Handle(&msg);
    }
    const uint32_t message = posted_.front();
    posted_.pop_front();
    if (on_message) on_message(data, message);
    if (message == kMsgClose) return;
  }
}

bool Pump::RegisterHotkey(int32_t id, uint32_t modifiers, uint32_t vk) {
  return ::RegisterHotKey(host_, id, modifiers, vk) != 0;
}

void Pump::UnregisterHotkey(int32_t id) { ::UnregisterHotKey(host_, id); }

void Pump::StartTimer(int32_t id, uint32_t period_ms) { ::SetTimer(host_, UINT_PTR(id), period_ms, nullptr); }

void Pump::StopTimer(int32_t id) { ::KillTimer(host_, UINT_PTR(id)); }

}  // namespace runvex::platform::win32
