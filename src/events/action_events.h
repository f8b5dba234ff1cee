// Window, file, system and variable steps: open documents and addresses, message boxes, close or
// switch windows, copy and delete files, shut down, and statements over stored expressions.
#pragma once

#include <cstdint>
#include <string>

#include "events/event.h"
#include "events/fields.h"
#include "expr/item.h"

namespace runvex::events {

/// Opens a document or starts a program through the shell.
class OpenFileEvent : public EventOf<OpenFileEvent> {
 public:
  OpenFileEvent() : EventOf(kOpenFile) {}
  const char16_t* TypeName() const override { return u"OpenFile"; }
  const char16_t* DisplayName() const override { return u"Open File"; }
  std::u16string Description() const override;

  std::u16string FILE;
  int32_t ADV = 0;      ///< nonzero: PARA and STYL apply
  std::u16string PARA;  ///< command-line parameters
  std::u16string STYL;  ///< "normal", "max", "min" or "hidden"; anything else is "normal"

  static constexpr std::tuple kFields{
      fields::Text{"FILE", &OpenFileEvent::FILE, u"", fields::kComparedNoCase},
      fields::Int{"ADV", &OpenFileEvent::ADV, 0},
      fields::Text{"PARA", &OpenFileEvent::PARA},
      fields::Text{"STYL", &OpenFileEvent::STYL},
  };
};

/// Opens a web address.
class OpenWebEvent : public EventOf<OpenWebEvent> {
 public:
  OpenWebEvent() : EventOf(kOpenWeb) {}
  std::u16string Description() const override;

  std::u16string URL;

  static constexpr std::tuple kFields{fields::Text{"URL", &OpenWebEvent::URL, u"", fields::kComparedNoCase}};
};

/// Shows a message.
class MsgBoxEvent : public EventOf<MsgBoxEvent> {
 public:
  MsgBoxEvent() : EventOf(kMsgBox) {}
  const char16_t* TypeName() const override { return u"MsgBox"; }
  const char16_t* DisplayName() const override { return u"MsgBox"; }
  /// One line: every CR LF shows as a blank.
  std::u16string Description() const override;

  std::u16string MSG;

  static constexpr std::tuple kFields{fields::Text{"MSG", &MsgBoxEvent::MSG}};
};

/// Asks the windows that match a title pattern to close.
class CloseWindowEvent : public EventOf<CloseWindowEvent> {
 public:
  CloseWindowEvent() : EventOf(kCloseWindow) {}
  const char16_t* TypeName() const override { return u"CloseWin"; }
  const char16_t* DisplayName() const override { return u"Close Window"; }
  std::u16string Description() const override;

  std::u16string TITL;

  static constexpr std::tuple kFields{fields::Text{"TITL", &CloseWindowEvent::TITL}};
};

/// Brings the window that matches a title pattern to the front.
class SwitchWindowEvent : public EventOf<SwitchWindowEvent> {
 public:
  SwitchWindowEvent() : EventOf(kSwitchWindow) {}
  const char16_t* TypeName() const override { return u"SwitchWin"; }
  const char16_t* DisplayName() const override { return u"Switch Window"; }
  std::u16string Description() const override;

  std::u16string TITL;

  static constexpr std::tuple kFields{fields::Text{"TITL", &SwitchWindowEvent::TITL}};
};

/// Copies a file.
class CopyFileEvent : public EventOf<CopyFileEvent> {
 public:
  CopyFileEvent() : EventOf(kCopyFile) {}
  std::u16string Description() const override;

  std::u16string SRC;
  std::u16string DEST;

  static constexpr std::tuple kFields{
      fields::Text{"SRC", &CopyFileEvent::SRC, u"", fields::kComparedNoCase},
      fields::Text{"DEST", &CopyFileEvent::DEST, u"", fields::kComparedNoCase},
  };
};

/// Deletes a file.
class DelFileEvent : public EventOf<DelFileEvent> {
 public:
  DelFileEvent() : EventOf(kDelFile) {}
  std::u16string Description() const override;

  std::u16string FILE;

  static constexpr std::tuple kFields{fields::Text{"FILE", &DelFileEvent::FILE, u"", fields::kComparedNoCase}};
};

/// Logs the user off, turns the computer off or restarts it.
class ShutdownEvent : public EventOf<ShutdownEvent> {
 public:
  ShutdownEvent() : EventOf(kShutdown) {}
  const char16_t* TypeName() const override { return u"Shutdown"; }
  const char16_t* DisplayName() const override { return u"Shutdown"; }
  std::u16string Description() const override;

  std::u16string DO = u"Shutdown";  ///< "Shutdown", "Logoff" or "Reboot"; anything else shuts down
  int32_t TIP = 1;                  ///< nonzero: the countdown dialog comes first
  int32_t WAIT = 60;                ///< countdown in seconds

  static constexpr std::tuple kFields{
      fields::Text{"DO", &ShutdownEvent::DO, u"Shutdown"},
      fields::Int{"TIP", &ShutdownEvent::TIP, 1},
      fields::Int{"WAIT", &ShutdownEvent::WAIT, 60},
  };
};

/// The common shape of the statement steps: one stored tree under 'CODE', shown by its
/// display text and evaluated for its effect.
class CodeEvent : public Event {
 public:
  std::u16string Description() const override;

  expr::ItemRef CODE;

  /// The table of all four statement steps: EventOf finds it through each of them.
  static constexpr std::tuple kFields{fields::Expr{"CODE", &CodeEvent::CODE}};

 protected:
  using Event::Event;
};

/// Assigns a value to a variable (an assignment tree).
class SetVarEvent : public EventOf<SetVarEvent, CodeEvent> {
 public:
  SetVarEvent() : EventOf(kSetVar) {}
  const char16_t* TypeName() const override { return u"SetVar"; }
  const char16_t* DisplayName() const override { return u"Set Variable"; }
};

/// Adds to a variable (an add-to-variable tree).
class AddValueEvent : public EventOf<AddValueEvent, CodeEvent> {
 public:
  AddValueEvent() : EventOf(kAddValue) {}
  const char16_t* TypeName() const override { return u"AddValue"; }
  const char16_t* DisplayName() const override { return u"Add Value"; }
};

/// Removes a variable (a removal tree).
class RemoveVarEvent : public EventOf<RemoveVarEvent, CodeEvent> {
 public:
  RemoveVarEvent() : EventOf(kRemoveVar) {}
  const char16_t* TypeName() const override { return u"RemoveVar"; }
  const char16_t* DisplayName() const override { return u"Remove Variable"; }
};

/// Calls a function and drops its result (a function-call tree).
class CallFunEvent : public EventOf<CallFunEvent, CodeEvent> {
 public:
  CallFunEvent() : EventOf(kCallFun) {}
  const char16_t* TypeName() const override { return u"CallFun"; }
  const char16_t* DisplayName() const override { return u"Call Function"; }
};

}  // namespace runvex::events
