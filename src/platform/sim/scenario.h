// The scenario: the desktop a sim run starts from and what happens on it in virtual time, read
// from a JSON file whose keys are all optional.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/geometry.h"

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
    /// Optional `rect` [l, t, r, b], read and checked for older scenarios; nothing asks for it.
    std::optional<Rect> rect;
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
  /// The sim's own files by path ("files" and "file_folder"); without either key the run uses
  /// the installed file system.
  std::optional<std::map<std::u16string, std::string>> files;
};

/// Reads a scenario file's text. Unknown keys are ignored; a value of the wrong type or a
/// picture that cannot be read gives nothing and the reason in *error. Relative picture paths
/// are taken from the current folder.
std::optional<Scenario> ParseScenario(const std::string& json_text, std::string* error);
/// Reads the file, then ParseScenario; relative picture paths are taken from the scenario's
/// folder.
std::optional<Scenario> LoadScenarioFile(const std::string& path, std::string* error);

}  // namespace runvex::platform::sim
