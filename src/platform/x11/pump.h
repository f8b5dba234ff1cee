// The message pump: Fl::wait serves X events, timers, hotkeys (root-window key grabs) and the
// host loop's posted messages together.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop.h"
#include "platform/x11/connection.h"
#include "platform/x11/keymap.h"

namespace runvex::platform::x11 {

class Pump {
 public:
  Pump(Connection& x, Keymap& keymap);
  ~Pump();
  Pump(const Pump&) = delete;
  Pump& operator=(const Pump&) = delete;

  /// Where hotkeys and timer ticks go; null drops them.
  void SetMessageSink(MessageSink* sink);
  /// Dispatches every X event the server has sent so far and every due timer, without blocking.
  void PumpMessages();
  void PostHostMessage(uint32_t message);
  /// Calls `on_message` for each posted message in order, kMsgClose included, and returns after
  /// kMsgClose. With the queue empty it waits for events; it returns when the queue is empty and
  /// nothing is left that could post (no timer, no hotkey, no window).
  void RunHostLoop(void (*on_message)(void* data, uint32_t message), void* data);
  /// Grabs the key on the root window (with the Caps Lock and Num Lock variants). False when the
  /// key has no keycode, another program holds the combination (still after a moment's retries:
  /// a player that has just ended may hold it until the server has seen it go), or another id
  /// of ours has it;
  /// nothing stays grabbed then. Registering an id again replaces its combination.
  bool RegisterHotkey(int32_t id, uint32_t modifiers, uint32_t vk);
  void UnregisterHotkey(int32_t id);
  /// Starts timer `id` (restarts it when running); periods below 10 ms are raised to 10 ms.
  void StartTimer(int32_t id, uint32_t period_ms);
  void StopTimer(int32_t id);
  /// The stop hotkey's message without its key (a termination signal): to the sink now, or to
  /// the next sink set when none listens.
  void DeliverStop();
  /// Sleeps up to `ms` on the X connection and `signal_fd` (-1: none), dispatching nothing, and
  /// returns early, with the milliseconds left (at least 1), once the stop hotkey's press has
  /// arrived or `signal_fd` has something to read; 0 after the whole time.
  uint32_t SleepUntilStop(uint32_t ms, int signal_fd);

 private:

  struct Hotkey {
    int32_t id = 0;
    uint32_t vk = 0;
    uint32_t modifiers = 0;
    KeyCode keycode = 0;  // 0 while the keyboard has no key for it (after a mapping change)
    unsigned int mask = 0;
  };
  struct Timer {
    Pump* pump = nullptr;
    int32_t id = 0;
    double period_s = 0;
    bool ticking = false;  // inside its own OnTimer
    bool stopped = false;  // stopped while ticking: freed when the tick returns
  };

  static void OnTimeout(void* data);
  bool OnEvent(XEvent& event);
  /// The hotkey a key event reports, if any; `ours` tells whether its key is one of ours.
  std::optional<int32_t> PressedHotkey(const XEvent& event, bool* ours) const;
  /// Whether the stop hotkey's press waits in Xlib's queue (after reading what the socket holds).
  bool StopQueued();
  void ReadModifierMasks();
  unsigned int MaskOf(uint32_t modifiers) const;
  bool Grab(KeyCode keycode, unsigned int mask);
  /// Grab, tried again for a moment while another client holds the combination.
  bool GrabSoon(KeyCode keycode, unsigned int mask);
  void Ungrab(KeyCode keycode, unsigned int mask);
  void OnMappingChanged(XMappingEvent& event);

  Connection& x_;
  Keymap& keymap_;
  MessageSink* sink_ = nullptr;
  bool stop_pending_ = false;  // a stop came while no sink listened
  std::deque<uint32_t> posted_;
  std::vector<Hotkey> hotkeys_;
  std::map<int32_t, Timer*> timers_;
  unsigned int alt_mask_ = Mod1Mask;
  unsigned int num_lock_mask_ = Mod2Mask;
  int filter_id_ = 0;
};

}  // namespace runvex::platform::x11
