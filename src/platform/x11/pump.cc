#include "platform/x11/pump.h"

#include <FL/Fl.H>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace runvex::platform::x11 {
namespace {

// USER_TIMER_MINIMUM: shorter periods are raised to it.
constexpr uint32_t kMinTimerPeriodMs = 10;
// How long the host loop sleeps in one Fl::wait while its queue is empty.
constexpr double kHostLoopSliceS = 0.25;

// The modifier bits a hotkey is compared on; the pointer buttons never count.
constexpr unsigned int kModifierBits =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

// The progress window's stop hotkey, which a termination signal stands for.
constexpr int32_t kStopHotkeyId = 1;

}  // namespace

void Pump::DeliverStop() {
  if (sink_ == nullptr) {
    stop_pending_ = true;
    return;
  }
  stop_pending_ = false;
  sink_->OnHotkey(kStopHotkeyId);
}

Pump::Pump(Connection& x, Keymap& keymap)
    : x_(x), keymap_(keymap) {
  ReadModifierMasks();
  filter_id_ = x_.AddEventFilter([this](XEvent& event) { return OnEvent(event); });
}

Pump::~Pump() {
  x_.RemoveEventFilter(filter_id_);
  for (const Hotkey& h : hotkeys_) Ungrab(h.keycode, h.mask);
  hotkeys_.clear();
  for (auto& [id, timer] : timers_) {
    Fl::remove_timeout(&Pump::OnTimeout, timer);
    if (timer->ticking) {
      timer->stopped = true;  // the tick in progress frees it
      timer->pump = nullptr;
    } else {
      delete timer;
    }
  }
  timers_.clear();
  if (x_.display()) XFlush(x_.display());
}

void Pump::SetMessageSink(MessageSink* sink) {
  sink_ = sink;
  if (sink_ && stop_pending_) DeliverStop();
}

void Pump::PumpMessages() {
  Display* display = x_.display();
  if (display == nullptr) return;
  // A round trip reads in every event the server sent before it (a hotkey pressed just now among
  // them), so the dispatch below sees them; Fl::check alone would only look at the socket.
  XSync(display, False);
  Fl::check();
}

void Pump::PostHostMessage(uint32_t message) { posted_.push_back(message); }

void Pump::RunHostLoop(void (*on_message)(void* data, uint32_t message), void* data) {
  for (;;) {
    if (posted_.empty()) {
      // Only a timer tick, a hotkey or a window's callback could post now; without any of them
      // the loop would wait for ever.
      if (timers_.empty() && hotkeys_.empty() && Fl::first_window() == nullptr) return;
      Fl::wait(kHostLoopSliceS);
      continue;
    }
    PumpMessages();
    if (posted_.empty()) continue;
    const uint32_t message = posted_.front();
    posted_.pop_front();
    if (on_message) on_message(data, message);
    if (message == kMsgClose) return;
  }
}

void Pump::ReadModifierMasks() {
  Display* display = x_.display();
  if (display == nullptr) return;
  unsigned int alt = 0, num_lock = 0;
  if (XModifierKeymap* map = XGetModifierMapping(display)) {
    // Shift, Lock and Control (0 to 2) are fixed; Alt and Num Lock sit on one of Mod1 to Mod5.
    for (int modifier = 3; modifier < 8; ++modifier) {
      for (int i = 0; i < map->max_keypermod; ++i) {
        const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
        if (code == 0) continue;
        for (int level = 0; level < 2; ++level) {
          const KeySym sym = XkbKeycodeToKeysym(display, code, 0, level);
          if (sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L || sym == XK_Meta_R) {
            if (alt == 0) alt = 1u << modifier;
          } else if (sym == XK_Num_Lock) {
            if (num_lock == 0) num_lock = 1u << modifier;
          }
        }
      }
    }
    XFreeModifiermap(map);
  }
  alt_mask_ = alt ? alt : Mod1Mask;
  num_lock_mask_ = num_lock;  // 0: the keyboard has no Num Lock, so no variant for it
}

unsigned int Pump::MaskOf(uint32_t modifiers) const {
  unsigned int mask = 0;
  if (modifiers & kModShift) mask |= ShiftMask;
  if (modifiers & kModControl) mask |= ControlMask;
  if (modifiers & kModAlt) mask |= alt_mask_;
  return mask;
}

bool Pump::Grab(KeyCode keycode, unsigned int mask) {
  Display* display = x_.display();
  if (display == nullptr || keycode == 0) return false;
  const unsigned int variants[] = {0, LockMask, num_lock_mask_, LockMask | num_lock_mask_};
  ReplyTrap trap(display);
  for (unsigned int v : variants) {
    XGrabKey(display, keycode, mask | v, x_.root(), False, GrabModeAsync, GrabModeAsync);
  }
  XSync(display, False);  // the one round trip that brings the grabs' errors
  // BadAccess: another client holds the combination (or one of its variants). Release the
  // variants we did get; ungrabbing leaves other clients' grabs alone.
  if (trap.error_code() == 0) return true;
  Ungrab(keycode, mask);
  return false;
}

bool Pump::GrabSoon(KeyCode keycode, unsigned int mask) {
  // A player that has just ended may hold the combination a moment longer: the server lets go
  // of a client's grabs only once it has handled the client's end. So a combination counts as
  // another program's only when it stays taken this long.
  constexpr auto kRetryFor = std::chrono::milliseconds(1500);
  constexpr auto kRetryEvery = std::chrono::milliseconds(25);
  const auto deadline = std::chrono::steady_clock::now() + kRetryFor;
  for (;;) {
    if (Grab(keycode, mask)) return true;
    if (x_.display() == nullptr || keycode == 0 || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kRetryEvery);
  }
}

void Pump::Ungrab(KeyCode keycode, unsigned int mask) {
  Display* display = x_.display();
  if (display == nullptr || keycode == 0) return;
  const unsigned int variants[] = {0, LockMask, num_lock_mask_, LockMask | num_lock_mask_};
  // A key and modifiers that could be grabbed can always be let go of (another client's grab
  // stays as it is): no error to trap. The one round trip makes the key another program's to
  // take once this returns.
  for (unsigned int v : variants) XUngrabKey(display, keycode, mask | v, x_.root());
  XSync(display, False);
}

bool Pump::RegisterHotkey(int32_t id, uint32_t modifiers, uint32_t vk) {
  const KeyCode keycode = keymap_.KeycodeForVk(vk);
  if (keycode == 0) return false;
  const unsigned int mask = MaskOf(modifiers);
  auto same = hotkeys_.end();
  for (auto it = hotkeys_.begin(); it != hotkeys_.end(); ++it) {
    if (it->id == id) {
      same = it;
    } else if (it->keycode == keycode && it->mask == mask) {
      return false;  // another hotkey of ours has the combination
    }
  }
  const Hotkey hotkey{id, vk, modifiers, keycode, mask};
  if (same != hotkeys_.end() && same->keycode == keycode && same->mask == mask) {
    *same = hotkey;  // already grabbed
    return true;
  }
  if (!GrabSoon(keycode, mask)) return false;
  if (same != hotkeys_.end()) {
    Ungrab(same->keycode, same->mask);
    *same = hotkey;
  } else {
    hotkeys_.push_back(hotkey);
  }
  return true;
}

void Pump::UnregisterHotkey(int32_t id) {
  auto it =
      std::find_if(hotkeys_.begin(), hotkeys_.end(), [id](const Hotkey& h) { return h.id == id; });
  if (it == hotkeys_.end()) return;
  Ungrab(it->keycode, it->mask);
  hotkeys_.erase(it);
}

void Pump::OnMappingChanged(XMappingEvent& event) {
  // Xlib's keysym cache first, then the keymap, which the new keycodes come from. A key that
  // is no longer on the keyboard (or whose combination someone else took meanwhile) stays
  // registered without a grab, as a hotkey that is never pressed.
  XRefreshKeyboardMapping(&event);
  const unsigned int old_num_lock = num_lock_mask_;
  keymap_.Refresh();
  ReadModifierMasks();
  Display* display = x_.display();
  for (Hotkey& h : hotkeys_) {
    const KeyCode keycode = keymap_.KeycodeForVk(h.vk);
    const unsigned int mask = MaskOf(h.modifiers);
    // Most changes leave the key where it is (another keyboard taking over, a key lent to a
    // character): the grab stays. A press while it was away would be lost, and one often
    // comes with the very key event that made the change.
    if (h.keycode != 0 && keycode == h.keycode && mask == h.mask &&
        num_lock_mask_ == old_num_lock)
      continue;
    // Taken at its new place before the old one is let go of, so that it is never away.
    const bool grabbed = Grab(keycode, mask);
    if (h.keycode != 0 && display != nullptr) {
      const unsigned int kept[] = {mask, mask | LockMask, mask | num_lock_mask_,
                                   mask | LockMask | num_lock_mask_};
      const unsigned int old_variants[] = {h.mask, h.mask | LockMask, h.mask | old_num_lock,
                                           h.mask | LockMask | old_num_lock};
      ErrorTrap trap(display);
      for (unsigned int v : old_variants) {
        const bool still_ours = grabbed && h.keycode == keycode &&
                                std::find(std::begin(kept), std::end(kept), v) != std::end(kept);
        if (!still_ours) XUngrabKey(display, h.keycode, v, x_.root());
      }
    }
    h.keycode = grabbed ? keycode : 0;
    h.mask = mask;
  }
}

std::optional<int32_t> Pump::PressedHotkey(const XEvent& event, bool* ours) const {
  *ours = false;
  if (event.type != KeyPress && event.type != KeyRelease) return std::nullopt;
  // Our grabs report to the root window; nothing else of ours listens for keys there.
  if (event.xkey.window != x_.root()) return std::nullopt;
  const unsigned int state = event.xkey.state & kModifierBits & ~(LockMask | num_lock_mask_);
  std::optional<int32_t> pressed;
  for (const Hotkey& h : hotkeys_) {
    if (h.keycode == 0 || h.keycode != event.xkey.keycode) continue;
    *ours = true;
    if (event.type == KeyPress && !pressed && state == h.mask) pressed = h.id;
  }
  return pressed;
}

bool Pump::OnEvent(XEvent& event) {
  if (event.type == MappingNotify) {
    if (event.xmapping.request == MappingKeyboard || event.xmapping.request == MappingModifier) {
      OnMappingChanged(event.xmapping);
    }
    return false;  // others keep their own view of the keyboard up to date too
  }
  bool ours = false;
  const std::optional<int32_t> pressed = PressedHotkey(event, &ours);
  // The sink is called after the scan: its handler may register or unregister hotkeys.
  if (pressed && sink_) sink_->OnHotkey(*pressed);
  return ours;
}

bool Pump::StopQueued() {
  Display* display = x_.display();
  struct Scan {
    const Pump* pump;
    bool found;
  } scan{this, false};
  // A predicate that takes nothing out: XCheckIfEvent then only reads what the socket holds
  // and shows every queued event to it, all without blocking.
  auto look = [](Display*, XEvent* event, XPointer arg) -> Bool {
    auto* s = reinterpret_cast<Scan*>(arg);
    if (!s->found) {
      bool ours = false;
      const std::optional<int32_t> id = s->pump->PressedHotkey(*event, &ours);
      s->found = id && *id == kStopHotkeyId;
    }
    return False;
  };
  XEvent unused;
  XCheckIfEvent(display, &unused, look, reinterpret_cast<XPointer>(&scan));
  return scan.found;
}

uint32_t Pump::SleepUntilStop(uint32_t ms, int signal_fd) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  auto left_ms = [&deadline] {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return uint32_t(0);
    return uint32_t(std::chrono::ceil<std::chrono::milliseconds>(left).count());
  };
  Display* display = x_.display();
  for (;;) {
    if (display != nullptr && StopQueued()) return std::max<uint32_t>(left_ms(), 1);
    const uint32_t left = left_ms();
    if (left == 0) return 0;
    pollfd fds[2] = {{signal_fd, POLLIN, 0},
                     {display ? ConnectionNumber(display) : -1, POLLIN, 0}};
    const int n = ::poll(fds, 2, int(std::min<uint32_t>(left, INT32_MAX)));
    if (n < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) return std::max<uint32_t>(left_ms(), 1);
    // A connection gone bad is for its next reader to report; here it would only wake the
    // sleep again and again.
    if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
  }
  // Sleeps out the rest without the descriptors.
  if (const uint32_t left = left_ms(); left > 0) {
    timespec rest{time_t(left / 1000), long(left % 1000) * 1'000'000};
    while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
  }
  return 0;
}

void Pump::StartTimer(int32_t id, uint32_t period_ms) {
  const double period_s = std::max(period_ms, kMinTimerPeriodMs) / 1000.0;
  Timer*& timer = timers_[id];
  if (timer) {
    Fl::remove_timeout(&Pump::OnTimeout, timer);
  } else {
    timer = new Timer{this, id};
  }
  timer->period_s = period_s;
  Fl::add_timeout(period_s, &Pump::OnTimeout, timer);
}

void Pump::StopTimer(int32_t id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  Timer* timer = it->second;
  timers_.erase(it);
  Fl::remove_timeout(&Pump::OnTimeout, timer);
  if (timer->ticking) {
    timer->stopped = true;
  } else {
    delete timer;
  }
}

void Pump::OnTimeout(void* data) {
  Timer* timer = static_cast<Timer*>(data);
  // Re-armed first, so the period does not drift by the handler's time; a stop or restart
  // inside the handler removes or replaces this.
  Fl::repeat_timeout(timer->period_s, &Pump::OnTimeout, timer);
  // A tick that comes due while the handler itself pumps is dropped, not nested.
  if (timer->ticking) return;
  timer->ticking = true;
  if (timer->pump && timer->pump->sink_) timer->pump->sink_->OnTimer(timer->id);
  timer->ticking = false;
  if (timer->stopped) delete timer;
}

}  // namespace runvex::platform::x11
