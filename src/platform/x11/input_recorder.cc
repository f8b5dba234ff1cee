/*
 * Records the desktop's key, button and pointer input on two X connections: one carries only the
 * recorded data, the other the requests and the indicator window. Run creates the recording
 * context, shows the indicator once the server has started, then loops between waiting and letting
 * Xlib call back with the data that came. Each callback ends in Handle, which either updates the
 * copy of the keyboard mapping or turns an event into an ObservedInput for the caller's function.
 * A termination signal reaches the loop as a byte in a pipe, so that it wakes the same poll as the
 * X data. Open must come before Run, as it fills the mapping that keys are looked up in.
 */
#include "platform/x11/input_recorder.h"

#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/x11/keymap.h"

namespace runvex::platform::x11 {
namespace {

// The handler writes to [1] and the polls watch [0]. The byte is never read out, so once a signal
// came every later wait sees it too.
int g_signal_pipe[2] = {-1, -1};

// Runs in signal context, so it does no more than a write, which is allowed there.
void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  // Nothing to do when the pipe is full: one byte says it all.
  [[maybe_unused]] ssize_t n = write(g_signal_pipe[1], &byte, 1);
  // The interrupted code may be about to look at errno, which write can change.
  errno = saved;
}

// The pipe exists before the handlers do, so a handler never finds it unset. If no pipe can be
// made, the signals keep the action they had; a second call changes nothing.
void CatchTerminationSignals() {
  if (g_signal_pipe[0] >= 0) return;
  if (pipe(g_signal_pipe) != 0) return;
  // Non-blocking, because a handler stuck on a full pipe would hang the program.
  for (int fd : g_signal_pipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

// Copied with memcpy since the bytes need not be aligned for a uint16_t. With `swapped`, 0x1234
// becomes 0x3412.
uint16_t Get16(const uint8_t* p, bool swapped) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return swapped ? uint16_t((v >> 8) | (v << 8)) : v;
}

uint32_t Get32(const uint8_t* p, bool swapped) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return swapped ? __builtin_bswap32(v) : v;
}

// The character a keysym types: Latin-1 directly, the Unicode keysyms by their code point;
// 0 for function keys and the like.
char32_t CharacterOf(KeySym sym) {
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) return char32_t(sym);
  if (sym >= 0x01000100 && sym <= 0x0110FFFF) return char32_t(sym - 0x01000000);
  // This keysym has the value 0x20AC itself, not 0x010020AC, and so lies outside both ranges
  // above.
  if (sym == XK_EuroSign) return 0x20AC;
  return 0;
}

bool IsShift(KeySym sym) { return sym == XK_Shift_L || sym == XK_Shift_R; }

constexpr int kIndicatorWidth = 120, kIndicatorHeight = 22;

}  // namespace

std::unique_ptr<InputRecorder> InputRecorder::Open(std::string& error) {
  // From the start: a signal while the display opens still ends the recording with its file.
  CatchTerminationSignals();
  // Owned from here on: each early return below closes whatever displays did open, through the
  // destructor.
  std::unique_ptr<InputRecorder> r(new InputRecorder);
  r->control_ = XOpenDisplay(nullptr);
  if (r->control_) r->data_ = XOpenDisplay(nullptr);
  if (!r->control_ || !r->data_) {
    error = "cannot open the X display (is DISPLAY set?)";
    return nullptr;
  }
  // Asked first, so that Xlib says nothing of its own about a missing extension.
  int opcode = 0, event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XQueryExtension(r->control_, "RECORD", &opcode, &event_base, &error_base) ||
      !XRecordQueryVersion(r->control_, &major, &minor)) {
    error = "the X server has no RECORD extension: input cannot be recorded";
    return nullptr;
  }
  int min_keycode = 8, max_keycode = 255, per = 0;
  XDisplayKeycodes(r->control_, &min_keycode, &max_keycode);
  KeySym* syms = XGetKeyboardMapping(r->control_, KeyCode(min_keycode), max_keycode - min_keycode + 1, &per);
  if (syms) {
    // The reply is one flat array with `per` keysyms for each keycode. With min_keycode 8 and per
    // 7, keycode 10 gets elements 14 to 20.
    for (int k = min_keycode; k <= max_keycode && k < 256; ++k)
      r->syms_[size_t(k)].assign(syms + (k - min_keycode) * per, syms + (k - min_keycode + 1) * per);
    XFree(syms);
  }
  return r;
}

InputRecorder::~InputRecorder() {
  if (control_) {
    // Freeing a context disables it first when it still records.
    if (context_) XRecordFreeContext(control_, context_);
    if (gc_) XFreeGC(control_, gc_);
    if (indicator_) XDestroyWindow(control_, indicator_);
    XCloseDisplay(control_);
  }
  if (data_) XCloseDisplay(data_);
}

// Level 0 is the plain key, level 1 the one with Shift. A keycode or level the mapping lacks gives
// NoSymbol, so callers need no range checks.
KeySym InputRecorder::Sym(unsigned keycode, int level) const {
  if (keycode > 255) return NoSymbol;
  const std::vector<KeySym>& list = syms_[keycode];
  return size_t(level) < list.size() ? list[size_t(level)] : NoSymbol;
}

// Keeps syms_ in step with clients that rebind keys. A request comes in its client's byte order,
// which may differ from the server's, hence `swapped`.
void InputRecorder::ChangeMapping(const uint8_t* request, size_t length, bool swapped) {
  // ChangeKeyboardMapping: count, length, first keycode, keysyms per keycode, 2 unused, keysyms.
  if (length < 8) return;
  const unsigned count = request[1];
  const unsigned first = request[4];
  const unsigned per = request[5];
  // A request shorter than it claims is ignored whole: 2 keycodes with 2 keysyms each need 8 + 2 *
  // 2 * 4 = 24 bytes.
  if (per == 0 || 8 + size_t(count) * per * 4 > length) return;
  for (unsigned i = 0; i < count && first + i < 256; ++i) {
    std::vector<KeySym>& list = syms_[first + i];
    list.assign(per, NoSymbol);
    for (unsigned j = 0; j < per; ++j) list[j] = Get32(request + 8 + (size_t(i) * per + j) * 4, swapped);
  }
}

void InputRecorder::OnData(XPointer self, XRecordInterceptData* data) {
  reinterpret_cast<InputRecorder*>(self)->Handle(data);
  // The callback owns the data. Freeing it here covers all the early returns in Handle.
  XRecordFreeData(data);
}

void InputRecorder::Handle(XRecordInterceptData* data) {
  switch (data->category) {
    case XRecordStartOfData:
      started_ = true;
      return;
    case XRecordEndOfData:
      ended_ = true;
      return;
    case XRecordFromClient:
      // data_len counts units of four bytes.
      if (data->data_len * 4 >= 8 && data->data[0] == X_ChangeKeyboardMapping)
        ChangeMapping(data->data, size_t(data->data_len) * 4, data->client_swapped);
      return;
    case XRecordFromServer:
      break;
    default:
      return;
  }
  // After the caller's function has returned false, nothing more is handed over, even if it is
  // already on its way. An X event is 32 bytes long.
  if (stop_ || data->data_len * 4 < 32) return;
  const uint8_t* ev = data->data;
  // The top bit only marks events sent by a client.
  const int type = ev[0] & 0x7F;
  const unsigned detail = ev[1];
  // The device event layout: time at 4, root x and y at 20 and 22 (server byte order, ours).
  base::ObservedInput in;
  in.time_ms = Get32(ev + 4, false);
  // Coordinates are signed: 0xFFFF is -1, not 65535.
  in.x = int16_t(Get16(ev + 20, false));
  in.y = int16_t(Get16(ev + 22, false));
  switch (type) {
    case MotionNotify:
      in.kind = base::ObservedInput::kMotion;
      break;
    case ButtonPress:
    case ButtonRelease:
      in.kind = type == ButtonPress ? base::ObservedInput::kButtonDown : base::ObservedInput::kButtonUp;
      in.button = detail;
      break;
    case KeyPress:
    case KeyRelease: {
      in.kind = type == KeyPress ? base::ObservedInput::kKeyDown : base::ObservedInput::kKeyUp;
      in.key_id = detail;
      KeySym plain = Sym(detail, 0);
      if (plain == NoSymbol) plain = Sym(detail, 1);
      in.vk = VkForKeysym(plain);
      bool shifted = false;
      // Looks at all keys held, so letting go of one Shift while the other is down still counts as
      // shifted. down_ changes only further below, so a key's own event sees the state before it.
      for (unsigned k = 0; k < 256; ++k) shifted = shifted || (down_[k] && IsShift(Sym(k, 0)));
      const bool letter = plain >= XK_a && plain <= XK_z;
      // Caps Lock turns Shift round for the letters a to z alone. With Caps Lock on, Shift and the
      // A key give level 0, "a", while Shift and the 1 key still give level 1.
      KeySym typed = Sym(detail, (shifted != (caps_lock_ && letter)) ? 1 : 0);
      if (typed == NoSymbol) typed = plain;
      in.character = CharacterOf(typed);
      // Auto-repeat sends more presses without a new stroke; the down_ check keeps them from
      // toggling the state again.
      if (type == KeyPress && plain == XK_Caps_Lock && !down_[detail]) caps_lock_ = !caps_lock_;
      down_[detail] = type == KeyPress;
      break;
    }
    default:
      return;
  }
  last_time_ = in.time_ms;
  if (!on_input_(in)) stop_ = true;
}

void InputRecorder::ShowIndicator() {
  const int screen = DefaultScreen(control_);
  XSetWindowAttributes attrs{};
  // The window manager leaves such a window alone: it adds no frame and does not move it or give
  // it the focus.
  attrs.override_redirect = True;
  attrs.background_pixel = 0xC01818;
  attrs.event_mask = ExposureMask | VisibilityChangeMask;
  const int x = DisplayWidth(control_, screen) - kIndicatorWidth - 8;
  indicator_ = XCreateWindow(control_, RootWindow(control_, screen), x, 8, kIndicatorWidth, kIndicatorHeight, 0,
                             CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask,
                             &attrs);
  XStoreName(control_, indicator_, "runvex-record");
  XClassHint klass{const_cast<char*>("runvex-record"), const_cast<char*>("RunvexRecord")};
  XSetClassHint(control_, indicator_, &klass);
  // No input region: clicks and the pointer pass through to what lies below, so the indicator
  // never changes what is recorded.
  int shape_event = 0, shape_error = 0;
  if (XShapeQueryExtension(control_, &shape_event, &shape_error))
    XShapeCombineRectangles(control_, indicator_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  gc_ = XCreateGC(control_, indicator_, 0, nullptr);
  XSetForeground(control_, gc_, WhitePixel(control_, screen));
  XMapRaised(control_, indicator_);
  // Run goes on to sleep in poll, and the requests would otherwise wait in Xlib's buffer.
  XFlush(control_);
}

void InputRecorder::HandleIndicatorEvents() {
  while (XPending(control_)) {
    XEvent e;
    XNextEvent(control_, &e);
    // Expose events come in series; a count of 0 marks the last, so the text is drawn once.
    if (e.type == Expose && e.xexpose.count == 0) {
      static const char kText[] = "Recording";
      XDrawString(control_, indicator_, gc_, 8, 16, kText, int(sizeof kText - 1));
    } else if (e.type == VisibilityNotify && e.xvisibility.state != VisibilityUnobscured) {
      // Another window covers the indicator, so it goes back on top.
      XRaiseWindow(control_, indicator_);
    }
  }
  XFlush(control_);
}

// A signal wins over X data that is ready at the same time; Run collects that data afterwards. An
// interrupted poll returns true, and the next call finds the handler's byte.
bool InputRecorder::WaitForInput(int ms) {
  pollfd fds[3] = {{ConnectionNumber(data_), POLLIN, 0},
                   {ConnectionNumber(control_), POLLIN, 0},
                   {g_signal_pipe[0], POLLIN, 0}};
  const int n = poll(fds, g_signal_pipe[0] >= 0 ? 3 : 2, ms);
  if (n > 0 && (fds[2].revents & POLLIN)) return false;
  return true;
}

// Serves one recording per object, since started_, ended_ and stop_ are never set back.
InputRecorder::End InputRecorder::Run(uint32_t delay_ms,
                                      const std::function<bool(const base::ObservedInput&)>& on_input,
                                      std::string& error) {
  on_input_ = on_input;
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::milliseconds(delay_ms);
  for (auto now = Clock::now(); now < until; now = Clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    pollfd fd{g_signal_pipe[0], POLLIN, 0};
    // The remaining time is cut to whole milliseconds, so one is added: with 0.4 ms left, poll
    // would get 0 and the loop would spin.
    if (poll(&fd, 1, int(left) + 1) > 0) return End::kSignal;
  }

  XRecordRange* ranges[2] = {XRecordAllocRange(), XRecordAllocRange()};
  if (!ranges[0] || !ranges[1]) {
    error = "out of memory";
    return End::kFailed;
  }
  // The protocol numbers these events 2 to 6, so the range takes in key and button releases as
  // well.
  ranges[0]->device_events.first = KeyPress;
  ranges[0]->device_events.last = MotionNotify;
  ranges[1]->core_requests.first = X_ChangeKeyboardMapping;
  ranges[1]->core_requests.last = X_ChangeKeyboardMapping;
  XRecordClientSpec clients = XRecordAllClients;
  context_ = XRecordCreateContext(control_, 0, &clients, 1, ranges, 2);
  XFree(ranges[0]);
  XFree(ranges[1]);
  // The context is made on one connection and enabled on the other, so the server must know it
  // before data_ names it.
  XSync(control_, False);
  if (!context_ || !XRecordEnableContextAsync(data_, context_, &InputRecorder::OnData, XPointer(this))) {
    error = "the X server does not record input";
    return End::kFailed;
  }
  // The indicator shows once the server records.
  while (!started_ && !ended_) {
    if (!WaitForInput(-1)) return End::kSignal;
    XRecordProcessReplies(data_);
  }
  if (ended_) {
    error = "the X server ended the recording at once";
    return End::kFailed;
  }
  ShowIndicator();
  End end = End::kStopped;
  while (!stop_ && !ended_) {
    if (!WaitForInput(-1)) {
      end = End::kSignal;
      break;
    }
    XRecordProcessReplies(data_);
    HandleIndicatorEvents();
  }
  // What the server recorded before the end still comes (a click just before a signal): the
  // data ends with its end-of-data reply once the context is disabled.
  XRecordDisableContext(control_, context_);
  XSync(control_, False);
  // The limit keeps a server that never sends the end from hanging the program.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!ended_ && Clock::now() < deadline) {
    // Polls data_ alone: WaitForInput would return at once here after a signal, its byte being
    // still in the pipe.
    pollfd fd{ConnectionNumber(data_), POLLIN, 0};
    if (poll(&fd, 1, 100) < 0 && errno != EINTR) break;
    XRecordProcessReplies(data_);
  }
  stop_ = true;
  return end;
}

}  // namespace runvex::platform::x11
