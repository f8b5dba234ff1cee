// The desktop layer's fixture: a sim desktop with its trace kept (or a desktop the test brings),
// installed with a fresh run state and desktop state, as a player session installs them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/installation.h"
#include "desktop/desktop_state.h"
#include "platform/sim/sim_desktop.h"
#include "run/run_state.h"

namespace runvex::desktop::testing {

/// Installs a desktop, a fresh run state and a fresh desktop state for the life of the object.
class DesktopLayer {
 public:
  explicit DesktopLayer(platform::Desktop* desktop) : desktop_(desktop) {}
  run::RunState& state() { return run_state_; }
  DesktopState& desktop_state() { return desktop_state_; }

 private:
  base::Installation<&platform::SetCurrent> desktop_;
  run::RunState run_state_;
  base::Installation<&run::RunState::SetCurrent> run_state_installed_{&run_state_};
  DesktopState desktop_state_;
  base::Installation<&DesktopState::SetCurrent> desktop_state_installed_{&desktop_state_};
};

class SimFixture {
 public:
  explicit SimFixture(platform::sim::Scenario scenario = {})
      : sim_(std::move(scenario)), layer_(&sim_) {
    sim_.KeepTrace(true);
    // A system exit in a test must not end the test program.
    sim_.SetSystemExitHandler([] {});
  }

  platform::sim::SimDesktop& sim() { return sim_; }
  run::RunState& state() { return layer_.state(); }

  /// The trace records of one kind ("key", "mouse", ...), in order.
  std::vector<nlohmann::json> Records(const std::string& op) const {
    std::vector<nlohmann::json> out;
    for (const nlohmann::json& r : sim_.trace())
      if (r.value("op", "") == op) out.push_back(r);
    return out;
  }

 private:
  platform::sim::SimDesktop sim_;
  DesktopLayer layer_;
};

}  // namespace runvex::desktop::testing
