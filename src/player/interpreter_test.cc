/*
 * Plays small event lists built in memory on a simulated desktop and compares what the interpreter
 * showed, waited and left behind. The main instrument is the mark, a comment step whose label
 * RecordingLines picks out of the step line, together with the text of an optional probe that
 * reads a value at that moment. Whole scripts go through PlayRoot, while tests of one step push an
 * invocation and call ExecuteStep, which exposes the jump target. The cases of a fixture test
 * share one session and one recorder, so looping tests clear what the case before them recorded.
 * Play steps point to their sub-script lists without owning them, so those lists must live until
 * the play is over.
 */
#include "player/interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/installation.h"
#include "base/text.h"
#include "desktop/random.h"
#include "events/action_events.h"
#include "events/flow_events.h"
#include "events/step_types.h"
#include "expr/functions.h"
#include "expr/nodes.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "format/package.h"
#include "loader/script_loader.h"
#include "platform/sim/sim_desktop.h"
#include "player/progress_window.h"
#include "player/session.h"
#include "run/run_state.h"

namespace runvex::player {
namespace {

using events::EventList;
using events::EventRef;

// Failure messages go to a narrow stream, so UTF-16 text is converted before it is written there.
std::string U8(std::u16string_view s) { return base::Utf16ToUtf8(s); }

// --- Builders ---

template <class T>
Ref<T> Make(int32_t dly = 0) {
  Ref<T> e = MakeRef<T>();
  // With the default of 0 the status and message tails show nothing, so a tail's text in a test
  // comes from a step that was given a delay on purpose.
  e->DLY = dly;
  return e;
}

// A step that shows its label in the step line (DLY > 0) and does nothing else: the tests see
// where the walk went from the labels shown. The '#' sets them apart from the other steps,
// whose lines show now and then under the refresh rule.
EventRef Mark(std::u16string label) {
  auto c = Make<events::CommentEvent>(1);
  // The step line puts the name after the step number and ": ", so the '#' lands exactly where
  // RecordingLines looks for it.
  c->NAME = u"#" + label;
  return c;
}

void Fill(EventList& list, const std::vector<EventRef>& events) {
  // The list takes counted references, so a test can keep its own Ref to an event and still read
  // or change it after the list is built.
  for (const EventRef& e : events) list.Append(e);
}

std::unique_ptr<EventList> List(const std::vector<EventRef>& events) {
  auto list = std::make_unique<EventList>();
  Fill(*list, events);
  return list;
}

// Builds the loop event alone: the caller has to put a NextEvent right after it in the same list,
// because the Next is the loop's sibling and not part of its body. The defaults give a loop that
// counts from 1 to 3.
Ref<events::ForLoopEvent> Loop(const std::vector<EventRef>& body, int32_t lptp = 0, int32_t to = 3) {
  auto loop = Make<events::ForLoopEvent>();
  loop->LPTP = lptp;
  loop->TO = to;
  Fill(loop->body, body);
  return loop;
}

// A disabled Else: it decides nothing, but the walk still enters its body, which makes it a
// plain container for nesting.
Ref<events::ElseEvent> Block(const std::vector<EventRef>& body) {
  auto block = Make<events::ElseEvent>();
  block->DIS = 1;
  Fill(block->body, body);
  return block;
}

expr::ItemRef Num(double v) { return MakeRef<expr::ExprItem_Num>(v); }
// In this namespace the name Var means this builder and hides the loop-state class of the same
// name from the header.
expr::ItemRef Var(std::u16string name) { return MakeRef<expr::ExprItem_Var>(std::move(name)); }
expr::ItemRef Op(int32_t code, expr::ItemRef l, expr::ItemRef r) {
  return MakeRef<expr::ExprItem_Operator2>(code, std::move(l), std::move(r));
}

// A bare name such as x is stored under the key $x, in the local scope of the current play, which
// is how the probes read it back. A name with its own scope mark, such as @i, keeps that scope.
EventRef SetVar(std::u16string name, expr::ItemRef value) {
  auto e = Make<events::SetVarEvent>();
  e->CODE = MakeRef<expr::ExprItem_SetVar>(Var(std::move(name)), std::move(value));
  return e;
}

// An enabled condition leaves an entry on the condition stack for an Else or EndIf to use, so
// lists that want it popped add an EndIfEvent after this event, as a sibling of it and not inside
// its body.
EventRef IfVar(expr::ItemRef condition, const std::vector<EventRef>& body = {}) {
  auto e = Make<events::IfVarEvent>();
  e->CODE = std::move(condition);
  Fill(e->body, body);
  return e;
}

// Sets the script pointer directly, without the loader. The event does not own the list, and a
// null script stands for a play that was not resolved.
Ref<events::PlayScriptEvent> PlayOf(EventList* script, int32_t dly = 0) {
  auto e = Make<events::PlayScriptEvent>(dly);
  e->subScript = script;
  return e;
}

// --- The progress lines as a test sees them ---

class RecordingLines : public run::ProgressLines {
 public:
  // A null pointer leaves that line as it was, so the step and the status are recorded
  // independently of each other.
  void SetStepAndStatus(const std::u16string* step, const std::u16string* status) override {
    if (step) {
      step_ = *step;
      steps.push_back(*step);
      // For "Step 3: #a" the colon is at 6, the '#' at 8 and the label starts at 9. A line that
      // ends right after ": " compares an empty piece with "#" and is simply not a mark.
      size_t colon = step->find(u": ");
      if (colon != std::u16string::npos && step->compare(colon + 2, 1, u"#") == 0) {
        std::u16string label = step->substr(colon + 3);
        // The probe runs while the step line is being set, so it sees the variables, stack and
        // clock as they are at that point of the play and not as they are after it.
        labels.push_back(probe ? label + probe() : label);
      }
    }
    if (status) {
      status_ = *status;
      // An empty text blanks the line. It becomes the current status but is not recorded, so tests
      // can compare the list with the texts that were really shown.
      if (!status->empty()) statuses.push_back(*status);
    }
  }
  std::u16string StepText() const override { return step_; }
  std::u16string StatusText() const override { return status_; }
  void SetTitle(const std::u16string& text) override { title_ = text; }
  std::u16string Title() const override { return title_; }
  void SetRepeatLine(const std::u16string&) override {}
  void SetVisible(bool) override {}

  std::vector<std::u16string> steps;     ///< every step line shown
  std::vector<std::u16string> labels;    ///< the marks' labels, with the probe's text
  std::vector<std::u16string> statuses;  ///< every non-empty status shown
  // Called once for each mark when it is set. It stays in place until it is replaced, so later
  // cases of the same test use it too.
  std::function<std::u16string()> probe;

 private:
  std::u16string step_, status_, title_;
};

// Reads through the current scopes, so a local key gives the value of the innermost play, or 0
// when that play has not set it.
std::u16string NumberText(std::u16string_view key) {
  return base::NumberToText(expr::GetVariableNumber(key));
}

class InterpreterTest : public ::testing::Test {
 protected:
  InterpreterTest() {
    sim_.KeepTrace(true);
    // The run state holds a plain pointer to the recorder, which therefore has to outlive the
    // session.
    state().progress = &lines_;
  }

  run::RunState& state() { return session_.run_state(); }
  // Plays as the root script and without arguments. The play pushes its own invocation, so a test
  // does not push one first.
  void PlayRoot(const EventList& list) { Play(list, nullptr, 1); }
  std::vector<std::u16string>& labels() { return lines_.labels; }

  platform::sim::SimDesktop sim_;
  RecordingLines lines_;
  std::vector<std::u16string> messages_;
  // Declared last so that it is destroyed first: it holds the address of the desktop, a callback
  // that writes into messages_, and through the run state a pointer to the recorder.
  Session session_{SessionParts{&sim_, {}, [this](std::u16string_view t) { messages_.emplace_back(t); }}};
};

using Labels = std::vector<std::u16string>;

// --- Paths ---

// [A, B{C, D{E}}, F] with B disabled and an empty block G at the end: [A, B, F, G].
struct Tree {
  Tree() {
    // The paths are A [0], B [1], C [1, 0], D [1, 1], E [1, 1, 0], F [2] and G [3]. E is the last
    // event of two bodies at once, which the climbing cases rely on.
    auto d = Block({Mark(u"E")});
    auto b = Block({Mark(u"C"), d});
    b->DIS = 1;
    list = List({Mark(u"A"), b, Mark(u"F"), Block({})});
  }
  std::unique_ptr<EventList> list;
};

// Every step type is played by its executor, registered for its own class; only a comment has
// none, and is passed over.
TEST(StepExecutorsTest, EveryTypeButTheCommentHasItsExecutor) {
  // There is no session in this test, so it registers the executors itself. True means that every
  // executor matched the class of its type.
  EXPECT_TRUE(RegisterStepExecutors());
  size_t played = 0;
  for (const events::StepType* type : events::StepTypeTable()) {
    EXPECT_EQ(type->executor == nullptr, type->id == events::kComment) << type->name;
    played += type->executor != nullptr;
  }
  // The loop alone would also pass on an empty or shortened table, so the number of types with an
  // executor is fixed here. It has to change when a step type is added or removed.
  EXPECT_EQ(played, 39u);
}

TEST(StepPathTest, AdvanceStepWalksInPreOrder) {
  Tree tree;
  struct Case {
    StepPath from;
    StepPath to;
  } cases[] = {
      {{}, {}},
      {{0}, {1}},
      {{1}, {1, 0}},        // a disabled block still descends
      {{1, 0}, {1, 1}},
      {{1, 1}, {1, 1, 0}},
      {{1, 1, 0}, {2}},     // climbs out of two bodies at once
      {{2}, {3}},
      {{3}, {}},            // an empty body is not entered; past the end of the script
      {{1, 5}, {2}},        // a position past the end of a body climbs too
      {{7, 0}, {}},         // under an event that does not exist
      {{-1}, {0}},
  };
  // From [1, 1, 0] the walk drops the last element twice, because neither body has a next event,
  // and then raises 1 to 2. The last case shows that the end marker does not hold its place:
  // advancing [-1] gives [0] and would start the list again, so the end must be recognised before
  // advancing.
  for (const Case& c : cases) {
    StepPath path = c.from;
    AdvanceStep(*tree.list, path);
    EXPECT_EQ(path, c.to) << ::testing::PrintToString(c.from);
  }
}

TEST(StepPathTest, LookupAndFirstStep) {
  Tree tree;
  StepLookup e = LookupStep(*tree.list, {1, 1, 0});
  ASSERT_NE(e.event, nullptr);
  EXPECT_EQ(e.event->NAME, u"#E");
  EXPECT_EQ(e.index, 0);
  // The lookup reports the list that directly holds the event, here the body of D, and the index
  // counts within that list and not within the whole script.
  EXPECT_EQ(e.list, tree.list->at(1)->GetBody()->at(1)->GetBody());

  // These are the ways a path can miss: empty, the end marker, past the end at the top ([4] of
  // four events) or in a body, below an event without children, a negative inner index, and a path
  // wrong from its first element. Each gives a null event.
  for (const StepPath& missing : {StepPath{}, StepPath{-1}, StepPath{4}, StepPath{0, 0}, StepPath{1, 2},
                                  StepPath{1, -1}, StepPath{9, 9, 9}}) {
    StepLookup none = LookupStep(*tree.list, missing);
    EXPECT_EQ(none.event, nullptr) << ::testing::PrintToString(missing);
  }

  // A stale path is replaced as a whole and not extended. For an empty list the result is the
  // empty path, not the end marker.
  StepPath path{5, 5};
  FirstStep(*tree.list, path);
  EXPECT_EQ(path, StepPath{0});
  FirstStep(EventList(), path);
  EXPECT_TRUE(path.empty());
}

TEST(StepPathTest, AdvanceStepIsIterativeOnDeepTrees) {
  // Far deeper than a stored script may nest; the last step climbs out of every level at once.
  constexpr int kDepth = 10000;
  // The outermost block is made here and the loop adds 9999 more, so 10000 blocks lie one inside
  // the other.
  auto root = List({Block({})});
  EventList* body = root->at(0)->GetBody();
  for (int i = 1; i < kDepth; ++i) {
    auto inner = Block({});
    body->Append(inner);
    // The pointer stays valid after inner goes out of scope, because the list it was appended to
    // holds a reference to the block.
    body = inner->GetBody();
  }
  body->Append(Mark(u"leaf"));
  StepPath path{0};
  // Each advance enters one body and adds one 0 to the path. It starts with one element, so after
  // 10000 advances it has 10001 and names the leaf.
  for (int i = 0; i < kDepth; ++i) AdvanceStep(*root, path);
  ASSERT_EQ(path.size(), size_t(kDepth + 1));
  EXPECT_EQ(LookupStep(*root, path).event->NAME, u"#leaf");
  AdvanceStep(*root, path);
  EXPECT_TRUE(path.empty());
}

// --- Loop state ---

TEST(LoopStateTest, KeysKeepNestedPathsApart) {
  Session session;
  EventList list;
  ScriptInvocation& inv = session.interpreter().PushInvocation(&list, nullptr);
  // The paths are chosen to collide if the elements were joined without a separator: [1, 0] and
  // [10] would both give 10, and [1, 10] and [11, 0] would both give 110.
  CreateLoopState(inv, {1, 0});
  CreateLoopState(inv, {10});
  CreateLoopState(inv, {1, 10});
  CreateLoopState(inv, {11, 0});
  for (const char16_t* key : {u"$idx_1_0", u"$startt_1_0", u"$endt_1_0", u"$idx_10", u"$idx_1_10", u"$idx_11_0"}) {
    EXPECT_EQ(inv.loop_counters.count(std::u16string(key)), 1u) << U8(key);
  }
  // Four loops with three entries each: a counter, a start time and an end time.
  EXPECT_EQ(inv.loop_counters.size(), 12u);

  LoopCounter(inv, {1, 0})->SetValue(7);
  LoopCounter(inv, {10})->SetValue(9);
  // CreateLoopState leaves the counter at 1, although a new IntVar holds 0. Changing the counters
  // of [1, 0] and [10] must not show in the other loops.
  EXPECT_EQ(LoopCounter(inv, {1, 10})->GetValue(), 1);
  EXPECT_EQ(LoopCounter(inv, {11, 0})->GetValue(), 1);
  EXPECT_EQ(LoopCounter(inv, {1, 0})->GetValue(), 7);
  // Looking up state does not create it. A loop that was not entered gives null, which callers
  // must check before they use the result.
  EXPECT_EQ(LoopCounter(inv, {5}), nullptr);
  EXPECT_EQ(LoopStart(inv, {5}), nullptr);

  // Creating again resets the counter but keeps the times.
  LoopStart(inv, {1, 0})->time = 1234;
  CreateLoopState(inv, {1, 0});
  EXPECT_EQ(LoopCounter(inv, {1, 0})->GetValue(), 1);
  EXPECT_EQ(LoopStart(inv, {1, 0})->time, 1234);
  EXPECT_EQ(std::u16string(LoopCounter(inv, {1, 0})->TypeNameText()), u"Integer");
  EXPECT_EQ(std::u16string(LoopEnd(inv, {1, 0})->TypeNameText()), u"DateTime");
}

TEST(LoopStateTest, InvocationsCarryLocalScopes) {
  Session session;
  Interpreter& in = session.interpreter();
  EventList list;
  // No play is active yet, so this value lies below every local scope. It is hidden while an
  // invocation is pushed and shows again once the stack is empty.
  expr::SetVariableNumber(u"$x", 1);
  in.PushInvocation(&list, nullptr);
  EXPECT_EQ(expr::GetVariableNumber(u"$x"), 0);  // a fresh local scope
  expr::SetVariableNumber(u"$x", 2);
  ScriptInvocation& second = in.PushInvocation(&list, nullptr);
  EXPECT_EQ(second.position, 1);
  EXPECT_EQ(in.CurrentInvocation(), &second);
  EXPECT_EQ(session.variables().local_depth(), 2u);
  in.PopInvocation();
  EXPECT_EQ(expr::GetVariableNumber(u"$x"), 2);
  in.PushInvocation(&list, nullptr);
  // ClearInvocations takes no interpreter and works on the installed one, which here is the
  // session's. It pops two invocations, and their two local scopes go with them.
  ClearInvocations();
  EXPECT_EQ(in.depth(), 0u);
  EXPECT_EQ(in.CurrentInvocation(), nullptr);
  EXPECT_EQ(session.variables().local_depth(), 0u);
  EXPECT_EQ(expr::GetVariableNumber(u"$x"), 1);
  in.PopInvocation();  // on an empty stack: nothing
  EXPECT_EQ(in.depth(), 0u);
}

// The script-argument functions read the arguments of the innermost play from the run state.
TEST(LoopStateTest, TheRunStateHoldsTheArgumentsOfTheInnermostPlay) {
  Session session;
  run::RunState& run = session.run_state();
  Interpreter& in = session.interpreter();
  EventList list;
  EXPECT_EQ(run.script_arguments, nullptr);
  in.PushInvocation(&list, nullptr);  // the root script: no arguments
  EXPECT_EQ(run.script_arguments, nullptr);
  // One null item is enough, since the test compares only the address of the vector.
  auto args = std::make_shared<std::vector<expr::ItemRef>>(1);
  in.PushInvocation(&list, args);
  EXPECT_EQ(run.script_arguments, args.get());
  // A play without arguments hides those of its caller and does not inherit them. The pop below
  // has to bring the caller's pointer back, since the run state holds a plain pointer and not a
  // share in the vector.
  in.PushInvocation(&list, nullptr);
  EXPECT_EQ(run.script_arguments, nullptr);
  in.PopInvocation();
  EXPECT_EQ(run.script_arguments, args.get());
  in.PopInvocation();
  EXPECT_EQ(run.script_arguments, nullptr);
  in.PopInvocation();
  EXPECT_EQ(run.script_arguments, nullptr);
}

// --- The step frame and the step line ---

TEST_F(InterpreterTest, StepLineNumbersEveryLevel) {
  auto end_if = Make<events::EndIfEvent>(1);  // no label: its description is shown
  // The labelled mark sits at path [2, 0, 4]. The step line counts from 1 at every level, which
  // makes it 3.1.5.
  auto list = List({Mark(u"a"), Mark(u"b"),
                    Block({Block({Mark(u"c"), Mark(u"d"), Mark(u"e"), Mark(u"f"), Mark(u"label")})}), end_if});
  PlayRoot(*list);
  // Stops the test here if too little was shown, because back() on an empty vector is undefined.
  ASSERT_GE(lines_.steps.size(), 2u);
  EXPECT_NE(std::find(lines_.steps.begin(), lines_.steps.end(), u"Step 3.1.5: #label"), lines_.steps.end());
  EXPECT_EQ(lines_.steps.back(), u"Step 4: End If");
  // The EndIf with an empty stack closes nothing and ends like any step.
  EXPECT_EQ(lines_.statuses, Labels{u"Step Complete"});
  EXPECT_EQ(session_.interpreter().depth(), 0u);
}

TEST_F(InterpreterTest, DisabledStepsAndCommentsDoNothing) {
  // The delay of 1000 on both steps makes a step that is wrongly played visible as a status line
  // and as elapsed virtual time, in addition to the stop request.
  auto disabled = Make<events::StopScriptEvent>(1000);
  disabled->DIS = 1;
  auto comment = Make<events::CommentEvent>(1000);
  auto list = List({disabled, comment});
  EventList empty;
  ScriptInvocation& inv = session_.interpreter().PushInvocation(list.get(), nullptr);
  state().step_status_text = u"kept";
  int64_t before = sim_.virtual_ms();
  // Starts with a leftover target, so that the check after the call proves that ExecuteStep clears
  // it even for a step that does nothing.
  StepPath next{9};
  EXPECT_EQ(ExecuteStep({0}, next, inv), 0);
  EXPECT_TRUE(next.empty());
  EXPECT_EQ(ExecuteStep({1}, next, inv), 0);
  EXPECT_EQ(ExecuteStep({7}, next, inv), 0);  // nothing there
  EXPECT_EQ(state().stop_requested, 0);
  EXPECT_EQ(state().step_status_text, u"kept");
  EXPECT_TRUE(lines_.statuses.empty());
  EXPECT_EQ(sim_.virtual_ms(), before);
}

TEST_F(InterpreterTest, ElseAndEndIfFollowTheConditionStack) {
  auto else_full = Make<events::ElseEvent>(5);
  else_full->body.Append(Mark(u"x"));
  auto else_empty = Make<events::ElseEvent>(5);
  auto end_if = Make<events::EndIfEvent>(5);
  auto list = List({else_full, else_empty, end_if});
  struct Case {
    const char* what;
    StepPath path;
    std::vector<int32_t> stack;
    StepPath next;
    std::vector<int32_t> stack_after;
    bool status_shown;
  } cases[] = {
      {"else after true skips its body", {0}, {0, 1}, {1}, {0, 1}, false},
      {"else after false enters its body", {0}, {1, 0}, {}, {1, 0}, true},
      {"else with an empty stack enters its body", {0}, {}, {}, {}, true},
      {"else after true with an empty body", {1}, {1}, {}, {1}, false},
      {"endif pops", {2}, {1, 0}, {}, {1}, true},
      {"endif with an empty stack", {2}, {}, {}, {}, true},
  };
  // The last element of the stack belongs to the innermost condition. With [0, 1] that is true, so
  // the Else at [0] jumps to [1]. The empty Else needs no jump, because its pre-order successor
  // already is the next sibling and an empty target means going on there. Else only reads the
  // entry, and EndIf removes it.
  for (const Case& c : cases) {
    // Drops the invocation of the previous case, so that each case starts with a stack it sets
    // itself.
    ClearInvocations();
    ScriptInvocation& inv = session_.interpreter().PushInvocation(list.get(), nullptr);
    inv.condition_stack = c.stack;
    lines_.statuses.clear();
    StepPath next;
    EXPECT_EQ(ExecuteStep(c.path, next, inv), 0) << c.what;
    EXPECT_EQ(next, c.next) << c.what;
    EXPECT_EQ(inv.condition_stack, c.stack_after) << c.what;
    EXPECT_EQ(!lines_.statuses.empty(), c.status_shown) << c.what;
  }
}

TEST_F(InterpreterTest, FalseConditionWithoutElseGoesToItsEndIf) {
  // The jump has to land on the EndIf and not behind it, because the EndIf removes the entry that
  // the condition pushed. Passing over it would show a depth of 1 at the last mark.
  auto list = List({IfVar(Num(0), {Mark(u"body")}), Make<events::EndIfEvent>(), Mark(u"after")});
  lines_.probe = [] {
    ScriptInvocation* inv = Interpreter::Current().CurrentInvocation();
    return base::Format(u" depth %d", {int(inv->condition_stack.size())});
  };
  PlayRoot(*list);
  EXPECT_EQ(labels(), Labels{u"after depth 0"});
}

TEST_F(InterpreterTest, DisabledConditionRunsItsBodyWithoutAnEntry) {
  // The condition is false, so the body can run only because the disabled step decides nothing and
  // the walk simply enters it. No EndIf follows, and the depth of 0 at the second mark shows that
  // no entry was left behind.
  auto cond = IfVar(Num(0), {Mark(u"body")});
  cond->DIS = 1;
  auto list = List({cond, Mark(u"after")});
  lines_.probe = [] {
    return base::Format(u" %d", {int(Interpreter::Current().CurrentInvocation()->condition_stack.size())});
  };
  PlayRoot(*list);
  EXPECT_EQ(labels(), (Labels{u"body 0", u"after 0"}));
}

TEST_F(InterpreterTest, ZeroDelayStepsRefreshTheStepLineRarely) {
  constexpr int kSteps = 20000;
  std::vector<EventRef> steps;
  for (int i = 0; i < kSteps; ++i) steps.push_back(Make<events::CommentEvent>(0));
  auto list = List(steps);
  int64_t before = sim_.virtual_ms();
  PlayRoot(*list);
  const size_t shown = lines_.steps.size();
  EXPECT_GE(shown, 1u);
  // At most 199 of the 20000 steps may show their line. Without the refresh rule every one of them
  // would.
  EXPECT_LT(shown, size_t(kSteps / 100));
  // Each refreshed zero-delay step is followed by a 10 ms wait: the virtual time spent is at
  // least that, and the steps without a refresh spend nothing but their tick reads.
  EXPECT_GE(sim_.virtual_ms() - before, int64_t(shown) * 10);
}

// --- Loops ---

TEST_F(InterpreterTest, CountLoops) {
  struct Case {
    int32_t to;
    Labels body;
    double index_after;
  } cases[] = {
      {0, {}, 1},  // ends at the first test: the body never runs, the counter stays 1
      {3, {u"b 1", u"b 2", u"b 3"}, 4},
      {-5, {}, 1},
  };
  // With TO 3 the test passes at 1, 2 and 3, and the counter is then raised to 4, where it fails.
  // The index variable keeps that value after the play, so it can be read here even though the
  // local scope of the play is gone.
  for (const Case& c : cases) {
    ClearInvocations();
    lines_.labels.clear();
    lines_.probe = [] { return u" " + NumberText(u"!CurLoopIndex"); };
    auto list = List({Loop({Mark(u"b")}, events::ForLoopEvent::kCount, c.to), Make<events::NextEvent>()});
    PlayRoot(*list);
    EXPECT_EQ(labels(), c.body) << c.to;
    EXPECT_EQ(expr::GetVariableNumber(u"!CurLoopIndex"), c.index_after) << c.to;
  }
}

TEST_F(InterpreterTest, NestedLoopsRestartTheirCountersOnEachEntry) {
  // Both loops write the same index variable, and the probe reads it inside the inner loop. The
  // second outer pass starts at 1 again because the inner loop ended at its own test; a loop left
  // by Exit For behaves differently, as ExitForKeepsTheCounterForTheNextEntry shows.
  auto inner = Loop({Mark(u"in")}, 0, 2);
  auto outer = Loop({inner, Make<events::NextEvent>()}, 0, 2);
  auto list = List({outer, Make<events::NextEvent>()});
  lines_.probe = [] { return u" " + NumberText(u"!CurLoopIndex"); };
  PlayRoot(*list);
  EXPECT_EQ(labels(), (Labels{u"in 1", u"in 2", u"in 1", u"in 2"}));
}

TEST_F(InterpreterTest, VariableLoops) {
  struct Case {
    const char* what;
    int32_t lptp;
    expr::ItemRef first, last;
    Labels body;
    std::u16string after;
  } cases[] = {
      {"inclusive", events::ForLoopEvent::kVarInclusive, Num(1), Num(3), {u"b 1", u"b 2", u"b 3"}, u"after 4"},
      {"exclusive", events::ForLoopEvent::kVarExclusive, Num(1), Num(3), {u"b 1", u"b 2"}, u"after 3"},
      // A stored operator tree is not a number: its NumberValue is 0, so the loop never runs.
      {"operator tree end", events::ForLoopEvent::kVarInclusive, Num(1), Op(expr::kOpAdd, Num(2), Num(3)), {},
       u"after 1"},
      {"no trees", events::ForLoopEvent::kVarInclusive, nullptr, nullptr, {u"b 0"}, u"after 1"},
  };
  for (const Case& c : cases) {
    lines_.labels.clear();
    lines_.probe = [] { return u" " + NumberText(u"$i"); };
    auto loop = Loop({Mark(u"b")}, c.lptp);
    loop->VAR = u"i";
    // A null tree counts as 0, so the case without trees runs from 0 to 0 inclusive: one pass with
    // 0, after which the variable holds 1.
    loop->VAL1 = c.first;
    loop->VAL2 = c.last;
    // The final value is read by a mark behind the loop and not after PlayRoot, because $i is
    // local and its scope is popped when the play returns.
    auto list = List({loop, Make<events::NextEvent>(), Mark(u"after")});
    PlayRoot(*list);
    Labels expected = c.body;
    expected.push_back(c.after);
    EXPECT_EQ(labels(), expected) << c.what;
  }
}

// Each pass reads the variable as the body left it, in the scope its key selects, whether the
// body changed the held number or stored another item.
TEST_F(InterpreterTest, VariableLoopsReadWhatTheBodyLeft) {
  struct Case {
    const char* what;
    std::u16string var;
    expr::ItemRef body_value;  // what the body assigns to the variable
    Labels expected;
  } cases[] = {
      {"counts on from the body's value", u"i", Op(expr::kOpAdd, Var(u"i"), Num(1)),
       {u"b 1", u"b 3", u"b 5", u"after 7"}},
      {"a literal stored by the body", u"i", Num(10), {u"b 1", u"after 11"}},
      {"a repeat-scope variable", u"@i", Op(expr::kOpAdd, Var(u"@i"), Num(1)),
       {u"b 1", u"b 3", u"b 5", u"after 7"}},
  };
  for (const Case& c : cases) {
    lines_.labels.clear();
    // Gives the key under which the loop and the assignment keep the variable, so that one probe
    // serves both local and repeat-scope names.
    const std::u16string key = expr::MakeVariableKey(c.var);
    lines_.probe = [key] { return u" " + NumberText(key); };
    // The mark comes before the assignment, so it shows the value a pass began with. From 1 the
    // body makes 2 and the loop 3, then 4 and 5, then 6 and 7, which is past 5. With the literal,
    // 10 becomes 11 and the loop ends after one pass.
    auto loop = Loop({Mark(u"b"), SetVar(c.var, c.body_value)}, events::ForLoopEvent::kVarInclusive);
    loop->VAR = c.var;
    loop->VAL1 = Num(1);
    loop->VAL2 = Num(5);
    auto list = List({loop, Make<events::NextEvent>(), Mark(u"after")});
    PlayRoot(*list);
    EXPECT_EQ(labels(), c.expected) << c.what;
  }
}

TEST_F(InterpreterTest, WhileLoopEvaluatesItsCondition) {
  auto loop = Loop({Mark(u"b"), SetVar(u"n", Op(expr::kOpAdd, Var(u"n"), Num(1)))}, events::ForLoopEvent::kWhile);
  // The variable n is not set at first and reads as 0. The condition therefore holds for 0, 1 and
  // 2 and fails at 3, and the failing test shows no text.
  loop->CODE = Op(expr::kOpLess, Var(u"n"), Num(3));
  loop->DLY = 1;
  auto list = List({loop, Make<events::NextEvent>()});
  PlayRoot(*list);
  EXPECT_EQ(labels(), (Labels{u"b", u"b", u"b"}));
  EXPECT_EQ(lines_.statuses,
            (Labels{u"While Loop 1", u"While Loop 2", u"While Loop 3"}));
}

TEST_F(InterpreterTest, LoopTextsShowOnlyWithADelay) {
  // With an empty body the pre-order successor of the loop is its Next, so the passes still
  // alternate between the two. The third test, at 3 against a TO of 2, ends the loop without a
  // text.
  auto loop = Loop({}, events::ForLoopEvent::kCount, 2);
  loop->DLY = 20;
  auto silent = Loop({}, events::ForLoopEvent::kCount, 2);
  auto list = List({loop, Make<events::NextEvent>(), silent, Make<events::NextEvent>()});
  PlayRoot(*list);
  EXPECT_EQ(lines_.statuses, (Labels{u"For Loop 1", u"For Loop 2"}));
}

TEST_F(InterpreterTest, TimeLoops) {
  struct Case {
    std::u16string time;
    int passes;
  } cases[] = {
      {u"5", 1},          // no space: duration 0, the first pass always runs
      {u"x second", 1},   // no number
      {u"2 second", 2},   // each pass waits the loop's 1000 ms
      {u"2500 ms", 2},    // whole seconds: 2
      {u"3 sec", 50},     // an unknown unit counts as minutes: ended by the bound in the body
  };
  for (const Case& c : cases) {
    // A fresh clock per case, so that every loop starts on a whole second: the session's
    // desktop gives way to it for the case.
    platform::sim::SimDesktop sim;
    // Makes this desktop the current one for the rest of the case and puts the session's back at
    // the end of the iteration.
    base::Installation<&platform::SetCurrent> desktop(&sim);
    lines_.labels.clear();
    lines_.statuses.clear();
    // The counter n bounds the loop. For "3 sec", taken as 3 minutes, the 180 seconds at one
    // second per pass would allow far more than 50 passes, so Exit For ends it there. The shorter
    // cases end by time long before that.
    auto timed = Loop({Mark(u"b"), SetVar(u"n", Op(expr::kOpAdd, Var(u"n"), Num(1))),
                       IfVar(Op(expr::kOpGreaterEqual, Var(u"n"), Num(50)), {Make<events::ExitForEvent>()}),
                       Make<events::EndIfEvent>()},
                      events::ForLoopEvent::kTime);
    timed->TIME = c.time;
    timed->DLY = 1000;
    auto list = List({timed, Make<events::NextEvent>()});
    // Read before the play starts, as the first status text names the time at which the loop
    // began.
    platform::LocalTime t = sim.ToLocalTime(sim.CalendarTime());
    PlayRoot(*list);
    EXPECT_EQ(std::count(labels().begin(), labels().end(), u"b"), c.passes) << U8(c.time);
    ASSERT_FALSE(lines_.statuses.empty());
    EXPECT_EQ(lines_.statuses.front(),
              base::Format(u"For Loop 1, started at %02d:%02d:%02d", {t.hour, t.minute, t.second}))
        << U8(c.time);
  }
}

TEST_F(InterpreterTest, EndlessLoopEndsByExitFor) {
  // Exit For must land behind the Next and not on it, since the Next would send the walk back for
  // another pass.
  auto list = List({Loop({Mark(u"b"), Make<events::ExitForEvent>(), Mark(u"never")}, 2), Make<events::NextEvent>(),
                    Mark(u"after")});
  PlayRoot(*list);
  EXPECT_EQ(labels(), (Labels{u"b", u"after"}));
}

TEST_F(InterpreterTest, ExitForKeepsTheCounterForTheNextEntry) {
  // The inner loop leaves at its second pass; on the next outer pass it goes on counting.
  auto inner = Loop({Mark(u"in"), SetVar(u"k", Op(expr::kOpAdd, Var(u"k"), Num(1))),
                     IfVar(Op(expr::kOpEqual, Var(u"k"), Num(2)), {Make<events::ExitForEvent>()}),
                     Make<events::EndIfEvent>()},
                    0, 3);
  // The variable k is 2 at the second inner pass, so the loop is left with its counter at 2. The
  // next outer pass resumes there, shows 2 and 3, and ends when the counter reaches 4.
  auto outer = Loop({inner, Make<events::NextEvent>()}, 0, 2);
  auto list = List({outer, Make<events::NextEvent>()});
  lines_.probe = [] { return u" " + NumberText(u"!CurLoopIndex"); };
  PlayRoot(*list);
  EXPECT_EQ(labels(), (Labels{u"in 1", u"in 2", u"in 2", u"in 3"}));
}

TEST_F(InterpreterTest, DisabledLoopRepeatsUntilExitFor) {
  // The Next of a disabled loop still leads back to it, so without this exit in the body the play
  // would not end.
  auto loop = Loop({Mark(u"b"), SetVar(u"n", Op(expr::kOpAdd, Var(u"n"), Num(1))),
                    IfVar(Op(expr::kOpEqual, Var(u"n"), Num(3)), {Make<events::ExitForEvent>()}),
                    Make<events::EndIfEvent>()},
                   0, 0);
  loop->DIS = 1;  // TO 0 would never run it; disabled, it decides nothing
  auto list = List({loop, Make<events::NextEvent>(), Mark(u"after")});
  PlayRoot(*list);
  EXPECT_EQ(labels(), (Labels{u"b", u"b", u"b", u"after"}));
}

TEST_F(InterpreterTest, LoopAsLastEventClimbsOut) {
  // The loop at [0, 1] has no Next and nothing else behind it. When its test fails it has to climb
  // out of the block, from [0, 1] to [1].
  auto list = List({Block({Mark(u"in"), Loop({Mark(u"never")}, 0, 0)}), Mark(u"after")});
  PlayRoot(*list);
  EXPECT_EQ(labels(), (Labels{u"in", u"after"}));
}

TEST_F(InterpreterTest, ContinueGoesToTheNextPass) {
  // Continue lies inside a block at [0, 1, 0], so it has to search outwards through the block to
  // find the loop at [0]. An empty message list shows that the loop was found.
  auto list = List({Loop({Mark(u"b"), Block({Make<events::ContinueEvent>(), Mark(u"never")}), Mark(u"never")}, 0, 2),
                    Make<events::NextEvent>(), Mark(u"after")});
  PlayRoot(*list);
  EXPECT_EQ(labels(), (Labels{u"b", u"b", u"after"}));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(InterpreterTest, ContinueAndExitForWithoutALoop) {
  auto list = List({Block({Make<events::ContinueEvent>(1000)}), Mark(u"a"), Make<events::ExitForEvent>(1000),
                    Mark(u"b")});
  int64_t before = sim_.virtual_ms();
  // For a step that finds no loop the message takes the place of the usual ending, and the walk
  // goes on with the step after it.
  PlayRoot(*list);
  EXPECT_EQ(messages_, (Labels{u"Action Script Error: Invalid Continue For statement.",
                               u"Action Script Error: Invalid Exit For statement."}));
  EXPECT_EQ(labels(), (Labels{u"a", u"b"}));
  EXPECT_TRUE(lines_.statuses.empty());
  EXPECT_LT(sim_.virtual_ms() - before, 1000);  // no wait after the message
}

TEST_F(InterpreterTest, ExitForTargets) {
  auto inner_exit = Make<events::ExitForEvent>();
  auto last_exit = Make<events::ExitForEvent>();
  auto list = List({Loop({inner_exit}), Make<events::NextEvent>(), Mark(u"x"),
                    Block({Loop({last_exit}), Make<events::NextEvent>()})});
  ScriptInvocation& inv = session_.interpreter().PushInvocation(list.get(), nullptr);
  StepPath next;
  // The step at [0, 0] belongs to the loop at [0], whose Next is [1], so the target is [2].
  ExecuteStep({0, 0}, next, inv);
  EXPECT_EQ(next, StepPath{2});
  // The last loop of the script with nothing after its Next: the play ends.
  ExecuteStep({3, 0, 0}, next, inv);
  // An empty target would mean going on to the pre-order successor, so the end of the play needs a
  // marker of its own.
  EXPECT_EQ(next, StepPath{-1});
}

TEST_F(InterpreterTest, NextWithoutItsLoopOnlyEnds) {
  auto list = List({Make<events::NextEvent>(5), Mark(u"m"), Make<events::NextEvent>(5)});
  ScriptInvocation& inv = session_.interpreter().PushInvocation(list.get(), nullptr);
  // The first Next has nothing before it and the second follows a mark. Neither has a loop to
  // repeat, so both must leave the jump target empty and create no loop state.
  for (StepPath path : {StepPath{0}, StepPath{2}}) {
    StepPath next{4};
    EXPECT_EQ(ExecuteStep(path, next, inv), 0);
    EXPECT_TRUE(next.empty());
  }
  EXPECT_TRUE(inv.loop_counters.empty());
  EXPECT_EQ(lines_.statuses, (Labels{u"Step Complete", u"Step Complete"}));
}

// --- Script control ---

TEST_F(InterpreterTest, ExitScriptEndsOnlyTheInnermostPlay) {
  // The exit in the sub-script hides s2 but lets the root go on to its next mark. The exit in the
  // root then ends the root itself.
  auto sub = List({Mark(u"s1"), Make<events::ExitScriptEvent>(), Mark(u"s2")});
  auto root = List({PlayOf(sub.get()), Mark(u"after"), Make<events::ExitScriptEvent>(), Mark(u"never")});
  PlayRoot(*root);
  EXPECT_EQ(labels(), (Labels{u"s1", u"after"}));
  EXPECT_EQ(session_.interpreter().depth(), 0u);
}

TEST_F(InterpreterTest, ResetScriptEndsEveryPlayOfTheRepeat) {
  auto sub = List({Make<events::ResetScriptEvent>(), Mark(u"s2")});
  auto root = List({PlayOf(sub.get()), Mark(u"after")});
  PlayRoot(*root);
  EXPECT_TRUE(labels().empty());
  // The request is still set after both plays have returned, which is how the root learned that it
  // had to end as well. The separate stop flag stays 0, because the run itself goes on.
  EXPECT_EQ(state().repeat_end_requested, 1);
  EXPECT_EQ(state().stop_requested, 0);
  EXPECT_EQ(session_.interpreter().depth(), 0u);
}

TEST_F(InterpreterTest, StopScriptEndsTheRun) {
  auto sub = List({Make<events::StopScriptEvent>(100), Mark(u"s2")});
  auto root = List({PlayOf(sub.get()), Mark(u"after")});
  PlayRoot(*root);
  EXPECT_TRUE(labels().empty());
  EXPECT_EQ(state().stop_requested, 1);
  EXPECT_EQ(lines_.statuses, Labels{u"Step Complete"});  // the tail comes before the stop

  // A play that starts after the stop returns at once; its invocation waits for the teardown.
  PlayRoot(*root);
  EXPECT_TRUE(labels().empty());
  // One invocation is left over from the second play alone. The first play had already popped both
  // of its own.
  EXPECT_EQ(session_.interpreter().depth(), 1u);
  ClearInvocations();
}

TEST_F(InterpreterTest, PlayScriptWaitsAroundAndPassesEvaluatedArguments) {
  auto sub = List({Mark(u"in sub")});
  // The delay is waited once before the sub-script and once after it, so the marks on either side
  // of each wait are at least 1000 ms apart.
  auto play = PlayOf(sub.get(), 1000);
  // Evaluated in order: the add runs first (and gives nothing), so the variable reads 1.
  play->arguments = {MakeRef<expr::ExprItem_AddValue>(Var(u"c"), Num(1)), Var(u"c"), nullptr, Num(7)};
  auto root = List({Mark(u"before"), play, Mark(u"after")});
  std::vector<int64_t> times;
  lines_.probe = [&] {
    // Records the time at which each mark is shown, as the waits can be told apart only while the
    // play is running.
    times.push_back(sim_.virtual_ms());
    ScriptInvocation* inv = Interpreter::Current().CurrentInvocation();
    // A play without arguments has a null pointer here and not an empty vector. Inside the vector,
    // an argument that is null or evaluates to nothing stays in its place as a null item, which
    // the probe prints as "-".
    if (!inv->arguments) return std::u16string(u" none");
    std::u16string out;
    for (const expr::ItemRef& a : *inv->arguments) out += a ? u" " + a->DisplayText() : u" -";
    return out;
  };
  PlayRoot(*root);
  EXPECT_EQ(labels(), (Labels{u"before none", u"in sub - 1 - 7", u"after none"}));
  ASSERT_EQ(times.size(), 3u);
  EXPECT_GE(times[1] - times[0], 1000);
  EXPECT_LT(times[1] - times[0], 1100);
  EXPECT_GE(times[2] - times[1], 1000);
  EXPECT_LT(times[2] - times[1], 1100);
  // The play step's line, shown before it and put back after the sub-script.
  const std::u16string play_line = u"Step 2: " + play->Description();
  EXPECT_EQ(std::count(lines_.steps.begin(), lines_.steps.end(), play_line), 2);
  EXPECT_EQ(lines_.statuses.back(), u"Step Complete");
}

TEST_F(InterpreterTest, PlayScriptWithoutArgumentsPassesNone) {
  auto sub = List({Mark(u"in sub")});
  auto root = List({PlayOf(sub.get()), PlayOf(nullptr)});  // an unresolved play does nothing
  lines_.probe = [] {
    return Interpreter::Current().CurrentInvocation()->arguments ? std::u16string(u" some") : std::u16string(u" none");
  };
  PlayRoot(*root);
  EXPECT_EQ(labels(), Labels{u"in sub none"});
}

TEST_F(InterpreterTest, EveryPlayOfASubScriptStartsItsLoopsAtOne) {
  // Loop state belongs to the invocation and not to the list, so playing the same list again
  // starts with fresh counters.
  auto sub = List({Loop({Mark(u"b")}, 0, 2), Make<events::NextEvent>()});
  auto root = List({PlayOf(sub.get()), PlayOf(sub.get())});
  lines_.probe = [] { return u" " + NumberText(u"!CurLoopIndex"); };
  PlayRoot(*root);
  EXPECT_EQ(labels(), (Labels{u"b 1", u"b 2", u"b 1", u"b 2"}));
}

TEST_F(InterpreterTest, SubScriptsHaveTheirOwnLocals) {
  // The mark comes before the assignment, so it shows what the sub-script finds on entry: 0 and
  // not the caller's 1. The root mark then shows that the 5 did not reach the caller.
  auto sub = List({Mark(u"sub"), SetVar(u"x", Num(5))});
  auto root = List({SetVar(u"x", Num(1)), PlayOf(sub.get()), Mark(u"root")});
  lines_.probe = [] { return u" " + NumberText(u"$x"); };
  PlayRoot(*root);
  EXPECT_EQ(labels(), (Labels{u"sub 0", u"root 1"}));
  EXPECT_EQ(session_.variables().local_depth(), 0u);
}

TEST_F(InterpreterTest, PlayDepthIsBounded) {
  // A script that plays itself: each level shows its mark once, down to the bound.
  auto self = std::make_unique<EventList>();
  // The list has to exist before the step that points to it, which is why it is filled in a second
  // step. As the play step does not own the list, this loop of references leaks nothing.
  Fill(*self, {Mark(u"m"), PlayOf(self.get())});
  size_t deepest = 0;
  lines_.probe = [&] {
    deepest = std::max(deepest, Interpreter::Current().depth());
    return std::u16string();
  };
  lines_.SetTitle(u"root title");
  PlayRoot(*self);
  size_t marks = std::count(labels().begin(), labels().end(), u"m");
  // The plays at depths 1 to 256 each show their mark. The next one is refused and counts as an
  // empty script, and the plays above it then end normally.
  EXPECT_EQ(marks, kMaxPlayDepth);
  EXPECT_EQ(deepest, kMaxPlayDepth);
  EXPECT_EQ(session_.interpreter().depth(), 0u);
  EXPECT_EQ(session_.variables().local_depth(), 0u);
  EXPECT_EQ(lines_.Title(), u"root title");
}

TEST_F(InterpreterTest, SubScriptTitleIsTheFileNameCut) {
  format::PackageWriter writer;
  const std::u16string short_name = u"C:\\scripts\\short.rvs";
  const std::u16string long_name = u"C:\\scripts\\a script name much longer than the line.rvs";
  const std::u16string slashes = u"dir/with/slashes.rvs";
  // Builds a script that acts as a mark when it is played: the name starts with '#', and the delay
  // of 1 makes its step line show. The header chunks come first and the events follow them.
  auto bytes = [](const char16_t* label) {
    // The smallest script file: the magic, 'VER' and one comment event with a name.
    format::ChunkWriter events;
    format::ChunkWriter event;
    event.PutInt(format::Tag("TYPE"), events::kComment);
    event.PutText(format::Tag("NAME"), label);
    event.PutInt(format::Tag("DLY"), 1);
    events.PutContainer(format::kEventTagBase, event);
    format::ChunkWriter file;
    const char magic = 1;
    file.PutRaw(format::Tag("VKR"), &magic, 1);
    file.PutInt(format::Tag("VER"), 51);
    return file.bytes() + events.bytes();
  };
  writer.AddScript(short_name, bytes(u"#short"));
  writer.AddScript(long_name, bytes(u"#long"));
  writer.AddScript(slashes, bytes(u"#slashes"));
  const std::string container = writer.BuildContainer();
  session_.loader().SetPackage(
      format::Package(reinterpret_cast<const uint8_t*>(container.data()), container.size()));

  std::vector<EventRef> steps;
  for (const std::u16string& name : {short_name, long_name, slashes}) {
    auto play = Make<events::PlayScriptEvent>();
    // The step only names its file. ResolveSubScripts below finds the script in the package and
    // connects it, in place of the direct pointer that PlayOf sets.
    play->FILE = name;
    steps.push_back(play);
  }
  steps.push_back(Mark(u"root"));
  auto root = List(steps);
  ASSERT_TRUE(session_.loader().ResolveSubScripts(*root));
  lines_.SetTitle(u"Runvex");
  // Reads the title while the sub-script is playing. A long name is cut to 29 characters and three
  // dots, 32 in all. Only a backslash ends a folder name here, so the name with forward slashes is
  // shown whole. The last mark shows the root's title put back.
  lines_.probe = [this] { return u" | " + lines_.Title(); };
  PlayRoot(*root);
  EXPECT_EQ(labels(), (Labels{u"short | In short.rvs", u"long | In a script name much longer tha...",
                              u"slashes | In dir/with/slashes.rvs", u"root | Runvex"}));
}

TEST_F(InterpreterTest, PlayRandomChoosesByWeight) {
  auto a = List({Mark(u"a")});
  auto b = List({Mark(u"b")});
  auto random = Make<events::PlayRandomEvent>();
  // The weights 1 and 3 split the draws 0 to 3: 0 falls to the first entry, and 1, 2 and 3 fall to
  // the second.
  random->entries = {{u"C:\\x\\a.rvs", 1, a.get()}, {u"C:\\x\\b.rvs", 3, b.get()}};
  random->total_weight = 4;
  auto root = List({random});
  bool saw[2] = {false, false};
  for (uint32_t seed = 1; seed < 40; ++seed) {
    // The first seeding is used to work out the draw in advance, and the second makes the play
    // repeat it. This holds as long as choosing the entry is the first use of the generator in the
    // play.
    desktop::SeedRandom(seed);
    uint32_t r = desktop::Random32() % 4;
    desktop::SeedRandom(seed);
    lines_.labels.clear();
    PlayRoot(*root);
    EXPECT_EQ(labels(), Labels{r == 0 ? u"a" : u"b"}) << "r = " << r;
    saw[r == 0 ? 0 : 1] = true;
  }
  // Guards against seeds that happen to choose the same entry each time, which would leave the
  // other one untested.
  EXPECT_TRUE(saw[0] && saw[1]);
}

TEST_F(InterpreterTest, PlayRandomTexts) {
  auto a = List({Mark(u"a")});
  struct Case {
    const char* what;
    std::vector<events::PlayRandomEvent::Entry> entries;
    int32_t total;
    Labels statuses;
    Labels labels;
  } cases[] = {
      {"nothing to play", {}, 0, {u"Nothing to play!"}, {}},
      {"total above the weights", {{u"a", 1, a.get()}}, 1000, {u"Just do nothing."}, {}},
      {"chosen", {{u"C:\\dir\\a.rvs", 5, a.get()}}, 5, {u"Play \"a.rvs\"", u"Step Complete"}, {u"a"}},
  };
  for (const Case& c : cases) {
    // A fixed seed keeps the outcome repeatable. With a weight of 1 in a total of 1000, other
    // seeds could draw the entry and break the second case.
    desktop::SeedRandom(99);
    auto random = Make<events::PlayRandomEvent>(10);
    random->entries = c.entries;
    random->total_weight = c.total;
    auto root = List({random});
    ScriptInvocation& inv = session_.interpreter().PushInvocation(root.get(), nullptr);
    lines_.statuses.clear();
    lines_.labels.clear();
    StepPath next;
    ExecuteStep({0}, next, inv);
    // The invocation points to the list of this case, so it is popped before that list is
    // destroyed at the end of the iteration.
    session_.interpreter().PopInvocation();
    EXPECT_EQ(lines_.statuses, c.statuses) << c.what;
    EXPECT_EQ(labels(), c.labels) << c.what;
  }
}

TEST(PlayStopTest, StopHotkeyEndsALongWaitAndThePlay) {
  platform::sim::Scenario scenario;
  // The stop key is pressed at 2000 ms of virtual time, in the middle of the 10000 ms wait of the
  // first step.
  scenario.hotkeys.push_back({2000, true});
  platform::sim::SimDesktop sim(scenario);
  Session session(SessionParts{&sim, {}, {}});
  CZelProgDlg progress{ProgressSettings{}};
  progress.Create();
  auto list = List({Make<events::EndIfEvent>(10000), Mark(u"never")});
  Play(*list, nullptr, 1);
  EXPECT_EQ(session.run_state().stop_requested, 1);
  EXPECT_GE(sim.virtual_ms(), 2000);
  EXPECT_LT(sim.virtual_ms(), 2100);  // within a slice of the stop
  // The second step must not even reach its step line, so the play has to notice the stop before
  // it shows the next step.
  EXPECT_EQ(progress.StepText().find(u"#never"), std::u16string::npos);
  progress.Destroy();
}

TEST_F(InterpreterTest, NegativeDelayIsALongWaitThatAStopEnds) {
  // DLY -1 is 2^32 - 1 ms: it counts as a delay (the status is shown) and only a stop ends it.
  auto list = List({Make<events::EndIfEvent>(-1)});
  ScriptInvocation& inv = session_.interpreter().PushInvocation(list.get(), nullptr);
  // Set before the step runs, so the wait ends at once. Otherwise it would last 4294967295 ms of
  // virtual time, nearly 50 days.
  state().stop_requested = 1;
  StepPath next;
  int64_t before = sim_.virtual_ms();
  ExecuteStep({0}, next, inv);
  EXPECT_LT(sim_.virtual_ms() - before, 50);
  EXPECT_EQ(lines_.statuses, Labels{u"Step Complete"});
}

}  // namespace
}  // namespace runvex::player
