// Delivery of hotkeys and timers in virtual time, hotkey registration, and the host loop.
#include "platform/sim/pump.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/sim_test_util.h"

namespace runvex::platform::sim {
namespace {

using nlohmann::json;
using testing::Parse;
using testing::RecordingSink;

class SimMessagesTest : public ::testing::Test {
 protected:
  void Start(const std::string& scenario) {
    const Scenario s = Parse(scenario);
    clock_ = std::make_unique<VirtualClock>(s);
    trace_ = std::make_unique<TraceWriter>(*clock_);
    d_ = std::make_unique<Pump>(*clock_, *trace_, s);
    sink_.clock = clock_.get();
    d_->SetMessageSink(&sink_);
  }
  std::vector<std::string> Take() { return std::exchange(sink_.events, {}); }

  std::unique_ptr<VirtualClock> clock_;
  std::unique_ptr<TraceWriter> trace_;
  std::unique_ptr<Pump> d_;
  RecordingSink sink_;
};

TEST_F(SimMessagesTest, HotkeysArriveAtTheFirstPumpAfterTheirTime) {
  Start(R"({"hotkeys": [{"at": 500, "hotkey": "pause"}, {"at": 500, "hotkey": "stop"},
                        {"at": 200, "hotkey": "pause"}]})");
  ASSERT_TRUE(d_->RegisterHotkey(1, kModShift, 113));
  ASSERT_TRUE(d_->RegisterHotkey(2, kModControl, 'P'));
  clock_->Sleep(199);
  d_->PumpMessages();
  EXPECT_TRUE(Take().empty());
  clock_->Sleep(1);
  EXPECT_TRUE(Take().empty());  // sleeping alone delivers nothing
  d_->PumpMessages();
  EXPECT_EQ(Take(), (std::vector<std::string>{"hotkey 2 @200"}));
  clock_->Sleep(1000);
  d_->PumpMessages();
  EXPECT_EQ(Take(), (std::vector<std::string>{"hotkey 2 @1200", "hotkey 1 @1200"}));
  d_->PumpMessages();
  EXPECT_TRUE(Take().empty());
}

TEST_F(SimMessagesTest, UnregisteredHotkeysReachNobody) {
  Start(R"({"hotkeys": [{"at": 100, "hotkey": "stop"}, {"at": 200, "hotkey": "stop"}]})");
  clock_->Sleep(100);
  d_->PumpMessages();  // not registered yet: the press is lost
  ASSERT_TRUE(d_->RegisterHotkey(1, kModShift, 113));
  clock_->Sleep(100);
  d_->PumpMessages();
  EXPECT_EQ(Take(), (std::vector<std::string>{"hotkey 1 @200"}));
}

TEST_F(SimMessagesTest, RegistrationFailsForCombinationsOthersHold) {
  // Package flags: 1 Shift, 2 Ctrl, 4 Alt; registration modifiers: 4 Shift, 2 Ctrl, 1 Alt.
  Start(R"({"taken_hotkeys": [[113, 1], [80, 6]]})");
  trace_->Keep(true);
  EXPECT_FALSE(d_->RegisterHotkey(1, kModShift, 113));
  EXPECT_FALSE(d_->IsHotkeyRegistered(1));
  EXPECT_TRUE(d_->RegisterHotkey(1, kModAlt, 113));
  EXPECT_FALSE(d_->RegisterHotkey(2, kModControl | kModAlt, 'P'));
  EXPECT_TRUE(d_->RegisterHotkey(2, kModControl, 'P'));
  EXPECT_TRUE(d_->IsHotkeyRegistered(2));
  // One combination cannot be held twice.
  EXPECT_FALSE(d_->RegisterHotkey(3, kModControl, 'P'));
  d_->UnregisterHotkey(2);
  EXPECT_FALSE(d_->IsHotkeyRegistered(2));
  EXPECT_TRUE(d_->RegisterHotkey(3, kModControl, 'P'));

  std::vector<bool> oks;
  for (const json& j : trace_->kept()) oks.push_back(j["ok"]);
  EXPECT_EQ(oks, (std::vector<bool>{false, true, false, true, false, true}));
}

TEST_F(SimMessagesTest, TimersTickOncePerPumpInTimeOrderWithHotkeys) {
  Start(R"({"hotkeys": [{"at": 1100, "hotkey": "stop"}]})");
  ASSERT_TRUE(d_->RegisterHotkey(1, kModShift, 113));
  d_->StartTimer(100, 500);
  d_->StartTimer(7, 400);
  clock_->Sleep(499);
  d_->PumpMessages();
  EXPECT_EQ(Take(), (std::vector<std::string>{"timer 7 @499"}));
  clock_->Sleep(1);
  d_->PumpMessages();
  EXPECT_EQ(Take(), (std::vector<std::string>{"timer 100 @500"}));
  // Long after: one catch-up tick each, in order of their due times (7 due at 800, hotkey at
  // 1100, 100 due at 1000).
  clock_->Sleep(1500);
  d_->PumpMessages();
  EXPECT_EQ(Take(), (std::vector<std::string>{"timer 7 @2000", "timer 100 @2000",
                                              "hotkey 1 @2000"}));
  d_->PumpMessages();
  EXPECT_TRUE(Take().empty());
  // The missed periods are skipped, the rhythm kept: 7 next at 2400, 100 at 2500.
  clock_->Sleep(400);
  d_->PumpMessages();
  EXPECT_EQ(Take(), (std::vector<std::string>{"timer 7 @2400"}));
  d_->StopTimer(100);
  clock_->Sleep(100);
  d_->PumpMessages();
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(d_->IsTimerRunning(100));
  EXPECT_TRUE(d_->IsTimerRunning(7));
}

// USER_TIMER_MINIMUM: a period of 0 (or anything under 10 ms) ticks every 10 ms, and never
// divides the catch-up arithmetic by zero.
TEST_F(SimMessagesTest, ShortTimerPeriodsAreRaisedToTenMilliseconds) {
  Start("{}");
  d_->StartTimer(1, 0);
  d_->StartTimer(2, 3);
  clock_->Sleep(9);
  d_->PumpMessages();
  EXPECT_TRUE(Take().empty());
  clock_->Sleep(1);
  d_->PumpMessages();
  EXPECT_EQ(Take(), (std::vector<std::string>{"timer 1 @10", "timer 2 @10"}));
  clock_->Sleep(25);
  d_->PumpMessages();
  EXPECT_EQ(Take(), (std::vector<std::string>{"timer 1 @35", "timer 2 @35"}));
}

// A handler that sleeps longer than the timer's period must not keep one pump busy for ever.
TEST_F(SimMessagesTest, APumpEndsEvenWhenHandlersSleep) {
  struct SleepySink : MessageSink {
    VirtualClock* clock;
    Pump* d;
    int ticks = 0;
    void OnHotkey(int32_t) override {}
    void OnTimer(int32_t) override {
      ++ticks;
      clock->Sleep(1000);
      d->PumpMessages();
    }
  } sink;
  Start("{}");
  sink.clock = clock_.get();
  sink.d = d_.get();
  d_->SetMessageSink(&sink);
  d_->StartTimer(1, 10);
  clock_->Sleep(10);
  d_->PumpMessages();
  EXPECT_GE(sink.ticks, 1);
  EXPECT_LE(sink.ticks, 200);
}

TEST_F(SimMessagesTest, HostLoopDeliversPostedMessagesUntilClose) {
  Start("{}");
  struct Loop {
    Pump* d;
    std::vector<uint32_t> seen;
  } loop{d_.get(), {}};
  d_->PostHostMessage(kMsgRunPlayer);
  d_->RunHostLoop(
      [](void* data, uint32_t message) {
        auto* l = static_cast<Loop*>(data);
        l->seen.push_back(message);
        if (message == kMsgRunPlayer) {
          l->d->PostHostMessage(0x400);
          l->d->PostHostMessage(kMsgClose);
          l->d->PostHostMessage(0x401);
          l->seen.push_back(1);  // marks the end of this handler
        }
      },
      &loop);
  EXPECT_EQ(loop.seen, (std::vector<uint32_t>{kMsgRunPlayer, 1, 0x400, kMsgClose}));

  // With nothing posted the loop returns instead of waiting for ever.
  VirtualClock idle_clock{Scenario{}};
  TraceWriter idle_trace(idle_clock);
  Pump idle(idle_clock, idle_trace, Scenario{});
  idle.RunHostLoop([](void*, uint32_t) { FAIL(); }, nullptr);
}

}  // namespace
}  // namespace runvex::platform::sim
