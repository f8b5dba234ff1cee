/*
 * Checks line walking as plain arithmetic, and cursor moves, drags and replay against a simulated
 * desktop that keeps a trace of what it was asked to do. The simulated tests build a desktop, call
 * ReadMouseSettings so that button flags and screen size match it, make one or more calls, and
 * then filter the trace by operation name. Waits run on the desktop's virtual clock, so exact
 * durations can be compared. Recorded input is built from readable structs and turned into bytes
 * before it is replayed.
 */
#include "desktop/mouse.h"

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/desktop_test_util.h"

namespace runvex::desktop {
namespace {

using platform::Point;
using testing::SimFixture;

std::vector<Point> Walk(Point a, Point b) {
  std::vector<Point> out;
  LineWalker w(a, b);
  while (auto p = w.next()) out.push_back(*p);
  return out;
}

TEST(LineWalker, MidpointLines) {
  struct Case {
    Point a, b;
    std::vector<Point> want;
  } cases[] = {
      {{3, 4}, {3, 4}, {{3, 4}}},
      {{0, 0}, {3, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {{0, 0}, {0, -3}, {{0, 0}, {0, -1}, {0, -2}, {0, -3}}},
      {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {{0, 0}, {5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      // Half-way the minor coordinate steps (decision value 0 counts as a step).
      {{0, 0}, {2, 1}, {{0, 0}, {1, 1}, {2, 1}}},
      {{0, 0}, {-2, -1}, {{0, 0}, {-1, -1}, {-2, -1}}},
      {{10, 10}, {8, 15}, {{10, 10}, {10, 11}, {9, 12}, {9, 13}, {8, 14}, {8, 15}}},
  };
  for (const Case& c : cases) {
    std::vector<Point> got = Walk(c.a, c.b);
    // A length mismatch ends the test here, before the loop could index past the shorter list.
    ASSERT_EQ(got.size(), c.want.size()) << c.b.x << "," << c.b.y;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.want[i]) << c.b.x << "," << c.b.y << " point " << i;
  }
}

// Every walk: both ends included, one unit step along the major axis, the minor axis moving by
// at most one and staying within about half a pixel of the true line.
TEST(LineWalker, DigitalLineProperties) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> coord(-300, 300);
  for (int round = 0; round < 2000; ++round) {
    Point a{coord(rng), coord(rng)}, b{coord(rng), coord(rng)};
    std::vector<Point> got = Walk(a, b);
    const int dx = b.x - a.x, dy = b.y - a.y;
    // Strict comparison: on an exact diagonal x counts as the major axis, which changes nothing
    // there because both axes move by one each step.
    const bool steep = std::abs(dy) > std::abs(dx);
    const int steps = std::max(std::abs(dx), std::abs(dy));
    // Equal ends give steps 0 and a single point. The loop below then does not run, so the
    // division by steps is never reached with zero.
    ASSERT_EQ(got.size(), size_t(steps) + 1);
    EXPECT_EQ(got.front(), a);
    EXPECT_EQ(got.back(), b);
    for (int i = 1; i <= steps; ++i) {
      const Point p = got[size_t(i)], q = got[size_t(i) - 1];
      const int major = steep ? std::abs(p.y - q.y) : std::abs(p.x - q.x);
      const int minor = steep ? std::abs(p.x - q.x) : std::abs(p.y - q.y);
      ASSERT_EQ(major, 1);
      ASSERT_LE(minor, 1);
      const double t = double(i) / steps;
      const double ideal = steep ? a.x + t * dx : a.y + t * dy;
      // A tie lies exactly 0.5 from the ideal line; the extra 1e-3 leaves room for rounding.
      ASSERT_LE(std::abs((steep ? p.x : p.y) - ideal), 0.5 + 1e-3) << a.x << "," << a.y << " " << b.x << "," << b.y;
    }
  }
}

// The x distance is 4000000000, above the int32 maximum of 2147483647. Two points are enough: an
// overflowed difference would upset the count or direction at once, while the whole walk would
// yield 4000000001 points.
TEST(LineWalker, EndsFarApart) {
  LineWalker w({-2000000000, 0}, {2000000000, 1});
  EXPECT_EQ(w.next(), (Point{-2000000000, 0}));
  EXPECT_EQ(w.next(), (Point{-1999999999, 0}));
}

// --- Recorded input ---

struct Rec {
  uint16_t kind;
  int16_t x, y, wheel;
  uint32_t delay;
};

// Writes the 12 bytes of a record low byte first, independent of host byte order and struct
// layout. For example x = -1 becomes FF FF, and a delay of 5000 (0x1388) becomes 88 13 00 00.
std::vector<uint8_t> Records(const std::vector<Rec>& recs) {
  std::vector<uint8_t> out;
  for (const Rec& r : recs) {
    auto put16 = [&](uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    put16(r.kind);
    put16(uint16_t(r.x));
    put16(uint16_t(r.y));
    put16(uint16_t(r.wheel));
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(r.delay >> (8 * k)));
  }
  return out;
}

TEST(MouseSettings, SwappedButtonsExchangeTheFlags) {
  platform::sim::Scenario swapped;
  swapped.swapped_buttons = true;
  {
    // The scope ends this desktop before the unswapped one below is created.
    SimFixture f(swapped);
    ReadMouseSettings();
    EXPECT_EQ(ButtonFlags().primary_down, 0x0008u);
    EXPECT_EQ(ButtonFlags().primary_up, 0x0010u);
    EXPECT_EQ(ButtonFlags().secondary_down, 0x0002u);
    EXPECT_EQ(ButtonFlags().secondary_up, 0x0004u);
    // "Left" in a script is the primary button: the right one here.
    PlayRecordedInput(Records({{1, -1, 0, 0, 0}, {5, -1, 0, 0, 0}}), false, 100);
    std::vector<uint32_t> flags;
    for (const auto& r : f.Records("mouse")) flags.push_back(r["flags"]);
    EXPECT_EQ(flags, (std::vector<uint32_t>{0x0008, 0x0002}));
  }
  SimFixture f;
  // Reading the settings again without the swap must give the plain flags, so nothing of the
  // swapped run may carry over.
  ReadMouseSettings();
  EXPECT_EQ(ButtonFlags().primary_down, 0x0002u);
  EXPECT_EQ(ButtonFlags().secondary_up, 0x0010u);
}

// Pixels scale to 65536 units per screen dimension: 1919 x 65536 / 1920 = 65501.87, cut to 65501,
// and -10 gives -341.33, cut to -341. Flags 0x8001 combine absolute (0x8000) and move (0x0001).
TEST(MoveCursorTo, AbsoluteMouseInputOnCurrentSystems) {
  SimFixture f;  // 1920 x 1080, Windows 10
  ReadMouseSettings();
  struct Case {
    Point to;
    int32_t dx, dy;
  } cases[] = {
      {{960, 540}, 32768, 32768},
      {{1919, 1079}, 65501, 65475},
      {{0, 0}, 0, 0},
      {{-10, 5}, -341, 303},  // truncated toward zero
  };
  for (const Case& c : cases) MoveCursorTo(c.to.x, c.to.y);
  auto moves = f.Records("mouse");
  ASSERT_EQ(moves.size(), std::size(cases));
  for (size_t i = 0; i < moves.size(); ++i) {
    EXPECT_EQ(moves[i]["flags"], 0x8001) << i;
    EXPECT_EQ(moves[i]["x"], cases[i].dx) << i;
    EXPECT_EQ(moves[i]["y"], cases[i].dy) << i;
  }
  // 700 scales to 23893.33 and is cut to 23893, which maps back to just under 700. The cursor must
  // still land on the requested pixel.
  MoveCursorTo(700, 300);
  Point at;
  f.sim().GetCursorPos(&at);
  EXPECT_EQ(at, (Point{700, 300}));
}

// Windows 7 and older (6.1 and below) place the cursor with the set-cursor call instead.
class OldSystem : public platform::sim::SimDesktop {
 public:
  void OsVersion(int32_t* major, int32_t* minor) override {
    *major = 6;
    *minor = 1;
  }
};

TEST(MoveCursorTo, SetCursorCallOnOlderSystems) {
  OldSystem sim;
  sim.KeepTrace(true);
  // The layer is given a pointer to the simulator, so the simulator is declared first and
  // destroyed last.
  testing::DesktopLayer installed(&sim);
  ReadMouseSettings();
  MoveCursorTo(700, 300);
  // A cursor entry alone does not tell the two paths apart, since absolute mouse input can leave
  // one too, as kind 0 does in ReplaysEveryKind. The absence of a mouse entry is what proves the
  // set-cursor call.
  bool mouse_event = false;
  std::vector<Point> cursor;
  for (const auto& r : sim.trace()) {
    if (r.value("op", "") == "mouse") mouse_event = true;
    if (r.value("op", "") == "cursor") cursor.push_back({r["x"], r["y"]});
  }
  EXPECT_FALSE(mouse_event);
  EXPECT_EQ(cursor, (std::vector<Point>{{700, 300}}));
}

// The cursor positions a drag sets, after the press, and the virtual time it takes.
struct Drag {
  std::vector<Point> cursor;
  std::vector<uint32_t> buttons;
  int64_t ms;
};

// Reads the whole trace, so it needs a fresh fixture for each drag; earlier moves or clicks would
// be counted as part of this one.
Drag RunDrag(SimFixture& f, int32_t dx, int32_t dy) {
  const int64_t start = f.sim().virtual_ms();
  DragBy(dx, dy);
  Drag d{{}, {}, f.sim().virtual_ms() - start};
  for (const auto& r : f.Records("cursor")) d.cursor.push_back({r["x"], r["y"]});
  for (const auto& r : f.Records("mouse")) d.buttons.push_back(r["flags"]);
  return d;
}

platform::sim::Scenario CursorAt(Point p) {
  platform::sim::Scenario s;
  s.cursor = p;
  return s;
}

// For (12, 0) the points 5 and 10 steps along are set, then the end: 100 + 2 x 10 + 20 = 140 ms.
// For (-3, 10) the tenth point is already the end, which is set once more on release.
TEST(DragBy, PressMoveEveryFifthPointRelease) {
  struct Case {
    int32_t dx, dy;
    std::vector<Point> cursor;
    int64_t ms;
  } cases[] = {
      {0, 0, {{100, 50}, {100, 50}}, 120},
      {12, 0, {{100, 50}, {105, 50}, {110, 50}, {112, 50}}, 140},
      {-3, 10, {{100, 50}, {98, 55}, {97, 60}, {97, 60}}, 140},  // (98.5, 55) is a tie: the minor axis steps
  };
  for (const Case& c : cases) {
    SimFixture f(CursorAt({100, 50}));
    ReadMouseSettings();
    Drag d = RunDrag(f, c.dx, c.dy);
    ASSERT_EQ(d.cursor.size(), c.cursor.size()) << c.dx << "," << c.dy;
    for (size_t i = 0; i < d.cursor.size(); ++i) EXPECT_EQ(d.cursor[i], c.cursor[i]) << c.dx << "," << c.dy << " " << i;
    EXPECT_EQ(d.buttons, (std::vector<uint32_t>{0x0002, 0x0004}));
    // The waits of 100 ms, 10 ms per intermediate point, and two of 10 ms at the end.
    EXPECT_GE(d.ms, c.ms);
    // The slack is smaller than one 10 ms wait, so an extra wait fails the test.
    EXPECT_LT(d.ms, c.ms + 5);
  }
}

TEST(DragBy, StopRequestSkipsTheRestOfThePathButReleases) {
  SimFixture f(CursorAt({100, 50}));
  ReadMouseSettings();
  // Set before the drag starts, yet the press and one intermediate point still happen. The jump to
  // the end and the release must follow, or the button would stay held down.
  f.state().stop_requested = 1;
  Drag d = RunDrag(f, 100000, 0);
  ASSERT_EQ(d.cursor.size(), 3u);
  EXPECT_EQ(d.cursor[1], (Point{105, 50}));
  EXPECT_EQ(d.cursor[2], (Point{100100, 50}));
  EXPECT_EQ(d.buttons, (std::vector<uint32_t>{0x0002, 0x0004}));
}

TEST(PlayRecordedInput, ReplaysEveryKind) {
  SimFixture f(CursorAt({7, 8}));
  ReadMouseSettings();
  PlayRecordedInput(Records({
                        {0, 960, 540, 0, 0},
                        {1, -1, 0, 0, 0},     // at the cursor
                        {2, 30, 40, 0, 0},
                        {3, 31, 41, 0, 0},
                        {4, 32, 42, 0, 0},
                        {5, 33, 43, 0, 0},
                        {6, 34, 44, 0, 0},
                        {7, 35, 45, -120, 0},
                        {8, 0x141, 0, 0, 0},  // key 'A'; the scan code comes from the whole value
                        {9, 'A', 0, 0, 0},
                        {10, 50, 50, 0, 0},
                    }),
                    false, 100);
  std::vector<std::pair<uint32_t, int32_t>> mouse;
  for (const auto& r : f.Records("mouse")) mouse.push_back({r["flags"], r["data"]});
  EXPECT_EQ(mouse, (std::vector<std::pair<uint32_t, int32_t>>{
                       {0x8001, 0}, {0x02, 0}, {0x04, 0}, {0x20, 0}, {0x40, 0}, {0x08, 0}, {0x10, 0}, {0x800, -120}}));
  std::vector<Point> cursor;
  for (const auto& r : f.Records("cursor")) cursor.push_back({r["x"], r["y"]});
  // Kind 1 with x = -1 adds no position, and neither does kind 10, whose (50, 50) is ignored.
  EXPECT_EQ(cursor, (std::vector<Point>{{960, 540}, {30, 40}, {31, 41}, {32, 42}, {33, 43}, {34, 44}, {35, 45}}));
  auto keys = f.Records("key");
  ASSERT_EQ(keys.size(), 2u);
  // The virtual key is the low byte of the recorded value: 0x141 gives 0x41, which is 'A'.
  EXPECT_EQ(keys[0]["vk"], 'A');
  EXPECT_EQ(keys[0]["scan"], 0);
  EXPECT_EQ(keys[0]["up"], false);
  EXPECT_EQ(keys[1]["scan"], 0x1E);
  EXPECT_EQ(keys[1]["up"], true);
}

// The shift is the cursor minus the first positioned mouse record: (300, 250) - (100, 100) = (200,
// 150), so (120, 90) lands on (320, 240). The leading key record and the one with x = -1 must not
// fix the shift, and a key's x holds its code, so it must stay unshifted.
TEST(PlayRecordedInput, RelativeReplayShiftsPositionedMouseRecords) {
  SimFixture f(CursorAt({300, 250}));
  ReadMouseSettings();
  PlayRecordedInput(Records({
                        {8, 'K', 0, 0, 0},
                        {1, -1, 7, 0, 0},
                        {5, 100, 100, 0, 0},  // the first positioned mouse record
                        {6, 120, 90, 0, 0},
                        {9, 'K', 0, 0, 0},
                    }),
                    true, 100);
  std::vector<Point> cursor;
  for (const auto& r : f.Records("cursor")) cursor.push_back({r["x"], r["y"]});
  EXPECT_EQ(cursor, (std::vector<Point>{{300, 250}, {300, 250}, {320, 240}}));
  for (const auto& r : f.Records("key")) EXPECT_EQ(r["vk"], 'K');
}

// The wait is delay / (speed / 100), cut to whole milliseconds: 90 at 200 percent gives 45, and
// 100 at 33.33 gives 300.03, cut to 300. A speed of zero or below counts as 100.
TEST(PlayRecordedInput, DelaysScaledBySpeed) {
  struct Case {
    double speed;
    uint32_t delay;
    int64_t ms;
  } cases[] = {
      {100, 40, 40}, {200, 90, 45}, {50, 20, 40}, {0, 40, 40}, {-5, 40, 40}, {400, 100, 25},
      {300, 150, 50},
      {130, 39, 29},  // 39 x (1 / (130 x 0.01)) comes out just below 30 and is truncated
      {33.33, 100, 300},  // the stored fraction counts: 33 would give 303
  };
  for (const Case& c : cases) {
    SimFixture f;
    ReadMouseSettings();
    const int64_t start = f.sim().virtual_ms();
    // An unknown kind neither acts nor waits.
    PlayRecordedInput(Records({{11, 0, 0, 0, 5000}, {10, 0, 0, 0, c.delay}}), false, c.speed);
    const int64_t took = f.sim().virtual_ms() - start;
    EXPECT_GE(took, c.ms) << c.speed;
    // Less than 1 ms of slack, so rounding 39 ms at 130 percent up to 30 would fail.
    EXPECT_LT(took, c.ms + 1) << c.speed;
  }
}

TEST(PlayRecordedInput, StopRequestEndsBetweenRecords) {
  SimFixture f;
  ReadMouseSettings();
  f.state().stop_requested = 1;
  PlayRecordedInput(Records({{0, 5, 5, 0, 0}, {1, 5, 5, 0, 0}}), false, 100);
  EXPECT_TRUE(f.Records("mouse").empty());
  f.state().stop_requested = 0;
  // A trailing partial record is no record.
  std::vector<uint8_t> bytes = Records({{1, 5, 5, 0, 0}});
  // 12 + 11 = 23 bytes hold one whole record. The zero tail would read as a kind 0 move if it were
  // replayed, and would show up as a second mouse entry.
  bytes.resize(bytes.size() + 11, 0);
  PlayRecordedInput(bytes, false, 100);
  EXPECT_EQ(f.Records("mouse").size(), 1u);
}

}  // namespace
}  // namespace runvex::desktop
