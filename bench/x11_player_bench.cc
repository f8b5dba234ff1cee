// The player on a real X display (run under tests/x11/with_x.sh), each measure beside its floor
// measured in the same run, iteration by iteration:
// - stop: Shift + F2 pressed (XTest) during a Delay step until the player process has ended,
//   beside x11_stop_floor, a client that only grabs the key and ends at its press;
// - start: a player of one step from its start to that step (the file the step writes) and to
//   its end, beside /bin/true started and ended the same way.
// The players are packed onto the runvex beside this program, or the one RUNVEX_BENCH_STUB names
// (to compare builds); the counters give the medians in milliseconds (scripts/bench prints
// them in its table).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "events/action_events.h"
#include "events/flow_events.h"
#include "events/script_files.h"
#include "player/session.h"

extern char** environ;

namespace {

using namespace runvex;
using namespace runvex::events::script_builder;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string BinDir() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string s(path, size_t(n));
  return s.substr(0, s.rfind('/'));
}

// Starts a program with its output to /dev/null, or to `out_fd` when given; 0 when it cannot.
pid_t Spawn(const std::vector<std::string>& argv, int out_fd = -1) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int e = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return e == 0 ? pid : 0;
}

int Wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// What every measure needs: a scratch folder with the packed players, and a connection that
// presses the keys.
struct Setup {
  std::string dir;
  std::string error;
  Display* display = nullptr;

  Setup() {
    char dir_template[] = "/tmp/runvex-x11-bench.XXXXXX";
    if (::mkdtemp(dir_template) == nullptr) {
      error = "no scratch folder";
      return;
    }
    dir = dir_template;
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      error = "no X display: run under tests/x11/with_x.sh";
      return;
    }
    {
      // Function calls bind to the built-in library's names when they are made.
      player::Session session;
      auto mark = [this](events::EventList& l, const char* name) {
        AddStep<events::CallFunEvent>(l, 0)->CODE =
            Fun(u"SaveTextToFile", {Text(base::Utf8ToUtf16(dir + "/" + name)), Text(u"")});
      };
      events::EventList stop;
      mark(stop, "started");
      AddStep<events::WaitEvent>(stop, 0)->WAIT = 30000;
      events::EventList tiny;
      mark(tiny, "first-step");
      if (!WriteScripts(dir, {{"stop", [&] { return stop; }}, {"tiny", [&] { return tiny; }}})) {
        error = "cannot write the scripts";
        return;
      }
    }
    const char* stub = std::getenv("RUNVEX_BENCH_STUB");
    const std::string player = stub && *stub ? stub : BinDir() + "/runvex";
    for (const char* name : {"stop", "tiny"}) {
      const pid_t pid = Spawn({BinDir() + "/runvex-pack", "-o", dir + "/" + name, "--player",
                               player, dir + "/" + name + ".rvs"});
      if (pid == 0 || Wait(pid) != 0) {
        error = "runvex-pack failed";
        return;
      }
    }
  }
  ~Setup() {
    if (display) XCloseDisplay(display);
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }

  // Shift + F2 through XTest, as a user's press reaches the server.
  void PressStopKey() {
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode f2 = XKeysymToKeycode(display, XK_F2);
    XTestFakeKeyEvent(display, shift, True, 0);
    XTestFakeKeyEvent(display, f2, True, 0);
    XTestFakeKeyEvent(display, f2, False, 0);
    XTestFakeKeyEvent(display, shift, False, 0);
    XSync(display, False);
  }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

bool AwaitFile(const std::string& path, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (::access(path.c_str(), F_OK) != 0) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void BM_StopHotkeyToExit(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  std::vector<double> player, floor;
  for (auto _ : state) {
    const std::string started = s.dir + "/started";
    ::unlink(started.c_str());
    const pid_t pid = Spawn({s.dir + "/stop"});
    if (pid == 0 || !AwaitFile(started, 30)) {
      state.SkipWithError("the player did not start its script");
      if (pid) ::kill(pid, SIGKILL), Wait(pid);
      return;
    }
    // Well into the Delay step.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Clock::time_point t0 = Clock::now();
    s.PressStopKey();
    const int status = Wait(pid);
    const double ms = Ms(Clock::now() - t0);
    // 3: the run was stopped by the stop key.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 3) {
      state.SkipWithError("the player did not end as the stop key ends it");
      return;
    }
    player.push_back(ms);
    state.SetIterationTime(ms / 1000);

    int out[2];
    if (::pipe(out) != 0) return;
    const pid_t client = Spawn({BinDir() + "/x11_stop_floor"}, out[1]);
    ::close(out[1]);
    char ready[16] = {};
    const ssize_t n = client ? ::read(out[0], ready, sizeof ready - 1) : -1;
    ::close(out[0]);
    if (n <= 0 || std::strncmp(ready, "grabbed", 7) != 0) {
      state.SkipWithError("the floor client could not grab the key");
      if (client) ::kill(client, SIGKILL), Wait(client);
      return;
    }
    t0 = Clock::now();
    s.PressStopKey();
    Wait(client);
    floor.push_back(Ms(Clock::now() - t0));
  }
  state.counters["measured_ms"] = Median(player);
  state.counters["floor_ms"] = Median(floor);
  state.SetLabel("floor: a client that grabs the key and exits");
}
BENCHMARK(BM_StopHotkeyToExit)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_StartToFirstStep(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  const int watch = ::inotify_init1(IN_CLOEXEC);
  if (watch < 0 || ::inotify_add_watch(watch, s.dir.c_str(), IN_CREATE) < 0) {
    state.SkipWithError("no inotify");
    return;
  }
  std::vector<double> first, end, floor;
  const std::string marker = s.dir + "/first-step";
  for (auto _ : state) {
    ::unlink(marker.c_str());
    const Clock::time_point t0 = Clock::now();
    const pid_t pid = Spawn({s.dir + "/tiny"});
    // The step's file appears: the package was read, the run set up, the first step played.
    double first_ms = -1;
    for (;;) {
      pollfd fd{watch, POLLIN, 0};
      if (::poll(&fd, 1, 30000) <= 0) break;
      alignas(inotify_event) char buffer[4096];
      const ssize_t n = ::read(watch, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->len && std::strcmp(e->name, "first-step") == 0) first_ms = Ms(Clock::now() - t0);
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
      if (first_ms >= 0) break;
    }
    const int status = pid ? Wait(pid) : -1;
    const double end_ms = Ms(Clock::now() - t0);
    if (first_ms < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the player did not play its step");
      break;
    }
    first.push_back(first_ms);
    end.push_back(end_ms);
    state.SetIterationTime(first_ms / 1000);

    const Clock::time_point f0 = Clock::now();
    const pid_t t = Spawn({"/bin/true"});
    if (t) Wait(t);
    floor.push_back(Ms(Clock::now() - f0));
  }
  ::close(watch);
  state.counters["measured_ms"] = Median(first);
  state.counters["to_exit_ms"] = Median(end);
  state.counters["floor_ms"] = Median(floor);
  state.SetLabel("floor: /bin/true started and ended");
}
BENCHMARK(BM_StartToFirstStep)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
