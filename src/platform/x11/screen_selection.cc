#include "platform/x11/screen_selection.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/x11/connection.h"

namespace runvex::platform::x11 {
namespace {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The rectangle between the press and the current point, the current point exclusive.
Rect Between(int x0, int y0, int x1, int y1) {
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

void DrawBand(Display* d, Window w, GC gc, const Rect& r) {
  if (r.width() > 0 && r.height() > 0)
    XDrawRectangle(d, w, gc, r.left, r.top, unsigned(r.width() - 1), unsigned(r.height() - 1));
}

}  // namespace

bool ClientArea(Connection& connection, WindowHandle window, Rect* area) {
  Display* d = connection.display();
  if (!d || window == 0) return false;
  XWindowAttributes a;
  int x = 0, y = 0;
  Window child;
  ErrorTrap trap(d);
  if (!XGetWindowAttributes(d, Window(window), &a) || trap.Failed()) return false;
  if (!XTranslateCoordinates(d, Window(window), connection.root(), 0, 0, &x, &y, &child) || trap.Failed())
    return false;
  *area = {x, y, x + a.width, y + a.height};
  return true;
}

Selection SelectRectangle(Rect* rect, std::string& error) {
  DisplayPtr owned(XOpenDisplay(nullptr));
  Display* d = owned.get();
  if (!d) {
    error = "cannot open the X display (is DISPLAY set?)";
    return Selection::kFailed;
  }
  const int screen = DefaultScreen(d);
  const Window root = RootWindow(d, screen);
  const int width = DisplayWidth(d, screen), height = DisplayHeight(d, screen);
  const int depth = DefaultDepth(d, screen);

  // The frozen screen: a copy of what it shows now, the overlay's background.
  Pixmap frozen = XCreatePixmap(d, root, unsigned(width), unsigned(height), unsigned(depth));
  XGCValues values{};
  values.subwindow_mode = IncludeInferiors;
  GC copy = XCreateGC(d, root, GCSubwindowMode, &values);
  XCopyArea(d, root, frozen, copy, 0, 0, unsigned(width), unsigned(height), 0, 0);
  XFreeGC(d, copy);

  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.background_pixmap = frozen;
  attrs.event_mask = ExposureMask | StructureNotifyMask;
  attrs.cursor = XCreateFontCursor(d, XC_crosshair);
  Window overlay = XCreateWindow(d, root, 0, 0, unsigned(width), unsigned(height), 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixmap | CWEventMask | CWCursor, &attrs);
  XMapRaised(d, overlay);
  for (XEvent e;;) {
    XWindowEvent(d, overlay, StructureNotifyMask, &e);
    if (e.type == MapNotify) break;
  }

  // Grabs can fail for a moment while another client (the window manager) holds one.
  bool grabbed = false;
  for (int attempt = 0; attempt < 200 && !grabbed; ++attempt) {
    const int pointer = XGrabPointer(d, overlay, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                     GrabModeAsync, GrabModeAsync, None, attrs.cursor, CurrentTime);
    const int keyboard =
        pointer == GrabSuccess ? XGrabKeyboard(d, overlay, False, GrabModeAsync, GrabModeAsync, CurrentTime) : -1;
    grabbed = pointer == GrabSuccess && keyboard == GrabSuccess;
    if (!grabbed) {
      XUngrabPointer(d, CurrentTime);
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  if (!grabbed) {
    error = "cannot take the pointer and the keyboard for the selection";
    XFreePixmap(d, frozen);
    return Selection::kFailed;
  }
  XStoreName(d, overlay, "runvex-capture");
  XFlush(d);

  values.function = GXinvert;
  values.subwindow_mode = IncludeInferiors;
  values.line_width = 1;
  GC band = XCreateGC(d, overlay, GCFunction | GCSubwindowMode | GCLineWidth, &values);
  bool dragging = false;
  int x0 = 0, y0 = 0;
  Rect shown{};
  Selection result = Selection::kCancelled;
  for (bool done = false; !done;) {
    XEvent e;
    XNextEvent(d, &e);
    switch (e.type) {
      case ButtonPress:
        if (e.xbutton.button == Button1) {
          dragging = true;
          x0 = e.xbutton.x_root;
          y0 = e.xbutton.y_root;
          shown = {};
        }
        break;
      case MotionNotify:
        if (dragging) {
          DrawBand(d, overlay, band, shown);
          shown = Between(x0, y0, e.xmotion.x_root, e.xmotion.y_root);
          DrawBand(d, overlay, band, shown);
        }
        break;
      case ButtonRelease:
        if (e.xbutton.button == Button1 && dragging) {
          DrawBand(d, overlay, band, shown);
          dragging = false;
          const Rect r = Between(x0, y0, e.xbutton.x_root, e.xbutton.y_root);
          // A click without a drag selects nothing: the user drags again.
          if (r.width() > 0 && r.height() > 0) {
            *rect = r;
            result = Selection::kSelected;
            done = true;
          }
        }
        break;
      case KeyPress:
        if (XLookupKeysym(&e.xkey, 0) == XK_Escape) done = true;
        break;
      default:
        break;
    }
  }
  XUngrabKeyboard(d, CurrentTime);
  XUngrabPointer(d, CurrentTime);
  XFreeGC(d, band);
  XDestroyWindow(d, overlay);
  XFreePixmap(d, frozen);
  XFreeCursor(d, attrs.cursor);
  XSync(d, False);
  return result;
}

}  // namespace runvex::platform::x11
