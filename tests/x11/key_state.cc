// x11_key_state KEYSYM: prints "down" when a key producing KEYSYM (an X keysym name such as
// Shift_L) is held on the X keyboard now, "up" otherwise; exit status 2 when the name or the
// display is unknown. An independent look at the keyboard for the end-to-end tests.
#include <X11/Xlib.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x11_key_state KEYSYM\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  const KeySym sym = XStringToKeysym(argv[1]);
  const KeyCode keycode = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
  if (keycode == 0) {
    XCloseDisplay(d);
    return 2;
  }
  char keys[32];
  XQueryKeymap(d, keys);
  std::puts((keys[keycode / 8] >> (keycode % 8)) & 1 ? "down" : "up");
  XCloseDisplay(d);
  return 0;
}
