// The rest of the system the player touches on the sim: the clipboard, the shell and processes
// (recorded only), log-off, shutdown and restart, the version, and files. Files are the
// scenario's own (files.h) when it gives any, else the installed file system's, so that a dry
// run reads the files a real run would. The program path and libraries act on the real system
// through the code the Linux backends use: a dry run loads the same plug-ins.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/files.h"
#include "platform/sim/scenario.h"
#include "platform/sim/trace.h"

namespace runvex::platform::sim {

class System {
 public:
  System(TraceWriter& trace, const Scenario& scenario);
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  bool SetClipboardText(const std::u16string& text);
  bool GetClipboardText(std::u16string* text) const;

  /// Recorded only; answers as a successful ShellExecute does.
  intptr_t ShellOpen(const std::u16string& verb, const std::u16string& file,
                     const std::u16string& parameters, int32_t show);
  /// Recorded only; nothing is ended.
  void EndProcesses(const std::u16string& image_name);

  bool EnableShutdownPrivilege() { return true; }
  /// What happens when the simulated system accepts a log-off, shutdown or restart: by default
  /// the trace ends with code 0 and the process exits, as it would on a real system.
  void SetExitHandler(std::function<void()> handler);
  /// Always accepted: records the request and calls the exit handler.
  bool ExitWindows(uint32_t flags, uint32_t reason);
  /// Windows 10.
  void OsVersion(int32_t* major, int32_t* minor) const;

  bool PathExists(const std::u16string& path);
  bool CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
                uint32_t* error);
  bool DeleteFile(const std::u16string& path, uint32_t* error);
  std::u16string ProgramPath();
  std::u16string AppDataFolder();
  /// Regular files only, sorted by name so that runs repeat exactly.
  std::vector<std::u16string> ListFiles(const std::u16string& folder,
                                        const std::u16string& pattern);
  /// The scenario's files, or null when it gives none.
  Files* own_files() { return own_files_ ? &*own_files_ : nullptr; }
  void* LoadLibrary(const std::u16string& path);
  void* LibrarySymbol(void* library, const char* name);
  void FreeLibrary(void* library);

 private:
  Files& files();

  TraceWriter& trace_;
  std::optional<MemoryFiles> own_files_;
  std::u16string clipboard_;
  std::function<void()> exit_handler_;
};

}  // namespace runvex::platform::sim
