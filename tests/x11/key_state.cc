// An independent look at the X keyboard and pointer for the end-to-end tests:
//   x11_key_state KEYSYM           "down" when a key producing KEYSYM (an X keysym name such as
//                                  Shift_L) is held now, "up" otherwise
//   x11_key_state ButtonN          the same for pointer button N (1 to 5)
//   x11_key_state --repeat KEYSYM  "on" when the key auto-repeats, "off" otherwise
//   x11_key_state --all            the keycodes and buttons held now ("7 b1"), "none" for none
// Exit status 2 when the name or the display is unknown.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool Bit(const char* bits, unsigned int index) { return (bits[index / 8] >> (index % 8)) & 1; }

unsigned int PointerMask(Display* d) {
  Window root = 0, child = 0;
  int rx = 0, ry = 0, x = 0, y = 0;
  unsigned int mask = 0;
  XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &x, &y, &mask);
  return mask;
}

KeyCode CodeOf(Display* d, const char* name) {
  const KeySym sym = XStringToKeysym(name);
  return sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
}

int Run(Display* d, int argc, char** argv) {
  if (argc == 2 && !std::strcmp(argv[1], "--all")) {
    char keys[32];
    XQueryKeymap(d, keys);
    std::string held;
    for (unsigned int k = 8; k < 256; ++k) {
      if (Bit(keys, k)) held += (held.empty() ? "" : " ") + std::to_string(k);
    }
    const unsigned int mask = PointerMask(d);
    for (unsigned int b = 1; b <= 5; ++b) {
      if (mask & (Button1Mask << (b - 1))) held += (held.empty() ? "b" : " b") + std::to_string(b);
    }
    std::puts(held.empty() ? "none" : held.c_str());
    return 0;
  }
  if (argc == 3 && !std::strcmp(argv[1], "--repeat")) {
    const KeyCode keycode = CodeOf(d, argv[2]);
    if (keycode == 0) return 2;
    XKeyboardState state{};
    XGetKeyboardControl(d, &state);
    std::puts(Bit(state.auto_repeats, keycode) ? "on" : "off");
    return 0;
  }
  if (argc != 2) return 2;
  unsigned int button = 0;
  if (std::sscanf(argv[1], "Button%u", &button) == 1) {
    if (button < 1 || button > 5) return 2;
    std::puts(PointerMask(d) & (Button1Mask << (button - 1)) ? "down" : "up");
    return 0;
  }
  const KeyCode keycode = CodeOf(d, argv[1]);
  if (keycode == 0) return 2;
  char keys[32];
  XQueryKeymap(d, keys);
  std::puts(Bit(keys, keycode) ? "down" : "up");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: x11_key_state KEYSYM | ButtonN | --repeat KEYSYM | --all\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  const int status = Run(d, argc, argv);
  XCloseDisplay(d);
  return status;
}
