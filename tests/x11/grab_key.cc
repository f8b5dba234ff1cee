// x11_grab_key KEYSYM [shift] [control] [alt]: holds a grab of that key combination on the root
// window, as another program's global hotkey would, until it is killed. Prints "grabbed" once
// the server has accepted the grab, or "refused" and exits 1 when another client holds it.
// Plain Xlib: it shares nothing with the player it tests.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {

bool refused = false;

int OnError(Display*, XErrorEvent* e) {
  if (e->error_code == BadAccess) refused = true;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: x11_grab_key KEYSYM [shift] [control] [alt]\n");
    return 2;
  }
  unsigned int mods = 0;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "shift")) mods |= ShiftMask;
    else if (!std::strcmp(argv[i], "control")) mods |= ControlMask;
    else if (!std::strcmp(argv[i], "alt")) mods |= Mod1Mask;
    else {
      std::fprintf(stderr, "x11_grab_key: unknown modifier %s\n", argv[i]);
      return 2;
    }
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "x11_grab_key: no display\n");
    return 1;
  }
  const KeySym sym = XStringToKeysym(argv[1]);
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
  if (!code) {
    std::fprintf(stderr, "x11_grab_key: no key for %s\n", argv[1]);
    return 2;
  }
  XSetErrorHandler(OnError);
  XGrabKey(d, code, mods, DefaultRootWindow(d), True, GrabModeAsync, GrabModeAsync);
  XSync(d, False);
  std::printf(refused ? "refused\n" : "grabbed\n");
  std::fflush(stdout);
  if (refused) return 1;
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
  }
}
