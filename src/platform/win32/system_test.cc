#include "platform/win32/system.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/winsys/windows_api.h"

namespace runvex::platform::win32 {
namespace {

TEST(Win32System, ImageNamesCompareAsWindowsComparesThem) {
  struct Case {
    std::u16string a, b;
    bool same;
  };
  const Case cases[] = {
      {u"notepad.exe", u"NOTEPAD.EXE", true}, {u"notepad", u"notepad.exe", true},
      {u"Notepad.Exe", u"notepad", true},     {u"note", u"notepad.exe", false},
      {u"notepad.exe.exe", u"notepad.exe", false}, {u"", u"", false},
      {u"\u00E9dit.exe", u"\u00C9DIT.EXE", true},
  };
  for (const Case& c : cases) EXPECT_EQ(System::SameImageName(c.a, c.b), c.same);
}

TEST(Win32System, EndProcessesEndsAChildByItsImageName) {
  // A child that would otherwise run for a minute.
  wchar_t system_folder[MAX_PATH] = {};
  ::GetSystemDirectoryW(system_folder, MAX_PATH);
  std::wstring command = std::wstring(L"\"") + system_folder + L"\\ping.exe\" -n 60 127.0.0.1";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &si, &pi));
  System system;
  system.EndProcesses(u"PING");
  // EndProcesses returns once they have ended.
  EXPECT_EQ(::WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  system.EndProcesses(u"");  // nothing, and no crash
}

}  // namespace
}  // namespace runvex::platform::win32
