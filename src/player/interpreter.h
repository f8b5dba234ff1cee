// The interpreter: plays one event list step by step over its tree of block bodies, keeping one
// ScriptInvocation per active play on the invocation stack.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "events/event.h"
#include "events/step_types.h"
#include "expr/item.h"
#include "expr/variables.h"

namespace runvex::player {

/// A position in an event-list tree: element 0 indexes the top-level list, each further element
/// the body of the event named by the elements before it. [-1] is the end marker.
using StepPath = std::vector<int32_t>;

/// Loop state: a counter or a calendar time, reference counted like every runtime object.
class Var : public VObj {
 public:
  static const char16_t* StaticTypeName();
  virtual const char16_t* TypeNameText() const = 0;
  virtual void Increment() = 0;
  virtual void Decrement() = 0;
  virtual void SetValue(int32_t v) = 0;
  virtual int32_t GetValue() const = 0;
};

/// A loop counter; starts at 0.
class IntVar : public Var {
 public:
  const char16_t* TypeNameText() const override { return u"Integer"; }
  void Increment() override { value_ = int32_t(uint32_t(value_) + 1u); }
  void Decrement() override { value_ = int32_t(uint32_t(value_) - 1u); }
  void SetValue(int32_t v) override { value_ = v; }
  int32_t GetValue() const override { return value_; }

 private:
  int32_t value_ = 0;
};

/// A loop's start or end time in calendar seconds; the counter operations do nothing, the time
/// is read and written directly.
class TimeVar : public Var {
 public:
  const char16_t* TypeNameText() const override { return u"DateTime"; }
  void Increment() override {}
  void Decrement() override {}
  void SetValue(int32_t) override {}
  int32_t GetValue() const override { return 0; }
  int32_t time = 0;
};

/// The state of one active play.
struct ScriptInvocation {
  int32_t position = 0;               ///< stack depth when pushed
  std::vector<int32_t> condition_stack;
  const events::EventList* list = nullptr;
  /// The evaluated arguments of a play-script step, or none (null).
  std::shared_ptr<std::vector<expr::ItemRef>> arguments;
  /// Lower-cased loop key -> loop state.
  std::map<std::u16string, Ref<Var>, std::less<>> loop_counters;

  /// Counters the loop steps used recently, by loop event and path, so that a pass need not
  /// build and look up a key. Only the loop steps and CreateLoopState touch it.
  struct CounterCacheEntry {
    const events::Event* loop = nullptr;
    StepPath path;
    Ref<IntVar> counter;
    /// A variable loop's key, built on its first pass (lists do not change while they play),
    /// and where its entry was found.
    std::u16string var_key;
    bool var_key_built = false;
    expr::VariableSlot var_slot;
  };
  std::array<CounterCacheEntry, 8> counter_cache;
  /// Where the loop steps found the loop index variable ("!CurLoopIndex") last.
  expr::VariableSlot loop_index_slot;
};

}  // namespace runvex::player

namespace runvex::events {
/// The frame a step plays in (declared by the step-type table, which the player stands above).
struct StepFrame {
  const player::StepPath& path;
  player::StepPath& next;  ///< cleared; receives the jump target, if any
  player::ScriptInvocation& invocation;
};
}  // namespace runvex::events

namespace runvex::player {

/// The invocation stack of one player session.
class Interpreter {
 public:
  Interpreter() = default;
  /// What is still pushed is popped with its local scopes, so the variable store must outlive
  /// the interpreter.
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  /// The installed interpreter (the player session's).
  static Interpreter& Current();
  /// Installs an interpreter and gives back the previous one.
  static Interpreter* SetCurrent(Interpreter* interpreter);

  /// The top of the stack, or null when no play is active.
  ScriptInvocation* CurrentInvocation();
  /// Pushes an invocation for the list (and a local variable scope).
  ScriptInvocation& PushInvocation(const events::EventList* list,
                                   std::shared_ptr<std::vector<expr::ItemRef>> arguments);
  /// Pops the top invocation and its local scope.
  void PopInvocation();
  size_t depth() const { return stack_.size(); }

  /// The buffer the loop steps build their keys in, reused from pass to pass so that a pass
  /// does not allocate; nothing in it lasts beyond one lookup.
  std::u16string& loop_key_buffer() { return loop_key_buffer_; }

 private:
  std::vector<std::unique_ptr<ScriptInvocation>> stack_;
  std::u16string loop_key_buffer_;
};

/// Plays nested deeper than this are refused and count as an empty script.
inline constexpr size_t kMaxPlayDepth = 256;

/// Plays a list from its first event to its end; `arguments` may be null.
void Play(const events::EventList& list, std::shared_ptr<std::vector<expr::ItemRef>> arguments,
          int32_t is_root);

/// Executes the event at `path` of the invocation's list: 0 normally, -1 when the play must end.
/// `next` is cleared and receives the jump target, if any. What plays a step is its type's
/// executor in the step-type table; a step without one (a comment) is passed over.
int32_t ExecuteStep(const StepPath& path, StepPath& next, ScriptInvocation& invocation);

/// Registers the executors of every step type into the step-type table: the block-structure
/// and script steps (interpreter.cc) and the desktop, file, message and variable steps
/// (steps.cc). Done once, before the first step plays; false when an executor's class is not
/// its type's.
bool RegisterStepExecutors();
bool RegisterActionExecutors();

/// The executor of the steps of class T: Play takes the step as a T, and the frame when it
/// needs it; without a result it ends the step normally.
template <class T, auto Play>
int32_t PlayAs(events::Event& event, events::StepFrame& frame) {
  // The table makes every step of T's id as a T, and RegisterExecutor refuses any other
  // pairing, so the cast cannot fail.
  T& step = static_cast<T&>(event);
  if constexpr (std::is_invocable_v<decltype(Play), T&, events::StepFrame&>) {
    if constexpr (std::is_void_v<std::invoke_result_t<decltype(Play), T&, events::StepFrame&>>) {
      Play(step, frame);
      return 0;
    } else {
      return Play(step, frame);
    }
  } else if constexpr (std::is_void_v<std::invoke_result_t<decltype(Play), T&>>) {
    Play(step);
    return 0;
  } else {
    return Play(step);
  }
}
template <class T, auto Play>
bool PlayStepsWith() {
  return events::RegisterExecutor<T>(&PlayAs<T, Play>);
}

/// The three endings of a step, all on the event's DLY taken as unsigned milliseconds.
/// Status tail: with DLY > 0 the after-step status text is shown; then PlaybackWait(DLY).
void StatusTail(const events::Event& event);
/// Message tail: with DLY > 0 the message is shown; then PlaybackWait(DLY).
void MessageTail(const events::Event& event, const std::u16string& message);
/// Wait tail: PlaybackWait(DLY) only.
void WaitTail(const events::Event& event);

/// Moves `path` to the pre-order successor.
void AdvanceStep(const events::EventList& list, StepPath& path);
/// [0] for a non-empty list, else empty.
void FirstStep(const events::EventList& list, StepPath& path);

struct StepLookup {
  events::Event* event = nullptr;
  const events::EventList* list = nullptr;
  int32_t index = -1;
};
StepLookup LookupStep(const events::EventList& list, const StepPath& path);

/// Loop state of the loop at `path` in the invocation ($idx, $startT, $endT keys).
void CreateLoopState(ScriptInvocation& invocation, const StepPath& path);
IntVar* LoopCounter(ScriptInvocation& invocation, const StepPath& path);
TimeVar* LoopStart(ScriptInvocation& invocation, const StepPath& path);
TimeVar* LoopEnd(ScriptInvocation& invocation, const StepPath& path);
/// Pops and destroys every invocation of the current stack.
void ClearInvocations();

}  // namespace runvex::player
