#include "events/flow_events.h"

#include <unordered_map>

#include "base/format.h"
#include "base/text.h"
#include "expr/variables.h"

namespace runvex::events {
namespace {

constexpr uint32_t kTagLptp = format::Tag("LPTP");
constexpr uint32_t kTagTo = format::Tag("TO");
constexpr uint32_t kTagTime = format::Tag("TIME");
constexpr uint32_t kTagCode = format::Tag("CODE");
constexpr uint32_t kTagVar = format::Tag("VAR");
constexpr uint32_t kTagVal1 = format::Tag("VAL1");
constexpr uint32_t kTagVal2 = format::Tag("VAL2");
constexpr uint32_t kTagFile = format::Tag("FILE");
constexpr uint32_t kTagWait = format::Tag("WAIT");
constexpr uint32_t kTagRand = format::Tag("RAND");
constexpr uint32_t kTagAppr = format::Tag("APPR");
constexpr uint32_t kTagTitl = format::Tag("TITL");
constexpr uint32_t kTagTout = format::Tag("TOUT");
constexpr uint32_t kTagTunt = format::Tag("TUNT");
constexpr uint32_t kTagSwit = format::Tag("SWIT");
constexpr uint32_t kTagIf = format::Tag("IF");
constexpr uint32_t kTagCmt = format::Tag("CMT");

constexpr uint32_t kIndexMask = 0x00FFFFFF;

// A tree's text for descriptions; the empty text when the field holds no tree.
std::u16string DisplayOf(const expr::ExprItem* tree) { return tree ? tree->DisplayText() : std::u16string(); }

// The chunks of one indexed tag family, found in a single walk that stops exactly where the
// lookup walk stops and keeps the first chunk of each tag, as a lookup would. Looking every
// index up in turn would walk the container once per index: quadratic in a count that
// damaged data can make as large as it likes.
std::unordered_map<uint32_t, format::Body> IndexFamily(const uint8_t* data, size_t length, uint32_t base) {
  std::unordered_map<uint32_t, format::Body> found;
  if (!data) return found;
  size_t pos = 0;
  while (pos < length && length - pos >= 9) {
    uint32_t tag = format::ReadU32(data + pos);
    int32_t len = static_cast<int32_t>(format::ReadU32(data + pos + 4));
    if (len <= 0 || static_cast<uint64_t>(len) > length - pos - 8) break;
    if ((tag & ~kIndexMask) == base) found.try_emplace(tag & kIndexMask, format::Body{data + pos + 8, size_t(len)});
    pos += 8 + static_cast<size_t>(len);
  }
  return found;
}

}  // namespace

// --- Fieldless steps ---------------------------------------------------------------------

bool EndIfEvent::Equals(const Event& o) const { return SameKind<EndIfEvent>(o) != nullptr; }

bool NextEvent::Equals(const Event& o) const { return SameKind<NextEvent>(o) != nullptr; }

bool ContinueEvent::Equals(const Event& o) const { return SameKind<ContinueEvent>(o) != nullptr; }

bool ExitForEvent::Equals(const Event& o) const { return SameKind<ExitForEvent>(o) != nullptr; }

bool ResetScriptEvent::Equals(const Event& o) const { return SameKind<ResetScriptEvent>(o) != nullptr; }

bool StopScriptEvent::Equals(const Event& o) const { return SameKind<StopScriptEvent>(o) != nullptr; }

bool ExitScriptEvent::Equals(const Event& o) const { return SameKind<ExitScriptEvent>(o) != nullptr; }

// --- ElseEvent ---------------------------------------------------------------------------

// The copy constructor of the body clones its events into an unlinked list.
// Bodies are not compared.
bool ElseEvent::Equals(const Event& o) const { return SameKind<ElseEvent>(o) != nullptr; }
void ElseEvent::Write(format::ChunkWriter& w) const { WriteBody(w, body); }
void ElseEvent::Read(const uint8_t* data, size_t length, EventList* containing) {
  ReadBody(data, length, containing, body);
}

// --- ForLoopEvent ------------------------------------------------------------------------

std::u16string ForLoopEvent::Description() const {
  switch (LPTP) {
    case kCount:
      return base::Format(u"For 1 to %d", {TO});
    case kTime:
      return base::Format(u"For %s", {TIME});
    case kWhile:
      return base::Format(u"While %s", {DisplayOf(CODE.get())});
    case kVarInclusive:
    case kVarExclusive: {
      std::u16string key = expr::MakeVariableKey(VAR);
      std::u16string from = DisplayOf(VAL1.get()), to = DisplayOf(VAL2.get());
      return base::Format(LPTP == kVarInclusive ? u"For %s = %s to %s" : u"For %s = %s to %s - 1", {key, from, to});
    }
    default:
      return u"For Infinite";
  }
}


// VAR, VAL1, VAL2 and the body are not compared.
bool ForLoopEvent::Equals(const Event& o) const {
  const auto* p = SameKind<ForLoopEvent>(o);
  return p && LPTP == p->LPTP && TO == p->TO && TIME == p->TIME && ExprFieldsEqual(CODE.get(), p->CODE.get());
}

void ForLoopEvent::Write(format::ChunkWriter& w) const {
  w.PutInt(kTagLptp, LPTP);
  w.PutInt(kTagTo, TO);
  w.PutText(kTagTime, TIME);
  WriteExprField(w, kTagCode, CODE.get());
  if (!VAR.empty()) {
    w.PutText(kTagVar, VAR);
    WriteExprField(w, kTagVal1, VAL1.get());
    WriteExprField(w, kTagVal2, VAL2.get());
  }
  WriteBody(w, body);
}

void ForLoopEvent::Read(const uint8_t* data, size_t length, EventList* containing) {
  LPTP = format::GetInt(data, length, kTagLptp, kCount);
  TO = format::GetInt(data, length, kTagTo, 3);
  TIME = format::GetString(data, length, kTagTime);
  CODE = ReadExprField(data, length, kTagCode);
  VAR = format::GetString(data, length, kTagVar);
  // The bounds belong to a variable loop only; without a variable they are not looked at.
  VAL1 = VAR.empty() ? nullptr : ReadExprField(data, length, kTagVal1);
  VAL2 = VAR.empty() ? nullptr : ReadExprField(data, length, kTagVal2);
  ReadBody(data, length, containing, body);
}

// --- IfVarEvent --------------------------------------------------------------------------

std::u16string IfVarEvent::Description() const {
  if (!CODE) return {};
  return base::Format(u"If %s, Then", {CODE->DisplayText()});
}


bool IfVarEvent::Equals(const Event& o) const {
  const auto* p = SameKind<IfVarEvent>(o);
  return p && ExprFieldsEqual(CODE.get(), p->CODE.get());
}

void IfVarEvent::Write(format::ChunkWriter& w) const {
  WriteExprField(w, kTagCode, CODE.get());
  WriteBody(w, body);
}

void IfVarEvent::Read(const uint8_t* data, size_t length, EventList* containing) {
  if (!format::FindChunk(data, length, kTagCode)) return;
  CODE = ReadExprField(data, length, kTagCode);
  ReadBody(data, length, containing, body);
}

// --- IfFileExistEvent --------------------------------------------------------------------

std::u16string IfFileExistEvent::Description() const {
  return base::Format(u"If file \"%s\" exists, Then", {FILE});
}


bool IfFileExistEvent::Equals(const Event& o) const {
  const auto* p = SameKind<IfFileExistEvent>(o);
  return p && base::EqualsNoCase(FILE, p->FILE);
}

void IfFileExistEvent::Write(format::ChunkWriter& w) const {
  w.PutText(kTagFile, FILE);
  WriteBody(w, body);
}

void IfFileExistEvent::Read(const uint8_t* data, size_t length, EventList* containing) {
  FILE = format::GetString(data, length, kTagFile);
  ReadBody(data, length, containing, body);
}

// --- WaitEvent ---------------------------------------------------------------------------

std::u16string WaitEvent::Description() const {
  return base::Format(RAND ? u"Delay 0 to %I64d ms" : u"Delay %I64d ms", {static_cast<long long>(WAIT)});
}


bool WaitEvent::Equals(const Event& o) const {
  const auto* p = SameKind<WaitEvent>(o);
  return p && WAIT == p->WAIT;
}

void WaitEvent::Write(format::ChunkWriter& w) const {
  w.PutInt64(kTagWait, WAIT);
  w.PutInt(kTagRand, RAND);
}

void WaitEvent::Read(const uint8_t* data, size_t length, EventList*) {
  WAIT = format::GetInt64(data, length, kTagWait, 1000);
  RAND = format::GetInt(data, length, kTagRand, 0);
}

// --- WaitWindowEvent ---------------------------------------------------------------------

std::u16string WaitWindowEvent::Description() const {
  const char16_t* fmt;
  if (!IF)
    fmt = APPR ? u"Wait for window \"%s\" appear" : u"Wait for window \"%s\" disappear";
  else if (!APPR)
    fmt = u"If window \"%s\" disappear";
  else
    fmt = SWIT ? u"If window \"%s\" appear then switch to it, And Then" : u"If window \"%s\" appear, Then";
  return base::Format(fmt, {TITL});
}


bool WaitWindowEvent::Equals(const Event& o) const {
  const auto* p = SameKind<WaitWindowEvent>(o);
  return p && APPR == p->APPR && TITL == p->TITL && TOUT == p->TOUT && TUNT == p->TUNT;
}

void WaitWindowEvent::Write(format::ChunkWriter& w) const {
  w.PutInt(kTagAppr, APPR);
  w.PutText(kTagTitl, TITL);
  w.PutInt(kTagTout, TOUT);
  w.PutText(kTagTunt, TUNT);
  w.PutInt(kTagSwit, SWIT);
  w.PutInt(kTagIf, IF);
  // The steps are kept even while IF is off, as for a picture search, so nothing stored is lost.
  WriteBody(w, body);
}

void WaitWindowEvent::Read(const uint8_t* data, size_t length, EventList* containing) {
  APPR = format::GetInt(data, length, kTagAppr, 1);
  TITL = format::GetString(data, length, kTagTitl);
  TOUT = format::GetInt(data, length, kTagTout, 10);
  TUNT = format::GetString(data, length, kTagTunt, u"sec");
  SWIT = format::GetInt(data, length, kTagSwit, 1);
  IF = format::GetInt(data, length, kTagIf, 0);
  ReadBody(data, length, containing, body);
}

// --- PlayScriptEvent ---------------------------------------------------------------------

std::u16string PlayScriptEvent::Description() const {
  std::u16string s = base::Format(u"Play \"%s\"", {FILE});
  for (size_t i = 0; i < arguments.size(); ++i) {
    s += u' ';
    s += DisplayOf(arguments[i].get());
    if (i + 1 < arguments.size()) s += u',';
  }
  return s;
}

// The resolved sub-script is copied as it stands; the argument trees are shared.

// Arguments are not compared.
bool PlayScriptEvent::Equals(const Event& o) const {
  const auto* p = SameKind<PlayScriptEvent>(o);
  return p && base::EqualsNoCase(FILE, p->FILE);
}

void PlayScriptEvent::Write(format::ChunkWriter& w) const {
  w.PutText(kTagFile, FILE);
  // Present arguments are numbered without gaps: a reader stops at the first missing index,
  // so keeping an empty slot's number would lose every argument after it.
  uint32_t i = 0;
  for (const auto& a : arguments) {
    if (!a) continue;
    WriteExprField(w, format::kArgTagBase + i, a.get());
    ++i;
  }
}

void PlayScriptEvent::Read(const uint8_t* data, size_t length, EventList*) {
  FILE = format::GetString(data, length, kTagFile);
  arguments.clear();
  auto chunks = IndexFamily(data, length, format::kArgTagBase);
  for (uint32_t i = 0; i <= kIndexMask; ++i) {
    auto it = chunks.find(i);
    if (it == chunks.end()) break;
    // An unreadable tree is passed over; the arguments after it move up.
    if (expr::ItemRef tree = expr::ReadExprItem(it->second.data, it->second.length))
      arguments.push_back(std::move(tree));
  }
}

// --- PlayRandomEvent ---------------------------------------------------------------------

std::u16string PlayRandomEvent::Description() const {
  return base::Format(u"Random Play %d Scripts", {static_cast<long long>(entries.size())});
}


// Paths in order without regard to letter case; weights are not compared.
bool PlayRandomEvent::Equals(const Event& o) const {
  const auto* p = SameKind<PlayRandomEvent>(o);
  if (!p || entries.size() != p->entries.size()) return false;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!base::EqualsNoCase(entries[i].path, p->entries[i].path)) return false;
  return true;
}

void PlayRandomEvent::Write(format::ChunkWriter& w) const {
  // A reader stops at the first empty path, so an entry without one cannot be stored; the
  // entries after it keep consecutive numbers and survive.
  uint32_t i = 0;
  for (const auto& e : entries) {
    if (base::CutAtNul(e.path).empty()) continue;
    w.PutText(format::kRandomPathTagBase + i, e.path);
    w.PutInt(format::kRandomWeightTagBase + i, e.weight);
    ++i;
  }
}

void PlayRandomEvent::Read(const uint8_t* data, size_t length, EventList*) {
  entries.clear();
  total_weight = 0;
  auto paths = IndexFamily(data, length, format::kRandomPathTagBase);
  auto weights = IndexFamily(data, length, format::kRandomWeightTagBase);
  for (uint32_t i = 0; i <= kIndexMask; ++i) {
    auto p = paths.find(i);
    if (p == paths.end()) break;
    Entry e;
    e.path = base::FromUtf16LeBytes(p->second.data, p->second.length);
    if (e.path.empty()) break;
    auto wt = weights.find(i);
    // As GetInt does: a body too short for the value counts as absent.
    if (wt != weights.end() && wt->second.length >= 4)
      e.weight = static_cast<int32_t>(format::ReadU32(wt->second.data));
    entries.push_back(std::move(e));
  }
}

// --- CommentEvent ------------------------------------------------------------------------

std::u16string CommentEvent::Description() const {
  if (CMT.empty()) return {};
  return base::Format(u"/* %s */", {CMT});
}


bool CommentEvent::Equals(const Event& o) const {
  const auto* p = SameKind<CommentEvent>(o);
  return p && CMT == p->CMT;
}

void CommentEvent::Write(format::ChunkWriter& w) const { w.PutText(kTagCmt, CMT); }

void CommentEvent::Read(const uint8_t* data, size_t length, EventList*) {
  CMT = format::GetString(data, length, kTagCmt);
}

// --- Factory -----------------------------------------------------------------------------

EventRef CreateFlowEvent(int32_t type) {
  switch (type) {
    case kElse: return MakeRef<ElseEvent>();
    case kEndIf: return MakeRef<EndIfEvent>();
    case kForLoop: return MakeRef<ForLoopEvent>();
    case kNext: return MakeRef<NextEvent>();
    case kContinue: return MakeRef<ContinueEvent>();
    case kExitFor: return MakeRef<ExitForEvent>();
    case kIfVar: return MakeRef<IfVarEvent>();
    case kIfFileExist: return MakeRef<IfFileExistEvent>();
    case kWait: return MakeRef<WaitEvent>();
    case kWaitWindow: return MakeRef<WaitWindowEvent>();
    case kPlayScript: return MakeRef<PlayScriptEvent>();
    case kPlayRandom: return MakeRef<PlayRandomEvent>();
    case kResetScript: return MakeRef<ResetScriptEvent>();
    case kStopScript: return MakeRef<StopScriptEvent>();
    case kExitScript: return MakeRef<ExitScriptEvent>();
    case kComment: return MakeRef<CommentEvent>();
    default: return nullptr;
  }
}

}  // namespace runvex::events
