#include "platform/x11/windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "base/text.h"

namespace runvex::platform::x11 {
namespace {

// ICCCM WM_STATE values.
constexpr long kWithdrawnState = 0, kNormalState = 1, kIconicState = 3;
// EWMH source indication: a pager, whose requests the window manager carries out as asked.
constexpr long kSourcePager = 2;
constexpr long kNetWmStateRemove = 0, kNetWmStateAdd = 1;
// How long a request may take the window manager before we stop waiting for it.
constexpr auto kWindowManagerLimit = std::chrono::milliseconds(1000);

// XIDs have 29 bits; anything larger is no window of this server.
bool Plausible(WindowHandle window) { return window != 0 && window <= 0x1FFFFFFF; }

std::u16string Latin1ToUtf16(const unsigned char* data, size_t length) {
  return std::u16string(data, data + length);
}

// Polls `done` until it holds or the time limit passes: a window manager that ignores a
// request must not hang the player.
bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kWindowManagerLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  return true;
}

}  // namespace

Windows::Windows(Connection& x) : x_(x) {}

std::vector<WindowHandle> Windows::TopLevelWindows() {
  if (x_.display() == nullptr) return {};
  Property p;
  if (GetProperty(x_, x_.root(), x_.atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW, &p) &&
      p.format == 32) {
    // The property runs bottom to top.
    const long* ids = reinterpret_cast<const long*>(p.data.data());
    std::vector<WindowHandle> windows;
    windows.reserve(p.items);
    for (unsigned long i = p.items; i-- > 0;) {
      if (ids[i] != 0) windows.push_back(WindowHandle(static_cast<unsigned long>(ids[i])));
    }
    return windows;
  }
  return QueryTreeWindows();
}

Window Windows::ClientBelow(Window window, int depth) {
  // The window manager's frames hold the client a few levels down (XmuClientWindow's walk,
  // bounded).
  Display* d = x_.display();
  Window root_return, parent;
  Window* children = nullptr;
  unsigned int count = 0;
  {
    ErrorTrap trap(d);
    if (!XQueryTree(d, window, &root_return, &parent, &children, &count) || trap.Failed()) {
      if (children) XFree(children);
      return 0;
    }
  }
  Window found = 0;
  for (unsigned int i = count; i-- > 0 && found == 0;) {
    const std::vector<long> state =
        GetLongs(x_, children[i], x_.atom("WM_STATE"), x_.atom("WM_STATE"));
    if (!state.empty() && (state[0] == kNormalState || state[0] == kIconicState)) {
      found = children[i];
    }
  }
  for (unsigned int i = count; i-- > 0 && found == 0 && depth > 1;) {
    found = ClientBelow(children[i], depth - 1);
  }
  if (children) XFree(children);
  return found;
}

std::vector<WindowHandle> Windows::QueryTreeWindows() {
  Display* d = x_.display();
  if (d == nullptr) return {};
  Window root_return, parent;
  Window* children = nullptr;
  unsigned int count = 0;
  {
    ErrorTrap trap(d);
    if (!XQueryTree(d, x_.root(), &root_return, &parent, &children, &count) || trap.Failed()) {
      if (children) XFree(children);
      return {};
    }
  }
  const Atom wm_state = x_.atom("WM_STATE");
  std::vector<WindowHandle> windows;
  // XQueryTree lists bottom to top.
  for (unsigned int i = count; i-- > 0;) {
    const Window child = children[i];
    const std::vector<long> state = GetLongs(x_, child, wm_state, wm_state);
    if (!state.empty() && (state[0] == kNormalState || state[0] == kIconicState)) {
      windows.push_back(child);
      continue;
    }
    if (const Window client = ClientBelow(child, 4)) {
      windows.push_back(client);
      continue;
    }
    XWindowAttributes a;
    ErrorTrap trap(d);
    if (XGetWindowAttributes(d, child, &a) && !trap.Failed() && a.c_class == InputOutput &&
        !a.override_redirect && a.map_state != IsUnmapped) {
      windows.push_back(child);
    }
  }
  if (children) XFree(children);
  return windows;
}

std::u16string Windows::WindowTitle(WindowHandle window) {
  if (!Plausible(window) || x_.display() == nullptr) return {};
  const Window w = Window(window);
  const Atom utf8 = x_.atom("UTF8_STRING");
  Property p;
  if (GetProperty(x_, w, x_.atom("_NET_WM_NAME"), utf8, &p) && p.format == 8) {
    return base::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(p.data.data()), p.items));
  }
  if (!GetProperty(x_, w, XA_WM_NAME, AnyPropertyType, &p) || p.format != 8) return {};
  if (p.type == XA_STRING) return Latin1ToUtf16(p.data.data(), p.items);
  if (p.type == utf8) {
    return base::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(p.data.data()), p.items));
  }
  // COMPOUND_TEXT and other encodings: Xlib converts them.
  p.data.push_back(0);
  XTextProperty text{p.data.data(), p.type, p.format, p.items};
  char** list = nullptr;
  int n = 0;
  std::u16string title;
  if (Xutf8TextPropertyToTextList(x_.display(), &text, &list, &n) >= Success && list != nullptr) {
    if (n > 0 && list[0] != nullptr) title = base::Utf8ToUtf16(list[0]);
  }
  if (list) XFreeStringList(list);
  return title;
}

std::u16string Windows::WindowClassName(WindowHandle window) {
  if (!Plausible(window) || x_.display() == nullptr) return {};
  // The desktop itself (a file manager's icon window) answers to the desktop window's class,
  // which window searches pass over, as they pass over the Windows desktop.
  for (long type : GetLongs(x_, Window(window), x_.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM)) {
    if (Atom(type) == x_.atom("_NET_WM_WINDOW_TYPE_DESKTOP")) return u"Progman";
  }
  Property p;
  if (!GetProperty(x_, Window(window), XA_WM_CLASS, XA_STRING, &p) || p.format != 8) return {};
  // "instance\0class\0"; ICCCM gives STRING (Latin-1).
  const unsigned char* data = p.data.data();
  const size_t n = p.items;
  const size_t instance_end = std::find(data, data + n, 0) - data;
  if (instance_end + 1 < n) {
    const size_t class_end = std::find(data + instance_end + 1, data + n, 0) - data;
    if (class_end > instance_end + 1) {
      return Latin1ToUtf16(data + instance_end + 1, class_end - instance_end - 1);
    }
  }
  return Latin1ToUtf16(data, instance_end);
}

Windows::State Windows::StateOf(Window window) {
  const Atom wm_state = x_.atom("WM_STATE");
  const std::vector<long> state = GetLongs(x_, window, wm_state, wm_state);
  if (!state.empty()) {
    if (state[0] == kNormalState) return State::kNormal;
    if (state[0] == kIconicState) return State::kIconic;
    if (state[0] == kWithdrawnState) {
      // A stale Withdrawn mark on a window that is gone says nothing.
      XWindowAttributes a;
      ErrorTrap trap(x_.display());
      if (!XGetWindowAttributes(x_.display(), window, &a) || trap.Failed()) return State::kGone;
      return State::kWithdrawn;
    }
  }
  // No window manager state: mapped or not is all there is.
  XWindowAttributes a;
  ErrorTrap trap(x_.display());
  if (!XGetWindowAttributes(x_.display(), window, &a) || trap.Failed()) return State::kGone;
  return a.map_state == IsUnmapped ? State::kWithdrawn : State::kNormal;
}

bool Windows::HasNetState(Window window, const char* state) {
  const std::vector<long> states = GetLongs(x_, window, x_.atom("_NET_WM_STATE"), XA_ATOM);
  const long wanted = long(x_.atom(state));
  return std::find(states.begin(), states.end(), wanted) != states.end();
}

bool Windows::Maximized(Window window) {
  return HasNetState(window, "_NET_WM_STATE_MAXIMIZED_VERT") &&
         HasNetState(window, "_NET_WM_STATE_MAXIMIZED_HORZ");
}

bool Windows::IsWindowVisible(WindowHandle window) {
  if (!Plausible(window) || x_.display() == nullptr) return false;
  const State s = StateOf(Window(window));
  return s == State::kNormal || s == State::kIconic;
}

bool Windows::IsWindowMinimized(WindowHandle window) {
  if (!Plausible(window) || x_.display() == nullptr) return false;
  const State s = StateOf(Window(window));
  if (s == State::kGone) return false;
  return s == State::kIconic || HasNetState(Window(window), "_NET_WM_STATE_HIDDEN");
}

bool Windows::GetWindowRect(WindowHandle window, Rect* rect) {
  Display* d = x_.display();
  if (!Plausible(window) || d == nullptr) return false;
  const Window w = Window(window);
  XWindowAttributes a;
  int x = 0, y = 0;
  {
    ErrorTrap trap(d);
    Window child;
    if (!XGetWindowAttributes(d, w, &a) || trap.Failed()) return false;
    if (!XTranslateCoordinates(d, w, x_.root(), 0, 0, &x, &y, &child) || trap.Failed()) return false;
  }
  // The frame the window manager puts around the client is part of the window, as the
  // non-client area is on Windows.
  long left = 0, right = 0, top = 0, bottom = 0;
  const std::vector<long> extents = GetLongs(x_, w, x_.atom("_NET_FRAME_EXTENTS"), XA_CARDINAL);
  if (extents.size() >= 4) {
    auto sane = [](long v) { return v >= 0 && v < 0x10000 ? v : 0; };
    left = sane(extents[0]);
    right = sane(extents[1]);
    top = sane(extents[2]);
    bottom = sane(extents[3]);
  }
  const long border = a.border_width;
  rect->left = int32_t(x - border - left);
  rect->top = int32_t(y - border - top);
  rect->right = int32_t(x + long(a.width) + border + right);
  rect->bottom = int32_t(y + long(a.height) + border + bottom);
  return true;
}

bool Windows::WmSupports(const char* atom_name) {
  const std::vector<long> supported = GetLongs(x_, x_.root(), x_.atom("_NET_SUPPORTED"), XA_ATOM);
  return std::find(supported.begin(), supported.end(), long(x_.atom(atom_name))) != supported.end();
}

Window Windows::ActiveWindow() {
  const std::vector<long> active = GetLongs(x_, x_.root(), x_.atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
  return active.empty() ? 0 : Window(static_cast<unsigned long>(active[0]));
}

void Windows::SendToRoot(Window window, const char* message, long l0, long l1, long l2, long l3) {
  Display* d = x_.display();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = x_.atom(message);
  event.xclient.format = 32;
  event.xclient.data.l[0] = l0;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  ErrorTrap trap(d);
  XSendEvent(d, x_.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void Windows::Map(Window window) {
  // Mapping a withdrawn window asks the window manager to manage it; mapping an iconic one is
  // the ICCCM way to restore it.
  ErrorTrap trap(x_.display());
  XMapWindow(x_.display(), window);
}

void Windows::Iconify(Window window) {
  ErrorTrap trap(x_.display());
  XIconifyWindow(x_.display(), window, x_.screen());
}

void Windows::SetMaximized(Window window, bool maximized) {
  SendToRoot(window, "_NET_WM_STATE", maximized ? kNetWmStateAdd : kNetWmStateRemove,
             long(x_.atom("_NET_WM_STATE_MAXIMIZED_VERT")),
             long(x_.atom("_NET_WM_STATE_MAXIMIZED_HORZ")), kSourcePager);
}

void Windows::ShowWindow(WindowHandle window, int32_t command) {
  Display* d = x_.display();
  if (!Plausible(window) || d == nullptr) return;
  const Window w = Window(window);
  const State state = StateOf(w);
  if (state == State::kGone) return;
  auto shown = [&] {
    const State s = StateOf(w);
    return s == State::kNormal || s == State::kGone;
  };
  auto managed = [&] {
    const State s = StateOf(w);
    return s != State::kWithdrawn;
  };
  switch (command) {
    case kShowHide: {
      ErrorTrap trap(d);
      XWithdrawWindow(d, w, x_.screen());
      trap.Failed();
      WaitUntil([&] { const State s = StateOf(w); return s == State::kWithdrawn || s == State::kGone; });
      return;
    }
    case kShowMinimized:
    case 6:   // SW_MINIMIZE
    case 7:   // SW_SHOWMINNOACTIVE
    case 11:  // SW_FORCEMINIMIZE
      if (state == State::kWithdrawn) {
        Map(w);
        WaitUntil(managed);
      }
      Iconify(w);
      WaitUntil([&] { const State s = StateOf(w); return s == State::kIconic || s == State::kGone; });
      return;
    case kShowMaximized:
      if (state != State::kNormal) {
        Map(w);
        WaitUntil(shown);
      }
      SetMaximized(w, true);
      WaitUntil([&] { return StateOf(w) == State::kGone || Maximized(w); });
      SetForegroundWindow(window);
      return;
    case kShowNormal:
    case 4:   // SW_SHOWNOACTIVATE
    case 10:  // SW_SHOWDEFAULT
    case kShowRestore:
      if (state != State::kNormal) {
        Map(w);
        WaitUntil(shown);
      }
      // Restoring a minimized window gives back its earlier size, maximized or not; otherwise
      // a maximized window returns to its normal size.
      if ((command != kShowRestore || state == State::kNormal) && Maximized(w)) {
        SetMaximized(w, false);
        WaitUntil([&] { return StateOf(w) == State::kGone || !Maximized(w); });
      }
      if (command != 4) SetForegroundWindow(window);
      return;
    case kShowDefault5:
      // Shown in its current state: a minimized window stays minimized.
      if (state == State::kWithdrawn) {
        Map(w);
        WaitUntil(shown);
      }
      if (state != State::kIconic) SetForegroundWindow(window);
      return;
    case kShowNoActivate:
      if (state == State::kWithdrawn) {
        Map(w);
        WaitUntil(shown);
      }
      return;
    default:
      return;
  }
}

void Windows::SetForegroundWindow(WindowHandle window) {
  Display* d = x_.display();
  if (!Plausible(window) || d == nullptr) return;
  const Window w = Window(window);
  if (StateOf(w) == State::kGone) return;
  if (WmSupports("_NET_ACTIVE_WINDOW")) {
    SendToRoot(w, "_NET_ACTIVE_WINDOW", kSourcePager, long(x_.ServerTime()), long(ActiveWindow()), 0);
    // Keys a script types next must reach this window, so wait until it is active.
    WaitUntil([&] { return ActiveWindow() == w || StateOf(w) == State::kGone; });
    return;
  }
  // No EWMH window manager: raise and focus directly.
  ErrorTrap trap(d);
  XMapRaised(d, w);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
}

void Windows::PostCloseWindow(WindowHandle window) {
  Display* d = x_.display();
  if (!Plausible(window) || d == nullptr) return;
  const Window w = Window(window);
  const Atom protocols = x_.atom("WM_PROTOCOLS");
  const Atom delete_window = x_.atom("WM_DELETE_WINDOW");
  const std::vector<long> listed = GetLongs(x_, w, protocols, XA_ATOM);
  // A client outside the protocol could only be killed; that is never a close request.
  if (std::find(listed.begin(), listed.end(), long(delete_window)) == listed.end()) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(delete_window);
  event.xclient.data.l[1] = long(x_.ServerTime());
  ErrorTrap trap(d);
  XSendEvent(d, w, False, NoEventMask, &event);
}

}  // namespace runvex::platform::x11
