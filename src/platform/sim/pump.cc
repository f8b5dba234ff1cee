#include "platform/sim/pump.h"

#include <algorithm>

namespace runvex::platform::sim {
namespace {

// USER_TIMER_MINIMUM: shorter timer periods are raised to it.
constexpr int64_t kMinTimerPeriodUs = 10'000;

// A handler may pump again (a modal loop inside a handler); deeper nesting than this is a
// handler pumping from every tick, which would otherwise recurse without end.
constexpr int kMaxPumpDepth = 8;

// Package hotkey flags (1 Shift, 2 Ctrl, 4 Alt) as RegisterHotKey modifiers.
uint32_t ModifiersOfFlags(uint32_t flags) {
  return ((flags & 1) ? kModShift : 0) | ((flags & 2) ? kModControl : 0) |
         ((flags & 4) ? kModAlt : 0);
}

}  // namespace

int64_t TimerPeriodUs(uint32_t period_ms) {
  return std::max(MsToUs(period_ms), kMinTimerPeriodUs);
}

Pump::Pump(const VirtualClock& clock, TraceWriter& trace, const Scenario& scenario)
    : clock_(clock), trace_(trace), presses_(scenario.hotkeys), taken_(scenario.taken_hotkeys) {
  std::stable_sort(presses_.begin(), presses_.end(),
                   [](const Scenario::Hotkey& a, const Scenario::Hotkey& b) { return a.at < b.at; });
  UpdateDue();
}

void Pump::UpdateDue() {
  int64_t due = INT64_MAX;
  if (next_press_ < presses_.size()) due = MsToUs(presses_[next_press_].at);
  for (const Timer& t : timers_) due = std::min(due, t.due_us);
  next_due_us_ = due;
}

bool Pump::IsHotkeyRegistered(int32_t id) const {
  return std::any_of(hotkeys_.begin(), hotkeys_.end(),
                     [id](const RegisteredHotkey& h) { return h.id == id; });
}

bool Pump::IsTimerRunning(int32_t id) const {
  return std::any_of(timers_.begin(), timers_.end(), [id](const Timer& x) { return x.id == id; });
}

// Delivers, in time order, every hotkey press and timer tick due by now. Each delivery either
// consumes a press or moves a timer past now, so the loop ends even when a handler sleeps.
void Pump::Deliver() {
  const int64_t now = clock_.us();
  for (;;) {
    int kind = 0;
    int64_t best = INT64_MAX;
    size_t timer_index = 0;
    if (next_press_ < presses_.size() && MsToUs(presses_[next_press_].at) <= now) {
      kind = 1;
      best = MsToUs(presses_[next_press_].at);
    }
    for (size_t i = 0; i < timers_.size(); ++i) {
      if (timers_[i].due_us <= now && (kind == 0 || timers_[i].due_us < best)) {
        kind = 2;
        best = timers_[i].due_us;
        timer_index = i;
      }
    }
    if (kind == 0) break;
    if (kind == 1) {
      const int32_t id = presses_[next_press_].stop ? 1 : 2;
      ++next_press_;
      UpdateDue();
      // A press of a combination nobody registered reaches no window.
      if (sink_ && IsHotkeyRegistered(id)) sink_->OnHotkey(id);
    } else {
      Timer& t = timers_[timer_index];
      const int32_t id = t.id;
      t.due_us += ((now - t.due_us) / t.period_us + 1) * t.period_us;
      UpdateDue();
      if (sink_) sink_->OnTimer(id);
    }
  }
}

void Pump::PumpMessages() {
  if (stop_flag_ && !stop_delivered_ && stop_flag_->load() != 0 && sink_) {
    stop_delivered_ = true;
    sink_->OnHotkey(1);
  }
  if (clock_.us() < next_due_us_ || depth_ >= kMaxPumpDepth) return;
  ++depth_;
  Deliver();
  --depth_;
}

void Pump::RunHostLoop(void (*on_message)(void* data, uint32_t message), void* data) {
  while (!posted_.empty()) {
    PumpMessages();
    const uint32_t message = posted_.front();
    posted_.pop_front();
    if (on_message) on_message(data, message);
    if (message == kMsgClose) return;
  }
}

bool Pump::RegisterHotkey(int32_t id, uint32_t modifiers, uint32_t vk) {
  const uint32_t mods = modifiers & (kModAlt | kModControl | kModShift);
  bool ok = true;
  for (const auto& [taken_vk, flags] : taken_) {
    if (taken_vk == vk && ModifiersOfFlags(flags) == mods) ok = false;
  }
  for (const RegisteredHotkey& h : hotkeys_) {
    if (h.id != id && h.vk == vk && (h.modifiers & 7) == mods) ok = false;
  }
  if (ok) {
    std::erase_if(hotkeys_, [id](const RegisteredHotkey& h) { return h.id == id; });
    hotkeys_.push_back(RegisteredHotkey{id, modifiers, vk});
  }
  if (trace_.active()) {
    TraceWriter::Record r = trace_.Begin("hotkey");
    r["id"] = id;
    r["vk"] = vk;
    r["mods"] = modifiers;
    r["ok"] = ok;
    trace_.Write(r);
  }
  return ok;
}

void Pump::UnregisterHotkey(int32_t id) {
  std::erase_if(hotkeys_, [id](const RegisteredHotkey& h) { return h.id == id; });
}

void Pump::StartTimer(int32_t id, uint32_t period_ms) {
  StopTimer(id);
  const int64_t period = TimerPeriodUs(period_ms);
  timers_.push_back(Timer{id, period, clock_.us() + period});
  UpdateDue();
}

void Pump::StopTimer(int32_t id) {
  std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
  UpdateDue();
}

void Pump::EndHotkeysAndTimers() {
  hotkeys_.clear();
  timers_.clear();
  UpdateDue();
}

}  // namespace runvex::platform::sim
