/*
 * Plays single events on a simulated desktop and checks what they leave behind. Each test
 * describes a scenario of pictures, windows, pointer position and hotkeys, starts the desktop with
 * it, and sends an event through ExecuteStep as the only step of an invocation. The results are
 * read from the operation log, the shared run state, the condition stack and the next path. Time
 * is virtual, so waits of seconds or hours can be measured in exact bounds. The fixture must be
 * started before a step is played, and starting it again begins a fresh desktop with an empty log.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/app_message.h"
#include "base/picture.h"
#include "base/text.h"
#include "desktop/mouse.h"
#include "desktop/random.h"
#include "events/action_events.h"
#include "events/flow_events.h"
#include "events/input_events.h"
#include "expr/nodes.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "base/temp_dir_test_util.h"
#include "platform/sim/sim_desktop.h"
#include "player/interpreter.h"
#include "player/player_test_util.h"
#include "player/progress_window.h"
#include "run/run_state.h"

namespace runvex::player {
namespace {

using namespace testing;

// DLY is the delay of the step's tail. The default of 0 keeps it out of timing checks; tests that
// look at a tail text pass a positive one.
template <class T>
Ref<T> Make(int32_t dly = 0) {
  Ref<T> e = MakeRef<T>();
  e->DLY = dly;
  return e;
}

// A picture unlike the white screen: every pixel differs from its neighbours.
base::Bitmap Pattern(int32_t w, int32_t h, int32_t seed) {
  // The byte sums wrap at 256, and the seed enters two of the channels, so pictures with different
  // seeds differ. With seed 1 the first pixel is 50, 7, 121, 255.
  base::Bitmap b;
  b.width = w;
  b.height = h;
  b.bits_per_pixel = 32;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      b.bgra.push_back(uint8_t(seed * 50 + x * 13));
      b.bgra.push_back(uint8_t(y * 29 + 7));
      b.bgra.push_back(uint8_t(90 + seed * 31 + x * y));
      b.bgra.push_back(255);
    }
  }
  return b;
}

// x and y are the top-left corner on the screen. from and until are virtual milliseconds, and the
// defaults keep the picture there for the whole run.
Scenario::Picture OnScreen(const base::Bitmap& b, int32_t x, int32_t y, int64_t from = 0,
                           int64_t until = INT64_MAX) {
  Scenario::Picture p;
  p.bgra = b.bgra;
  p.width = b.width;
  p.height = b.height;
  p.x = x;
  p.y = y;
  p.from = from;
  p.until = until;
  return p;
}

// The class name is fixed, since the steps find windows by title alone.
Scenario::Window WindowTitled(std::u16string title, int64_t from = 0, int64_t until = INT64_MAX) {
  Scenario::Window w;
  w.title = std::move(title);
  w.class_name = u"Notepad";
  w.from = from;
  w.until = until;
  return w;
}

// What a step left behind, copied out because the invocation is gone by the time a test looks at
// it.
struct StepOutcome {
  int32_t result = 0;
  // Empty when the step did not redirect the walk; a skipped body gives {1}, the sibling after the
  // step at {0}.
  StepPath next;
  std::vector<int32_t> conditions;
};

class StepsTest : public SimPlayerTest {
 protected:
  // Installs the sim with the scenario; `window` also creates the progress window (not shown).
  void Start(Scenario scenario = {}, bool window = true) {
    // The order matters: the desktop must exist before its mouse settings are read, and the
    // progress window is created on that desktop last.
    StartDesktop(std::move(scenario));
    state().last_picture_region = Rect{-1, -1, -1, -1};
    // Counts the exits asked for, so that a shutdown test can run on and check them.
    sim_->SetSystemExitHandler([this] { ++system_exits_; });
    // Picks up the scenario's swapped_buttons. Without this call the button flags could still be
    // those of an earlier scenario.
    desktop::ReadMouseSettings();
    if (window) CreateWindow();
  }

  // The event as the only step of a play, through the whole step frame.
  StepOutcome Step(events::Event& event) {
    events::EventList list;
    list.Append(&event);
    // Each call gets an invocation of its own, so the condition stack starts empty even when a
    // test plays the same event twice.
    ScriptInvocation& invocation = Interpreter::Current().PushInvocation(&list, nullptr);
    StepOutcome out;
    out.result = ExecuteStep(StepPath{0}, out.next, invocation);
    // Copied before the pop, which ends the invocation that holds the stack.
    out.conditions = invocation.condition_stack;
    Interpreter::Current().PopInvocation();
    return out;
  }

  // Picks the status texts out of the logged progress lines, in the order they were shown.
  std::vector<std::string> Statuses() const {
    std::vector<std::string> out;
    for (const json& r : Ops("line")) {
      if (r["line"] == "status") out.push_back(r["text"]);
    }
    return out;
  }
  // Flags of the mouse operations in the order they were sent, so a press and its release can be
  // checked as a pair.
  std::vector<uint32_t> MouseFlags() const {
    std::vector<uint32_t> out;
    for (const json& r : Ops("mouse")) out.push_back(r["flags"]);
    return out;
  }
  platform::Point Cursor() const {
    platform::Point p;
    sim_->GetCursorPos(&p);
    return p;
  }

  int system_exits_ = 0;
};

// --- Picture search ---

class SearchPicTest : public StepsTest {
 protected:
  // Leaves FDO, TDO and the time-out at the event's defaults; each test sets the ones it is about.
  Ref<events::SearchPicEvent> Search(const base::Bitmap& picture, int32_t dly = 0) {
    auto e = Make<events::SearchPicEvent>(dly);
    e->BMP = base::StoredPicture::FromBitmap(picture, 32);
    return e;
  }
  // 8 by 6 pixels, so the centre of a match lies 4 to the right of and 3 below its top-left
  // corner.
  base::Bitmap picture_ = Pattern(8, 6, 1);
};

// Runs one search per FDO value against the same screen. The pointer starts far from the picture,
// so an unwanted move shows up in its end position.
TEST_F(SearchPicTest, FoundActionsByFdo) {
  struct Case {
    std::u16string fdo;
    bool moves;     // the cursor ends at the centre
    bool clicks;
  };
  const Case cases[] = {
      {u"move click", true, true},
      {u"move", true, false},
      {u"click no move", false, true},
      {u"null", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Utf16ToUtf8(c.fdo));
    Scenario sc;
    sc.cursor = {700, 500};
    sc.pictures.push_back(OnScreen(picture_, 101, 51));
    Start(sc);
    auto e = Search(picture_);
    e->FDO = c.fdo;
    StepOutcome out = Step(*e);

    // 101 + 8 and 51 + 6 give the right and bottom edges; the centre expected below is then 105,
    // 54.
    EXPECT_EQ(state().last_picture_region, (Rect{101, 51, 109, 57}));
    EXPECT_FALSE(state().stop_requested);
    EXPECT_TRUE(out.conditions.empty());  // IF 0 is no condition
    platform::Point end = Cursor();
    if (c.moves) {
      EXPECT_EQ(end, (platform::Point{105, 54}));
    } else {
      // Also the end position of "click no move", which visits the centre and returns.
      EXPECT_EQ(end, (platform::Point{700, 500}));
    }
    std::vector<uint32_t> expected_clicks;
    if (c.clicks) expected_clicks = {platform::kMouseLeftDown, platform::kMouseLeftUp};
    EXPECT_EQ(MouseFlags(), expected_clicks);
    if (c.clicks) {
      // The click lands on the centre: the cursor was set there just before.
      std::vector<json> cursors = Ops("cursor");
      ASSERT_FALSE(cursors.empty());
      EXPECT_EQ(cursors[0]["x"], 105);
      EXPECT_EQ(cursors[0]["y"], 54);
    }
    // Drops the window of this case, so that the next Start() creates its own.
    window_.reset();
  }
}

// FDO is left alone, so this also shows that the default action clicks. With the buttons swapped
// the primary one is the right.
TEST_F(SearchPicTest, SwappedButtonsClickWithThePrimaryButton) {
  Scenario sc;
  sc.swapped_buttons = true;
  sc.pictures.push_back(OnScreen(picture_, 10, 10));
  Start(sc);
  auto e = Search(picture_);
  Step(*e);
  EXPECT_EQ(MouseFlags(), (std::vector<uint32_t>{platform::kMouseRightDown, platform::kMouseRightUp}));
}

// The picture appears at 50 ms, where a second attempt would find it, and a DLY of 3000 would show
// up in the elapsed time. The step is expected to do neither: one search, then the stop.
TEST_F(SearchPicTest, ZeroTimeoutSearchesOnceAndDefaultActionStopsAtOnce) {
  Scenario sc;
  sc.pictures.push_back(OnScreen(picture_, 10, 10, /*from=*/50));
  Start(sc);
  auto e = Search(picture_, /*dly=*/3000);
  e->TOUT = 0;
  int64_t before = sim_->virtual_ms();
  StepOutcome out = Step(*e);
  EXPECT_TRUE(state().stop_requested);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"Search the picture timeout"}));
  EXPECT_LT(sim_->virtual_ms() - before, 50);  // no retry, no DLY wait
  EXPECT_EQ(state().last_picture_region, (Rect{-1, -1, -1, -1}));
  EXPECT_TRUE(MouseFlags().empty());
  EXPECT_TRUE(out.next.empty());
}

// Separates the time-out from the tail: 300 ms of searching and a DLY of 2000. Cases that wait
// take at least 2300 ms, those that do not stay below 2000.
TEST_F(SearchPicTest, TimeoutActions) {
  struct Case {
    std::u16string tdo;
    bool stops;
    bool waits;
  };
  const Case cases[] = {
      {u"stop tip", true, false},
      {u"stop no tip", true, true},
      {u"continue", false, true},
      {u"anything", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Utf16ToUtf8(c.tdo));
    Start();
    state().stop_requested = 0;
    auto e = Search(picture_, /*dly=*/2000);
    // More than the 100 ms retry period, so the step enters its retry loop and shows the waiting
    // text first.
    e->TOUT = 300;
    e->TUNT = u"ms";
    e->TDO = c.tdo;
    int64_t before = sim_->virtual_ms();
    Step(*e);
    int64_t took = sim_->virtual_ms() - before;
    EXPECT_EQ(state().stop_requested != 0, c.stops);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Waiting for the picture appear",
                                                    "Search the picture timeout"}));
    EXPECT_GE(took, 300);
    if (c.waits) {
      EXPECT_GE(took, 2300);
    } else {
      EXPECT_LT(took, 2000);
    }
    window_.reset();
  }
}

// Plays a search with IF set twice, on a screen with the picture and on one without it.
TEST_F(SearchPicTest, ConditionPushesItsOutcome) {
  // Found: 1, the walk enters the body.
  Scenario sc;
  sc.pictures.push_back(OnScreen(picture_, 10, 10));
  Start(sc);
  auto found = Search(picture_);
  found->IF = 1;
  found->FDO = u"null";
  found->body.Append(Make<events::MousePosEvent>());
  StepOutcome hit = Step(*found);
  EXPECT_EQ(hit.conditions, std::vector<int32_t>{1});
  // An empty path leaves the walk to go on by itself, into the body.
  EXPECT_TRUE(hit.next.empty());

  // Timed out: 0, the body is skipped and the run goes on whatever TDO says.
  Start();
  auto missing = Search(picture_, /*dly=*/500);
  // TDO keeps its default, which stops the run when IF is 0, so the missing stop below shows that
  // the condition takes precedence.
  missing->IF = 1;
  missing->TOUT = 200;
  missing->TUNT = u"ms";
  StepOutcome miss = Step(*missing);
  EXPECT_EQ(miss.conditions, std::vector<int32_t>{0});
  // The step was at {0}; skipping its body leads to its following sibling.
  EXPECT_EQ(miss.next, StepPath{1});
  EXPECT_FALSE(state().stop_requested);
  EXPECT_EQ(Statuses().back(), "Search the picture timeout");
}

// The picture comes up at 2330 ms, between two attempts that lie 100 ms apart, so the next attempt
// must see it. The time of the move stands for the time of the find.
TEST_F(SearchPicTest, RetriesUntilThePictureAppears) {
  Scenario sc;
  sc.pictures.push_back(OnScreen(picture_, 300, 200, /*from=*/2330));
  Start(sc);
  auto e = Search(picture_);
  e->FDO = u"move";
  Step(*e);
  std::vector<json> cursors = Ops("cursor");
  ASSERT_EQ(cursors.size(), 1u);
  int64_t t = cursors[0]["t"];
  EXPECT_GE(t, 2330);
  EXPECT_LE(t, 2330 + 110);  // found at the first retry after it appeared
  // 300 + 4 and 200 + 3, the centre of the match.
  EXPECT_EQ(Cursor(), (platform::Point{304, 203}));
  EXPECT_FALSE(state().stop_requested);
}

// The picture appears at 12.5 s, late enough for two parks and before a third. The same search
// runs with and without ATM, and without it no pointer operation may be logged.
TEST_F(SearchPicTest, ParksThePointerEveryFiveSecondsWithAtm) {
  for (int32_t atm : {1, 0}) {
    SCOPED_TRACE(atm);
    Scenario sc;
    sc.cursor = {640, 480};
    sc.pictures.push_back(OnScreen(picture_, 300, 200, /*from=*/12500));
    Start(sc);
    auto e = Search(picture_);
    e->TOUT = 20;
    e->ATM = atm;
    e->FDO = u"null";
    Step(*e);
    EXPECT_EQ(state().last_picture_region, (Rect{300, 200, 308, 206}));
    std::vector<json> cursors = Ops("cursor");
    if (atm) {
      // Parked at about 5 s and 10 s, each time put back one second later.
      ASSERT_EQ(cursors.size(), 4u);
      // A park logs two operations, the move to 0, 0 and the return, so two parks make four
      // entries in this order.
      EXPECT_EQ(cursors[0]["x"], 0);
      EXPECT_EQ(cursors[0]["y"], 0);
      int64_t first = cursors[0]["t"];
      EXPECT_GE(first, 5000);
      EXPECT_LT(first, 5200);
      EXPECT_EQ(cursors[1]["x"], 640);
      EXPECT_GE(int64_t(cursors[1]["t"]) - first, 1000);
      EXPECT_EQ(cursors[2]["x"], 0);
      // The period starts again when the pointer is put back, so the next park begins no sooner
      // than 5 seconds after the return.
      EXPECT_GE(int64_t(cursors[2]["t"]) - int64_t(cursors[1]["t"]), 5000);
      EXPECT_EQ(cursors[3]["x"], 640);
    } else {
      // FDO is "null", so no operation could come from acting on the match either.
      EXPECT_TRUE(cursors.empty());
    }
    EXPECT_EQ(Cursor(), (platform::Point{640, 480}));
    window_.reset();
  }
}

// After 5 seconds only 500 ms of the 5500 are left, less than a park needs. ATM keeps its default,
// which does park, as the following test shows.
TEST_F(SearchPicTest, NoParkingInTheLastSecond) {
  Scenario sc;
  sc.cursor = {640, 480};
  Start(sc);
  auto e = Search(picture_, 0);
  e->TOUT = 5500;
  e->TUNT = u"ms";
  e->TDO = u"continue";
  Step(*e);
  EXPECT_TRUE(Ops("cursor").empty());
}

// The stop key comes at 5500 ms, inside the parked second that starts at about 5000. The step
// returns from there without putting the pointer back.
TEST_F(SearchPicTest, StopDuringParkingLeavesThePointerParked) {
  Scenario sc;
  sc.cursor = {640, 480};
  sc.hotkeys.push_back({5500, true});
  Start(sc);
  auto e = Search(picture_);
  // Set so that a pushed result would be visible: a stopped search is expected to push neither 1
  // nor 0.
  e->IF = 1;
  StepOutcome out = Step(*e);
  EXPECT_TRUE(state().stop_requested);
  EXPECT_EQ(Cursor(), (platform::Point{0, 0}));
  EXPECT_TRUE(out.conditions.empty());  // no result, no condition entry
  EXPECT_TRUE(out.next.empty());
  EXPECT_EQ(Statuses(), std::vector<std::string>{"Waiting for the picture appear"});
}

// The desktop is started twice: the first run is there to learn where the progress window stands,
// the second puts the picture underneath that place.
TEST_F(SearchPicTest, MovesTheProgressWindowOffAMatch) {
  Scenario sc;
  Start(sc);
  window_->ShowIfWanted();
  Rect win = sim_->ProgressWindowRect();
  // The simulated screen is 1920 wide, so this confirms that the window starts in the right
  // corner, from where it must go left.
  ASSERT_EQ(win.right, 1920);
  // The only match lies under the window at the bottom-right corner.
  sc.pictures.push_back(OnScreen(picture_, win.left + 20, win.top + 10));
  Start(sc);
  // The window has to be visible, because a hidden one is neither excluded from the search nor
  // moved.
  window_->ShowIfWanted();
  auto e = Search(picture_);
  e->FDO = u"null";
  Step(*e);
  // The picture itself did not move: 20 + 8 and 10 + 6 from the window's old corner. It can be
  // found there once the window has left.
  EXPECT_EQ(state().last_picture_region,
            (Rect{win.left + 20, win.top + 10, win.left + 28, win.top + 16}));
  EXPECT_EQ(sim_->ProgressWindowRect().left, 0);  // moved to the bottom-left, once
  std::vector<json> moves;
  for (const json& r : Ops("progress")) {
    if (r["action"] == "move") moves.push_back(r);
  }
  EXPECT_EQ(moves.size(), 2u);  // the placement at creation and the one move away
}

// The first copy makes the window move left, where the second copy then lies underneath it. A
// second move would uncover the match, so a search that ends without one shows that the window
// stayed.
TEST_F(SearchPicTest, MovesTheProgressWindowAtMostOnce) {
  Scenario sc;
  Start(sc);
  window_->ShowIfWanted();
  Rect right = sim_->ProgressWindowRect();
  // Both corner places are at the bottom of the screen, so the left one has the same top edge.
  int32_t left_top = right.top;
  // A copy under the window at the bottom-right first, then one under the bottom-left place.
  sc.pictures.push_back(OnScreen(picture_, right.left + 20, right.top + 10, 0, 50));
  sc.pictures.push_back(OnScreen(picture_, 20, left_top + 10, 50));
  Start(sc);
  window_->ShowIfWanted();
  auto e = Search(picture_);
  e->TOUT = 1;
  // Keeps the expected time-out from stopping the run.
  e->TDO = u"continue";
  Step(*e);
  EXPECT_EQ(state().last_picture_region, (Rect{-1, -1, -1, -1}));  // both stayed covered
  EXPECT_EQ(sim_->ProgressWindowRect().left, 0);
  size_t moves = 0;
  for (const json& r : Ops("progress")) moves += r["action"] == "move";
  EXPECT_EQ(moves, 2u);
}

// Three searches: an alternative in place of the main picture, a start behind the pointer, and a
// limited region.
TEST_F(SearchPicTest, AlternativesAndSearchArea) {
  base::Bitmap other = Pattern(5, 5, 2);
  // The main picture is absent; the first alternative is found.
  Scenario sc;
  sc.pictures.push_back(OnScreen(other, 40, 30));
  Start(sc);
  auto e = Search(picture_);
  e->FDO = u"null";
  // The 100 is the similarity that goes with this alternative; the main picture keeps its own.
  e->alternatives.push_back({base::StoredPicture::FromBitmap(other, 32), 100, {}});
  Step(*e);
  EXPECT_EQ(state().last_picture_region, (Rect{40, 30, 45, 35}));

  // "cur" looks after the pointer: the copy at the pointer is passed over for the next one.
  sc = {};
  sc.pictures.push_back(OnScreen(picture_, 10, 10));
  sc.pictures.push_back(OnScreen(picture_, 10, 400));
  // The centre of the first copy, 10 + 4 and 10 + 3.
  sc.cursor = {14, 13};
  Start(sc);
  auto after = Search(picture_);
  after->FDO = u"null";
  after->WHER = u"cur";
  Step(*after);
  EXPECT_EQ(state().last_picture_region, (Rect{10, 400, 18, 406}));

  // "rg": only a match that meets the region counts.
  auto region = Search(picture_);
  region->FDO = u"null";
  region->WHER = u"rg";
  region->RGNL = 0;
  // The first copy ends at y = 16, well above the region; the second, at 400 to 406, lies inside
  // it.
  region->RGNT = 300;
  region->RGNR = 100;
  region->RGNB = 500;
  Step(*region);
  EXPECT_EQ(state().last_picture_region, (Rect{10, 400, 18, 406}));
}

TEST_F(SearchPicTest, MainPictureSurvivesItsCacheEntryBeingEvicted) {
  // The converted bits are cached for a bounded number of pictures. A step whose main picture
  // is the oldest entry and whose alternative is new evicts that entry while it prepares its
  // candidates; the main picture must still be searched with its own bits.
  Scenario sc;
  // A small screen keeps the few hundred searches below short.
  sc.width = 200;
  sc.height = 100;
  sc.pictures.push_back(OnScreen(picture_, 30, 40));
  Start(sc, /*window=*/false);
  // Plays one search that cannot disturb the next: a time-out of 0 gives a single attempt,
  // "continue" avoids a stop, and "null" leaves the mouse alone.
  auto step_with = [&](const base::StoredPicture& main,
                       std::optional<base::StoredPicture> alternative) {
    auto e = Make<events::SearchPicEvent>();
    e->BMP = main;
    if (alternative) e->alternatives.push_back({*alternative, 100, {}});
    e->TOUT = 0;
    e->TDO = u"continue";
    e->FDO = u"null";
    Step(*e);
  };
  // Seeds 0 to 199 all give different pictures, because seed * 31 repeats modulo 256 only after
  // 256 seeds.
  auto fresh = [](int32_t i) { return base::StoredPicture::FromBitmap(Pattern(3, 3, i), 32); };
  const base::StoredPicture main = base::StoredPicture::FromBitmap(picture_, 32);
  // Enough new pictures to fill any cache of up to 200 entries, then the main picture, then as
  // many again minus one: the main picture's entry is the oldest one kept.
  for (int32_t i = 0; i < 200; ++i) step_with(fresh(i), std::nullopt);
  step_with(main, std::nullopt);
  // In a cache of 64 entries the 63 newer ones leave the main picture as the oldest. Seeds 0 to 62
  // were pushed out by the first loop, so they count as new again.
  for (int32_t i = 0; i < 63; ++i) step_with(fresh(i), std::nullopt);

  state().last_picture_region = Rect{-1, -1, -1, -1};
  // The alternative has the main picture's size but other pixels, and is not on the screen.
  step_with(main, base::StoredPicture::FromBitmap(Pattern(8, 6, 3), 32));
  // 30 + 8 and 40 + 6. A search that used the alternative's pixels under the main picture's name
  // would not find this place.
  EXPECT_EQ(state().last_picture_region, (Rect{30, 40, 38, 46}));
}

// --- Windows ---

TEST_F(StepsTest, WaitWindowAppearsDisappearsOrTimesOut) {
  // Each case waits for one change of the window list with IF set, so the outcome can be read from
  // the condition entry as well as from the status texts.
  struct Case {
    const char* name;
    int32_t appr;
    std::optional<Scenario::Window> window;
    int32_t swit;
    bool satisfied;
    // Compared with the elapsed time after the tail's 100 ms are added.
    int64_t min_ms;  // when it is decided, at the earliest
    bool activates;
    std::vector<std::string> statuses;
  };
  const Case cases[] = {
      {"appears", 1, WindowTitled(u"Untitled - Notepad", 1500), 1, true, 1500, true,
       {"Waiting for the window appear", "Step Complete"}},
      {"appears, no switch", 1, WindowTitled(u"Untitled - Notepad", 1500), 0, true, 1500, false,
       {"Waiting for the window appear", "Step Complete"}},
      {"absent at once", 0, std::nullopt, 1, true, 0, false, {"Step Complete"}},
      {"disappears", 0, WindowTitled(u"Untitled - Notepad", 0, 800), 1, true, 800, false,
       {"Waiting for the window disappear", "Step Complete"}},
      {"times out", 1, std::nullopt, 1, false, 2000, false,
       {"Waiting for the window appear", "Wait for the window timeout"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario sc;
    if (c.window) sc.windows.push_back(*c.window);
    Start(sc);
    auto e = Make<events::WaitWindowEvent>(100);
    // The star stands for any text, and case does not matter: this matches "Untitled - Notepad".
    e->TITL = u"*notepad";
    e->APPR = c.appr;
    e->SWIT = c.swit;
    // Two seconds with the default unit, so the window at 1500 ms comes in time and the time-out
    // case is decided at 2000.
    e->TOUT = 2;
    e->IF = 1;
    e->body.Append(Make<events::MousePosEvent>());
    int64_t before = sim_->virtual_ms();
    StepOutcome out = Step(*e);
    int64_t took = sim_->virtual_ms() - before;
    EXPECT_EQ(out.conditions, std::vector<int32_t>{c.satisfied ? 1 : 0});
    EXPECT_EQ(out.next, c.satisfied ? StepPath{} : StepPath{1});
    EXPECT_GE(took, c.min_ms + 100);  // + DLY
    // The 150 ms of slack cover one retry period of 100 and a little more. The window at 1500 ms
    // must therefore give between 1600 and 1750.
    EXPECT_LT(took, c.min_ms + 100 + 150);
    bool activated = false;
    for (const json& r : Ops("window")) activated |= r["action"] == "activate";
    // SWIT is also set in the cases that wait for absence, where success leaves no window to
    // activate.
    EXPECT_EQ(activated, c.activates);
    EXPECT_EQ(Statuses(), c.statuses);
    window_.reset();
  }
}

// A time-out of 50 ms is below the retry period, so the window is looked up once. With DLY 0 the
// time-out text is left out, and without IF nothing is pushed and nothing skipped.
TEST_F(StepsTest, WaitWindowTimeoutWithoutDelayShowsNothingAndWithoutIfGoesOn) {
  Start();
  auto e = Make<events::WaitWindowEvent>(0);
  e->TITL = u"nothing like it";
  e->TOUT = 50;
  e->TUNT = u"ms";
  StepOutcome out = Step(*e);
  EXPECT_TRUE(out.conditions.empty());
  EXPECT_TRUE(out.next.empty());
  EXPECT_TRUE(Statuses().empty());  // single attempt: no waiting text either
}

// Closes a window found by a pattern in other case, then tries to switch to one that is not there.
// The single logged action shows that the failed switch touched no window.
TEST_F(StepsTest, CloseAndSwitchWindow) {
  Scenario sc;
  sc.windows.push_back(WindowTitled(u"Report - Editor"));
  Start(sc);
  auto close = Make<events::CloseWindowEvent>(10);
  close->TITL = u"report*";
  Step(*close);
  auto sw = Make<events::SwitchWindowEvent>(10);
  sw->TITL = u"missing";
  Step(*sw);
  std::vector<json> acts = Ops("window");
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0]["action"], "close");
  EXPECT_EQ(acts[0]["title"], "Report - Editor");
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"Step Complete", "Can not find the window"}));
}

// --- Mouse ---

TEST_F(StepsTest, MouseClickFlags) {
  // Flags are the Windows mouse event bits: 0x02 and 0x04 for left down and up, 0x08 and 0x10 for
  // right, 0x20 and 0x40 for middle. A swapped primary click must therefore give 0x08, 0x10. The
  // last two cases use values outside the known ranges and expect no event.
  struct Case {
    bool swapped;
    int32_t mbtn;
    int32_t clkt;
    std::vector<uint32_t> flags;
  };
  const Case cases[] = {
      {false, 0, 0, {0x02, 0x04}},
      {false, 2, 0, {0x08, 0x10}},
      {false, 1, 0, {0x20, 0x40}},
      {false, 0, 1, {0x02, 0x04, 0x02, 0x04}},
      {true, 0, 0, {0x08, 0x10}},
      {true, 2, 1, {0x02, 0x04, 0x02, 0x04}},
      {false, 3, 0, {}},
      {false, 0, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.swapped << " " << c.mbtn << " " << c.clkt);
    Scenario sc;
    sc.swapped_buttons = c.swapped;
    Start(sc, /*window=*/false);
    auto e = Make<events::MouseClickEvent>();
    e->MBTN = c.mbtn;
    e->CLKT = c.clkt;
    Step(*e);
    EXPECT_EQ(MouseFlags(), c.flags);
    std::vector<json> m = Ops("mouse");
    // Four flags mean a double click; entries 1 and 2 are the first release and the second press.
    if (c.flags.size() == 4) {
      // The plain 100 ms sleep between the two clicks.
      EXPECT_GE(int64_t(m[2]["t"]) - int64_t(m[1]["t"]), 100);
      EXPECT_LE(int64_t(m[2]["t"]) - int64_t(m[1]["t"]), 101);
    }
  }
}

// The pause key at 30 ms falls between the two clicks. A wait that served messages would hold the
// second click until the resume at 900 ms, so a gap of about 100 ms shows that none was
// dispatched.
TEST_F(StepsTest, DoubleClickServesNoMessagesBetweenItsClicks) {
  Scenario sc;
  sc.hotkeys.push_back({30, false});  // pause ...
  sc.hotkeys.push_back({900, false});  // ... and resume
  Start(sc);
  auto e = Make<events::MouseClickEvent>();
  e->CLKT = 1;
  Step(*e);
  std::vector<json> m = Ops("mouse");
  ASSERT_EQ(m.size(), 4u);
  EXPECT_LE(int64_t(m[2]["t"]) - int64_t(m[1]["t"]), 101);  // the pause did not hold it
}

TEST_F(StepsTest, MouseEventFlags) {
  // Covers values 1 to 8, then 9 and 0 just outside them. The two swapped cases show a left press
  // turning into 0x08 and a right release into 0x04.
  struct Case {
    bool swapped;
    int32_t evt;
    std::optional<uint32_t> flags;
    int32_t data;
  };
  const Case cases[] = {
      {false, 1, 0x02, 0},   {false, 2, 0x04, 0},   {false, 3, 0x08, 0},
      {false, 4, 0x10, 0},   {false, 5, 0x20, 0},   {false, 6, 0x40, 0},
      {false, 7, 0x800, -120}, {false, 8, 0x800, 120}, {true, 1, 0x08, 0},
      {true, 4, 0x04, 0},    {false, 9, std::nullopt, 0}, {false, 0, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.swapped << " " << c.evt);
    Scenario sc;
    sc.swapped_buttons = c.swapped;
    Start(sc, false);
    auto e = Make<events::MouseEvent>();
    e->EVT = c.evt;
    // Set in every case, so the button cases also show that the amount is not passed on with them.
    e->SCRL = 120;
    Step(*e);
    std::vector<json> m = Ops("mouse");
    if (!c.flags) {
      EXPECT_TRUE(m.empty());
      continue;
    }
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0]["flags"], *c.flags);
    EXPECT_EQ(m[0]["data"], c.data);
  }
}

// The three steps build on each other's pointer position on one desktop: 100 + 25 and 100 - 40,
// then the absolute 960, 540, then a drag of 12 to the right.
TEST_F(StepsTest, PointerSteps) {
  Scenario sc;
  sc.cursor = {100, 100};
  Start(sc, false);
  auto move = Make<events::MoveMouseEvent>();
  move->OFSX = 25;
  move->OFSY = -40;
  Step(*move);
  EXPECT_EQ(Cursor(), (platform::Point{125, 60}));

  auto pos = Make<events::MousePosEvent>();
  pos->X = 960;
  pos->Y = 540;
  Step(*pos);
  EXPECT_EQ(Cursor(), (platform::Point{960, 540}));

  auto drag = Make<events::DragMouseEvent>();
  drag->OFSX = 12;
  Step(*drag);
  EXPECT_EQ(Cursor(), (platform::Point{972, 540}));
  std::vector<uint32_t> buttons;
  for (uint32_t f : MouseFlags()) {
    // The drag also sends move events between press and release; they are left out to compare the
    // button events alone.
    if (!(f & platform::kMouseMove)) buttons.push_back(f);
  }
  EXPECT_EQ(buttons, (std::vector<uint32_t>{0x02, 0x04}));
}

TEST_F(StepsTest, PosRandomDrawsXThenY) {
  Start({}, false);
  auto e = Make<events::PosRandomEvent>();
  e->RGNL = 100;
  e->RGNT = 200;
  e->RGNR = 150;
  e->RGNB = 230;
  // The generator is seeded twice with the same value: once to learn the two draws, once for the
  // step to repeat them. Equal draws alone are not enough, they must also go to x and y in this
  // order.
  desktop::SeedRandom(7);
  int32_t rx = desktop::NextRandom();
  int32_t ry = desktop::NextRandom();
  desktop::SeedRandom(7);
  Step(*e);
  // The sides are 150 - 100 = 50 and 230 - 200 = 30.
  EXPECT_EQ(Cursor(), (platform::Point{100 + rx % 50, 200 + ry % 30}));

  // A region without width or height (only built in memory) takes its corner.
  e->RGNR = e->RGNL;
  e->RGNB = e->RGNT;
  Step(*e);
  EXPECT_EQ(Cursor(), (platform::Point{100, 200}));
}

// --- Keyboard ---

TEST_F(StepsTest, KeyboardSteps) {
  Start({}, false);
  // The modifier goes down first and up last, so both letters are typed while Ctrl is held.
  auto stroke = Make<events::KeystrokeEvent>();
  stroke->CTRL = 1;
  stroke->NKEY = 2;
  stroke->KEY[0] = 'A';
  stroke->KEY[1] = 'B';
  stroke->KEY[2] = 'C';  // beyond NKEY
  Step(*stroke);
  std::vector<std::pair<int, bool>> keys;
  for (const json& r : Ops("key")) keys.emplace_back(int(r["vk"]), bool(r["up"]));
  EXPECT_EQ(keys, (std::vector<std::pair<int, bool>>{
                      {17, false}, {'A', false}, {'B', false}, {'A', true}, {'B', true}, {17, true}}));

  auto down = Make<events::KeyDownEvent>(500);
  down->KEY = 0x2E;
  auto up = Make<events::KeyUpEvent>(500);
  up->KEY = 0x2E;
  int64_t before = sim_->virtual_ms();
  Step(*down);
  Step(*up);
  EXPECT_GE(sim_->virtual_ms() - before, 1000);  // the wait tail still waits
  std::vector<json> k = Ops("key");
  // Six entries come from the keystroke above, so the separate press and release are numbers 6 and
  // 7.
  ASSERT_EQ(k.size(), 8u);
  EXPECT_EQ(k[6]["vk"], 0x2E);
  EXPECT_EQ(k[6]["up"], false);
  EXPECT_EQ(k[7]["up"], true);
}

TEST_F(StepsTest, InputTextTypesOrPastes) {
  Start();
  // The clipboard is checked after typing and again after pasting; typed text must not replace
  // what the user has copied.
  auto typed = Make<events::InputTextEvent>(200);
  typed->TEXT = u"hi";
  typed->PST = 0;
  Step(*typed);
  EXPECT_TRUE(Ops("clipboard").empty());
  EXPECT_FALSE(Ops("key").empty());
  EXPECT_TRUE(Statuses().empty());  // wait tail: no "Step Complete"

  auto pasted = Make<events::InputTextEvent>();
  pasted->TEXT = u"pasted text";
  pasted->PST = 1;
  Step(*pasted);
  std::vector<json> clip = Ops("clipboard");
  ASSERT_EQ(clip.size(), 1u);
  EXPECT_EQ(clip[0]["text"], "pasted text");
}

TEST_F(StepsTest, PlayRecordShowsPlaying) {
  // The recorded input plays between two texts: "Playing..." before it and the tail's text after
  // it.
  Start();
  auto e = Make<events::PlayRecordEvent>(100);
  // One move record to (50, 60) with no delay.
  e->REC = {0, 0, 50, 0, 60, 0, 0, 0, 0, 0, 0, 0};
  Step(*e);
  EXPECT_EQ(Cursor(), (platform::Point{50, 60}));
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"Playing...", "Step Complete"}));
}

// --- Wait ---

TEST_F(StepsTest, WaitCountsDown) {
  Start();
  // 2500 ms show 2 whole seconds, the 1500 left show 1, and the last 500 are shown in
  // milliseconds.
  auto e = Make<events::WaitEvent>(0);
  e->WAIT = 2500;
  int64_t before = sim_->virtual_ms();
  Step(*e);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"Wait 00:00:02", "Wait 00:00:01", "Wait 500 ms"}));
  EXPECT_GE(sim_->virtual_ms() - before, 2500);
  EXPECT_LT(sim_->virtual_ms() - before, 2600);

  // Hours wrap at a day: 90061 s is 1 day, 1 hour, 1 minute and 1 second.
  Scenario sc;
  sc.hotkeys.push_back({500, true});  // the stop ends the countdown after its first text
  Start(sc);
  // The stop comes during the first second, so a wait of more than a day costs one pass of the
  // countdown.
  e->WAIT = 90061500;
  Step(*e);
  ASSERT_FALSE(Statuses().empty());
  EXPECT_EQ(Statuses(), std::vector<std::string>{"Wait 01:01:01"});
}

// The stop at 1500 ms falls into the second pass. It may be noticed when that second ends, so the
// limit is a little over 2000 ms.
TEST_F(StepsTest, StopEndsALongWaitQuickly) {
  Scenario sc;
  sc.hotkeys.push_back({1500, true});
  Start(sc);
  auto e = Make<events::WaitEvent>(0);
  e->WAIT = 10'000'000;  // close to three hours
  Step(*e);
  EXPECT_TRUE(state().stop_requested);
  EXPECT_LT(sim_->virtual_ms(), 2100);
  EXPECT_LT(Statuses().size(), 5u);
}

// Learns the draw by seeding twice and computes the wait with the same formula as the step: a draw
// of 500 on 800 ms gives 400.
TEST_F(StepsTest, RandomWaitIsAFractionOfWait) {
  Start();
  auto e = Make<events::WaitEvent>(0);
  e->WAIT = 800;
  e->RAND = 1;
  desktop::SeedRandom(3);
  int32_t r = desktop::NextRandom() % 1000;
  desktop::SeedRandom(3);
  Step(*e);
  int64_t expected = int64_t(double(r) * 800 * 0.001);
  // A draw of 0 or 1 gives less than one millisecond, which is cut to 0; the countdown is then
  // skipped and shows no text.
  if (expected > 0) {
    EXPECT_EQ(Statuses(), std::vector<std::string>{"Wait " + std::to_string(expected) + " ms"});
  } else {
    EXPECT_TRUE(Statuses().empty());
  }
}

// --- Files and shell ---

class FileStepsTest : public StepsTest {
 protected:
  // Gives each test a folder with one existing file, src.txt. The stream is a temporary, so the
  // file is written and closed before the test body starts.
  void SetUp() override {
    ASSERT_TRUE(temp_.made());
    dir_ = temp_.path() + "/";
    std::ofstream(dir_ + "src.txt") << "data";
  }
  std::u16string Path(const std::string& name) const { return base::Utf8ToUtf16(dir_ + name); }
  // Tries to open the file for reading, which is independent of the platform calls under test.
  bool Exists(const std::string& name) const { return std::ifstream(dir_ + name).good(); }
  base::testing::TempDir temp_;
  std::string dir_;
};

TEST_F(FileStepsTest, CopyAndDeleteReportFailures) {
#ifdef _WIN32
  // The Windows player copies with CopyFileW; this desktop's portable files use
  // std::filesystem::copy_file, which in mingw's libstdc++ 12 refuses to overwrite (EEXIST).
  GTEST_SKIP() << "std::filesystem::copy_file cannot overwrite in mingw's libstdc++";
#endif
  Start();
  auto copy = Make<events::CopyFileEvent>(100);
  copy->SRC = Path("src.txt");
  copy->DEST = Path("dest.txt");
  Step(*copy);
  EXPECT_TRUE(Exists("dest.txt"));
  // A refused overwrite would add a failure text, so the list below with its one entry covers both
  // copies.
  Step(*copy);  // overwrites
  EXPECT_EQ(Statuses(), std::vector<std::string>{"Step Complete"});

  auto missing = Make<events::CopyFileEvent>(100);
  missing->SRC = Path("absent.txt");
  missing->DEST = Path("dest2.txt");
  Step(*missing);
  EXPECT_EQ(Statuses().back(), "Fild not found!");

  auto del = Make<events::DelFileEvent>(100);
  del->FILE = Path("dest.txt");
  Step(*del);
  EXPECT_FALSE(Exists("dest.txt"));
  EXPECT_EQ(Statuses().back(), "Step Complete");
  // The same event again: the file is gone now, so the deletion reports it as not found.
  Step(*del);
  EXPECT_EQ(Statuses().back(), "Fild not found!");

  auto bad = Make<events::DelFileEvent>(100);
  bad->FILE = Path("no/such/folder/file.txt");  // a missing path, not a missing file
  Step(*bad);
  EXPECT_EQ(Statuses().back(), "Failed!");
}

// With DLY 0 the failure text is not shown. The step still returns 0 and requests no stop, so a
// failed copy does not end a play.
TEST_F(FileStepsTest, FailureWithoutDelayShowsNothing) {
  Start();
  auto missing = Make<events::CopyFileEvent>(0);
  missing->SRC = Path("absent.txt");
  missing->DEST = Path("dest.txt");
  StepOutcome out = Step(*missing);
  EXPECT_EQ(out.result, 0);
  EXPECT_TRUE(Statuses().empty());
  EXPECT_FALSE(state().stop_requested);
}

// Plays the same event twice with another path in between. Each result holds a single entry, since
// every play has its own condition stack.
TEST_F(FileStepsTest, IfFileExist) {
  Start();
  auto e = Make<events::IfFileExistEvent>(100);
  e->FILE = Path("src.txt");
  e->body.Append(Make<events::MousePosEvent>());
  StepOutcome yes = Step(*e);
  EXPECT_EQ(yes.conditions, std::vector<int32_t>{1});
  EXPECT_TRUE(yes.next.empty());
  e->FILE = Path("absent.txt");
  StepOutcome no = Step(*e);
  EXPECT_EQ(no.conditions, std::vector<int32_t>{0});
  EXPECT_EQ(no.next, StepPath{1});
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"Step Complete", "The file is not exist"}));
}

TEST_F(StepsTest, ShellSteps) {
  // The first case has ADV 0 and shows that a stored parameter and the style "max" are then
  // ignored. "odd" stands for an unknown style and gives the default state, 5.
  struct Case {
    int32_t adv;
    std::u16string styl;
    std::string params;
    int show;
  };
  const Case cases[] = {
      {0, u"max", "", 5}, {1, u"normal", "-x", 5}, {1, u"max", "-x", 3},
      {1, u"min", "-x", 2}, {1, u"hidden", "-x", 0}, {1, u"odd", "-x", 5},
  };
  for (const Case& c : cases) {
    Start({}, false);
    auto e = Make<events::OpenFileEvent>();
    e->FILE = u"C:\\tools\\app.exe";
    e->ADV = c.adv;
    e->PARA = u"-x";
    e->STYL = c.styl;
    Step(*e);
    std::vector<json> shell = Ops("shell");
    ASSERT_EQ(shell.size(), 1u);
    EXPECT_EQ(shell[0]["verb"], "open");
    EXPECT_EQ(shell[0]["file"], "C:\\tools\\app.exe");
    EXPECT_EQ(shell[0]["params"], c.params);
    EXPECT_EQ(shell[0]["show"], c.show);
  }
  auto web = Make<events::OpenWebEvent>();
  web->URL = u"https://example.org/";
  Step(*web);
  std::vector<json> shell = Ops("shell");
  // Two entries: the web step runs on the desktop of the last case, which has already logged its
  // own call.
  ASSERT_EQ(shell.size(), 2u);
  EXPECT_EQ(shell[1]["file"], "https://example.org/");
  EXPECT_EQ(shell[1]["params"], "");
  EXPECT_EQ(shell[1]["show"], 5);
}

// --- Messages and system ---

TEST_F(StepsTest, MessageBoxStep) {
  Start();
  auto e = Make<events::MsgBoxEvent>();
  // The line break must reach the box unchanged.
  e->MSG = u"Line one\r\nLine two";
  Step(*e);
  std::vector<json> boxes = Ops("message_box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["text"], "Line one\r\nLine two");
  EXPECT_EQ(boxes[0]["caption"], "Korvane");
  // 0x40000 for topmost, 0x10000 for foreground and 0x40 for the information icon; the OK button
  // adds 0.
  EXPECT_EQ(boxes[0]["style"], 0x50040);
}

TEST_F(StepsTest, ShutdownStep) {
  // mode is the value handed to ExitSystem: 0 logs off, 2 restarts and 1 shuts down. It is empty
  // for the case in which the countdown dialog decides.
  struct Case {
    std::u16string action;
    int32_t tip;
    std::optional<int> mode;
    std::vector<std::string> statuses;
  };
  const Case cases[] = {
      {u"Logoff", 0, 0, {"Logging off..."}},
      {u"Reboot", 0, 2, {"Shutting down..."}},
      {u"Shutdown", 0, 1, {"Shutting down..."}},
      {u"other", 0, 1, {"Shutting down..."}},
      {u"Reboot", 1, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Utf16ToUtf8(c.action) + std::to_string(c.tip));
    Scenario sc;
    // The dialog is answered with cancel, so the last case must end without any exit.
    sc.shutdown_dialog_answers = {"cancel"};
    Start(sc);
    // The handler adds to a counter of the fixture, which outlives the single case.
    system_exits_ = 0;
    auto e = Make<events::ShutdownEvent>();
    e->DO = c.action;
    e->TIP = c.tip;
    e->WAIT = 30;
    Step(*e);
    EXPECT_EQ(Statuses(), c.statuses);
    std::vector<json> exits = Ops("exit_system");
    if (c.mode) {
      ASSERT_EQ(exits.size(), 1u);
      EXPECT_EQ(exits[0]["mode"], *c.mode);
      EXPECT_EQ(system_exits_, 1);
    } else {
      EXPECT_TRUE(exits.empty());
      std::vector<json> dialogs = Ops("shutdown_dialog");
      ASSERT_EQ(dialogs.size(), 1u);
      EXPECT_EQ(dialogs[0]["action"], "Reboot");
      EXPECT_EQ(dialogs[0]["seconds"], 30);
    }
    window_.reset();
  }
}

// --- Variables and conditions ---

TEST_F(StepsTest, CodeStepsEvaluateTheirTree) {
  Start();
  // Sets a variable to 5 and then adds 2 in a step of its own. The 7 shows that values last from
  // one step to the next.
  auto set = Make<events::SetVarEvent>();
  set->CODE = MakeRef<expr::ExprItem_SetVar>(MakeRef<expr::ExprItem_Var>(u"#total"),
                                              MakeRef<expr::ExprItem_Num>(5));
  Step(*set);
  EXPECT_EQ(expr::GetVariableNumber(u"#total"), 5);
  auto add = Make<events::AddValueEvent>();
  add->CODE = MakeRef<expr::ExprItem_AddValue>(MakeRef<expr::ExprItem_Var>(u"#total"),
                                               MakeRef<expr::ExprItem_Num>(2));
  Step(*add);
  EXPECT_EQ(expr::GetVariableNumber(u"#total"), 7);
  auto empty = Make<events::CallFunEvent>(100);  // no tree: nothing, then the status tail
  Step(*empty);
  EXPECT_EQ(Statuses(), std::vector<std::string>{"Step Complete"});
}

TEST_F(StepsTest, IfVarDecidesOnTheTruthOfItsCode) {
  // A missing tree is the last case and counts as false, just like the number 0; a text that is
  // not empty counts as true.
  struct Case {
    expr::ItemRef code;
    bool truth;
  };
  const Case cases[] = {
      {MakeRef<expr::ExprItem_Num>(1), true},
      {MakeRef<expr::ExprItem_Text>(u"x"), true},
      {MakeRef<expr::ExprItem_Num>(0), false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    Start();
    auto e = Make<events::IfVarEvent>(100);
    e->CODE = c.code;
    e->body.Append(Make<events::MousePosEvent>());
    StepOutcome out = Step(*e);
    EXPECT_EQ(out.conditions, std::vector<int32_t>{c.truth ? 1 : 0});
    EXPECT_EQ(out.next, c.truth ? StepPath{} : StepPath{1});
    EXPECT_EQ(Statuses(), std::vector<std::string>{c.truth ? "Step Complete" : "The condition is false"});
    window_.reset();
  }
}

// Plays a whole list, to show that the path set by a false condition is really followed. Both
// pointer steps would log a mouse operation, so a count of one means the inner step did not run.
TEST_F(StepsTest, FalseConditionSkipsItsBodyInAPlay) {
  Start();
  auto cond = Make<events::IfVarEvent>();
  cond->CODE = MakeRef<expr::ExprItem_Num>(0);
  auto inside = Make<events::MousePosEvent>();
  inside->X = 1;
  inside->Y = 1;
  cond->body.Append(inside);
  auto after = Make<events::MousePosEvent>();
  after->X = 300;
  after->Y = 300;
  events::EventList list;
  list.Append(cond);
  // The skip leads from {0} to this entry at {1}, and the walk goes on from there to the pointer
  // step at {2}.
  list.Append(Make<events::EndIfEvent>());
  list.Append(after);
  Play(list, nullptr, 1);
  EXPECT_EQ(Ops("mouse").size(), 1u);
  EXPECT_EQ(Cursor(), (platform::Point{300, 300}));
}

}  // namespace
}  // namespace runvex::player
