// The message pump: the hidden host dialog (resource 102) that messages are posted to, its
// modal loop, hotkeys (RegisterHotKey) and timers (SetTimer) on it, delivered to the sink.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/desktop.h"

struct HWND__;

namespace runvex::platform::win32 {

class Pump {
 public:
  Pump();
  ~Pump();
  Pump(const Pump&) = delete;
  Pump& operator=(const Pump&) = delete;

  void SetMessageSink(MessageSink* sink) { sink_ = sink; }
  void PumpMessages();
  /// Waits for a hotkey message, at most `ms`; the milliseconds left when one came.
  uint32_t SleepUntilStop(uint32_t ms);
  void PostHostMessage(uint32_t message);
  void RunHostLoop(void (*on_message)(void* data, uint32_t message), void* data);
  bool RegisterHotkey(int32_t id, uint32_t modifiers, uint32_t vk);
  void UnregisterHotkey(int32_t id);
  void StartTimer(int32_t id, uint32_t period_ms);
  void StopTimer(int32_t id);

  HWND__* host() const { return host_; }
  /// A hotkey (WM_HOTKEY) or timer (WM_TIMER) message for the sink.
  void Deliver(uint32_t message, int32_t id);

 private:
  // Takes one message from the queue: hotkeys and timers go to the sink, host messages to
  // posted_, the rest to their window.
  void Handle(const void* msg);

  HWND__* host_ = nullptr;
  MessageSink* sink_ = nullptr;
  std::deque<uint32_t> posted_;
};

}  // namespace runvex::platform::win32
