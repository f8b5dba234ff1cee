/*
 * Tests the input events of a script: creation by id, chunk storage, reading with defaults,
 * descriptions, equality and cloning. Small helpers build a container in memory with ChunkWriter,
 * pass it to ReadOneEvent, which fills an EventList, and hand back the first event as a counted
 * reference. Most tests walk a table of cases in one loop and use a case's name, type or stored
 * values as the failure message. Every test builds its own events and lists, so the order in which
 * the tests run does not matter.
 */
#include "events/input_events.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "base/picture.h"
#include "base/text.h"
#include "format/chunk.h"

namespace runvex::events {
namespace {

using format::ChunkWriter;
using format::Tag;
using Bytes = std::vector<uint8_t>;
using Fields = std::function<void(ChunkWriter&)>;

// Narrows the text so that it can be compared with plain literals and printed readably when a
// check fails.
std::string U8(const std::u16string& s) { return base::Utf16ToUtf8(s); }

// Reads one stored event the way a script load does: 'TYPE' and the class fields in a container.
EventRef ReadStored(int32_t type, const Fields& fields) {
  // TYPE goes in ahead of the class fields. The container carries no NAME, DLY or DIS unless the
  // callback adds them, so a test can see the defaults a sparse container gets.
  ChunkWriter w;
  w.PutInt(Tag("TYPE"), type);
  // Calling an empty std::function throws std::bad_function_call. The check lets a caller pass
  // nullptr to mean a container that holds TYPE and nothing else.
  if (fields) fields(w);
  EventList list;
  ReadOneEvent(w.data(), w.size(), list);
  // The reference is taken while the local list still holds the event, so the event outlives the
  // list when the function returns. If nothing was read the result is null, and the caller has to
  // check for that before using it.
  return list.empty() ? nullptr : EventRef(list.at(0));
}

// Gives a typed reference to the same object, not a copy. A null event or one of another class
// comes out as null, because dynamic_cast on a pointer reports failure that way, so a wrong class
// shows up as a null reference.
template <class T>
Ref<T> Cast(const EventRef& e) {
  return Ref<T>(dynamic_cast<T*>(e.get()));
}

template <class T>
Ref<T> ReadAs(int32_t type, const Fields& fields) {
  return Cast<T>(ReadStored(type, fields));
}

// Writes an event and reads it back.
EventRef RoundTrip(const Event& e) {
  // WriteEventBody stores TYPE and the shared fields such as NAME, DLY and DIS along with the
  // class's own chunks, which is why its output can be read back. Write, used in WrittenTags,
  // gives the class's own chunks alone.
  ChunkWriter w;
  WriteEventBody(w, e);
  EventList list;
  ReadOneEvent(w.data(), w.size(), list);
  return list.empty() ? nullptr : EventRef(list.at(0));
}

// The tags of the chunks a class writes, in order.
std::vector<uint32_t> WrittenTags(const Event& e) {
  ChunkWriter w;
  e.Write(w);
  std::vector<uint32_t> tags;
  // Walks the top level of the buffer until NextChunk returns nothing. A nested container counts
  // as one chunk, so a body appears as a single SUB tag and the tags of its child events are not
  // listed.
  for (auto c = format::FirstChunk(w.data(), w.size()); c; c = format::NextChunk(w.data(), w.size(), *c))
    tags.push_back(c->tag);
  return tags;
}

// Builds an event with its initial values and then lets the callback change it, so a table row
// names just the fields that matter to it. T is always spelled out by the caller, which lets a
// generic lambda convert to the std::function parameter.
template <class T>
Ref<T> Make(const std::function<void(T&)>& set = nullptr) {
  Ref<T> e(new T());
  if (set) set(*e);
  return e;
}

// A change to an event of a known class, for tables of cases.
template <class T>
std::function<void(Event&)> Change(std::function<void(T&)> fn) {
  // The cast is on a reference, so a row that pairs a change with an event of another class throws
  // std::bad_cast instead of silently changing nothing. fn is captured by value because the
  // returned closure outlives the parameter.
  return [fn](Event& e) { fn(dynamic_cast<T&>(e)); };
}

// A 2 x 1 picture as a stored BMP image at the given depth.
Bytes PictureBytes(uint32_t left, uint32_t right, int32_t depth = 24) {
  // Colours are given as 0xRRGGBB and stored blue first with an opaque alpha. For example 0x102030
  // becomes the bytes 0x30, 0x20, 0x10, 255. The depth affects the encoded file, not this source
  // bitmap.
  base::Bitmap bm;
  bm.width = 2;
  bm.height = 1;
  for (uint32_t c : {left, right}) bm.bgra.insert(bm.bgra.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255});
  return base::BitmapToBmpBytes(bm, depth);
}
// Goes through encoded BMP bytes so that the picture has stored bytes, as one read from a script
// does. Tests rely on that when they compare bytes() after a round trip.
base::StoredPicture Picture(uint32_t left, uint32_t right, int32_t depth = 24) {
  Bytes b = PictureBytes(left, right, depth);
  return base::StoredPicture::FromBytes(b.data(), b.size());
}

// Alternative tags as their four file bytes.
uint32_t FileTag(const char (&bytes)[5]) { return format::ReadU32(reinterpret_cast<const uint8_t*>(bytes)); }

// Checks the id table of CreateEvent in both directions: listed ids give an event of that type,
// and a sample of other ids, including negative and extreme ones, gives null. kPosRandom is the
// special row, since it makes an event but has neither a type name nor a display name.
TEST(InputEventFactory, MakesItsOwnIdsOnly) {
  struct Case {
    int32_t type;
    const char16_t* type_name;
    const char16_t* display_name;
  } cases[] = {
      {kMouseEvent, u"MouseEvent", u"Mouse Event"}, {kMouseClick, u"MouseClick", u"Mouse Click"},
      {kMousePos, u"MousePos", u"Mouse Position"},  {kMoveMouse, u"MoveMouse", u"Move Mouse"},
      {kDragMouse, u"DragMouse", u"Drag Mouse"},    {kPosRandom, nullptr, nullptr},
      {kKeystroke, u"Keystroke", u"Keystroke"},     {kInputText, u"InputText", u"Input Text"},
      {kKeyDown, u"KeyDown", u"Key Down"},          {kKeyUp, u"KeyUp", u"Key Up"},
      {kPlayRecord, u"PlayRecord", u"Play Record"}, {kSearchPic, u"SearchPic", u"Search Picture"},
  };
  // Compares two names that may both be null. Nullness is settled first, because building a
  // std::u16string from a null pointer is undefined; after that the contents are compared, not the
  // addresses. Two nulls give true, and a null against a name gives false without touching either
  // string.
  auto same = [](const char16_t* a, const char16_t* b) {
    return (a == nullptr) == (b == nullptr) && (!a || std::u16string(a) == b);
  };
  for (const auto& c : cases) {
    EventRef e = CreateEvent(c.type);
    // A fatal check, because the lines below dereference the event.
    ASSERT_TRUE(e) << c.type;
    EXPECT_EQ(e->TYPE, c.type);
    // A count of 1 means the returned reference is the sole owner, so the event is freed when it
    // goes out of scope.
    EXPECT_EQ(e->ref_count(), 1);
    EXPECT_EQ(e->DLY, 1000);
    EXPECT_TRUE(e->NAME.empty());
    EXPECT_TRUE(same(e->TypeName(), c.type_name)) << c.type;
    EXPECT_TRUE(same(e->DisplayName(), c.display_name)) << c.type;
  }
  // Ids with no class make nothing.
  for (int32_t other : std::initializer_list<int32_t>{0, 21, 22, 25, 26, 45, 1000, INT32_MIN, -1})
    EXPECT_FALSE(CreateEvent(other)) << other;
}

TEST(InputEventDefaults, NewAndReadWithoutChunks) {
  // A new event and one read from a container without class chunks hold the same defaults,
  // except the rectangle of a random position.
  for (bool read : {false, true}) {
    // Adds the current pass to every failure message, since the same checks run once for new
    // events and once for read ones.
    SCOPED_TRACE(read ? "read" : "new");
    // The one place where the two passes differ. With read set, the event comes from a container
    // holding TYPE alone; otherwise it comes straight from the factory.
    auto get = [&](int32_t type) { return read ? ReadStored(type, nullptr) : CreateEvent(type); };
    auto mouse = Cast<MouseEvent>(get(kMouseEvent));
    EXPECT_EQ(mouse->EVT, 0);
    EXPECT_EQ(mouse->SCRL, 100);
    auto text = Cast<InputTextEvent>(get(kInputText));
    EXPECT_EQ(text->PST, 1);
    EXPECT_EQ(text->TEXT, u"");
    auto rec = Cast<PlayRecordEvent>(get(kPlayRecord));
    EXPECT_EQ(rec->SPD, 100.0);
    EXPECT_EQ(rec->REL, 0);
    EXPECT_EQ(rec->RecordCount(), 0u);
    auto pic = Cast<SearchPicEvent>(get(kSearchPic));
    EXPECT_FALSE(pic->BMP.has_bytes());
    EXPECT_EQ(pic->SML, 95);
    EXPECT_EQ(pic->TOUT, 10);
    EXPECT_EQ(pic->TUNT, u"sec");
    EXPECT_EQ(pic->FDO, u"move click");
    EXPECT_EQ(pic->TDO, u"stop tip");
    EXPECT_EQ(pic->IF, 0);
    EXPECT_EQ(pic->ATM, 1);
    EXPECT_TRUE(pic->WHER.empty());
    EXPECT_TRUE(pic->alternatives.empty());
    auto keys = Cast<KeystrokeEvent>(get(kKeystroke));
    EXPECT_EQ(keys->NKEY, 0);
    // The outer parentheses are needed: the comma between the template arguments would otherwise
    // split this into an extra macro argument.
    EXPECT_EQ(keys->KEY, (std::array<uint8_t, 16>{}));
    auto pos = Cast<PosRandomEvent>(get(kPosRandom));
    std::vector<int32_t> rect{pos->RGNL, pos->RGNT, pos->RGNR, pos->RGNB};
    // A read rectangle starts with 1 for every absent edge. That would be empty, so the right and
    // bottom edges are moved to 10 past the left and top, which gives 1, 1, 11, 11. A new event
    // skips this repair and stays at zeros.
    EXPECT_EQ(rect, read ? (std::vector<int32_t>{1, 1, 11, 11}) : (std::vector<int32_t>{0, 0, 0, 0}));
  }
}

// The defaults a class's table reads and its members' initial values must agree: a new event
// and one read without class chunks write the same bytes. The random position differs on
// purpose (above).
TEST(InputEventDefaults, NewEventWritesAsOneReadWithoutChunks) {
  for (int32_t type : {kMouseEvent, kMouseClick, kMousePos, kMoveMouse, kDragMouse, kKeystroke, kInputText, kKeyDown,
                       kKeyUp, kPlayRecord, kSearchPic}) {
    EventRef read = ReadStored(type, nullptr);
    ASSERT_TRUE(read) << type;
    // Comparing whole outputs covers fields that the test above does not name, such as X, MBTN or
    // OFSX. When a field is added to a class, its initial value and its read default have to be
    // changed together or this check fails.
    ChunkWriter from_read, from_new;
    WriteEventBody(from_read, *read);
    // The temporary reference lives until the end of the full expression, so the new event exists
    // for as long as the write needs it.
    WriteEventBody(from_new, *CreateEvent(type));
    EXPECT_EQ(from_read.bytes(), from_new.bytes()) << type;
  }
}

// Fixes both the order of the chunks and which of them are left out. KEY is missing when NKEY is
// 0, REC when there are no records, BMP when there is no picture, WHER when it is empty, and the
// search region when it has no area. Fields such as PST, SPD and TUNT are written even at their
// defaults.
TEST(InputEventWrite, ChunksInOrder) {
  // The numbered tags are built from their four characters as file bytes, so the expected values
  // also pin the byte order in the file: 'B' comes first.
  const uint32_t bmp1 = FileTag("BMP1"), sml1 = FileTag("SML1"), cmt1 = FileTag("CMT1");
  const uint32_t bmp2 = FileTag("BMP2"), sml2 = FileTag("SML2"), cmt2 = FileTag("CMT2");
  struct Case {
    const char* name;
    EventRef event;
    // The full expected list. Comparing whole vectors catches a missing, an extra and a misplaced
    // chunk alike.
    std::vector<uint32_t> tags;
  } cases[] = {
      {"mouse", Make<MouseEvent>(), {Tag("EVT"), Tag("SCRL")}},
      {"click", Make<MouseClickEvent>(), {Tag("MBTN"), Tag("CLKT")}},
      {"position", Make<MousePosEvent>(), {Tag("X"), Tag("Y")}},
      {"move", Make<MoveMouseEvent>(), {Tag("OFSX"), Tag("OFSY")}},
      {"drag", Make<DragMouseEvent>(), {Tag("OFSX"), Tag("OFSY")}},
      {"random position", Make<PosRandomEvent>(), {Tag("RGNL"), Tag("RGNT"), Tag("RGNR"), Tag("RGNB")}},
      {"keystroke without keys", Make<KeystrokeEvent>(),
       {Tag("CTRL"), Tag("SHFT"), Tag("ALT"), Tag("WIN"), Tag("NKEY")}},
      {"keystroke", Make<KeystrokeEvent>([](auto& e) { e.NKEY = 1; }),
       {Tag("CTRL"), Tag("SHFT"), Tag("ALT"), Tag("WIN"), Tag("NKEY"), Tag("KEY")}},
      {"input text", Make<InputTextEvent>(), {Tag("TEXT"), Tag("PST")}},
      {"key down", Make<KeyDownEvent>(), {Tag("KEY")}},
      {"key up", Make<KeyUpEvent>(), {Tag("KEY")}},
      {"record", Make<PlayRecordEvent>([](auto& e) { e.REC.assign(12, 0); }), {Tag("REC"), Tag("REL"), Tag("SPD")}},
      {"record without records", Make<PlayRecordEvent>(), {Tag("REL"), Tag("SPD")}},
      {"picture search, defaults", Make<SearchPicEvent>(),
       {Tag("SML"), Tag("CMT"), Tag("TOUT"), Tag("FDO"), Tag("TDO"), Tag("IF"), Tag("ATM"), Tag("TUNT")}},
      {"picture search, everything", Make<SearchPicEvent>([](auto& e) {
         // This row fills every optional part, so it shows where each one belongs: the
         // alternatives sit between CMT and TOUT, and the region and the body come last.
         e.BMP = Picture(1, 2);
         e.alternatives = {{Picture(3, 4), 90, u"a"}, {Picture(5, 6), 80, u"b"}};
         e.WHER = u"rg";
         e.RGNL = 1, e.RGNT = 2, e.RGNR = 3, e.RGNB = 4;
         e.IF = 1;
         e.body.Append(CreateEvent(kMouseClick));
       }),
       {Tag("BMP"), Tag("SML"), Tag("CMT"), bmp1, sml1, cmt1, bmp2, sml2, cmt2, Tag("TOUT"), Tag("FDO"), Tag("TDO"),
        Tag("IF"), Tag("ATM"), Tag("TUNT"), Tag("WHER"), Tag("RGNL"), Tag("RGNT"), Tag("RGNR"), Tag("RGNB"),
        Tag("SUB")}},
      {"picture search, empty region and empty alternative", Make<SearchPicEvent>([](auto& e) {
         // The middle alternative has no picture, and writing stops there: the third one has a
         // picture but gets no chunks. This matches the reader, which also stops at the first
         // missing number.
         e.alternatives = {{Picture(3, 4), 90, u"a"}, {}, {Picture(5, 6), 80, u"b"}};
         // Left and right are both 5, so the width is 0 although the height is 38. One empty axis
         // is enough to leave out all four region chunks.
         e.RGNL = 5, e.RGNT = 2, e.RGNR = 5, e.RGNB = 40;
       }),
       {Tag("SML"), Tag("CMT"), bmp1, sml1, cmt1, Tag("TOUT"), Tag("FDO"), Tag("TDO"), Tag("IF"), Tag("ATM"),
        Tag("TUNT")}},
  };
  for (const auto& c : cases) EXPECT_EQ(WrittenTags(*c.event), c.tags) << c.name;
}

// The values are chosen so that lossy storage would show: negative offsets, a fractional speed,
// and numbers that need more than one byte. NAME, DLY and DIS are set in the loop, as every class
// shares them.
TEST(InputEventWrite, RoundTripKeepsEveryField) {
  auto mouse = Make<MouseEvent>([](auto& e) { e.EVT = 7, e.SCRL = -240; });
  auto click = Make<MouseClickEvent>([](auto& e) { e.MBTN = 2, e.CLKT = 1; });
  auto pos = Make<MousePosEvent>([](auto& e) { e.X = -5, e.Y = 1080; });
  auto move = Make<MoveMouseEvent>([](auto& e) { e.OFSX = 3, e.OFSY = -4; });
  auto drag = Make<DragMouseEvent>([](auto& e) { e.OFSX = -30, e.OFSY = 40; });
  auto rnd = Make<PosRandomEvent>([](auto& e) { e.RGNL = 10, e.RGNT = 20, e.RGNR = 110, e.RGNB = 220; });
  auto keys = Make<KeystrokeEvent>([](auto& e) { e.CTRL = 1, e.WIN = 1, e.NKEY = 3, e.KEY = {65, 66, 67}; });
  // The accented letter, the quotes and the line break check that text is stored as it is. The
  // description shows a CR LF pair as a space, so the raw text is what Equals has to confirm.
  auto text = Make<InputTextEvent>([](auto& e) { e.TEXT = u"h\u00e9 \"x\"\r\n", e.PST = 0; });
  // 0x1A5 is 421, which does not fit in one byte, so a key code cut to a byte would come back as
  // 0xA5.
  auto down = Make<KeyDownEvent>([](auto& e) { e.KEY = 0x1A5; });
  auto up = Make<KeyUpEvent>([](auto& e) { e.KEY = 13; });
  auto rec = Make<PlayRecordEvent>([](auto& e) { e.REC.assign(24, 0x5A), e.REL = 1, e.SPD = 37.5; });
  auto pic = Make<SearchPicEvent>([](auto& e) {
    e.BMP = Picture(0x102030, 0x405060);
    e.SML = 70, e.CMT = u"main";
    // Four is the largest number of alternatives the reader takes. The depths 24, 32 and 8 are
    // mixed because the stored bytes must come back unchanged, whatever their format.
    e.alternatives = {{Picture(1, 2), 90, u"one"}, {Picture(3, 4, 32), 85, u"two"}, {Picture(5, 6), 60, u""},
                      {Picture(7, 8, 8), 99, u"four"}};
    e.TOUT = 500, e.TUNT = u"ms", e.FDO = u"null", e.TDO = u"continue", e.IF = 1, e.ATM = 0, e.WHER = u"rg";
    e.RGNL = -10, e.RGNT = 0, e.RGNR = 640, e.RGNB = 480;
  });
  // Child events make the round trip recursive, since each goes into the SUB container with its
  // own TYPE and fields.
  pic->body.Append(Make<KeyDownEvent>([](auto& e) { e.KEY = 65; }));
  pic->body.Append(Make<KeyUpEvent>([](auto& e) { e.KEY = 65; }));
  // The list holds plain pointers so that one loop can serve every class. The references above
  // keep the events alive.
  for (Event* e : std::initializer_list<Event*>{mouse.get(), click.get(), pos.get(), move.get(), drag.get(),
                                                rnd.get(), keys.get(), text.get(), down.get(), up.get(), rec.get(),
                                                pic.get()}) {
    e->NAME = u"label";
    e->DLY = 250;
    e->DIS = 1;
    EventRef back = RoundTrip(*e);
    ASSERT_TRUE(back) << e->TYPE;
    EXPECT_TRUE(back->Equals(*e)) << e->TYPE;
    // Checked on its own, because Equals ignores DIS.
    EXPECT_EQ(back->DIS, 1) << e->TYPE;
    // The description covers some fields that Equals skips. For the picture search it includes the
    // region text, 640 - (-10) by 480 - 0, that is [-10,0 650x480], so a lost WHER or region edge
    // would show here.
    EXPECT_EQ(U8(back->Description()), U8(e->Description())) << e->TYPE;
  }

  // The fields Equals does not look at survive too.
  auto rec_back = Cast<PlayRecordEvent>(RoundTrip(*rec));
  EXPECT_EQ(rec_back->SPD, 37.5);
  EXPECT_EQ(rec_back->REC, rec->REC);
  auto keys_back = Cast<KeystrokeEvent>(RoundTrip(*keys));
  EXPECT_EQ(keys_back->KEY, keys->KEY);
  auto pic_back = Cast<SearchPicEvent>(RoundTrip(*pic));
  EXPECT_EQ(pic_back->BMP.bytes(), pic->BMP.bytes());
  EXPECT_EQ(pic_back->CMT, u"main");
  EXPECT_EQ(pic_back->TUNT, u"ms");
  EXPECT_EQ(pic_back->ATM, 0);
  EXPECT_EQ(pic_back->WHER, u"rg");
  EXPECT_EQ((std::vector<int32_t>{pic_back->RGNL, pic_back->RGNT, pic_back->RGNR, pic_back->RGNB}),
            (std::vector<int32_t>{-10, 0, 640, 480}));
  // Stops the test on a wrong count, since the loop below indexes both vectors up to 4.
  ASSERT_EQ(pic_back->alternatives.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(pic_back->alternatives[i].BMP.bytes(), pic->alternatives[i].BMP.bytes()) << i;
    EXPECT_EQ(pic_back->alternatives[i].SML, pic->alternatives[i].SML) << i;
    EXPECT_EQ(pic_back->alternatives[i].CMT, pic->alternatives[i].CMT) << i;
  }
  ASSERT_EQ(pic_back->body.size(), 2u);
  EXPECT_EQ(pic_back->body.at(0)->TYPE, kKeyDown);
}

// An absent edge counts as 1, and then each axis is repaired by itself: if the far edge is not
// beyond the near one, it becomes near + 10. With 50, 60, 40, 61 the right edge 40 becomes 60
// while the bottom 61 stays. Near the top of the range the pair is shifted back instead: a left of
// INT_MAX - 3 gives INT_MAX - 10 and INT_MAX. The row four billion wide must stay unchanged, so
// the edges have to be compared, not subtracted in 32 bits.
TEST(InputEventRead, RandomPositionNeverEmpty) {
  struct Case {
    std::vector<int32_t> stored;  // left, top, right, bottom; INT_MIN: chunk absent
    std::vector<int32_t> want;
  } cases[] = {
      {{INT_MIN, INT_MIN, INT_MIN, INT_MIN}, {1, 1, 11, 11}},
      {{100, 200, 300, 400}, {100, 200, 300, 400}},
      {{5, 5, 5, 5}, {5, 5, 15, 15}},
      {{50, 60, 40, 61}, {50, 60, 60, 61}},
      {{INT_MIN, 30, INT_MIN, 20}, {1, 30, 11, 40}},
      {{-20, -20, INT_MIN, INT_MIN}, {-20, -20, 1, 1}},
      {{INT_MAX - 3, 0, 0, 0}, {INT_MAX - 10, 0, INT_MAX, 10}},
      {{-2000000000, 0, 2000000000, 1}, {-2000000000, 0, 2000000000, 1}},
  };
  // In the same order as the stored values, because the loop below pairs them by index.
  const uint32_t tags[4] = {Tag("RGNL"), Tag("RGNT"), Tag("RGNR"), Tag("RGNB")};
  for (const auto& c : cases) {
    auto e = ReadAs<PosRandomEvent>(kPosRandom, [&](ChunkWriter& w) {
      for (int i = 0; i < 4; ++i)
        if (c.stored[i] != INT_MIN) w.PutInt(tags[i], c.stored[i]);
    });
    ASSERT_TRUE(e);
    EXPECT_EQ((std::vector<int32_t>{e->RGNL, e->RGNT, e->RGNR, e->RGNB}), c.want) << c.stored[0] << "," << c.stored[2];
  }
}

// A record is 12 little-endian bytes: kind, x, y and wheel with two bytes each, then a four-byte
// delay. In the first one 0xFF 0xFF is x = -1 and 0x2C 0x01 is 0x012C = 300. In the second, 0x88
// 0xFF is 0xFF88 = -120 as a signed value, and 0x70 0x11 0x01 0 is 0x00011170 = 70000, which shows
// that the delay needs more than 16 bits.
TEST(InputEventRead, RecordedInput) {
  // Two records: a move to (-1, 300) after 20 ms, and a wheel turn of -120 after 70000 ms.
  Bytes two{0, 0, 0xFF, 0xFF, 0x2C, 0x01, 0, 0, 20, 0, 0, 0,
            7, 0, 10, 0, 20, 0, 0x88, 0xFF, 0x70, 0x11, 0x01, 0};
  auto rec = ReadAs<PlayRecordEvent>(kPlayRecord, [&](ChunkWriter& w) { w.PutRaw(Tag("REC"), two.data(), 24); });
  ASSERT_EQ(rec->RecordCount(), 2u);
  auto r = rec->Records();
  EXPECT_EQ(r[0].kind, InputRecord::kMove);
  EXPECT_EQ(r[0].x, -1);
  EXPECT_EQ(r[0].y, 300);
  EXPECT_EQ(r[0].delay, 20u);
  EXPECT_EQ(r[1].kind, InputRecord::kWheel);
  EXPECT_EQ(r[1].wheel, -120);
  EXPECT_EQ(r[1].delay, 70000u);
  // The codec writes the records back as the bytes they were decoded from.
  Bytes encoded;
  // AppendTo adds to the end of the buffer, so calling it record by record rebuilds the whole REC
  // payload.
  for (const InputRecord& one : r) one.AppendTo(encoded);
  EXPECT_EQ(encoded, two);
  // The ends of every field's range, and a kind no replay knows, survive both ways.
  const InputRecord extremes{0xFFFF, -32768, 32767, -1, 0xFFFFFFFFu};
  Bytes bytes;
  extremes.AppendTo(bytes);
  // Fatal, because Decode is given a bare pointer with no length and needs a whole record behind
  // it.
  ASSERT_EQ(bytes.size(), InputRecord::kSize);
  const InputRecord again = InputRecord::Decode(bytes.data());
  EXPECT_EQ(std::make_tuple(again.kind, again.x, again.y, again.wheel, again.delay),
            std::make_tuple(extremes.kind, extremes.x, extremes.y, extremes.wheel, extremes.delay));

  // A length that is not a whole number of records gives none.
  for (size_t n : {25u, 11u, 13u}) {
    // 25 bytes are two records and one byte over, 13 are one record and one over, and 11 fall one
    // short. The count is 0 in each case, so a bad length discards the whole payload and not just
    // the broken tail.
    Bytes b(n, 1);
    auto bad = ReadAs<PlayRecordEvent>(kPlayRecord, [&](ChunkWriter& w) { w.PutRaw(Tag("REC"), b.data(), uint32_t(n)); });
    EXPECT_EQ(bad->RecordCount(), 0u) << n;
  }

  // A stored 'REC' of length 0 hides the chunks behind it, which then take their defaults.
  auto hidden = ReadAs<PlayRecordEvent>(kPlayRecord, [](ChunkWriter& w) {
    w.PutRaw(Tag("REC"), nullptr, 0);
    w.PutInt(Tag("REL"), 1);
    w.PutDouble(Tag("SPD"), 250.0);
  });
  EXPECT_EQ(hidden->REL, 0);
  EXPECT_EQ(hidden->SPD, 100.0);

  // Written without records, the event keeps its mode and speed.
  auto empty = Make<PlayRecordEvent>([](auto& e) { e.REL = 1, e.SPD = 250.0; });
  // This works because the writer leaves out an empty REC chunk. If it wrote one of length 0, the
  // reader would miss REL and SPD behind it, as the case above shows, and they would come back as
  // 0 and 100.
  auto back = Cast<PlayRecordEvent>(RoundTrip(*empty));
  EXPECT_EQ(back->RecordCount(), 0u);
  EXPECT_EQ(back->REL, 1);
  EXPECT_EQ(back->SPD, 250.0);
}

// The chunk's length decides how SPD is read. Eight bytes are a double taken as it is. Four bytes
// are an integer: 0 and above is multiplied by 100, so 3 gives 300, and a negative one divides
// 100, so -4 gives 25. Other lengths, and an absent chunk, give 100. The INT_MAX row checks that
// the multiplication is done in floating point, as the product does not fit in 32 bits.
TEST(InputEventRead, RecordSpeedForms) {
  struct Case {
    const char* name;
    Fields spd;
    double want;
  } cases[] = {
      {"double", [](ChunkWriter& w) { w.PutDouble(Tag("SPD"), 12.25); }, 12.25},
      {"older integer 3", [](ChunkWriter& w) { w.PutInt(Tag("SPD"), 3); }, 300.0},
      {"older integer 1", [](ChunkWriter& w) { w.PutInt(Tag("SPD"), 1); }, 100.0},
      {"older integer 0", [](ChunkWriter& w) { w.PutInt(Tag("SPD"), 0); }, 0.0},
      {"older integer -2", [](ChunkWriter& w) { w.PutInt(Tag("SPD"), -2); }, 50.0},
      {"older integer -4", [](ChunkWriter& w) { w.PutInt(Tag("SPD"), -4); }, 25.0},
      {"older integer max", [](ChunkWriter& w) { w.PutInt(Tag("SPD"), INT_MAX); }, INT_MAX * 100.0},
      {"2 bytes", [](ChunkWriter& w) { w.PutRaw(Tag("SPD"), "\x05\x00", 2); }, 100.0},
      {"6 bytes", [](ChunkWriter& w) { w.PutRaw(Tag("SPD"), "\x05\x00\x00\x00\x00\x00", 6); }, 100.0},
      {"absent", nullptr, 100.0},
  };
  for (const auto& c : cases) {
    auto e = ReadAs<PlayRecordEvent>(kPlayRecord, c.spd);
    // Exact comparison works here because every expected speed can be held exactly in a double.
    EXPECT_EQ(e->SPD, c.want) << c.name;
  }
}

// The KEY bytes are taken when there are no more of them than NKEY says and fewer than 16. So 2
// bytes with NKEY 3 are taken, 3 bytes with NKEY 2 are not, and 15 bytes with NKEY 20 are. A
// refused chunk leaves the array at zero; it is not cut to fit.
TEST(InputEventRead, KeystrokeKeyBytes) {
  struct Case {
    int32_t nkey;
    Bytes key;  // empty: no 'KEY' chunk
    std::vector<uint8_t> want_first4;
  } cases[] = {
      {2, {65, 66}, {65, 66, 0, 0}},
      {3, {65, 66}, {65, 66, 0, 0}},       // fewer bytes than NKEY are taken
      {2, {65, 66, 67}, {0, 0, 0, 0}},     // more bytes than NKEY: the array stays zero
      {0, {65}, {0, 0, 0, 0}},
      {-1, {65}, {0, 0, 0, 0}},
      {20, Bytes(15, 9), {9, 9, 9, 9}},
      {16, Bytes(16, 9), {0, 0, 0, 0}},    // a full array is never taken
      {40, Bytes(16, 9), {0, 0, 0, 0}},
      {4, {}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto e = ReadAs<KeystrokeEvent>(kKeystroke, [&](ChunkWriter& w) {
      w.PutInt(Tag("NKEY"), c.nkey);
      if (!c.key.empty()) w.PutRaw(Tag("KEY"), c.key.data(), uint32_t(c.key.size()));
    });
    // NKEY keeps its stored value even when it is negative, larger than the array, or its keys
    // were refused. Code that uses it as a length has to limit it first, as Keys() does.
    EXPECT_EQ(e->NKEY, c.nkey);
    EXPECT_EQ(std::vector<uint8_t>(e->KEY.begin(), e->KEY.begin() + 4), c.want_first4)
        << c.nkey << " with " << c.key.size() << " bytes";
    // 15 is the longest key list that is taken. Index 14 must hold its last byte and index 15 must
    // still be zero.
    if (c.key.size() == 15) {
      EXPECT_EQ(e->KEY[14], 9);
      EXPECT_EQ(e->KEY[15], 0);
    }
  }

  // Modifier flags are held as one byte of the stored int32.
  auto mods = ReadAs<KeystrokeEvent>(kKeystroke, [](ChunkWriter& w) {
    // 256 is 0x100, whose low byte is 0, so the flag reads as off although the stored number is
    // not zero. In the same way 257 becomes 1 and -1 becomes 255.
    w.PutInt(Tag("CTRL"), 256);
    w.PutInt(Tag("SHFT"), 257);
    w.PutInt(Tag("ALT"), -1);
  });
  EXPECT_EQ(mods->CTRL, 0);
  EXPECT_EQ(mods->SHFT, 1);
  EXPECT_EQ(mods->ALT, 255);
  EXPECT_EQ(mods->WIN, 0);
  // Any value other than 0 counts as pressed, so Alt appears with 255 just as Shift does with 1.
  EXPECT_EQ(U8(mods->Description()), "Keystroke \"Shift + Alt\"");

  // An NKEY beyond the array writes and uses only the array.
  auto many = Make<KeystrokeEvent>([](auto& e) { e.NKEY = 99; e.KEY.fill(65); });
  ChunkWriter w;
  many->Write(w);
  auto key = format::FindChunk(w.data(), w.size(), Tag("KEY"));
  ASSERT_TRUE(key);
  // With NKEY at 99, using it directly as the length would read past the 16-byte array.
  EXPECT_EQ(key->length, 16u);
  EXPECT_EQ(many->Keys().size(), 16u);
}

// Covers known values, unknown ones and the exact spacing. An unknown EVT gives an empty text, an
// unknown MBTN just drops the button's name, and an unknown CLKT leaves "Mouse Left " with its
// trailing space. In input text a CR LF pair becomes one space, while a lone CR or LF stays. A
// region is shown as left, top and size, so 10, 20, 110, 70 reads [10,20 100x50].
TEST(InputEventDescription, Texts) {
  struct Case {
    EventRef event;
    // For a picture search, IF selects between the "Search" and the "If found" wording, WHER adds
    // the place and FDO the action. With FDO "null" there is no action, so the condition ends in
    // ", Then" instead of ", And Then". Both fields are matched with case: "Cur" adds no place,
    // while "Move" matches no action and empties the whole text.
    const char* want;
  } cases[] = {
      {Make<MouseEvent>([](auto& e) { e.EVT = 1; }), "Mouse Left Down"},
      {Make<MouseEvent>([](auto& e) { e.EVT = 2; }), "Mouse Left Up"},
      {Make<MouseEvent>([](auto& e) { e.EVT = 3; }), "Mouse Right Down"},
      {Make<MouseEvent>([](auto& e) { e.EVT = 4; }), "Mouse Right Up"},
      {Make<MouseEvent>([](auto& e) { e.EVT = 5; }), "Mouse Middle Down"},
      {Make<MouseEvent>([](auto& e) { e.EVT = 6; }), "Mouse Middle Up"},
      {Make<MouseEvent>([](auto& e) { e.EVT = 7; }), "Mouse Scroll Down 100"},
      {Make<MouseEvent>([](auto& e) { e.EVT = 8, e.SCRL = -3; }), "Mouse Scroll Up -3"},
      {Make<MouseEvent>([](auto& e) { e.EVT = 0; }), ""},
      {Make<MouseEvent>([](auto& e) { e.EVT = 9; }), ""},
      {Make<MouseClickEvent>(), "Mouse Left Click"},
      {Make<MouseClickEvent>([](auto& e) { e.MBTN = 1; }), "Mouse Middle Click"},
      {Make<MouseClickEvent>([](auto& e) { e.MBTN = 2, e.CLKT = 1; }), "Mouse Right Double Click"},
      {Make<MouseClickEvent>([](auto& e) { e.MBTN = 3, e.CLKT = 1; }), "Mouse Double Click"},
      {Make<MouseClickEvent>([](auto& e) { e.CLKT = 2; }), "Mouse Left "},
      {Make<MousePosEvent>([](auto& e) { e.X = 640, e.Y = -2; }), "Mouse Position X:640 Y:-2"},
      {Make<MoveMouseEvent>([](auto& e) { e.OFSX = -5, e.OFSY = 7; }), "Mouse Relative Move X:-5 Y:7"},
      {Make<DragMouseEvent>([](auto& e) { e.OFSX = 100, e.OFSY = 0; }), "Mouse Drag X:100 Y:0"},
      {Make<PosRandomEvent>([](auto& e) { e.RGNL = 10, e.RGNT = 20, e.RGNR = 110, e.RGNB = 70; }),
       "Random Mouse Position in region [10,20 100x50]"},
      {Make<KeystrokeEvent>([](auto& e) { e.CTRL = e.SHFT = e.ALT = e.WIN = 1, e.NKEY = 2, e.KEY = {112, 46}; }),
       "Keystroke \"Ctrl + Shift + Alt + Win + F1 + Delete\""},
      {Make<KeystrokeEvent>([](auto& e) { e.ALT = 1, e.NKEY = 1, e.KEY = {9, 9}; }), "Keystroke \"Alt + Tab\""},
      {Make<KeystrokeEvent>([](auto& e) { e.NKEY = 1, e.KEY = {83}; }), "Keystroke \"S\""},
      {Make<KeystrokeEvent>(), "Keystroke \"\""},
      {Make<InputTextEvent>([](auto& e) { e.TEXT = u"line one\r\nline two\nthree\r"; }),
       "Input \"line one line two\nthree\r\""},
      {Make<InputTextEvent>([](auto& e) { e.TEXT = u"100% %s"; }), "Input \"100% %s\""},
      {Make<KeyDownEvent>([](auto& e) { e.KEY = 13; }), "Key Down \"Enter\""},
      {Make<KeyUpEvent>([](auto& e) { e.KEY = 0; }), "Key Up \"\""},
      {Make<PlayRecordEvent>(), "Play Record"},
      {Make<PlayRecordEvent>([](auto& e) { e.REL = 5; }), "Play Record, Relative position play mode"},
      {Make<SearchPicEvent>(), "Search a picture and move mouse to the picture and click"},
      {Make<SearchPicEvent>([](auto& e) { e.FDO = u"move"; }), "Search a picture and move mouse to the picture"},
      {Make<SearchPicEvent>([](auto& e) { e.FDO = u"click no move", e.WHER = u"cur"; }),
       "Search a picture from current mouse position and click on the picture but do not move mouse"},
      {Make<SearchPicEvent>([](auto& e) { e.FDO = u"null", e.WHER = u"rg", e.RGNL = 5, e.RGNT = 6, e.RGNR = 25,
                                          e.RGNB = 16; }),
       "Search a picture in region [5,6 20x10]"},
      {Make<SearchPicEvent>([](auto& e) { e.IF = 1, e.WHER = u"cur"; }),
       "If found the picture from current mouse position then move mouse to the picture and click, And Then"},
      {Make<SearchPicEvent>([](auto& e) { e.IF = 1, e.FDO = u"move"; }),
       "If found the picture then move mouse to the picture, And Then"},
      {Make<SearchPicEvent>([](auto& e) { e.IF = 1, e.FDO = u"click no move"; }),
       "If found the picture then click on the picture but do not move mouse, And Then"},
      {Make<SearchPicEvent>([](auto& e) { e.IF = 1, e.FDO = u"null", e.WHER = u"rg", e.RGNR = 8, e.RGNB = 9; }),
       "If found the picture in region [0,0 8x9], Then"},
      {Make<SearchPicEvent>([](auto& e) { e.WHER = u"Cur"; }), "Search a picture and move mouse to the picture and click"},
      {Make<SearchPicEvent>([](auto& e) { e.FDO = u"Move"; }), ""},
      {Make<SearchPicEvent>([](auto& e) { e.IF = 1, e.FDO = u""; }), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(c.event->Description()), c.want) << c.event->TYPE;
}

// Each row changes a copy of an event and says whether the two still count as equal. Pictures are
// compared by their decoded pixels, so the same image at 24 and 32 bits is equal although its
// bytes differ. Keys are compared up to NKEY, so with NKEY 2 a change at index 1 matters and one
// at index 2 does not.
TEST(InputEventEquals, Rules) {
  struct Case {
    const char* name;
    EventRef base;
    // Takes the base class so that rows for different classes fit in one table. Change adds the
    // cast where a row needs a class's own field.
    std::function<void(Event&)> change;
    bool equal;
  } cases[] = {
      {"DIS is not compared", Make<MouseEvent>(), [](Event& e) { e.DIS = 1; }, true},
      {"NAME compares with case", Make<MouseEvent>([](auto& e) { e.NAME = u"a"; }), [](Event& e) { e.NAME = u"A"; }, false},
      {"DLY", Make<MouseClickEvent>(), [](Event& e) { e.DLY = 999; }, false},
      {"EVT", Make<MouseEvent>(), Change<MouseEvent>([](auto& e) { e.EVT = 3; }), false},
      {"SCRL", Make<MouseEvent>(), Change<MouseEvent>([](auto& e) { e.SCRL = 3; }), false},
      {"MBTN", Make<MouseClickEvent>(), Change<MouseClickEvent>([](auto& e) { e.MBTN = 1; }), false},
      {"CLKT", Make<MouseClickEvent>(), Change<MouseClickEvent>([](auto& e) { e.CLKT = 1; }), false},
      {"X", Make<MousePosEvent>(), Change<MousePosEvent>([](auto& e) { e.X = 1; }), false},
      {"Y", Make<MousePosEvent>(), Change<MousePosEvent>([](auto& e) { e.Y = 1; }), false},
      {"move OFSX", Make<MoveMouseEvent>(), Change<MoveMouseEvent>([](auto& e) { e.OFSX = 1; }), false},
      {"drag OFSY", Make<DragMouseEvent>(), Change<DragMouseEvent>([](auto& e) { e.OFSY = 1; }), false},
      {"RGNB", Make<PosRandomEvent>(), Change<PosRandomEvent>([](auto& e) { e.RGNB = 1; }), false},
      {"RGNL", Make<PosRandomEvent>(), Change<PosRandomEvent>([](auto& e) { e.RGNL = 1; }), false},
      {"WIN", Make<KeystrokeEvent>(), Change<KeystrokeEvent>([](auto& e) { e.WIN = 1; }), false},
      {"CTRL", Make<KeystrokeEvent>(), Change<KeystrokeEvent>([](auto& e) { e.CTRL = 2; }), false},
      {"NKEY", Make<KeystrokeEvent>(), Change<KeystrokeEvent>([](auto& e) { e.NKEY = 1; }), false},
      {"a used key", Make<KeystrokeEvent>([](auto& e) { e.NKEY = 2; }),
       Change<KeystrokeEvent>([](auto& e) { e.KEY[1] = 66; }), false},
      {"a key beyond NKEY", Make<KeystrokeEvent>([](auto& e) { e.NKEY = 2; }),
       Change<KeystrokeEvent>([](auto& e) { e.KEY[2] = 66; }), true},
      {"TEXT compares with case", Make<InputTextEvent>([](auto& e) { e.TEXT = u"abc"; }),
       Change<InputTextEvent>([](auto& e) { e.TEXT = u"ABC"; }), false},
      {"PST", Make<InputTextEvent>(), Change<InputTextEvent>([](auto& e) { e.PST = 0; }), false},
      {"key down KEY", Make<KeyDownEvent>(), Change<KeyDownEvent>([](auto& e) { e.KEY = 1; }), false},
      {"key up KEY", Make<KeyUpEvent>(), Change<KeyUpEvent>([](auto& e) { e.KEY = 1; }), false},
      {"REL", Make<PlayRecordEvent>(), Change<PlayRecordEvent>([](auto& e) { e.REL = 1; }), false},
      {"record bytes", Make<PlayRecordEvent>([](auto& e) { e.REC.assign(12, 0); }),
       Change<PlayRecordEvent>([](auto& e) { e.REC[11] = 1; }), false},
      {"record count", Make<PlayRecordEvent>([](auto& e) { e.REC.assign(12, 0); }),
       Change<PlayRecordEvent>([](auto& e) { e.REC.assign(24, 0); }), false},
      {"SPD is not compared", Make<PlayRecordEvent>(), Change<PlayRecordEvent>([](auto& e) { e.SPD = 50; }), true},
      {"picture pixels", Make<SearchPicEvent>([](auto& e) { e.BMP = Picture(1, 2); }),
       Change<SearchPicEvent>([](auto& e) { e.BMP = Picture(1, 3); }), false},
      {"picture against none", Make<SearchPicEvent>([](auto& e) { e.BMP = Picture(1, 2); }),
       Change<SearchPicEvent>([](auto& e) { e.BMP = {}; }), false},
      {"same pixels stored at another depth", Make<SearchPicEvent>([](auto& e) { e.BMP = Picture(1, 2); }),
       Change<SearchPicEvent>([](auto& e) { e.BMP = Picture(1, 2, 32); }), true},
      {"SML", Make<SearchPicEvent>(), Change<SearchPicEvent>([](auto& e) { e.SML = 90; }), false},
      {"TOUT", Make<SearchPicEvent>(), Change<SearchPicEvent>([](auto& e) { e.TOUT = 9; }), false},
      {"FDO", Make<SearchPicEvent>(), Change<SearchPicEvent>([](auto& e) { e.FDO = u"move"; }), false},
      {"TDO", Make<SearchPicEvent>(), Change<SearchPicEvent>([](auto& e) { e.TDO = u"continue"; }), false},
      {"IF", Make<SearchPicEvent>(), Change<SearchPicEvent>([](auto& e) { e.IF = 1; }), false},
      {"search fields that are not compared", Make<SearchPicEvent>(), Change<SearchPicEvent>([](auto& e) {
         // These fields are changed together because Equals skips all of them. Code that must
         // notice an edit to a comment, a region or an alternative cannot rely on Equals, and the
         // round trip test above checks these fields one by one for the same reason.
         e.CMT = u"note", e.ATM = 0, e.TUNT = u"ms", e.WHER = u"rg", e.RGNR = e.RGNB = 5;
         e.alternatives = {{Picture(1, 2), 50, u"x"}};
       }),
       true},
  };
  for (const auto& c : cases) {
    EventRef other = c.base->Clone();
    // Confirms that the copy starts out equal, so a difference found below comes from the row's
    // change alone.
    ASSERT_TRUE(c.base->Equals(*other)) << c.name;
    c.change(*other);
    EXPECT_EQ(c.base->Equals(*other), c.equal) << c.name;
    // The reverse check keeps the relation symmetric; a comparison that looked at one side's
    // fields only could pass the first direction and fail this one.
    EXPECT_EQ(other->Equals(*c.base), c.equal) << c.name;
  }
  // Events of different classes with the same fields are not equal.
  auto move = Make<MoveMouseEvent>([](auto& e) { e.OFSX = 1; });
  auto drag = Make<DragMouseEvent>([](auto& e) { e.OFSX = 1; });
  // Both classes hold the same OFSX and OFSY with the same values, so comparing fields alone would
  // call them equal. The event's type has to take part in the comparison.
  EXPECT_FALSE(move->Equals(*drag));
  EXPECT_FALSE(Make<KeyDownEvent>()->Equals(*Make<KeyUpEvent>()));
}

// A clone keeps the data, including DIS and reserved, which Equals or the description would not
// reveal, but not the event's place in a script. The body is given a parent and an index first so
// that the test can tell a reset link from one that was never set.
TEST(InputEventClone, CopiesFieldsAndRebuildsTheBody) {
  EventList outer;
  auto pic = Make<SearchPicEvent>([](auto& e) {
    e.NAME = u"find", e.DIS = 1, e.reserved = 7, e.IF = 1, e.BMP = Picture(9, 8), e.CMT = u"c";
  });
  pic->body.Append(Make<MouseClickEvent>());
  pic->body.parent = &outer;
  pic->body.index = 3;
  EventRef copy = pic->Clone();
  auto* c = dynamic_cast<SearchPicEvent*>(copy.get());
  ASSERT_TRUE(c);
  EXPECT_NE(c, pic.get());
  EXPECT_EQ(copy->ref_count(), 1);
  EXPECT_EQ(c->NAME, u"find");
  EXPECT_EQ(c->DIS, 1);
  EXPECT_EQ(c->reserved, 7);
  EXPECT_EQ(c->CMT, u"c");
  EXPECT_EQ(c->BMP.bytes(), pic->BMP.bytes());
  ASSERT_EQ(c->body.size(), 1u);
  EXPECT_NE(c->body.at(0), pic->body.at(0));  // the body's events are cloned, not shared
  // The copy is in no list yet, so its body must not point at one. Had the links been copied, they
  // would name outer and position 3, where the copy does not sit.
  EXPECT_EQ(c->body.parent, nullptr);
  EXPECT_EQ(c->body.index, -1);

  auto keys = Make<KeystrokeEvent>([](auto& e) { e.reserved = -2, e.NKEY = 1, e.KEY = {65}; });
  EventRef kc = keys->Clone();
  EXPECT_TRUE(kc->Equals(*keys));
  EXPECT_EQ(kc->reserved, -2);
  // Changes the copy and then looks at the source, which would show an array shared between the
  // two.
  dynamic_cast<KeystrokeEvent&>(*kc).KEY[0] = 66;
  EXPECT_EQ(keys->KEY[0], 65);  // an independent copy
}

TEST(SearchPicRead, AlternativeTagForms) {
  // Each picture has one flat colour of its own, so the first pixel is enough to tell which stored
  // picture an alternative was read from.
  const Bytes a1 = PictureBytes(0x111111, 0x111111), a2 = PictureBytes(0x222222, 0x222222);
  const Bytes a3 = PictureBytes(0x333333, 0x333333);
  // The alternative tags as the bytes a file holds: "BMP1" (the written form) and "PMB1".
  auto alt = [](ChunkWriter& w, const char* bmp, const char* sml, const char* cmt, const Bytes& pic, int32_t s,
                std::u16string_view note) {
    // The tag comes through a plain pointer because one case builds its tags at run time with
    // c_str(), which FileTag, taking a four-character literal, cannot accept.
    w.PutRaw(format::ReadU32(reinterpret_cast<const uint8_t*>(bmp)), pic.data(), uint32_t(pic.size()));
    w.PutInt(format::ReadU32(reinterpret_cast<const uint8_t*>(sml)), s);
    w.PutText(format::ReadU32(reinterpret_cast<const uint8_t*>(cmt)), note);
  };
  struct Case {
    const char* name;
    Fields fields;
    // The number of entries is also the expected number of alternatives.
    std::vector<uint32_t> colors;  // first pixel of each alternative read, as 0xRRGGBB
    std::vector<int32_t> similarity;
  } cases[] = {
      {"written form", [&](ChunkWriter& w) {
         alt(w, "BMP1", "SML1", "CMT1", a1, 81, u"one");
         alt(w, "BMP2", "SML2", "CMT2", a2, 82, u"two");
       }, {0x111111, 0x222222}, {81, 82}},
      {"character-constant form", [&](ChunkWriter& w) {
         alt(w, "PMB1", "LMS1", "TMC1", a1, 71, u"one");
         alt(w, "PMB2", "LMS2", "TMC2", a2, 72, u"two");
       }, {0x111111, 0x222222}, {71, 72}},
      {"written form wins over the other", [&](ChunkWriter& w) {
         // The other form is stored first here, yet the written form is the one read. The choice
         // follows the tag and not the position in the file.
         alt(w, "PMB1", "LMS1", "TMC1", a2, 60, u"old");
         alt(w, "BMP1", "SML1", "CMT1", a1, 61, u"new");
       }, {0x111111}, {61}},
      {"forms mixed between alternatives", [&](ChunkWriter& w) {
         // The form is chosen for each alternative by itself, so one container may mix the two.
         alt(w, "BMP1", "SML1", "CMT1", a1, 51, u"");
         alt(w, "PMB2", "LMS2", "TMC2", a2, 52, u"");
       }, {0x111111, 0x222222}, {51, 52}},
      {"alternatives 1 and 3 give one", [&](ChunkWriter& w) {
         // Reading stops at the first number without a picture. Number 2 is missing, so number 3
         // is never reached, and a lone number 2 in a later case gives no alternatives at all.
         alt(w, "BMP1", "SML1", "CMT1", a1, 90, u"");
         alt(w, "BMP3", "SML3", "CMT3", a3, 90, u"");
       }, {0x111111}, {90}},
      {"without its similarity an alternative takes 95", [&](ChunkWriter& w) {
         w.PutRaw(FileTag("BMP1"), a1.data(), uint32_t(a1.size()));
       }, {0x111111}, {95}},
      {"no first alternative", [&](ChunkWriter& w) { alt(w, "BMP2", "SML2", "CMT2", a2, 90, u""); }, {}, {}},
      {"five stored, four read", [&](ChunkWriter& w) {
         for (const char* d : {"1", "2", "3", "4", "5"}) {
           // The strings are named locals so that the pointers from c_str() stay valid during the
           // call below.
           std::string b = std::string("BMP") + d, s = std::string("SML") + d, c = std::string("CMT") + d;
           alt(w, b.c_str(), s.c_str(), c.c_str(), a3, 40, u"");
         }
       }, {0x333333, 0x333333, 0x333333, 0x333333}, {40, 40, 40, 40}},
  };
  for (const auto& c : cases) {
    auto e = ReadAs<SearchPicEvent>(kSearchPic, c.fields);
    ASSERT_TRUE(e) << c.name;
    std::vector<uint32_t> colors;
    std::vector<int32_t> similarity;
    for (const auto& a : e->alternatives) {
      const uint8_t* p = a.BMP.bitmap().empty() ? nullptr : a.BMP.bitmap().pixel(0, 0);
      // Pixels are stored blue first, so the bytes are put back together from index 2 down to 0. A
      // picture that did not decode gives 0xDEAD, which is none of the expected colours, so it
      // fails the comparison instead of crashing.
      colors.push_back(p ? uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0] : 0xDEAD);
      similarity.push_back(a.SML);
    }
    EXPECT_EQ(colors, c.colors) << c.name;
    EXPECT_EQ(similarity, c.similarity) << c.name;
  }
  // The callback in the table holds references to the local pictures and to alt, which are still
  // in scope here, so it can be run again to check the notes that the loop does not compare.
  auto notes = ReadAs<SearchPicEvent>(kSearchPic, cases[0].fields);
  ASSERT_EQ(notes->alternatives.size(), 2u);
  EXPECT_EQ(notes->alternatives[1].CMT, u"two");

  // What is written reads "BMP1", "SML1", "CMT1" in the file.
  auto e = Make<SearchPicEvent>([&](auto& ev) { ev.alternatives = {{Picture(1, 1), 80, u"n"}}; });
  ChunkWriter w;
  e->Write(w);
  // Searches the raw output, so the check does not depend on the reader, which accepts both forms
  // and could not tell them apart.
  const std::string bytes = w.bytes();
  EXPECT_NE(bytes.find("BMP1"), std::string::npos);
  EXPECT_NE(bytes.find("SML1"), std::string::npos);
  EXPECT_NE(bytes.find("CMT1"), std::string::npos);
  EXPECT_EQ(bytes.find("PMB1"), std::string::npos);
}

TEST(SearchPicRead, PicturesRegionAndBody) {
  // The main picture decodes once and keeps its bytes; bytes that do not decode are kept for
  // writing back but form no picture.
  const Bytes pic = PictureBytes(0xABCDEF, 0x123456);
  // Starts with the BMP signature but is only seven bytes long, shorter than the 14-byte BMP file
  // header, so it cannot decode.
  const Bytes junk{'B', 'M', 0, 1, 2, 3, 4};
  auto e = ReadAs<SearchPicEvent>(kSearchPic, [&](ChunkWriter& w) { w.PutRaw(Tag("BMP"), pic.data(), uint32_t(pic.size())); });
  EXPECT_EQ(e->BMP.bytes(), pic);
  ASSERT_FALSE(e->BMP.bitmap().empty());
  // The right pixel was given as 0x123456, and its first stored byte is the blue part, 0x56.
  EXPECT_EQ(e->BMP.bitmap().pixel(1, 0)[0], 0x56);
  auto broken = ReadAs<SearchPicEvent>(kSearchPic, [&](ChunkWriter& w) { w.PutRaw(Tag("BMP"), junk.data(), uint32_t(junk.size())); });
  EXPECT_TRUE(broken->BMP.bitmap().empty());
  // Equality looks at decoded pictures, so bytes that do not decode count the same as no picture,
  // even though they are still kept.
  EXPECT_TRUE(broken->Equals(*Make<SearchPicEvent>()));
  ChunkWriter out;
  broken->Write(out);
  auto kept = format::FindChunk(out.data(), out.size(), Tag("BMP"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(Bytes(kept->data, kept->data + kept->length), junk);

  // An empty region reads as zeros.
  struct Region { std::vector<int32_t> stored, want; } regions[] = {
      {{10, 10, 20, 30}, {10, 10, 20, 30}},
      {{10, 10, 10, 30}, {0, 0, 0, 0}},
      {{10, 30, 20, 30}, {0, 0, 0, 0}},
      {{10, 10, 5, 30}, {0, 0, 0, 0}},
      {{INT_MIN, 0, INT_MAX, 1}, {INT_MIN, 0, INT_MAX, 1}},
  };
  // A region with no extent on either axis has all four edges cleared, so 10, 10, 5, 30 becomes
  // zeros. This differs from the random position, which widens an empty rectangle. The row from
  // INT_MIN to INT_MAX must survive, so emptiness has to be found by comparing the edges, as a
  // 32-bit width would overflow.
  for (const auto& r : regions) {
    auto ev = ReadAs<SearchPicEvent>(kSearchPic, [&](ChunkWriter& w) {
      w.PutInt(Tag("RGNL"), r.stored[0]);
      w.PutInt(Tag("RGNT"), r.stored[1]);
      w.PutInt(Tag("RGNR"), r.stored[2]);
      w.PutInt(Tag("RGNB"), r.stored[3]);
    });
    EXPECT_EQ((std::vector<int32_t>{ev->RGNL, ev->RGNT, ev->RGNR, ev->RGNB}), r.want) << r.stored[2];
  }

  // The body is a condition block only with IF set; it links to the list being filled.
  ChunkWriter sub;
  {
    // One child event with its own TYPE and KEY. It is wrapped in an event container inside sub,
    // and sub later becomes the content of the SUB chunk, so the body is nested two levels deep.
    ChunkWriter one;
    one.PutInt(Tag("TYPE"), kKeyDown);
    one.PutInt(Tag("KEY"), 13);
    sub.PutContainer(format::kEventTagBase, one);
  }
  for (int32_t if_value : {0, 1}) {
    ChunkWriter w;
    w.PutInt(Tag("TYPE"), kSearchPic);
    w.PutInt(Tag("IF"), if_value);
    w.PutContainer(Tag("SUB"), sub);
    EventList list;
    // Takes index 0, so the search event lands at index 1. The body.index check below can then not
    // be met by a plain 0 or by the -1 of an unlinked body.
    list.Append(CreateEvent(kMouseClick));
    ReadOneEvent(w.data(), w.size(), list);
    ASSERT_EQ(list.size(), 2u);
    auto* s = dynamic_cast<SearchPicEvent*>(list.at(1));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->IsCondition(), if_value != 0);
    // IF decides whether GetBody offers the body, not whether it is read. With IF at 0 the child
    // is still loaded and linked, as the checks below show for both values.
    EXPECT_EQ(s->GetBody() != nullptr, if_value != 0);
    ASSERT_EQ(s->body.size(), 1u);
    // The link is the address of the list passed to ReadOneEvent, so it is meaningful only while
    // that list exists.
    EXPECT_EQ(s->body.parent, &list);
    EXPECT_EQ(s->body.index, 1);
    EXPECT_EQ(U8(s->body.at(0)->Description()), "Key Down \"Enter\"");
  }
}

}  // namespace
}  // namespace runvex::events
