#include "platform/x11/connection.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xresource.h>

#include <dlfcn.h>
#include <poll.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>

// FLTK's input context, which its key handling reads typed text through when one is set.
extern XIC fl_xim_ic;

namespace {
// FLTK opens the input method with the display, which parses the locale's whole Compose table,
// and while it has an input context it opens the method once more for every window destroyed
// anywhere on the desktop (to see whether an input server has gone). Only the input box's text
// field needs one: while this is set, XOpenIM gives none, and the box attaches a context of its
// own for as long as it is open (Connection::AttachInputContext).
bool g_input_method_refused = false;
}  // namespace

// Every XOpenIM of the process, FLTK's among them, comes here first (the program's own
// definition is the one the dynamic linker binds).
XIM XOpenIM(Display* display, XrmDatabase database, char* res_name, char* res_class) {
  using OpenIm = XIM (*)(Display*, XrmDatabase, char*, char*);
  static const auto next = reinterpret_cast<OpenIm>(::dlsym(RTLD_NEXT, "XOpenIM"));
  if (g_input_method_refused || next == nullptr) return nullptr;
  return next(display, database, res_name, res_class);
}

namespace runvex::platform::x11 {
namespace {

// The trap state is process-wide because Xlib's error handler is: one connection, one thread.
int g_trap_depth = 0;
int g_trapped_code = 0;
// The innermost ReplyTrap: the serial of its first request (0 when none lives) and its error.
unsigned long g_reply_trap_from = 0;
int g_reply_trapped_code = 0;
int g_reply_trap_depth = 0;  // the ErrorTrap depth it was made at: deeper ones come first

void IgnoreWarning(const char*, ...) {}

int OnXError(Display* display, XErrorEvent* error) {
  if (g_reply_trap_from != 0 && error->serial >= g_reply_trap_from &&
      g_trap_depth == g_reply_trap_depth) {
    if (g_reply_trapped_code == 0) g_reply_trapped_code = error->error_code;
    return 0;
  }
  if (g_trap_depth > 0) {
    if (g_trapped_code == 0) g_trapped_code = error->error_code;
    return 0;
  }
  // An untrapped error is a fault of ours worth seeing, but never a reason to end a run.
  char text[256] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "runvex: X error %s (request %d.%d, resource 0x%lx)\n", text,
               error->request_code, error->minor_code, error->resourceid);
  return 0;
}

}  // namespace

Connection::~Connection() {
  if (handler_added_) Fl::remove_system_handler(&Connection::SystemHandler);
  if (display_ && utility_) XDestroyWindow(display_, utility_);
}

namespace {

// What fl_open_display() does, but with a display that failing to open does not end the
// process, so that no probe connection is needed first; FLTK's display when it has one.
Display* OpenToolkitDisplay() {
  if (fl_display != nullptr) return fl_display;
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return nullptr;
  std::setlocale(LC_CTYPE, "");
  XSetLocaleModifiers("");
  XSetIOErrorHandler([](Display*) -> int {
    Fl::fatal("X I/O error");
    return 0;
  });
  Display* display = XOpenDisplay(name);
  if (display == nullptr) return nullptr;
  // Without an input method; FLTK's warning about the one it could not open would only be
  // noise.
  g_input_method_refused = true;
  // FLTK asks for its atoms one round trip each; asked for in one, they are in Xlib's atom
  // cache when it does.
  static const char* const kToolkitAtoms[] = {
      "WM_DELETE_WINDOW", "WM_PROTOCOLS", "_MOTIF_WM_HINTS", "TARGETS", "CLIPBOARD", "TIMESTAMP",
      "PRIMARY_TIMESTAMP", "CLIPBOARD_TIMESTAMP", "XdndAware", "XdndSelection", "XdndEnter",
      "XdndTypeList", "XdndPosition", "XdndLeave", "XdndDrop", "XdndStatus", "XdndActionCopy",
      "XdndFinished", "text/uri-list", "text/plain;charset=UTF-8", "text/plain;charset=utf-8",
      "text/plain", "TEXT", "COMPOUND_TEXT", "UTF8_STRING", "image/bmp", "image/png", "INCR",
      "_NET_WM_PID", "_NET_WM_NAME", "_NET_WM_ICON_NAME", "_NET_SUPPORTING_WM_CHECK",
      "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_FULLSCREEN_MONITORS",
      "_NET_WORKAREA", "_NET_WM_ICON", "_NET_ACTIVE_WINDOW"};
  constexpr int kToolkitAtomCount = int(sizeof kToolkitAtoms / sizeof kToolkitAtoms[0]);
  Atom toolkit_atoms[kToolkitAtomCount];
  XInternAtoms(display, const_cast<char**>(kToolkitAtoms), kToolkitAtomCount, False,
               toolkit_atoms);
  void (*warning)(const char*, ...) = Fl::warning;
  Fl::warning = &IgnoreWarning;
  fl_open_display(display);
  Fl::warning = warning;
  return fl_display;
}

}  // namespace

bool Connection::Open() {
  if (display_) return true;
  display_ = OpenToolkitDisplay();
  if (display_ == nullptr) return false;
  screen_ = fl_screen;
  root_ = RootWindow(display_, screen_);
  XSetErrorHandler(&OnXError);
  Fl::add_system_handler(&Connection::SystemHandler, this);
  handler_added_ = true;
  return true;
}

XIC Connection::AttachInputContext(Window window) {
  if (display_ == nullptr || window == 0) return nullptr;
  // FLTK's check of the windows destroyed meanwhile must find the method it asks for, or it
  // would take the context away.
  g_input_method_refused = false;
  if (input_method_ == nullptr) input_method_ = XOpenIM(display_, nullptr, nullptr, nullptr);
  XIC context = nullptr;
  if (input_method_ != nullptr) {
    context = XCreateIC(input_method_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                        XNClientWindow, window, XNFocusWindow, window, nullptr);
  }
  if (context == nullptr) {
    g_input_method_refused = true;
    return nullptr;
  }
  XSetICFocus(context);
  fl_xim_ic = context;
  return context;
}

void Connection::DetachInputContext(XIC context) {
  if (context == nullptr) return;
  if (fl_xim_ic == context) fl_xim_ic = nullptr;
  XDestroyIC(context);
  g_input_method_refused = true;
}

Atom Connection::atom(const char* name) {
  auto it = atoms_.find(name);
  if (it != atoms_.end()) return it->second;
  const Atom a = XInternAtom(display_, name, False);
  atoms_.emplace(name, a);
  return a;
}

int Connection::AddEventFilter(EventFilter filter) {
  const int id = next_filter_id_++;
  filters_.push_back({id, std::move(filter), false});
  return id;
}

void Connection::RemoveEventFilter(int id) {
  for (auto it = filters_.begin(); it != filters_.end(); ++it) {
    if (it->id != id) continue;
    // A running filter must not be destroyed under itself: marked now, erased once none runs.
    if (filtering_ > 0) {
      it->removed = true;
    } else {
      filters_.erase(it);
    }
    return;
  }
}

bool Connection::Filter(XEvent& event) {
  ++filtering_;
  bool consumed = false;
  for (Entry& entry : filters_) {
    if (!entry.removed && entry.filter(event)) {
      consumed = true;
      break;
    }
  }
  if (--filtering_ == 0) {
    filters_.remove_if([](const Entry& entry) { return entry.removed; });
  }
  return consumed;
}

void Connection::Dispatch(XEvent& event) {
  if (!Filter(event)) fl_handle(event);
}

int Connection::SystemHandler(void* event, void* data) {
  return static_cast<Connection*>(data)->Filter(*static_cast<XEvent*>(event)) ? 1 : 0;
}

Window Connection::utility_window() {
  if (utility_ == 0 && display_) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    utility_ = XCreateWindow(display_, root_, -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                             CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
  }
  return utility_;
}

Time Connection::ServerTime() {
  const Window w = utility_window();
  const Atom stamp = atom("_RUNVEX_TIMESTAMP");
  XChangeProperty(display_, w, stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
  XFlush(display_);
  // Only the notice of this very change counts (others about the same window may be queued
  // from earlier reads); every other event stays queued for FLTK. The server always answers,
  // but a connection gone bad must not hold the player: a second at most.
  struct Match {
    Window window;
    Atom atom;
  } match{w, stamp};
  auto is_stamp = [](Display*, XEvent* e, XPointer arg) -> Bool {
    const auto* m = reinterpret_cast<const Match*>(arg);
    return e->type == PropertyNotify && e->xproperty.window == m->window &&
           e->xproperty.atom == m->atom;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  XEvent event;
  while (!XCheckIfEvent(display_, &event, is_stamp, reinterpret_cast<XPointer>(&match))) {
    if (std::chrono::steady_clock::now() >= deadline) return CurrentTime;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    poll(&fd, 1, 10);
    XSync(display_, False);
  }
  return event.xproperty.time;
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), saved_code_(g_trapped_code) {
  if (g_trap_depth == 0) XSync(display_, False);  // errors of earlier requests are not ours
  ++g_trap_depth;
  g_trapped_code = 0;
}

ErrorTrap::~ErrorTrap() {
  XSync(display_, False);
  --g_trap_depth;
  // An outer trap sees the errors of the inner one too, a ReplyTrap as well.
  if (g_trapped_code != 0 && g_reply_trap_from != 0 && g_reply_trap_depth == g_trap_depth &&
      g_reply_trapped_code == 0) {
    g_reply_trapped_code = g_trapped_code;
  }
  if (g_trapped_code == 0) g_trapped_code = saved_code_;
  if (g_trap_depth == 0) g_trapped_code = 0;
}

ReplyTrap::ReplyTrap(Display* display)
    : saved_from_(g_reply_trap_from), saved_code_(g_reply_trapped_code),
      saved_depth_(g_reply_trap_depth) {
  g_reply_trap_from = NextRequest(display);
  g_reply_trapped_code = 0;
  g_reply_trap_depth = g_trap_depth;
}

ReplyTrap::~ReplyTrap() {
  const int code = g_reply_trapped_code;
  g_reply_trap_from = saved_from_;
  g_reply_trapped_code = saved_code_;
  g_reply_trap_depth = saved_depth_;
  // Traps around it see its errors, as those of nested ErrorTraps.
  if (code != 0) {
    if (g_reply_trap_from != 0 && g_reply_trap_depth == g_trap_depth) {
      if (g_reply_trapped_code == 0) g_reply_trapped_code = code;
    } else if (g_trap_depth > 0 && g_trapped_code == 0) {
      g_trapped_code = code;
    }
  }
}

int ReplyTrap::error_code() const { return g_reply_trapped_code; }

bool ErrorTrap::Failed() { return error_code() != 0; }

int ErrorTrap::error_code() {
  XSync(display_, False);
  return g_trapped_code;
}

bool GetProperty(Connection& x, Window window, Atom property, Atom type, Property* out) {
  if (window == 0) return false;
  ReplyTrap trap(x.display());
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // A length limit in 32-bit units; window lists and titles are far below it.
  const int status = XGetWindowProperty(x.display(), window, property, 0, 1 << 24, False, type,
                                        &actual_type, &actual_format, &items, &after, &data);
  const bool ok = status == Success && trap.error_code() == 0 && actual_type != None &&
                  (type == AnyPropertyType || actual_type == type);
  if (ok) {
    out->type = actual_type;
    out->format = actual_format;
    out->items = items;
    const size_t unit = actual_format == 32 ? sizeof(long) : size_t(actual_format / 8);
    out->data.assign(data, data + items * unit);
  }
  if (data) XFree(data);
  return ok;
}

std::vector<long> GetLongs(Connection& x, Window window, Atom property, Atom type) {
  Property p;
  if (!GetProperty(x, window, property, type, &p) || p.format != 32) return {};
  std::vector<long> values(p.items);
  for (unsigned long i = 0; i < p.items; ++i) {
    values[i] = reinterpret_cast<const long*>(p.data.data())[i];
  }
  return values;
}

}  // namespace runvex::platform::x11
