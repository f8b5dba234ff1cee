#include "events/input_events.h"

#include <cstring>

#include "base/format.h"
#include "base/key_names.h"
#include "base/text.h"

namespace runvex::events {
namespace {

using format::Tag;

constexpr uint32_t kTagKey = Tag("KEY");
constexpr uint32_t kTagSpd = Tag("SPD");

constexpr int32_t kVkShift = 16, kVkControl = 17, kVkMenu = 18, kVkLeftWin = 91;

// Alternative k of a picture search is stored under the digit k in the top byte and three
// letters below it. Scripts carry two spellings of those letters: with the first letter in the
// lowest byte, the file bytes read "BMP1" (the form written); with the letters as a character
// constant, they read "PMB1". Both are read, the "BMP1" form first.
uint32_t AltTag(const char (&letters)[4], size_t k) {
  return (uint32_t('0' + k) << 24) | (uint32_t(uint8_t(letters[2])) << 16) | (uint32_t(uint8_t(letters[1])) << 8) |
         uint32_t(uint8_t(letters[0]));
}
uint32_t AltTagConstantForm(const char (&letters)[4], size_t k) { return (uint32_t('0' + k) << 24) | Tag(letters); }

std::optional<format::Body> FindAlt(const uint8_t* data, size_t length, const char (&letters)[4], size_t k) {
  if (auto b = format::FindChunk(data, length, AltTag(letters, k))) return b;
  return format::FindChunk(data, length, AltTagConstantForm(letters, k));
}

std::u16string RegionText(std::u16string_view fmt, int32_t l, int32_t t, int32_t r, int32_t b) {
  return base::Format(fmt, {l, t, int64_t(r) - l, int64_t(b) - t});
}

std::u16string JoinKeyNames(const std::vector<int32_t>& codes) {
  std::u16string out;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i) out += u" + ";
    out += base::KeyName(codes[i]);
  }
  return out;
}

}  // namespace

EventRef CreateInputEvent(int32_t type) {
  switch (type) {
    case kMouseEvent: return EventRef(new MouseEvent());
    case kMouseClick: return EventRef(new MouseClickEvent());
    case kMousePos: return EventRef(new MousePosEvent());
    case kMoveMouse: return EventRef(new MoveMouseEvent());
    case kDragMouse: return EventRef(new DragMouseEvent());
    case kPosRandom: return EventRef(new PosRandomEvent());
    case kKeystroke: return EventRef(new KeystrokeEvent());
    case kInputText: return EventRef(new InputTextEvent());
    case kKeyDown: return EventRef(new KeyDownEvent());
    case kKeyUp: return EventRef(new KeyUpEvent());
    case kPlayRecord: return EventRef(new PlayRecordEvent());
    case kSearchPic: return EventRef(new SearchPicEvent());
    default: return nullptr;
  }
}

// --- MouseEvent ---

std::u16string MouseEvent::Description() const {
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
  if (CTRL) codes.push_back(kVkControl);
  if (SHFT) codes.push_back(kVkShift);
  if (ALT) codes.push_back(kVkMenu);
  if (WIN) codes.push_back(kVkLeftWin);
  for (int32_t i = 0; i < KeyCount(); ++i) codes.push_back(KEY[i]);
  return base::Format(u"Keystroke \"%s\"", {JoinKeyNames(codes)});
}
// NKEY is compared before the keys, so both steps use the same number of codes here.
bool KeystrokeEvent::SameKeys(const KeystrokeEvent& o) const {
  return std::memcmp(KEY.data(), o.KEY.data(), KeyCount()) == 0;
}
void KeystrokeEvent::WriteKeys(format::ChunkWriter& w) const {
  // NKEY bytes, but never beyond the array.
  if (KeyCount() > 0) w.PutRaw(kTagKey, KEY.data(), static_cast<uint32_t>(KeyCount()));
}
// Reads after NKEY, which the table holds first.
void KeystrokeEvent::ReadKeys(const uint8_t* data, size_t length) {
  KEY.fill(0);
  // Key bytes that disagree with NKEY, or that would fill the whole array, are not taken.
  auto b = format::FindChunk(data, length, kTagKey);
  if (b && int64_t(b->length) <= NKEY && b->length < size_t(kMaxKeys)) std::memcpy(KEY.data(), b->data, b->length);
}

// --- InputTextEvent ---

std::u16string InputTextEvent::Description() const {
  return base::ReplaceAll(base::Format(u"Input \"%s\"", {TEXT}), u"\r\n", u" ");
}

// --- KeyDownEvent, KeyUpEvent ---

std::u16string KeyDownEvent::Description() const { return base::Format(u"Key Down \"%s\"", {base::KeyName(KEY)}); }

std::u16string KeyUpEvent::Description() const { return base::Format(u"Key Up \"%s\"", {base::KeyName(KEY)}); }

// --- PlayRecordEvent ---

InputRecord InputRecord::Decode(const uint8_t* p) {
  InputRecord r;
  r.kind = format::ReadU16(p);
  r.x = static_cast<int16_t>(format::ReadU16(p + 2));
  r.y = static_cast<int16_t>(format::ReadU16(p + 4));
  r.wheel = static_cast<int16_t>(format::ReadU16(p + 6));
  r.delay = format::ReadU32(p + 8);
  return r;
}
void InputRecord::AppendTo(std::vector<uint8_t>& bytes) const {
  for (uint16_t u : {kind, uint16_t(x), uint16_t(y), uint16_t(wheel)}) {
    bytes.push_back(static_cast<uint8_t>(u));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(delay >> (8 * k)));
}

std::vector<InputRecord> PlayRecordEvent::Records() const {
  std::vector<InputRecord> out(RecordCount());
  for (size_t i = 0; i < out.size(); ++i) out[i] = InputRecord::Decode(REC.data() + i * InputRecord::kSize);
  return out;
}
std::u16string PlayRecordEvent::Description() const {
  return REL ? u"Play Record, Relative position play mode" : u"Play Record";
}
void PlayRecordEvent::WriteSpeed(format::ChunkWriter& w) const { w.PutDouble(kTagSpd, SPD); }
void PlayRecordEvent::ReadSpeed(const uint8_t* data, size_t length) {
  SPD = 100.0;
  auto spd = format::FindChunk(data, length, kTagSpd);
  if (spd && spd->length == 8) {
    SPD = format::GetDouble(data, length, kTagSpd, 100.0);
  } else if (spd && spd->length == 4) {
    // An older integer speed: n times faster, or for negative n, n times slower.
    const int32_t n = static_cast<int32_t>(format::ReadU32(spd->data));
    SPD = n >= 0 ? n * 100.0 : -100.0 / n;
  }
}

// --- SearchPicEvent ---

std::u16string SearchPicEvent::Description() const {
  std::u16string area;
  if (WHER == u"cur") area = u" from current mouse position";
  if (WHER == u"rg") area = RegionText(u" in region [%d,%d %dx%d]", RGNL, RGNT, RGNR, RGNB);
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
  for (size_t i = 0; i < alternatives.size() && i < kMaxAlternatives; ++i) {
    const Alternative& a = alternatives[i];
    if (!a.BMP.has_bytes()) break;  // the first empty alternative ends them
    const size_t k = i + 1;
    fields::WritePicture(w, AltTag("BMP", k), a.BMP);
    w.PutInt(AltTag("SML", k), a.SML);
    w.PutText(AltTag("CMT", k), a.CMT);
  }
}
void SearchPicEvent::ReadAlternatives(const uint8_t* data, size_t length) {
  alternatives.clear();
  for (size_t k = 1; k <= kMaxAlternatives; ++k) {
    auto bmp = FindAlt(data, length, "BMP", k);
    if (!bmp) break;
    Alternative a;
    a.BMP = fields::ReadPicture(bmp);
    auto sml = FindAlt(data, length, "SML", k);
    if (sml && sml->length >= 4) a.SML = static_cast<int32_t>(format::ReadU32(sml->data));
    if (auto cmt = FindAlt(data, length, "CMT", k)) a.CMT = base::FromUtf16LeBytes(cmt->data, cmt->length);
    alternatives.push_back(std::move(a));
  }
}
void SearchPicEvent::Read(const uint8_t* data, size_t length, EventList* containing) {
  EventOf::Read(data, length, containing);
  if (!HasRegion()) RGNL = RGNT = RGNR = RGNB = 0;
}

}  // namespace runvex::events
