/*
 * Checks the walk order and the step numbers on trees built in code. Leaf and Block make the
 * trees, and Walk flattens a whole walk into "label@step" strings, so one comparison covers both
 * the order and the numbering. The tests for skipping a body and for deep nesting drive the walker
 * directly instead.
 */
#include "events/walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "events/flow_events.h"

namespace runvex::events {
namespace {

// Builds trees in code: a comment is a leaf named by its text, a loop holds the given body.
EventRef Leaf(const char16_t* name) {
  auto e = MakeRef<CommentEvent>();
  e->CMT = name;
  return e;
}

EventRef Block(const char16_t* name, std::vector<EventRef> body) {
  auto e = MakeRef<ForLoopEvent>();
  e->NAME = name;
  for (auto& b : body) e->body.Append(std::move(b));
  return e;
}

// A comment is known by its text and any other event by its NAME, matching where Leaf and Block
// put the label.
std::string Label(const Event& e) {
  if (auto* c = dynamic_cast<const CommentEvent*>(&e)) return base::Utf16ToUtf8(c->CMT);
  return base::Utf16ToUtf8(e.NAME);
}

// "label@step" for every event in walk order.
std::vector<std::string> Walk(const EventList& list) {
  std::vector<std::string> out;
  for (EventWalk w(list); !w.done(); w.Next())
    out.push_back(Label(*w.event()) + "@" + base::Utf16ToUtf8(StepNumberText(w.path())));
  return out;
}

TEST(EventWalk, PreOrderWithStepNumbers) {
  struct Case {
    const char* what;
    std::vector<EventRef> events;
    std::vector<std::string> expected;
  };
  Case cases[] = {
      {"empty list", {}, {}},
      {"flat", {Leaf(u"a"), Leaf(u"b")}, {"a@1", "b@2"}},
      {"empty body is a leaf", {Block(u"L", {}), Leaf(u"b")}, {"L@1", "b@2"}},
      {"body, then the events after its owner",
       {Leaf(u"a"), Block(u"L", {Leaf(u"x"), Leaf(u"y")}), Leaf(u"b")},
       {"a@1", "L@2", "x@2.1", "y@2.2", "b@3"}},
      {"several bodies end together",
       {Block(u"L1", {Leaf(u"x"), Block(u"L2", {Block(u"L3", {Leaf(u"deep")})})}), Leaf(u"after")},
       {"L1@1", "x@1.1", "L2@1.2", "L3@1.2.1", "deep@1.2.1.1", "after@2"}},
      {"nested body at the very end",
       {Block(u"L1", {Block(u"L2", {Leaf(u"z")})})},
       {"L1@1", "L2@1.1", "z@1.1.1"}},
  };
  for (Case& c : cases) {
    EventList list;
    for (auto& e : c.events) list.Append(std::move(e));
    EXPECT_EQ(Walk(list), c.expected) << c.what;
  }
}

TEST(EventWalk, StepNumbersCountPastNine) {
  EventList list;
  for (int i = 0; i < 12; ++i) list.Append(Leaf(u"n"));
  std::vector<EventRef> inner;
  for (int i = 0; i < 10; ++i) inner.push_back(Leaf(u"i"));
  // Twelve leaves take steps 1 to 12, so the block is 13 and its children are 13.1 to 13.10: 12 +
  // 1 + 10 = 23 events.
  list.Append(Block(u"L", std::move(inner)));
  auto steps = Walk(list);
  ASSERT_EQ(steps.size(), 23u);
  EXPECT_EQ(steps[11], "n@12");
  EXPECT_EQ(steps[22], "i@13.10");
}

TEST(EventWalk, SkipBodyGoesOnAfterTheBlock) {
  EventList list;
  list.Append(Block(u"L", {Leaf(u"x")}));
  list.Append(Leaf(u"b"));
  EventWalk w(list);
  EXPECT_EQ(w.depth(), 0u);
  // The walk stands on L here; Next would have entered the body and given x.
  w.SkipBody();
  ASSERT_FALSE(w.done());
  EXPECT_EQ(Label(*w.event()), "b");
  w.Next();
  EXPECT_TRUE(w.done());
  w.Next();  // past the end stays done
  EXPECT_TRUE(w.done());
}

TEST(EventWalk, DeepNesting) {
  // Built in code, deeper than any readable script: the walk keeps its place on the heap.
  constexpr int kDepth = 2000;
  EventRef inner = Leaf(u"leaf");
  // Each pass wraps the result of the one before, which puts the leaf under 2000 blocks, at depth
  // 2000.
  for (int i = 0; i < kDepth; ++i) inner = Block(u"L", {inner});
  EventList list;
  list.Append(inner);
  list.Append(Leaf(u"after"));
  EventWalk w(list);
  size_t count = 0, max_depth = 0;
  std::string last;
  for (; !w.done(); w.Next()) {
    ++count;
    max_depth = std::max(max_depth, w.depth());
    last = Label(*w.event());
  }
  // The 2000 blocks, the leaf inside them and the one after.
  EXPECT_EQ(count, static_cast<size_t>(kDepth + 2));
  EXPECT_EQ(max_depth, static_cast<size_t>(kDepth));
  EXPECT_EQ(last, "after");
}

}  // namespace
}  // namespace runvex::events
