// Input steps: mouse buttons, wheel and pointer moves, keys and typed text, replays of recorded
// input, and the search for a picture on the screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/picture.h"
#include "events/event.h"
#include "events/fields.h"

namespace runvex::events {

/// One button or wheel action at the current pointer position.
class MouseEvent : public EventOf<MouseEvent> {
 public:
  enum Action : int32_t {
    kLeftDown = 1, kLeftUp = 2, kRightDown = 3, kRightUp = 4,
    kMiddleDown = 5, kMiddleUp = 6, kScrollDown = 7, kScrollUp = 8,
  };

  MouseEvent() : EventOf(kMouseEvent) {}
  const char16_t* TypeName() const override { return u"MouseEvent"; }
  const char16_t* DisplayName() const override { return u"Mouse Event"; }
  std::u16string Description() const override;

  int32_t EVT = 0;    ///< an Action; any other value does nothing
  int32_t SCRL = 100; ///< wheel amount of the scroll actions

  static constexpr std::tuple kFields{
      fields::Int{"EVT", &MouseEvent::EVT, 0},
      fields::Int{"SCRL", &MouseEvent::SCRL, 100},
  };
};

/// A full click at the current pointer position.
class MouseClickEvent : public EventOf<MouseClickEvent> {
 public:
  MouseClickEvent() : EventOf(kMouseClick) {}
  const char16_t* TypeName() const override { return u"MouseClick"; }
  const char16_t* DisplayName() const override { return u"Mouse Click"; }
  std::u16string Description() const override;

  int32_t MBTN = 0;  ///< 0 left, 1 middle, 2 right
  int32_t CLKT = 0;  ///< 0 single, 1 double click

  static constexpr std::tuple kFields{
      fields::Int{"MBTN", &MouseClickEvent::MBTN, 0},
      fields::Int{"CLKT", &MouseClickEvent::CLKT, 0},
  };
};

/// Moves the pointer to an absolute screen position.
class MousePosEvent : public EventOf<MousePosEvent> {
 public:
  MousePosEvent() : EventOf(kMousePos) {}
  const char16_t* TypeName() const override { return u"MousePos"; }
  const char16_t* DisplayName() const override { return u"Mouse Position"; }
  std::u16string Description() const override;

  int32_t X = 0;
  int32_t Y = 0;

  static constexpr std::tuple kFields{
      fields::Int{"X", &MousePosEvent::X, 0},
      fields::Int{"Y", &MousePosEvent::Y, 0},
  };
};

/// Moves the pointer by an offset from where it is.
class MoveMouseEvent : public EventOf<MoveMouseEvent> {
 public:
  MoveMouseEvent() : EventOf(kMoveMouse) {}
  const char16_t* TypeName() const override { return u"MoveMouse"; }
  const char16_t* DisplayName() const override { return u"Move Mouse"; }
  std::u16string Description() const override;

  int32_t OFSX = 0;
  int32_t OFSY = 0;

  static constexpr std::tuple kFields{
      fields::Int{"OFSX", &MoveMouseEvent::OFSX, 0},
      fields::Int{"OFSY", &MoveMouseEvent::OFSY, 0},
  };
};

/// Moves the pointer by an offset with the left button held.
class DragMouseEvent : public EventOf<DragMouseEvent> {
 public:
  DragMouseEvent() : EventOf(kDragMouse) {}
  const char16_t* TypeName() const override { return u"DragMouse"; }
  const char16_t* DisplayName() const override { return u"Drag Mouse"; }
  std::u16string Description() const override;

  int32_t OFSX = 0;
  int32_t OFSY = 0;

  static constexpr std::tuple kFields{
      fields::Int{"OFSX", &DragMouseEvent::OFSX, 0},
      fields::Int{"OFSY", &DragMouseEvent::OFSY, 0},
  };
};

/// Moves the pointer to a random position in a rectangle. A read rectangle is never empty.
class PosRandomEvent : public EventOf<PosRandomEvent> {
 public:
  PosRandomEvent() : EventOf(kPosRandom) {}
  std::u16string Description() const override;
  /// The table's reading, then an empty side grows.
  void Read(const uint8_t* data, size_t length, EventList* containing) override;

  // A new step has the empty rectangle; a stored one without its coordinates reads as 1.
  int32_t RGNL = 0;
  int32_t RGNT = 0;
  int32_t RGNR = 0;
  int32_t RGNB = 0;

  static constexpr std::tuple kFields{
      fields::Int{"RGNL", &PosRandomEvent::RGNL, 1},
      fields::Int{"RGNT", &PosRandomEvent::RGNT, 1},
      fields::Int{"RGNR", &PosRandomEvent::RGNR, 1},
      fields::Int{"RGNB", &PosRandomEvent::RGNB, 1},
  };
};

/// A key combination pressed and released.
class KeystrokeEvent : public EventOf<KeystrokeEvent> {
 public:
  static constexpr int32_t kMaxKeys = 16;

  KeystrokeEvent() : EventOf(kKeystroke) {}
  const char16_t* TypeName() const override { return u"Keystroke"; }
  const char16_t* DisplayName() const override { return u"Keystroke"; }
  std::u16string Description() const override;

  /// The codes the step uses: NKEY of them, but never more than the array holds.
  int32_t KeyCount() const { return NKEY < 0 ? 0 : NKEY > kMaxKeys ? kMaxKeys : NKEY; }
  /// The first KeyCount() codes, in press order.
  std::vector<uint8_t> Keys() const { return {KEY.begin(), KEY.begin() + KeyCount()}; }

  // Modifier flags are stored as int32 and held as one byte; nonzero means set.
  uint8_t CTRL = 0;
  uint8_t SHFT = 0;
  uint8_t ALT = 0;
  uint8_t WIN = 0;
  int32_t NKEY = 0;
  std::array<uint8_t, kMaxKeys> KEY{};  ///< virtual-key codes in press order

 private:
  // 'KEY': the first KeyCount() codes as raw bytes, written only when there is one; compared
  // over those codes only.
  void WriteKeys(format::ChunkWriter& w) const;
  void ReadKeys(const uint8_t* data, size_t length);
  bool SameKeys(const KeystrokeEvent& o) const;

 public:
  static constexpr std::tuple kFields{
      fields::Int{"CTRL", &KeystrokeEvent::CTRL, 0},
      fields::Int{"SHFT", &KeystrokeEvent::SHFT, 0},
      fields::Int{"ALT", &KeystrokeEvent::ALT, 0},
      fields::Int{"WIN", &KeystrokeEvent::WIN, 0},
      fields::Int{"NKEY", &KeystrokeEvent::NKEY, 0},
      fields::Custom{&KeystrokeEvent::WriteKeys, &KeystrokeEvent::ReadKeys, &KeystrokeEvent::SameKeys},
  };
};

/// Enters a text by pasting or by typing.
class InputTextEvent : public EventOf<InputTextEvent> {
 public:
  InputTextEvent() : EventOf(kInputText) {}
  const char16_t* TypeName() const override { return u"InputText"; }
  const char16_t* DisplayName() const override { return u"Input Text"; }
  /// One line: every CR LF shows as a blank.
  std::u16string Description() const override;

  std::u16string TEXT;
  int32_t PST = 1;  ///< nonzero: paste through the clipboard; zero: type character by character

  static constexpr std::tuple kFields{
      fields::Text{"TEXT", &InputTextEvent::TEXT},
      fields::Int{"PST", &InputTextEvent::PST, 1},
  };
};

/// Presses a key.
class KeyDownEvent : public EventOf<KeyDownEvent> {
 public:
  KeyDownEvent() : EventOf(kKeyDown) {}
  const char16_t* TypeName() const override { return u"KeyDown"; }
  const char16_t* DisplayName() const override { return u"Key Down"; }
  std::u16string Description() const override;

  int32_t KEY = 0;  ///< virtual-key code (stored as int32, unlike the keystroke's key bytes)

  static constexpr std::tuple kFields{fields::Int{"KEY", &KeyDownEvent::KEY, 0}};
};

/// Releases a key.
class KeyUpEvent : public EventOf<KeyUpEvent> {
 public:
  KeyUpEvent() : EventOf(kKeyUp) {}
  const char16_t* TypeName() const override { return u"KeyUp"; }
  const char16_t* DisplayName() const override { return u"Key Up"; }
  std::u16string Description() const override;

  int32_t KEY = 0;

  static constexpr std::tuple kFields{fields::Int{"KEY", &KeyUpEvent::KEY, 0}};
};

/// One stored record of recorded input (12 bytes, little-endian: kind, x, y, wheel as 16 bits,
/// delay as 32). Decode and AppendTo are its one codec: the step's stored bytes, the replay and
/// the source form all go through them.
struct InputRecord {
  enum Kind : uint16_t {
    kMove = 0, kPrimaryDown = 1, kPrimaryUp = 2, kMiddleDown = 3, kMiddleUp = 4,
    kSecondaryDown = 5, kSecondaryUp = 6, kWheel = 7, kKeyDown = 8, kKeyUp = 9, kPause = 10,
  };
  static constexpr size_t kSize = 12;

  uint16_t kind = 0;
  int16_t x = 0;      ///< -1 for kinds 1 to 7: the cursor position at replay; key code for 8, 9
  int16_t y = 0;
  int16_t wheel = 0;  ///< wheel delta of kind 7
  uint32_t delay = 0; ///< milliseconds after the record, before speed scaling

  /// The record whose kSize bytes start at `p`.
  static InputRecord Decode(const uint8_t* p);
  /// Appends the record's kSize bytes.
  void AppendTo(std::vector<uint8_t>& bytes) const;
};

/// Replays recorded input.
class PlayRecordEvent : public EventOf<PlayRecordEvent> {
 public:
  PlayRecordEvent() : EventOf(kPlayRecord) {}
  const char16_t* TypeName() const override { return u"PlayRecord"; }
  const char16_t* DisplayName() const override { return u"Play Record"; }
  std::u16string Description() const override;

  size_t RecordCount() const { return REC.size() / InputRecord::kSize; }
  /// The records of REC decoded in order.
  std::vector<InputRecord> Records() const;

  std::vector<uint8_t> REC;  ///< whole 12-byte records
  int32_t REL = 0;           ///< nonzero: positions shift to start at the current pointer
  double SPD = 100.0;        ///< replay speed in percent of the recorded speed

 private:
  // 'SPD', not compared: written as a double; an older integer speed is read too.
  void WriteSpeed(format::ChunkWriter& w) const;
  void ReadSpeed(const uint8_t* data, size_t length);

 public:
  static constexpr std::tuple kFields{
      fields::Bytes{"REC", &PlayRecordEvent::REC, InputRecord::kSize},
      fields::Int{"REL", &PlayRecordEvent::REL, 0},
      fields::Custom{&PlayRecordEvent::WriteSpeed, &PlayRecordEvent::ReadSpeed},
  };
};

/// Searches the screen for a picture or one of its alternatives and acts on it; with IF set, a
/// condition whose body runs when the picture is found.
class SearchPicEvent : public EventOf<SearchPicEvent> {
 public:
  static constexpr size_t kMaxAlternatives = 4;

  /// A further picture tried when the main one is not found.
  struct Alternative {
    base::StoredPicture BMP;
    int32_t SML = 95;
    std::u16string CMT;
  };

  SearchPicEvent() : EventOf(kSearchPic) {}
  const char16_t* TypeName() const override { return u"SearchPic"; }
  const char16_t* DisplayName() const override { return u"Search Picture"; }
  std::u16string Description() const override;
  bool IsCondition() const override { return IF != 0; }
  using Event::GetBody;
  EventList* GetBody() override { return IF ? &body : nullptr; }
  /// The table's reading, then an empty region becomes 0, 0, 0, 0.
  void Read(const uint8_t* data, size_t length, EventList* containing) override;
  /// Width and height are both positive.
  bool HasRegion() const { return int64_t(RGNR) - RGNL > 0 && int64_t(RGNB) - RGNT > 0; }

  /// The main picture. Its stored bytes are written back exactly as read, so loading and saving
  /// a script never re-encodes (and never degrades) a picture.
  base::StoredPicture BMP;
  int32_t SML = 95;  ///< similarity in percent
  std::u16string CMT;
  std::vector<Alternative> alternatives;  ///< at most kMaxAlternatives, in order
  int32_t TOUT = 10;
  std::u16string TUNT = u"sec";         ///< "ms", "sec", "minute" or "hour"
  std::u16string FDO = u"move click";   ///< "move click", "move", "click no move" or "null"
  std::u16string TDO = u"stop tip";     ///< "stop tip", "stop no tip" or "continue"
  int32_t IF = 0;
  int32_t ATM = 1;     ///< nonzero: park the pointer top-left for the periodic extra search
  std::u16string WHER; ///< empty: whole screen; "cur": after the pointer; "rg": the region
  int32_t RGNL = 0;
  int32_t RGNT = 0;
  int32_t RGNR = 0;
  int32_t RGNB = 0;
  EventList body;

 private:
  // Alternative k = 1 to 4 as BMPk, SMLk and CMTk, in order; the first alternative without a
  // picture ends them.
  void WriteAlternatives(format::ChunkWriter& w) const;
  void ReadAlternatives(const uint8_t* data, size_t length);

 public:
  // The notes, ATM, TUNT, WHER, the region and the alternatives are not compared.
  static constexpr std::tuple kFields{
      fields::Picture{"BMP", &SearchPicEvent::BMP},
      fields::Int{"SML", &SearchPicEvent::SML, 95},
      fields::Text{"CMT", &SearchPicEvent::CMT, u"", fields::kNotCompared},
      fields::Custom{&SearchPicEvent::WriteAlternatives, &SearchPicEvent::ReadAlternatives},
      fields::Int{"TOUT", &SearchPicEvent::TOUT, 10},
      fields::Text{"FDO", &SearchPicEvent::FDO, u"move click"},
      fields::Text{"TDO", &SearchPicEvent::TDO, u"stop tip"},
      fields::Int{"IF", &SearchPicEvent::IF, 0},
      fields::Int{"ATM", &SearchPicEvent::ATM, 1, fields::kNotCompared},
      fields::Text{"TUNT", &SearchPicEvent::TUNT, u"sec", fields::kNotCompared},
      fields::OmitEmpty{fields::Text{"WHER", &SearchPicEvent::WHER, u"", fields::kNotCompared}},
      fields::WrittenIf{&SearchPicEvent::HasRegion,
                        fields::Int{"RGNL", &SearchPicEvent::RGNL, 0, fields::kNotCompared}},
      fields::WrittenIf{&SearchPicEvent::HasRegion,
                        fields::Int{"RGNT", &SearchPicEvent::RGNT, 0, fields::kNotCompared}},
      fields::WrittenIf{&SearchPicEvent::HasRegion,
                        fields::Int{"RGNR", &SearchPicEvent::RGNR, 0, fields::kNotCompared}},
      fields::WrittenIf{&SearchPicEvent::HasRegion,
                        fields::Int{"RGNB", &SearchPicEvent::RGNB, 0, fields::kNotCompared}},
      fields::Body{&SearchPicEvent::body},
  };
};

}  // namespace runvex::events
