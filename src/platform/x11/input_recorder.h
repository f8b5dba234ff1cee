// The real input of the whole X desktop, as the RECORD extension reports it (no polling): key,
// button and pointer events in the order the server took them, keys translated to virtual-key
// codes and to the characters they type on the keyboard mapping of that moment (bindings that
// clients change while typing, as xdotool does for characters without a key, are followed).
// While recording, a small always-on-top indicator shows in a corner; it takes no input, so
// nothing done on the desktop ever reaches it or is changed by it.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/observed_input.h"

namespace runvex::platform::x11 {

class InputRecorder {
 public:
  /// Catches SIGINT, SIGTERM and SIGHUP for Run, opens the display and checks for the RECORD
  /// extension; null with the reason in one line.
  static std::unique_ptr<InputRecorder> Open(std::string& error);
  ~InputRecorder();
  InputRecorder(const InputRecorder&) = delete;
  InputRecorder& operator=(const InputRecorder&) = delete;

  enum class End { kStopped, kSignal, kFailed };
  /// Waits `delay_ms` (a termination signal ends the wait and the recording before it starts),
  /// then records, handing every input to `on_input` until it returns false or SIGINT, SIGTERM
  /// or SIGHUP comes. kFailed with the reason when recording cannot start.
  End Run(uint32_t delay_ms, const std::function<bool(const base::ObservedInput&)>& on_input, std::string& error);
  /// The time of the last input handed over (the server's millisecond clock).
  uint32_t last_time() const { return last_time_; }

 private:
  InputRecorder() = default;
  static void OnData(XPointer self, XRecordInterceptData* data);
  void Handle(XRecordInterceptData* data);
  void ChangeMapping(const uint8_t* request, size_t length, bool swapped);
  KeySym Sym(unsigned keycode, int level) const;
  void ShowIndicator();
  void HandleIndicatorEvents();
  // Waits until one of the connections or the signal pipe has something, at most `ms` (-1: no
  // limit); false when a signal came.
  bool WaitForInput(int ms);

  Display* control_ = nullptr;  // requests, the indicator
  Display* data_ = nullptr;     // the recorded data alone, as RECORD requires
  XRecordContext context_ = 0;
  Window indicator_ = 0;
  GC gc_ = nullptr;
  bool started_ = false;
  bool ended_ = false;
  bool stop_ = false;
  uint32_t last_time_ = 0;
  std::function<bool(const base::ObservedInput&)> on_input_;
  // The keysyms of each keycode, as the keyboard mapping holds them now.
  std::array<std::vector<KeySym>, 256> syms_;
  std::array<bool, 256> down_{};
  bool caps_lock_ = false;
};

}  // namespace runvex::platform::x11
