// The message pump: Fl::wait serves X events, timers, hotkeys (root-window key grabs) and the
// host loop's posted messages together.
#pragma once

#include <cstdint>

#include "platform/desktop.h"
#include "platform/x11/connection.h"
#include "platform/x11/keymap.h"

namespace runvex::platform::x11 {

class Pump {
 public:
  Pump(Connection& x, Keymap& keymap);
  ~Pump();

  void SetMessageSink(MessageSink* sink);
  void PumpMessages();
  void PostHostMessage(uint32_t message);
  void RunHostLoop(void (*on_message)(void* data, uint32_t message), void* data);
  bool RegisterHotkey(int32_t id, uint32_t modifiers, uint32_t vk);
  void UnregisterHotkey(int32_t id);
  void StartTimer(int32_t id, uint32_t period_ms);
  void StopTimer(int32_t id);

 private:
  Connection& x_;
  Keymap& keymap_;
};

}  // namespace runvex::platform::x11
