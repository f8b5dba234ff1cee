/*
 * Turns stored chunk runs into event lists and back. Reading recurses: ParseEventList passes event
 * chunks to ReadOneEvent, which fills the common fields and lets the class read its own; a class
 * with a block body comes back here through ReadBody. Writing mirrors that path through
 * WriteEventList, WriteEventBody and WriteBody. An event must join its list after its body is
 * read, because the body takes its index from the list's size at that moment.
 */
#include "events/event.h"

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
  events_.reserve(o.events_.size());
  for (const auto& e : o.events_) events_.push_back(e->Clone());
}

EventList& EventList::operator=(const EventList& o) {
  if (this != &o) {
    // Cloning before the old events are released lets `o` be a body nested inside this very list.
    EventList copy(o);
    events_ = std::move(copy.events_);
    parent = nullptr;
    index = -1;
  }
  return *this;
}

void EventList::Clear() {
  events_.clear();
  parent = nullptr;
  index = -1;
}

void ReadOneEvent(const uint8_t* data, size_t length, EventList& list) {
  int32_t type = format::GetInt(data, length, kTagType, 0);
  if (type == 0) return;
  EventRef e = CreateEvent(type);
  if (!e) return;
  e->NAME = format::GetString(data, length, kTagName);
  e->DLY = format::GetInt(data, length, kTagDly, 1000);
  e->DIS = format::GetInt(data, length, kTagDis, 0);
  e->Read(data, length, &list);
  list.Append(std::move(e));
}

void ParseEventList(const uint8_t* data, size_t length, EventList& list) {
  for (auto c = format::FirstChunk(data, length); c; c = format::NextChunk(data, length, *c)) {
    if (!format::ChunkInside(data, length, *c)) break;
    if (c->tag & format::kEventTagBase) ReadOneEvent(c->body(), static_cast<size_t>(c->length), list);
  }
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
    format::ChunkWriter one;
    WriteEventBody(one, *list.at(i));
    w.PutContainer(format::kEventTagBase + static_cast<uint32_t>(i), one);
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
  // An empty container would be a chunk of length 0, which ends the reader's lookup of later
  // fields.
  if (body.empty()) return;
  format::ChunkWriter sub;
  WriteEventList(sub, body);
  w.PutContainer(kTagSub, sub);
}

expr::ItemRef ReadExprField(const uint8_t* data, size_t length, uint32_t tag) {
  auto b = format::FindChunk(data, length, tag);
  if (!b) return nullptr;
  return expr::ReadExprItem(b->data, b->length);
}

void WriteExprField(format::ChunkWriter& w, uint32_t tag, const expr::ExprItem* tree) {
  if (!tree) return;
  format::ChunkWriter nested;
  tree->Write(nested);
  w.PutContainer(tag, nested);
}

bool ExprFieldsEqual(const expr::ExprItem* a, const expr::ExprItem* b) {
  // Covers two absent trees, and a tree shared by an event and its clone.
  if (a == b) return true;
  if (!a || !b) return false;
  return a->Equals(b);
}

}  // namespace runvex::events
