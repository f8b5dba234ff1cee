/*
 * Supplies the behaviour of the input steps that their field tables cannot express: one-line
 * descriptions, the stored forms that need custom code, and the rows that register the steps by
 * name. The base Read fills a step from its kFields, calling custom readers such as ReadKeys,
 * ReadSpeed and ReadAlternatives. PosRandomEvent and SearchPicEvent override it to repair their
 * rectangle afterwards, so that repair has to follow the base call. Field order in those tables
 * matters too, because the key bytes are checked against a count that must already be read.
 * Descriptions are built from the current fields alone and change nothing.
 */
#include "events/input_events.h"

#include <cstring>

#include "base/format.h"
#include "base/key_names.h"
#include "base/text.h"
#include "events/step_types.h"

namespace runvex::events {
namespace {

using format::Tag;

// Tags for the two chunks that custom code reads and writes here. KeyDownEvent and KeyUpEvent also
// store a "KEY" chunk, but as an int32 through their field tables, not as the raw bytes handled
// with this tag.
constexpr uint32_t kTagKey = Tag("KEY");
constexpr uint32_t kTagSpd = Tag("SPD");

// Windows virtual-key codes of the modifiers. A keystroke stores its modifiers as flags, so these
// codes serve only to name them in its description.
constexpr int32_t kVkShift = 16, kVkControl = 17, kVkMenu = 18, kVkLeftWin = 91;

// Alternative k of a picture search is stored under the digit k in the top byte and three
// letters below it. Scripts carry two spellings of those letters: with the first letter in the
// lowest byte, the file bytes read "BMP1" (the form written); with the letters as a character
// constant, they read "PMB1". Both are read, the "BMP1" form first.
uint32_t AltTag(const char (&letters)[4], size_t k) {
  // For "BMP" and k = 1 this gives 0x31504D42, which is stored little-endian as 42 4D 50 31, the
  // bytes of "BMP1".
  return (uint32_t('0' + k) << 24) | (uint32_t(uint8_t(letters[2])) << 16) | (uint32_t(uint8_t(letters[1])) << 8) |
         uint32_t(uint8_t(letters[0]));
}
// For "BMP" and k = 1 this gives 0x31424D50, whose stored bytes read "PMB1". It is used for
// reading only; WriteAlternatives uses AltTag throughout.
uint32_t AltTagConstantForm(const char (&letters)[4], size_t k) { return (uint32_t('0' + k) << 24) | Tag(letters); }

// The fallback is decided for each chunk separately, so one alternative may have its picture under
// one spelling and its similarity or note under the other.
std::optional<format::Body> FindAlt(const uint8_t* data, size_t length, const char (&letters)[4], size_t k) {
  if (auto b = format::FindChunk(data, length, AltTag(letters, k))) return b;
  return format::FindChunk(data, length, AltTagConstantForm(letters, k));
}

// Turns edges into position and size: 10, 20, 110, 70 shows as [10,20 100x50]. The subtraction is
// done in 64 bits because edges at opposite ends of the int32 range would overflow it.
std::u16string RegionText(std::u16string_view fmt, int32_t l, int32_t t, int32_t r, int32_t b) {
  return base::Format(fmt, {l, t, int64_t(r) - l, int64_t(b) - t});
}

// Puts " + " between names but not before the first, so Control and Shift give two names with one
// separator and an empty list gives an empty string.
std::u16string JoinKeyNames(const std::vector<int32_t>& codes) {
  std::u16string out;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i) out += u" + ";
    out += base::KeyName(codes[i]);
  }
  return out;
}

}  // namespace

// Appends one row for each input step. A row ties the step's source name and its readable argument
// names to the stored tags, so an argument name such as "button" can differ from its tag "MBTN". A
// new field needs an entry here as well as in the class's kFields: this table serves the source
// form, the other the stored form.
void AddInputStepTypes(std::vector<StepType>& table) {
  using namespace step_rows;
  std::vector<StepType> rows = {
      Row<MouseEvent>(
          "MouseEvent", Block::kNone,
          {Int<&MouseEvent::EVT>("action", "EVT",
                                 "1/2 left down/up, 3/4 right down/up, 5/6 middle down/up, 7 scroll down, 8 scroll up"),
           Int<&MouseEvent::SCRL>("amount", "SCRL", "wheel amount of a scroll (default 100)")}),
      Row<MouseClickEvent>("MouseClick", Block::kNone,
                           {Int<&MouseClickEvent::MBTN>("button", "MBTN", "0 left, 1 middle, 2 right"),
                            Flag<&MouseClickEvent::CLKT>("double", "CLKT", "a double click")}),
      Row<MousePosEvent>("MousePos", Block::kNone,
                         {Int<&MousePosEvent::X>("x", "X", "screen position x"),
                          Int<&MousePosEvent::Y>("y", "Y", "screen position y")}),
      Row<MoveMouseEvent>("MoveMouse", Block::kNone,
                          {Int<&MoveMouseEvent::OFSX>("dx", "OFSX", "horizontal offset in pixels"),
                           Int<&MoveMouseEvent::OFSY>("dy", "OFSY", "vertical offset in pixels")}),
      Row<DragMouseEvent>("DragMouse", Block::kNone,
                          {Int<&DragMouseEvent::OFSX>("dx", "OFSX", "horizontal offset in pixels"),
                           Int<&DragMouseEvent::OFSY>("dy", "OFSY", "vertical offset in pixels")}),
      Row<PosRandomEvent>("PosRandom", Block::kNone,
                          {Int<&PosRandomEvent::RGNL>("left", "RGNL", "region left"),
                           Int<&PosRandomEvent::RGNT>("top", "RGNT", "region top"),
                           Int<&PosRandomEvent::RGNR>("right", "RGNR", "region right"),
                           Int<&PosRandomEvent::RGNB>("bottom", "RGNB", "region bottom")}),
      Row<KeystrokeEvent>(
          "Keystroke", Block::kNone,
          {Flag<&KeystrokeEvent::CTRL>("ctrl", "CTRL", "Ctrl is held"),
           Flag<&KeystrokeEvent::SHFT>("shift", "SHFT", "Shift is held"),
           Flag<&KeystrokeEvent::ALT>("alt", "ALT", "Alt is held"),
           Flag<&KeystrokeEvent::WIN>("win", "WIN", "the Windows key is held"),
           Keys<KeystrokeEvent>("keys", "KEY",
                                "the virtual-key codes pressed in order (at most 15), after the modifiers"),
           KeyCount<KeystrokeEvent>(
               "count", "NKEY", "the number of key codes stored; given only when it is not the length of \"keys\"")}),
      Row<InputTextEvent>(
          "InputText", Block::kNone,
          {Text<&InputTextEvent::TEXT>("text", "TEXT", "the text to enter"),
           Flag<&InputTextEvent::PST>("paste", "PST", "paste through the clipboard (default true) rather than type")}),
      Row<KeyDownEvent>("KeyDown", Block::kNone,
                        {Int<&KeyDownEvent::KEY>("key", "KEY", "the virtual-key code to press")}),
      Row<KeyUpEvent>("KeyUp", Block::kNone, {Int<&KeyUpEvent::KEY>("key", "KEY", "the virtual-key code to release")}),
      Row<PlayRecordEvent>(
          "PlayRecord", Block::kNone,
          {Field<FieldKind::kRecords, &PlayRecordEvent::REC>(
               "records", "REC",
               "the recorded input: a list of [kind, x, y, wheel, delay] (kind 0 move, 1/2 left down/up, "
               "3/4 middle, 5/6 right, 7 wheel, 8/9 key down/up with the key code in x, 10 pause; x and y -1: "
               "where the pointer is; delay in ms)"),
           Flag<&PlayRecordEvent::REL>("relative", "REL", "positions start at the current pointer"),
           Field<FieldKind::kDouble, &PlayRecordEvent::SPD>(
               "speed", "SPD", "replay speed in percent of the recorded speed (default 100)")}),
      Row<SearchPicEvent>(
          "SearchPic", Block::kOpensCondition,
          {Field<FieldKind::kPicture, &SearchPicEvent::BMP>("picture", "BMP", "the BMP file of the picture to find"),
           Int<&SearchPicEvent::SML>("similarity", "SML", "similarity in percent (default 95)"),
           Text<&SearchPicEvent::CMT>("note", "CMT", "the author's note on the picture"),
           Field<FieldKind::kAlternatives, &SearchPicEvent::alternatives>(
               "alternatives", "BMPk SMLk CMTk",
               "further pictures (at most 4) tried in order when the main one is not found: each {\"picture\", "
               "\"similarity\" (default 95), \"note\"}"),
           Int<&SearchPicEvent::TOUT>("timeout", "TOUT", "time-out amount (default 10)"),
           Text<&SearchPicEvent::FDO>(
               "found", "FDO", "action when found: \"move click\" (default), \"move\", \"click no move\" or \"null\""),
           Text<&SearchPicEvent::TDO>("onTimeout", "TDO",
                                      "action on time-out: \"stop tip\" (default), \"stop no tip\" or \"continue\""),
           Flag<&SearchPicEvent::IF>("if", "IF", "the step is a condition: its steps run when the picture is found"),
           Flag<&SearchPicEvent::ATM>(
               "parkPointer", "ATM",
               "the extra search while waiting moves the pointer to the top-left corner (default true)"),
           Text<&SearchPicEvent::TUNT>("timeoutUnit", "TUNT", kTimeoutUnitDoc),
           Text<&SearchPicEvent::WHER>(
               "area", "WHER", "where to search: \"\" the whole screen, \"cur\" after the pointer, \"rg\" the region"),
           Int<&SearchPicEvent::RGNL>("left", "RGNL", "region left"),
           Int<&SearchPicEvent::RGNT>("top", "RGNT", "region top"),
           Int<&SearchPicEvent::RGNR>("right", "RGNR", "region right"),
           Int<&SearchPicEvent::RGNB>("bottom", "RGNB", "region bottom"),
           Steps<&SearchPicEvent::body>("the steps run when the picture is found (with \"if\")")}),
  };
  // Rows already in the table stay in front, and the new ones keep the order of the list above.
  for (StepType& row : rows) table.push_back(std::move(row));
}

// --- MouseEvent ---

std::u16string MouseEvent::Description() const {
  // EVT is a plain stored int32 and may hold a value outside Action; such a step gets an empty
  // description.
  switch (EVT) {
    case kLeftDown: return u"Mouse Left Down";
    case kLeftUp: return u"Mouse Left Up";
    case kRightDown: return u"Mouse Right Down";
    case kRightUp: return u"Mouse Right Up";
    case kMiddleDown: return u"Mouse Middle Down";
    case kMiddleUp: return u"Mouse Middle Up";
    case kScrollDown: return base::Format(u"Mouse Scroll Down %d", {SCRL});
    case kScrollUp: return base::Format(u"Mouse Scroll Up %d", {SCRL});
    default: return {};
  }
}

// --- MouseClickEvent ---

std::u16string MouseClickEvent::Description() const {
  // Built from independent parts, so MBTN 2 with CLKT 1 gives "Mouse Right Double Click". An
  // unknown button leaves out its word: MBTN 5 with CLKT 0 gives "Mouse Click".
  std::u16string s = u"Mouse ";
  if (MBTN == 0) s += u"Left ";
  if (MBTN == 1) s += u"Middle ";
  if (MBTN == 2) s += u"Right ";
  if (CLKT == 0) s += u"Click";
  if (CLKT == 1) s += u"Double Click";
  return s;
}

// --- MousePosEvent ---

std::u16string MousePosEvent::Description() const { return base::Format(u"Mouse Position X:%d Y:%d", {X, Y}); }

// --- MoveMouseEvent ---

std::u16string MoveMouseEvent::Description() const {
  return base::Format(u"Mouse Relative Move X:%d Y:%d", {OFSX, OFSY});
}

// --- DragMouseEvent ---

std::u16string DragMouseEvent::Description() const { return base::Format(u"Mouse Drag X:%d Y:%d", {OFSX, OFSY}); }

// --- PosRandomEvent ---

std::u16string PosRandomEvent::Description() const {
  return RegionText(u"Random Mouse Position in region [%d,%d %dx%d]", RGNL, RGNT, RGNR, RGNB);
}
void PosRandomEvent::Read(const uint8_t* data, size_t length, EventList* containing) {
  EventOf::Read(data, length, containing);
  // An empty side grows to 10 pixels. Near the top of the int32 range the near edge moves down
  // instead, so the rectangle stays non-empty without overflowing.
  constexpr int32_t kSide = 10;
  // The test also catches inverted edges, and is done in 64 bits so that far-apart edges cannot
  // overflow. Left 100 and right 50 become 100 and 110. With left at INT32_MAX - 5, left first
  // moves to INT32_MAX - 10 and right becomes INT32_MAX. A stored step with no coordinates reads
  // as 1, 1, 1, 1 and ends as 1, 1, 11, 11.
  if (int64_t(RGNR) - RGNL <= 0) {
    if (RGNL > INT32_MAX - kSide) RGNL = INT32_MAX - kSide;
    RGNR = RGNL + kSide;
  }
  if (int64_t(RGNB) - RGNT <= 0) {
    if (RGNT > INT32_MAX - kSide) RGNT = INT32_MAX - kSide;
    RGNB = RGNT + kSide;
  }
}

// --- KeystrokeEvent ---

std::u16string KeystrokeEvent::Description() const {
  std::vector<int32_t> codes;
  // Modifiers come first and in this fixed order, whatever the order of the other keys, which
  // follow in press order.
  if (CTRL) codes.push_back(kVkControl);
  if (SHFT) codes.push_back(kVkShift);
  if (ALT) codes.push_back(kVkMenu);
  if (WIN) codes.push_back(kVkLeftWin);
  // KeyCount() rather than NKEY bounds the loop, since a stored NKEY may be negative or larger
  // than the array.
  for (int32_t i = 0; i < KeyCount(); ++i) codes.push_back(KEY[i]);
  return base::Format(u"Keystroke \"%s\"", {JoinKeyNames(codes)});
}
// NKEY is compared before the keys, so both steps use the same number of codes here.
bool KeystrokeEvent::SameKeys(const KeystrokeEvent& o) const {
  // Codes past KeyCount() are ignored, so leftovers there do not make two steps differ. The count
  // is clamped to 0 to 16, which keeps the comparison inside both arrays and the conversion to
  // size_t free of negative values.
  return std::memcmp(KEY.data(), o.KEY.data(), KeyCount()) == 0;
}
void KeystrokeEvent::WriteKeys(format::ChunkWriter& w) const {
  // NKEY bytes, but never beyond the array.
  if (KeyCount() > 0) w.PutRaw(kTagKey, KEY.data(), static_cast<uint32_t>(KeyCount()));
}
// Reads after NKEY, which the table holds first.
void KeystrokeEvent::ReadKeys(const uint8_t* data, size_t length) {
  // Clears codes left from an earlier state. It also defines the result when the chunk is missing,
  // refused or short: with NKEY 3 and two stored bytes, the third code is 0.
  KEY.fill(0);
  // Key bytes that disagree with NKEY, or that would fill the whole array, are not taken.
  auto b = format::FindChunk(data, length, kTagKey);
  // The chunk is taken whole or not at all: with NKEY 3, three bytes are copied and four are
  // refused. At most 15 bytes pass. The length is compared as a signed 64-bit value so that a
  // negative NKEY refuses every chunk instead of turning into a huge unsigned limit.
  if (b && int64_t(b->length) <= NKEY && b->length < size_t(kMaxKeys)) std::memcpy(KEY.data(), b->data, b->length);
}

// --- InputTextEvent ---

std::u16string InputTextEvent::Description() const {
  // Replacement runs on the finished text and matches only the CR LF pair; a lone CR or LF stays
  // as it is.
  return base::ReplaceAll(base::Format(u"Input \"%s\"", {TEXT}), u"\r\n", u" ");
}

// --- KeyDownEvent, KeyUpEvent ---

std::u16string KeyDownEvent::Description() const { return base::Format(u"Key Down \"%s\"", {base::KeyName(KEY)}); }

std::u16string KeyUpEvent::Description() const { return base::Format(u"Key Up \"%s\"", {base::KeyName(KEY)}); }

// --- PlayRecordEvent ---

InputRecord InputRecord::Decode(const uint8_t* p) {
  // No length is passed, so the caller must guarantee 12 readable bytes at p. The casts to int16_t
  // restore the sign: stored FF FF becomes -1, which marks the pointer's own position in x and y.
  InputRecord r;
  r.kind = format::ReadU16(p);
  r.x = static_cast<int16_t>(format::ReadU16(p + 2));
  r.y = static_cast<int16_t>(format::ReadU16(p + 4));
  r.wheel = static_cast<int16_t>(format::ReadU16(p + 6));
  r.delay = format::ReadU32(p + 8);
  return r;
}
// Must stay the exact inverse of Decode, in field order and with the low byte first. A delay of
// 1000 (0x3E8) is appended as E8 03 00 00.
void InputRecord::AppendTo(std::vector<uint8_t>& bytes) const {
  for (uint16_t u : {kind, uint16_t(x), uint16_t(y), uint16_t(wheel)}) {
    bytes.push_back(static_cast<uint8_t>(u));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(delay >> (8 * k)));
}

std::vector<InputRecord> PlayRecordEvent::Records() const {
  // RecordCount() rounds down, so Decode never runs past the end of REC: 30 bytes would give two
  // records and leave the last 6 bytes unread.
  std::vector<InputRecord> out(RecordCount());
  for (size_t i = 0; i < out.size(); ++i) out[i] = InputRecord::Decode(REC.data() + i * InputRecord::kSize);
  return out;
}
std::u16string PlayRecordEvent::Description() const {
  return REL ? u"Play Record, Relative position play mode" : u"Play Record";
}
// The speed is written as a double even if it was read from an integer, so saving converts the
// older form.
void PlayRecordEvent::WriteSpeed(format::ChunkWriter& w) const { w.PutDouble(kTagSpd, SPD); }
void PlayRecordEvent::ReadSpeed(const uint8_t* data, size_t length) {
  // Stays in force when the chunk is missing or its length is neither 8 nor 4. The length alone
  // tells the two stored forms apart.
  SPD = 100.0;
  auto spd = format::FindChunk(data, length, kTagSpd);
  if (spd && spd->length == 8) {
    SPD = format::GetDouble(data, length, kTagSpd, 100.0);
  } else if (spd && spd->length == 4) {
    // An older integer speed: n times faster, or for negative n, n times slower.
    const int32_t n = static_cast<int32_t>(format::ReadU32(spd->data));
    // An integer 2 becomes 200 percent and -4 becomes 25 percent; 1 and -1 both give 100. Zero
    // takes the first branch, so the division never sees it, and yields a speed of 0.
    SPD = n >= 0 ? n * 100.0 : -100.0 / n;
  }
}

// --- SearchPicEvent ---

std::u16string SearchPicEvent::Description() const {
  // Stays empty for a search of the whole screen, so the %s in the formats below vanishes without
  // leaving a double blank; the other areas bring their own leading blank.
  std::u16string area;
  if (WHER == u"cur") area = u" from current mouse position";
  if (WHER == u"rg") area = RegionText(u" in region [%d,%d %dx%d]", RGNL, RGNT, RGNR, RGNB);
  // Remains null when FDO is none of the four known actions, in which case the description is
  // empty.
  const char16_t* fmt = nullptr;
  if (IF) {
    if (FDO == u"move click") fmt = u"If found the picture%s then move mouse to the picture and click, And Then";
    if (FDO == u"move") fmt = u"If found the picture%s then move mouse to the picture, And Then";
    if (FDO == u"click no move") {
      fmt = u"If found the picture%s then click on the picture but do not move mouse, And Then";
    }
    if (FDO == u"null") fmt = u"If found the picture%s, Then";
  } else {
    if (FDO == u"move click") fmt = u"Search a picture%s and move mouse to the picture and click";
    if (FDO == u"move") fmt = u"Search a picture%s and move mouse to the picture";
    if (FDO == u"click no move") fmt = u"Search a picture%s and click on the picture but do not move mouse";
    if (FDO == u"null") fmt = u"Search a picture%s";
  }
  return fmt ? base::Format(fmt, {area}) : std::u16string();
}
void SearchPicEvent::WriteAlternatives(format::ChunkWriter& w) const {
  // Bounds the writing even if the vector was filled with more than four entries, since the reader
  // looks for no digit above 4.
  for (size_t i = 0; i < alternatives.size() && i < kMaxAlternatives; ++i) {
    const Alternative& a = alternatives[i];
    // Stopping rather than skipping keeps the stored digits without gaps, which ReadAlternatives
    // relies on. With pictures in entries 1 and 3 only, just the first is written.
    if (!a.BMP.has_bytes()) break;  // the first empty alternative ends them
    const size_t k = i + 1;
    fields::WritePicture(w, AltTag("BMP", k), a.BMP);
    w.PutInt(AltTag("SML", k), a.SML);
    w.PutText(AltTag("CMT", k), a.CMT);
  }
}
void SearchPicEvent::ReadAlternatives(const uint8_t* data, size_t length) {
  // Without this, reading into a step that already has alternatives would append to them.
  alternatives.clear();
  for (size_t k = 1; k <= kMaxAlternatives; ++k) {
    auto bmp = FindAlt(data, length, "BMP", k);
    // The picture chunk decides whether alternative k exists. A similarity or note without its
    // picture is ignored, and so are all higher digits.
    if (!bmp) break;
    Alternative a;
    a.BMP = fields::ReadPicture(bmp);
    auto sml = FindAlt(data, length, "SML", k);
    // A missing chunk, or one too short for an int32, leaves the default similarity of 95.
    if (sml && sml->length >= 4) a.SML = static_cast<int32_t>(format::ReadU32(sml->data));
    if (auto cmt = FindAlt(data, length, "CMT", k)) a.CMT = base::FromUtf16LeBytes(cmt->data, cmt->length);
    alternatives.push_back(std::move(a));
  }
}
void SearchPicEvent::Read(const uint8_t* data, size_t length, EventList* containing) {
  EventOf::Read(data, length, containing);
  // HasRegion() needs both sides positive, so a region with a width but no height is cleared
  // completely. The zeros match what is stored: the coordinates are written only when there is a
  // region, and read as 0 when absent. WHER is left alone, so it may still say "rg".
  if (!HasRegion()) RGNL = RGNT = RGNR = RGNB = 0;
}

}  // namespace runvex::events
