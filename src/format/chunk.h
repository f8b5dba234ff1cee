// The chunk container: the one binary encoding of packages, scripts, event fields, nested event
// lists and stored expression trees. A flat run of (tag, length, body) chunks, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/little_endian.h"

namespace runvex::format {

/// A tag written as a character constant: the first character is the most significant byte.
constexpr uint32_t Tag(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}
constexpr uint32_t Tag(const char (&s)[4]) {
  return (uint32_t(uint8_t(s[0])) << 16) | (uint32_t(uint8_t(s[1])) << 8) | uint32_t(uint8_t(s[2]));
}
constexpr uint32_t Tag(const char (&s)[3]) {
  return (uint32_t(uint8_t(s[0])) << 8) | uint32_t(uint8_t(s[1]));
}
constexpr uint32_t Tag(const char (&s)[2]) { return uint32_t(uint8_t(s[0])); }

/// Indexed tag families: a letter in the top byte, the index in the low 24 bits.
constexpr uint32_t kEventTagBase = 0x49000000;      // event i; name of packaged script i
constexpr uint32_t kScriptTagBase = 0x53000000;     // bytes of packaged script i
constexpr uint32_t kArgTagBase = 0x41000000;        // argument i
constexpr uint32_t kRandomPathTagBase = 0x46000000; // path of random entry i
constexpr uint32_t kRandomWeightTagBase = 0x50000000;

/// The name of a tag as its characters, most significant first, without zero bytes ("DLY").
std::string TagName(uint32_t tag);

/// One chunk as found in a container: where its header starts, its tag, length and body.
struct Chunk {
  const uint8_t* header = nullptr;
  uint32_t tag = 0;
  int32_t length = 0;
  const uint8_t* body() const { return header + 8; }
};

/// A found body: pointer and length, always inside the container it was found in.
struct Body {
  const uint8_t* data = nullptr;
  size_t length = 0;
};

/// An owned, growable byte buffer to which whole chunks are appended. Capacity starts at 0,
/// becomes 16 on first need and doubles until the data fits.
class ChunkWriter {
 public:
  ChunkWriter() = default;
  ~ChunkWriter();
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;
  ChunkWriter(ChunkWriter&& o) noexcept;
  ChunkWriter& operator=(ChunkWriter&& o) noexcept;

  /// Each Put appends one complete chunk and reports the offset at which it started.
  uint32_t PutRaw(uint32_t tag, const void* bytes, uint32_t length);
  uint32_t PutInt(uint32_t tag, int32_t value);
  uint32_t PutInt64(uint32_t tag, int64_t value);
  uint32_t PutDouble(uint32_t tag, double value);  // its 8 bytes, through PutInt64
  uint32_t PutText(uint32_t tag, std::u16string_view text);
  /// Appends another writer's bytes as the body of one chunk (a nested container).
  uint32_t PutContainer(uint32_t tag, const ChunkWriter& nested) { return PutRaw(tag, nested.data(), nested.size()); }

  /// Appends bytes with no chunk header (for writers that frame their own data).
  void Append(const void* bytes, uint32_t length);

  /// Starts a chunk whose body the Puts that follow write (a nested container written in place);
  /// the offset it gives is passed to EndChunk, which sets the chunk's length.
  uint32_t BeginChunk(uint32_t tag);
  void EndChunk(uint32_t at);

  /// Empties the writer and keeps its storage.
  void Clear() { length_ = 0; }

  const uint8_t* data() const { return data_; }
  uint32_t size() const { return length_; }
  uint32_t capacity() const { return capacity_; }
  std::string bytes() const { return std::string(reinterpret_cast<const char*>(data_), length_); }

 private:
  void Reserve(uint64_t needed);
  uint8_t* data_ = nullptr;
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
};

/// The lookup walk: the first chunk with the tag, or nothing. A chunk of length 0 or less ends
/// every lookup, as does a chunk whose body would run past the end.
std::optional<Body> FindChunk(const uint8_t* data, size_t length, uint32_t tag);

int32_t GetInt(const uint8_t* data, size_t length, uint32_t tag, int32_t def);
/// A 4-byte body is zero-extended; an 8-byte body is the value; anything else the default.
int64_t GetInt64(const uint8_t* data, size_t length, uint32_t tag, int64_t def);
double GetDouble(const uint8_t* data, size_t length, uint32_t tag, double def);
/// The body as UTF-16LE up to its terminator (or the body's end), or the default.
std::u16string GetString(const uint8_t* data, size_t length, uint32_t tag, std::u16string_view def = {});

/// Iteration in stored order; passes over chunks of length 0, ends at a negative length.
std::optional<Chunk> FirstChunk(const uint8_t* data, size_t length);
std::optional<Chunk> NextChunk(const uint8_t* data, size_t length, const Chunk& current);
/// Whether a chunk's header and body lie wholly inside the container.
bool ChunkInside(const uint8_t* data, size_t length, const Chunk& c);

/// Little-endian helpers.
using base::ReadU16;
using base::ReadU32;
using base::WriteU32;

/// The walk of FirstChunk, NextChunk and ChunkInside in one inline loop, for the walks that run
/// once per step of a long script: `visit(tag, body, body_length)` for every chunk in stored
/// order, ending where a header and a byte no longer follow, at a negative length, or at a
/// chunk that runs past the end.
template <typename Visit>
void ForEachWholeChunk(const uint8_t* data, size_t length, Visit&& visit) {
  size_t pos = 0;
  while (data != nullptr && length - pos >= 9) {
    const uint32_t tag = ReadU32(data + pos);
    const int32_t chunk_length = static_cast<int32_t>(ReadU32(data + pos + 4));
    if (chunk_length < 0 || static_cast<uint64_t>(chunk_length) > length - pos - 8) break;
    visit(tag, data + pos + 8, static_cast<size_t>(chunk_length));
    pos += 8 + static_cast<size_t>(chunk_length);
  }
}

}  // namespace runvex::format
