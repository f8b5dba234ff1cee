#include "platform/x11/lent_keycodes.h"

#include <X11/Xatom.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

namespace runvex::platform::x11 {
namespace {

using Entry = std::pair<long, long>;  // lender, keycode

Atom Property(Display* display) { return XInternAtom(display, kLentKeycodesProperty, False); }

std::vector<Entry> Read(Display* display) {
  std::vector<Entry> entries;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // At most 64 Ki entries: more than any number of players lends.
  if (XGetWindowProperty(display, DefaultRootWindow(display), Property(display), 0, 1 << 17, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) == Success &&
      data && type == XA_CARDINAL && format == 32) {
    const long* longs = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i + 1 < count; i += 2) entries.emplace_back(longs[i], longs[i + 1]);
  }
  if (data) XFree(data);
  return entries;
}

void Write(Display* display, const std::vector<Entry>& entries) {
  const Window root = DefaultRootWindow(display);
  if (entries.empty()) {
    XDeleteProperty(display, root, Property(display));
    return;
  }
  std::vector<long> longs;
  for (const auto& [owner, keycode] : entries) longs.insert(longs.end(), {owner, keycode});
  XChangeProperty(display, root, Property(display), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(longs.data()), int(longs.size()));
}

// Whether the process runs: one that exists but is not ours to signal runs too.
bool Runs(long pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

}  // namespace

void RecordLent(Display* display, pid_t owner, const std::vector<KeyCode>& keycodes) {
  if (!display || keycodes.empty()) return;
  std::vector<long> longs;
  for (KeyCode keycode : keycodes) longs.insert(longs.end(), {long(owner), long(keycode)});
  // Appending is one request: no grab is needed for it.
  XChangeProperty(display, DefaultRootWindow(display), Property(display), XA_CARDINAL, 32, PropModeAppend,
                  reinterpret_cast<const unsigned char*>(longs.data()), int(longs.size()));
}

void ForgetLent(Display* display, pid_t owner, const std::vector<KeyCode>& keycodes) {
  if (!display) return;
  XGrabServer(display);
  std::vector<Entry> entries = Read(display);
  const size_t before = entries.size();
  std::erase_if(entries, [&](const Entry& e) {
    return e.first == long(owner) &&
           (keycodes.empty() || std::find(keycodes.begin(), keycodes.end(), KeyCode(e.second)) != keycodes.end());
  });
  if (entries.size() != before) Write(display, entries);
  XUngrabServer(display);
  XFlush(display);
}

std::vector<KeyCode> ReclaimLentOfGone(Display* display) {
  std::vector<KeyCode> reclaimed;
  if (!display) return reclaimed;
  XGrabServer(display);
  std::vector<Entry> entries = Read(display);
  std::set<long> held, gone;
  for (const auto& [owner, keycode] : entries) (Runs(owner) ? held : gone).insert(keycode);
  int min_keycode = 0, max_keycode = 0;
  XDisplayKeycodes(display, &min_keycode, &max_keycode);
  for (long keycode : gone) {
    if (held.count(keycode) || keycode < min_keycode || keycode > max_keycode) continue;
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(display, int(keycode), 2, none, 1);
    reclaimed.push_back(KeyCode(keycode));
  }
  const size_t before = entries.size();
  std::erase_if(entries, [](const Entry& e) { return !Runs(e.first); });
  if (entries.size() != before) Write(display, entries);
  XUngrabServer(display);
  XSync(display, False);
  return reclaimed;
}

}  // namespace runvex::platform::x11
