#include "player/interpreter.h"

#include <algorithm>
#include <iterator>
#include <typeinfo>

#include "base/app_message.h"
#include "base/format.h"
#include "base/installation.h"
#include "base/scan.h"
#include "base/text.h"
#include "desktop/random.h"
#include "events/flow_events.h"
#include "expr/secrets.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "loader/script_loader.h"
#include "platform/desktop.h"
#include "run/run_state.h"

namespace runvex::player {
namespace {

Interpreter* g_interpreter = nullptr;

constexpr std::u16string_view kCurLoopIndexKey = u"!CurLoopIndex";
constexpr std::u16string_view kInvalidContinue = u"Action Script Error: Invalid Continue For statement.";
constexpr std::u16string_view kInvalidExitFor = u"Action Script Error: Invalid Exit For statement.";

// A negative stored delay reads as a very long wait that only a stop request ends.
inline uint32_t DelayOf(const events::Event& event) { return uint32_t(event.DLY); }

// Index arithmetic wraps at 32 bits, as on Windows, instead of overflowing.
inline int32_t AddIndex(int32_t index, int32_t delta) { return int32_t(uint32_t(index) + uint32_t(delta)); }

inline bool ValidIndex(const events::EventList* list, int32_t index) {
  return list != nullptr && index >= 0 && size_t(index) < list->size();
}

// The list that each element of `path` indexes (null where the walk found none), into a buffer
// reused across calls so that stepping does not allocate. The buffer is process-wide, not the
// session's, because paths are walked without a session too (AdvanceStep is a function of a list
// and a path); it holds nothing between calls: each call clears it, and what it gives back is
// used before the next.
const std::vector<const events::EventList*>& ListsAlong(const events::EventList& root, const StepPath& path) {
  static std::vector<const events::EventList*> lists;
  lists.clear();
  const events::EventList* list = &root;
  for (int32_t index : path) {
    lists.push_back(list);
    if (list == nullptr) continue;
    list = ValidIndex(list, index) ? list->at(size_t(index))->GetBody() : nullptr;
  }
  return lists;
}

// Whether the step opens a loop (its loop state is made before the play, its Next counts it).
inline bool OpensLoop(const events::Event& event) {
  const events::StepType* type = events::FindStepType(event.TYPE);
  return type != nullptr && type->block == events::Block::kOpensLoop;
}

// AdvanceStep from a position already looked up. When the step after it was found on the way
// (always, unless `at` found no step), its lookup is put in `found` (which may be `at`) and the
// answer is true.
bool AdvanceFrom(const events::EventList& list, StepPath& path, const StepLookup& at,
                 StepLookup* found = nullptr);

// The file name of a stored script path: the part after the last backslash (the stored paths
// are Windows paths).
std::u16string_view AfterLastBackslash(const std::u16string& path) {
  size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string_view(path) : std::u16string_view(path).substr(slash + 1);
}

// "In <file name>" for the title line, the whole text cut to 32 characters with "..." after a cut.
std::u16string InTitle(const std::u16string& path) {
  std::u16string title = base::Format(u"In %s", {AfterLastBackslash(path)});
  if (title.size() > 32) {
    title.resize(32);
    title += u"...";
  }
  return title;
}

// "Step 3.1.5: label".
void BuildStepLine(std::u16string& out, const StepPath& path, const events::Event& event) {
  out.assign(u"Step ");
  for (size_t i = 0; i < path.size(); ++i) {
    if (i > 0) out.push_back(u'.');
    base::AppendDecimal(out, AddIndex(path[i], 1));
  }
  out.append(u": ");
  if (!event.NAME.empty()) {
    out.append(event.NAME);
  } else {
    expr::ScopedSecretMask mask;
    out.append(event.Description());
  }
}

// Stores a number into a variable, reusing the held number when nothing else holds it: the
// loop index is written on every pass, and a fresh item each time would cost an allocation.
// `slot` is the caller's, for its one key.
void StoreNumber(std::u16string_view key, double value, expr::VariableSlot& slot) {
  expr::VariableStore& store = expr::VariableStore::Current();
  if (expr::ItemRef* entry = store.FindEntry(key, slot)) {
    expr::ExprItem* item = entry->get();
    if (item && item->ref_count() == 1 && typeid(*item) == typeid(expr::ExprItem_Num)) {
      static_cast<expr::ExprItem_Num*>(item)->set_value(value);
      return;
    }
  }
  store.SetVariableNumber(key, value);
}

// The duration of a time loop in milliseconds: "number unit"; no space or no number gives 0.
uint32_t LoopDurationMs(const std::u16string& time) {
  size_t space = time.find(u' ');
  if (space == std::u16string::npos) return 0;
  std::optional<int32_t> amount = base::ScanInt(std::u16string_view(time).substr(0, space));
  if (!amount) return 0;
  std::u16string unit = base::ToLowerAscii(std::u16string_view(time).substr(space + 1));
  uint32_t factor = 60000;
  if (unit == u"ms") {
    factor = 1;
  } else if (unit == u"second") {
    factor = 1000;
  } else if (unit == u"minute") {
    factor = 60000;
  } else if (unit == u"hour") {
    factor = 3600000;
  }
  // 32-bit arithmetic, wrapping as it does on Windows.
  return uint32_t(*amount) * factor;
}

// Paths are short: compared in place, not through a call of memcmp.
inline bool SamePath(const StepPath& a, const StepPath& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The cache entry of the loop event at `path` in the invocation's small cache, its counter
// found: the loop test and Next need it on every pass.
ScriptInvocation::CounterCacheEntry& CacheEntryOf(ScriptInvocation& invocation, const events::Event& loop,
                                                  const StepPath& path) {
  ScriptInvocation::CounterCacheEntry& entry =
      invocation.counter_cache[(reinterpret_cast<uintptr_t>(&loop) >> 4) % invocation.counter_cache.size()];
  if (entry.loop == &loop && SamePath(entry.path, path)) return entry;
  IntVar* counter = LoopCounter(invocation, path);
  if (counter == nullptr) {
    // Only a list played outside Play (or a path it never walked) lacks its loop state.
    CreateLoopState(invocation, path);
    counter = LoopCounter(invocation, path);
  }
  entry = {};
  entry.loop = &loop;
  entry.path = path;
  entry.counter = counter;
  return entry;
}

IntVar& CounterOf(ScriptInvocation& invocation, const events::Event& loop, const StepPath& path) {
  return *CacheEntryOf(invocation, loop, path).counter;
}

// The nearest ForLoopEvent that encloses `path`, as its path in `loop`; false when the path
// runs empty or a lookup finds nothing first.
bool EnclosingLoop(const events::EventList& list, const StepPath& path, StepPath& loop) {
  loop = path;
  while (!loop.empty()) {
    loop.pop_back();
    if (loop.empty()) return false;
    events::Event* event = LookupStep(list, loop).event;
    if (event == nullptr) return false;
    if (OpensLoop(*event)) return true;
  }
  return false;
}

// The loop test; true when the loop goes on. Shows the loop text when it does and DLY > 0.
bool LoopContinues(events::ForLoopEvent& loop, ScriptInvocation& invocation, const StepPath& path, int32_t count) {
  using Kind = events::ForLoopEvent::Kind;
  switch (loop.LPTP) {
    case Kind::kCount:
      return count <= loop.TO;
    case Kind::kTime: {
      TimeVar* start = LoopStart(invocation, path);
      TimeVar* end = LoopEnd(invocation, path);
      if (start == nullptr || end == nullptr) {
        CreateLoopState(invocation, path);
        start = LoopStart(invocation, path);
        end = LoopEnd(invocation, path);
      }
      int64_t now = platform::Current().CalendarTime();
      if (count == 1) {
        start->time = int32_t(now);
        end->time = int32_t(uint32_t(start->time) + LoopDurationMs(loop.TIME) / 1000u);
        return true;
      }
      return now < int64_t(end->time);
    }
    case Kind::kWhile: {
      expr::ItemRef result = expr::ValueOf(loop.CODE.get());
      return expr::TruthOf(result.get());
    }
    case Kind::kVarInclusive:
    case Kind::kVarExclusive: {
      // The start value first: evaluating it may run anything, the cache entry is read after.
      const double start = count == 1 ? expr::NumberOf(loop.VAL1.get()) : 0;
      ScriptInvocation::CounterCacheEntry& entry = CacheEntryOf(invocation, loop, path);
      if (!entry.var_key_built) {
        entry.var_key = expr::MakeVariableKey(loop.VAR);
        entry.var_key_built = true;
      }
      const std::u16string_view key = entry.var_key;
      expr::VariableStore& store = expr::VariableStore::Current();
      auto number = [&] {
        const expr::ItemRef* held = store.FindEntry(key, entry.var_slot);
        return held ? expr::NumberOf(held->get()) : 0.0;
      };
      StoreNumber(key, count == 1 ? start : number() + 1, entry.var_slot);
      int32_t cur = expr::TruncToInt32(number());
      double last = expr::NumberOf(loop.VAL2.get());
      if (loop.LPTP == Kind::kVarExclusive) last -= 1.0;
      return cur <= expr::TruncToInt32(last);
    }
    default:
      return true;
  }
}

void ShowLoopText(events::ForLoopEvent& loop, ScriptInvocation& invocation, const StepPath& path, int32_t count) {
  if (loop.LPTP == events::ForLoopEvent::kTime) {
    TimeVar* start = LoopStart(invocation, path);
    platform::LocalTime t = platform::Current().ToLocalTime(start ? start->time : 0);
    run::ShowStatus(base::Format(u"For Loop %d, started at %02d:%02d:%02d", {count, t.hour, t.minute, t.second}));
  } else if (loop.LPTP == events::ForLoopEvent::kWhile) {
    run::ShowStatus(base::Format(u"While Loop %d", {count}));
  } else {
    run::ShowStatus(base::Format(u"For Loop %d", {count}));
  }
}

int32_t PlayForLoop(events::ForLoopEvent& loop, events::StepFrame& f) {
  const StepPath& path = f.path;
  StepPath& next = f.next;
  ScriptInvocation& invocation = f.invocation;
  IntVar& counter = CounterOf(invocation, loop, path);
  int32_t count = counter.GetValue();
  StoreNumber(kCurLoopIndexKey, count, invocation.loop_index_slot);
  if (LoopContinues(loop, invocation, path, count)) {
    if (DelayOf(loop) > 0) ShowLoopText(loop, invocation, path, count);
    run::PlaybackWait(DelayOf(loop));
    return 0;
  }
  counter.SetValue(1);
  next = path;
  next.back() = AddIndex(next.back(), 2);  // past the loop event and its NextEvent
  return 0;
}

int32_t PlayNext(events::NextEvent& event, events::StepFrame& f) {
  const StepPath& path = f.path;
  StepPath& next = f.next;
  ScriptInvocation& invocation = f.invocation;
  // A Next without its loop just before it is outside what the data allows; it then closes
  // nothing and the walk goes on, so no counter of another loop is touched.
  int32_t index = path.back();
  if (index > 0) {
    next = path;
    next.back() = index - 1;
    events::Event* loop = LookupStep(*invocation.list, next).event;
    if (loop != nullptr && OpensLoop(*loop)) {
      CounterOf(invocation, *loop, next).Increment();
    } else {
      next.clear();
    }
  }
  StatusTail(event);
  return 0;
}

// The before and after part shared by the play steps: the sub-script between two waits, the
// step line put back afterwards.
void PlayBetweenWaits(const events::Event& event, const events::EventList* script,
                      std::shared_ptr<std::vector<expr::ItemRef>> arguments) {
  std::u16string step_text = run::GetStepText();
  if (script != nullptr) Play(*script, std::move(arguments), 0);
  if (DelayOf(event) > 0) {
    run::ShowStep(step_text);
    run::ShowStatus(run::RunState::Current().step_status_text);
  }
  run::PlaybackWait(DelayOf(event));
}

int32_t ExecutePlayScript(events::PlayScriptEvent& play) {
  run::PlaybackWait(DelayOf(play));
  std::shared_ptr<std::vector<expr::ItemRef>> arguments;
  if (!play.arguments.empty()) {
    arguments = std::make_shared<std::vector<expr::ItemRef>>();
    arguments->reserve(play.arguments.size());
    for (const expr::ItemRef& tree : play.arguments) arguments->push_back(expr::ValueOf(tree.get()));
  }
  PlayBetweenWaits(play, play.subScript, std::move(arguments));
  return 0;
}

int32_t ExecutePlayRandom(events::PlayRandomEvent& play) {
  if (play.total_weight == 0) {
    MessageTail(play, u"Nothing to play!");
    return 0;
  }
  uint32_t r = desktop::Random32() % uint32_t(play.total_weight);
  const events::PlayRandomEvent::Entry* chosen = nullptr;
  uint32_t sum = 0;
  for (const events::PlayRandomEvent::Entry& entry : play.entries) {
    uint32_t weight = uint32_t(entry.weight);
    if (sum <= r && r < sum + weight) {
      chosen = &entry;
      break;
    }
    sum += weight;
  }
  if (chosen == nullptr) {
    MessageTail(play, u"Just do nothing.");
    return 0;
  }
  if (DelayOf(play) > 0) run::ShowStatus(base::Format(u"Play \"%s\"", {AfterLastBackslash(chosen->path)}));
  run::PlaybackWait(DelayOf(play));
  PlayBetweenWaits(play, chosen->list, nullptr);
  return 0;
}

// --- The block-structure and script steps ---

int32_t PlayElse(events::ElseEvent& event, events::StepFrame& f) {
  // An Else without a condition before it has nothing to read; it then runs its branch, as
  // after a false condition, and the stack is left as it is.
  bool condition_held = !f.invocation.condition_stack.empty() && f.invocation.condition_stack.back() == 1;
  if (condition_held) {
    const events::EventList* body = event.GetBody();
    if (body != nullptr && !body->empty()) {
      f.next = f.path;
      f.next.back() = AddIndex(f.next.back(), 1);
    }
    return 0;
  }
  StatusTail(event);
  return 0;
}

void PlayEndIf(events::EndIfEvent& event, events::StepFrame& f) {
  // An EndIf with an empty stack closes nothing; it only ends like any step.
  if (!f.invocation.condition_stack.empty()) f.invocation.condition_stack.pop_back();
  StatusTail(event);
}

// Continue and Exit For: a jump to the innermost loop's Next, or past it.
void LeaveLoopPass(const events::Event& event, events::StepFrame& f, bool exit) {
  StepPath loop;
  if (!EnclosingLoop(*f.invocation.list, f.path, loop)) {
    base::ShowAppMessage(exit ? kInvalidExitFor : kInvalidContinue);
    return;
  }
  loop.back() = AddIndex(loop.back(), 1);  // the loop's NextEvent
  if (exit) {
    AdvanceStep(*f.invocation.list, loop);
    if (loop.empty()) loop.push_back(-1);
  }
  f.next = std::move(loop);
  StatusTail(event);
}

void PlayContinue(events::ContinueEvent& event, events::StepFrame& f) { LeaveLoopPass(event, f, false); }

void PlayExitFor(events::ExitForEvent& event, events::StepFrame& f) { LeaveLoopPass(event, f, true); }

void PlayResetScript(events::ResetScriptEvent& event) {
  run::RunState::Current().repeat_end_requested = 1;
  StatusTail(event);
}

void PlayStopScript(events::StopScriptEvent& event) {
  StatusTail(event);
  run::RunState::Current().stop_requested = 1;
}

int32_t PlayExitScript(events::ExitScriptEvent& event) {
  StatusTail(event);
  return -1;
}

bool RegisterFlowExecutors() {
  using namespace events;
  // Every one is registered, whatever an earlier one gave.
  const bool registered[] = {
      PlayStepsWith<ElseEvent, PlayElse>(),
      PlayStepsWith<EndIfEvent, PlayEndIf>(),
      PlayStepsWith<ForLoopEvent, PlayForLoop>(),
      PlayStepsWith<NextEvent, PlayNext>(),
      PlayStepsWith<ContinueEvent, PlayContinue>(),
      PlayStepsWith<ExitForEvent, PlayExitFor>(),
      PlayStepsWith<PlayScriptEvent, ExecutePlayScript>(),
      PlayStepsWith<PlayRandomEvent, ExecutePlayRandom>(),
      PlayStepsWith<ResetScriptEvent, PlayResetScript>(),
      PlayStepsWith<StopScriptEvent, PlayStopScript>(),
      PlayStepsWith<ExitScriptEvent, PlayExitScript>(),
  };
  return std::all_of(std::begin(registered), std::end(registered), [](bool ok) { return ok; });
}

// The executors are functions of the program, registered once for every session: before the
// first step a play or ExecuteStep runs.
void RegisterExecutorsOnce() {
  static const bool registered = RegisterStepExecutors();
  (void)registered;
}

// The step frame after the lookup: `event` is the event at `path`; the executors registered.
inline int32_t ExecuteEvent(events::Event& event, const StepPath& path, StepPath& next,
                            ScriptInvocation& invocation, run::RunState& state) {
  next.clear();
  const events::StepType* type = events::FindStepType(event.TYPE);
  if (event.DIS != 0 || type == nullptr || type->executor == nullptr) return 0;
  // Usually the text is already this one: neither copied nor compared then.
  state.step_status_text.SetComplete();
  events::StepFrame frame{path, next, invocation};
  return type->executor(event, frame);
}

}  // namespace

bool RegisterStepExecutors() {
  const bool flow = RegisterFlowExecutors();
  const bool actions = RegisterActionExecutors();
  return flow && actions;
}

// --- The step tails ---

void StatusTail(const events::Event& event) {
  uint32_t dly = DelayOf(event);
  if (dly > 0) run::ShowStatus(run::RunState::Current().step_status_text);
  run::PlaybackWait(dly);
}

void MessageTail(const events::Event& event, const std::u16string& message) {
  uint32_t dly = DelayOf(event);
  if (dly > 0) run::ShowStatus(message);
  run::PlaybackWait(dly);
}

void WaitTail(const events::Event& event) { run::PlaybackWait(DelayOf(event)); }

// --- Paths ---

void FirstStep(const events::EventList& list, StepPath& path) {
  path.clear();
  if (!list.empty()) path.push_back(0);
}

StepLookup LookupStep(const events::EventList& list, const StepPath& path) {
  StepLookup result;
  if (path.empty()) return result;
  const events::EventList* current = &list;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    if (!ValidIndex(current, path[i])) return result;
    current = current->at(size_t(path[i]))->GetBody();
    if (current == nullptr) return result;
  }
  int32_t last = path.back();
  if (!ValidIndex(current, last)) return result;
  result.event = current->at(size_t(last));
  result.list = current;
  result.index = last;
  return result;
}

void AdvanceStep(const events::EventList& list, StepPath& path) {
  if (path.empty()) return;
  StepLookup at = LookupStep(list, path);
  AdvanceFrom(list, path, at);
}

namespace {

bool AdvanceFrom(const events::EventList& list, StepPath& path, const StepLookup& at, StepLookup* found) {
  if (at.event != nullptr) {
    const events::EventList* body = at.event->GetBody();
    if (body != nullptr && !body->empty()) {
      path.push_back(0);
      if (found) *found = StepLookup{body->at(0), body, 0};
      return true;
    }
    // The common case: the next sibling in the same list.
    const int32_t sibling = AddIndex(path.back(), 1);
    if (ValidIndex(at.list, sibling)) {
      path.back() = sibling;
      if (found) *found = StepLookup{at.list->at(size_t(sibling)), at.list, sibling};
      return true;
    }
    // Past the end of its list: the step after the block that holds it, or further out. Paths
    // are short, so each level's list is walked to from the root.
    path.pop_back();
    while (!path.empty()) {
      const size_t depth = path.size() - 1;
      const events::EventList* holder = &list;
      for (size_t i = 0; i < depth && holder != nullptr; ++i) {
        holder = ValidIndex(holder, path[i]) ? holder->at(size_t(path[i]))->GetBody() : nullptr;
      }
      const int32_t next = AddIndex(path[depth], 1);
      path[depth] = next;
      if (ValidIndex(holder, next)) {
        if (found) *found = StepLookup{holder->at(size_t(next)), holder, next};
        return true;
      }
      path.pop_back();
    }
    return false;
  }
  const std::vector<const events::EventList*>& lists = ListsAlong(list, path);
  while (!path.empty()) {
    size_t depth = path.size() - 1;
    path[depth] = AddIndex(path[depth], 1);
    if (ValidIndex(lists[depth], path[depth])) return false;
    path.pop_back();
  }
  return false;
}

}  // namespace

// --- The invocation stack ---

Interpreter::~Interpreter() {
  while (!stack_.empty()) PopInvocation();
}

Interpreter& Interpreter::Current() { return base::InstalledOrStop(g_interpreter, "interpreter"); }

Interpreter* Interpreter::SetCurrent(Interpreter* interpreter) { return std::exchange(g_interpreter, interpreter); }

ScriptInvocation* Interpreter::CurrentInvocation() { return stack_.empty() ? nullptr : stack_.back().get(); }

ScriptInvocation& Interpreter::PushInvocation(const events::EventList* list,
                                              std::shared_ptr<std::vector<expr::ItemRef>> arguments) {
  auto invocation = std::make_unique<ScriptInvocation>();
  invocation->position = int32_t(stack_.size());
  invocation->list = list;
  invocation->arguments = std::move(arguments);
  expr::VariableStore::Current().PushLocalScope();
  run::RunState::Current().script_arguments = invocation->arguments.get();
  stack_.push_back(std::move(invocation));
  return *stack_.back();
}

void Interpreter::PopInvocation() {
  if (stack_.empty()) return;
  stack_.pop_back();
  run::RunState::Current().script_arguments = stack_.empty() ? nullptr : stack_.back()->arguments.get();
  expr::VariableStore& store = expr::VariableStore::Current();
  if (store.local_depth() > 0) store.PopLocalScope();
}

// --- Playing ---

void Play(const events::EventList& list, std::shared_ptr<std::vector<expr::ItemRef>> arguments,
          int32_t is_root) {
  Interpreter& interpreter = Interpreter::Current();
  // A script that plays itself, directly or through others, would otherwise nest without end.
  if (interpreter.depth() >= kMaxPlayDepth) return;
  run::RunState& state = run::RunState::Current();

  std::u16string saved_title;
  if (!is_root) {
    saved_title = run::GetTitle();
    if (const std::u16string* path = loader::ScriptLoader::Current().PathOf(&list)) run::SetTitle(InTitle(*path));
  }

  const size_t own_depth = interpreter.depth();
  ScriptInvocation& invocation = interpreter.PushInvocation(&list, std::move(arguments));
  if (state.stop_requested) return;  // the run teardown empties the stack

  StepPath path;
  // AdvanceStep's walk, with each step looked up once.
  StepLookup at;
  for (FirstStep(list, path); !path.empty(); AdvanceFrom(list, path, at)) {
    // A step still in its stored bytes opens no loop and has no body: passed over unread.
    while (path.size() == 1 && size_t(path[0]) + 1 < list.size() && list.waiting(size_t(path[0]))) ++path[0];
    at = LookupStep(list, path);
    if (at.event && OpensLoop(*at.event)) CreateLoopState(invocation, path);
  }

  platform::Desktop& desktop = platform::Current();
  RegisterExecutorsOnce();
  StepPath next;
  std::u16string step_line;
  static const std::u16string kEmpty;
  uint32_t last_shown = 0;
  // The step clock when messages were last served: a step that moved it may have let a stop
  // arrive, which is looked at before the next step plays. `serve` asks for it whatever the
  // clock: after a refresh that the desktop paints when its messages are served. The first step
  // plays at once.
  uint32_t served = 0;
  bool serve = false, first = true;
  FirstStep(list, path);
  // `at` is the step at `path` when the advance from the last one found it already.
  bool looked_up = false;
  while (!path.empty() && !state.stop_requested) {
    if (!looked_up) at = LookupStep(list, path);
    looked_up = false;
    while (at.event == nullptr) {
      // A jump ran past the end of a list: go on after the block that holds it.
      path.pop_back();
      if (path.empty()) break;
      path.back() = AddIndex(path.back(), 1);
      at = LookupStep(list, path);
    }
    events::Event* event = at.event;
    if (event == nullptr) break;

    // Held for the step: lists do not change while they play, but a step must never outlive
    // its event whatever it calls.
    Ref<events::Event> hold(event);
    const uint32_t dly = DelayOf(*event);
    const uint32_t now = desktop.StepTickCount();
    if ((now != served || serve) && !first) {
      served = now;
      serve = false;
      desktop.PumpMessages();
      if (state.stop_requested) break;
      run::PauseCheck(nullptr);
      if (state.stop_requested) break;
    }
    first = false;
    bool refreshed = false;
    if (now - last_shown > 50) {
      last_shown = now;
      refreshed = true;
    }
    if ((refreshed || dly > 0) && state.progress != nullptr) {
      BuildStepLine(step_line, path, *event);
      state.progress->SetStepAndStatus(&step_line, &kEmpty);
    }

    int32_t result = ExecuteEvent(*event, path, next, invocation, state);
    if (result == -1 || state.repeat_end_requested) break;

    if (next.empty()) {
      looked_up = AdvanceFrom(list, path, at, &at);
    } else if (next.front() == -1) {
      path.clear();
    } else {
      path.swap(next);
    }
    if (refreshed && dly == 0) {
      // Without a pause the refresh is painted before the next step, if there is one: a script
      // that has ended needs no paint.
      if (const uint32_t pause = desktop.RefreshPauseMs()) {
        run::PlaybackWait(pause);
      } else {
        serve = true;
      }
    }
  }

  // Pops this play's invocation and anything a refused-by-stop play left above it.
  while (interpreter.depth() > own_depth) interpreter.PopInvocation();
  if (!is_root) run::SetTitle(saved_title);
}

int32_t ExecuteStep(const StepPath& path, StepPath& next, ScriptInvocation& invocation) {
  next.clear();
  if (invocation.list == nullptr) return 0;
  events::Event* event = LookupStep(*invocation.list, path).event;
  if (event == nullptr) return 0;
  Ref<events::Event> hold(event);
  RegisterExecutorsOnce();
  return ExecuteEvent(*event, path, next, invocation, run::RunState::Current());
}

}  // namespace runvex::player
