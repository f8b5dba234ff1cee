#include "platform/x11/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "platform/posix/files.h"
#include "platform/x11/system_process.h"

namespace runvex::platform::x11 {
namespace {

// ShellExecute's results.
constexpr intptr_t kShellOk = 42;
constexpr intptr_t kSeErrOutOfMemory = 8;
constexpr intptr_t kSeErrFileNotFound = 2;
constexpr intptr_t kSeErrPathNotFound = 3;
constexpr intptr_t kSeErrAccessDenied = 5;
constexpr intptr_t kSeErrBadFormat = 11;
constexpr intptr_t kSeErrNoAssociation = 31;

// How long a document's opener may take to say whether it managed: xdg-open either hands the
// file to a program and ends, or becomes that program, in which case it is still running here.
constexpr uint32_t kOpenerWaitMs = 1500;
// logind answers within busctl's own method time-out (25 s); this is only the backstop.
constexpr uint32_t kLogindWaitMs = 30'000;
// SIGKILL ends a process at once; only one stuck in the kernel takes longer.
constexpr uint32_t kEndProcessesWaitMs = 5000;

intptr_t ShellErrorOf(int e) {
  switch (e) {
    case ENOENT: return kSeErrFileNotFound;
    case ENOTDIR: return kSeErrPathNotFound;
    case ENOEXEC: return kSeErrBadFormat;
    case ENOMEM:
    case E2BIG:
    case EAGAIN: return kSeErrOutOfMemory;
    default: return kSeErrAccessDenied;
  }
}

// An address rather than a path: a scheme of two or more letters, digits, '+', '-' or '.'
// before a ':' (one letter would be a drive, as in C:\...).
bool LooksLikeAddress(std::string_view s) {
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  if (!std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// A program is a regular file with an execute bit that the kernel can run: an ELF image or a
// script naming its interpreter. Documents on file systems that mark every file executable
// (FAT, NTFS mounts) are not programs; a file we may run but not read can only be a program.
bool IsProgram(const std::string& path, const struct stat& st) {
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == EACCES;
  char head[4] = {};
  ssize_t n;
  do {
    n = ::read(fd, head, sizeof head);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return true;
  return n >= 2 && head[0] == '#' && head[1] == '!';
}

intptr_t OpenWithOpener(const std::string& target) {
  const std::optional<std::string> opener = FindOnPath("xdg-open");
  if (!opener) return kSeErrNoAssociation;
  // A relative name starting with '-' would read as an option.
  const std::string argument = target[0] == '-' ? "./" + target : target;
  const StartResult r = StartDetached(*opener, {"xdg-open", argument}, kOpenerWaitMs);
  if (r.start_error != 0) return kSeErrNoAssociation;
  switch (r.exit_code) {
    case -1:  // still running: it became the program that shows the file
    case 0: return kShellOk;
    case 2: return kSeErrFileNotFound;
    default: return kSeErrNoAssociation;  // 1 usage, 3 no tool, 4 the tool failed, a signal
  }
}

// The logind session to end: ours by its id when the environment names a plain one, else the
// one logind finds for the caller.
std::string SessionId() {
  const char* id = std::getenv("XDG_SESSION_ID");
  if (!id || !*id) return "auto";
  for (const char* p = id; *p; ++p) {
    if (!std::isalnum(static_cast<unsigned char>(*p))) return "auto";
  }
  return id;
}

}  // namespace

System::System() {}
System::~System() {}

// --- Clock ---

uint32_t System::TickCount() {
  // BOOTTIME keeps counting through suspend, as GetTickCount does.
  timespec ts;
  if (::clock_gettime(CLOCK_BOOTTIME, &ts) != 0) ::clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms = uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1'000'000;
  return uint32_t(ms);
}

// Calendar and local time are the C library's, as every Linux program of the player has them.
int64_t System::CalendarTime() { return local_clock_.CalendarTime(); }

LocalTime System::ToLocalTime(int64_t calendar_time) { return local_clock_.ToLocalTime(calendar_time); }

int64_t System::FromLocalTime(const LocalTime& local) { return local_clock_.FromLocalTime(local); }

void System::Sleep(uint32_t ms) {
  timespec left{time_t(ms / 1000), long(ms % 1000) * 1'000'000};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void System::OsVersion(int32_t* major, int32_t* minor) {
  // Scripts compare Windows version numbers; this desktop is as capable as Windows 10's.
  if (major) *major = 10;
  if (minor) *minor = 0;
}

// --- Shell and processes ---

intptr_t System::ShellOpen(const std::u16string& verb, const std::u16string& file,
                           const std::u16string& parameters, int32_t show) {
  // Only "open" has a meaning here; printing or editing through an opener that can only open
  // would report success for something not done.
  const std::u16string_view v = base::CutAtNul(verb);
  if (!v.empty() && !base::EqualsNoCase(v, u"open")) return kSeErrNoAssociation;
  const std::string target = base::Utf16ToUtf8(base::CutAtNul(file));
  if (target.empty()) return kSeErrFileNotFound;

  std::string path = target;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    const int e = errno;
    if (LooksLikeAddress(target)) return OpenWithOpener(target);
    // The shell takes "www." and "ftp." names for web and FTP addresses.
    if (e == ENOENT) {
      const std::u16string_view name = base::CutAtNul(file);
      if (name.size() > 4 && base::EqualsNoCase(name.substr(0, 4), u"www.")) {
        return OpenWithOpener("http://" + target);
      }
      if (name.size() > 4 && base::EqualsNoCase(name.substr(0, 4), u"ftp.")) {
        return OpenWithOpener("ftp://" + target);
      }
    }
    // A bare program name is looked for on PATH, as the shell looks for it.
    const std::optional<std::string> found =
        e == ENOENT ? FindOnPath(target) : std::optional<std::string>();
    if (!found || ::stat(found->c_str(), &st) != 0) {
      if (e == ENOENT && !posix::FolderOfExists(path)) return kSeErrPathNotFound;
      return ShellErrorOf(e);
    }
    path = *found;
  }
  if (!IsProgram(path, st)) return OpenWithOpener(target);
  if (::access(path.c_str(), X_OK) != 0) return kSeErrAccessDenied;
  std::vector<std::string> argv{target};
  for (const std::u16string& a : SplitCommandLine(base::CutAtNul(parameters))) {
    argv.push_back(base::Utf16ToUtf8(a));
  }
  const StartResult r = StartDetached(path, argv, 0);
  return r.start_error == 0 ? kShellOk : ShellErrorOf(r.start_error);
}

bool System::PathExists(const std::u16string& path) { return posix::PathExists(path); }

bool System::CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
                      uint32_t* error) {
  return posix::CopyFile(from, to, overwrite, error);
}

bool System::DeleteFile(const std::u16string& path, uint32_t* error) {
  return posix::DeleteFile(path, error);
}

void System::EndProcesses(const std::u16string& image_name) {
  KillProcessesByImageName(base::CutAtNul(image_name), kEndProcessesWaitMs);
}

std::u16string System::ProgramPath() { return posix::ProgramPath(); }

std::u16string System::AppDataFolder() { return posix::AppDataFolder(); }

std::vector<std::u16string> System::ListFiles(const std::u16string& folder,
                                              const std::u16string& pattern) {
  return posix::ListFiles(folder, pattern);
}

// --- Log-off, shutdown, restart ---

// polkit decides at the request itself; there is no privilege to take beforehand.
bool System::EnableShutdownPrivilege() { return true; }

bool System::ExitWindows(uint32_t flags, uint32_t reason) {
  const std::optional<std::string> busctl = FindOnPath("busctl");
  if (!busctl) return false;
  // Forced: nobody is asked, polkit included; otherwise polkit may ask for a password.
  const std::string interactive = (flags & kExitForce) ? "false" : "true";
  std::vector<std::string> argv{"busctl", "call", "org.freedesktop.login1",
                                "/org/freedesktop/login1", "org.freedesktop.login1.Manager"};
  switch (flags & ~kExitForce) {
    case kExitLogoff:
      argv.insert(argv.end(), {"TerminateSession", "s", SessionId()});
      break;
    case kExitShutdown:
      argv.insert(argv.end(), {"PowerOff", "b", interactive});
      break;
    case kExitReboot:
      argv.insert(argv.end(), {"Reboot", "b", interactive});
      break;
    default:
      return false;
  }
  return RunAndWait(*busctl, argv, kLogindWaitMs) == 0;
}

// --- Dynamic libraries ---

void* System::LoadLibrary(const std::u16string& path) { return posix::LoadLibrary(path); }

void* System::LibrarySymbol(void* library, const char* name) {
  return posix::LibrarySymbol(library, name);
}

void System::FreeLibrary(void* library) { posix::FreeLibrary(library); }

}  // namespace runvex::platform::x11
