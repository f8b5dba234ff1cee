// x11_click_window [--no-focus] TITLE LOG [X Y W H]: a window titled TITLE that appends what happens to it to
// LOG, one line each: "mapped", "press BUTTON X Y" and "release BUTTON X Y" in screen
// coordinates, and "closed" when the window manager asks it to close (WM_DELETE_WINDOW), after
// which it exits 0. Without a geometry it is an ordinary 320 x 200 window that the window
// manager places and decorates; with one it sits exactly there, unmanaged (override-redirect).
// --no-focus asks the window manager not to give it the focus when it maps (_NET_WM_USER_TIME
// 0), so that only an activation request focuses it.
// Plain Xlib: it shares nothing with the player it tests.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const bool no_focus = argc > 1 && !std::strcmp(argv[1], "--no-focus");
  if (no_focus) {
    --argc;
    ++argv;
  }
  if (argc != 3 && argc != 7) {
    std::fprintf(stderr, "usage: x11_click_window [--no-focus] TITLE LOG [X Y W H]\n");
    return 2;
  }
  const char* title = argv[1];
  FILE* log = std::fopen(argv[2], "a");
  if (!log) {
    std::fprintf(stderr, "x11_click_window: cannot write %s\n", argv[2]);
    return 1;
  }
  const bool placed = argc == 7;
  const int x = placed ? std::atoi(argv[3]) : 0, y = placed ? std::atoi(argv[4]) : 0;
  const int w = placed ? std::atoi(argv[5]) : 320, h = placed ? std::atoi(argv[6]) : 200;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "x11_click_window: no display\n");
    return 1;
  }
  const int screen = DefaultScreen(d);
  XSetWindowAttributes attrs{};
  attrs.override_redirect = placed ? True : False;
  attrs.background_pixel = 0xD8E4F0;
  attrs.event_mask = ButtonPressMask | ButtonReleaseMask | StructureNotifyMask | ExposureMask;
  Window win = XCreateWindow(d, RootWindow(d, screen), x, y, w, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
  XStoreName(d, win, title);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  XChangeProperty(d, win, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
  XClassHint klass{const_cast<char*>("x11_click_window"), const_cast<char*>("X11ClickWindow")};
  XSetClassHint(d, win, &klass);
  XWMHints hints{};
  hints.flags = InputHint | StateHint;
  hints.input = True;
  hints.initial_state = NormalState;
  XSetWMHints(d, win, &hints);
  Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, win, &delete_window, 1);
  if (no_focus) {
    const long zero = 0;
    XChangeProperty(d, win, XInternAtom(d, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&zero), 1);
  }
  XMapRaised(d, win);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    switch (e.type) {
      case MapNotify:
        std::fprintf(log, "mapped\n");
        break;
      case ButtonPress:
      case ButtonRelease:
        std::fprintf(log, "%s %u %d %d\n", e.type == ButtonPress ? "press" : "release", e.xbutton.button,
                     e.xbutton.x_root, e.xbutton.y_root);
        break;
      case ClientMessage:
        if (static_cast<Atom>(e.xclient.data.l[0]) == delete_window) {
          std::fprintf(log, "closed\n");
          std::fclose(log);
          XCloseDisplay(d);
          return 0;
        }
        break;
    }
    std::fflush(log);
  }
}
