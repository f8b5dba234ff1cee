// What the player takes from Linux itself rather than from X: the clock, the shell (xdg-open, or
// the program itself), files, processes, log-off, shutdown and restart through systemd-logind,
// the program and application-data folders, and dynamic libraries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/posix/services.h"

namespace runvex::platform::x11 {

class System {
 public:
  System();
  ~System();

  uint32_t TickCount();
  int64_t CalendarTime();
  LocalTime ToLocalTime(int64_t calendar_time);
  int64_t FromLocalTime(const LocalTime& local);
  void Sleep(uint32_t ms);
  void OsVersion(int32_t* major, int32_t* minor);

  intptr_t ShellOpen(const std::u16string& verb, const std::u16string& file,
                     const std::u16string& parameters, int32_t show);
  bool PathExists(const std::u16string& path);
  bool CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
                uint32_t* error);
  bool DeleteFile(const std::u16string& path, uint32_t* error);
  void EndProcesses(const std::u16string& image_name);
  std::u16string ProgramPath();
  std::u16string AppDataFolder();
  std::vector<std::u16string> ListFiles(const std::u16string& folder,
                                        const std::u16string& pattern);

  bool EnableShutdownPrivilege();
  bool ExitWindows(uint32_t flags, uint32_t reason);

  void* LoadLibrary(const std::u16string& path);
  void* LibrarySymbol(void* library, const char* name);
  void FreeLibrary(void* library);

 private:
  posix::LocalClock local_clock_;
};

}  // namespace runvex::platform::x11
