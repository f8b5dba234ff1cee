#include "platform/libreoffice/office_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

extern char** environ;

namespace runvex::platform::libreoffice {
namespace {

// soffice.bin asks for a restart with this exit code; the first start on a new profile does.
constexpr int kRestartCode = 81;
constexpr int kMaxRestarts = 3;

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp && *tmp ? tmp : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// A file URL of an absolute path; the characters a URL cannot hold as they are get escaped.
std::string FileUrl(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      url += char(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

// The file in a profile folder that names the pipes its office listens on.
constexpr char kPipesFile[] = "pipes";

// Removes what offices of players that no longer run left in `folder`: a player that was killed
// takes its office with it, but not the office's profile folder and pipe.
void RemoveLeftovers(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    const std::string prefix = "runvex-office-";
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const pid_t owner = pid_t(std::atol(name.c_str() + prefix.size()));
    struct stat st;
    if (owner <= 0 || ::lstat(entry.path().c_str(), &st) != 0 || st.st_uid != ::geteuid() || !S_ISDIR(st.st_mode))
      continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    // The pipes the office listened on, as noted in its profile folder.
    const std::string own_pipes = "/tmp/OSL_PIPE_" + std::to_string(::getuid()) + "_";
    if (std::FILE* noted = std::fopen((entry.path() / kPipesFile).c_str(), "r")) {
      char line[2048];
      while (std::fgets(line, sizeof line, noted)) {
        std::string pipe(line);
        if (!pipe.empty() && pipe.back() == '\n') pipe.pop_back();
        struct stat pst;
        if (pipe.compare(0, own_pipes.size(), own_pipes) == 0 && pipe.find("/..") == std::string::npos &&
            ::lstat(pipe.c_str(), &pst) == 0 && S_ISSOCK(pst.st_mode) && pst.st_uid == ::geteuid())
          ::unlink(pipe.c_str());
      }
      std::fclose(noted);
    }
    // Before it listened, only its own pipe's name is known: <pid>-XXXXXX as the folder's.
    ::unlink((own_pipes + "runvex-" + name.substr(prefix.size())).c_str());
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

// The profile's settings, made before the office first reads them: no lock files beside the
// workbooks (a killed office would leave them, and the next would refuse the workbook; without
// system locking the office writes its own lock file whatever UseDocumentOOoLockFile says, so
// locking as a whole is off), US
// English whatever the
// locale (numbers with '.', dates month first) and Excel's formula syntax (A1 references with
// '!' before the cell, ',' between arguments, English function names), so that a text entered
// into a cell means what it means to Excel.
constexpr char kSettings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>en-US</value></prop></item>
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooLocale" oor:op="fuse"><value>en-US</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseLocking" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseDocumentOOoLockFile" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseDocumentSystemFileLocking" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Syntax"><prop oor:name="Grammar" oor:op="fuse"><value>1</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Syntax"><prop oor:name="EnglishFunctionName" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Syntax"><prop oor:name="SeparatorArg" oor:op="fuse"><value>,</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Syntax"><prop oor:name="SeparatorArrayCol" oor:op="fuse"><value>,</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Syntax"><prop oor:name="SeparatorArrayRow" oor:op="fuse"><value>;</value></prop></item>
</oor:items>
)";

bool WriteSettings(const std::string& profile) {
  std::error_code ec;
  std::filesystem::create_directories(profile + "/user", ec);
  if (ec) return false;
  std::filesystem::create_directories(profile + "/tmp", ec);
  if (ec) return false;
  std::FILE* f = std::fopen((profile + "/user/registrymodifications.xcu").c_str(), "w");
  if (!f) return false;
  const bool ok = std::fputs(kSettings, f) >= 0;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int64_t MonotonicMs() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void NapMs(int64_t ms) {
  timespec ts{time_t(ms / 1000), long(ms % 1000) * 1'000'000};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

std::unique_ptr<OfficeProcess> OfficeProcess::Start(const std::string& program_dir) {
  std::unique_ptr<OfficeProcess> office(new OfficeProcess());
  office->program_ = program_dir + "/soffice.bin";
  if (::access(office->program_.c_str(), X_OK) != 0) return nullptr;
  RemoveLeftovers(TempFolder());
  // The folder's name carries the player's process id, so that what a player left can be told
  // apart from what others run.
  std::string templ = TempFolder() + "/runvex-office-" + std::to_string(::getpid()) + "-XXXXXX";
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) return nullptr;
  office->profile_ = buffer.data();
  if (!WriteSettings(office->profile_)) return nullptr;
  office->pipe_name_ =
      "runvex-" + std::to_string(::getpid()) + "-" + office->profile_.substr(office->profile_.size() - 6);
  if (!office->Launch()) return nullptr;
  return office;
}

bool OfficeProcess::Launch() {
  const std::vector<std::string> args = {program_,
                                         "--headless",
                                         "--invisible",
                                         "--nologo",
                                         "--norestore",
                                         "--nodefault",
                                         "--nolockcheck",
                                         "--nofirststartwizard",
                                         "-env:UserInstallation=" + FileUrl(profile_),
                                         "--accept=pipe,name=" + pipe_name_ + ";urp;"};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The office's temporary files go into its profile folder, and so with it.
  const std::string tmpdir = "TMPDIR=" + profile_ + "/tmp";
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) envp.push_back(*e);
  }
  envp.push_back(const_cast<char*>(tmpdir.c_str()));
  envp.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // Only async-signal-safe calls from here on: the player may have threads.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      ::dup2(null_fd, 0);
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
    }
    ::syscall(SYS_close_range, 3, ~0u, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // Both sides set the group, so that it exists before either goes on.
  ::setpgid(pid, pid);
  pid_ = pid;
  return true;
}

OfficeProcess::~OfficeProcess() {
  Kill();
  std::error_code ignored;
  if (!profile_.empty()) std::filesystem::remove_all(profile_, ignored);
  // A killed office leaves its pipes behind.
  pipes_.push_back("/tmp/OSL_PIPE_" + std::to_string(::getuid()) + "_" + pipe_name_);
  for (const std::string& pipe : pipes_) ::unlink(pipe.c_str());
}

void OfficeProcess::NotePipes() {
  if (pid_ < 0) return;
  // The socket inodes the office holds, then the names those sockets are bound to.
  std::vector<std::string> inodes;
  std::error_code ec;
  const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
    std::error_code link_ec;
    const std::string target = std::filesystem::read_symlink(entry.path(), link_ec).string();
    if (!link_ec && target.compare(0, 8, "socket:[") == 0 && target.back() == ']')
      inodes.push_back(target.substr(8, target.size() - 9));
  }
  std::FILE* unix_sockets = std::fopen("/proc/net/unix", "r");
  if (!unix_sockets) return;
  char line[4096];
  const std::string prefix = "/tmp/OSL_PIPE_" + std::to_string(::getuid()) + "_";
  while (std::fgets(line, sizeof line, unix_sockets)) {
    char inode[32] = {}, path[2048] = {};
    // Num RefCount Protocol Flags Type St Inode Path
    if (std::sscanf(line, "%*s %*s %*s %*s %*s %*s %31s %2047s", inode, path) != 2) continue;
    if (std::string(path).compare(0, prefix.size(), prefix) != 0) continue;
    for (const std::string& held : inodes) {
      if (held == inode) pipes_.push_back(path);
    }
  }
  std::fclose(unix_sockets);
  // For the next player, should this one be killed with its office.
  if (std::FILE* noted = std::fopen((profile_ + "/" + kPipesFile).c_str(), "w")) {
    for (const std::string& pipe : pipes_) std::fprintf(noted, "%s\n", pipe.c_str());
    std::fclose(noted);
  }
}

bool OfficeProcess::Running() {
  if (pid_ < 0) return false;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  if (r < 0 && errno == EINTR) return true;
  // The rest of the group goes with it.
  ::kill(-pid_, SIGKILL);
  pid_ = -1;
  if (r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == kRestartCode && restarts_ < kMaxRestarts) {
    ++restarts_;
    return Launch();
  }
  return false;
}

bool OfficeProcess::WaitForEnd(int64_t timeout_ms) {
  const int64_t deadline = MonotonicMs() + timeout_ms;
  while (pid_ >= 0) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno != EINTR)) {
      ::kill(-pid_, SIGKILL);
      pid_ = -1;
      return true;
    }
    if (MonotonicMs() >= deadline) return false;
    NapMs(10);
  }
  return true;
}

void OfficeProcess::Kill() {
  if (pid_ < 0) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace runvex::platform::libreoffice
