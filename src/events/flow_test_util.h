// Test helpers that build the raw stored form of events and expression trees with ChunkWriter,
// so that tests check the readers against the format itself rather than against the writers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "events/event.h"
#include "expr/item.h"
#include "format/chunk.h"

namespace runvex::events::testing {

using format::ChunkWriter;
using format::Tag;
using Fields = std::function<void(ChunkWriter&)>;

/// A change to an event of a known class, for tables of cases.
template <class T, class F>
std::function<void(Event&)> As(F fn) {
  return [fn](Event& e) { fn(dynamic_cast<T&>(e)); };
}

// --- Stored trees ---

inline ChunkWriter NumTree(double v) {
  ChunkWriter w;
  w.PutInt(Tag("TYPE"), expr::kKindNum);
  w.PutDouble(Tag("NUM"), v);
  return w;
}

inline ChunkWriter TextTree(std::u16string_view s) {
  ChunkWriter w;
  w.PutInt(Tag("TYPE"), expr::kKindText);
  w.PutText(Tag("TEXT"), s);
  return w;
}

inline ChunkWriter VarTree(std::u16string_view name) {
  ChunkWriter w;
  w.PutInt(Tag("TYPE"), expr::kKindVar);
  w.PutText(Tag("VAR"), name);
  return w;
}

inline ChunkWriter OpTree(int32_t op, const ChunkWriter& left, const ChunkWriter& right) {
  ChunkWriter w;
  w.PutInt(Tag("TYPE"), op);
  w.PutContainer(Tag("OPR1"), left);
  w.PutContainer(Tag("OPR2"), right);
  return w;
}

// Assignment and add nodes: the target variable node under 'VAR', the value under 'VAL'.
inline ChunkWriter StatementTree(int32_t kind, std::u16string_view name, const ChunkWriter* value) {
  ChunkWriter w;
  w.PutInt(Tag("TYPE"), kind);
  w.PutContainer(Tag("VAR"), VarTree(name));
  if (value) w.PutContainer(Tag("VAL"), *value);
  return w;
}

inline expr::ItemRef Tree(const ChunkWriter& w) { return expr::ReadExprItem(w.data(), w.size()); }

// --- Stored events ---

// One event's container: the common part in its stored order, then the fields the case adds.
inline ChunkWriter EventBody(int32_t type, const Fields& fields = {}, std::u16string_view name = {}, int32_t dly = 1000,
                             int32_t dis = 0) {
  ChunkWriter w;
  w.PutInt(Tag("TYPE"), type);
  if (!name.empty()) w.PutText(Tag("NAME"), name);
  w.PutInt(Tag("DLY"), dly);
  w.PutInt(Tag("DIS"), dis);
  if (fields) fields(w);
  return w;
}

// A container of event chunks 0x49000000 + i, as a script or a 'SUB' body holds them.
inline ChunkWriter EventChunks(const std::vector<const ChunkWriter*>& events) {
  ChunkWriter w;
  for (size_t i = 0; i < events.size(); ++i) w.PutContainer(format::kEventTagBase + uint32_t(i), *events[i]);
  return w;
}

// A heap list: its bodies link to it, so it must not move.
inline std::unique_ptr<EventList> Parse(const ChunkWriter& w) {
  auto list = std::make_unique<EventList>();
  ParseEventList(w.data(), w.size(), *list);
  return list;
}

// The one event of a stored single-event list (reads the event, keeps the list alive).
struct ReadOne {
  explicit ReadOne(const ChunkWriter& event_body) {
    ChunkWriter script = EventChunks({&event_body});
    list = Parse(script);
  }
  Event* get() const { return list->size() == 1 ? list->at(0) : nullptr; }
  template <class T>
  T* as() const {
    return dynamic_cast<T*>(get());
  }
  std::unique_ptr<EventList> list;
};

inline std::string WrittenBytes(const EventList& list) {
  ChunkWriter w;
  WriteEventList(w, list);
  return w.bytes();
}

}  // namespace runvex::events::testing
