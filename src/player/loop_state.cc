// Loop state: the counter and the start and end times of every loop of an invocation, kept
// under keys built from the loop's step path.
#include <string>
#include <string_view>

#include "base/text.h"
#include "player/interpreter.h"

namespace runvex::player {
namespace {

// The prefixes already lower-cased; the suffix holds only '_', '-' and digits, so the key
// equals the lower-cased "$idx%s", "$startT%s" or "$endT%s".
constexpr std::u16string_view kIdxPrefix = u"$idx";
constexpr std::u16string_view kStartPrefix = u"$startt";
constexpr std::u16string_view kEndPrefix = u"$endt";

// Builds the key into the interpreter's buffer: the loop test looks up its counter on every
// pass, and a fresh text each time would allocate.
std::u16string_view LoopKey(std::u16string_view prefix, const StepPath& path) {
  std::u16string& key = Interpreter::Current().loop_key_buffer();
  key.assign(prefix);
  for (int32_t index : path) {
    key.push_back(u'_');
    base::AppendDecimal(key, index);
  }
  return key;
}

template <class T>
T* Find(ScriptInvocation& invocation, std::u16string_view prefix, const StepPath& path) {
  auto it = invocation.loop_counters.find(LoopKey(prefix, path));
  return it == invocation.loop_counters.end() ? nullptr : dynamic_cast<T*>(it->second.get());
}

template <class T>
T& FindOrCreate(ScriptInvocation& invocation, std::u16string_view prefix, const StepPath& path) {
  std::u16string_view key = LoopKey(prefix, path);
  auto it = invocation.loop_counters.find(key);
  if (it == invocation.loop_counters.end()) {
    it = invocation.loop_counters.emplace(std::u16string(key), MakeRef<T>()).first;
  } else if (dynamic_cast<T*>(it->second.get()) == nullptr) {
    it->second = MakeRef<T>();
  }
  return static_cast<T&>(*it->second);
}

}  // namespace

const char16_t* Var::StaticTypeName() { return u"Var"; }

void CreateLoopState(ScriptInvocation& invocation, const StepPath& path) {
  // The cached counters stay the map's objects unless an entry is replaced below; forgetting
  // them all keeps that rare case simple.
  for (ScriptInvocation::CounterCacheEntry& entry : invocation.counter_cache) entry = {};
  FindOrCreate<IntVar>(invocation, kIdxPrefix, path).SetValue(1);
  FindOrCreate<TimeVar>(invocation, kStartPrefix, path);
  FindOrCreate<TimeVar>(invocation, kEndPrefix, path);
}

IntVar* LoopCounter(ScriptInvocation& invocation, const StepPath& path) {
  return Find<IntVar>(invocation, kIdxPrefix, path);
}

TimeVar* LoopStart(ScriptInvocation& invocation, const StepPath& path) {
  return Find<TimeVar>(invocation, kStartPrefix, path);
}

TimeVar* LoopEnd(ScriptInvocation& invocation, const StepPath& path) {
  return Find<TimeVar>(invocation, kEndPrefix, path);
}

void ClearInvocations() {
  Interpreter& interpreter = Interpreter::Current();
  while (interpreter.depth() > 0) interpreter.PopInvocation();
}

}  // namespace runvex::player
