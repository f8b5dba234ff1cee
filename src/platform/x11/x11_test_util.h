// Shared helpers of the x11 backend's tests and benchmarks on a real display: the player's
// connection, a connection of the test's own, the independent command-line tools' output, and
// polling with a time limit.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/connection.h"

namespace runvex::platform::x11::testing {

/// The test's own connection, as another program's would be; null without a display. One for
/// the whole run: a window id freed by a closed connection comes back with the next one, and
/// the window manager may still be busy with the old window of that id.
inline Display* TestDisplay() {
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

/// The player's connection, opened once for the whole run; null without a display.
inline Connection* Player() {
  static Connection* connection = [] {
    auto* c = new Connection;
    if (!c->Open()) {
      delete c;
      return static_cast<Connection*>(nullptr);
    }
    return c;
  }();
  return connection;
}

/// What a shell command writes to its standard output; empty when it cannot be started.
inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

/// The numbers of an xprop line, after its '#' ("window id # 0x1, 0x2"), else after its first
/// '=' or ':'. Items that are not numbers ("not found.") are left out, so a property that is
/// missing gives no numbers.
inline std::vector<long> XpropNumbers(const std::string& line) {
  std::vector<long> values;
  size_t at = line.find('#');
  if (at == std::string::npos) at = line.find_first_of("=:");
  if (at == std::string::npos) return values;
  std::stringstream in(line.substr(at + 1));
  std::string item;
  while (std::getline(in, item, ',')) {
    const char* s = item.c_str();
    char* end = nullptr;
    const long value = std::strtol(s, &end, 0);
    if (end != s) values.push_back(value);
  }
  return values;
}

/// Polls `done` every 20 ms until it holds (true) or `seconds` pass (false). The limit only
/// matters when something is wrong: it is generous for a loaded machine.
template <typename F>
bool PollFor(F done, int seconds = 30) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

/// A round trip through the window manager, in two halves for callers that keep serving their
/// own events meanwhile: asked for a new window's frame extents (_NET_REQUEST_FRAME_EXTENTS),
/// the window manager sets them only after handling everything it was sent before, so its
/// answer shows it has acted on earlier input (a key it binds, a raise request) and that what
/// it did then has reached `display`.
/// The window the window manager lists (_NET_CLIENT_LIST) with this title, or 0. Errors from
/// windows that go away while they are asked about are ignored.
inline Window ClientWindowTitled(Display* d, const std::string& title) {
  Atom list = XInternAtom(d, "_NET_CLIENT_LIST", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  Window found = 0;
  XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  if (XGetWindowProperty(d, DefaultRootWindow(d), list, 0, 1024, False, XA_WINDOW, &type, &format,
                         &items, &after, &data) == Success && data) {
    const Window* windows = reinterpret_cast<const Window*>(data);
    for (unsigned long i = 0; i < items && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(d, windows[i], &name) && name) {
        if (title == name) found = windows[i];
        XFree(name);
      }
    }
    XFree(data);
  }
  XSync(d, False);
  XSetErrorHandler(old);
  return found;
}

inline Window StartWindowManagerRoundTrip(Display* display) {
  const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  e.xclient.format = 32;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(display);
  return w;
}

/// Whether the window manager has answered the round trip; the window goes once it has.
inline bool WindowManagerAnswered(Display* display, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, w, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                     AnyPropertyType, &type, &format, &items, &after, &data);
  if (data) XFree(data);
  if (items != 4) return false;
  XDestroyWindow(display, w);
  XFlush(display);
  return true;
}

}  // namespace runvex::platform::x11::testing
