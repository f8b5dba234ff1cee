// The trace writer: the shape of a line, where lines go, the end of the trace, and text that is
// not UTF-8.
#include "platform/sim/trace.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace runvex::platform::sim {
namespace {

using nlohmann::json;

// The virtual millisecond (truncated) first, then the operation, then the fields in the order
// they were set, not sorted.
TEST(SimTraceWriterTest, LinesCarryTheMillisecondThenTheOperationThenTheFieldsAsSet) {
  VirtualClock clock{Scenario{}};
  TraceWriter trace(clock);
  std::ostringstream out;
  trace.SetStream(&out);
  clock.Sleep(15);
  for (int i = 0; i < 199; ++i) clock.TickCount();  // 1.99 ms more
  TraceWriter::Record r = trace.Begin("zeta");
  r["b"] = 1;
  r["a"] = "two";
  trace.Write(r);
  EXPECT_EQ(out.str(), "{\"t\":16,\"op\":\"zeta\",\"b\":1,\"a\":\"two\"}\n");
}

TEST(SimTraceWriterTest, StreamAndMemoryAreIndependent) {
  struct Case {
    bool stream;
    bool keep;
  };
  for (const Case& c :
       {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "stream " << c.stream << ", keep " << c.keep);
    VirtualClock clock{Scenario{}};
    TraceWriter trace(clock);
    std::ostringstream out;
    if (c.stream) trace.SetStream(&out);
    trace.Keep(c.keep);
    EXPECT_EQ(trace.active(), c.stream || c.keep);
    for (const char* op : {"one", "two"}) {
      if (trace.active()) trace.Write(trace.Begin(op));
    }
    EXPECT_EQ(out.str(), c.stream ? "{\"t\":0,\"op\":\"one\"}\n{\"t\":0,\"op\":\"two\"}\n" : "");
    if (c.keep) {
      ASSERT_EQ(trace.kept().size(), 2u);
      EXPECT_EQ(trace.kept()[0], json::parse(R"({"t":0,"op":"one"})"));
      EXPECT_EQ(trace.kept()[1], json::parse(R"({"t":0,"op":"two"})"));
    } else {
      EXPECT_TRUE(trace.kept().empty());
    }
  }
}

TEST(SimTraceWriterTest, EndIsTheLastLineAndComesOnce) {
  VirtualClock clock{Scenario{}};
  TraceWriter trace(clock);
  std::ostringstream out;
  trace.SetStream(&out);
  trace.Keep(true);
  clock.Sleep(1234);
  trace.End(3);
  EXPECT_FALSE(trace.active());
  trace.End(4);
  EXPECT_EQ(out.str(), "{\"t\":1234,\"op\":\"end\",\"code\":3}\n");
  ASSERT_EQ(trace.kept().size(), 1u);
  EXPECT_EQ(trace.kept()[0]["code"], 3);
}

// Bytes that are not UTF-8 must not make the writer throw in the middle of a run: they are
// written as replacement characters.
TEST(SimTraceWriterTest, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
  VirtualClock clock{Scenario{}};
  TraceWriter trace(clock);
  std::ostringstream out;
  trace.SetStream(&out);
  trace.Keep(true);
  TraceWriter::Record r = trace.Begin("clipboard");
  r["text"] = std::string("a\xFF" "b");
  trace.Write(r);
  EXPECT_EQ(out.str(), "{\"t\":0,\"op\":\"clipboard\",\"text\":\"a\xEF\xBF\xBD" "b\"}\n");
  ASSERT_EQ(trace.kept().size(), 1u);
  EXPECT_EQ(trace.kept()[0]["text"], "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace runvex::platform::sim
