// UNIMPLEMENTED skeleton: replaced by the real component.
#include "platform/x11/system.h"

namespace runvex::platform::x11 {

System::System() {}
System::~System() {}
uint32_t System::TickCount() { return 0; }
int64_t System::CalendarTime() { return 0; }
LocalTime System::ToLocalTime(int64_t calendar_time) { return {}; }
int64_t System::FromLocalTime(const LocalTime& local) { return 0; }
void System::Sleep(uint32_t ms) {  }
void System::OsVersion(int32_t* major, int32_t* minor) {  }
intptr_t System::ShellOpen(const std::u16string& verb, const std::u16string& file, const std::u16string& parameters, int32_t show) { return 0; }
bool System::PathExists(const std::u16string& path) { return false; }
bool System::CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite, uint32_t* error) { return false; }
bool System::DeleteFile(const std::u16string& path, uint32_t* error) { return false; }
void System::EndProcesses(const std::u16string& image_name) {  }
std::u16string System::ProgramPath() { return {}; }
std::u16string System::AppDataFolder() { return {}; }
std::vector<std::u16string> System::ListFiles(const std::u16string& folder, const std::u16string& pattern) { return {}; }
bool System::EnableShutdownPrivilege() { return false; }
bool System::ExitWindows(uint32_t flags, uint32_t reason) { return false; }
void* System::LoadLibrary(const std::u16string& path) { return 0; }
void* System::LibrarySymbol(void* library, const char* name) { return 0; }
void System::FreeLibrary(void* library) {  }

}  // namespace runvex::platform::x11
