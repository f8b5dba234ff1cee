#include "platform/x11/system.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "platform/posix/posix_test_util.h"
#include "platform/x11/system_process.h"

extern char** environ;

namespace runvex::platform::x11 {
namespace {

namespace fs = std::filesystem;
using base::Utf16ToUtf8;
using base::Utf8ToUtf16;

using posix::testing::ScopedEnv;
using posix::testing::TempDir;

void WriteFile(const std::string& path, const std::string& text, fs::perms perms) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Polls for a file that a detached program writes (it renames it into place when complete).
std::optional<std::string> AwaitFile(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto text = ReadFile(path)) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

std::vector<std::string> SplitNul(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\0') {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

constexpr fs::perms kExecutable = fs::perms::owner_all;
constexpr fs::perms kPlain = fs::perms::owner_read | fs::perms::owner_write;

// --- Parameter splitting ---

TEST(SplitCommandLineTest, FollowsTheWindowsRules) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> args;
  };
  const Case cases[] = {
      {u"", {}},
      {u"   \t ", {}},
      {u"a b\tc", {u"a", u"b", u"c"}},
      {u"  lead  trail  ", {u"lead", u"trail"}},
      {u"\"two words\" x", {u"two words", u"x"}},
      {u"ab\"c d\"e", {u"abc de"}},
      {u"\"\"", {u""}},
      {u"a \"\" b", {u"a", u"", u"b"}},
      {u"a\\\\b", {u"a\\\\b"}},             // backslashes not before a quote stay
      {u"a\\\"b", {u"a\"b"}},                // odd: a literal quote
      {u"a\\\\\"b c\"", {u"a\\b c"}},        // even: half of them, and the quote groups
      {u"a\\\\\\\"b", {u"a\\\"b"}},          // three and a quote: one backslash, a quote
      {u"\"c:\\dir\\\\\" next", {u"c:\\dir\\", u"next"}},
      // "" inside quotes is a literal quote that ends the group; a quote after it opens one.
      {u"\"a\"\"b\" c", {u"a\"b c"}},
      {u"\"a\"\"\"b\" c", {u"a\"b", u"c"}},
      {u"a\"\"b", {u"ab"}},                 // outside quotes "" is an empty group
      {u"\"\"\"x\"\"\"", {u"\"x\""}},
      {u"\"open", {u"open"}},                // an unclosed group runs to the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.args) << Utf16ToUtf8(c.line);
  }
}

// --- Shell open ---

class ShellOpenTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.made()); }

  // A fake opener that records its one argument and exits with the code in `code`.
  std::string FakeOpenerFolder(const std::string& body_after_record = "") {
    const std::string bin = dir_ / "bin";
    fs::create_directory(bin);
    WriteFile(dir_ / "code", "0\n", kPlain);
    WriteFile(bin + "/xdg-open",
              "#!/bin/sh\nprintf '%s' \"$*\" > '" + dir_.path() + "/opened'\n" +
                  body_after_record + "read code < '" + dir_.path() + "/code'\nexit $code\n",
              kExecutable);
    return bin;
  }

  System system_;
  TempDir dir_;
};

TEST_F(ShellOpenTest, ProgramsStartThemselvesWithSplitParameters) {
  const std::string out = dir_ / "argv";
  const std::string script = dir_ / "prog.sh";
  WriteFile(script,
            "#!/bin/sh\nprintf '%s' $$ > '" + out + ".pid'\nprintf '%s\\0' \"$0\" \"$@\" > '" +
                out + ".tmp'\nmv '" + out + ".tmp' '" + out + "'\n",
            kExecutable);
  const intptr_t result = system_.ShellOpen(
      u"open", Utf8ToUtf16(script), u"plain \"two words\" a\\\"b \"c:\\dir\\\\\" \"\" $HOME;x",
      kShowDefault5);
  EXPECT_GT(result, 32);
  const std::optional<std::string> argv = AwaitFile(out);
  ASSERT_TRUE(argv.has_value());
  // No shell between: "$HOME;x" arrives as written.
  EXPECT_EQ(SplitNul(*argv), (std::vector<std::string>{script, "plain", "two words", "a\"b",
                                                       "c:\\dir\\", "", "$HOME;x"}));
  // The program is not our child, so it can never linger as our zombie.
  const std::optional<std::string> pid = ReadFile(out + ".pid");
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(::waitpid(std::stoi(*pid), nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(ShellOpenTest, BareProgramNamesAreFoundOnPath) {
  const std::string bin = dir_ / "bin";
  fs::create_directory(bin);
  const std::string out = dir_ / "ran";
  WriteFile(bin + "/rvx-test-tool",
            "#!/bin/sh\nprintf '%s' \"$1\" > '" + out + ".tmp'\nmv '" + out + ".tmp' '" + out +
                "'\n",
            kExecutable);
  const std::string path = bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/bin");
  ScopedEnv env("PATH", path.c_str());
  EXPECT_GT(system_.ShellOpen(u"", u"rvx-test-tool", u"hello", kShowNormal), 32);
  EXPECT_EQ(AwaitFile(out), "hello");
}

TEST_F(ShellOpenTest, DocumentsAndAddressesGoToTheOpener) {
  const std::string bin = FakeOpenerFolder();
  ScopedEnv env("PATH", bin.c_str());
  WriteFile(dir_ / "notes.txt", "text", kPlain);
  // An executable bit alone does not make a program (FAT and NTFS mounts set it everywhere).
  WriteFile(dir_ / "report.pdf", "%PDF-1.4", kExecutable);
  WriteFile(dir_ / "script-no-x.sh", "#!/bin/sh\nexit 0\n", kPlain);
  fs::create_directory(dir_ / "folder");
  const std::string targets[] = {
      dir_ / "notes.txt", dir_ / "report.pdf", dir_ / "script-no-x.sh", dir_ / "folder",
      "https://example.com/a?b=c&d", "mailto:someone@example.com", "file:///etc/hostname",
  };
  for (const std::string& target : targets) {
    fs::remove(dir_ / "opened");
    // Parameters mean nothing to a document.
    EXPECT_EQ(system_.ShellOpen(u"open", Utf8ToUtf16(target), u"ignored", kShowNormal), 42)
        << target;
    EXPECT_EQ(ReadFile(dir_ / "opened"), target);
  }
  // Names the shell takes for addresses when no such file exists.
  const std::pair<const char16_t*, const char*> guessed[] = {
      {u"www.example.com/x", "http://www.example.com/x"},
      {u"WWW.Example.com", "http://WWW.Example.com"},
      {u"ftp.example.com", "ftp://ftp.example.com"},
  };
  for (const auto& [name, address] : guessed) {
    fs::remove(dir_ / "opened");
    EXPECT_EQ(system_.ShellOpen(u"open", name, u"", kShowNormal), 42) << address;
    EXPECT_EQ(ReadFile(dir_ / "opened"), address);
  }
  // A relative name that would read as an option reaches the opener as a path.
  WriteFile(dir_ / "--help", "", kPlain);
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_.path());
  const intptr_t result = system_.ShellOpen(u"open", u"--help", u"", kShowNormal);
  fs::current_path(cwd);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(ReadFile(dir_ / "opened"), "./--help");
}

TEST_F(ShellOpenTest, OpenerOutcomesBecomeShellResults) {
  const std::string bin = FakeOpenerFolder();
  WriteFile(dir_ / "doc.txt", "x", kPlain);
  const std::u16string doc = Utf8ToUtf16(dir_ / "doc.txt");
  struct Case {
    const char* code;
    intptr_t result;
  };
  const Case cases[] = {{"0", 42}, {"1", 31}, {"2", 2}, {"3", 31}, {"4", 31}};
  {
    ScopedEnv env("PATH", bin.c_str());
    for (const Case& c : cases) {
      WriteFile(dir_ / "code", std::string(c.code) + "\n", kPlain);
      EXPECT_EQ(system_.ShellOpen(u"open", doc, u"", kShowNormal), c.result) << c.code;
    }
  }
  // No opener at all.
  fs::create_directory(dir_ / "empty");
  ScopedEnv env("PATH", (dir_ / "empty").c_str());
  EXPECT_EQ(system_.ShellOpen(u"open", doc, u"", kShowNormal), 31);
  EXPECT_EQ(system_.ShellOpen(u"open", u"https://example.com", u"", kShowNormal), 31);
}

TEST_F(ShellOpenTest, AnOpenerStillRunningAfterTheWaitCountsAsSuccess) {
  // The opener becomes the viewer, as xdg-open does when it runs a browser itself; a copy of
  // sleep with a name of its own, so that it can be ended afterwards without touching others.
  const std::string viewer = "rvx-viewer-" + std::to_string(::getpid());
  const std::string bin = FakeOpenerFolder("exec '" + dir_.path() + "/bin/" + viewer + "' 30\n");
  fs::copy_file("/bin/sleep", bin + "/" + viewer);
  fs::permissions(bin + "/" + viewer, kExecutable);
  ScopedEnv env("PATH", bin.c_str());
  WriteFile(dir_ / "doc.txt", "x", kPlain);
  EXPECT_EQ(system_.ShellOpen(u"open", Utf8ToUtf16(dir_ / "doc.txt"), u"", kShowNormal), 42);
  EXPECT_EQ(ReadFile(dir_ / "opened"), dir_ / "doc.txt");
  // It was still running, detached from us: ending it by name finds exactly it.
  EXPECT_EQ(KillProcessesByImageName(Utf8ToUtf16(viewer), 10'000), 1);
}

TEST_F(ShellOpenTest, FailuresGiveShellErrorCodes) {
  const std::string bin = FakeOpenerFolder();
  ScopedEnv env("PATH", bin.c_str());
  WriteFile(dir_ / "doc.txt", "x", kPlain);
  struct Case {
    std::u16string verb;
    std::string file;
    intptr_t result;
  };
  std::vector<Case> cases = {
      {u"open", dir_ / "missing.txt", 2},
      {u"open", dir_ / "nofolder/missing.txt", 3},
      {u"open", dir_ / "doc.txt/inner", 3},
      {u"open", "", 2},
      {u"open", "no-such-program-anywhere", 2},
      {u"print", dir_ / "doc.txt", 31},
      {u"edit", dir_ / "doc.txt", 31},
  };
  if (::geteuid() != 0) {
    fs::create_directory(dir_ / "locked");
    WriteFile(dir_ / "locked/doc.txt", "x", kPlain);
    fs::permissions(dir_ / "locked", fs::perms::none);
    cases.push_back({u"open", dir_ / "locked/doc.txt", 5});
    // A program whose execute bit is the group's only.
    WriteFile(dir_ / "group-only.sh", "#!/bin/sh\n", fs::perms::owner_read | fs::perms::group_exec);
    cases.push_back({u"open", dir_ / "group-only.sh", 5});
  }
  for (const Case& c : cases) {
    fs::remove(dir_ / "opened");
    EXPECT_EQ(system_.ShellOpen(c.verb, Utf8ToUtf16(c.file), u"", kShowNormal), c.result)
        << Utf16ToUtf8(c.verb) << " " << c.file;
    EXPECT_FALSE(fs::exists(dir_ / "opened")) << "the opener ran for " << c.file;
  }
  std::error_code ec;
  fs::permissions(dir_ / "locked", fs::perms::owner_all, fs::perm_options::replace, ec);
}

// --- Ending processes ---

TEST(ImageNameTest, MatchesAsWindowsComparesImageNames) {
  struct Case {
    std::u16string wanted;
    const char* exe;
    const char* comm;
    const char* argv0;
    bool match;
    const char* argv1 = "";
  };
  const Case cases[] = {
      {u"worker.EXE", "Worker", "Worker", "Worker", true},
      {u"worker", "worker.exe", "", "", true},
      {u"WORKER.exe", "worker.exe", "", "", true},
      {u"worker", "", "", "worker", true},
      {u"worker", "", "worker", "", true},
      {u"worker", "workers", "workers", "workers", false},
      {u"work", "worker", "worker", "worker", false},
      {u"worker.exe.exe", "worker", "", "", false},
      // Under Wine the image name lives in the name and argument 0, not the executable.
      {u"notepad.exe", "wine64-preloader", "notepad.exe", "notepad.exe", true},
      // The kernel keeps 15 bytes of a name.
      {u"averylongprogramname.exe", "", "averylongprogra", "", true},
      {u"averylongprogramname", "", "averylongprogra", "", true},
      {u"averylongprogrXmname", "", "averylongprogra", "", false},
      {u"averylongprogra", "", "averylongprogra", "", true},
      {u"averylongprogr", "", "averylongprogra", "", false},
      // Two long names that share their first 15 bytes: the full names tell them apart.
      {u"xdg-desktop-portal-gtk", "xdg-desktop-portal", "xdg-desktop-por", "xdg-desktop-portal",
       false},
      {u"longprogramname-two.exe", "longprogramname-one", "longprogramname", "longprogramname-one",
       false},
      // A script run by its interpreter: comm is the script's name cut short, argument 1 its file.
      {u"longscriptname-two", "bash", "longscriptname-", "bash", true, "longscriptname-two"},
      {u"longscriptname-two", "bash", "longscriptname-", "bash", false, "longscriptname-one"},
      {u"Überprüfung", "überprüfung", "", "", true},
      {u"", "", "", "", false},
      {u".exe", "", ".exe", ".exe", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageNameMatches(c.wanted, c.exe, c.comm, c.argv0, c.argv1), c.match)
        << Utf16ToUtf8(c.wanted) << " / " << c.exe << " / " << c.comm << " / " << c.argv0;
  }
}

pid_t Start(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

TEST(EndProcessesTest, EndsMatchingProcessesAndReturnsWhenTheyHaveEnded) {
  TempDir dir;
  System system;
  // Names of their own, so that nothing else of this user can match.
  const std::string tag = std::to_string(::getpid());
  const std::string worker = dir / ("Worker" + tag);
  const std::string bystander = dir / ("Worker" + tag + "x");
  for (const std::string& copy : {worker, bystander}) {
    fs::copy_file("/bin/sleep", copy);
    fs::permissions(copy, kExecutable);
  }
  // Several, and one under another argument 0: the executable's name is what counts.
  std::vector<pid_t> workers;
  for (int i = 0; i < 12; ++i) {
    workers.push_back(Start(worker, {i == 0 ? "renamed" : worker, "60"}));
  }
  const pid_t other = Start(bystander, {bystander, "60"});
  ASSERT_GT(other, 0);
  for (pid_t pid : workers) ASSERT_GT(pid, 0);

  system.EndProcesses(Utf8ToUtf16("worker" + tag + ".EXE"));

  // All have ended by the time the call returns: they wait only for us to reap them.
  for (pid_t pid : workers) {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(other, &status, WNOHANG), 0) << "a process of another name was ended";
  ::kill(other, SIGKILL);
  ::waitpid(other, &status, 0);
}

TEST(EndProcessesTest, NeverEndsThePlayerItself) {
  System system;
  const std::string name = "rvx-self-" + std::to_string(::getpid() % 100000);
  char old_name[17] = {};
  ::prctl(PR_GET_NAME, old_name);
  ASSERT_EQ(::prctl(PR_SET_NAME, name.c_str()), 0);
  ASSERT_EQ(ReadFile("/proc/self/comm"), name + "\n");
  // Were the player not left out, this process would die here.
  EXPECT_EQ(KillProcessesByImageName(Utf8ToUtf16(name), 1000), 0);
  system.EndProcesses(Utf8ToUtf16(name));
  ::prctl(PR_SET_NAME, old_name);
}

// --- Log-off, shutdown, restart ---

class ExitWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.made());
    bin_ = dir_ / "bin";
    fs::create_directory(bin_);
    // Shell built-ins only: PATH holds nothing but this folder while the fake runs.
    WriteFile(bin_ + "/busctl",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir_.path() + "/args'\nread code < '" +
                  dir_.path() + "/code'\nexit $code\n",
              kExecutable);
    SetCode("0");
  }
  void SetCode(const char* code) { WriteFile(dir_ / "code", std::string(code) + "\n", kPlain); }

  // The real command is never reached: the fake is the only one on PATH, which is checked.
  bool Exit(uint32_t flags, bool fake_present = true) {
    ScopedEnv path("PATH", bin_.c_str());
    if (FindOnPath("busctl") != (fake_present ? std::optional(bin_ + "/busctl") : std::nullopt)) {
      ADD_FAILURE() << "the fake busctl is not the one found";
      return false;
    }
    fs::remove(dir_ / "args");
    return system_.ExitWindows(flags, 0x80020003);
  }

  TempDir dir_;
  std::string bin_;
  System system_;
};

TEST_F(ExitWindowsTest, ModesBecomeLogindRequests) {
  const std::string prefix =
      "call\norg.freedesktop.login1\n/org/freedesktop/login1\norg.freedesktop.login1.Manager\n";
  struct Case {
    uint32_t flags;
    const char* session;  // XDG_SESSION_ID, null: unset
    std::string request;
  };
  const Case cases[] = {
      {kExitShutdown | kExitForce, "3", "PowerOff\nb\nfalse\n"},
      {kExitReboot | kExitForce, "3", "Reboot\nb\nfalse\n"},
      {kExitShutdown, "3", "PowerOff\nb\ntrue\n"},
      {kExitReboot, nullptr, "Reboot\nb\ntrue\n"},
      {kExitLogoff | kExitForce, "c7", "TerminateSession\ns\nc7\n"},
      {kExitLogoff, nullptr, "TerminateSession\ns\nauto\n"},
      // Not a session id logind gives: the caller's own session is asked for instead.
      {kExitLogoff | kExitForce, "--help 3", "TerminateSession\ns\nauto\n"},
  };
  for (const Case& c : cases) {
    ScopedEnv session("XDG_SESSION_ID", c.session);
    EXPECT_TRUE(Exit(c.flags)) << c.flags;
    EXPECT_EQ(ReadFile(dir_ / "args"), prefix + c.request) << c.flags;
  }
  EXPECT_TRUE(system_.EnableShutdownPrivilege());
}

TEST_F(ExitWindowsTest, RefusalsAndUnknownModesGiveFalse) {
  SetCode("1");
  EXPECT_FALSE(Exit(kExitShutdown | kExitForce));
  EXPECT_TRUE(fs::exists(dir_ / "args"));
  SetCode("0");
  EXPECT_FALSE(Exit(5 | kExitForce));
  EXPECT_FALSE(fs::exists(dir_ / "args")) << "an unknown mode reached logind";
  fs::remove(bin_ + "/busctl");
  EXPECT_FALSE(Exit(kExitShutdown | kExitForce, /*fake_present=*/false));
}

// --- Clock ---

uint32_t BootMs() {
  timespec ts;
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  return uint32_t(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1'000'000);
}

TEST(ClockTest, TickCountIsBootTimeAndSleepSleepsAtLeastTheTime) {
  System system;
  const uint32_t before = BootMs();
  const uint32_t tick = system.TickCount();
  const uint32_t after = BootMs();
  // Differences, so that a wrap between the reads cannot break the check.
  EXPECT_LE(uint32_t(tick - before), uint32_t(after - before));

  for (uint32_t ms : {0u, 1u, 30u, 120u}) {
    const uint32_t t0 = system.TickCount();
    system.Sleep(ms);
    EXPECT_GE(uint32_t(system.TickCount() - t0), ms);
  }
  const int64_t now = ::time(nullptr);
  const int64_t calendar = system.CalendarTime();
  EXPECT_GE(calendar, now);
  EXPECT_LE(calendar, int64_t(::time(nullptr)));
}

// The signal comes while the sleep is under way: the poker waits until the sleeping thread is
// in the kernel's interruptible sleep, and the handler notes that it ran before the sleep ended.
std::atomic<int> g_pokes{0};

TEST(ClockTest, SleepResumesAfterASignal) {
  System system;
  struct sigaction action {}, old {};
  action.sa_handler = [](int) { g_pokes.fetch_add(1); };
  ::sigaction(SIGUSR1, &action, &old);  // no SA_RESTART: nanosleep returns EINTR
  g_pokes = 0;
  const pthread_t sleeper = ::pthread_self();
  const pid_t sleeper_tid = pid_t(::syscall(SYS_gettid));
  std::atomic<bool> sleeping{false};
  std::thread poker([&] {
    const std::string stat = "/proc/self/task/" + std::to_string(sleeper_tid) + "/stat";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(stat);
      std::string line;
      std::getline(in, line);
      // The state follows the command name in parentheses.
      const size_t close = line.rfind(')');
      if (sleeping && close != std::string::npos && close + 2 < line.size() &&
          line[close + 2] == 'S') {
        ::pthread_kill(sleeper, SIGUSR1);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  sleeping = true;
  const uint32_t t0 = system.TickCount();
  system.Sleep(200);
  const uint32_t slept = system.TickCount() - t0;
  const int pokes_during_sleep = g_pokes.load();
  poker.join();
  ::sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(pokes_during_sleep, 1) << "the signal did not come during the sleep";
  EXPECT_GE(slept, 200u);
}

TEST(LocalTimeTest, FieldsRoundTripInTheZoneOfTz) {
  System system;
  // A rule string needs no time-zone database.
  ScopedEnv tz("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    int64_t t;
    LocalTime local;
  };
  const Case cases[] = {
      {0, {1970, 1, 1, 1, 0, 0, 4, 0}},
      {1700000000, {2023, 11, 14, 23, 13, 20, 2, 317}},
      {1719792000, {2024, 7, 1, 2, 0, 0, 1, 182}},  // summer time
      {951825600, {2000, 2, 29, 13, 0, 0, 2, 59}},
  };
  for (const Case& c : cases) {
    const LocalTime lt = system.ToLocalTime(c.t);
    EXPECT_EQ(std::vector<int32_t>({lt.year, lt.month, lt.day, lt.hour, lt.minute, lt.second,
                                    lt.weekday, lt.yearday}),
              std::vector<int32_t>({c.local.year, c.local.month, c.local.day, c.local.hour,
                                    c.local.minute, c.local.second, c.local.weekday,
                                    c.local.yearday}))
        << c.t;
    EXPECT_EQ(system.FromLocalTime(lt), c.t);
  }
  // Fields out of range are normalised: the 13th month is January of the next year, day 0
  // the last of the month before.
  EXPECT_EQ(system.FromLocalTime({2023, 13, 1, 0, 0, 0}), system.FromLocalTime({2024, 1, 1}));
  EXPECT_EQ(system.FromLocalTime({2024, 3, 0, 12, 0, 0}), system.FromLocalTime({2024, 2, 29, 12}));
  // Beyond what the fields can carry.
  EXPECT_EQ(system.FromLocalTime({INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0}), -1);
  const LocalTime none = system.ToLocalTime(INT64_MAX);
  EXPECT_EQ(none.year, 1970);
  EXPECT_EQ(none.month, 1);
  EXPECT_EQ(none.day, 1);
}

TEST(LocalTimeTest, FollowsAChangedZone) {
  System system;
  {
    ScopedEnv tz("TZ", "UTC0");
    EXPECT_EQ(system.ToLocalTime(0).hour, 0);
  }
  ScopedEnv tz("TZ", "EST5");
  EXPECT_EQ(system.ToLocalTime(0).hour, 19);
  EXPECT_EQ(system.FromLocalTime({1970, 1, 1, 0, 0, 0}), 5 * 3600);
}

// --- Files, folders, libraries (the shared code; its cases are in its own tests) ---

TEST(SystemFilesTest, FilesFoldersAndLibrariesActOnTheRealSystem) {
  TempDir dir;
  System system;
  WriteFile(dir / "a.txt", "alpha", kPlain);
  uint32_t error = 0;
  EXPECT_TRUE(system.CopyFile(Utf8ToUtf16(dir / "a.txt"), Utf8ToUtf16(dir / "b.txt"), false,
                              &error));
  EXPECT_EQ(ReadFile(dir / "b.txt"), "alpha");
  EXPECT_FALSE(system.CopyFile(Utf8ToUtf16(dir / "a.txt"), Utf8ToUtf16(dir / "b.txt"), false,
                               &error));
  EXPECT_EQ(error, 80u);
  EXPECT_TRUE(system.DeleteFile(Utf8ToUtf16(dir / "b.txt"), &error));
  EXPECT_FALSE(system.DeleteFile(Utf8ToUtf16(dir / "b.txt"), &error));
  EXPECT_EQ(error, kErrorFileNotFound);
  EXPECT_TRUE(system.PathExists(Utf8ToUtf16(dir.path())));
  EXPECT_FALSE(system.PathExists(Utf8ToUtf16(dir / "b.txt")));
  EXPECT_EQ(system.ListFiles(Utf8ToUtf16(dir.path()), u"*.txt"),
            std::vector<std::u16string>{u"a.txt"});

  const std::u16string program = system.ProgramPath();
  EXPECT_NE(program.find(u"runvex_x11_tests"), std::u16string::npos);
  EXPECT_TRUE(system.PathExists(program));
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/rvx-config");
    EXPECT_EQ(system.AppDataFolder(), u"/tmp/rvx-config");
  }

  void* libm = system.LoadLibrary(u"libm.so.6");
  ASSERT_NE(libm, nullptr);
  auto cosine = reinterpret_cast<double (*)(double)>(system.LibrarySymbol(libm, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(system.LibrarySymbol(libm, "no_such_symbol_here"), nullptr);
  system.FreeLibrary(libm);
  EXPECT_EQ(system.LoadLibrary(u""), nullptr);

  int32_t major = 0, minor = -1;
  system.OsVersion(&major, &minor);
  EXPECT_EQ(major, 10);
  EXPECT_EQ(minor, 0);
}

}  // namespace
}  // namespace runvex::platform::x11
