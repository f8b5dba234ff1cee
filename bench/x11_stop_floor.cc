// x11_stop_floor: the floor of the stop benchmark. It grabs Shift + F2 on the root window as the
// player's stop hotkey does, prints "grabbed" once the server has the grab, and ends at the first
// press: a client that does nothing but notice the key and exit.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>

namespace {
bool refused = false;
int OnError(Display*, XErrorEvent*) {
  refused = true;
  return 0;
}
}  // namespace

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "x11_stop_floor: no display\n");
    return 1;
  }
  XSetErrorHandler(OnError);
  XGrabKey(d, XKeysymToKeycode(d, XK_F2), ShiftMask, DefaultRootWindow(d), False, GrabModeAsync,
           GrabModeAsync);
  XSync(d, False);
  std::puts(refused ? "refused" : "grabbed");
  std::fflush(stdout);
  if (refused) return 1;
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == KeyPress) return 0;
  }
}
