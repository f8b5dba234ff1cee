// The chunk container's readers over arbitrary bytes: every lookup and every chunk met by the
// iteration must lie inside the container.
#include <cstddef>
#include <cstdint>

#include "format/chunk.h"
#include "fuzz_check.h"

using namespace runvex::format;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* end = data + size;
  auto inside = [&](const uint8_t* p, size_t n) { return p >= data && p <= end && n <= static_cast<size_t>(end - p); };

  // Lookups of the tags the readers use, and of the first chunk's own tag.
  uint32_t tags[] = {Tag("TYPE"), Tag("NAME"), Tag("DLY"), Tag("VER"), Tag("SUB"), Tag("RTM"), kEventTagBase,
                     kScriptTagBase + 1, size >= 4 ? ReadU32(data) : 0u};
  for (uint32_t tag : tags) {
    if (auto b = FindChunk(data, size, tag)) FUZZ_CHECK(b->length > 0 && inside(b->data, b->length));
    (void)GetInt(data, size, tag, 7);
    (void)GetInt64(data, size, tag, 7);
    (void)GetDouble(data, size, tag, 7);
    (void)GetString(data, size, tag, u"default");
  }

  // Iteration: strictly forward, so it ends; whatever ChunkInside accepts can be read whole.
  const uint8_t* last = nullptr;
  uint64_t sum = 0;
  for (auto c = FirstChunk(data, size); c; c = NextChunk(data, size, *c)) {
    FUZZ_CHECK(c->header > last || last == nullptr);
    FUZZ_CHECK(inside(c->header, 9));
    FUZZ_CHECK(c->length >= 0);
    last = c->header;
    if (ChunkInside(data, size, *c)) {
      const uint8_t* body = c->body();
      FUZZ_CHECK(inside(body, static_cast<size_t>(c->length)));
      for (int32_t i = 0; i < c->length; i += 4096) sum += body[i];
    }
  }
  (void)sum;
  return 0;
}
