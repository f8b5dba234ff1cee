// The pre-order walk over an event-list tree: each event, then the events of its body, then the
// events that follow it. Iterative, since bodies may nest as deep as the data says.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "events/event.h"

namespace runvex::events {

/// Walks every event reachable from a list through block bodies, in pre-order. At the end of a
/// body the walk goes on after the block event that owns it.
class EventWalk {
 public:
  explicit EventWalk(const EventList& root);

  /// Whether the walk has passed the last event.
  bool done() const { return frames_.empty(); }
  /// The event at the current position; only while not done.
  Event* event() const { return frames_.back().list->at(frames_.back().index); }
  /// The current event's type id, without reading an event that waits in its stored bytes.
  int32_t type() const { return frames_.back().list->TypeAt(frames_.back().index); }
  /// The indices from the root list down to the current event.
  std::vector<size_t> path() const;
  /// The depth of the current event: 0 in the root list.
  size_t depth() const { return frames_.size() - 1; }
  /// Moves to the next event in pre-order.
  void Next();
  /// Moves past the current event's body (the walk goes on with the event that follows it).
  void SkipBody();

 private:
  struct Frame {
    const EventList* list;
    size_t index;
  };
  void Settle();
  std::vector<Frame> frames_;
};

/// The step number shown for a path: each index plus one, joined by '.' ("3.1.5").
std::u16string StepNumberText(const std::vector<size_t>& path);

}  // namespace runvex::events
