// The one X connection of the player: FLTK's own display. Every x11 component (XTest input, XShm
// capture, window queries, hotkey grabs, the clipboard) makes its requests on it, and sees the X
// events meant for it through one FLTK system handler, so the player stays single-threaded and
// one Fl::wait serves X events, timers, hotkeys and dialogs together.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace runvex::platform::x11 {

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /// Opens FLTK's display ($DISPLAY) and installs the error handler that keeps X errors from
  /// ending the process; false when there is no display to open.
  bool Open();
  Display* display() const { return display_; }
  Window root() const { return root_; }
  int screen() const { return screen_; }

  /// XInternAtom, cached.
  Atom atom(const char* name);

  /// The display is opened without an input method. This gives FLTK an input context of one
  /// for `window` (a text field's: compose sequences, input servers) until it is detached;
  /// null when there is none to have, and FLTK then reads keys without one.
  XIC AttachInputContext(Window window);
  void DetachInputContext(XIC context);

  /// Sees an X event before FLTK does; returns true when it consumed the event. Filters run in
  /// the order they were added. Gives the id that removes the filter; a component removes its
  /// filter before it goes.
  using EventFilter = std::function<bool(XEvent& event)>;
  int AddEventFilter(EventFilter filter);
  /// Safe inside a filter, also for the filter running.
  void RemoveEventFilter(int id);
  /// Handles an event taken out of the queue by hand: the filters first, then FLTK. (fl_handle
  /// alone would skip the filters, which FLTK runs only for events it reads itself.)
  void Dispatch(XEvent& event);

  /// An unmapped window of the player's own: the clipboard's owner window and the target of
  /// property round trips. Created on first use.
  Window utility_window();

  /// The current server time, read from a property change on the utility window (for
  /// selection ownership, which must not use CurrentTime).
  Time ServerTime();

 private:
  static int SystemHandler(void* event, void* data);
  bool Filter(XEvent& event);

  struct Entry {
    int id;
    EventFilter filter;
    bool removed = false;  // removed while filters were running; erased once none runs
  };

  Display* display_ = nullptr;
  Window root_ = 0;
  int screen_ = 0;
  Window utility_ = 0;
  XIM input_method_ = nullptr;  // opened by the first input context, kept for the next
  std::unordered_map<std::string, Atom> atoms_;
  // A list: filters added or removed while one runs leave the others where they are.
  std::list<Entry> filters_;
  int next_filter_id_ = 1;
  int filtering_ = 0;  // filters running (nested through modal loops)
  bool handler_added_ = false;
};

/// Traps the X errors of the requests made while it lives: windows that vanish mid-query give an
/// error to look at, never a fatal one. Failed() syncs with the server first, so it sees the
/// errors of every request made so far. Traps nest.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  bool Failed();
  /// The first error's code (BadWindow, BadAccess, ...), 0 when none.
  int error_code();

 private:
  Display* display_;
  int saved_code_;
};

/// Traps the X errors of the requests made while it lives when the last of them has a reply
/// (XShmGetImage, XGetGeometry, ...), without a round trip of its own: every error of those
/// requests has come by the time that reply has. Errors of earlier requests are left to whoever
/// would see them without it; an ErrorTrap around it sees its errors too.
class ReplyTrap {
 public:
  explicit ReplyTrap(Display* display);
  ~ReplyTrap();
  ReplyTrap(const ReplyTrap&) = delete;
  ReplyTrap& operator=(const ReplyTrap&) = delete;

  /// The first error's code, 0 when none; known once the last request's reply has come.
  int error_code() const;

 private:
  unsigned long saved_from_;
  int saved_code_;
  int saved_depth_;
};

/// A window property read whole. `type` AnyPropertyType accepts every type. False when the
/// window or the property is missing or the type differs (errors are trapped).
struct Property {
  Atom type = 0;
  int format = 0;  ///< 8, 16 or 32; 32-bit items are longs in memory, as Xlib gives them
  unsigned long items = 0;
  std::vector<unsigned char> data;
};
bool GetProperty(Connection& x, Window window, Atom property, Atom type, Property* out);
/// 32-bit items of a property as longs (CARDINAL, WINDOW, ATOM lists); empty when missing.
std::vector<long> GetLongs(Connection& x, Window window, Atom property, Atom type);

}  // namespace runvex::platform::x11
