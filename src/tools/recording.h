// runvex-record's portable half: the input a recorder observed turned into a script, either one
// PlayRecordEvent of 12-byte records or steps a person could have written (typed text, key
// combinations, clicks, drags, wheel turns and pointer positions).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/observed_input.h"
#include "events/event.h"
#include "events/input_events.h"

namespace runvex::tools {

struct RecordOptions {
  uint32_t stop_vk = 0x71;     ///< F2
  uint32_t stop_flags = 1;     ///< hotkey flags: 1 Shift, 2 Ctrl, 4 Alt (8, extended, is ignored)
  bool clicks_only = false;    ///< keep only the moves that lead to a button or wheel record
  bool keys_as_steps = false;  ///< steps instead of one recorded-input step
};

/// "VK:FLAGS" (decimal or 0x hexadecimal, VK 1 to 255, FLAGS 0 to 15); false when it is not.
bool ParseStopKey(const std::string& text, uint32_t* vk, uint32_t* flags);

class InputRecording {
 public:
  explicit InputRecording(RecordOptions options) : options_(options) {}

  /// Takes the next input; false once the stop key has been pressed (neither it nor anything
  /// after it is recorded).
  bool Add(const base::ObservedInput& input);
  /// Ends the recording at `time_ms`: keys and buttons still held are released there, so that
  /// a replay never leaves one down.
  void Finish(uint32_t time_ms);
  bool stopped() const { return stopped_; }

  /// The records of the recording, delays in milliseconds (--moves applied).
  std::vector<events::InputRecord> Records();
  /// The script: one PlayRecordEvent, or steps with --keys steps.
  events::EventList Script();
  /// What could not be recorded as it was, one line each, each said once.
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  struct Timed {
    events::InputRecord record;
    uint32_t time;
  };
  void Note(const std::string& line);
  void ReleaseHeld(uint32_t time_ms);
  // The records one input gives (none, one, or an Alt code's several), at its time.
  void AppendRecords(const base::ObservedInput& in, std::vector<Timed>& out);
  events::EventList Steps();

  RecordOptions options_;
  std::vector<base::ObservedInput> kept_;
  std::set<uint32_t> keys_down_;     // virtual keys held, as recorded
  std::set<uint32_t> buttons_down_;  // buttons 1 to 3 held
  bool stopped_ = false;
  bool finished_ = false;
  std::set<std::string> said_;
  std::vector<std::string> notes_;
};

/// Writes a script: OUT ending in ".json" as source, any other name as the binary script,
/// through a temporary file beside it renamed over it; with an empty OUT the source goes to
/// `standard_output`. False with the reason in one line.
bool WriteScriptOutput(const events::EventList& list, const std::string& out_path,
                       std::string& standard_output, std::string& error);
/// Replaces a file's contents with the bytes through a temporary file renamed over it, so a
/// reader sees the old file or the new one, never part of one.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace runvex::tools
