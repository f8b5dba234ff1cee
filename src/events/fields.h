// The rows of the event classes' field tables. A class lists its stored fields once, in stored
// order, as `static constexpr std::tuple kFields{...}`; EventOf makes the class's Equals, Read
// and Write from the rows. Each row knows its tag, its member, its default (for a chunk that is
// absent) and how Equals treats it. Rows are read in table order, so a condition may look at
// the rows above it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/picture.h"
#include "base/text.h"
#include "events/event.h"
#include "expr/item.h"
#include "format/chunk.h"

namespace runvex::events::fields {

/// How Equals treats a field.
enum Compare {
  kCompared,
  kComparedNoCase,  ///< texts only: without regard to letter case
  kNotCompared,
};

/// An integer member stored as an int32; a narrower member (a modifier flag held as one byte)
/// keeps the low bits of the stored value.
template <class C, class M>
struct Int {
  using Class = C;
  template <size_t N>
  constexpr Int(const char (&name)[N], M C::*m, std::type_identity_t<M> d, Compare c = kCompared)
      : tag(format::Tag(name)), member(m), def(d), compare(c) {}

  void Write(const C& e, format::ChunkWriter& w) const { w.PutInt(tag, static_cast<int32_t>(e.*member)); }
  void Read(C& e, const uint8_t* data, size_t length, EventList*) const {
    e.*member = static_cast<M>(format::GetInt(data, length, tag, def));
  }
  bool Equal(const C& a, const C& b) const { return compare == kNotCompared || a.*member == b.*member; }

  uint32_t tag;
  M C::*member;
  M def;
  Compare compare;
};

/// An int64 member; a stored 4-byte value is zero-extended.
template <class C>
struct Int64 {
  using Class = C;
  template <size_t N>
  constexpr Int64(const char (&name)[N], int64_t C::*m, int64_t d, Compare c = kCompared)
      : tag(format::Tag(name)), member(m), def(d), compare(c) {}

  void Write(const C& e, format::ChunkWriter& w) const { w.PutInt64(tag, e.*member); }
  void Read(C& e, const uint8_t* data, size_t length, EventList*) const {
    e.*member = format::GetInt64(data, length, tag, def);
  }
  bool Equal(const C& a, const C& b) const { return compare == kNotCompared || a.*member == b.*member; }

  uint32_t tag;
  int64_t C::*member;
  int64_t def;
  Compare compare;
};

/// A text member, stored as UTF-16LE with its terminator.
template <class C>
struct Text {
  using Class = C;
  template <size_t N>
  constexpr Text(const char (&name)[N], std::u16string C::*m, std::u16string_view d = {}, Compare c = kCompared)
      : tag(format::Tag(name)), member(m), def(d), compare(c) {}

  void Write(const C& e, format::ChunkWriter& w) const { w.PutText(tag, e.*member); }
  void Read(C& e, const uint8_t* data, size_t length, EventList*) const {
    e.*member = format::GetString(data, length, tag, def);
  }
  bool Equal(const C& a, const C& b) const {
    if (compare == kNotCompared) return true;
    if (compare == kComparedNoCase) return base::EqualsNoCase(a.*member, b.*member);
    return a.*member == b.*member;
  }

  uint32_t tag;
  std::u16string C::*member;
  std::u16string_view def;
  Compare compare;
};

/// An expression tree stored as the body of its chunk; absent or unreadable, the field holds
/// none. Trees compare by their own equality.
template <class C>
struct Expr {
  using Class = C;
  template <size_t N>
  constexpr Expr(const char (&name)[N], expr::ItemRef C::*m, Compare c = kCompared)
      : tag(format::Tag(name)), member(m), compare(c) {}

  void Write(const C& e, format::ChunkWriter& w) const { WriteExprField(w, tag, (e.*member).get()); }
  void Read(C& e, const uint8_t* data, size_t length, EventList*) const {
    e.*member = ReadExprField(data, length, tag);
  }
  void Reset(C& e) const { e.*member = nullptr; }
  bool Equal(const C& a, const C& b) const {
    return compare == kNotCompared || ExprFieldsEqual((a.*member).get(), (b.*member).get());
  }

  uint32_t tag;
  expr::ItemRef C::*member;
  Compare compare;
};

/// Raw bytes made of whole units (records). A stored chunk that is not a whole number of units
/// gives none. Without bytes no chunk is written: a chunk of length 0 would hide every later
/// chunk from the reader.
template <class C>
struct Bytes {
  using Class = C;
  template <size_t N>
  constexpr Bytes(const char (&name)[N], std::vector<uint8_t> C::*m, size_t unit_size, Compare c = kCompared)
      : tag(format::Tag(name)), member(m), unit(unit_size), compare(c) {}

  void Write(const C& e, format::ChunkWriter& w) const {
    const auto& bytes = e.*member;
    if (!bytes.empty()) w.PutRaw(tag, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  void Read(C& e, const uint8_t* data, size_t length, EventList*) const {
    auto& bytes = e.*member;
    bytes.clear();
    auto b = format::FindChunk(data, length, tag);
    if (b && b->length % unit == 0) bytes.assign(b->data, b->data + b->length);
  }
  bool Equal(const C& a, const C& b) const { return compare == kNotCompared || a.*member == b.*member; }

  uint32_t tag;
  std::vector<uint8_t> C::*member;
  size_t unit;
  Compare compare;
};

/// A picture chunk: its stored bytes exactly as read, or no picture.
inline base::StoredPicture ReadPicture(const std::optional<format::Body>& b) {
  return b ? base::StoredPicture::FromBytes(b->data, b->length) : base::StoredPicture();
}
/// An absent picture writes no chunk: a chunk of length 0 would hide every later chunk.
inline void WritePicture(format::ChunkWriter& w, uint32_t tag, const base::StoredPicture& p) {
  if (p.has_bytes()) w.PutRaw(tag, p.bytes().data(), static_cast<uint32_t>(p.bytes().size()));
}

/// A picture member. Pictures compare by size and pixels, whatever depth they are stored at.
template <class C>
struct Picture {
  using Class = C;
  template <size_t N>
  constexpr Picture(const char (&name)[N], base::StoredPicture C::*m, Compare c = kCompared)
      : tag(format::Tag(name)), member(m), compare(c) {}

  void Write(const C& e, format::ChunkWriter& w) const { WritePicture(w, tag, e.*member); }
  void Read(C& e, const uint8_t* data, size_t length, EventList*) const {
    e.*member = ReadPicture(format::FindChunk(data, length, tag));
  }
  bool Equal(const C& a, const C& b) const { return compare == kNotCompared || (a.*member).SamePicture(b.*member); }

  uint32_t tag;
  base::StoredPicture C::*member;
  Compare compare;
};

/// The block body, stored as 'SUB' (written only when it holds a step) and linked, when read,
/// to the list the event is about to join. Bodies are never compared.
template <class C>
struct Body {
  using Class = C;
  void Write(const C& e, format::ChunkWriter& w) const { WriteBody(w, e.*member); }
  void Read(C& e, const uint8_t* data, size_t length, EventList* containing) const {
    ReadBody(data, length, containing, e.*member);
  }
  bool Equal(const C&, const C&) const { return true; }

  EventList C::*member;
};
// Aggregates deduce their arguments only on compilers that implement it (not clang 14): the
// rows without a constructor name their guides.
template <class C>
Body(EventList C::*) -> Body<C>;

/// A stored form no plain row describes (arrays with their own rules, indexed tag families),
/// handled by the class's own functions. Without `equal` the field is not compared.
template <class C>
struct Custom {
  using Class = C;
  void Write(const C& e, format::ChunkWriter& w) const { (e.*write)(w); }
  void Read(C& e, const uint8_t* data, size_t length, EventList*) const { (e.*read)(data, length); }
  bool Equal(const C& a, const C& b) const { return !equal || (a.*equal)(b); }

  void (C::*write)(format::ChunkWriter&) const;
  void (C::*read)(const uint8_t*, size_t);
  bool (C::*equal)(const C&) const = nullptr;
};
template <class C>
Custom(void (C::*)(format::ChunkWriter&) const, void (C::*)(const uint8_t*, size_t)) -> Custom<C>;
template <class C>
Custom(void (C::*)(format::ChunkWriter&) const, void (C::*)(const uint8_t*, size_t), bool (C::*)(const C&) const)
    -> Custom<C>;

/// A text written only when it is not empty; read as the row says (an absent chunk gives the
/// default).
template <class Row>
struct OmitEmpty {
  using Class = typename Row::Class;
  void Write(const Class& e, format::ChunkWriter& w) const {
    if (!(e.*row.member).empty()) row.Write(e, w);
  }
  void Read(Class& e, const uint8_t* data, size_t length, EventList* containing) const {
    row.Read(e, data, length, containing);
  }
  bool Equal(const Class& a, const Class& b) const { return row.Equal(a, b); }

  Row row;
};
template <class Row>
OmitEmpty(Row) -> OmitEmpty<Row>;

/// A field written only while the condition holds; always read.
template <class C, class Row>
struct WrittenIf {
  using Class = C;
  void Write(const C& e, format::ChunkWriter& w) const {
    if ((e.*when)()) row.Write(e, w);
  }
  void Read(C& e, const uint8_t* data, size_t length, EventList* containing) const {
    row.Read(e, data, length, containing);
  }
  bool Equal(const C& a, const C& b) const { return row.Equal(a, b); }

  bool (C::*when)() const;
  Row row;
};
template <class C, class Row>
WrittenIf(bool (C::*)() const, Row) -> WrittenIf<C, Row>;

/// A field that belongs to one form of the step: written, and looked for when reading, only
/// while the condition holds; otherwise reading resets it (the row must say how: Expr does).
template <class C, class Row>
struct StoredIf {
  using Class = C;
  void Write(const C& e, format::ChunkWriter& w) const {
    if ((e.*when)()) row.Write(e, w);
  }
  void Read(C& e, const uint8_t* data, size_t length, EventList* containing) const {
    if ((e.*when)())
      row.Read(e, data, length, containing);
    else
      row.Reset(e);
  }
  bool Equal(const C& a, const C& b) const { return row.Equal(a, b); }

  bool (C::*when)() const;
  Row row;
};
template <class C, class Row>
StoredIf(bool (C::*)() const, Row) -> StoredIf<C, Row>;

/// Rows whose reading only fills their member from the chunk's bytes: numbers, texts and raw
/// records. Trees (which bind functions), bodies, pictures and custom forms are not plain.
template <class Row>
struct PlainRow : std::false_type {};
template <class C, class M>
struct PlainRow<Int<C, M>> : std::true_type {};
template <class C>
struct PlainRow<Int64<C>> : std::true_type {};
template <class C>
struct PlainRow<Text<C>> : std::true_type {};
template <class C>
struct PlainRow<Bytes<C>> : std::true_type {};
template <class Row>
struct PlainRow<OmitEmpty<Row>> : PlainRow<Row> {};
template <class C, class Row>
struct PlainRow<WrittenIf<C, Row>> : PlainRow<Row> {};

template <class Tuple>
struct AllPlain;
template <class... Rows>
struct AllPlain<std::tuple<Rows...>> : std::bool_constant<(PlainRow<Rows>::value && ...)> {};

template <class T>
constexpr bool PlainTable() {
  if constexpr (HasFieldTable<T>) {
    return AllPlain<std::remove_cvref_t<decltype(T::kFields)>>::value;
  } else {
    return true;
  }
}

/// Whether reading a stored step of class T does nothing but read its table's plain rows: the
/// class reads through its table alone (it declares no Read of its own) and every row is plain.
template <class T>
inline constexpr bool ReadsOnlyPlainRows =
    !std::is_same_v<decltype(&T::Read), void (T::*)(const uint8_t*, size_t, EventList*)> && PlainTable<T>();

}  // namespace runvex::events::fields
