#include "format/chunk.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/text.h"

namespace runvex::format {

std::string TagName(uint32_t tag) {
  std::string s;
  // Highest byte first, with zero bytes left out: 0x41420000 gives "AB".
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((tag >> shift) & 0xFF);
    if (c) s.push_back(c);
  }
  return s;
}

ChunkWriter::~ChunkWriter() { std::free(data_); }

ChunkWriter::ChunkWriter(ChunkWriter&& o) noexcept : data_(o.data_), length_(o.length_), capacity_(o.capacity_) {
  o.data_ = nullptr;
  o.length_ = o.capacity_ = 0;
}

ChunkWriter& ChunkWriter::operator=(ChunkWriter&& o) noexcept {
  if (this != &o) {
    std::free(data_);
    data_ = o.data_;
    length_ = o.length_;
    capacity_ = o.capacity_;
    o.data_ = nullptr;
    o.length_ = o.capacity_ = 0;
  }
  return *this;
}

void ChunkWriter::Reserve(uint64_t needed) {
  if (needed <= capacity_) return;
  if (needed > 0xFFFFFFFFull) throw std::bad_alloc();
  uint64_t cap = capacity_ ? capacity_ : 16;
  while (cap < needed) cap *= 2;
  // Doubling from 16 gives 128 for 100 bytes. Above 2^31 it would reach 2^32, which the 32-bit
  // capacity cannot hold, so the exact size is used.
  if (cap > 0xFFFFFFFFull) cap = needed;
  auto* fresh = static_cast<uint8_t*>(std::malloc(cap));
  if (!fresh) throw std::bad_alloc();
  if (length_) std::memcpy(fresh, data_, length_);
  std::free(data_);
  data_ = fresh;
  capacity_ = static_cast<uint32_t>(cap);
}

void ChunkWriter::Append(const void* bytes, uint32_t length) {
  if (length == 0) return;
  Reserve(uint64_t(length_) + length);
  std::memcpy(data_ + length_, bytes, length);
  length_ += length;
}

uint32_t ChunkWriter::PutRaw(uint32_t tag, const void* bytes, uint32_t length) {
  uint32_t at = length_;
  // Bytes taken from this writer's own buffer must survive the move to new storage.
  const auto* src = static_cast<const uint8_t*>(bytes);
  if (src && data_ && src >= data_ && src < data_ + length_) {
    // The offset must be taken before Reserve, which may free the old storage; the pointer is then
    // rebuilt on the new one.
    size_t offset = static_cast<size_t>(src - data_);
    Reserve(uint64_t(length_) + 8 + length);
    bytes = data_ + offset;
  }
  // Room for header and body together, so the appends below neither reallocate nor fail halfway:
  // at length 10 with a 4-byte body, 22 bytes.
  Reserve(uint64_t(length_) + 8 + length);
  uint8_t header[8];
  WriteU32(header, tag);
  WriteU32(header + 4, length);
  Append(header, 8);
  Append(bytes, length);
  return at;
}

uint32_t ChunkWriter::BeginChunk(uint32_t tag) {
  const uint32_t at = length_;
  uint8_t header[8];
  WriteU32(header, tag);
  WriteU32(header + 4, 0);
  Append(header, 8);
  return at;
}

void ChunkWriter::EndChunk(uint32_t at) { WriteU32(data_ + at + 4, length_ - at - 8); }

uint32_t ChunkWriter::PutInt(uint32_t tag, int32_t value) {
  uint8_t b[4];
  WriteU32(b, static_cast<uint32_t>(value));
  return PutRaw(tag, b, 4);
}

uint32_t ChunkWriter::PutInt64(uint32_t tag, int64_t value) {
  uint8_t b[8];
  // Low word first, the order in which GetInt64 and GetDouble join the halves.
  WriteU32(b, static_cast<uint32_t>(static_cast<uint64_t>(value)));
  WriteU32(b + 4, static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
  return PutRaw(tag, b, 8);
}

uint32_t ChunkWriter::PutDouble(uint32_t tag, double value) {
  int64_t bits;
  std::memcpy(&bits, &value, 8);
  return PutInt64(tag, bits);
}

uint32_t ChunkWriter::PutText(uint32_t tag, std::u16string_view text) {
  text = base::CutAtNul(text);
  const uint64_t body = uint64_t(text.size()) * 2 + 2;
  if (body > 0xFFFFFFFFull) throw std::bad_alloc();
  const uint32_t at = length_;
  Reserve(uint64_t(length_) + 8 + body);
  uint8_t* out = data_ + length_;
  WriteU32(out, tag);
  WriteU32(out + 4, static_cast<uint32_t>(body));
  out += 8;
  for (char16_t c : text) {
    *out++ = static_cast<uint8_t>(c & 0xFF);
    *out++ = static_cast<uint8_t>(c >> 8);
  }
  out[0] = out[1] = 0;
  length_ += static_cast<uint32_t>(8 + body);
  return at;
}

std::optional<Body> FindChunk(const uint8_t* data, size_t length, uint32_t tag) {
  if (!data) return std::nullopt;
  size_t pos = 0;
  while (pos < length && length - pos >= 9) {
    uint32_t t = ReadU32(data + pos);
    int32_t len = static_cast<int32_t>(ReadU32(data + pos + 4));
    // Zero, or a set top bit that reads as negative, ends the whole search, also for chunks
    // further on.
    if (len <= 0) return std::nullopt;
    if (static_cast<uint64_t>(len) > length - pos - 8) return std::nullopt;
    // The first match wins. The body points into data, so it lasts as long as the caller's bytes.
    if (t == tag) return Body{data + pos + 8, static_cast<size_t>(len)};
    pos += 8 + static_cast<size_t>(len);
  }
  return std::nullopt;
}

int32_t GetInt(const uint8_t* data, size_t length, uint32_t tag, int32_t def) {
  auto b = FindChunk(data, length, tag);
  // A body shorter than the value is treated as absent: nothing outside it is read.
  if (!b || b->length < 4) return def;
  return static_cast<int32_t>(ReadU32(b->data));
}

int64_t GetInt64(const uint8_t* data, size_t length, uint32_t tag, int64_t def) {
  auto b = FindChunk(data, length, tag);
  if (!b) return def;
  // A 4-byte body widens without sign: 0xFFFFFFFF gives 4294967295.
  if (b->length == 4) return static_cast<int64_t>(ReadU32(b->data));
  if (b->length == 8)
    return static_cast<int64_t>(uint64_t(ReadU32(b->data)) | (uint64_t(ReadU32(b->data + 4)) << 32));
  return def;
}

double GetDouble(const uint8_t* data, size_t length, uint32_t tag, double def) {
  auto b = FindChunk(data, length, tag);
  if (!b || b->length < 8) return def;
  uint64_t bits = uint64_t(ReadU32(b->data)) | (uint64_t(ReadU32(b->data + 4)) << 32);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

std::u16string GetString(const uint8_t* data, size_t length, uint32_t tag, std::u16string_view def) {
  auto b = FindChunk(data, length, tag);
  if (!b) return std::u16string(def);
  return base::FromUtf16LeBytes(b->data, b->length);
}

std::optional<Chunk> FirstChunk(const uint8_t* data, size_t length) {
  if (!data || length < 9) return std::nullopt;
  Chunk c;
  c.header = data;
  c.tag = ReadU32(data);
  c.length = static_cast<int32_t>(ReadU32(data + 4));
  // The sign alone is checked. Whether the body fits is left to ChunkInside, and unlike in
  // FindChunk a length of zero is accepted.
  if (c.length < 0) return std::nullopt;
  return c;
}

std::optional<Chunk> NextChunk(const uint8_t* data, size_t length, const Chunk& current) {
  if (!data || current.header < data || current.header >= data + length) return std::nullopt;
  if (current.length < 0) return std::nullopt;
  size_t offset = static_cast<size_t>(current.header - data);
  uint64_t next = uint64_t(offset) + 8 + uint64_t(current.length);
  // From offset 0 with length 4 the next header is at 12: data of 20 bytes leaves 8 and ends the
  // walk, 21 bytes leave 9 and go on.
  if (next <= offset || next >= length || length - next < 9) return std::nullopt;
  Chunk c;
  c.header = data + next;
  c.tag = ReadU32(c.header);
  c.length = static_cast<int32_t>(ReadU32(c.header + 4));
  if (c.length < 0) return std::nullopt;
  return c;
}

bool ChunkInside(const uint8_t* data, size_t length, const Chunk& c) {
  if (!data || c.header < data || c.length < 0) return false;
  size_t offset = static_cast<size_t>(c.header - data);
  // The offset is checked first so the subtraction cannot wrap. Eight bytes suffice, as a chunk
  // with an empty body ends with its header.
  if (offset > length || length - offset < 8) return false;
  return static_cast<uint64_t>(c.length) <= length - offset - 8;
}

}  // namespace runvex::format
