/*
 * Turns the fields of a step into the text that describes it, and creates steps from their type
 * ids. The Description methods change nothing: they hand the fields to base::Format as arguments,
 * apart from the statement steps, which show the text of their CODE tree or an empty string
 * without one. CreateActionEvent is the one place that ties an id to its class.
 */
#include "events/action_events.h"

#include "base/format.h"
#include "base/text.h"

namespace runvex::events {

// --- OpenFileEvent -----------------------------------------------------------------------

std::u16string OpenFileEvent::Description() const {
  // The path is quoted only when parameters follow it, to show where it ends. With ADV at 0,
  // stored parameters stay out of the text.
  if (ADV && !PARA.empty()) return base::Format(u"Open \"%s\" %s", {FILE, PARA});
  return base::Format(u"Open %s", {FILE});
}

// --- OpenWebEvent ------------------------------------------------------------------------

std::u16string OpenWebEvent::Description() const { return base::Format(u"Open %s", {URL}); }

// --- MsgBoxEvent -------------------------------------------------------------------------

std::u16string MsgBoxEvent::Description() const {
  // Only the pair CR LF is replaced; a lone CR or LF stays in the text. A message that ends in CR
  // LF gets a blank before the closing quote.
  return base::ReplaceAll(base::Format(u"MsgBox \"%s\"", {MSG}), u"\r\n", u" ");
}

// --- CloseWindowEvent, SwitchWindowEvent -------------------------------------------------

std::u16string CloseWindowEvent::Description() const { return base::Format(u"Close Window \"%s\"", {TITL}); }

std::u16string SwitchWindowEvent::Description() const {
  return base::Format(u"Switch to Window \"%s\"", {TITL});
}

// --- CopyFileEvent, DelFileEvent ---------------------------------------------------------

std::u16string CopyFileEvent::Description() const {
  return base::Format(u"Copy \"%s\" to \"%s\"", {SRC, DEST});
}

std::u16string DelFileEvent::Description() const { return base::Format(u"Delete %s", {FILE}); }

// --- ShutdownEvent -----------------------------------------------------------------------

std::u16string ShutdownEvent::Description() const {
  // DO is shown as stored, even when it is none of the known words. WAIT appears only when TIP is
  // nonzero.
  if (TIP) return base::Format(u"%s the computer in %d seconds", {DO, WAIT});
  return base::Format(u"%s the computer", {DO});
}

// --- Statement steps ---------------------------------------------------------------------

std::u16string CodeEvent::Description() const { return CODE ? CODE->DisplayText() : std::u16string(); }

// --- Factory -----------------------------------------------------------------------------

EventRef CreateActionEvent(int32_t type) {
  // A new step class needs a case here, or its id yields an empty reference.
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
    // Callers have to test the result before using it.
    default: return nullptr;
  }
}

}  // namespace runvex::events
