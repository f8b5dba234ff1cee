// runvex-sim: the player on the simulated desktop. A dry run that does everything a real player
// would do and reports it as a trace. Like every player it has no command line: the scenario
// and the trace file come from RUNVEX_SIM_SCENARIO and RUNVEX_SIM_TRACE.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "app/runvex_app.h"
#include "platform/posix/services.h"
#include "platform/sim/sim_desktop.h"

namespace sim = runvex::platform::sim;

namespace {

// The first termination signal stops the run as the stop hotkey does; the handler goes back to
// the default, so a second one ends the player at once.
std::atomic<int> g_signal{0};

void OnTerminationSignal(int sig) { g_signal.store(sig); }

void CatchTerminationSignals() {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction old{};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action{};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace

int main(int, char**) {
  sim::Scenario scenario;
  if (const char* path = std::getenv("RUNVEX_SIM_SCENARIO"); path && *path) {
    std::string error;
    std::optional<sim::Scenario> loaded = sim::LoadScenarioFile(path, &error);
    if (!loaded) {
      std::fprintf(stderr, "runvex-sim: RUNVEX_SIM_SCENARIO %s: %s\n", path, error.c_str());
      return 2;
    }
    scenario = std::move(*loaded);
  }

  std::ofstream trace;
  if (const char* path = std::getenv("RUNVEX_SIM_TRACE"); path && *path) {
    trace.open(path, std::ios::binary | std::ios::trunc);
    if (!trace) {
      std::fprintf(stderr, "runvex-sim: RUNVEX_SIM_TRACE %s: cannot write the file\n", path);
      return 2;
    }
  }

  // The files and databases of the real system, as a real player has them; the clock and so
  // the local time (UTC) stay the simulated desktop's, and the files the scenario's own when it
  // gives any.
  runvex::platform::posix::SystemServices system_services;
  sim::SimDesktop desktop(std::move(scenario));
  if (trace.is_open()) desktop.SetTraceStream(&trace);
  runvex::platform::Services services = system_services.services();
  if (runvex::platform::Files* files = desktop.scenario_files()) services.files = files;

  desktop.SetStopFlag(&g_signal);
  CatchTerminationSignals();

  runvex::app::CRunvexApp app(&desktop, services);
  const int status = app.Run();
  desktop.TraceEnd(0);
  trace.flush();
  // Ended by a signal after its orderly stop: the status a shell gives a process the signal
  // ended.
  if (const int sig = g_signal.load()) return 128 + sig;
  return status;
}
