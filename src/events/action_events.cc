#include "events/action_events.h"

#include "base/format.h"
#include "base/text.h"
#include "events/step_types.h"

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

void AddActionStepTypes(std::vector<StepType>& table) {
  using namespace step_rows;
  std::vector<StepType> rows = {
      Row<OpenFileEvent>(
          "OpenFile", Block::kNone,
          {Text<&OpenFileEvent::FILE>("file", "FILE", "the document or program to open"),
           Flag<&OpenFileEvent::ADV>("advanced", "ADV", "parameters and style apply"),
           Text<&OpenFileEvent::PARA>("parameters", "PARA", "command-line parameters"),
           Text<&OpenFileEvent::STYL>("style", "STYL", "window style: \"normal\", \"max\", \"min\" or \"hidden\"")}),
      Row<OpenWebEvent>("OpenWeb", Block::kNone, {Text<&OpenWebEvent::URL>("url", "URL", "the address to open")}),
      Row<MsgBoxEvent>("MsgBox", Block::kNone, {Text<&MsgBoxEvent::MSG>("message", "MSG", "the message to show")}),
      Row<CloseWindowEvent>("CloseWin", Block::kNone,
                            {Text<&CloseWindowEvent::TITL>("title", "TITL", "title pattern of the window")}),
      Row<SwitchWindowEvent>("SwitchWin", Block::kNone,
                             {Text<&SwitchWindowEvent::TITL>("title", "TITL", "title pattern of the window")}),
      Row<CopyFileEvent>("CopyFile", Block::kNone,
                         {Text<&CopyFileEvent::SRC>("from", "SRC", "the file to copy"),
                          Text<&CopyFileEvent::DEST>("to", "DEST", "where to copy it")}),
      Row<DelFileEvent>("DelFile", Block::kNone, {Text<&DelFileEvent::FILE>("file", "FILE", "the file to delete")}),
      Row<ShutdownEvent>(
          "Shutdown", Block::kNone,
          {Text<&ShutdownEvent::DO>("action", "DO", "\"Shutdown\" (default), \"Logoff\" or \"Reboot\""),
           Flag<&ShutdownEvent::TIP>("countdown", "TIP", "show the countdown dialog first (default true)"),
           Int<&ShutdownEvent::WAIT>("seconds", "WAIT", "length of the countdown (default 60)")}),
      Row<SetVarEvent>("SetVar", Block::kNone,
                       {Expression<&SetVarEvent::CODE>("code", "CODE", "the assignment, such as Set $a = 1")}),
      Row<AddValueEvent>("AddValue", Block::kNone,
                         {Expression<&AddValueEvent::CODE>("code", "CODE", "the addition, such as Add 1 to $a")}),
      Row<RemoveVarEvent>("RemoveVar", Block::kNone,
                          {Expression<&RemoveVarEvent::CODE>("code", "CODE", "the removal, such as Remove $a")}),
      Row<CallFunEvent>("CallFun", Block::kNone,
                        {Expression<&CallFunEvent::CODE>("code", "CODE", "the call, such as Call MessageBox(\"hi\")")}),
  };
  for (StepType& row : rows) table.push_back(std::move(row));
}

}  // namespace runvex::events
