// Delivery of scheduled happenings: the scenario's hotkey presses and the player's timer ticks
// reach the message sink in time order at the first pump after the clock has passed them, never
// while the player merely sleeps. Messages posted to the host go to the host loop.
#pragma once

#include <atomic>

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "platform/desktop.h"
#include "platform/sim/clock.h"
#include "platform/sim/scenario.h"
#include "platform/sim/trace.h"

namespace runvex::platform::sim {

struct Timer {
  int32_t id;
  int64_t period_us;
  int64_t due_us;
};

/// A timer period in µs: USER_TIMER_MINIMUM (10 ms) at least, as on Windows.
int64_t TimerPeriodUs(uint32_t period_ms);

class Pump {
 public:
  Pump(const VirtualClock& clock, TraceWriter& trace, const Scenario& scenario);
  Pump(const Pump&) = delete;
  Pump& operator=(const Pump&) = delete;

  void SetMessageSink(MessageSink* sink) { sink_ = sink; }
  /// A flag another part of the process sets (a termination signal's handler): once it is
  /// nonzero, the next pump delivers the stop hotkey's message, once, whether or not the hotkey
  /// is registered, as the X desktop does for a termination signal. Null: none.
  void SetStopFlag(const std::atomic<int>* flag) { stop_flag_ = flag; }
  /// Delivers what is due. A handler may pump again, to a small depth.
  void PumpMessages();
  void PostHostMessage(uint32_t message) { posted_.push_back(message); }
  /// Returns as well when the queue runs dry before kMsgClose, where a real loop would wait
  /// for ever.
  void RunHostLoop(void (*on_message)(void* data, uint32_t message), void* data);
  /// Fails for a combination the scenario says another program holds, or another id of ours
  /// has; traced either way. Registering an id again replaces its combination.
  bool RegisterHotkey(int32_t id, uint32_t modifiers, uint32_t vk);
  void UnregisterHotkey(int32_t id);
  /// A pump delivers at most one tick per timer; periods missed in between are skipped.
  void StartTimer(int32_t id, uint32_t period_ms);
  void StopTimer(int32_t id);
  /// Ends every registered hotkey and running timer (their window is gone).
  void EndHotkeysAndTimers();

  bool IsHotkeyRegistered(int32_t id) const;
  bool IsTimerRunning(int32_t id) const;

 private:
  struct RegisteredHotkey {
    int32_t id;
    uint32_t modifiers;
    uint32_t vk;
  };
  void UpdateDue();
  void Deliver();

  const VirtualClock& clock_;
  TraceWriter& trace_;
  std::vector<Scenario::Hotkey> presses_;  // sorted by time
  std::vector<std::pair<uint32_t, uint32_t>> taken_;
  MessageSink* sink_ = nullptr;
  const std::atomic<int>* stop_flag_ = nullptr;
  bool stop_delivered_ = false;
  std::deque<uint32_t> posted_;
  std::vector<RegisteredHotkey> hotkeys_;
  std::vector<Timer> timers_;
  size_t next_press_ = 0;  // into presses_
  int64_t next_due_us_ = INT64_MAX;
  int depth_ = 0;
};

}  // namespace runvex::platform::sim
