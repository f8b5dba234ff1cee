// The sim's top-level windows: the scenario's list in Z order, each alive from its `from` until
// its `until` in virtual time. Restoring a minimized window, activating and closing are traced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/sim/clock.h"
#include "platform/sim/scenario.h"
#include "platform/sim/trace.h"

namespace runvex::platform::sim {

class Windows {
 public:
  /// Handles are fixed by the window's place in the scenario, so runs repeat exactly.
  Windows(const VirtualClock& clock, TraceWriter& trace, const Scenario& scenario);
  Windows(const Windows&) = delete;
  Windows& operator=(const Windows&) = delete;

  /// The live windows, top of the Z order first.
  std::vector<WindowHandle> TopLevelWindows();
  // A window that is not alive (not yet, no longer, closed) answers like a handle that does
  // not exist.
  std::u16string WindowTitle(WindowHandle window);
  std::u16string WindowClassName(WindowHandle window);
  bool IsWindowVisible(WindowHandle window);
  bool IsWindowMinimized(WindowHandle window);
  /// Restores a minimized window (traced) and shows it.
  void RestoreWindow(WindowHandle window);
  /// Brings the window to the top of the Z order.
  void SetForegroundWindow(WindowHandle window);
  /// The window is gone at once.
  void PostCloseWindow(WindowHandle window);

 private:
  struct Entry {
    WindowHandle handle;
    Scenario::Window w;
    bool closed = false;
  };
  Entry* Find(WindowHandle handle);
  void TraceAction(const char* action, const Entry& e);

  const VirtualClock& clock_;
  TraceWriter& trace_;
  std::vector<Entry> windows_;  // Z order, top first
};

}  // namespace runvex::platform::sim
