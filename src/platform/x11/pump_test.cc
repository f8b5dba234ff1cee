// gtest first: Xlib's macros (None, Bool) break its headers.
#include <gtest/gtest.h>

#include "platform/x11/pump.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace runvex::platform::x11 {
namespace {

using std::chrono::milliseconds;

constexpr uint32_t kVkF2 = 0x71;
constexpr uint32_t kVkF5 = 0x74;
constexpr uint32_t kVkK = 0x4B;
constexpr uint32_t kVkF9 = 0x78;
constexpr uint32_t kVkP = 0x50;

struct RecordingSink : MessageSink {
  std::vector<int32_t> hotkeys;
  std::vector<int32_t> ticks;
  std::function<void(int32_t)> on_timer;
  void OnHotkey(int32_t id) override { hotkeys.push_back(id); }
  void OnTimer(int32_t id) override {
    ticks.push_back(id);
    if (on_timer) on_timer(id);
  }
};

// Runs an X tool to its end: whatever it sent the server has then handled.
::testing::AssertionResult RunTool(const std::string& command) {
  if (std::system(command.c_str()) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << command << " failed";
}

class PumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.Open()) << "needs an X display (tests/x11/with_x.sh)";
    keymap_ = std::make_unique<Keymap>(x_);
    pump_ = std::make_unique<Pump>(x_, *keymap_);
    pump_->SetMessageSink(&sink_);
    other_ = XOpenDisplay(nullptr);
    ASSERT_NE(other_, nullptr);
  }
  void TearDown() override {
    pump_.reset();
    if (other_) XCloseDisplay(other_);
  }

  // Pumps until `done` holds, for at most `limit` (generous: it only matters on failure).
  bool PumpUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(30000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      pump_->PumpMessages();
      if (done()) return true;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return done();
  }

  KeyCode Code(KeySym sym) { return XKeysymToKeycode(other_, sym); }

  // Whether a client other than the pump can grab every lock variant of the combination, that
  // is whether the pump holds none of them.
  bool OtherCanGrab(KeyCode code, unsigned int mask) {
    const unsigned int variants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
    bool failed;
    {
      ErrorTrap trap(other_);
      for (unsigned int v : variants) {
        XGrabKey(other_, code, mask | v, DefaultRootWindow(other_), False, GrabModeAsync,
                 GrabModeAsync);
      }
      failed = trap.Failed();
      for (unsigned int v : variants) XUngrabKey(other_, code, mask | v, DefaultRootWindow(other_));
    }
    return !failed;
  }

  Connection x_;
  std::unique_ptr<Keymap> keymap_;
  std::unique_ptr<Pump> pump_;
  RecordingSink sink_;
  Display* other_ = nullptr;
  std::atomic<int> pressed_seen_{0};
};

TEST_F(PumpTest, HotkeyReachesTheSinkOnTheNextPumpWhateverTheLocks) {
  struct Case {
    const char* name;
    uint32_t modifiers;
    uint32_t vk;
    const char* keys;
  };
  const Case cases[] = {
      {"shift", kModShift, kVkF2, "shift+F2"},
      {"ctrl", kModControl, kVkP, "ctrl+p"},
      // Not Ctrl+Alt+F-keys: the server takes those for switching consoles.
      {"ctrl+alt", kModControl | kModAlt, kVkK, "ctrl+alt+k"},
      {"none", 0, kVkF9, "F9"},
  };
  const char* locks[] = {nullptr, "Caps_Lock", "Num_Lock", "Caps_Lock Num_Lock"};
  for (const Case& c : cases) {
    ASSERT_TRUE(pump_->RegisterHotkey(7, c.modifiers, c.vk)) << c.name;
    for (const char* lock : locks) {
      SCOPED_TRACE(std::string(c.name) + " with " + (lock ? lock : "no lock"));
      if (lock) {
        ASSERT_TRUE(RunTool(std::string("xdotool key ") + lock));
      }
      sink_.hotkeys.clear();
      ASSERT_TRUE(RunTool(std::string("xdotool key ") + c.keys));
      // The key press has reached the server: one pump must deliver it.
      pump_->PumpMessages();
      EXPECT_EQ(sink_.hotkeys, std::vector<int32_t>{7});
      if (lock) {
        ASSERT_TRUE(RunTool(std::string("xdotool key ") + lock));  // locks off again
      }
    }
    pump_->UnregisterHotkey(7);
  }
}

TEST_F(PumpTest, OtherModifiersAndUnregisteredKeysAreNotHotkeys) {
  ASSERT_TRUE(pump_->RegisterHotkey(1, kModShift, kVkF2));
  ASSERT_TRUE(pump_->RegisterHotkey(2, kModControl, kVkP));
  ASSERT_TRUE(RunTool("xdotool key F2 ctrl+shift+F2 shift+p p"));
  // The keys have reached the server: one pump sees whatever they gave.
  pump_->PumpMessages();
  EXPECT_TRUE(sink_.hotkeys.empty());
  ASSERT_TRUE(RunTool("xdotool key ctrl+p shift+F2"));
  ASSERT_TRUE(PumpUntil([&] { return sink_.hotkeys.size() >= 2; }));
  EXPECT_EQ(sink_.hotkeys, (std::vector<int32_t>{2, 1}));
}

TEST_F(PumpTest, NullSinkDropsHotkeys) {
  ASSERT_TRUE(pump_->RegisterHotkey(1, kModShift, kVkF2));
  pump_->SetMessageSink(nullptr);
  ASSERT_TRUE(RunTool("xdotool key shift+F2"));
  pump_->PumpMessages();  // the press is at the server: this pump takes it
  pump_->SetMessageSink(&sink_);
  pump_->PumpMessages();
  EXPECT_TRUE(sink_.hotkeys.empty());
}

// A termination signal's stop: the stop hotkey's message, also when no sink listens yet.
TEST_F(PumpTest, StopWithoutItsKeyReachesTheSinkNowOrTheNextOne) {
  pump_->DeliverStop();
  EXPECT_EQ(sink_.hotkeys, std::vector<int32_t>{1});
  sink_.hotkeys.clear();
  pump_->SetMessageSink(nullptr);
  pump_->DeliverStop();
  RecordingSink next;
  pump_->SetMessageSink(&next);
  EXPECT_EQ(next.hotkeys, std::vector<int32_t>{1});
  pump_->SetMessageSink(&sink_);  // once only
  EXPECT_TRUE(sink_.hotkeys.empty());
}

TEST_F(PumpTest, CombinationHeldElsewhereFailsAndLeavesNothingGrabbed) {
  const KeyCode f2 = Code(XK_F2);
  // Held plainly, or held only with Caps Lock: either variant is a conflict.
  for (unsigned int held : {0u, unsigned(LockMask)}) {
    SCOPED_TRACE(held);
    {
      ErrorTrap trap(other_);
      XGrabKey(other_, f2, ShiftMask | held, DefaultRootWindow(other_), False, GrabModeAsync,
               GrabModeAsync);
      ASSERT_FALSE(trap.Failed());
    }
    EXPECT_FALSE(pump_->RegisterHotkey(1, kModShift, kVkF2));
    XUngrabKey(other_, f2, ShiftMask | held, DefaultRootWindow(other_));
    XSync(other_, False);
    EXPECT_TRUE(OtherCanGrab(f2, ShiftMask));
  }
  // Once free again it can be registered.
  EXPECT_TRUE(pump_->RegisterHotkey(1, kModShift, kVkF2));
  EXPECT_FALSE(OtherCanGrab(f2, ShiftMask));
}

// A player that has just ended may hold its grab a moment longer, until the server has handled
// its end: a combination let go of within a moment is taken, not a conflict.
TEST_F(PumpTest, CombinationLetGoOfWithinAMomentIsTaken) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // A client that holds Shift + F5 for a moment and ends.
    Display* d = XOpenDisplay(nullptr);
    if (!d) ::_exit(1);
    XGrabKey(d, XKeysymToKeycode(d, XK_F5), ShiftMask, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    (void)!::write(ready[1], "g", 1);
    ::usleep(300 * 1000);
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  EXPECT_TRUE(pump_->RegisterHotkey(1, kModShift, kVkF5));
  ::waitpid(holder, nullptr, 0);
  EXPECT_FALSE(OtherCanGrab(Code(XK_F5), ShiftMask));
}

TEST_F(PumpTest, UnregisterGivesTheKeyBack) {
  const KeyCode f2 = Code(XK_F2);
  ASSERT_TRUE(pump_->RegisterHotkey(1, kModShift, kVkF2));
  EXPECT_FALSE(OtherCanGrab(f2, ShiftMask));
  pump_->UnregisterHotkey(1);
  pump_->UnregisterHotkey(1);  // twice, and an id never registered: nothing happens
  pump_->UnregisterHotkey(99);
  // The other client grabs it and now gets the press; the pump does not.
  {
    ErrorTrap trap(other_);
    XGrabKey(other_, f2, ShiftMask, DefaultRootWindow(other_), False, GrabModeAsync, GrabModeAsync);
    ASSERT_FALSE(trap.Failed());
  }
  ASSERT_TRUE(RunTool("xdotool key shift+F2"));
  XEvent event;
  bool got = false;
  const auto deadline = std::chrono::steady_clock::now() + milliseconds(30000);
  while (!got && std::chrono::steady_clock::now() < deadline) {
    XSync(other_, False);
    got = XCheckTypedEvent(other_, KeyPress, &event);
    if (!got) std::this_thread::sleep_for(milliseconds(5));
  }
  EXPECT_TRUE(got);
  if (got) {
    EXPECT_EQ(event.xkey.keycode, f2);
  }
  pump_->PumpMessages();
  EXPECT_TRUE(sink_.hotkeys.empty());
  XUngrabKey(other_, f2, ShiftMask, DefaultRootWindow(other_));
  XSync(other_, False);
}

TEST_F(PumpTest, OneCombinationPerHotkeyAndReRegisteringMovesIt) {
  const KeyCode f2 = Code(XK_F2), f5 = Code(XK_F5);
  ASSERT_TRUE(pump_->RegisterHotkey(1, kModShift, kVkF2));
  // Another id cannot take a combination we hold.
  EXPECT_FALSE(pump_->RegisterHotkey(2, kModShift, kVkF2));
  // The same id with the same combination keeps it; with a new one it moves there.
  EXPECT_TRUE(pump_->RegisterHotkey(1, kModShift, kVkF2));
  EXPECT_TRUE(pump_->RegisterHotkey(1, kModShift, kVkF5));
  EXPECT_TRUE(OtherCanGrab(f2, ShiftMask));
  EXPECT_FALSE(OtherCanGrab(f5, ShiftMask));
  ASSERT_TRUE(RunTool("xdotool key shift+F2 shift+F5"));
  // Both presses are at the server: one pump delivers whatever they gave.
  pump_->PumpMessages();
  EXPECT_EQ(sink_.hotkeys, std::vector<int32_t>{1});
  // The freed combination is free for another id of ours too.
  EXPECT_TRUE(pump_->RegisterHotkey(2, kModShift, kVkF2));
}

TEST_F(PumpTest, DestroyingThePumpReleasesItsGrabs) {
  const KeyCode p = Code(XK_p);
  ASSERT_TRUE(pump_->RegisterHotkey(2, kModControl, kVkP));
  EXPECT_FALSE(OtherCanGrab(p, ControlMask));
  pump_.reset();
  EXPECT_TRUE(OtherCanGrab(p, ControlMask));
}

TEST_F(PumpTest, HotkeyFollowsItsKeyToANewKeycode) {
  ASSERT_TRUE(pump_->RegisterHotkey(1, kModShift, kVkF2));
  int min_code = 0, max_code = 0, per = 0;
  XDisplayKeycodes(other_, &min_code, &max_code);
  KeySym* map = XGetKeyboardMapping(other_, KeyCode(min_code), max_code - min_code + 1, &per);
  ASSERT_NE(map, nullptr);
  const KeyCode old_code = Code(XK_F2);
  KeyCode free_code = 0;
  for (int k = max_code; k >= min_code && free_code == 0; --k) {
    bool empty = true;
    for (int j = 0; j < per; ++j) empty = empty && map[(k - min_code) * per + j] == NoSymbol;
    if (empty) free_code = KeyCode(k);
  }
  XFree(map);
  ASSERT_NE(free_code, 0);
  // F2 moves to a spare keycode; its old key produces nothing.
  std::vector<KeySym> f2(size_t(per), NoSymbol), none(size_t(per), NoSymbol);
  f2[0] = XK_F2;
  XChangeKeyboardMapping(other_, free_code, per, f2.data(), 1);
  XChangeKeyboardMapping(other_, old_code, per, none.data(), 1);
  XSync(other_, False);
  // The server has sent the mapping notices before answering that sync: one pump reads them.
  pump_->PumpMessages();
  EXPECT_TRUE(OtherCanGrab(old_code, ShiftMask));
  EXPECT_FALSE(OtherCanGrab(free_code, ShiftMask));
  ASSERT_TRUE(RunTool("xdotool key shift+F2"));
  EXPECT_TRUE(PumpUntil([&] { return !sink_.hotkeys.empty(); }));
  // Back as it was.
  XChangeKeyboardMapping(other_, free_code, per, none.data(), 1);
  f2[0] = XK_F2;
  XChangeKeyboardMapping(other_, old_code, per, f2.data(), 1);
  XSync(other_, False);
  pump_->PumpMessages();
  EXPECT_FALSE(OtherCanGrab(old_code, ShiftMask));
}

// Keymap changes elsewhere (a keyboard that takes over, another program lending a key) must not
// leave the hotkey without its grab for a moment: a press then would be lost. Another program
// changes a spare key's mapping and presses the hotkey at once, again and again, while the pump
// handles the notices.
TEST_F(PumpTest, HotkeyPressesRightAfterKeymapChangesAllArrive) {
  ASSERT_TRUE(pump_->RegisterHotkey(1, kModShift, kVkF2));
  int min_code = 0, max_code = 0, per = 0;
  XDisplayKeycodes(other_, &min_code, &max_code);
  KeySym* map = XGetKeyboardMapping(other_, KeyCode(min_code), max_code - min_code + 1, &per);
  ASSERT_NE(map, nullptr);
  KeyCode spare = 0;
  for (int k = max_code; k >= min_code && spare == 0; --k) {
    bool empty = true;
    for (int j = 0; j < per; ++j) empty = empty && map[(k - min_code) * per + j] == NoSymbol;
    if (empty) spare = KeyCode(k);
  }
  XFree(map);
  ASSERT_NE(spare, 0);
  constexpr int kPresses = 40;
  std::atomic<int> sent{0};
  std::thread presser([&] {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L), f2 = XKeysymToKeycode(d, XK_F2);
    for (int i = 0; i < kPresses; ++i) {
      const KeySym sym = i % 2 ? XK_Execute : NoSymbol;
      KeySym syms[2] = {sym, sym};
      XChangeKeyboardMapping(d, spare, 2, syms, 1);
      XSync(d, False);
      // A little later, while the pump may be busy with the notice.
      std::this_thread::sleep_for(std::chrono::microseconds(500 * (i % 8)));
      XTestFakeKeyEvent(d, shift, True, CurrentTime);
      XTestFakeKeyEvent(d, f2, True, CurrentTime);
      XTestFakeKeyEvent(d, f2, False, CurrentTime);
      XTestFakeKeyEvent(d, shift, False, CurrentTime);
      XSync(d, False);
      sent = i + 1;
      // The next change once this press has been seen: one press per notice.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (std::chrono::steady_clock::now() < deadline && pressed_seen_ <= i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (pressed_seen_ <= i) break;  // lost: the pump side reports it
    }
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(d, spare, 2, none, 1);
    XCloseDisplay(d);
  });
  // Each press is at the server before `sent` counts it: once that pump has read everything,
  // a press that is not there is lost.
  bool lost = false;
  int lost_at = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (pressed_seen_ < kPresses && !lost && std::chrono::steady_clock::now() < deadline) {
    const int before = sent;
    pump_->PumpMessages();
    pressed_seen_ = int(sink_.hotkeys.size());
    if (before > pressed_seen_) {
      pump_->PumpMessages();
      pressed_seen_ = int(sink_.hotkeys.size());
      lost = before > pressed_seen_;
      lost_at = before;
    }
    std::this_thread::sleep_for(milliseconds(1));
  }
  pressed_seen_ = kPresses;  // lets the presser end
  presser.join();
  EXPECT_FALSE(lost) << "press " << lost_at << " of " << kPresses << " did not reach the sink";
  if (!lost) {
    EXPECT_EQ(sink_.hotkeys.size(), size_t(kPresses)) << "the presses did not all come";
  }
}

// Timers are compared with a reference timer of the same period that runs alongside: load
// slows both alike, and a tick that must not come has had its chances once the reference has
// ticked a few times.
TEST_F(PumpTest, TimersTickRestartAndStop) {
  auto ticks_of = [&](int32_t id) {
    return std::count(sink_.ticks.begin(), sink_.ticks.end(), id);
  };
  pump_->StartTimer(100, 20);
  pump_->StartTimer(5, 0);  // raised to the minimum period, still ticks
  ASSERT_TRUE(PumpUntil([&] { return ticks_of(100) >= 3 && ticks_of(5) >= 3; }));
  pump_->StopTimer(5);
  // Restarting a running timer leaves one timer with that id: it ticks as often as the
  // reference, not twice as often.
  pump_->StartTimer(100, 30);
  pump_->StartTimer(100, 30);
  pump_->StartTimer(101, 30);
  sink_.ticks.clear();
  ASSERT_TRUE(PumpUntil([&] { return ticks_of(101) >= 10; }));
  EXPECT_EQ(ticks_of(5), 0);
  EXPECT_LE(ticks_of(100), ticks_of(101) + 2);
  EXPECT_GE(ticks_of(100), ticks_of(101) - 2);
  pump_->StopTimer(100);
  pump_->StopTimer(100);
  pump_->StopTimer(42);
  sink_.ticks.clear();
  ASSERT_TRUE(PumpUntil([&] { return ticks_of(101) >= 5; }));
  EXPECT_EQ(ticks_of(100), 0);
  pump_->StopTimer(101);
}

TEST_F(PumpTest, TimerHandlerThatPumpsIsNotReEntered) {
  int depth = 0, deepest = 0, reference = 0;
  sink_.on_timer = [&](int32_t id) {
    if (id == 4) {
      ++reference;
      return;
    }
    ++depth;
    deepest = std::max(deepest, depth);
    if (std::count(sink_.ticks.begin(), sink_.ticks.end(), 3) < 4) {
      // Pumping inside the tick until the reference timer of the same period has ticked a few
      // times: this timer came due as often meanwhile.
      const int until = reference + 3;
      PumpUntil([&] { return reference >= until; });
    }
    --depth;
  };
  pump_->StartTimer(3, 10);
  pump_->StartTimer(4, 10);
  ASSERT_TRUE(
      PumpUntil([&] { return std::count(sink_.ticks.begin(), sink_.ticks.end(), 3) >= 6; }));
  EXPECT_EQ(deepest, 1);
  pump_->StopTimer(3);
  pump_->StopTimer(4);
}

TEST_F(PumpTest, TimerStoppedOrRestartedInsideItsOwnTick) {
  sink_.on_timer = [&](int32_t id) {
    if (id == 1) pump_->StopTimer(1);
    if (id == 2 && sink_.ticks.size() < 10) pump_->StartTimer(2, 10);
  };
  pump_->StartTimer(1, 10);
  pump_->StartTimer(2, 10);
  ASSERT_TRUE(PumpUntil([&] { return sink_.ticks.size() >= 12; }));
  EXPECT_EQ(std::count(sink_.ticks.begin(), sink_.ticks.end(), 1), 1);
  pump_->StopTimer(2);
}

struct HostLog {
  Pump* pump = nullptr;
  std::vector<uint32_t> seen;
  static void OnMessage(void* data, uint32_t message) {
    auto* log = static_cast<HostLog*>(data);
    log->seen.push_back(message);
    // The run posts further messages while it is handled; they come after in order.
    if (message == kMsgRunPlayer) {
      log->pump->PostHostMessage(0x401);
      log->pump->PostHostMessage(kMsgClose);
      log->pump->PostHostMessage(0x402);
    }
  }
};

TEST_F(PumpTest, HostLoopDeliversInOrderAndEndsAfterClose) {
  HostLog log;
  log.pump = pump_.get();
  pump_->PostHostMessage(0x400);
  pump_->PostHostMessage(kMsgRunPlayer);
  pump_->RunHostLoop(&HostLog::OnMessage, &log);
  EXPECT_EQ(log.seen, (std::vector<uint32_t>{0x400, kMsgRunPlayer, 0x401, kMsgClose}));
  // What was posted after the close waits for the next loop.
  log.seen.clear();
  pump_->RunHostLoop(&HostLog::OnMessage, &log);
  EXPECT_EQ(log.seen, std::vector<uint32_t>{0x402});
}

TEST_F(PumpTest, HostLoopWaitsForACloseThatATimerPosts) {
  HostLog log;
  log.pump = pump_.get();
  sink_.on_timer = [&](int32_t) {
    if (sink_.ticks.size() == 3) {
      pump_->StopTimer(9);
      pump_->PostHostMessage(kMsgClose);
    }
  };
  pump_->StartTimer(9, 20);
  pump_->RunHostLoop(&HostLog::OnMessage, &log);
  EXPECT_EQ(sink_.ticks.size(), 3u);
  EXPECT_EQ(log.seen, std::vector<uint32_t>{kMsgClose});
}

TEST_F(PumpTest, HostLoopWithNothingThatCouldPostReturns) {
  HostLog log;
  log.pump = pump_.get();
  pump_->RunHostLoop(&HostLog::OnMessage, &log);
  EXPECT_TRUE(log.seen.empty());
}

}  // namespace
}  // namespace runvex::platform::x11
