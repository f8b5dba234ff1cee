// Shared fixture of the player tests that play on the sim desktop: a fresh simulated desktop
// that keeps its trace, the run state of the test, the progress window when a test wants one,
// and the application messages shown.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/app_message.h"
#include "platform/sim/sim_desktop.h"
#include "player/progress_window.h"
#include "run/run_state.h"

namespace runvex::player::testing {

using nlohmann::json;
using platform::Rect;
using platform::sim::Scenario;
using platform::sim::SimDesktop;

class SimPlayerTest : public ::testing::Test {
 protected:
  /// Drops the progress window and the desktop, installs a new sim of the scenario that keeps
  /// its trace, and clears the run-state flags a previous start may have left.
  void StartDesktop(Scenario scenario) {
    window_.reset();
    desktop_.reset();
    sim_ = std::make_unique<SimDesktop>(std::move(scenario));
    sim_->KeepTrace(true);
    run::RunState& s = run_.state();
    s.stop_requested = s.paused = s.stopped_by_hotkey = s.repeat_end_requested = 0;
    desktop_.emplace(sim_.get());
  }

  /// Creates the progress window on the installed desktop.
  void CreateWindow(const ProgressSettings& settings = {}) {
    window_ = std::make_unique<CZelProgDlg>(settings);
    window_->Create();
  }

  /// The trace records of one op, in order.
  std::vector<json> Ops(const std::string& op) const {
    std::vector<json> out;
    for (const json& r : sim_->trace()) {
      if (r["op"] == op) out.push_back(r);
    }
    return out;
  }

  run::RunState& state() { return run_.state(); }

  std::unique_ptr<SimDesktop> sim_;
  std::optional<platform::ScopedDesktop> desktop_;
  run::ScopedRunState run_;
  std::unique_ptr<CZelProgDlg> window_;
  std::vector<std::u16string> messages_;
  base::ScopedAppMessageHandler handler_{[this](std::u16string_view t) { messages_.emplace_back(t); }};
};

}  // namespace runvex::player::testing
