// Whole runs of hostile player packages on the simulated desktop: the input is the package (the
// bytes after the marker), played by the run driver with fresh process state each time. A run is
// bounded by a virtual time limit, a number of clock reads and a real time, each of which
// requests a stop as the stop hotkey would (NOSK or not), so the checks are that every run ends,
// within a few slices of the limit, and leaves nothing behind.
//
// Files: the sim's copy and delete steps and the file functions act on the real file system.
// Each input plays in a private temporary folder, which is emptied afterwards (an input must not
// see the files of the one before it, or its findings would not replay). Copies and deletes
// whose target lies outside the folder are refused. Run as a fuzzer (LLVMFuzzerInitialize) the
// process also gives up, through Landlock, the right to write anywhere but that folder, the
// corpus and artifact folders named on its command line, and /dev/null; without Landlock (an
// old kernel, the parent of -fork, -jobs or -merge, or the corpus replay) a text-file function
// given an absolute path can still write outside the folder, so fuzz long only where that is
// harmless (a container or a throw-away user), never as root on a machine that matters. No
// file the process writes grows past 256 MiB.
//
// No plug-ins are loaded: the program's path is the folder's, which has no PLUGIN folder (no
// step can make one), and loading a library always fails.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#if __has_include(<linux/landlock.h>)
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include "base/app_message.h"
#include "base/text.h"
#include "desktop/random.h"
#include "expr/functions.h"
#include "expr/variables.h"
#include "format/package.h"
#include "fuzz_check.h"
#include "loader/script_loader.h"
#include "platform/desktop.h"
#include "platform/sim/sim_desktop.h"
#include "player/interpreter.h"
#include "player/run_driver.h"
#include "player/session.h"
#include "run/run_state.h"

namespace {

using namespace runvex;
namespace fs = std::filesystem;

// Long enough for a script of default one-second delays to play a few steps.
constexpr int64_t kVirtualTimeLimitMs = 10'000;
// Every step reads the clock, so this bounds the steps of a zero-delay loop, which would
// otherwise play some 80,000 steps per virtual second (seconds of real time under ASan).
constexpr int64_t kMaxClockReads = 20'000;
// Steps that each handle texts of millions of characters are slow without being stuck; a run
// still going after this much real time is stopped as well (checked at clock reads, so a step
// that never ends is still caught by libFuzzer's -timeout).
constexpr auto kRealTimeLimit = std::chrono::seconds(2);
// The largest file a run may write.
constexpr rlim_t kMaxFileBytes = rlim_t(256) << 20;
// After the stop a step still finishes what ignores it: a drag's settling waits (130 ms a drag),
// a double click's pause. An expression can hold a few hundred drags; a wait that ignored the
// stop would run on for hours.
constexpr int64_t kAfterStopMs = 120'000;

// The private folder of this process and the folder it was started in.
struct Sandbox {
  std::string dir;  // canonical
  int dir_fd = -1;
  int home_fd = -1;

  // Everything a run left in the folder. Steps make no folders, but a removal that fails
  // must not go unnoticed: the next input would see what this one left.
  void Empty() const {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
      std::error_code rm;
      fs::remove_all(e.path(), rm);
      FUZZ_CHECK(!rm);
    }
    FUZZ_CHECK(!ec);
  }
};

Sandbox* g_sandbox = nullptr;

void RemoveSandbox() {
  if (!g_sandbox) return;
  g_sandbox->Empty();
  ::rmdir(g_sandbox->dir.c_str());
}

Sandbox& TheSandbox() {
  if (g_sandbox) return *g_sandbox;
  std::error_code ec;
  std::string tmpl = (fs::temp_directory_path(ec) / "play_fuzz.XXXXXX").string();
  if (ec) tmpl = "/tmp/play_fuzz.XXXXXX";
  FUZZ_CHECK(::mkdtemp(tmpl.data()) != nullptr);
  auto* box = new Sandbox;
  box->dir = fs::canonical(tmpl).string();
  box->dir_fd = ::open(box->dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  box->home_fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FUZZ_CHECK(box->dir_fd >= 0 && box->home_fd >= 0);
  g_sandbox = box;
  std::atexit(RemoveSandbox);
  // A script appending long texts in a loop would fill the disk; past this size a write fails
  // (EFBIG, with SIGXFSZ ignored) and the file functions take it as the failure they ignore.
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit{kMaxFileBytes, kMaxFileBytes};
  FUZZ_CHECK(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
  return *box;
}

// True when `path` (relative ones taken from the folder) names something inside `dir`.
bool Inside(const std::string& dir, const std::u16string& path) {
  fs::path p(base::Utf16ToUtf8(path));
  if (p.is_relative()) p = fs::path(dir) / p;
  p = p.lexically_normal();
  fs::path root(dir);
  auto [d, q] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  return d == root.end() && q != p.end();
}

// A small screen: a picture search scans it whole every 100 ms of a wait.
platform::sim::Scenario FuzzScenario() {
  platform::sim::Scenario scenario;
  scenario.width = 320;
  scenario.height = 240;
  return scenario;
}

void RequestStop() { run::RunState::Current().stop_requested = 1; }

// The sim, with the program and application-data folders in the sandbox, no libraries,
// copies and deletes kept inside it, and a stop requested once the clock has been read too
// often.
class FuzzDesktop : public platform::sim::SimDesktop {
 public:
  explicit FuzzDesktop(const std::string& dir)
      : SimDesktop(FuzzScenario()), dir_(dir), folder_(base::Utf8ToUtf16(dir)), program_(folder_ + u"/player") {}

  // The step loop's clock is the sim's tick count too, so its reads count here.
  uint32_t TickCount() override {
    ++clock_reads_;
    if (clock_reads_ == kMaxClockReads) RequestStop();
    if (clock_reads_ % 64 == 0 && std::chrono::steady_clock::now() - start_ > kRealTimeLimit) RequestStop();
    return SimDesktop::TickCount();
  }
  std::u16string ProgramPath() override { return program_; }
  std::u16string AppDataFolder() override { return folder_; }
  void* LoadLibrary(const std::u16string&) override { return nullptr; }
  bool CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
                uint32_t* error) override {
    if (!Inside(dir_, to)) return Refuse(error);
    return SimDesktop::CopyFile(from, to, overwrite, error);
  }
  bool DeleteFile(const std::u16string& path, uint32_t* error) override {
    if (!Inside(dir_, path)) return Refuse(error);
    return SimDesktop::DeleteFile(path, error);
  }

 private:
  static bool Refuse(uint32_t* error) {
    if (error) *error = platform::kErrorAccessDenied;
    return false;
  }
  std::string dir_;
  std::u16string folder_;
  std::u16string program_;
  int64_t clock_reads_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

void Play(const uint8_t* data, size_t size, const Sandbox& box) {
  // Program bytes, the marker, the package.
  static const std::string kStub = "\x7F" "ELF play_fuzz stub";
  const auto marker = format::PackageMarker();
  format::FileImage image;
  image.bytes.reserve(kStub.size() + marker.size() + size);
  image.bytes.insert(image.bytes.end(), kStub.begin(), kStub.end());
  image.bytes.insert(image.bytes.end(), marker.begin(), marker.end());
  image.bytes.insert(image.bytes.end(), data, data + size);

  FuzzDesktop desktop(box.dir);
  desktop.KeepTrace(false);
  // To see what an input does: RUNVEX_PLAY_FUZZ_TRACE=1 play_fuzz_replay INPUT
  static const bool trace = std::getenv("RUNVEX_PLAY_FUZZ_TRACE") != nullptr;
  if (trace) desktop.SetTraceStream(&std::cerr);
  int exits = 0;
  desktop.SetSystemExitHandler([&exits] { ++exits; });
  player::Session session(player::SessionParts{&desktop, {}, [](std::u16string_view) {}});
  // Start-up seeds the generator with the time; a fixed seed makes every run repeat exactly.
  desktop::SeedRandom(1);
  desktop.SetVirtualTimeLimit(kVirtualTimeLimitMs, RequestStop);

  player::RunPlayerImage(std::move(image));

  FUZZ_CHECK(session.interpreter().depth() == 0);
  FUZZ_CHECK(!desktop.HasProgressWindow());
  FUZZ_CHECK(desktop.virtual_ms() <= kVirtualTimeLimitMs + kAfterStopMs);
  FUZZ_CHECK(session.run_state().progress == nullptr);
  // The run ends by posting the close to the host, and nothing after it: a host loop started
  // now sees the close first.
  uint32_t first = 0;
  desktop.PostHostMessage(0x9999);
  desktop.RunHostLoop([](void* out, uint32_t message) {
    uint32_t& f = *static_cast<uint32_t*>(out);
    if (f == 0) f = message;
  }, &first);
  FUZZ_CHECK(first == platform::kMsgClose);
}

#if __has_include(<linux/landlock.h>)
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

// Leaves the process the right to write only beneath `dirs` and to the `files`. False when the
// kernel has no Landlock.
bool RestrictWrites(const std::vector<std::string>& dirs, const std::vector<std::string>& files) {
  const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return false;
  // Removing folders stays allowed: no step can, and the sandbox itself is removed at exit.
  uint64_t handled = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                     LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR |
                     LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
                     LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
                     LANDLOCK_ACCESS_FS_MAKE_SYM;
  if (abi >= 2) handled |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) handled |= LANDLOCK_ACCESS_FS_TRUNCATE;
  const uint64_t file_rights = handled & (LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_TRUNCATE);
  landlock_ruleset_attr attr{};
  attr.handled_access_fs = handled;
  const int ruleset = int(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
  if (ruleset < 0) return false;
  auto allow = [ruleset](const std::string& path, uint64_t rights) {
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return;
    landlock_path_beneath_attr beneath{};
    beneath.allowed_access = rights;
    beneath.parent_fd = fd;
    ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0);
    ::close(fd);
  };
  for (const std::string& d : dirs) allow(d, handled);
  for (const std::string& f : files) allow(f, file_rights);
  const bool ok = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                  ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
  ::close(ruleset);
  return ok;
}
#else
bool RestrictWrites(const std::vector<std::string>&, const std::vector<std::string>&) { return false; }
#endif

// The value of "-name=value", or null.
const char* FlagValue(const char* arg, std::string_view name) {
  if (arg[0] != '-' || std::strncmp(arg + 1, name.data(), name.size()) != 0 || arg[1 + name.size()] != '=')
    return nullptr;
  return arg + 2 + name.size();
}

}  // namespace

// Runs as a fuzzer: artifacts are written relative to the starting folder, where a run in the
// sandbox would otherwise leave them, and the process gives up writing elsewhere.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const Sandbox& box = TheSandbox();
  std::error_code ec;
  const std::string home = fs::current_path(ec).string();
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  bool has_artifact_path = false;
  bool spawns = false;
  std::vector<std::string> dirs{box.dir};
  std::vector<std::string> files{"/dev/null"};
  for (int i = 0; i < *argc; ++i) {
    std::string arg = (*argv)[i];
    for (std::string_view flag : {"artifact_prefix", "exact_artifact_path"}) {
      if (const char* v = FlagValue(arg.c_str(), flag)) {
        has_artifact_path = true;
        std::string value = v;
        if (!value.empty() && value[0] != '/') value = home + "/" + value;
        arg = "-" + std::string(flag) + "=" + value;
        dirs.push_back(fs::path(value).parent_path().string());
      }
    }
    for (std::string_view flag : {"fork", "jobs", "workers", "merge", "set_cover_merge",
                                  "minimize_crash", "cleanse_crash"}) {
      if (const char* v = FlagValue(arg.c_str(), flag); v && std::atoi(v) > 0) spawns = true;
    }
    // libFuzzer also writes into the corpus folders, the features folder and a merge control
    // file (the last two in the children of -fork and -merge).
    if (i > 0 && arg[0] != '-' && fs::is_directory(arg, ec)) dirs.push_back(arg);
    if (const char* v = FlagValue(arg.c_str(), "features_dir")) dirs.push_back(v);
    if (const char* v = FlagValue(arg.c_str(), "merge_control_file")) files.push_back(v);
    args.push_back(arg);
  }
  if (!has_artifact_path) {
    args.push_back("-artifact_prefix=" + home + "/");
    dirs.push_back(home);
  }
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  *argc = int(args.size());
  *argv = pointers.data();

  if (spawns) {
    std::fprintf(stderr, "play_fuzz: this process runs others; it keeps its write access\n");
  } else if (!RestrictWrites(dirs, files)) {
    std::fprintf(stderr, "play_fuzz: no Landlock; text files may be written outside %s\n", box.dir.c_str());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Sandbox& box = TheSandbox();
  FUZZ_CHECK(::fchdir(box.dir_fd) == 0);
  Play(data, size, box);
  FUZZ_CHECK(::fchdir(box.home_fd) == 0);
  box.Empty();
  return 0;
}
