// A sim desktop with its trace kept, installed with a fresh run state, for the desktop tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/sim_desktop.h"
#include "run/run_state.h"

namespace runvex::desktop::testing {

class SimFixture {
 public:
  explicit SimFixture(platform::sim::Scenario scenario = {})
      : sim_(std::move(scenario)), installed_(&sim_) {
    sim_.KeepTrace(true);
    // A system exit in a test must not end the test program.
    sim_.SetSystemExitHandler([] {});
  }

  platform::sim::SimDesktop& sim() { return sim_; }
  run::RunState& state() { return run_state_.state(); }

  /// The trace records of one kind ("key", "mouse", ...), in order.
  std::vector<nlohmann::json> Records(const std::string& op) const {
    std::vector<nlohmann::json> out;
    for (const nlohmann::json& r : sim_.trace())
      if (r.value("op", "") == op) out.push_back(r);
    return out;
  }

 private:
  platform::sim::SimDesktop sim_;
  platform::ScopedDesktop installed_;
  run::ScopedRunState run_state_;
};

}  // namespace runvex::desktop::testing
