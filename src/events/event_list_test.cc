// The common part of every event: the factory over the whole id range, the stored form shared by
// all classes, and reading that part from an event chunk.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "events/event.h"
#include "events/flow_events.h"
#include "events/flow_test_util.h"

namespace runvex::events {
namespace {

using namespace testing;  // NOLINT: the stored-form builders

TEST(CreateEvent, EveryIdOfTheTableAndNoOther) {
  const std::set<int32_t> no_class = {0, 21, 22, 25, 26};
  for (int32_t id = -2; id <= 47; ++id) {
    EventRef e = CreateEvent(id);
    if (id < 1 || id > 44 || no_class.count(id)) {
      EXPECT_FALSE(e) << id;
      continue;
    }
    ASSERT_TRUE(e) << id;
    EXPECT_EQ(e->TYPE, id);
    EXPECT_TRUE(e->NAME.empty()) << id;
    EXPECT_EQ(e->DLY, 1000) << id;
    EXPECT_EQ(e->DIS, 0) << id;
    EXPECT_EQ(e->reserved, 0) << id;
  }
}

TEST(EventStoredForm, CommonPartBytes) {
  // An end-if step with the defaults, first in its list: the event chunk and its three chunks.
  EventList list;
  list.Append(CreateEvent(kEndIf));
  const std::vector<uint8_t> want = {
      0x00, 0x00, 0x00, 0x49, 0x24, 0x00, 0x00, 0x00,                          // event chunk 0, 36 bytes
      0x45, 0x50, 0x59, 0x54, 0x04, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,  // 'TYPE' 7
      0x59, 0x4C, 0x44, 0x00, 0x04, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00,  // 'DLY' 1000
      0x53, 0x49, 0x44, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 'DIS' 0
  };
  const std::string bytes = WrittenBytes(list);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), want);

  // 'NAME' stands between 'TYPE' and 'DLY' when there is one; the class fields come last, and the
  // second event of a list is event chunk 1.
  EventRef named = CreateEvent(kComment);
  named->NAME = u"n";
  dynamic_cast<CommentEvent&>(*named).CMT = u"c";
  named->DLY = 5;
  named->DIS = 1;
  list.Append(named);
  ChunkWriter w;
  WriteEventList(w, list);
  std::vector<uint32_t> chunk_tags, field_tags;
  for (auto c = format::FirstChunk(w.data(), w.size()); c; c = format::NextChunk(w.data(), w.size(), *c)) {
    chunk_tags.push_back(c->tag);
    if (c->tag != format::kEventTagBase + 1) continue;
    const uint8_t* d = c->body();
    const size_t n = static_cast<size_t>(c->length);
    for (auto f = format::FirstChunk(d, n); f; f = format::NextChunk(d, n, *f)) field_tags.push_back(f->tag);
  }
  EXPECT_EQ(chunk_tags, (std::vector<uint32_t>{format::kEventTagBase, format::kEventTagBase + 1}));
  EXPECT_EQ(field_tags, (std::vector<uint32_t>{Tag("TYPE"), Tag("NAME"), Tag("DLY"), Tag("DIS"), Tag("CMT")}));
}

TEST(ReadOneEvent, CommonPart) {
  // Each stored event stands between two comments, which must both be read, in order.
  struct Case {
    const char* what;
    Fields common;  // the common chunks, in place of 'TYPE', 'NAME', 'DLY' and 'DIS'
    bool read;
    std::u16string name;
    int32_t dly, dis;
  } cases[] = {
      {"no 'TYPE'", [](ChunkWriter& w) { w.PutInt(Tag("DLY"), 5); }, false, u"", 0, 0},
      {"'TYPE' 0", [](ChunkWriter& w) { w.PutInt(Tag("TYPE"), 0); }, false, u"", 0, 0},
      {"an id with no class", [](ChunkWriter& w) { w.PutInt(Tag("TYPE"), 21); }, false, u"", 0, 0},
      {"an id past the table", [](ChunkWriter& w) { w.PutInt(Tag("TYPE"), 45); }, false, u"", 0, 0},
      {"a negative id", [](ChunkWriter& w) { w.PutInt(Tag("TYPE"), -7); }, false, u"", 0, 0},
      {"only 'TYPE': the delay is 1000, not 0", [](ChunkWriter& w) { w.PutInt(Tag("TYPE"), kNext); }, true, u"",
       1000, 0},
      {"every common chunk",
       [](ChunkWriter& w) {
         w.PutInt(Tag("TYPE"), kNext);
         w.PutText(Tag("NAME"), u"Label");
         w.PutInt(Tag("DLY"), 0);
         w.PutInt(Tag("DIS"), 3);
       },
       true, u"Label", 0, 3},
  };
  auto comment = [](std::u16string_view text) {
    return EventBody(kComment, [text](ChunkWriter& w) { w.PutText(Tag("CMT"), text); });
  };
  const ChunkWriter before = comment(u"before"), after = comment(u"after");
  for (const auto& c : cases) {
    ChunkWriter stored;
    c.common(stored);
    auto list = Parse(EventChunks({&before, &stored, &after}));
    ASSERT_EQ(list->size(), c.read ? 3u : 2u) << c.what;
    EXPECT_EQ(list->at(0)->Description(), u"/* before */") << c.what;
    EXPECT_EQ(list->at(list->size() - 1)->Description(), u"/* after */") << c.what;
    if (!c.read) continue;
    const Event* e = list->at(1);
    EXPECT_EQ(e->TYPE, kNext) << c.what;
    EXPECT_EQ(e->NAME, c.name) << c.what;
    EXPECT_EQ(e->DLY, c.dly) << c.what;
    EXPECT_EQ(e->DIS, c.dis) << c.what;
  }
}

}  // namespace
}  // namespace runvex::events
