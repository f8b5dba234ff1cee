// Placeholder until the step execution lands; the steps helper replaces this file.
#include "player/interpreter.h"

namespace runvex::player {

int32_t ExecuteActionStep(events::Event& event, const StepPath& path, StepPath& next,
                          ScriptInvocation& invocation) {
  return 0;
}

}  // namespace runvex::player
