// Kernel, shell and security: tick counts and sleeping, the calendar and local time, the
// operating-system version, the shell's verbs, files, processes, privileges, log-off and
// shutdown, and dynamic libraries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/winsys/services.h"

namespace runvex::platform::win32 {

class System {
 public:
  uint32_t TickCount();
  void Sleep(uint32_t ms);
  int64_t CalendarTime() { return clock_.CalendarTime(); }
  LocalTime ToLocalTime(int64_t t) { return clock_.ToLocalTime(t); }
  int64_t FromLocalTime(const LocalTime& local) { return clock_.FromLocalTime(local); }
  /// RtlGetVersion, which tells the truth where GetVersionExW answers what the manifest
  /// declares.
  void OsVersion(int32_t* major, int32_t* minor);

  /// ShellExecuteW; an empty verb or parameters are passed as none.
  intptr_t ShellOpen(const std::u16string& verb, const std::u16string& file,
                     const std::u16string& parameters, int32_t show);
  bool PathExists(const std::u16string& path);
  bool CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite, uint32_t* error);
  bool DeleteFile(const std::u16string& path, uint32_t* error);
  /// Terminates every process whose image name equals `image_name` (".exe" may be left off),
  /// compared without regard to case, from a process snapshot: no command line is built.
  void EndProcesses(const std::u16string& image_name);
  std::u16string ProgramPath();
  std::u16string AppDataFolder();
  std::vector<std::u16string> ListFiles(const std::u16string& folder, const std::u16string& pattern);

  /// Enables a privilege (SeDebugPrivilege, SeShutdownPrivilege) in the process token.
  static bool EnablePrivilege(const wchar_t* name);
  bool EnableShutdownPrivilege();
  bool ExitWindows(uint32_t flags, uint32_t reason);

  void* LoadLibrary(const std::u16string& path);
  void* LibrarySymbol(void* library, const char* name);
  void FreeLibrary(void* library);

  /// Whether two image names name the same program (case-insensitive, ".exe" optional).
  static bool SameImageName(const std::u16string& a, const std::u16string& b);

 private:
  winsys::LocalClock clock_;
};

}  // namespace runvex::platform::win32
