// runvex-record's portable half: observed input becomes the records the replay reads (byte for
// byte) or steps; the stop key and what it holds are left out; held keys are let go; --moves
// clicks; what cannot be recorded is said once; the script is written as source or binary.
#include "tools/recording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/text.h"
#include "events/input_events.h"
#include "base/temp_dir_test_util.h"
#include "source/script_source.h"

namespace runvex::tools {
namespace {

namespace fs = std::filesystem;
using base::ObservedInput;
using events::InputRecord;

ObservedInput Move(uint32_t t, int32_t x, int32_t y) {
  ObservedInput in;
  in.kind = ObservedInput::kMotion;
  in.time_ms = t;
  in.x = x;
  in.y = y;
  return in;
}
ObservedInput Button(uint32_t t, bool down, uint32_t button, int32_t x = 0, int32_t y = 0) {
  ObservedInput in = Move(t, x, y);
  in.kind = down ? ObservedInput::kButtonDown : ObservedInput::kButtonUp;
  in.button = button;
  return in;
}
ObservedInput Key(uint32_t t, bool down, uint32_t vk, char32_t c = 0, uint32_t key_id = 0) {
  ObservedInput in;
  in.kind = down ? ObservedInput::kKeyDown : ObservedInput::kKeyUp;
  in.time_ms = t;
  in.vk = vk;
  in.character = c;
  in.key_id = key_id;
  return in;
}

struct R {
  uint16_t kind;
  int16_t x, y, wheel;
  uint32_t delay;
  bool operator==(const R&) const = default;
};
std::vector<R> Plain(const std::vector<InputRecord>& records) {
  std::vector<R> out;
  for (const InputRecord& r : records) out.push_back({r.kind, r.x, r.y, r.wheel, r.delay});
  return out;
}
void PrintTo(const R& r, std::ostream* os) {
  *os << "[" << r.kind << "," << r.x << "," << r.y << "," << r.wheel << "," << r.delay << "]";
}

std::vector<R> RecordsOf(const std::vector<ObservedInput>& inputs, RecordOptions options = {}) {
  InputRecording rec(options);
  for (const ObservedInput& in : inputs) rec.Add(in);
  rec.Finish(inputs.empty() ? 0 : inputs.back().time_ms);
  return Plain(rec.Records());
}

TEST(InputRecording, InputBecomesTheRecordsTheReplayReads) {
  const std::vector<ObservedInput> inputs = {
      Move(1000, 100, 200),        Button(1250, true, 1, 100, 200), Button(1300, false, 1, 100, 200),
      Button(1400, true, 3, 5, 6), Button(1410, false, 3, 5, 6),     Button(1500, true, 2, 7, 8),
      Button(1510, false, 2, 7, 8), Button(1600, true, 4, 9, 9),    Button(1601, false, 4, 9, 9),
      Button(1700, true, 5, 9, 9), Button(1701, false, 5, 9, 9),    Key(1800, true, 'A', 'a'),
      Key(1850, false, 'A', 'a'),
  };
  const std::vector<R> expected = {
      {0, 100, 200, 0, 250}, {1, 100, 200, 0, 50}, {2, 100, 200, 0, 100}, {5, 5, 6, 0, 10},
      {6, 5, 6, 0, 90},      {3, 7, 8, 0, 10},     {4, 7, 8, 0, 90},      {7, 9, 9, 120, 100},
      {7, 9, 9, -120, 100},  {8, 'A', 0, 0, 50},   {9, 'A', 0, 0, 0},
  };
  EXPECT_EQ(RecordsOf(inputs), expected);

  // The step holds them in the 12-byte layout: the replay's own decoder reads them back.
  InputRecording rec({});
  for (const ObservedInput& in : inputs) rec.Add(in);
  rec.Finish(1850);
  events::EventList list = rec.Script();
  ASSERT_EQ(list.size(), 1u);
  auto* step = dynamic_cast<events::PlayRecordEvent*>(list.at(0));
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->DLY, 0);
  EXPECT_EQ(Plain(step->Records()), expected);
  const std::vector<uint8_t> wheel_down(step->REC.begin() + 8 * 12, step->REC.begin() + 9 * 12);
  EXPECT_EQ(wheel_down, (std::vector<uint8_t>{7, 0, 9, 0, 9, 0, 0x88, 0xFF, 100, 0, 0, 0}));
}

TEST(InputRecording, DelaysSurviveTheClockWrapping) {
  EXPECT_EQ(RecordsOf({Move(0xFFFFFFF0u, 1, 1), Move(0x10, 2, 2)}),
            (std::vector<R>{{0, 1, 1, 0, 0x20}, {0, 2, 2, 0, 0}}));
}

TEST(InputRecording, TheStopKeyAndItsModifiersAreNotRecorded) {
  struct Case {
    const char* what;
    RecordOptions options;
    std::vector<ObservedInput> inputs;
    std::vector<R> expected;
    bool stopped;
  };
  RecordOptions ctrl_f12;
  ctrl_f12.stop_vk = 0x7B;
  ctrl_f12.stop_flags = 2;
  const Case cases[] = {
      {"Shift+F2 ends it, Shift pressed for it is left out",
       {},
       {Key(10, true, 'X'), Key(20, false, 'X'), Key(30, true, 16), Key(40, true, 0x71), Move(50, 1, 1)},
       {{8, 'X', 0, 0, 10}, {9, 'X', 0, 0, 0}},
       true},
      {"F2 without Shift is recorded",
       {},
       {Key(10, true, 0x71), Key(20, false, 0x71)},
       {{8, 0x71, 0, 0, 10}, {9, 0x71, 0, 0, 0}},
       false},
      {"Ctrl+Shift+F2 is not Shift+F2",
       {},
       {Key(10, true, 17), Key(20, true, 16), Key(30, true, 0x71)},
       {{8, 17, 0, 0, 10}, {8, 16, 0, 0, 10}, {8, 0x71, 0, 0, 0}, {9, 16, 0, 0, 0}, {9, 17, 0, 0, 0},
        {9, 0x71, 0, 0, 0}},
       false},
      {"Shift held across a click before the stop key is released",
       {},
       {Key(10, true, 16), Button(20, true, 1), Button(30, false, 1), Key(40, true, 0x71)},
       {{8, 16, 0, 0, 10}, {1, 0, 0, 0, 10}, {2, 0, 0, 0, 10}, {9, 16, 0, 0, 0}},
       true},
      {"a stop key of its own",
       ctrl_f12,
       {Key(10, true, 16), Key(15, true, 0x71), Key(20, false, 0x71), Key(25, false, 16), Key(30, true, 162),
        Key(40, true, 0x7B)},
       {{8, 16, 0, 0, 5}, {8, 0x71, 0, 0, 5}, {9, 0x71, 0, 0, 5}, {9, 16, 0, 0, 0}},
       true},
  };
  for (const Case& c : cases) {
    InputRecording rec(c.options);
    bool more = true;
    for (const ObservedInput& in : c.inputs) more = rec.Add(in) && more;
    rec.Finish(c.inputs.back().time_ms);
    EXPECT_EQ(Plain(rec.Records()), c.expected) << c.what;
    EXPECT_EQ(rec.stopped(), c.stopped) << c.what;
    EXPECT_EQ(more, !c.stopped) << c.what;
  }
}

TEST(InputRecording, AnEndLetsGoOfWhatIsHeldAndIgnoresReleasesOfEarlierPresses) {
  EXPECT_EQ(RecordsOf({Key(5, false, 'Q'), Button(6, false, 1), Key(10, true, 17), Button(20, true, 1, 3, 4),
                       Move(30, 5, 6)}),
            (std::vector<R>{{8, 17, 0, 0, 10}, {1, 3, 4, 0, 10}, {0, 5, 6, 0, 0}, {2, 5, 6, 0, 0}, {9, 17, 0, 0, 0}}));
}

TEST(InputRecording, MovesClicksKeepsTheMoveThatLeadsToEachButton) {
  RecordOptions options;
  options.clicks_only = true;
  EXPECT_EQ(RecordsOf({Move(0, 1, 1), Move(10, 2, 2), Key(15, true, 'A'), Key(16, false, 'A'), Move(20, 3, 3),
                       Button(30, true, 1, 3, 3), Button(40, false, 1, 3, 3), Button(50, true, 4, 3, 3),
                       Button(51, false, 4, 3, 3), Move(60, 9, 9), Move(70, 8, 8)},
                      options),
            (std::vector<R>{{8, 'A', 0, 0, 1}, {9, 'A', 0, 0, 4}, {0, 3, 3, 0, 10}, {1, 3, 3, 0, 10},
                            {2, 3, 3, 0, 10}, {7, 3, 3, 120, 0}}));
}

TEST(InputRecording, WhatCannotBeRecordedAsItIsIsSaidOnce) {
  InputRecording rec({});
  const std::vector<ObservedInput> inputs = {
      Key(0, true, 0xE2, '<', 94), Key(1, false, 0xE2, '<', 94), Key(2, true, 0xE2, '<', 94),
      Key(3, false, 0xE2, '<', 94), Key(4, true, 0, 0xE9, 200),   Key(5, false, 0, 0xE9, 200),
      Key(6, true, 0, 0x3A9, 201), Key(7, false, 0, 0x3A9, 201),  Key(8, true, 0, 0, 202),
      Button(9, true, 6),           Button(10, false, 6),
  };
  for (const ObservedInput& in : inputs) rec.Add(in);
  rec.Finish(10);
  const std::vector<R> records = Plain(rec.Records());
  // The unnamed key keeps its code; é, which has no key, is its Alt code 0233.
  const std::vector<R> expected = {
      {8, 0xE2, 0, 0, 1}, {9, 0xE2, 0, 0, 1}, {8, 0xE2, 0, 0, 1}, {9, 0xE2, 0, 0, 1}, {8, 18, 0, 0, 0},
      {8, 96, 0, 0, 0},   {9, 96, 0, 0, 0},   {8, 98, 0, 0, 0},   {9, 98, 0, 0, 0},   {8, 99, 0, 0, 0},
      {9, 99, 0, 0, 0},   {8, 99, 0, 0, 0},   {9, 99, 0, 0, 0},   {9, 18, 0, 0, 0},
  };
  EXPECT_EQ(records, expected);
  EXPECT_EQ(rec.notes(), (std::vector<std::string>{
                             "key 94 has no name in the key table: kept as virtual-key code 226",
                             "character U+03A9 has no key and no Alt code: left out (--keys steps types it)",
                             "key 202 has no virtual-key code: left out",
                             "the horizontal wheel and extra buttons are not recorded",
                         }));
}

// The steps as their descriptions and delays, one line each.
std::vector<std::string> StepsOf(const std::vector<ObservedInput>& inputs, bool clicks_only = false) {
  RecordOptions options;
  options.keys_as_steps = true;
  options.clicks_only = clicks_only;
  InputRecording rec(options);
  for (const ObservedInput& in : inputs) rec.Add(in);
  rec.Finish(inputs.back().time_ms);
  events::EventList list = rec.Script();
  std::vector<std::string> lines;
  for (const events::EventRef& e : list.events()) {
    std::string line = base::Utf16ToUtf8(e->Description()) + " /" + std::to_string(e->DLY);
    if (auto* t = dynamic_cast<events::InputTextEvent*>(e.get())) line += t->PST ? " paste" : " typed";
    lines.push_back(line);
  }
  return lines;
}

TEST(InputRecording, StepsReadLikeAScriptAPersonWrote) {
  EXPECT_EQ(StepsOf({
                Move(0, 10, 20), Button(100, true, 1, 10, 20), Button(150, false, 1, 10, 20),
                Key(200, true, 'A', 'a'), Key(210, false, 'A', 'a'), Key(220, true, 16), Key(230, true, 'B', 'B'),
                Key(240, false, 'B', 'B'), Key(250, false, 16), Key(260, true, 0x20, ' '),
                Key(270, true, 0, 0xE9), Key(280, false, 0, 0xE9), Key(300, true, 17),
                Key(310, true, 'S', 's'), Key(320, false, 'S', 's'), Key(330, false, 17),
                Key(400, true, 13), Key(410, false, 13), Move(500, 30, 40), Button(510, true, 1, 30, 40),
                Move(520, 35, 45), Move(530, 50, 70), Button(540, false, 1, 50, 70),
                Button(600, true, 5, 50, 70), Button(601, false, 5, 50, 70), Key(700, true, 91),
                Key(710, false, 91), Key(800, true, 162), Button(810, true, 3, 50, 70),
                Button(820, false, 3, 50, 70), Key(830, false, 162), Button(900, true, 2, 50, 70),
                Move(910, 60, 70), Button(920, false, 2, 60, 70),
            }),
            (std::vector<std::string>{
                "Mouse Position X:10 Y:20 /100",
                "Mouse Left Click /50",
                "Input \"aB \xC3\xA9\" /30 typed",
                "Keystroke \"Ctrl + S\" /90",
                "Keystroke \"Enter\" /100",
                "Mouse Position X:30 Y:40 /10",
                "Mouse Drag X:20 Y:30 /60",
                "Mouse Scroll Down 120 /100",
                "Keystroke \"Win\" /90",
                "Key Down \"Ctrl\" /10",
                "Mouse Right Click /10",
                "Key Up \"Ctrl\" /70",
                "Mouse Middle Down /10",
                "Mouse Position X:60 Y:70 /10",
                "Mouse Middle Up /0",
            }));
}

TEST(InputRecording, StepsWithMovesClicksPlaceThePointerOnlyForButtons) {
  EXPECT_EQ(StepsOf({Move(0, 1, 1), Move(10, 2, 2), Move(20, 3, 3), Button(30, true, 1, 3, 3),
                     Button(40, false, 1, 3, 3), Move(50, 9, 9)},
                    true),
            (std::vector<std::string>{"Mouse Position X:3 Y:3 /10", "Mouse Left Click /0"}));
}

TEST(ParseStopKey, TakesVkColonFlags) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t vk, flags;
  };
  const Case cases[] = {
      {"113:1", true, 113, 1}, {"0x71:0x3", true, 0x71, 3}, {"27:0", true, 27, 0},  {"113", false, 0, 0},
      {"0:1", false, 0, 0},    {"256:1", false, 0, 0},      {"113:16", false, 0, 0}, {"-1:1", false, 0, 0},
      {"a:1", false, 0, 0},    {"113:", false, 0, 0},       {":1", false, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t vk = 0, flags = 0;
    EXPECT_EQ(ParseStopKey(c.text, &vk, &flags), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(vk, c.vk) << c.text;
      EXPECT_EQ(flags, c.flags) << c.text;
    }
  }
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WriteScriptOutput, SourceForJsonAndStandardOutputBinaryOtherwise) {
  base::testing::TempDir temp;
  ASSERT_TRUE(temp.made());
  InputRecording rec({});
  rec.Add(Move(0, 7, 8));
  rec.Add(Key(5, true, 'Z'));
  rec.Finish(9);
  events::EventList list = rec.Script();

  std::string out, error;
  ASSERT_TRUE(WriteScriptOutput(list, "", out, error)) << error;
  EXPECT_NE(out.find("\"PlayRecord\""), std::string::npos);
  EXPECT_NE(out.find("[0, 7, 8, 0, 5]"), std::string::npos) << out;

  const std::string json = temp / "rec.json", binary = temp / "rec.rvs";
  std::string none;
  ASSERT_TRUE(WriteScriptOutput(list, json, none, error)) << error;
  ASSERT_TRUE(WriteScriptOutput(list, binary, none, error)) << error;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(ReadAll(json), out);
  // The source encodes to exactly the binary script.
  std::string encoded;
  ASSERT_TRUE(source::EncodeScript(out, json, {}, encoded, error)) << error;
  EXPECT_EQ(encoded, ReadAll(binary));
  // Nothing but the two files: the temporary files were renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 2);

  EXPECT_FALSE(WriteScriptOutput(list, temp / "missing/rec.json", none, error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

}  // namespace
}  // namespace runvex::tools
