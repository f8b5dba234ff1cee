#include "platform/win32/system.h"

#include "platform/winsys/windows_api.h"
#include <shellapi.h>
#include <tlhelp32.h>

#include "platform/winsys/files.h"
#include "platform/winsys/wide.h"

namespace runvex::platform::win32 {
namespace {

std::u16string FoldedImage(const std::u16string& name) {
  std::wstring wide = winsys::Wide(name);
  ::CharUpperBuffW(wide.data(), DWORD(wide.size()));
  if (wide.size() >= 4 && wide.compare(wide.size() - 4, 4, L".EXE") == 0) wide.resize(wide.size() - 4);
  return winsys::Narrow16(wide);
}

}  // namespace

uint32_t System::TickCount() { return ::GetTickCount(); }
void System::Sleep(uint32_t ms) { ::Sleep(ms); }

void System::OsVersion(int32_t* major, int32_t* minor) {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);  // 276 bytes
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  auto get = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                         reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
                   : nullptr;
  if (!get || get(&info) != 0) {
    *major = 0;
    *minor = 0;
    return;
  }
  *major = int32_t(info.dwMajorVersion);
  *minor = int32_t(info.dwMinorVersion);
}

intptr_t System::ShellOpen(const std::u16string& verb, const std::u16string& file,
                           const std::u16string& parameters, int32_t show) {
  const std::wstring v = winsys::Wide(verb), f = winsys::Wide(file), p = winsys::Wide(parameters);
  HINSTANCE result = ::ShellExecuteW(nullptr, v.empty() ? nullptr : v.c_str(), f.c_str(),
                                     p.empty() ? nullptr : p.c_str(), nullptr, show);
  return reinterpret_cast<intptr_t>(result);
}

bool System::PathExists(const std::u16string& path) { return winsys::PathExists(path); }
bool System::CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
                      uint32_t* error) {
  return winsys::CopyFile(from, to, overwrite, error);
}
bool System::DeleteFile(const std::u16string& path, uint32_t* error) {
  return winsys::DeleteFile(path, error);
}
std::u16string System::ProgramPath() { return winsys::ProgramPath(); }
std::u16string System::AppDataFolder() { return winsys::AppDataFolder(); }
std::vector<std::u16string> System::ListFiles(const std::u16string& folder,
                                              const std::u16string& pattern) {
  return winsys::ListFiles(folder, pattern);
}

bool System::SameImageName(const std::u16string& a, const std::u16string& b) {
  return !a.empty() && FoldedImage(a) == FoldedImage(b);
}

void System::EndProcesses(const std::u16string& image_name) {
  if (image_name.empty()) return;
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  std::vector<HANDLE> ending;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  const DWORD self = ::GetCurrentProcessId();
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self || !SameImageName(image_name, winsys::Narrow16(entry.szExeFile)))
      continue;
    HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
    if (!process) continue;
    if (::TerminateProcess(process, 1)) ending.push_back(process);
    else ::CloseHandle(process);
  }
  ::CloseHandle(snapshot);
  // Returns once they have ended, as the steps after it expect.
  for (HANDLE process : ending) {
    ::WaitForSingleObject(process, 10000);
    ::CloseHandle(process);
  }
}

bool System::EnablePrivilege(const wchar_t* name) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  bool ok = ::LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid) &&
            ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
            ::GetLastError() == ERROR_SUCCESS;
  ::CloseHandle(token);
  return ok;
}

bool System::EnableShutdownPrivilege() { return EnablePrivilege(L"SeShutdownPrivilege"); }

bool System::ExitWindows(uint32_t flags, uint32_t reason) {
  return ::ExitWindowsEx(UINT(flags), DWORD(reason)) != 0;
}

void* System::LoadLibrary(const std::u16string& path) { return winsys::LoadLibrary(path); }
void* System::LibrarySymbol(void* library, const char* name) {
  return winsys::LibrarySymbol(library, name);
}
void System::FreeLibrary(void* library) { winsys::FreeLibrary(library); }

}  // namespace runvex::platform::win32
