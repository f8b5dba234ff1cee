#include "platform/x11/receivers.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <fstream>
#include <string>

namespace runvex::platform::x11 {
namespace {

// How often a program that owes an answer is checked for still being there.
constexpr auto kAliveCheck = std::chrono::milliseconds(250);
// The longest a wait sleeps before it looks again.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);
// Ping numbers are timestamps to the programs, which only send them back. Ours start far from
// where a window manager's own counting starts, so that neither takes the other's answers.
constexpr uint32_t kFirstPing = 0x52560000;

struct AnswerMatch {
  Window root;
  Atom protocols;
  Atom ping;
};

bool IsPingAnswer(const XEvent& e, const AnswerMatch& m) {
  return e.type == ClientMessage && e.xclient.window == m.root &&
         e.xclient.message_type == m.protocols && e.xclient.format == 32 &&
         Atom(e.xclient.data.l[0]) == m.ping;
}

Bool IsPingAnswerPredicate(Display*, XEvent* event, XPointer arg) {
  return IsPingAnswer(*event, *reinterpret_cast<const AnswerMatch*>(arg)) ? True : False;
}

}  // namespace

KeyReceivers::KeyReceivers(Connection& x, Limits limits) : x_(x), limits_(limits) {
  if (x_.display()) {
    protocols_ = x_.atom("WM_PROTOCOLS");
    net_wm_ping_ = x_.atom("_NET_WM_PING");
  }
  filter_id_ = x_.AddEventFilter([this](XEvent& event) { return Filter(event); });
}

KeyReceivers::~KeyReceivers() { x_.RemoveEventFilter(filter_id_); }

bool KeyReceivers::Filter(XEvent& event) {
  if (event.type != ClientMessage) return false;
  if (!IsPingAnswer(event, AnswerMatch{x_.root(), protocols_, net_wm_ping_})) return false;
  TakeAnswer(event);
  // Answers to the window manager's own pings reach it through its own selection on the root
  // window; nothing else of ours wants them.
  return true;
}

bool KeyReceivers::TakeAnswer(const XEvent& event) {
  const auto id = uint32_t(event.xclient.data.l[1]);
  const auto window = Window(event.xclient.data.l[2]);
  // Any answer, also a late one, shows that the program answers again.
  hung_.erase(std::remove(hung_.begin(), hung_.end(), window), hung_.end());
  for (Receiver& r : receivers_) {
    if (r.window != window) continue;
    auto it = std::find_if(r.pings_out.begin(), r.pings_out.end(),
                           [&](const Ping& p) { return p.id == id; });
    if (it == r.pings_out.end()) return false;
    r.handled = std::max(r.handled, it->covers);
    r.hung = false;
    // Pings are answered in order: the ones sent before this one have been handled too.
    r.pings_out.erase(r.pings_out.begin(), it + 1);
    return true;
  }
  return false;
}

void KeyReceivers::WatchRoot() {
  if (watching_root_) return;
  watching_root_ = true;
  // Programs answer to the root window, for the window manager: a ping's answer reaches us
  // through the root's substructure notices.
  Display* d = x_.display();
  XWindowAttributes root{};
  if (XGetWindowAttributes(d, x_.root(), &root)) {
    XSelectInput(d, x_.root(), root.your_event_mask | SubstructureNotifyMask);
  }
}

void KeyReceivers::SendPing(Receiver& r) {
  WatchRoot();
  Display* d = x_.display();
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = r.window;
  e.xclient.message_type = protocols_;
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(net_wm_ping_);
  // Numbered across the process: an answer still on its way from a window that has gone may
  // name a window id the server has given out again, to a program another instance asks.
  static std::atomic<uint32_t> next_ping{kFirstPing};
  const uint32_t id = next_ping++;
  e.xclient.data.l[1] = long(id);
  e.xclient.data.l[2] = long(r.window);
  ErrorTrap trap(d);
  XSendEvent(d, r.window, False, NoEventMask, &e);
  if (trap.Failed()) {
    // The window has gone, and with it the events meant for it.
    r.handled = r.sent;
    return;
  }
  // A program that has stopped answering keeps only its latest pings waiting.
  if (r.pings_out.size() >= 8) r.pings_out.erase(r.pings_out.begin());
  r.pings_out.push_back(Ping{id, r.sent, Clock::now()});
}

bool KeyReceivers::Alive(Window window) {
  Display* d = x_.display();
  ErrorTrap trap(d);
  XWindowAttributes attributes{};
  return XGetWindowAttributes(d, window, &attributes) != 0 && !trap.Failed();
}

Window KeyReceivers::ClientOf(Window window, bool* pings) {
  *pings = false;
  Display* d = x_.display();
  if (!d || window == 0) return 0;
  const Atom wm_state = x_.atom("WM_STATE");
  Property state;
  auto has_state = [&](Window w) { return GetProperty(x_, w, wm_state, AnyPropertyType, &state); };
  Window client = 0, top = 0;
  // Up from the focus window (a toolkit may focus a child of its top-level) to the client
  // window, or to the root's child when none has WM_STATE.
  ErrorTrap trap(d);
  for (Window w = window; w != 0 && client == 0 && top == 0;) {
    if (has_state(w)) {
      client = w;
      break;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root || parent == 0) top = w;
    w = parent;
  }
  // A window manager's frame holds the client window a level or two down.
  std::vector<Window> level{top};
  for (int depth = 0; client == 0 && depth < 3 && !level.empty(); ++depth) {
    std::vector<Window> next;
    for (Window w : level) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(d, w, &root, &parent, &children, &count)) continue;
      for (unsigned int i = 0; i < count && client == 0; ++i) {
        if (has_state(children[i])) client = children[i];
        next.push_back(children[i]);
      }
      if (children) XFree(children);
      if (client) break;
    }
    level.swap(next);
  }
  if (client == 0) client = top;
  if (client == 0) return 0;
  for (long atom : GetLongs(x_, client, protocols_, XA_ATOM)) {
    if (Atom(atom) == net_wm_ping_) *pings = true;
  }
  return client;
}

pid_t KeyReceivers::ProcessOf(Window client) {
  const std::vector<long> pid = GetLongs(x_, client, x_.atom("_NET_WM_PID"), XA_CARDINAL);
  if (pid.size() != 1 || pid[0] <= 0 || pid[0] > INT_MAX) return 0;
  // A number from another machine names no process here.
  Property machine;
  if (GetProperty(x_, client, XA_WM_CLIENT_MACHINE, AnyPropertyType, &machine)) {
    char host[256] = "";
    if (gethostname(host, sizeof host - 1) != 0) return 0;
    const std::string name(machine.data.begin(), machine.data.end());
    if (name.c_str() != std::string(host)) return 0;
  }
  return pid_t(pid[0]);
}

bool KeyReceivers::Working(Receiver& r) {
  if (r.pid == 0) return false;
  const std::string proc = "/proc/" + std::to_string(r.pid);
  std::ifstream stat(proc + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t at = line.rfind(')');
  if (at == std::string::npos || at + 2 >= line.size()) return false;
  const char state = line[at + 2];
  if (state == 'T' || state == 't' || state == 'Z' || state == 'X') return false;
  // The time on the CPU in nanoseconds, which counts even the smallest slices.
  std::ifstream sched(proc + "/schedstat");
  uint64_t cpu_ns = 0;
  if (!(sched >> cpu_ns)) return false;
  const bool more = cpu_ns > r.cpu_ns;
  r.cpu_ns = cpu_ns;
  // Waiting for the disk (a write held back on a busy machine) is work in progress too.
  return more || state == 'D';
}

Window KeyReceivers::FocusClient(bool* pings, pid_t* pid) {
  *pings = false;
  if (pid) *pid = 0;
  Display* d = x_.display();
  if (!d) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (focus == None) return 0;  // keys go nowhere
  if (focus == PointerRoot || focus == x_.root()) {
    // Keys go to the window under the pointer.
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d, x_.root(), &root, &child, &rx, &ry, &wx, &wy, &mask) || child == 0)
      return 0;
    focus = child;
  }
  if (focus != focus_) {
    focus_ = focus;
    focus_client_ = ClientOf(focus, &focus_pings_);
    focus_pid_ = focus_client_ ? ProcessOf(focus_client_) : 0;
  }
  *pings = focus_pings_;
  if (pid) *pid = focus_pid_;
  return focus_client_;
}

bool KeyReceivers::FocusAnswersPings() {
  bool pings = false;
  const Window client = FocusClient(&pings);
  return client && pings && !Hung(client);
}

bool KeyReceivers::Hung(Window window) const {
  return std::find(hung_.begin(), hung_.end(), window) != hung_.end();
}

void KeyReceivers::NoteSent(uint64_t seq) {
  bool pings = false;
  pid_t pid = 0;
  const Window client = FocusClient(&pings, &pid);
  if (client == 0) return;
  auto it = std::find_if(receivers_.begin(), receivers_.end(),
                         [&](const Receiver& r) { return r.window == client; });
  if (it == receivers_.end()) {
    receivers_.push_back(Receiver{});
    it = receivers_.end() - 1;
    it->window = client;
  }
  it->pings = pings;
  it->pid = pid;
  it->hung = Hung(client);
  it->sent = seq;
  it->last_sent = Clock::now();
}

bool KeyReceivers::Handled(const Need& need, Clock::time_point* retry_at) {
  const auto now = Clock::now();
  Clock::time_point retry = now + std::chrono::seconds(1);
  bool all = true;
  for (size_t i = 0; i < receivers_.size();) {
    Receiver& r = receivers_[i];
    bool done = r.handled >= r.sent;
    if (!done && r.pings && !r.hung) {
      if (r.pings_out.empty() || r.pings_out.back().covers < r.sent) {
        SendPing(r);
        if (r.handled < r.sent) {
          Working(r);  // where its CPU time stands now
          r.working_at = now;
        }
      }
      const bool look = now - r.checked_alive >= kAliveCheck;
      if (look && r.handled < r.sent && Working(r)) r.working_at = now;
      const Clock::time_point asked = r.handled < r.sent ? r.pings_out.back().sent_at : now;
      if (r.handled >= r.sent) {
        done = true;
      } else if (now - asked >= limits_.ping_cap ||
                 (now - asked >= limits_.ping && now - r.working_at >= limits_.ping)) {
        // Hung: from now on it is waited for as a program that does not answer.
        r.hung = true;
        gave_up_ = true;
        if (hung_.size() >= 16) hung_.erase(hung_.begin());
        hung_.push_back(r.window);
      } else if (look && !Alive(r.window)) {
        done = true;
      } else {
        if (look) r.checked_alive = now;
        all = false;
        retry = std::min({retry, now + kAliveCheck,
                          std::max(asked, r.working_at) + limits_.ping});
      }
    }
    if (!done && (!r.pings || r.hung)) {
      if (now >= r.last_sent + limits_.unproven) {
        done = true;  // time says it has handled everything
      } else if (need.used_seq > r.handled) {
        // Events of the keycode sent to this program went out by then at the latest.
        const auto ready = std::min(r.last_sent, need.used_at) + limits_.unproven;
        if (now < ready) {
          all = false;
          retry = std::min(retry, ready);
        }
      }
    }
    if (done) {
      receivers_.erase(receivers_.begin() + ptrdiff_t(i));
    } else {
      ++i;
    }
  }
  if (!all && retry_at) *retry_at = retry;
  return all;
}

bool KeyReceivers::Await(const Need& need) {
  Display* d = x_.display();
  if (!d) return true;
  gave_up_ = false;
  AnswerMatch match{x_.root(), protocols_, net_wm_ping_};
  for (;;) {
    Clock::time_point retry_at{};
    if (Handled(need, &retry_at)) break;
    XFlush(d);
    const auto left = std::min<Clock::duration>(retry_at - Clock::now(), kWaitSlice);
    if (left > Clock::duration::zero()) {
      pollfd fd{ConnectionNumber(d), POLLIN, 0};
      poll(&fd, 1, int(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    }
    // Xlib only reads the socket when its queue is empty; a round trip reads what came in.
    XSync(d, False);
    XEvent event;
    while (XCheckIfEvent(d, &event, &IsPingAnswerPredicate,
                         reinterpret_cast<XPointer>(&match))) {
      TakeAnswer(event);
    }
    while (XCheckTypedEvent(d, SelectionRequest, &event)) x_.Dispatch(event);
  }
  const bool proven = !gave_up_;
  gave_up_ = false;
  return proven;
}

}  // namespace runvex::platform::x11
