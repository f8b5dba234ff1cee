#include "events/input_events.h"

#include <cstring>

#include "base/format.h"
#include "base/key_names.h"
#include "base/text.h"

namespace runvex::events {
namespace {

using format::Tag;

constexpr uint32_t kTagEvt = Tag("EVT");
constexpr uint32_t kTagScrl = Tag("SCRL");
constexpr uint32_t kTagMbtn = Tag("MBTN");
constexpr uint32_t kTagClkt = Tag("CLKT");
constexpr uint32_t kTagX = Tag("X");
constexpr uint32_t kTagY = Tag("Y");
constexpr uint32_t kTagOfsx = Tag("OFSX");
constexpr uint32_t kTagOfsy = Tag("OFSY");
constexpr uint32_t kTagRgnl = Tag("RGNL");
constexpr uint32_t kTagRgnt = Tag("RGNT");
constexpr uint32_t kTagRgnr = Tag("RGNR");
constexpr uint32_t kTagRgnb = Tag("RGNB");
constexpr uint32_t kTagCtrl = Tag("CTRL");
constexpr uint32_t kTagShft = Tag("SHFT");
constexpr uint32_t kTagAlt = Tag("ALT");
constexpr uint32_t kTagWin = Tag("WIN");
constexpr uint32_t kTagNkey = Tag("NKEY");
constexpr uint32_t kTagKey = Tag("KEY");
constexpr uint32_t kTagText = Tag("TEXT");
constexpr uint32_t kTagPst = Tag("PST");
constexpr uint32_t kTagRec = Tag("REC");
constexpr uint32_t kTagRel = Tag("REL");
constexpr uint32_t kTagSpd = Tag("SPD");
constexpr uint32_t kTagBmp = Tag("BMP");
constexpr uint32_t kTagSml = Tag("SML");
constexpr uint32_t kTagCmt = Tag("CMT");
constexpr uint32_t kTagTout = Tag("TOUT");
constexpr uint32_t kTagTunt = Tag("TUNT");
constexpr uint32_t kTagFdo = Tag("FDO");
constexpr uint32_t kTagTdo = Tag("TDO");
constexpr uint32_t kTagIf = Tag("IF");
constexpr uint32_t kTagAtm = Tag("ATM");
constexpr uint32_t kTagWher = Tag("WHER");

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

base::StoredPicture ReadPicture(const std::optional<format::Body>& b) {
  return b ? base::StoredPicture::FromBytes(b->data, b->length) : base::StoredPicture();
}

void WritePicture(format::ChunkWriter& w, uint32_t tag, const base::StoredPicture& p) {
  // An absent picture writes no chunk: a chunk of length 0 would hide every later chunk.
  if (p.has_bytes()) w.PutRaw(tag, p.bytes().data(), static_cast<uint32_t>(p.bytes().size()));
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
bool MouseEvent::Equals(const Event& other) const {
  const auto* o = SameKind<MouseEvent>(other);
  return o && EVT == o->EVT && SCRL == o->SCRL;
}
void MouseEvent::Write(format::ChunkWriter& w) const {
  w.PutInt(kTagEvt, EVT);
  w.PutInt(kTagScrl, SCRL);
}
void MouseEvent::Read(const uint8_t* data, size_t length, EventList*) {
  EVT = format::GetInt(data, length, kTagEvt, 0);
  SCRL = format::GetInt(data, length, kTagScrl, 100);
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
bool MouseClickEvent::Equals(const Event& other) const {
  const auto* o = SameKind<MouseClickEvent>(other);
  return o && MBTN == o->MBTN && CLKT == o->CLKT;
}
void MouseClickEvent::Write(format::ChunkWriter& w) const {
  w.PutInt(kTagMbtn, MBTN);
  w.PutInt(kTagClkt, CLKT);
}
void MouseClickEvent::Read(const uint8_t* data, size_t length, EventList*) {
  MBTN = format::GetInt(data, length, kTagMbtn, 0);
  CLKT = format::GetInt(data, length, kTagClkt, 0);
}

// --- MousePosEvent ---

std::u16string MousePosEvent::Description() const { return base::Format(u"Mouse Position X:%d Y:%d", {X, Y}); }
bool MousePosEvent::Equals(const Event& other) const {
  const auto* o = SameKind<MousePosEvent>(other);
  return o && X == o->X && Y == o->Y;
}
void MousePosEvent::Write(format::ChunkWriter& w) const {
  w.PutInt(kTagX, X);
  w.PutInt(kTagY, Y);
}
void MousePosEvent::Read(const uint8_t* data, size_t length, EventList*) {
  X = format::GetInt(data, length, kTagX, 0);
  Y = format::GetInt(data, length, kTagY, 0);
}

// --- MoveMouseEvent ---

std::u16string MoveMouseEvent::Description() const {
  return base::Format(u"Mouse Relative Move X:%d Y:%d", {OFSX, OFSY});
}
bool MoveMouseEvent::Equals(const Event& other) const {
  const auto* o = SameKind<MoveMouseEvent>(other);
  return o && OFSX == o->OFSX && OFSY == o->OFSY;
}
void MoveMouseEvent::Write(format::ChunkWriter& w) const {
  w.PutInt(kTagOfsx, OFSX);
  w.PutInt(kTagOfsy, OFSY);
}
void MoveMouseEvent::Read(const uint8_t* data, size_t length, EventList*) {
  OFSX = format::GetInt(data, length, kTagOfsx, 0);
  OFSY = format::GetInt(data, length, kTagOfsy, 0);
}

// --- DragMouseEvent ---

std::u16string DragMouseEvent::Description() const { return base::Format(u"Mouse Drag X:%d Y:%d", {OFSX, OFSY}); }
bool DragMouseEvent::Equals(const Event& other) const {
  const auto* o = SameKind<DragMouseEvent>(other);
  return o && OFSX == o->OFSX && OFSY == o->OFSY;
}
void DragMouseEvent::Write(format::ChunkWriter& w) const {
  w.PutInt(kTagOfsx, OFSX);
  w.PutInt(kTagOfsy, OFSY);
}
void DragMouseEvent::Read(const uint8_t* data, size_t length, EventList*) {
  OFSX = format::GetInt(data, length, kTagOfsx, 0);
  OFSY = format::GetInt(data, length, kTagOfsy, 0);
}

// --- PosRandomEvent ---

std::u16string PosRandomEvent::Description() const {
  return RegionText(u"Random Mouse Position in region [%d,%d %dx%d]", RGNL, RGNT, RGNR, RGNB);
}
bool PosRandomEvent::Equals(const Event& other) const {
  const auto* o = SameKind<PosRandomEvent>(other);
  return o && RGNL == o->RGNL && RGNT == o->RGNT && RGNR == o->RGNR && RGNB == o->RGNB;
}
void PosRandomEvent::Write(format::ChunkWriter& w) const {
  w.PutInt(kTagRgnl, RGNL);
  w.PutInt(kTagRgnt, RGNT);
  w.PutInt(kTagRgnr, RGNR);
  w.PutInt(kTagRgnb, RGNB);
}
void PosRandomEvent::Read(const uint8_t* data, size_t length, EventList*) {
  RGNL = format::GetInt(data, length, kTagRgnl, 1);
  RGNT = format::GetInt(data, length, kTagRgnt, 1);
  RGNR = format::GetInt(data, length, kTagRgnr, 1);
  RGNB = format::GetInt(data, length, kTagRgnb, 1);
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
bool KeystrokeEvent::Equals(const Event& other) const {
  const auto* o = SameKind<KeystrokeEvent>(other);
  return o && CTRL == o->CTRL && SHFT == o->SHFT && ALT == o->ALT && WIN == o->WIN &&
         NKEY == o->NKEY && std::memcmp(KEY.data(), o->KEY.data(), KeyCount()) == 0;
}
void KeystrokeEvent::Write(format::ChunkWriter& w) const {
  w.PutInt(kTagCtrl, CTRL);
  w.PutInt(kTagShft, SHFT);
  w.PutInt(kTagAlt, ALT);
  w.PutInt(kTagWin, WIN);
  w.PutInt(kTagNkey, NKEY);
  // NKEY bytes, but never beyond the array.
  if (KeyCount() > 0) w.PutRaw(kTagKey, KEY.data(), static_cast<uint32_t>(KeyCount()));
}
void KeystrokeEvent::Read(const uint8_t* data, size_t length, EventList*) {
  CTRL = static_cast<uint8_t>(format::GetInt(data, length, kTagCtrl, 0));
  SHFT = static_cast<uint8_t>(format::GetInt(data, length, kTagShft, 0));
  ALT = static_cast<uint8_t>(format::GetInt(data, length, kTagAlt, 0));
  WIN = static_cast<uint8_t>(format::GetInt(data, length, kTagWin, 0));
  NKEY = format::GetInt(data, length, kTagNkey, 0);
  KEY.fill(0);
  // Key bytes that disagree with NKEY, or that would fill the whole array, are not taken.
  auto b = format::FindChunk(data, length, kTagKey);
  if (b && int64_t(b->length) <= NKEY && b->length < size_t(kMaxKeys)) std::memcpy(KEY.data(), b->data, b->length);
}

// --- InputTextEvent ---

std::u16string InputTextEvent::Description() const {
  return base::ReplaceAll(base::Format(u"Input \"%s\"", {TEXT}), u"\r\n", u" ");
}
bool InputTextEvent::Equals(const Event& other) const {
  const auto* o = SameKind<InputTextEvent>(other);
  return o && TEXT == o->TEXT && PST == o->PST;
}
void InputTextEvent::Write(format::ChunkWriter& w) const {
  w.PutText(kTagText, TEXT);
  w.PutInt(kTagPst, PST);
}
void InputTextEvent::Read(const uint8_t* data, size_t length, EventList*) {
  TEXT = format::GetString(data, length, kTagText);
  PST = format::GetInt(data, length, kTagPst, 1);
}

// --- KeyDownEvent, KeyUpEvent ---

std::u16string KeyDownEvent::Description() const { return base::Format(u"Key Down \"%s\"", {base::KeyName(KEY)}); }
bool KeyDownEvent::Equals(const Event& other) const {
  const auto* o = SameKind<KeyDownEvent>(other);
  return o && KEY == o->KEY;
}
void KeyDownEvent::Write(format::ChunkWriter& w) const { w.PutInt(kTagKey, KEY); }
void KeyDownEvent::Read(const uint8_t* data, size_t length, EventList*) {
  KEY = format::GetInt(data, length, kTagKey, 0);
}

std::u16string KeyUpEvent::Description() const { return base::Format(u"Key Up \"%s\"", {base::KeyName(KEY)}); }
bool KeyUpEvent::Equals(const Event& other) const {
  const auto* o = SameKind<KeyUpEvent>(other);
  return o && KEY == o->KEY;
}
void KeyUpEvent::Write(format::ChunkWriter& w) const { w.PutInt(kTagKey, KEY); }
void KeyUpEvent::Read(const uint8_t* data, size_t length, EventList*) {
  KEY = format::GetInt(data, length, kTagKey, 0);
}

// --- PlayRecordEvent ---

std::vector<InputRecord> PlayRecordEvent::Records() const {
  std::vector<InputRecord> out(RecordCount());
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* p = REC.data() + i * InputRecord::kSize;
    out[i].kind = format::ReadU16(p);
    out[i].x = static_cast<int16_t>(format::ReadU16(p + 2));
    out[i].y = static_cast<int16_t>(format::ReadU16(p + 4));
    out[i].wheel = static_cast<int16_t>(format::ReadU16(p + 6));
    out[i].delay = format::ReadU32(p + 8);
  }
  return out;
}
std::u16string PlayRecordEvent::Description() const {
  return REL ? u"Play Record, Relative position play mode" : u"Play Record";
}
bool PlayRecordEvent::Equals(const Event& other) const {
  const auto* o = SameKind<PlayRecordEvent>(other);
  return o && REL == o->REL && REC == o->REC;
}
void PlayRecordEvent::Write(format::ChunkWriter& w) const {
  // Without records 'REC' is left out: a chunk of length 0 would hide 'REL' and 'SPD' from every
  // later lookup, and the step would lose them when read back.
  if (!REC.empty()) w.PutRaw(kTagRec, REC.data(), static_cast<uint32_t>(REC.size()));
  w.PutInt(kTagRel, REL);
  w.PutDouble(kTagSpd, SPD);
}
void PlayRecordEvent::Read(const uint8_t* data, size_t length, EventList*) {
  REC.clear();
  auto rec = format::FindChunk(data, length, kTagRec);
  if (rec && rec->length % InputRecord::kSize == 0) REC.assign(rec->data, rec->data + rec->length);
  REL = format::GetInt(data, length, kTagRel, 0);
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
bool SearchPicEvent::Equals(const Event& other) const {
  const auto* o = SameKind<SearchPicEvent>(other);
  return o && BMP.SamePicture(o->BMP) && SML == o->SML && TOUT == o->TOUT &&
         FDO == o->FDO && TDO == o->TDO && IF == o->IF;
}
void SearchPicEvent::Write(format::ChunkWriter& w) const {
  WritePicture(w, kTagBmp, BMP);
  w.PutInt(kTagSml, SML);
  w.PutText(kTagCmt, CMT);
  for (size_t i = 0; i < alternatives.size() && i < kMaxAlternatives; ++i) {
    const Alternative& a = alternatives[i];
    if (!a.BMP.has_bytes()) break;  // the first empty alternative ends them
    const size_t k = i + 1;
    WritePicture(w, AltTag("BMP", k), a.BMP);
    w.PutInt(AltTag("SML", k), a.SML);
    w.PutText(AltTag("CMT", k), a.CMT);
  }
  w.PutInt(kTagTout, TOUT);
  w.PutText(kTagFdo, FDO);
  w.PutText(kTagTdo, TDO);
  w.PutInt(kTagIf, IF);
  w.PutInt(kTagAtm, ATM);
  w.PutText(kTagTunt, TUNT);
  if (!WHER.empty()) w.PutText(kTagWher, WHER);
  if (int64_t(RGNR) - RGNL > 0 && int64_t(RGNB) - RGNT > 0) {
    w.PutInt(kTagRgnl, RGNL);
    w.PutInt(kTagRgnt, RGNT);
    w.PutInt(kTagRgnr, RGNR);
    w.PutInt(kTagRgnb, RGNB);
  }
  WriteBody(w, body);
}
void SearchPicEvent::Read(const uint8_t* data, size_t length, EventList* containing) {
  BMP = ReadPicture(format::FindChunk(data, length, kTagBmp));
  SML = format::GetInt(data, length, kTagSml, 95);
  CMT = format::GetString(data, length, kTagCmt);
  alternatives.clear();
  for (size_t k = 1; k <= kMaxAlternatives; ++k) {
    auto bmp = FindAlt(data, length, "BMP", k);
    if (!bmp) break;
    Alternative a;
    a.BMP = ReadPicture(bmp);
    auto sml = FindAlt(data, length, "SML", k);
    if (sml && sml->length >= 4) a.SML = static_cast<int32_t>(format::ReadU32(sml->data));
    if (auto cmt = FindAlt(data, length, "CMT", k)) a.CMT = base::FromUtf16LeBytes(cmt->data, cmt->length);
    alternatives.push_back(std::move(a));
  }
  TOUT = format::GetInt(data, length, kTagTout, 10);
  TUNT = format::GetString(data, length, kTagTunt, u"sec");
  FDO = format::GetString(data, length, kTagFdo, u"move click");
  TDO = format::GetString(data, length, kTagTdo, u"stop tip");
  IF = format::GetInt(data, length, kTagIf, 0);
  ATM = format::GetInt(data, length, kTagAtm, 1);
  WHER = format::GetString(data, length, kTagWher);
  RGNL = format::GetInt(data, length, kTagRgnl, 0);
  RGNT = format::GetInt(data, length, kTagRgnt, 0);
  RGNR = format::GetInt(data, length, kTagRgnr, 0);
  RGNB = format::GetInt(data, length, kTagRgnb, 0);
  if (int64_t(RGNR) - RGNL <= 0 || int64_t(RGNB) - RGNT <= 0) RGNL = RGNT = RGNR = RGNB = 0;
  ReadBody(data, length, containing, body);
}

}  // namespace runvex::events
