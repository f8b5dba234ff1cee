#include "platform/x11/system_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/text.h"

extern char** environ;

namespace runvex::platform::x11 {
namespace {

// Exit codes of the intermediate process of StartDetached.
constexpr int kStartedCode = 0;        // started; not waited for, or still running
constexpr int kMaxErrnoCode = 199;     // 1..199: the start failed with that errno
constexpr int kExitedBase = 200;       // 200 + n: the program ended with exit code n
constexpr int kMaxExitedCode = 253;
constexpr int kSignalledCode = 254;    // a signal ended the program

int64_t MonotonicMs() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void NapMs(long ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1'000'000};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Polls for the end of child `pid` until `deadline_ms`; true with its status when it ended.
bool WaitChildUntil(pid_t pid, int64_t deadline_ms, int* status) {
  for (;;) {
    const pid_t r = ::waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) {
      // Reaped by the system (SIGCHLD ignored): it has ended, how is unknown, and a status
      // that is neither an exit nor a signal says so.
      *status = -1;
      return true;
    }
    if (MonotonicMs() >= deadline_ms) return false;
    NapMs(5);
  }
}

// A spawn description: its parts must outlive the call, and all of it is built before any fork.
class Spawn {
 public:
  Spawn(const std::vector<std::string>& argv, bool null_stdout, bool new_session) {
    for (const std::string& a : argv) argv_.push_back(const_cast<char*>(a.c_str()));
    argv_.push_back(nullptr);
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    if (null_stdout) ::posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
    // Windows hands a started program no handles; neither do we (the X connection included).
    ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    ::posix_spawnattr_init(&attr_);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    ::posix_spawnattr_setsigmask(&attr_, &none);
    ::posix_spawnattr_setsigdefault(&attr_, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (new_session) flags |= POSIX_SPAWN_SETSID;
    ::posix_spawnattr_setflags(&attr_, flags);
  }
  ~Spawn() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  Spawn(const Spawn&) = delete;
  Spawn& operator=(const Spawn&) = delete;

  // 0 with the pid, or the errno of the failed start.
  int Run(const std::string& path, pid_t* pid) {
    return ::posix_spawn(pid, path.c_str(), &actions_, &attr_, argv_.data(), environ);
  }

 private:
  std::vector<char*> argv_;
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

std::u16string StripExe(std::u16string_view name) {
  if (name.size() >= 4 && base::EqualsNoCase(name.substr(name.size() - 4), u".exe")) {
    name.remove_suffix(4);
  }
  return std::u16string(name);
}

bool ReadSmallFile(const std::string& path, std::string* out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  ssize_t n;
  do {
    n = ::read(fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n < 0) return false;
  out->assign(buffer, size_t(n));
  return true;
}

std::string_view AfterLastSeparator(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The state letter of /proc/PID/stat ('Z' zombie, 'X' dead), 0 when the process is gone.
char ProcessState(pid_t pid) {
  std::string stat;
  if (!ReadSmallFile("/proc/" + std::to_string(pid) + "/stat", &stat)) return 0;
  // The name in parentheses may hold blanks and parentheses itself: the state follows the last.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return 0;
  return stat[close + 2];
}

// Through syscall(): the C library's wrappers are newer than some systems we run on.
int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
  return int(::syscall(SYS_pidfd_open, pid, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

int PidfdKill(int pidfd) {
#ifdef SYS_pidfd_send_signal
  return int(::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

struct Victim {
  pid_t pid;
  int pidfd;  // -1 when pidfds are not available
};

bool Gone(const Victim& v) {
  if (v.pidfd >= 0) {
    pollfd p{v.pidfd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  const char state = ProcessState(v.pid);
  return state == 0 || state == 'Z' || state == 'X';
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view s) {
  std::vector<std::u16string> args;
  std::u16string current;
  bool in_argument = false;
  int quotes = 0;  // odd while inside quotes
  size_t backslashes = 0;
  size_t i = 0;
  while (i < s.size()) {
    const char16_t c = s[i];
    if ((c == u' ' || c == u'\t') && quotes == 0) {
      if (in_argument) args.push_back(std::move(current));
      current.clear();
      in_argument = false;
      backslashes = 0;
      ++i;
    } else if (c == u'\\') {
      current += c;
      ++backslashes;
      in_argument = true;
      ++i;
    } else if (c == u'"') {
      in_argument = true;
      if (backslashes % 2 == 0) {
        current.resize(current.size() - backslashes / 2);
        ++quotes;
      } else {
        current.resize(current.size() - backslashes / 2 - 1);
        current += u'"';
      }
      backslashes = 0;
      ++i;
      // A run of quotes, counted from the one that opened the group: the third is a literal
      // quote and closes the group ("" inside a group).
      while (i < s.size() && s[i] == u'"') {
        if (++quotes == 3) {
          current += u'"';
          quotes = 0;
        }
        ++i;
      }
      if (quotes == 2) quotes = 0;
    } else {
      current += c;
      backslashes = 0;
      in_argument = true;
      ++i;
    }
  }
  if (in_argument) args.push_back(std::move(current));
  return args;
}

std::optional<std::string> FindOnPath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  const char* env = std::getenv("PATH");
  const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(path.find(':', start), path.size());
    const std::string folder = end == start ? "." : path.substr(start, end - start);
    const std::string candidate = folder + "/" + name;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end >= path.size()) return std::nullopt;
    start = end + 1;
  }
}

StartResult StartDetached(const std::string& path, const std::vector<std::string>& argv,
                          uint32_t wait_ms) {
  StartResult result;
  Spawn spawn(argv, /*null_stdout=*/false, /*new_session=*/true);
  // The program is started by a short-lived intermediate process, so it is adopted by init
  // (or the session's subreaper) and never lingers as our zombie; no SIGCHLD handling of ours
  // can disturb anyone else's children. The intermediate reports through its exit code and
  // calls nothing but the spawn, waitpid, nanosleep and _exit.
  const pid_t helper = ::fork();
  if (helper < 0) {
    result.start_error = errno;
    return result;
  }
  if (helper == 0) {
    ::signal(SIGCHLD, SIG_DFL);  // an inherited SIG_IGN would hide the program's exit code
    pid_t pid;
    const int error = spawn.Run(path, &pid);
    if (error != 0) ::_exit(std::clamp(error, 1, kMaxErrnoCode));
    if (wait_ms == 0) ::_exit(kStartedCode);
    int status = 0;
    if (!WaitChildUntil(pid, MonotonicMs() + wait_ms, &status)) ::_exit(kStartedCode);
    if (WIFEXITED(status)) {
      ::_exit(std::min(kExitedBase + WEXITSTATUS(status), kMaxExitedCode));
    }
    ::_exit(kSignalledCode);
  }
  int status = 0;
  // The intermediate ends by itself within wait_ms; the margin covers a loaded machine.
  if (!WaitChildUntil(helper, MonotonicMs() + wait_ms + 10'000, &status)) {
    ::kill(helper, SIGKILL);
    while (::waitpid(helper, &status, 0) < 0 && errno == EINTR) {
    }
    return result;  // the program may well have started: nothing says otherwise
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : kStartedCode;
  if (code >= 1 && code <= kMaxErrnoCode) {
    result.start_error = code;
  } else if (code >= kExitedBase && code <= kMaxExitedCode) {
    result.exit_code = code - kExitedBase;
  } else if (code == kSignalledCode) {
    result.exit_code = -2;
  }
  return result;
}

int RunAndWait(const std::string& path, const std::vector<std::string>& argv,
               uint32_t limit_ms) {
  Spawn spawn(argv, /*null_stdout=*/true, /*new_session=*/false);
  pid_t pid;
  if (spawn.Run(path, &pid) != 0) return -1;
  int status = 0;
  if (!WaitChildUntil(pid, MonotonicMs() + limit_ms, &status)) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ImageNameMatches(std::u16string_view wanted, std::string_view exe_base,
                      std::string_view comm, std::string_view argv0_base,
                      std::string_view argv1_base) {
  const std::u16string stem = StripExe(wanted);
  if (stem.empty()) return false;
  auto same = [&](std::string_view name) {
    return !name.empty() && base::EqualsNoCase(StripExe(base::Utf8ToUtf16(name)), stem);
  };
  if (same(exe_base) || same(argv0_base) || same(comm)) return true;
  // The kernel keeps 15 bytes of a name: a longer request matches a full-length comm by its
  // start, with or without its ".exe", unless a full name is known and differs (two long names
  // may share their first 15 bytes).
  constexpr size_t kCommBytes = 15;
  if (comm.size() != kCommBytes) return false;
  if (!(exe_base.empty() && argv0_base.empty()) && !same(argv1_base)) return false;
  const std::u16string comm16 = base::Utf8ToUtf16(comm);
  for (std::u16string_view form : {std::u16string_view(wanted), std::u16string_view(stem)}) {
    const std::string bytes = base::Utf16ToUtf8(form);
    if (bytes.size() > kCommBytes &&
        base::EqualsNoCase(base::Utf8ToUtf16(std::string_view(bytes).substr(0, kCommBytes)),
                           comm16)) {
      return true;
    }
  }
  return false;
}

int KillProcessesByImageName(std::u16string_view image_name, uint32_t limit_ms) {
  if (StripExe(image_name).empty()) return 0;
  const pid_t self = ::getpid();
  const uid_t uid = ::getuid(), euid = ::geteuid();
  std::vector<Victim> victims;
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long value = std::strtol(entry->d_name, &end, 10);
    if (value <= 0 || *end != '\0' || pid_t(value) == self) continue;
    const pid_t pid = pid_t(value);
    const std::string dir = std::string("/proc/") + entry->d_name;
    struct stat st;
    // Other users' processes are out of reach (and not ours to end).
    if (::stat(dir.c_str(), &st) != 0 || (st.st_uid != uid && st.st_uid != euid)) continue;
    // Held from before the names are read, so a pid reused meanwhile is never the one killed.
    const int pidfd = PidfdOpen(pid);
    if (pidfd < 0 && errno == ESRCH) continue;

    std::string exe(4096, '\0');
    const ssize_t n = ::readlink((dir + "/exe").c_str(), exe.data(), exe.size());
    exe.resize(n > 0 ? size_t(n) : 0);
    constexpr std::string_view kDeleted = " (deleted)";
    if (exe.size() > kDeleted.size() && exe.ends_with(kDeleted)) {
      exe.resize(exe.size() - kDeleted.size());
    }
    std::string comm, cmdline;
    ReadSmallFile(dir + "/comm", &comm);
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    ReadSmallFile(dir + "/cmdline", &cmdline);
    const std::string_view argv0(cmdline.c_str());  // up to the first NUL
    const std::string_view argv1 =
        argv0.size() < cmdline.size() ? std::string_view(cmdline.c_str() + argv0.size() + 1)
                                      : std::string_view();

    if (!ImageNameMatches(image_name, AfterLastSeparator(exe), comm,
                          AfterLastSeparator(argv0), AfterLastSeparator(argv1))) {
      if (pidfd >= 0) ::close(pidfd);
      continue;
    }
    // Ended at once, as TerminateProcess ends a process: no chance to refuse.
    const int sent = pidfd >= 0 ? PidfdKill(pidfd)
                                : ::kill(pid, SIGKILL);
    if (sent != 0) {
      if (pidfd >= 0) ::close(pidfd);
      continue;
    }
    victims.push_back({pid, pidfd});
  }
  ::closedir(proc);

  const int64_t deadline = MonotonicMs() + limit_ms;
  for (;;) {
    const bool all_gone =
        std::all_of(victims.begin(), victims.end(), [](const Victim& v) { return Gone(v); });
    if (all_gone || MonotonicMs() >= deadline) break;
    NapMs(5);
  }
  for (const Victim& v : victims) {
    if (v.pidfd >= 0) ::close(v.pidfd);
  }
  return int(victims.size());
}

}  // namespace runvex::platform::x11
