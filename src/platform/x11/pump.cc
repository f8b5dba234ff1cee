// UNIMPLEMENTED skeleton: replaced by the real component.
#include "platform/x11/pump.h"

namespace runvex::platform::x11 {

Pump::Pump(Connection& x, Keymap& keymap) : x_(x), keymap_(keymap) {}
Pump::~Pump() {}
void Pump::SetMessageSink(MessageSink* sink) {  }
void Pump::PumpMessages() {  }
void Pump::PostHostMessage(uint32_t message) {  }
void Pump::RunHostLoop(void (*on_message)(void* data, uint32_t message), void* data) {  }
bool Pump::RegisterHotkey(int32_t id, uint32_t modifiers, uint32_t vk) { return false; }
void Pump::UnregisterHotkey(int32_t id) {  }
void Pump::StartTimer(int32_t id, uint32_t period_ms) {  }
void Pump::StopTimer(int32_t id) {  }

}  // namespace runvex::platform::x11
