#include "events/action_events.h"

#include "base/format.h"
#include "base/text.h"

namespace runvex::events {
namespace {

constexpr uint32_t kTagFile = format::Tag("FILE");
constexpr uint32_t kTagAdv = format::Tag("ADV");
constexpr uint32_t kTagPara = format::Tag("PARA");
constexpr uint32_t kTagStyl = format::Tag("STYL");
constexpr uint32_t kTagUrl = format::Tag("URL");
constexpr uint32_t kTagMsg = format::Tag("MSG");
constexpr uint32_t kTagTitl = format::Tag("TITL");
constexpr uint32_t kTagSrc = format::Tag("SRC");
constexpr uint32_t kTagDest = format::Tag("DEST");
constexpr uint32_t kTagDo = format::Tag("DO");
constexpr uint32_t kTagTip = format::Tag("TIP");
constexpr uint32_t kTagWait = format::Tag("WAIT");
constexpr uint32_t kTagCode = format::Tag("CODE");

}  // namespace

// --- OpenFileEvent -----------------------------------------------------------------------

std::u16string OpenFileEvent::Description() const {
  if (ADV && !PARA.empty()) return base::Format(u"Open \"%s\" %s", {FILE, PARA});
  return base::Format(u"Open %s", {FILE});
}


bool OpenFileEvent::Equals(const Event& o) const {
  const auto* p = SameKind<OpenFileEvent>(o);
  return p && base::EqualsNoCase(FILE, p->FILE) && ADV == p->ADV && PARA == p->PARA && STYL == p->STYL;
}

void OpenFileEvent::Write(format::ChunkWriter& w) const {
  w.PutText(kTagFile, FILE);
  w.PutInt(kTagAdv, ADV);
  w.PutText(kTagPara, PARA);
  w.PutText(kTagStyl, STYL);
}

void OpenFileEvent::Read(const uint8_t* data, size_t length, EventList*) {
  FILE = format::GetString(data, length, kTagFile);
  ADV = format::GetInt(data, length, kTagAdv, 0);
  PARA = format::GetString(data, length, kTagPara);
  STYL = format::GetString(data, length, kTagStyl);
}

// --- OpenWebEvent ------------------------------------------------------------------------

std::u16string OpenWebEvent::Description() const { return base::Format(u"Open %s", {URL}); }


bool OpenWebEvent::Equals(const Event& o) const {
  const auto* p = SameKind<OpenWebEvent>(o);
  return p && base::EqualsNoCase(URL, p->URL);
}

void OpenWebEvent::Write(format::ChunkWriter& w) const { w.PutText(kTagUrl, URL); }

void OpenWebEvent::Read(const uint8_t* data, size_t length, EventList*) {
  URL = format::GetString(data, length, kTagUrl);
}

// --- MsgBoxEvent -------------------------------------------------------------------------

std::u16string MsgBoxEvent::Description() const {
  return base::ReplaceAll(base::Format(u"MsgBox \"%s\"", {MSG}), u"\r\n", u" ");
}


bool MsgBoxEvent::Equals(const Event& o) const {
  const auto* p = SameKind<MsgBoxEvent>(o);
  return p && MSG == p->MSG;
}

void MsgBoxEvent::Write(format::ChunkWriter& w) const { w.PutText(kTagMsg, MSG); }

void MsgBoxEvent::Read(const uint8_t* data, size_t length, EventList*) {
  MSG = format::GetString(data, length, kTagMsg);
}

// --- CloseWindowEvent, SwitchWindowEvent -------------------------------------------------

std::u16string CloseWindowEvent::Description() const { return base::Format(u"Close Window \"%s\"", {TITL}); }


bool CloseWindowEvent::Equals(const Event& o) const {
  const auto* p = SameKind<CloseWindowEvent>(o);
  return p && TITL == p->TITL;
}

void CloseWindowEvent::Write(format::ChunkWriter& w) const { w.PutText(kTagTitl, TITL); }

void CloseWindowEvent::Read(const uint8_t* data, size_t length, EventList*) {
  TITL = format::GetString(data, length, kTagTitl);
}

std::u16string SwitchWindowEvent::Description() const {
  return base::Format(u"Switch to Window \"%s\"", {TITL});
}


bool SwitchWindowEvent::Equals(const Event& o) const {
  const auto* p = SameKind<SwitchWindowEvent>(o);
  return p && TITL == p->TITL;
}

void SwitchWindowEvent::Write(format::ChunkWriter& w) const { w.PutText(kTagTitl, TITL); }

void SwitchWindowEvent::Read(const uint8_t* data, size_t length, EventList*) {
  TITL = format::GetString(data, length, kTagTitl);
}

// --- CopyFileEvent, DelFileEvent ---------------------------------------------------------

std::u16string CopyFileEvent::Description() const {
  return base::Format(u"Copy \"%s\" to \"%s\"", {SRC, DEST});
}


bool CopyFileEvent::Equals(const Event& o) const {
  const auto* p = SameKind<CopyFileEvent>(o);
  return p && base::EqualsNoCase(SRC, p->SRC) && base::EqualsNoCase(DEST, p->DEST);
}

void CopyFileEvent::Write(format::ChunkWriter& w) const {
  w.PutText(kTagSrc, SRC);
  w.PutText(kTagDest, DEST);
}

void CopyFileEvent::Read(const uint8_t* data, size_t length, EventList*) {
  SRC = format::GetString(data, length, kTagSrc);
  DEST = format::GetString(data, length, kTagDest);
}

std::u16string DelFileEvent::Description() const { return base::Format(u"Delete %s", {FILE}); }


bool DelFileEvent::Equals(const Event& o) const {
  const auto* p = SameKind<DelFileEvent>(o);
  return p && base::EqualsNoCase(FILE, p->FILE);
}

void DelFileEvent::Write(format::ChunkWriter& w) const { w.PutText(kTagFile, FILE); }

void DelFileEvent::Read(const uint8_t* data, size_t length, EventList*) {
  FILE = format::GetString(data, length, kTagFile);
}

// --- ShutdownEvent -----------------------------------------------------------------------

std::u16string ShutdownEvent::Description() const {
  if (TIP) return base::Format(u"%s the computer in %d seconds", {DO, WAIT});
  return base::Format(u"%s the computer", {DO});
}


bool ShutdownEvent::Equals(const Event& o) const {
  const auto* p = SameKind<ShutdownEvent>(o);
  return p && DO == p->DO && TIP == p->TIP && WAIT == p->WAIT;
}

void ShutdownEvent::Write(format::ChunkWriter& w) const {
  w.PutText(kTagDo, DO);
  w.PutInt(kTagTip, TIP);
  w.PutInt(kTagWait, WAIT);
}

void ShutdownEvent::Read(const uint8_t* data, size_t length, EventList*) {
  DO = format::GetString(data, length, kTagDo, u"Shutdown");
  TIP = format::GetInt(data, length, kTagTip, 1);
  WAIT = format::GetInt(data, length, kTagWait, 60);
}

// --- Statement steps ---------------------------------------------------------------------

std::u16string CodeEvent::Description() const { return CODE ? CODE->DisplayText() : std::u16string(); }

bool CodeEvent::Equals(const Event& o) const {
  const auto* p = SameKind<CodeEvent>(o);
  return p && ExprFieldsEqual(CODE.get(), p->CODE.get());
}

void CodeEvent::Write(format::ChunkWriter& w) const { WriteExprField(w, kTagCode, CODE.get()); }

void CodeEvent::Read(const uint8_t* data, size_t length, EventList*) {
  CODE = ReadExprField(data, length, kTagCode);
}

// Clones share the tree.

// --- Factory -----------------------------------------------------------------------------

EventRef CreateActionEvent(int32_t type) {
  switch (type) {
    case kOpenFile: return MakeRef<OpenFileEvent>();
    case kOpenWeb: return MakeRef<OpenWebEvent>();
    case kMsgBox: return MakeRef<MsgBoxEvent>();
    case kCloseWindow: return MakeRef<CloseWindowEvent>();
    case kSwitchWindow: return MakeRef<SwitchWindowEvent>();
    case kCopyFile: return MakeRef<CopyFileEvent>();
    case kDelFile: return MakeRef<DelFileEvent>();
    case kShutdown: return MakeRef<ShutdownEvent>();
    case kSetVar: return MakeRef<SetVarEvent>();
    case kAddValue: return MakeRef<AddValueEvent>();
    case kRemoveVar: return MakeRef<RemoveVarEvent>();
    case kCallFun: return MakeRef<CallFunEvent>();
    default: return nullptr;
  }
}

}  // namespace runvex::events
