// The file, program-path and library operations of the sim act on the real system through the
// code the real backends use: a dry run reads the same plug-ins and files a real run would.
#include "platform/posix/files.h"
#include "platform/sim/sim_desktop.h"

namespace runvex::platform::sim {

bool SimDesktop::PathExists(const std::u16string& path) { return posix::PathExists(path); }

bool SimDesktop::CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
                          uint32_t* error) {
  return posix::CopyFile(from, to, overwrite, error);
}

bool SimDesktop::DeleteFile(const std::u16string& path, uint32_t* error) {
  return posix::DeleteFile(path, error);
}

std::u16string SimDesktop::ProgramPath() { return posix::ProgramPath(); }

std::u16string SimDesktop::AppDataFolder() { return posix::AppDataFolder(); }

std::vector<std::u16string> SimDesktop::ListFiles(const std::u16string& folder,
                                                  const std::u16string& pattern) {
  return posix::ListFiles(folder, pattern);
}

void* SimDesktop::LoadLibrary(const std::u16string& path) { return posix::LoadLibrary(path); }

void* SimDesktop::LibrarySymbol(void* library, const char* name) {
  return posix::LibrarySymbol(library, name);
}

void SimDesktop::FreeLibrary(void* library) { posix::FreeLibrary(library); }

}  // namespace runvex::platform::sim
