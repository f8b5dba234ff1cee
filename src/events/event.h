// Event: one step of an action script, and EventList, the ordered list that holds steps and
// forms a tree through block bodies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/vobj.h"
#include "expr/item.h"
#include "format/chunk.h"

namespace runvex::events {

class EventList;

/// Event type ids (the value stored under 'TYPE').
enum EventType : int32_t {
  kOpenFile = 1,
  kSearchPic = 2,
  kDragMouse = 3,
  kMoveMouse = 4,
  kMouseClick = 5,
  kElse = 6,
  kEndIf = 7,
  kForLoop = 8,
  kNext = 9,
  kContinue = 10,
  kExitFor = 11,
  kMousePos = 12,
  kMsgBox = 13,
  kMouseEvent = 14,
  kKeystroke = 15,
  kInputText = 16,
  kKeyDown = 17,
  kKeyUp = 18,
  kPlayRecord = 19,
  kShutdown = 20,
  kPlayScript = 23,
  kWait = 24,
  kCloseWindow = 27,
  kSwitchWindow = 28,
  kWaitWindow = 29,
  kResetScript = 30,
  kPlayRandom = 31,
  kPosRandom = 32,
  kSetVar = 33,
  kCallFun = 34,
  kAddValue = 35,
  kIfVar = 36,
  kOpenWeb = 37,
  kCopyFile = 38,
  kDelFile = 39,
  kIfFileExist = 40,
  kStopScript = 41,
  kExitScript = 42,
  kComment = 43,
  kRemoveVar = 44,
};

class Event : public VObj {
 public:
  explicit Event(int32_t type) : TYPE(type) {}

  // Common fields, named after their stored tags.
  const int32_t TYPE;
  std::u16string NAME;
  int32_t DLY = 1000;
  int32_t DIS = 0;
  int32_t reserved = 0;

  /// Stable, space-free class name, or null for the classes that have none.
  virtual const char16_t* TypeName() const { return nullptr; }
  /// Human-readable class name, or null.
  virtual const char16_t* DisplayName() const { return nullptr; }
  /// One-line summary of the step built from its fields.
  virtual std::u16string Description() const { return {}; }
  /// A new event (count 0 until held) with copies of the fields; trees shared, bodies rebuilt.
  virtual Ref<Event> Clone() const = 0;
  /// Same TYPE, NAME and DLY and equal class fields; DIS is not compared.
  virtual bool Equals(const Event& other) const = 0;
  virtual bool IsCondition() const { return false; }
  virtual EventList* GetBody() { return nullptr; }
  const EventList* GetBody() const { return const_cast<Event*>(this)->GetBody(); }
  /// Appends the class fields (never the common part).
  virtual void Write(format::ChunkWriter& w) const {}
  /// Reads the class fields; `containing` is the list the event is about to be appended to.
  virtual void Read(const uint8_t* data, size_t length, EventList* containing) = 0;

 protected:
  Event(const Event&) = default;
  /// The common part of Equals.
  bool CommonEquals(const Event& o) const { return TYPE == o.TYPE && NAME == o.NAME && DLY == o.DLY; }
  /// The other event as this class when the common part is equal, else null.
  template <class T>
  const T* SameKind(const Event& other) const {
    return CommonEquals(other) ? dynamic_cast<const T*>(&other) : nullptr;
  }
};

using EventRef = Ref<Event>;

/// Whether a class lists stored fields of its own (fields.h has the rows); a class without a
/// table stores nothing beyond the common part.
template <class T>
concept HasFieldTable = requires { T::kFields; };

/// The base of every event class: Clone is the class's own copy, so trees are shared, a body
/// is re-cloned into an unlinked list (EventList's copy) and resolved references are kept.
/// Equals, Write and Read go through the class's field table in order; a class whose stored
/// form needs more than its rows overrides them and calls these.
template <class Derived, class Base = Event>
class EventOf : public Base {
 public:
  EventRef Clone() const override { return MakeRef<Derived>(self()); }

  bool Equals(const Event& other) const override {
    const Derived* o = this->template SameKind<Derived>(other);
    if (!o) return false;
    if constexpr (HasFieldTable<Derived>) {
      return std::apply([&](const auto&... f) { return (f.Equal(self(), *o) && ...); }, Derived::kFields);
    }
    return true;
  }
  void Write(format::ChunkWriter& w) const override {
    if constexpr (HasFieldTable<Derived>) {
      std::apply([&](const auto&... f) { (f.Write(self(), w), ...); }, Derived::kFields);
    }
  }
  void Read(const uint8_t* data, size_t length, EventList* containing) override {
    if constexpr (HasFieldTable<Derived>) {
      std::apply([&](const auto&... f) { (f.Read(self(), data, length, containing), ...); }, Derived::kFields);
    }
  }

 protected:
  using Base::Base;

 private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
  Derived& self() { return static_cast<Derived&>(*this); }
};

/// An ordered list of shared event references plus the link to the list that contains the
/// owning block event (none for a top-level list) and that event's index there (-1).
///
/// A script read from bytes that stay mapped (the player's package) may keep its plain steps
/// (those whose class reads only numbers and texts: no tree, body or picture, so reading them
/// binds no function and shows nothing) as their stored bytes until a step is first looked at:
/// a long script then costs an index entry a step at start instead of a step object, and the
/// step read later is the one reading would have made then.
class EventList {
 public:
  EventList() = default;
  /// A copy clones every event into a new, unlinked list.
  EventList(const EventList& o);
  EventList& operator=(const EventList& o);
  ~EventList() = default;

  /// Releases every event and unlinks the list.
  void Clear();
  void Append(EventRef e) {
    events_.push_back(std::move(e));
    if (!stored_.empty()) stored_.push_back({});
  }
  size_t size() const { return events_.size(); }
  bool empty() const { return events_.empty(); }
  /// The event, read from its stored bytes at its first look when it waited there.
  Event* at(size_t i) const {
    Event* e = events_[i].get();
    return e != nullptr ? e : ReadStored(i);
  }
  /// Every event (each read, as by at()).
  const std::vector<EventRef>& events() const;
  /// Whether the event still waits in its stored bytes. Such an event has no body.
  bool waiting(size_t i) const { return !events_[i] && i < stored_.size() && stored_[i].type != 0; }
  /// The event's type id, without reading a waiting event.
  int32_t TypeAt(size_t i) const {
    if (waiting(i)) return stored_[i].type;
    const Event* e = at(i);
    return e != nullptr ? e->TYPE : 0;
  }

  EventList* parent = nullptr;
  int32_t index = -1;

 private:
  friend void ParseEventList(const uint8_t* data, size_t length, EventList& list, std::shared_ptr<const void> keep);
  // A plain event not read yet: its type (0 for none) and where its chunk's body starts in the
  // bytes from `base_` on, which `keep_` holds; the chunk's header before it gives its length.
  struct Stored {
    uint32_t offset = 0;
    int32_t type = 0;
  };
  Event* ReadStored(size_t i) const;

  // An event waiting in its bytes holds a null reference here until it is read.
  mutable std::vector<EventRef> events_;
  // Empty, or one entry for each event (empty for those made or read at once).
  std::vector<Stored> stored_;
  const uint8_t* base_ = nullptr;
  std::shared_ptr<const void> keep_;
};

/// A new event of the class of the id with its defaults, or nothing for an id with no class.
EventRef CreateEvent(int32_t type);

/// Appends the events of every event chunk of a container to the list (the script walk and
/// every block body). Body nesting is bounded: a body deeper than the bound reads as empty.
void ParseEventList(const uint8_t* data, size_t length, EventList& list);
/// The same, for bytes that `keep` holds unchanged as long as it lives: plain events are read
/// when first looked at (with `keep` null, everything is read now, as above).
void ParseEventList(const uint8_t* data, size_t length, EventList& list, std::shared_ptr<const void> keep);

/// Reads one event from an event chunk's body and appends it; ids with no class are passed over.
void ReadOneEvent(const uint8_t* data, size_t length, EventList& list);
/// Reads the common part and the class fields of an event chunk's body into a new event.
void ReadEventBody(Event& e, const uint8_t* data, size_t length, EventList* containing);

/// Writes every event of the list as event chunks 0x49000000 + i.
void WriteEventList(format::ChunkWriter& w, const EventList& list);
/// The stored form of one event: 'TYPE', 'NAME' (when not empty), 'DLY', 'DIS', class fields.
void WriteEventBody(format::ChunkWriter& w, const Event& e);

/// Reading a block body: empties it, reads the 'SUB' chunk's events, links it to `containing`
/// at that list's current length. Without 'SUB' the body stays empty and unlinked.
void ReadBody(const uint8_t* data, size_t length, EventList* containing, EventList& body);
/// Writes the body as the 'SUB' chunk when it holds at least one event.
void WriteBody(format::ChunkWriter& w, const EventList& body);

/// Expression fields: the tree stored as the body of `tag`, or nothing.
expr::ItemRef ReadExprField(const uint8_t* data, size_t length, uint32_t tag);
/// Writes the tree under `tag` when there is one.
void WriteExprField(format::ChunkWriter& w, uint32_t tag, const expr::ExprItem* tree);
/// Both absent, the same tree, or trees equal by Equals.
bool ExprFieldsEqual(const expr::ExprItem* a, const expr::ExprItem* b);

}  // namespace runvex::events
