#include "platform/sim/sim_desktop.h"

#include <utility>

namespace runvex::platform::sim {

SimDesktop::SimDesktop(Scenario scenario)
    : clock_(scenario),
      trace_(clock_),
      screen_(clock_, scenario, std::move(scenario.pictures)),
      input_(screen_, trace_, scenario),
      windows_(clock_, trace_, scenario),
      pump_(clock_, trace_, scenario),
      dialogs_(clock_, pump_, trace_, scenario),
      progress_(trace_),
      system_(trace_, scenario) {}

SimDesktop::~SimDesktop() = default;

void SimDesktop::DestroyProgressWindow() {
  if (progress_.Destroy()) pump_.EndHotkeysAndTimers();
}

}  // namespace runvex::platform::sim
