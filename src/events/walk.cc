#include "events/walk.h"

namespace runvex::events {

EventWalk::EventWalk(const EventList& root) {
  frames_.push_back({&root, 0});
  Settle();
}

std::vector<size_t> EventWalk::path() const {
  std::vector<size_t> p;
  p.reserve(frames_.size());
  for (const Frame& f : frames_) p.push_back(f.index);
  return p;
}

void EventWalk::Next() {
  if (done()) return;
  // An event still in its stored bytes has no body: it is passed over unread.
  const Frame& f = frames_.back();
  const EventList* body = f.list->waiting(f.index) ? nullptr : event()->GetBody();
  if (body && !body->empty()) {
    frames_.push_back({body, 0});
    return;
  }
  ++frames_.back().index;
  Settle();
}

void EventWalk::SkipBody() {
  if (done()) return;
  ++frames_.back().index;
  Settle();
}

// Leaves every list that has run out, continuing after the block that owns it.
void EventWalk::Settle() {
  while (!frames_.empty() && frames_.back().index >= frames_.back().list->size()) {
    frames_.pop_back();
    if (!frames_.empty()) ++frames_.back().index;
  }
}

std::u16string StepNumberText(const std::vector<size_t>& path) {
  std::u16string text;
  for (size_t i = 0; i < path.size(); ++i) {
    if (i) text.push_back(u'.');
    for (char c : std::to_string(path[i] + 1)) text.push_back(static_cast<char16_t>(c));
  }
  return text;
}

}  // namespace runvex::events
