// Shared fixture of the player tests that play on the sim desktop: a player session over a
// fresh simulated desktop that keeps its trace, the progress window when a test wants one, and
// the application messages shown.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/sim_desktop.h"
#include "player/progress_window.h"
#include "player/session.h"
#include "run/run_state.h"

namespace runvex::player::testing {

using nlohmann::json;
using platform::Rect;
using platform::sim::Scenario;
using platform::sim::SimDesktop;

class SimPlayerTest : public ::testing::Test {
 protected:
  /// Ends the session with its progress window and desktop, and opens a fresh one over a new
  /// sim of the scenario that keeps its trace.
  void StartDesktop(Scenario scenario) {
    window_.reset();
    session_.reset();
    sim_ = std::make_unique<SimDesktop>(std::move(scenario));
    sim_->KeepTrace(true);
    session_.emplace(SessionParts{sim_.get(), {}, [this](std::u16string_view t) { messages_.emplace_back(t); }});
  }

  /// Creates the progress window on the session's desktop.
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

  Session& session() { return *session_; }
  run::RunState& state() { return session_->run_state(); }

  // Declared in the order they are made: the desktop outlives the session, the session the
  // window.
  std::unique_ptr<SimDesktop> sim_;
  std::vector<std::u16string> messages_;
  std::optional<Session> session_;
  std::unique_ptr<CZelProgDlg> window_;
};

}  // namespace runvex::player::testing
