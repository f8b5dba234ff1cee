#include "platform/win32/pump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/winsys/windows_api.h"

namespace runvex::platform::win32 {
namespace {

struct AboutSeen {
  bool found = false;
  std::vector<std::wstring> texts;
  bool icon = false;
};

BOOL CALLBACK CollectStatic(HWND child, LPARAM data) {
  auto* seen = reinterpret_cast<AboutSeen*>(data);
  wchar_t class_name[32] = {}, text[128] = {};
  ::GetClassNameW(child, class_name, 32);
  if (std::wstring(class_name) != L"Static") return TRUE;
  if ((::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
    if (::SendMessageW(child, STM_GETICON, 0, 0)) seen->icon = true;
  } else if (::GetWindowTextW(child, text, 128) > 0) {
    seen->texts.push_back(text);
  }
  return TRUE;
}

BOOL CALLBACK CancelDialogs(HWND window, LPARAM host) {
  if (window != reinterpret_cast<HWND>(host)) ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
  return TRUE;
}

// Waits for the About box on another thread, reads it and presses its OK button; if it never
// comes, cancels whatever the command opened so the test cannot hang.
AboutSeen OpenAbout(HWND host, WPARAM command) {
  AboutSeen seen;
  const DWORD ui_thread = ::GetCurrentThreadId();
  std::thread watcher([&] {
    const DWORD deadline = ::GetTickCount() + 30000;
    while (int32_t(deadline - ::GetTickCount()) > 0) {
      HWND about = ::FindWindowW(L"#32770", L"About Runvex");
      if (about && ::IsWindowVisible(about)) {
        seen.found = true;
        ::EnumChildWindows(about, CollectStatic, reinterpret_cast<LPARAM>(&seen));
        ::PostMessageW(::GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
        return;
      }
      ::Sleep(20);
    }
    ::EnumThreadWindows(ui_thread, CancelDialogs, reinterpret_cast<LPARAM>(host));
  });
  // Returns when the modal About box has been closed.
  ::SendMessageW(host, WM_SYSCOMMAND, command, 0);
  watcher.join();
  return seen;
}

TEST(Win32Pump, SystemMenuAboutItemOpensTheAboutBox) {
  // Wine makes no windows without an X display, and trying starts a desktop process that
  // outlives the test; wine.win32_ui_test runs this case on one.
  const bool wine = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  if (wine && !std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  Pump pump;
  HWND host = pump.host();
  ASSERT_NE(host, nullptr);
  wchar_t item[64] = {};
  ASSERT_GT(::GetMenuStringW(::GetSystemMenu(host, FALSE), 16, item, 64, MF_BYCOMMAND), 0);
  EXPECT_EQ(std::wstring(item), L"&About Runvex...");

  // The item's identifier, and one that differs only in the bits Windows keeps for itself.
  for (WPARAM command : {WPARAM(16), WPARAM(31)}) {
    const AboutSeen seen = OpenAbout(host, command);
    ASSERT_TRUE(seen.found) << command;
    EXPECT_EQ(seen.texts, std::vector<std::wstring>{L"Runvex Version 1.0"}) << command;
    EXPECT_TRUE(seen.icon) << command;
    EXPECT_FALSE(::FindWindowW(L"#32770", L"About Runvex")) << "still open after OK";
  }
}

}  // namespace
}  // namespace runvex::platform::win32
