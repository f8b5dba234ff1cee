/*
 * Builds one JSON object per operation with Begin and sends it through Write to the stream, to
 * memory or to both, until End closes the trace.
 */
#include "platform/sim/trace.h"

#include <string>

namespace runvex::platform::sim {

TraceWriter::TraceWriter(const VirtualClock& clock) : clock_(clock) {}

void TraceWriter::SetStream(std::ostream* out) { out_ = out; }

void TraceWriter::Keep(bool keep) { keep_ = keep; }

TraceWriter::Record TraceWriter::Begin(const char* op) const {
  Record r;
  r["t"] = clock_.ms();
  r["op"] = op;
  return r;
}

void TraceWriter::Write(const Record& record) {
  std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (out_) {
    *out_ << line << '\n';
    out_->flush();
  }
  // Parsed back from the written line, so kept records hold the replacement characters too.
  if (keep_) kept_.push_back(nlohmann::json::parse(line));
}

void TraceWriter::End(int32_t code) {
  if (active()) {
    Record r = Begin("end");
    r["code"] = code;
    Write(r);
  }
  // Set even when inactive, so a stream attached later stays silent.
  ended_ = true;
}

void TraceWriter::Flush() {
  if (out_) out_->flush();
}

}  // namespace runvex::platform::sim
