#include "events/event.h"

#include "events/step_types.h"

namespace runvex::events {
namespace {

// Deeper bodies than this read as empty: hostile scripts must not exhaust the stack while
// reading, cloning or destroying.
constexpr int kMaxBodyDepth = 256;
// Counts the ReadBody calls in progress on this thread, so parallel reads do not use up each
// other's bound.
thread_local int body_depth = 0;

constexpr uint32_t kTagType = format::Tag("TYPE");
constexpr uint32_t kTagName = format::Tag("NAME");
constexpr uint32_t kTagDly = format::Tag("DLY");
constexpr uint32_t kTagDis = format::Tag("DIS");
constexpr uint32_t kTagSub = format::Tag("SUB");

}  // namespace

EventList::EventList(const EventList& o) {
  events_.reserve(o.size());
  for (size_t i = 0; i < o.size(); ++i) events_.push_back(o.at(i)->Clone());
}

EventList& EventList::operator=(const EventList& o) {
  if (this != &o) {
    EventList copy(o);
    events_ = std::move(copy.events_);
    stored_.clear();
    base_ = nullptr;
    keep_.reset();
    parent = nullptr;
    index = -1;
  }
  return *this;
}

void EventList::Clear() {
  events_.clear();
  stored_.clear();
  base_ = nullptr;
  keep_.reset();
  parent = nullptr;
  index = -1;
}

const std::vector<EventRef>& EventList::events() const {
  for (size_t i = 0; i < stored_.size(); ++i) at(i);
  return events_;
}

Event* EventList::ReadStored(size_t i) const {
  if (!waiting(i)) return nullptr;
  const Stored& s = stored_[i];
  const uint8_t* body = base_ + s.offset;
  EventRef e = CreateEvent(s.type);
  // A plain class reads no body, so the list it is in is only passed along.
  ReadEventBody(*e, body, format::ReadU32(body - 4), const_cast<EventList*>(this));
  events_[i] = std::move(e);
  return events_[i].get();
}

void ReadEventBody(Event& e, const uint8_t* data, size_t length, EventList* containing) {
  e.NAME = format::GetString(data, length, kTagName);
  e.DLY = format::GetInt(data, length, kTagDly, 1000);
  e.DIS = format::GetInt(data, length, kTagDis, 0);
  e.Read(data, length, containing);
}

void ReadOneEvent(const uint8_t* data, size_t length, EventList& list) {
  int32_t type = format::GetInt(data, length, kTagType, 0);
  if (type == 0) return;
  EventRef e = CreateEvent(type);
  if (!e) return;
  ReadEventBody(*e, data, length, &list);
  list.Append(std::move(e));
}

void ParseEventList(const uint8_t* data, size_t length, EventList& list) {
  format::ForEachWholeChunk(data, length, [&list](uint32_t tag, const uint8_t* body, size_t body_length) {
    if (tag & format::kEventTagBase) ReadOneEvent(body, body_length, list);
  });
}

void ParseEventList(const uint8_t* data, size_t length, EventList& list, std::shared_ptr<const void> keep) {
  // The offsets of the index are 32 bits: a script as long as that (no stored one is) is read now.
  if (!keep || length > UINT32_MAX || (list.base_ != nullptr && list.base_ != data)) return ParseEventList(data, length, list);
  // An event chunk takes at least 20 bytes (its header and a 'TYPE'), so this bounds the count:
  // the index is made once, in one walk, and the part of it no event uses is never touched. It
  // is at most 0.8 times the script's bytes, far less than the steps it stands for.
  const size_t most = list.events_.size() + length / 20 + 1;
  list.events_.reserve(most);
  list.stored_.reserve(most);
  list.base_ = data;
  list.keep_ = std::move(keep);
  format::ForEachWholeChunk(data, length, [&](uint32_t tag, const uint8_t* body, size_t body_length) {
    if (!(tag & format::kEventTagBase)) return;
    const int32_t type = format::GetInt(body, body_length, kTagType, 0);
    if (type == 0) return;
    const StepType* row = FindStepType(type);
    if (row == nullptr) return;
    if (!row->read_when_looked_at) {
      // Read now, in stored order: reading it may bind a function, show a message or read a
      // body, as it always did.
      ReadOneEvent(body, body_length, list);
      return;
    }
    list.stored_.resize(list.events_.size());  // the events before it, if any, wait for nothing
    list.events_.emplace_back();
    list.stored_.push_back({static_cast<uint32_t>(body - data), type});
  });
}

void WriteEventBody(format::ChunkWriter& w, const Event& e) {
  w.PutInt(kTagType, e.TYPE);
  if (!e.NAME.empty()) w.PutText(kTagName, e.NAME);
  w.PutInt(kTagDly, e.DLY);
  w.PutInt(kTagDis, e.DIS);
  e.Write(w);
}

void WriteEventList(format::ChunkWriter& w, const EventList& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    const uint32_t at = w.BeginChunk(format::kEventTagBase + static_cast<uint32_t>(i));
    WriteEventBody(w, *list.at(i));
    w.EndChunk(at);
  }
}

void ReadBody(const uint8_t* data, size_t length, EventList* containing, EventList& body) {
  body.Clear();
  auto sub = format::FindChunk(data, length, kTagSub);
  if (!sub) return;
  // The outermost body sees 0, so 256 nested bodies are read and the 257th stays empty and
  // unlinked.
  if (body_depth >= kMaxBodyDepth) return;
  struct DepthGuard {
    DepthGuard() { ++body_depth; }
    ~DepthGuard() { --body_depth; }
  } guard;
  ParseEventList(sub->data, sub->length, body);
  body.parent = containing;
  // With two events already in `containing`, the owner will become its third, so the index is 2.
  body.index = containing ? static_cast<int32_t>(containing->size()) : -1;
}

void WriteBody(format::ChunkWriter& w, const EventList& body) {
  if (body.empty()) return;
  const uint32_t at = w.BeginChunk(kTagSub);
  WriteEventList(w, body);
  w.EndChunk(at);
}

expr::ItemRef ReadExprField(const uint8_t* data, size_t length, uint32_t tag) {
  auto b = format::FindChunk(data, length, tag);
  if (!b) return nullptr;
  return expr::ReadExprItem(b->data, b->length);
}

void WriteExprField(format::ChunkWriter& w, uint32_t tag, const expr::ExprItem* tree) {
  if (!tree) return;
  const uint32_t at = w.BeginChunk(tag);
  tree->Write(w);
  w.EndChunk(at);
}

bool ExprFieldsEqual(const expr::ExprItem* a, const expr::ExprItem* b) {
  // Covers two absent trees, and a tree shared by an event and its clone.
  if (a == b) return true;
  if (!a || !b) return false;
  return a->Equals(b);
}

}  // namespace runvex::events
