// Top-level windows through the window manager's EWMH properties: the stacking list, titles,
// classes, states, activation and the polite close request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/x11/connection.h"

namespace runvex::platform::x11 {

/// Window handles are client windows: the ids the window manager lists in
/// _NET_CLIENT_LIST_STACKING. Every query of a window that has vanished gives the empty
/// answer (empty text, false) and every request on one does nothing.
class Windows {
 public:
  explicit Windows(Connection& x);

  /// Top of the stacking order first. Without _NET_CLIENT_LIST_STACKING (no EWMH window
  /// manager), the same from the window tree (QueryTreeWindows).
  std::vector<WindowHandle> TopLevelWindows();
  /// The client windows found by walking the root's children, top first: each child's
  /// WM_STATE-carrying window (Normal or Iconic), or the child itself when it is a mapped
  /// InputOutput window nobody manages.
  std::vector<WindowHandle> QueryTreeWindows();
  /// _NET_WM_NAME, else WM_NAME (Latin-1 STRING, UTF8_STRING or COMPOUND_TEXT).
  std::u16string WindowTitle(WindowHandle window);
  /// The class part of WM_CLASS (the instance part when there is no class).
  std::u16string WindowClassName(WindowHandle window);
  /// As WS_VISIBLE: shown or minimized (WM_STATE Normal or Iconic; mapped, when no window
  /// manager sets WM_STATE).
  bool IsWindowVisible(WindowHandle window);
  /// WM_STATE Iconic or _NET_WM_STATE_HIDDEN.
  bool IsWindowMinimized(WindowHandle window);
  /// The frame's rectangle in root coordinates (_NET_FRAME_EXTENTS around the client).
  bool GetWindowRect(WindowHandle window, Rect* rect);
  /// The show commands of desktop.h (and the other SW_ values); waits, at most about a second,
  /// until the window manager has carried the command out.
  void ShowWindow(WindowHandle window, int32_t command);
  /// _NET_ACTIVE_WINDOW (which also restores a minimized window); waits, at most about a
  /// second, until the window manager reports the window active.
  void SetForegroundWindow(WindowHandle window);
  /// WM_DELETE_WINDOW for a client that takes part in that protocol; nothing for one that
  /// does not (closing those would mean killing the client).
  void PostCloseWindow(WindowHandle window);

 private:
  enum class State { kGone, kWithdrawn, kNormal, kIconic };
  State StateOf(Window window);
  bool Maximized(Window window);
  bool HasNetState(Window window, const char* state);
  bool WmSupports(const char* atom_name);
  Window ActiveWindow();
  void SendToRoot(Window window, const char* message, long l0, long l1, long l2, long l3);
  void Map(Window window);
  void Iconify(Window window);
  void SetMaximized(Window window, bool maximized);
  Window ClientBelow(Window window, int depth);

  Connection& x_;
};

}  // namespace runvex::platform::x11
