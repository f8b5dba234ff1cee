// Flow-control and script steps: conditions with their else branches, loops and their jumps,
// waits, playing other scripts, stopping and resetting, and comments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "events/event.h"
#include "expr/item.h"

namespace runvex::events {

/// A new flow-control or script event of the id with its defaults, or nothing when the id is
/// not one of this family.
EventRef CreateFlowEvent(int32_t type);

/// The branch run when the condition before it did not hold.
class ElseEvent : public EventOf<ElseEvent> {
 public:
  ElseEvent() : EventOf(kElse) {}
  const char16_t* TypeName() const override { return u"Else"; }
  const char16_t* DisplayName() const override { return u"Else"; }
  std::u16string Description() const override { return u"Else"; }
  bool Equals(const Event& other) const override;
  using Event::GetBody;
  EventList* GetBody() override { return &body; }
  void Write(format::ChunkWriter& w) const override;
  void Read(const uint8_t* data, size_t length, EventList* containing) override;

  EventList body;
};

/// Closes a condition.
class EndIfEvent : public EventOf<EndIfEvent> {
 public:
  EndIfEvent() : EventOf(kEndIf) {}
  const char16_t* TypeName() const override { return u"EndIf"; }
  const char16_t* DisplayName() const override { return u"End If"; }
  std::u16string Description() const override { return u"End If"; }
  bool Equals(const Event& other) const override;
  void Read(const uint8_t*, size_t, EventList*) override {}
};

/// A loop. Kinds of `LPTP`.
class ForLoopEvent : public EventOf<ForLoopEvent> {
 public:
  enum Kind : int32_t { kCount = 0, kTime = 1, kWhile = 3, kVarInclusive = 4, kVarExclusive = 5 };

  ForLoopEvent() : EventOf(kForLoop) {}
  const char16_t* TypeName() const override { return u"ForLoop"; }
  const char16_t* DisplayName() const override { return u"For Loop"; }
  std::u16string Description() const override;
  bool Equals(const Event& other) const override;
  using Event::GetBody;
  EventList* GetBody() override { return &body; }
  void Write(format::ChunkWriter& w) const override;
  void Read(const uint8_t* data, size_t length, EventList* containing) override;

  int32_t LPTP = kCount;  ///< any kind not listed (2 among them) loops without end
  int32_t TO = 3;         ///< passes of a count loop
  std::u16string TIME;    ///< "number unit" of a timed loop
  expr::ItemRef CODE;     ///< condition of a while loop
  std::u16string VAR;     ///< stored variable name of a variable loop
  expr::ItemRef VAL1;     ///< start value of a variable loop
  expr::ItemRef VAL2;     ///< end value of a variable loop
  EventList body;
};

/// Ends the body of the loop before it.
class NextEvent : public EventOf<NextEvent> {
 public:
  NextEvent() : EventOf(kNext) {}
  const char16_t* TypeName() const override { return u"Next"; }
  const char16_t* DisplayName() const override { return u"Next"; }
  std::u16string Description() const override { return u"Next"; }
  bool Equals(const Event& other) const override;
  void Read(const uint8_t*, size_t, EventList*) override {}
};

/// Jumps to the next pass of the innermost loop.
class ContinueEvent : public EventOf<ContinueEvent> {
 public:
  ContinueEvent() : EventOf(kContinue) {}
  const char16_t* TypeName() const override { return u"ContinueFor"; }
  const char16_t* DisplayName() const override { return u"Continue For"; }
  std::u16string Description() const override { return u"Continue Loop"; }
  bool Equals(const Event& other) const override;
  void Read(const uint8_t*, size_t, EventList*) override {}
};

/// Leaves the innermost loop.
class ExitForEvent : public EventOf<ExitForEvent> {
 public:
  ExitForEvent() : EventOf(kExitFor) {}
  const char16_t* TypeName() const override { return u"ExitFor"; }
  const char16_t* DisplayName() const override { return u"Exit For"; }
  std::u16string Description() const override { return u"Exit Loop"; }
  bool Equals(const Event& other) const override;
  void Read(const uint8_t*, size_t, EventList*) override {}
};

/// Runs its body when the stored condition holds.
class IfVarEvent : public EventOf<IfVarEvent> {
 public:
  IfVarEvent() : EventOf(kIfVar) {}
  const char16_t* TypeName() const override { return u"IfVar"; }
  const char16_t* DisplayName() const override { return u"If Variable"; }
  std::u16string Description() const override;
  bool Equals(const Event& other) const override;
  bool IsCondition() const override { return true; }
  using Event::GetBody;
  EventList* GetBody() override { return &body; }
  void Write(format::ChunkWriter& w) const override;
  /// Without a 'CODE' chunk the body is not read either and stays as it was.
  void Read(const uint8_t* data, size_t length, EventList* containing) override;

  expr::ItemRef CODE;
  EventList body;
};

/// Runs its body when the file exists.
class IfFileExistEvent : public EventOf<IfFileExistEvent> {
 public:
  IfFileExistEvent() : EventOf(kIfFileExist) {}
  std::u16string Description() const override;
  bool Equals(const Event& other) const override;
  bool IsCondition() const override { return true; }
  using Event::GetBody;
  EventList* GetBody() override { return &body; }
  void Write(format::ChunkWriter& w) const override;
  void Read(const uint8_t* data, size_t length, EventList* containing) override;

  std::u16string FILE;
  EventList body;
};

/// A fixed or random pause.
class WaitEvent : public EventOf<WaitEvent> {
 public:
  WaitEvent() : EventOf(kWait) {}
  const char16_t* TypeName() const override { return u"Wait"; }
  const char16_t* DisplayName() const override { return u"Wait"; }
  std::u16string Description() const override;
  bool Equals(const Event& other) const override;
  void Write(format::ChunkWriter& w) const override;
  void Read(const uint8_t* data, size_t length, EventList* containing) override;

  int64_t WAIT = 1000;  ///< milliseconds; a 4-byte stored value is zero-extended
  int32_t RAND = 0;     ///< nonzero: a random time between 0 and WAIT
};

/// Waits for a window to appear or go away; with `IF` a condition that owns a body.
class WaitWindowEvent : public EventOf<WaitWindowEvent> {
 public:
  WaitWindowEvent() : EventOf(kWaitWindow) {}
  const char16_t* TypeName() const override { return u"WaitWin"; }
  const char16_t* DisplayName() const override { return u"Wait Window"; }
  std::u16string Description() const override;
  bool Equals(const Event& other) const override;
  bool IsCondition() const override { return IF != 0; }
  using Event::GetBody;
  EventList* GetBody() override { return IF ? &body : nullptr; }
  void Write(format::ChunkWriter& w) const override;
  /// The body is read only when `IF` is set.
  void Read(const uint8_t* data, size_t length, EventList* containing) override;

  int32_t APPR = 1;           ///< 1 wait for the window to appear, 0 to disappear
  std::u16string TITL;        ///< window title pattern
  int32_t TOUT = 10;          ///< time-out amount in TUNT
  std::u16string TUNT = u"sec";
  int32_t SWIT = 1;           ///< nonzero: switch to the window once it has appeared
  int32_t IF = 0;
  EventList body;
};

/// Plays another script with arguments.
class PlayScriptEvent : public EventOf<PlayScriptEvent> {
 public:
  PlayScriptEvent() : EventOf(kPlayScript) {}
  const char16_t* TypeName() const override { return u"PlayScript"; }
  const char16_t* DisplayName() const override { return u"Play Script"; }
  std::u16string Description() const override;
  bool Equals(const Event& other) const override;
  void Write(format::ChunkWriter& w) const override;
  void Read(const uint8_t* data, size_t length, EventList* containing) override;

  std::u16string FILE;                  ///< the script's path and its name in the package
  std::vector<expr::ItemRef> arguments; ///< trees handed to the played script
  EventList* subScript = nullptr;       ///< set by the loader; owned by the script cache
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
  bool Equals(const Event& other) const override;
  void Write(format::ChunkWriter& w) const override;
  void Read(const uint8_t* data, size_t length, EventList* containing) override;

  std::vector<Entry> entries;
  int32_t total_weight = 0;  ///< the sum of the weights, computed by the loader
};

/// Restarts the playing script from its first step.
class ResetScriptEvent : public EventOf<ResetScriptEvent> {
 public:
  ResetScriptEvent() : EventOf(kResetScript) {}
  std::u16string Description() const override { return u"Reset the script"; }
  bool Equals(const Event& other) const override;
  void Read(const uint8_t*, size_t, EventList*) override {}
};

/// Ends the whole run.
class StopScriptEvent : public EventOf<StopScriptEvent> {
 public:
  StopScriptEvent() : EventOf(kStopScript) {}
  std::u16string Description() const override { return u"Stop the script"; }
  bool Equals(const Event& other) const override;
  void Read(const uint8_t*, size_t, EventList*) override {}
};

/// Ends the playing script.
class ExitScriptEvent : public EventOf<ExitScriptEvent> {
 public:
  ExitScriptEvent() : EventOf(kExitScript) {}
  std::u16string Description() const override { return u"Exit the script"; }
  bool Equals(const Event& other) const override;
  void Read(const uint8_t*, size_t, EventList*) override {}
};

/// A note; never executed.
class CommentEvent : public EventOf<CommentEvent> {
 public:
  CommentEvent() : EventOf(kComment) {}
  const char16_t* TypeName() const override { return u"Comment"; }
  const char16_t* DisplayName() const override { return u"Comment"; }
  std::u16string Description() const override;
  bool Equals(const Event& other) const override;
  void Write(format::ChunkWriter& w) const override;
  void Read(const uint8_t* data, size_t length, EventList* containing) override;

  std::u16string CMT;
};

}  // namespace runvex::events
