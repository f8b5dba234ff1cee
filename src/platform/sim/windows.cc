#include "platform/sim/windows.h"

#include <algorithm>

#include "base/text.h"

namespace runvex::platform::sim {
namespace {

constexpr WindowHandle kFirstWindowHandle = 0x10010;

}  // namespace

Windows::Windows(const VirtualClock& clock, TraceWriter& trace, const Scenario& scenario)
    : clock_(clock), trace_(trace) {
  for (size_t i = 0; i < scenario.windows.size(); ++i) {
    // The third window (i = 2) gets 0x10010 + 0x20 = 0x10030. The handle is stored because
    // positions change on activation.
    windows_.push_back(Entry{kFirstWindowHandle + 0x10 * i, scenario.windows[i]});
  }
}

Windows::Entry* Windows::Find(WindowHandle handle) {
  const int64_t t = clock_.ms();
  for (Entry& e : windows_) {
    if (e.handle == handle) {
      // The end is exclusive: with from 100 and until 200, the window is alive at 100 and 199 but
      // gone at 200.
      return (!e.closed && e.w.from <= t && t < e.w.until) ? &e : nullptr;
    }
  }
  return nullptr;
}

void Windows::TraceAction(const char* action, const Entry& e) {
  if (!trace_.active()) return;
  TraceWriter::Record r = trace_.Begin("window");
  r["action"] = action;
  r["title"] = base::Utf16ToUtf8(e.w.title);
  trace_.Write(r);
}

std::vector<WindowHandle> Windows::TopLevelWindows() {
  std::vector<WindowHandle> list;
  for (const Entry& e : windows_) {
    if (Find(e.handle)) list.push_back(e.handle);
  }
  return list;
}

std::u16string Windows::WindowTitle(WindowHandle window) {
  const Entry* e = Find(window);
  return e ? e->w.title : std::u16string();
}

std::u16string Windows::WindowClassName(WindowHandle window) {
  const Entry* e = Find(window);
  return e ? e->w.class_name : std::u16string();
}

bool Windows::IsWindowVisible(WindowHandle window) {
  const Entry* e = Find(window);
  return e && e->w.visible;
}

bool Windows::IsWindowMinimized(WindowHandle window) {
  const Entry* e = Find(window);
  return e && e->w.minimized;
}

void Windows::RestoreWindow(WindowHandle window) {
  Entry* e = Find(window);
  if (!e) return;
  if (e->w.minimized) TraceAction("restore", *e);
  e->w.minimized = false;
  e->w.visible = true;
}

void Windows::SetForegroundWindow(WindowHandle window) {
  Entry* e = Find(window);
  if (!e) return;
  TraceAction("activate", *e);
  // Moves the entry to the front and keeps the order of the rest: activating C in A, B, C gives C,
  // A, B. Tracing comes first because `e` points at a different window afterwards if the entry
  // moved.
  auto it = windows_.begin() + (e - windows_.data());
  std::rotate(windows_.begin(), it, it + 1);
}

void Windows::PostCloseWindow(WindowHandle window) {
  Entry* e = Find(window);
  if (!e) return;
  TraceAction("close", *e);
  // The entry stays in the list, but Find rejects it from now on, even before its `until`.
  e->closed = true;
}

}  // namespace runvex::platform::sim
