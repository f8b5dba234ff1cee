/*
 * Tries the input, flow and action factories in turn; the last one's result stands, even when
 * null.
 */
#include "events/action_events.h"
#include "events/event.h"
#include "events/flow_events.h"
#include "events/input_events.h"

namespace runvex::events {

EventRef CreateEvent(int32_t type) {
  if (EventRef e = CreateInputEvent(type)) return e;
  if (EventRef e = CreateFlowEvent(type)) return e;
  return CreateActionEvent(type);
}

}  // namespace runvex::events
