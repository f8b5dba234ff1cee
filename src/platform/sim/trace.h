// The trace: everything the player does to the sim's desktop, one JSON object per line, each
// stamped with the virtual millisecond ("t") and the operation ("op") before its own fields.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/clock.h"

namespace runvex::platform::sim {

class TraceWriter {
 public:
  /// Keys in the order they are set: "t", "op", then the operation's fields.
  using Record = nlohmann::ordered_json;

  explicit TraceWriter(const VirtualClock& clock);
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  /// Where the lines go (each a JSON object and '\n'); null writes none.
  void SetStream(std::ostream* out);
  /// Keeps every record in memory as well (tests).
  void Keep(bool keep);
  const std::vector<nlohmann::json>& kept() const { return kept_; }

  /// False once the trace has ended or when it goes nowhere: callers build no record then.
  bool active() const { return !ended_ && (out_ != nullptr || keep_); }
  /// A record of `op` at the clock's current millisecond.
  Record Begin(const char* op) const;
  /// Writes one record (callers check active() first). Text that is not UTF-8 is written with
  /// replacement characters rather than refused.
  void Write(const Record& record);
  /// Writes the final `end` record. Later records (and a second end) are not written.
  void End(int32_t code);
  void Flush();

 private:
  const VirtualClock& clock_;
  std::ostream* out_ = nullptr;
  bool keep_ = false;
  bool ended_ = false;
  std::vector<nlohmann::json> kept_;
};

}  // namespace runvex::platform::sim
