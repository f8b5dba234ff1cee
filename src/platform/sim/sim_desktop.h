// The sim backend: an in-memory desktop with a virtual clock. Sleeping advances the clock at
// once and every tick-count read costs 10 µs of virtual time; scheduled happenings (hotkeys,
// windows and pictures that come and go) take effect when the clock passes them. Everything
// the player does to the desktop is written to the trace, one JSON object per line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/desktop.h"

namespace runvex::platform::sim {

/// The desktop a run starts from (the scenario file). Every member has the default the file
/// format gives an absent key.
struct Scenario {
  struct Picture {
    std::vector<uint8_t> bgra;  ///< decoded pixels, rows top to bottom
    int32_t width = 0;
    int32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;
    int64_t from = 0;                 ///< virtual ms
    int64_t until = INT64_MAX;
  };
  struct Window {
    std::u16string title;
    std::u16string class_name;
    bool visible = true;
    bool minimized = false;
    int64_t from = 0;
    int64_t until = INT64_MAX;
  };
  struct Hotkey {
    int64_t at = 0;
    bool stop = true;  ///< false: the pause hotkey
  };

  int32_t width = 1920;
  int32_t height = 1080;
  int32_t bpp = 32;
  uint32_t fill = 0xFFFFFF;  ///< RGB
  std::optional<Rect> work_area;  ///< default: the screen
  Point cursor{0, 0};
  bool swapped_buttons = false;
  int64_t start_time = 1767225600;
  std::vector<Picture> pictures;
  std::vector<Window> windows;  ///< top of the Z order first
  std::vector<Hotkey> hotkeys;
  std::vector<std::pair<uint32_t, uint32_t>> taken_hotkeys;  ///< (vk, package flags 1/2/4)
  std::u16string clipboard;
  std::vector<int32_t> message_box_answers;
  std::vector<std::optional<std::u16string>> input_box_answers;  ///< nullopt: Cancel
  std::vector<std::string> shutdown_dialog_answers;  ///< "cancel", "immediate", "wait"
};

/// Reads a scenario file's text. Unknown keys are ignored; a value of the wrong type or a
/// picture that cannot be read gives nothing and the reason in *error.
std::optional<Scenario> ParseScenario(const std::string& json_text, std::string* error);
/// Reads the file, then ParseScenario; relative picture paths are taken from the scenario's
/// folder.
std::optional<Scenario> LoadScenarioFile(const std::string& path, std::string* error);

class SimDesktop : public Desktop {
 public:
  explicit SimDesktop(Scenario scenario = {});
  ~SimDesktop() override;

  /// Where the trace lines go (each line a JSON object and '\n'); null writes none.
  void SetTraceStream(std::ostream* out);
  /// Keeps every trace object in memory as well (tests).
  void KeepTrace(bool keep);
  const std::vector<nlohmann::json>& trace() const;
  /// Writes the final `end` record.
  void TraceEnd(int32_t code);
  /// What happens when the simulated system accepts a log-off, shutdown or restart: by default
  /// the trace ends with code 0 and the process exits, as it would on a real system.
  void SetSystemExitHandler(std::function<void()> handler);

  /// Virtual milliseconds since the start.
  int64_t virtual_ms() const;

  // Desktop: an override of every operation follows.

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace runvex::platform::sim
