// runvex-sim: the player on the simulated desktop. A dry run that does everything a real player
// would do and reports it as a trace. Like every player it has no command line: the scenario
// and the trace file come from RUNVEX_SIM_SCENARIO and RUNVEX_SIM_TRACE.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "app/runvex_app.h"
#include "platform/posix/services.h"
#include "platform/sim/sim_desktop.h"

namespace sim = runvex::platform::sim;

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

  runvex::app::CRunvexApp app(&desktop, services);
  const int status = app.Run();
  desktop.TraceEnd(0);
  trace.flush();
  return status;
}
