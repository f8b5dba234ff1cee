// The desktop as a whole: each operation's trace line through the components, scenario facts
// across them, the progress window taking hotkeys and timers with it, and the bound on a run
// against a countdown dialog.
#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/installation.h"
#include "platform/sim/sim_test_util.h"

namespace runvex::platform::sim {
namespace {

using nlohmann::json;
using testing::Parse;

// A countdown as the player's runs in the dialog: a one-second timer that counts the seconds
// down, and at the end the request to shut down.
class Countdown : public ShutdownDialogController {
 public:
  explicit Countdown(SimDesktop& desktop, int32_t seconds) : desktop_(desktop), seconds_(seconds) {}
  // The timer is started through the dialog's view and not with the desktop's own StartTimer, so
  // its ticks come back to OnTick while the dialog runs.
  void OnOpen(ShutdownDialogView& view) override { view.StartTimer(kTimerId, 1000); }
  void OnTick(ShutdownDialogView& view, int32_t timer_id) override {
    // Ticks of another timer must return before the decrement below, or they would shorten the
    // countdown.
    if (timer_id != kTimerId) return;
    // The comparison uses the value before the decrement. From 3, the ticks see 3 and 2 and
    // return; the third sees 1, leaves 0 and goes on to the exit, so n seconds take n ticks. A
    // start of 0 or less acts on the first tick.
    if (seconds_-- >= 2) return;
    // Stopping the timer is what lets the dialog return. An exit handler that returns would
    // otherwise leave it ticking, and each further tick would request the exit again, since the
    // count stays below 2.
    view.StopTimer(kTimerId);
    desktop_.ExitWindows(kExitShutdown | kExitForce, 0);
  }
  void OnImmediate(ShutdownDialogView&) override {}
  // The tests read this after the dialog to see how many ticks were delivered: the start value
  // minus this one.
  int32_t seconds() const { return seconds_; }

 private:
  static constexpr int32_t kTimerId = 100;
  SimDesktop& desktop_;
  int32_t seconds_;
};

// Each operation's line, exactly: key order t, op, then the fields.
TEST(SimTraceTest, EveryOperationWritesItsLine) {
  struct Case {
    std::function<void(SimDesktop&)> act;
    // Holds the expected output without its last newline, which the check adds. A case that writes
    // two records joins them with a newline of its own.
    std::string line;
  };
  const Case cases[] = {
      {[](SimDesktop& d) { d.KeyboardEvent(65, 30, 0); },
       R"({"t":0,"op":"key","vk":65,"scan":30,"up":false})"},
      {[](SimDesktop& d) { d.KeyboardEvent(16, 42, kKeyEventKeyUp); },
       R"({"t":0,"op":"key","vk":16,"scan":42,"up":true})"},
      {[](SimDesktop& d) { d.TypeUnicode(u"\U0001F600"); },
       "{\"t\":0,\"op\":\"char\",\"text\":\"\xF0\x9F\x98\x80\"}"},
      {[](SimDesktop& d) { d.MouseEvent(kMouseMove | kMouseAbsolute, 100, 200, 0); },
       R"({"t":0,"op":"mouse","flags":32769,"x":100,"y":200,"data":0})"},
      {[](SimDesktop& d) { d.MouseEvent(kMouseWheel, 0, 0, -120); },
       R"({"t":0,"op":"mouse","flags":2048,"x":0,"y":0,"data":-120})"},
      {[](SimDesktop& d) { d.SetCursorPos(5, 6); }, R"({"t":0,"op":"cursor","x":5,"y":6})"},
      {[](SimDesktop& d) {
         // Creating the window is traced as well, so this case expects two records.
         d.CreateProgressWindow();
         d.SetProgressLine(kProgressRepeatLine, u"Repeat 3 times, current 1");
       },
       R"({"t":0,"op":"progress","action":"create","x":0,"y":0})"
       "\n"
       R"({"t":0,"op":"line","line":"repeat","text":"Repeat 3 times, current 1"})"},
      {[](SimDesktop& d) { d.RegisterHotkey(1, kModShift, 113); },
       R"({"t":0,"op":"hotkey","id":1,"vk":113,"mods":4,"ok":true})"},
      {[](SimDesktop& d) { d.MessageBox(u"Hi \"there\"", u"Korvane", 0x40040); },
       R"({"t":0,"op":"message_box","text":"Hi \"there\"","caption":"Korvane","style":262208,"answer":1})"},
      {[](SimDesktop& d) {
         // The string goes in as the preset value and comes out as the answer. With no scripted
         // answer the two are equal, so both fields read "pre".
         std::u16string v = u"pre";
         d.InputBox(u"Korvane", u"Name:", &v);
       },
       R"({"t":0,"op":"input_box","caption":"Korvane","prompt":"Name:","value":"pre","answer":"pre"})"},
      {[](SimDesktop& d) {
         // The default handler would end the trace and exit the process, taking the test run with
         // it; an empty one lets the case return.
         d.SetSystemExitHandler([] {});
         // The record has a mode but no field for the reason, so the second argument leaves no
         // mark on the line.
         d.ExitWindows(kExitLogoff | kExitForce, 0x80020003);
       },
       R"({"t":0,"op":"exit_system","mode":0})"},
      {[](SimDesktop& d) { d.ShellOpen(u"open", u"notes.txt", u"-x", kShowDefault5); },
       R"({"t":0,"op":"shell","verb":"open","file":"notes.txt","params":"-x","show":5})"},
      {[](SimDesktop& d) { d.SetClipboardText(u"clip"); },
       R"({"t":0,"op":"clipboard","text":"clip"})"},
      {[](SimDesktop& d) { d.EndProcesses(u"notepad.exe"); },
       R"({"t":0,"op":"taskkill","name":"notepad.exe"})"},
      {[](SimDesktop& d) {
         // Sleeping writes no record itself; it shows only as the 1234 in the time of the end
         // record.
         d.Sleep(1234);
         d.TraceEnd(3);
         d.SetCursorPos(1, 1);  // after the end nothing more is written
         d.TraceEnd(4);
       },
       R"({"t":1234,"op":"end","code":3})"},
  };
  for (const Case& c : cases) {
    // Declared before the desktop so that it is destroyed after it, because the desktop is handed
    // a pointer to this stream.
    std::ostringstream out;
    // A new desktop for each case starts the clock at 0 and keeps an ended trace or a replaced
    // exit handler from reaching the next case.
    SimDesktop d;
    d.SetTraceStream(&out);
    d.KeepTrace(true);
    c.act(d);
    // Comparing raw text is what pins the key order; the parsed comparison below cannot see it, as
    // JSON objects compare equal in any order.
    EXPECT_EQ(out.str(), c.line + "\n");
    // The kept objects are the same records.
    std::istringstream lines(out.str());
    std::string line;
    size_t i = 0;
    while (std::getline(lines, line)) {
      // Stops the test before the index below can run past the kept records.
      ASSERT_LT(i, d.trace().size());
      EXPECT_EQ(json::parse(line), d.trace()[i++]);
    }
    // Catches records that were kept but never written to the stream.
    EXPECT_EQ(i, d.trace().size());
  }
}

TEST(SimTraceTest, LinesCarryTheVirtualTimeAndWindowRecords) {
  std::ostringstream out;
  SimDesktop d(Parse(R"({"windows": [{"title": "Note"}]})"));
  d.SetTraceStream(&out);
  d.Sleep(15);
  // 15 ms plus 150 reads of 10 µs make 16.5 ms, and the records below show 16: the fraction is
  // dropped, not rounded up.
  for (int i = 0; i < 150; ++i) d.TickCount();  // 1.5 ms more
  d.SetForegroundWindow(d.TopLevelWindows()[0]);
  d.PostCloseWindow(d.TopLevelWindows()[0]);
  uint32_t error = 0;
  d.CopyFile(u"/nonexistent/a", u"/nonexistent/b", false, &error);  // files are not traced
  d.CreateProgressWindow();
  d.ShowProgressWindow(true);
  d.MoveProgressWindow(10, 20);
  // The destroy record carries the position the window was last moved to, 10 and 20, not the one
  // it was created at.
  d.DestroyProgressWindow();
  EXPECT_EQ(out.str(),
            "{\"t\":16,\"op\":\"window\",\"action\":\"activate\",\"title\":\"Note\"}\n"
            "{\"t\":16,\"op\":\"window\",\"action\":\"close\",\"title\":\"Note\"}\n"
            "{\"t\":16,\"op\":\"progress\",\"action\":\"create\",\"x\":0,\"y\":0}\n"
            "{\"t\":16,\"op\":\"progress\",\"action\":\"show\",\"x\":0,\"y\":0}\n"
            "{\"t\":16,\"op\":\"progress\",\"action\":\"move\",\"x\":10,\"y\":20}\n"
            "{\"t\":16,\"op\":\"progress\",\"action\":\"destroy\",\"x\":10,\"y\":20}\n");
}

TEST(SimDesktopTest, ScenarioFactsAndClipboard) {
  SimDesktop d(Parse(R"({"screen": {"width": 1366, "height": 768, "bpp": 16},
                         "work_area": [0, 0, 1366, 728], "cursor": [5000, 7],
                         "swapped_buttons": true, "clipboard": "start"})"));
  EXPECT_EQ(d.ScreenWidth(), 1366);
  EXPECT_EQ(d.ScreenHeight(), 768);
  EXPECT_EQ(d.ScreenBitsPerPixel(), 16);
  Rect area;
  ASSERT_TRUE(d.GetWorkArea(&area));
  EXPECT_EQ(area, (Rect{0, 0, 1366, 728}));
  Point p;
  d.GetCursorPos(&p);
  // The scenario's x of 5000 lies off a screen 1366 wide and is pulled back to the last column,
  // 1365; the y of 7 is in range and stays.
  EXPECT_EQ(p, (Point{1365, 7}));
  EXPECT_TRUE(d.MouseButtonsSwapped());
  // Neither start value matches what is expected, so the checks fail if OsVersion leaves one
  // unwritten. A minor of 0 would have hidden that.
  int32_t major = 0, minor = -1;
  d.OsVersion(&major, &minor);
  EXPECT_EQ(major, 10);
  EXPECT_EQ(minor, 0);
  std::u16string text;
  ASSERT_TRUE(d.GetClipboardText(&text));
  EXPECT_EQ(text, u"start");
  ASSERT_TRUE(d.SetClipboardText(u"next"));
  ASSERT_TRUE(d.GetClipboardText(&text));
  EXPECT_EQ(text, u"next");
  // ShellOpen follows the Windows ShellExecute convention, where a result above 32 means success.
  EXPECT_GT(d.ShellOpen(u"open", u"https://example.com", u"", 1), 32);
  EXPECT_TRUE(d.EnableShutdownPrivilege());
}

TEST(SimProgressTest, DestroyingTheWindowEndsItsHotkeysAndTimers) {
  SimDesktop d;
  d.CreateProgressWindow();
  ASSERT_TRUE(d.RegisterHotkey(1, kModShift, 113));
  d.StartTimer(100, 500);
  d.DestroyProgressWindow();
  EXPECT_FALSE(d.IsHotkeyRegistered(1));
  EXPECT_FALSE(d.IsTimerRunning(100));
}

// Without a window there is nothing to destroy, and what the player registered stays.
TEST(SimProgressTest, DestroyingWithoutAWindowLeavesHotkeysAndTimers) {
  SimDesktop d;
  ASSERT_TRUE(d.RegisterHotkey(1, kModShift, 113));
  d.StartTimer(100, 500);
  d.DestroyProgressWindow();
  EXPECT_TRUE(d.IsHotkeyRegistered(1));
  EXPECT_TRUE(d.IsTimerRunning(100));
}

TEST(VirtualTimeLimitTest, FiringTracesNothing) {
  SimDesktop desktop;
  desktop.KeepTrace(true);
  int fired = 0;
  desktop.SetVirtualTimeLimit(10, [&] { ++fired; });
  desktop.Sleep(50);
  // The clock is already past the limit here, so this read checks that the handler does not fire a
  // second time.
  desktop.TickCount();
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(desktop.trace().empty());
}

// The "wait" outcome ticks the countdown to its end; a countdown of 2^31 seconds would tick for
// 68 years of virtual time, so past the limit the dialog returns without acting.
TEST(VirtualTimeLimitTest, CountdownDialogReturnsOncePassedWithoutExiting) {
  struct Case {
    int32_t seconds;
    bool exits;
  };
  // Three ticks end at about 3,000 ms, well below the limit of 10,000, so the exit is reached. The
  // largest count cannot finish before the limit cuts it off.
  for (const Case& c : {Case{3, true}, Case{INT32_MAX, false}}) {
    SCOPED_TRACE(c.seconds);
    SimDesktop desktop;
    // Declared after the desktop, so it is destroyed first, while the desktop it points to still
    // exists.
    base::Installation<&SetCurrent> installed(&desktop);
    int exits = 0;
    desktop.SetSystemExitHandler([&] { ++exits; });
    int fired = 0;
    // The handler only counts and stops nothing, so the long countdown's return must come from the
    // dialog's own check of the limit.
    desktop.SetVirtualTimeLimit(10'000, [&] { ++fired; });
    Countdown controller(desktop, c.seconds);
    desktop.RunShutdownDialog(u"Shutdown", c.seconds, controller);
    EXPECT_EQ(exits, c.exits ? 1 : 0);
    EXPECT_EQ(fired, c.exits ? 0 : 1);
    if (!c.exits) {
      EXPECT_LE(desktop.virtual_ms(), 11'000) << "one tick past the limit at most";
      // Ticks are a second apart, so about 11 fit before the return; fewer than 20 decrements
      // shows the countdown was cut short and not run down.
      EXPECT_GT(controller.seconds(), INT32_MAX - 20);
    }
  }
}

TEST(VirtualTimeLimitTest, CountdownOpenedPastTheLimitDoesNotTick) {
  SimDesktop desktop;
  base::Installation<&SetCurrent> installed(&desktop);
  int exits = 0;
  desktop.SetSystemExitHandler([&] { ++exits; });
  // At 0 ms the clock has not yet passed a limit of 0; the sleep of 1 ms below takes it past
  // before the dialog opens.
  desktop.SetVirtualTimeLimit(0, [] {});
  desktop.Sleep(1);
  Countdown controller(desktop, 5);
  desktop.RunShutdownDialog(u"Reboot", 5, controller);
  EXPECT_EQ(controller.seconds(), 5);
  EXPECT_EQ(exits, 0);
  // Still the 1 ms slept above: not even the first one-second tick was waited for.
  EXPECT_EQ(desktop.virtual_ms(), 1);
}

}  // namespace
}  // namespace runvex::platform::sim
