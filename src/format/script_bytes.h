// Builders of action scripts in their raw stored form, chunk by chunk, independent of the event
// classes' own writers: test data, fuzz seeds and sample files are made with them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/chunk.h"

namespace runvex::format::script_bytes {

/// One chunk holding an int32.
inline std::string IntField(uint32_t tag, int32_t value) {
  ChunkWriter w;
  w.PutInt(tag, value);
  return w.bytes();
}

/// One chunk holding an int64.
inline std::string Int64Field(uint32_t tag, int64_t value) {
  ChunkWriter w;
  w.PutInt64(tag, value);
  return w.bytes();
}

/// One chunk holding a text.
inline std::string TextField(uint32_t tag, std::u16string_view text) {
  ChunkWriter w;
  w.PutText(tag, text);
  return w.bytes();
}

/// One chunk whose body is the given bytes (a nested container or raw data).
inline std::string RawField(uint32_t tag, std::string_view body) {
  ChunkWriter w;
  w.PutRaw(tag, body.data(), static_cast<uint32_t>(body.size()));
  return w.bytes();
}

/// Event chunks 0x49000000 + i around each stored event, in order.
inline std::string EventChunks(const std::vector<std::string>& events) {
  std::string out;
  for (size_t i = 0; i < events.size(); ++i) out += RawField(kEventTagBase + static_cast<uint32_t>(i), events[i]);
  return out;
}

/// A block body: the 'SUB' chunk holding the events.
inline std::string Body(const std::vector<std::string>& events) { return RawField(Tag("SUB"), EventChunks(events)); }

/// The container of one event: 'TYPE', 'NAME' when not empty, 'DIS' when nonzero, then the
/// class fields (already chunks). 'DLY' is left out: it reads as 1000.
inline std::string Event(int32_t type, std::string fields = {}, std::u16string_view name = {}, int32_t dis = 0) {
  std::string out = IntField(Tag("TYPE"), type);
  if (!name.empty()) out += TextField(Tag("NAME"), name);
  if (dis) out += IntField(Tag("DIS"), dis);
  return out + fields;
}

/// A whole script file: the 'VKR' magic (one byte of body), 'VER', then the event chunks.
inline std::string Script(const std::vector<std::string>& events, int32_t version = 51) {
  return RawField(Tag("VKR"), std::string(1, '\x01')) + IntField(Tag("VER"), version) + EventChunks(events);
}

// Events of the flow family, as their fields are stored.

inline std::string Comment(std::u16string_view cmt, std::u16string_view name = {}, int32_t dis = 0) {
  return Event(43, TextField(Tag("CMT"), cmt), name, dis);
}

inline std::string Wait(int64_t ms, std::u16string_view name = {}, int32_t dis = 0) {
  return Event(24, Int64Field(Tag("WAIT"), ms), name, dis);
}

inline std::string PlayScript(std::u16string_view file, std::u16string_view name = {}) {
  return Event(23, TextField(Tag("FILE"), file), name);
}

inline std::string PlayRandom(const std::vector<std::pair<std::u16string, int32_t>>& entries) {
  std::string fields;
  for (size_t i = 0; i < entries.size(); ++i) {
    fields += TextField(kRandomPathTagBase + static_cast<uint32_t>(i), entries[i].first);
    fields += IntField(kRandomWeightTagBase + static_cast<uint32_t>(i), entries[i].second);
  }
  return Event(31, fields);
}

/// A counted loop ("For 1 to TO") with its body.
inline std::string ForLoop(int32_t to, const std::vector<std::string>& body) {
  return Event(8, IntField(Tag("LPTP"), 0) + IntField(Tag("TO"), to) + (body.empty() ? std::string() : Body(body)));
}

/// A call step whose tree calls the named function without arguments.
inline std::string CallFunction(std::u16string_view full_name) {
  std::string tree = IntField(Tag("TYPE"), 2049) + TextField(Tag("FUN"), full_name);
  return Event(34, RawField(Tag("CODE"), tree));
}

/// The event chunk of a loop nested `depth` deep, each loop's body holding the next loop and
/// the innermost holding `leaf`. Written front to back in one pass, so hostile depths (millions)
/// cost only their size.
inline std::string NestedLoops(size_t depth, const std::string& leaf) {
  constexpr size_t kPerLevel = 8 + 12 + 8;  // event chunk header, 'TYPE', 'SUB' header
  std::string out;
  out.reserve(depth * kPerLevel + leaf.size() + 8);
  const std::string type = IntField(Tag("TYPE"), 8);
  auto header = [&out](uint32_t tag, size_t length) {
    uint8_t h[8];
    WriteU32(h, tag);
    WriteU32(h + 4, static_cast<uint32_t>(length));
    out.append(reinterpret_cast<const char*>(h), 8);
  };
  for (size_t k = 0; k < depth; ++k) {
    const size_t container = (depth - k) * kPerLevel - 8 + 8 + leaf.size();  // this loop's event body
    header(kEventTagBase, container);
    out += type;
    header(Tag("SUB"), container - 20);
  }
  header(kEventTagBase, leaf.size());
  out += leaf;
  return out;
}

}  // namespace runvex::format::script_bytes
