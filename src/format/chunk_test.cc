/*
 * Checks the chunk encoding from both sides: exact bytes and buffer growth when writing, values,
 * defaults and stopping rules when reading. Containers come from ChunkWriter, or are spelled out
 * byte by byte where a damaged length is needed, and go to the readers as a pointer and a length.
 * Lookup and iteration are checked separately because a chunk of length 0 ends the first but not
 * the second.
 */
#include "format/chunk.h"

#include <gtest/gtest.h>

#include <vector>

namespace runvex::format {
namespace {

std::vector<uint8_t> Bytes(const ChunkWriter& w) { return {w.data(), w.data() + w.size()}; }

TEST(ChunkTags, CharacterConstants) {
  EXPECT_EQ(Tag("TYPE"), 0x54595045u);
  EXPECT_EQ(Tag("DLY"), 0x00444C59u);
  EXPECT_EQ(Tag("IF"), 0x00004946u);
  EXPECT_EQ(Tag("VKR"), 0x00564B52u);
  EXPECT_EQ(TagName(Tag("DLY")), "DLY");
}

TEST(ChunkWriter, IntChunkBytes) {
  ChunkWriter w;
  w.PutInt(Tag("DLY"), 1000);
  // The tag is stored low byte first, so 0x00444C59 becomes 59 4C 44 00 and its name reads
  // backwards; 1000 is 0x3E8, hence E8 03 00 00.
  EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{0x59, 0x4C, 0x44, 0x00, 4, 0, 0, 0, 0xE8, 0x03, 0, 0}));
}

TEST(ChunkWriter, CapacityGrowth) {
  // 17 bytes need one doubling, 16 to 32; 33 need two, 16 to 32 to 64. Appending nothing leaves
  // the capacity at 0.
  struct Case { uint32_t bytes; uint32_t capacity; } cases[] = {{0, 0}, {4, 16}, {16, 16}, {17, 32}, {33, 64}};
  for (auto c : cases) {
    ChunkWriter w;
    std::vector<uint8_t> b(c.bytes, 7);
    w.Append(b.data(), c.bytes);
    EXPECT_EQ(w.capacity(), c.capacity) << c.bytes;
    EXPECT_EQ(w.size(), c.bytes);
  }
}

TEST(ChunkWriter, EmptyTextAndRawOfLengthZero) {
  ChunkWriter w;
  w.PutText(Tag("NAME"), u"");
  // The two-byte terminator is stored even for empty text, so the length is 2. With a length of 0
  // the lookup would end there and GetString would return the default.
  EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{'E', 'M', 'A', 'N', 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(GetString(w.data(), w.size(), Tag("NAME"), u"default"), u"");
  ChunkWriter r;
  r.PutRaw(Tag("RAW"), nullptr, 0);
  EXPECT_EQ(r.size(), 8u);
}

TEST(ChunkWriter, NestsItsOwnBytesSafely) {
  ChunkWriter w;
  w.PutInt(Tag("A"), 7);
  std::vector<uint8_t> before = Bytes(w);
  // 12 bytes sit in a capacity of 16, and the new chunk brings the size to 12 + 8 + 12 = 32, so
  // the buffer has to grow while it is also the source of the copy.
  w.PutContainer(Tag("SELF"), w);  // grows while reading its own buffer
  auto self = FindChunk(w.data(), w.size(), Tag("SELF"));
  ASSERT_TRUE(self);
  EXPECT_EQ(std::vector<uint8_t>(self->data, self->data + self->length), before);
}

TEST(ChunkReaders, ValuesAndDefaults) {
  ChunkWriter w;
  w.PutInt(Tag("A"), -5);
  w.PutInt64(Tag("B"), -1234567890123LL);
  w.PutDouble(Tag("C"), 2.5);
  w.PutText(Tag("D"), u"h\u00e9llo");
  const auto* d = w.data();
  size_t n = w.size();
  EXPECT_EQ(GetInt(d, n, Tag("A"), 9), -5);
  EXPECT_EQ(GetInt64(d, n, Tag("B"), 9), -1234567890123LL);
  EXPECT_EQ(GetDouble(d, n, Tag("C"), 9), 2.5);
  EXPECT_EQ(GetString(d, n, Tag("D")), u"h\u00e9llo");
  EXPECT_EQ(GetInt(d, n, Tag("Z"), 9), 9);
  // The bits of -5 are 0xFFFFFFFB, which is 4294967291 without a sign.
  EXPECT_EQ(GetInt64(d, n, Tag("A"), 0), 4294967291LL);  // 4-byte body zero-extended
  EXPECT_EQ(GetString(d, n, Tag("Z"), u"dft"), u"dft");
}

TEST(ChunkReaders, FourByteInt64IsZeroExtended) {
  ChunkWriter w;
  w.PutInt(Tag("RTM"), -1);
  EXPECT_EQ(GetInt64(w.data(), w.size(), Tag("RTM"), 0), 4294967295LL);
}

TEST(ChunkReaders, FirstDuplicateWins) {
  ChunkWriter w;
  w.PutInt(Tag("X"), 1);
  w.PutInt(Tag("X"), 2);
  EXPECT_EQ(GetInt(w.data(), w.size(), Tag("X"), 0), 1);
}

TEST(ChunkReaders, ZeroLengthChunkHidesLaterChunksFromLookupButNotIteration) {
  ChunkWriter w;
  w.PutInt(Tag("A"), 1);
  w.PutRaw(Tag("Z"), nullptr, 0);
  w.PutInt(Tag("B"), 2);
  EXPECT_EQ(GetInt(w.data(), w.size(), Tag("A"), 0), 1);
  // The lookup stops at Z and gives the default 0, although B is stored with the value 2.
  EXPECT_EQ(GetInt(w.data(), w.size(), Tag("B"), 0), 0);
  std::vector<uint32_t> tags;
  for (auto c = FirstChunk(w.data(), w.size()); c; c = NextChunk(w.data(), w.size(), *c)) tags.push_back(c->tag);
  EXPECT_EQ(tags, (std::vector<uint32_t>{Tag("A"), Tag("Z"), Tag("B")}));
}

TEST(ChunkReaders, ShortContainersHoldNothing) {
  // A complete header with no body byte after it; at least 9 bytes are needed before a chunk is
  // seen.
  uint8_t eight[8] = {'A', 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(FirstChunk(eight, 8));
  EXPECT_FALSE(FindChunk(eight, 8, Tag("A")));
  EXPECT_EQ(GetInt(eight, 8, 'A', 3), 3);
  EXPECT_FALSE(FirstChunk(nullptr, 0));
}

TEST(ChunkReaders, NeverReadOutsideTheContainer) {
  // A length pointing past the end, a negative length, and a short body read as int32.
  struct Case { std::vector<uint8_t> bytes; } cases[] = {
      {{'A', 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1}},
      {{'A', 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1}},
      {{'A', 0, 0, 0, 2, 0, 0, 0, 1, 2}},
      {{'A', 0, 0, 0, 3, 0, 0, 0, 'x', 0, 'y'}},
  };
  for (auto& c : cases) {
    EXPECT_EQ(GetInt(c.bytes.data(), c.bytes.size(), 'A', 77), 77);
    EXPECT_EQ(GetDouble(c.bytes.data(), c.bytes.size(), 'A', 7.5), 7.5);
    // The result is dropped: what matters is that the call stays within the vector, even for an
    // odd or overlong length.
    GetString(c.bytes.data(), c.bytes.size(), 'A');
    for (auto ch = FirstChunk(c.bytes.data(), c.bytes.size()); ch; ch = NextChunk(c.bytes.data(), c.bytes.size(), *ch)) {
      if (!ChunkInside(c.bytes.data(), c.bytes.size(), *ch)) break;
    }
  }
  // A text body without terminator is read up to the body's end.
  EXPECT_EQ(GetString(cases[3].bytes.data(), cases[3].bytes.size(), 'A'), u"x");
  // A negative length ends iteration.
  EXPECT_FALSE(FirstChunk(cases[1].bytes.data(), cases[1].bytes.size()));
}

}  // namespace
}  // namespace runvex::format
