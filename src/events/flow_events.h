// Flow-control and script steps: conditions with their else branches, loops and their jumps,
// waits, playing other scripts, stopping and resetting, and comments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "events/event.h"
#include "events/fields.h"
#include "expr/item.h"

namespace runvex::events {

/// The branch run when the condition before it did not hold.
class ElseEvent : public EventOf<ElseEvent> {
 public:
  ElseEvent() : EventOf(kElse) {}
  const char16_t* TypeName() const override { return u"Else"; }
  const char16_t* DisplayName() const override { return u"Else"; }
  std::u16string Description() const override { return u"Else"; }
  using Event::GetBody;
  EventList* GetBody() override { return &body; }

  EventList body;

  static constexpr std::tuple kFields{fields::Body{&ElseEvent::body}};
};

/// Closes a condition.
class EndIfEvent : public EventOf<EndIfEvent> {
 public:
  EndIfEvent() : EventOf(kEndIf) {}
  const char16_t* TypeName() const override { return u"EndIf"; }
  const char16_t* DisplayName() const override { return u"End If"; }
  std::u16string Description() const override { return u"End If"; }
};

/// A loop. Kinds of `LPTP`.
class ForLoopEvent : public EventOf<ForLoopEvent> {
 public:
  enum Kind : int32_t { kCount = 0, kTime = 1, kWhile = 3, kVarInclusive = 4, kVarExclusive = 5 };

  ForLoopEvent() : EventOf(kForLoop) {}
  const char16_t* TypeName() const override { return u"ForLoop"; }
  const char16_t* DisplayName() const override { return u"For Loop"; }
  std::u16string Description() const override;
  using Event::GetBody;
  EventList* GetBody() override { return &body; }
  /// The variable and its bounds belong to a variable loop and are stored only with a variable.
  bool HasVariable() const { return !VAR.empty(); }

  int32_t LPTP = kCount;  ///< any kind not listed (2 among them) loops without end
  int32_t TO = 3;         ///< passes of a count loop
  std::u16string TIME;    ///< "number unit" of a timed loop
  expr::ItemRef CODE;     ///< condition of a while loop
  std::u16string VAR;     ///< stored variable name of a variable loop
  expr::ItemRef VAL1;     ///< start value of a variable loop
  expr::ItemRef VAL2;     ///< end value of a variable loop
  EventList body;

  // VAR, VAL1, VAL2 and the body are not compared.
  static constexpr std::tuple kFields{
      fields::Int{"LPTP", &ForLoopEvent::LPTP, kCount},
      fields::Int{"TO", &ForLoopEvent::TO, 3},
      fields::Text{"TIME", &ForLoopEvent::TIME},
      fields::Expr{"CODE", &ForLoopEvent::CODE},
      fields::OmitEmpty{fields::Text{"VAR", &ForLoopEvent::VAR, u"", fields::kNotCompared}},
      fields::StoredIf{&ForLoopEvent::HasVariable, fields::Expr{"VAL1", &ForLoopEvent::VAL1, fields::kNotCompared}},
      fields::StoredIf{&ForLoopEvent::HasVariable, fields::Expr{"VAL2", &ForLoopEvent::VAL2, fields::kNotCompared}},
      fields::Body{&ForLoopEvent::body},
  };
};

/// Ends the body of the loop before it.
class NextEvent : public EventOf<NextEvent> {
 public:
  NextEvent() : EventOf(kNext) {}
  const char16_t* TypeName() const override { return u"Next"; }
  const char16_t* DisplayName() const override { return u"Next"; }
  std::u16string Description() const override { return u"Next"; }
};

/// Jumps to the next pass of the innermost loop.
class ContinueEvent : public EventOf<ContinueEvent> {
 public:
  ContinueEvent() : EventOf(kContinue) {}
  const char16_t* TypeName() const override { return u"ContinueFor"; }
  const char16_t* DisplayName() const override { return u"Continue For"; }
  std::u16string Description() const override { return u"Continue Loop"; }
};

/// Leaves the innermost loop.
class ExitForEvent : public EventOf<ExitForEvent> {
 public:
  ExitForEvent() : EventOf(kExitFor) {}
  const char16_t* TypeName() const override { return u"ExitFor"; }
  const char16_t* DisplayName() const override { return u"Exit For"; }
  std::u16string Description() const override { return u"Exit Loop"; }
};

/// Runs its body when the stored condition holds.
class IfVarEvent : public EventOf<IfVarEvent> {
 public:
  IfVarEvent() : EventOf(kIfVar) {}
  const char16_t* TypeName() const override { return u"IfVar"; }
  const char16_t* DisplayName() const override { return u"If Variable"; }
  std::u16string Description() const override;
  bool IsCondition() const override { return true; }
  using Event::GetBody;
  EventList* GetBody() override { return &body; }
  /// Without a 'CODE' chunk nothing is read: the condition and the body stay as they were.
  void Read(const uint8_t* data, size_t length, EventList* containing) override;

  expr::ItemRef CODE;
  EventList body;

  static constexpr std::tuple kFields{
      fields::Expr{"CODE", &IfVarEvent::CODE},
      fields::Body{&IfVarEvent::body},
  };
};

/// Runs its body when the file exists.
class IfFileExistEvent : public EventOf<IfFileExistEvent> {
 public:
  IfFileExistEvent() : EventOf(kIfFileExist) {}
  std::u16string Description() const override;
  bool IsCondition() const override { return true; }
  using Event::GetBody;
  EventList* GetBody() override { return &body; }

  std::u16string FILE;
  EventList body;

  static constexpr std::tuple kFields{
      fields::Text{"FILE", &IfFileExistEvent::FILE, u"", fields::kComparedNoCase},
      fields::Body{&IfFileExistEvent::body},
  };
};

/// A fixed or random pause.
class WaitEvent : public EventOf<WaitEvent> {
 public:
  WaitEvent() : EventOf(kWait) {}
  const char16_t* TypeName() const override { return u"Wait"; }
  const char16_t* DisplayName() const override { return u"Wait"; }
  std::u16string Description() const override;

  int64_t WAIT = 1000;  ///< milliseconds; a 4-byte stored value is zero-extended
  int32_t RAND = 0;     ///< nonzero: a random time between 0 and WAIT

  static constexpr std::tuple kFields{
      fields::Int64{"WAIT", &WaitEvent::WAIT, 1000},
      fields::Int{"RAND", &WaitEvent::RAND, 0, fields::kNotCompared},
  };
};

/// Waits for a window to appear or go away; with `IF` a condition that owns a body.
class WaitWindowEvent : public EventOf<WaitWindowEvent> {
 public:
  WaitWindowEvent() : EventOf(kWaitWindow) {}
  const char16_t* TypeName() const override { return u"WaitWin"; }
  const char16_t* DisplayName() const override { return u"Wait Window"; }
  std::u16string Description() const override;
  bool IsCondition() const override { return IF != 0; }
  /// The body belongs to the condition form; it is read and written back even while `IF` is
  /// off, as for a picture search, so nothing stored is lost.
  using Event::GetBody;
  EventList* GetBody() override { return IF ? &body : nullptr; }

  int32_t APPR = 1;           ///< 1 wait for the window to appear, 0 to disappear
  std::u16string TITL;        ///< window title pattern
  int32_t TOUT = 10;          ///< time-out amount in TUNT
  std::u16string TUNT = u"sec";
  int32_t SWIT = 1;           ///< nonzero: switch to the window once it has appeared
  int32_t IF = 0;
  EventList body;

  static constexpr std::tuple kFields{
      fields::Int{"APPR", &WaitWindowEvent::APPR, 1},
      fields::Text{"TITL", &WaitWindowEvent::TITL},
      fields::Int{"TOUT", &WaitWindowEvent::TOUT, 10},
      fields::Text{"TUNT", &WaitWindowEvent::TUNT, u"sec"},
      fields::Int{"SWIT", &WaitWindowEvent::SWIT, 1, fields::kNotCompared},
      fields::Int{"IF", &WaitWindowEvent::IF, 0, fields::kNotCompared},
      fields::Body{&WaitWindowEvent::body},
  };
};

/// Plays another script with arguments.
class PlayScriptEvent : public EventOf<PlayScriptEvent> {
 public:
  PlayScriptEvent() : EventOf(kPlayScript) {}
  const char16_t* TypeName() const override { return u"PlayScript"; }
  const char16_t* DisplayName() const override { return u"Play Script"; }
  std::u16string Description() const override;

  std::u16string FILE;                  ///< the script's path and its name in the package
  std::vector<expr::ItemRef> arguments; ///< trees handed to the played script
  EventList* subScript = nullptr;       ///< set by the loader; owned by the script cache; not stored

 private:
  // Argument i under 0x41000000 + i, not compared.
  void WriteArguments(format::ChunkWriter& w) const;
  void ReadArguments(const uint8_t* data, size_t length);

 public:
  static constexpr std::tuple kFields{
      fields::Text{"FILE", &PlayScriptEvent::FILE, u"", fields::kComparedNoCase},
      fields::Custom{&PlayScriptEvent::WriteArguments, &PlayScriptEvent::ReadArguments},
  };
};

/// Plays one of several scripts chosen at random by weight.
class PlayRandomEvent : public EventOf<PlayRandomEvent> {
 public:
  struct Entry {
    std::u16string path;
    int32_t weight = 1;
    EventList* list = nullptr;  ///< set by the loader; owned by the script cache
  };

  PlayRandomEvent() : EventOf(kPlayRandom) {}
  const char16_t* TypeName() const override { return u"PlayRandom"; }
  const char16_t* DisplayName() const override { return u"Play Random"; }
  std::u16string Description() const override;

  std::vector<Entry> entries;
  int32_t total_weight = 0;  ///< the sum of the weights, computed by the loader; not stored

 private:
  // Entry i as its path under 0x46000000 + i and its weight under 0x50000000 + i. Reading
  // clears the total weight, which the loader computes again; paths compare in order without
  // regard to letter case, weights not at all.
  void WriteEntries(format::ChunkWriter& w) const;
  void ReadEntries(const uint8_t* data, size_t length);
  bool SameEntries(const PlayRandomEvent& o) const;

 public:
  static constexpr std::tuple kFields{
      fields::Custom{&PlayRandomEvent::WriteEntries, &PlayRandomEvent::ReadEntries, &PlayRandomEvent::SameEntries},
  };
};

/// Restarts the playing script from its first step.
class ResetScriptEvent : public EventOf<ResetScriptEvent> {
 public:
  ResetScriptEvent() : EventOf(kResetScript) {}
  std::u16string Description() const override { return u"Reset the script"; }
};

/// Ends the whole run.
class StopScriptEvent : public EventOf<StopScriptEvent> {
 public:
  StopScriptEvent() : EventOf(kStopScript) {}
  std::u16string Description() const override { return u"Stop the script"; }
};

/// Ends the playing script.
class ExitScriptEvent : public EventOf<ExitScriptEvent> {
 public:
  ExitScriptEvent() : EventOf(kExitScript) {}
  std::u16string Description() const override { return u"Exit the script"; }
};

/// A note; never executed.
class CommentEvent : public EventOf<CommentEvent> {
 public:
  CommentEvent() : EventOf(kComment) {}
  const char16_t* TypeName() const override { return u"Comment"; }
  const char16_t* DisplayName() const override { return u"Comment"; }
  std::u16string Description() const override;

  std::u16string CMT;

  static constexpr std::tuple kFields{fields::Text{"CMT", &CommentEvent::CMT}};
};

}  // namespace runvex::events
