/*
 * Simulates a desktop in memory from a scripted scenario: time is a counter that moves when a
 * caller sleeps, reads the tick count or waits in the shutdown dialog, and input, windows,
 * clipboard and dialogs act on plain data. State holds that data; SimDesktop's methods change it
 * and write JSON records of what was done. Hotkey presses and timer ticks fall due as the counter
 * advances but reach the sink when messages are pumped, so a caller has to pump to receive them.
 * Nothing here takes a lock, so the calls belong on one thread.
 */
#include "platform/sim/sim_desktop.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <utility>

#include "base/text.h"
#include "format/picture.h"
#include "platform/sim/key_table.h"

namespace runvex::platform::sim {
namespace {

using OJson = nlohmann::ordered_json;

// A machine that has been up for an hour, so tick arithmetic never starts at zero.
constexpr int64_t kStartTickMs = 3'600'000;
// What one GetTickCount costs on a real machine: a zero-delay loop still sees time pass.
constexpr int64_t kTickCountCostUs = 10;
// USER_TIMER_MINIMUM: shorter timer periods are raised to it.
constexpr int64_t kMinTimerPeriodUs = 10'000;

constexpr int32_t kProgressWidth = 220;
constexpr int32_t kProgressHeight = 78;
constexpr char16_t kProgressTitleTemplate[] = u"Press Shift + F2 to Stop";
// The countdown dialog's size; only its centring depends on it.
constexpr int32_t kShutdownDialogWidth = 280;
constexpr int32_t kShutdownDialogHeight = 120;

// Nonzero, so that a zero handle matches no window.
constexpr WindowHandle kFirstWindowHandle = 0x10010;

// A handler may pump again (a modal loop inside a handler); deeper nesting than this is a
// handler pumping from every tick, which would otherwise recurse without end.
constexpr int kMaxPumpDepth = 8;

// Saturates instead of overflowing, so a scenario time too large for microseconds turns into
// INT64_MAX, which the due-time logic treats as not coming.
int64_t MsToUs(int64_t ms) {
  if (ms > INT64_MAX / 1000) return INT64_MAX;
  if (ms < INT64_MIN / 1000) return INT64_MIN;
  return ms * 1000;
}

// The line slot of a progress-window control id, or -1.
int LineSlot(int32_t line) {
  switch (line) {
    case kProgressRepeatLine: return 0;
    case kProgressStepLine: return 1;
    case kProgressStatusLine: return 2;
    case kProgressTitleLine: return 3;
    default: return -1;
  }
}
// Indexed by the result of LineSlot, so the order here must match the slots returned there.
constexpr const char* kLineNames[4] = {"repeat", "step", "status", "title"};

// Package hotkey flags (1 Shift, 2 Ctrl, 4 Alt) as RegisterHotKey modifiers.
uint32_t ModifiersOfFlags(uint32_t flags) {
  // The two encodings order their bits differently, so the flags are translated one by one: 5
  // (Shift and Alt) becomes kModShift | kModAlt.
  return ((flags & 1) ? kModShift : 0) | ((flags & 2) ? kModControl : 0) |
         ((flags & 4) ? kModAlt : 0);
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // The year is taken to start in March, which puts the leap day at its end; January and February
  // therefore count as part of the year before.
  y -= m <= 2;
  // An era is 400 years, or 146097 days. The adjustment for negative years makes the division
  // round down, so yoe stays within 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 checks out as follows: y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, so 4
  // * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// Rounds towards negative infinity, where C++ division rounds towards zero: FloorDiv(-1, 86400) is
// -1, the day before the epoch, not 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Broken-down UTC; false when the year does not fit the fields.
bool CivilFromSeconds(int64_t t, LocalTime* out) {
  // Times before 1970 need the day to round down: t = -1 gives day -1 and, below, second 86399,
  // which is 23:59:59.
  const int64_t days = FloorDiv(t, 86400);
  // Not t - days * 86400: near INT64_MIN the product does not fit.
  const int64_t secs = t % 86400 + (t % 86400 < 0 ? 86400 : 0);
  // The inverse of DaysFromCivil: the same shift makes day 0 fall on 1 March of year 0, and eras,
  // years and months are then peeled off in turn.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March, so 0 is March and 10 is January; the next lines turn it back into
  // 1..12 and move January and February into the following year.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  // The lower bound leaves room to subtract 1900 from the year in 32 bits. Checked before the
  // casts, which would otherwise cut the value short.
  if (y < INT32_MIN + 1900 || y > INT32_MAX) return false;
  out->year = int32_t(y);
  out->month = int32_t(m);
  out->day = int32_t(d);
  out->hour = int32_t(secs / 3600);
  out->minute = int32_t(secs / 60 % 60);
  out->second = int32_t(secs % 60);
  // days % 7 can be as low as -6; adding 11 keeps the sum positive while still shifting by 4. Day
  // 0 gives 4 (Thursday, with Sunday as 0) and day -1 gives 3.
  out->weekday = int32_t(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  // Counted from 0, so 1 January is 0.
  out->yearday = int32_t(days - DaysFromCivil(y, 1, 1));
  return true;
}

// The modifiers are kept as the caller passed them, including bits that RegisterHotkey ignores
// when it looks for conflicts.
struct RegisteredHotkey {
  int32_t id;
  uint32_t modifiers;
  uint32_t vk;
};

// period_us must be above zero, since Deliver divides by it; both StartTimer methods ensure that
// by raising it to the minimum period.
struct Timer {
  int32_t id;
  int64_t period_us;
  int64_t due_us;
};

// A closed window keeps its entry and is marked instead, so Find can tell that its handle is no
// longer live.
struct WindowEntry {
  WindowHandle handle;
  Scenario::Window w;
  bool closed = false;
};

}  // namespace

struct SimDesktop::State {
  Scenario sc;
  // Virtual time since the start, in microseconds. Whole milliseconds would lose the 10 us that a
  // tick count costs.
  int64_t us = 0;

  // Trace.
  std::ostream* out = nullptr;
  // Records can go to the stream, to `kept`, or to both. Once `ended` is set, tracing() is false
  // and neither gets more.
  bool keep = false;
  bool ended = false;
  std::vector<nlohmann::json> kept;
  std::function<void()> exit_handler;

  // The test-only bound on the virtual clock.
  int64_t limit_us = INT64_MAX;
  std::function<void()> on_limit;
  bool limit_passed = false;

  // Messages.
  MessageSink* sink = nullptr;
  // Host messages wait here for RunHostLoop; hotkeys and timers do not pass through this queue.
  std::deque<uint32_t> posted;
  std::vector<RegisteredHotkey> hotkeys;
  std::vector<Timer> timers;
  // Moves forward and does not go back, so a press is delivered at most once.
  size_t next_hotkey = 0;  // into sc.hotkeys, sorted by time
  // The earliest due time of the next press and the running timers, cached so that PumpMessages
  // can return after one comparison. Code that changes `timers` or next_hotkey has to call
  // UpdateDue, or events arrive late or not at all.
  int64_t next_due_us = INT64_MAX;
  int pump_depth = 0;

  Point cursor;
  std::u16string clipboard;
  std::vector<WindowEntry> windows;  // Z order, top first

  bool progress_exists = false;
  bool progress_visible = false;
  Rect progress_rect{0, 0, kProgressWidth, kProgressHeight};
  std::u16string lines[4];

  // These three count the scripted answers already used, one per dialog kind, so the kinds do not
  // disturb one another's order.
  size_t message_box_next = 0;
  size_t input_box_next = 0;
  size_t shutdown_next = 0;
  std::optional<ShutdownDialogTexts> last_dialog;

  // The composed screen and the pictures it shows.
  std::vector<char> shown;
  // False until the first composition, which forces that one even when the scenario has no
  // pictures.
  bool screen_valid = false;
  format::PictureBits screen;

  int64_t ms() const { return us / 1000; }

  // Called after every advance of the clock.
  void CheckLimit() {
    // Reaching the limit exactly is still within it. The flag is set before the handler runs, so a
    // handler that sleeps or reads the tick count does not start itself again.
    if (limit_passed || us <= limit_us) return;
    limit_passed = true;
    // A copy: the handler may set a new limit.
    if (std::function<void()> handler = on_limit) handler();
  }
  bool tracing() const { return !ended && (out != nullptr || keep); }

  // Starts a record with the virtual time and operation name. The ordered JSON type keeps these
  // two first in the written line.
  OJson Rec(const char* op) const {
    OJson r;
    r["t"] = ms();
    r["op"] = op;
    return r;
  }
  // Callers test tracing() first, which also spares them building records that nobody wants.
  void Emit(const OJson& r) {
    // The replace handler swaps bytes that are not valid UTF-8 for the replacement character; the
    // default handler would throw in the middle of a desktop call.
    std::string line = r.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (out) {
      *out << line << '\n';
      // Flushed per record so that the trace is complete up to the last action even if the process
      // ends abruptly.
      out->flush();
    }
    // Parsed back from the written line, so a kept record holds the same values as the stream,
    // replacements included.
    if (keep) kept.push_back(nlohmann::json::parse(line));
  }

  void UpdateDue() {
    int64_t due = INT64_MAX;
    if (next_hotkey < sc.hotkeys.size()) due = MsToUs(sc.hotkeys[next_hotkey].at);
    for (const Timer& t : timers) due = std::min(due, t.due_us);
    next_due_us = due;
  }

  bool IsRegistered(int32_t id) const {
    return std::any_of(hotkeys.begin(), hotkeys.end(),
                       [id](const RegisteredHotkey& h) { return h.id == id; });
  }

  // Delivers, in time order, every hotkey press and timer tick due by now. Each delivery either
  // consumes a press or moves a timer past now, so the loop ends even when a handler sleeps.
  void Deliver() {
    // Fixed for the whole run: a handler that sleeps makes further events due, and those wait for
    // the next pump.
    const int64_t now = us;
    for (;;) {
      int kind = 0;
      int64_t best = INT64_MAX;
      size_t timer_index = 0;
      // The search starts afresh on each pass because the handler called last may have added or
      // removed timers.
      if (next_hotkey < sc.hotkeys.size() && MsToUs(sc.hotkeys[next_hotkey].at) <= now) {
        kind = 1;
        best = MsToUs(sc.hotkeys[next_hotkey].at);
      }
      for (size_t i = 0; i < timers.size(); ++i) {
        // The strict comparison settles ties: a press goes before a timer due at the same moment,
        // and of two timers the one nearer the front of the list goes first.
        if (timers[i].due_us <= now && (kind == 0 || timers[i].due_us < best)) {
          kind = 2;
          best = timers[i].due_us;
          timer_index = i;
        }
      }
      if (kind == 0) break;
      if (kind == 1) {
        // The sink knows the hotkeys by these ids, so a program has to register stop as 1 and
        // pause as 2 for the scenario's presses to reach it.
        const int32_t id = sc.hotkeys[next_hotkey].stop ? 1 : 2;
        // Consumed before the sink is called; a handler that pumps again would otherwise get the
        // same press a second time.
        ++next_hotkey;
        UpdateDue();
        // A press of a combination nobody registered reaches no window.
        if (sink && IsRegistered(id)) sink->OnHotkey(id);
      } else {
        Timer& t = timers[timer_index];
        // Copied because OnTimer may start or stop timers, which can leave the reference `t`
        // dangling.
        const int32_t id = t.id;
        // Missed periods merge into a single tick. With a period of 10000, due at 10000 and now
        // 35000, the step is (25000 / 10000 + 1) * 10000 = 30000, so the timer ticks once and is
        // next due at 40000.
        t.due_us += ((now - t.due_us) / t.period_us + 1) * t.period_us;
        UpdateDue();
        if (sink) sink->OnTimer(id);
      }
    }
  }

  // Gives null for an unknown handle, a closed window, or one outside its half-open from/until
  // span. The pointer goes into the `windows` vector, and reordering that vector makes it point at
  // a different window.
  WindowEntry* Find(WindowHandle h) {
    const int64_t t = ms();
    for (WindowEntry& e : windows) {
      if (e.handle == h) {
        return (!e.closed && e.w.from <= t && t < e.w.until) ? &e : nullptr;
      }
    }
    return nullptr;
  }

  // Needs a width and height of at least 1, as std::clamp requires its lower bound not to exceed
  // the upper; the constructor sees to that first.
  void ClampCursor() {
    cursor.x = std::clamp(cursor.x, 0, sc.width - 1);
    cursor.y = std::clamp(cursor.y, 0, sc.height - 1);
  }

  void Compose() {
    format::Bitmap b;
    b.width = sc.width;
    b.height = sc.height;
    b.bgra.resize(size_t(sc.width) * size_t(sc.height) * 4);
    // Stored as blue, green, red, opaque alpha: a fill of 0xC08040 becomes the bytes 0x40, 0x80,
    // 0xC0, 255.
    const uint8_t fill[4] = {uint8_t(sc.fill), uint8_t(sc.fill >> 8), uint8_t(sc.fill >> 16), 255};
    for (size_t i = 0; i < b.bgra.size(); i += 4) std::copy(fill, fill + 4, b.bgra.data() + i);
    // Drawn in list order, so a later picture covers an earlier one where they overlap.
    for (size_t k = 0; k < sc.pictures.size(); ++k) {
      if (!shown[k]) continue;
      const Scenario::Picture& p = sc.pictures[k];
      // Clips the picture to the screen in 64 bits, since x + width may exceed 32. A picture 4
      // wide at x = -1 on a screen 6 wide gives x0 = 0 and x1 = 3.
      const int64_t x0 = std::max<int64_t>(p.x, 0);
      const int64_t y0 = std::max<int64_t>(p.y, 0);
      const int64_t x1 = std::min<int64_t>(int64_t(p.x) + p.width, sc.width);
      const int64_t y1 = std::min<int64_t>(int64_t(p.y) + p.height, sc.height);
      // Skips a picture that lies outside the screen, and one whose buffer is smaller than its
      // stated size, which the row copy would overrun.
      if (x0 >= x1 || y0 >= y1 || p.bgra.size() < size_t(p.width) * size_t(p.height) * 4) continue;
      for (int64_t y = y0; y < y1; ++y) {
        // y - p.y and x0 - p.x turn screen coordinates into picture ones; with p.x = -1 the copy
        // starts at source column 1.
        const uint8_t* src = p.bgra.data() + 4 * (size_t(y - p.y) * size_t(p.width) + size_t(x0 - p.x));
        uint8_t* dst = b.bgra.data() + 4 * (size_t(y) * size_t(sc.width) + size_t(x0));
        std::copy(src, src + 4 * (x1 - x0), dst);
      }
    }
    // The drawing is done in 32 bits and converted once here, so the bits handed out are at the
    // scenario's depth.
    screen = format::LoadPictureBits(b, sc.bpp);
    screen_valid = true;
  }
};

/// The countdown dialog's native side: texts and a rectangle, and timers the dialog loop runs.
class SimDesktop::DialogView : public ShutdownDialogView {
 public:
  // These are starting values; the controller may replace the texts and move the rectangle through
  // the setters once the dialog opens.
  explicit DialogView(State* s) : s_(s) {
    texts_.caption = u"Shutdown Computer";
    texts_.announcement = u"Tessaly will shutdown the computer in:";
    texts_.button = u"Shutdown Immediate";
    texts_.rect = Rect{0, 0, kShutdownDialogWidth, kShutdownDialogHeight};
  }
  void SetCaption(const std::u16string& text) override { texts_.caption = text; }
  void SetAnnouncement(const std::u16string& text) override { texts_.announcement = text; }
  void SetButtonText(const std::u16string& text) override { texts_.button = text; }
  void SetTimeText(const std::u16string& text) override { texts_.time_text = text; }
  Rect WindowRect() override { return texts_.rect; }
  void MoveTo(int32_t x, int32_t y) override {
    texts_.rect = Rect{x, y, x + kShutdownDialogWidth, y + kShutdownDialogHeight};
  }
  // Restarting an id replaces its timer, and the first tick comes a full period from now. The
  // dialog's timers stay apart from the desktop's, so their ticks go to the controller and not to
  // the message sink.
  void StartTimer(int32_t id, uint32_t period_ms) override {
    StopTimer(id);
    const int64_t period = std::max(MsToUs(period_ms), kMinTimerPeriodUs);
    timers_.push_back(Timer{id, period, s_->us + period});
  }
  void StopTimer(int32_t id) override {
    std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
  }

  std::vector<Timer>& timers() { return timers_; }
  const ShutdownDialogTexts& texts() const { return texts_; }

 private:
  State* s_;
  ShutdownDialogTexts texts_;
  std::vector<Timer> timers_;
};

// The order matters: the size is clamped before the cursor is fitted to it, and the hotkeys are
// sorted before UpdateDue takes the first one as the earliest.
SimDesktop::SimDesktop(Scenario scenario) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.sc = std::move(scenario);
  s.sc.width = std::clamp(s.sc.width, 1, 16384);
  s.sc.height = std::clamp(s.sc.height, 1, 16384);
  if (s.sc.bpp != 8 && s.sc.bpp != 16) s.sc.bpp = 32;
  // A stable sort, so that presses scripted for the same moment keep the order in which the
  // scenario lists them.
  std::stable_sort(s.sc.hotkeys.begin(), s.sc.hotkeys.end(),
                   [](const Scenario::Hotkey& a, const Scenario::Hotkey& b) { return a.at < b.at; });
  s.cursor = s.sc.cursor;
  s.ClampCursor();
  s.clipboard = s.sc.clipboard;
  for (size_t i = 0; i < s.sc.windows.size(); ++i) {
    // Handles are spaced 0x10 apart, so the third window gets 0x10030. The scenario's order
    // becomes the Z order, with the first window on top.
    s.windows.push_back(WindowEntry{kFirstWindowHandle + 0x10 * i, s.sc.windows[i]});
  }
  s.shown.assign(s.sc.pictures.size(), 0);
  s.UpdateDue();
}

SimDesktop::~SimDesktop() = default;

void SimDesktop::SetTraceStream(std::ostream* out) { state_->out = out; }
void SimDesktop::KeepTrace(bool keep) { state_->keep = keep; }
const std::vector<nlohmann::json>& SimDesktop::trace() const { return state_->kept; }

// The flag is set even when nothing is being traced, so a stream attached later gets no records. A
// second call writes nothing.
void SimDesktop::TraceEnd(int32_t code) {
  State& s = *state_;
  if (s.tracing()) {
    OJson r = s.Rec("end");
    r["code"] = code;
    s.Emit(r);
  }
  s.ended = true;
}

// With a handler set, ExitWindows calls it and returns to its caller; without one it ends the
// process.
void SimDesktop::SetSystemExitHandler(std::function<void()> handler) {
  state_->exit_handler = std::move(handler);
}

// Re-arms the limit and checks it at once, so a limit that already lies in the past runs the
// handler inside this call.
void SimDesktop::SetVirtualTimeLimit(int64_t ms, std::function<void()> on_limit) {
  State& s = *state_;
  s.limit_us = MsToUs(ms);
  s.on_limit = std::move(on_limit);
  s.limit_passed = false;
  s.CheckLimit();
}

int64_t SimDesktop::virtual_ms() const { return state_->ms(); }

// An unknown control id gives an empty text, the same as an empty line.
std::u16string SimDesktop::ProgressLine(int32_t line) const {
  const int slot = LineSlot(line);
  return slot < 0 ? std::u16string() : state_->lines[slot];
}
bool SimDesktop::HasProgressWindow() const { return state_->progress_exists; }
bool SimDesktop::IsHotkeyRegistered(int32_t id) const { return state_->IsRegistered(id); }
bool SimDesktop::IsTimerRunning(int32_t id) const {
  const auto& t = state_->timers;
  return std::any_of(t.begin(), t.end(), [id](const Timer& x) { return x.id == id; });
}
std::optional<ShutdownDialogTexts> SimDesktop::last_shutdown_dialog() const {
  return state_->last_dialog;
}

// --- Clock ---

uint32_t SimDesktop::TickCount() {
  // The value is read before the cost is charged, so the first call gives 3600000, and 100 calls
  // move the clock by one millisecond.
  const int64_t ms = kStartTickMs + state_->us / 1000;
  state_->us += kTickCountCostUs;
  state_->CheckLimit();
  // Keeps the low 32 bits, so the count wraps to zero after 2^32 ms as the real one does; callers
  // should compare ticks by unsigned difference.
  return uint32_t(uint64_t(ms));
}

// Whole seconds, rounded down, and free of charge: a loop that polls this alone sees no time pass,
// unlike one that polls TickCount.
int64_t SimDesktop::CalendarTime() { return state_->sc.start_time + state_->us / 1'000'000; }

// The simulated machine has no time zone, so local time is UTC. A time whose year does not fit
// gives a default LocalTime.
LocalTime SimDesktop::ToLocalTime(int64_t calendar_time) {
  LocalTime lt;
  if (!CivilFromSeconds(calendar_time, &lt)) return LocalTime{};
  return lt;
}

int64_t SimDesktop::FromLocalTime(const LocalTime& local) {
  // timegm normalisation: months carry into years, everything else adds up linearly.
  const int64_t month0 = int64_t(local.month) - 1;
  // The floor division also handles months below 1: month 0 gives month0 = -1, hence the year
  // before and month 12, while month 13 becomes month 1 of the next year.
  const int64_t year = int64_t(local.year) + FloorDiv(month0, 12);
  const int64_t month = month0 - FloorDiv(month0, 12) * 12 + 1;
  const int64_t days = DaysFromCivil(year, month, 1) + int64_t(local.day) - 1;
  const int64_t t = days * 86400 + int64_t(local.hour) * 3600 + int64_t(local.minute) * 60 +
                    int64_t(local.second);
  LocalTime check;
  // Converted back just to test the range; a result that ToLocalTime could not represent is
  // reported as -1.
  if (!CivilFromSeconds(t, &check)) return -1;
  return t;
}

// Advances the clock without delivering anything: presses and ticks that fall due meanwhile wait
// for the next PumpMessages.
void SimDesktop::Sleep(uint32_t ms) {
  state_->us += int64_t(ms) * 1000;
  state_->CheckLimit();
}

// --- Messages ---

void SimDesktop::SetMessageSink(MessageSink* sink) { state_->sink = sink; }

void SimDesktop::PumpMessages() {
  State& s = *state_;
  // The first test is the common quick exit. At the depth limit the events stay pending, because
  // next_due_us is left alone, and a later or outer pump delivers them.
  if (s.us < s.next_due_us || s.pump_depth >= kMaxPumpDepth) return;
  ++s.pump_depth;
  s.Deliver();
  --s.pump_depth;
}

void SimDesktop::PostHostMessage(uint32_t message) { state_->posted.push_back(message); }

// Returns when the queue runs dry instead of waiting, so messages must be posted beforehand or by
// the handlers it runs.
void SimDesktop::RunHostLoop(void (*on_message)(void* data, uint32_t message), void* data) {
  State& s = *state_;
  while (!s.posted.empty()) {
    PumpMessages();
    const uint32_t message = s.posted.front();
    // Taken off before the callback, which may post more messages; those line up behind the ones
    // already waiting.
    s.posted.pop_front();
    if (on_message) on_message(data, message);
    // The close message still reaches the callback first. Messages queued behind it stay in the
    // queue.
    if (message == kMsgClose) return;
  }
}

bool SimDesktop::RegisterHotkey(int32_t id, uint32_t modifiers, uint32_t vk) {
  State& s = *state_;
  // Conflicts are judged on Alt, Ctrl and Shift alone; other modifier bits are stored and traced
  // but not compared.
  const uint32_t mods = modifiers & (kModAlt | kModControl | kModShift);
  bool ok = true;
  for (const auto& [taken_vk, flags] : s.sc.taken_hotkeys) {
    // A taken entry of [113, 1] blocks key 113 with Shift, but not the same key with Ctrl or with
    // no modifier.
    if (taken_vk == vk && ModifiersOfFlags(flags) == mods) ok = false;
  }
  for (const RegisteredHotkey& h : s.hotkeys) {
    // The id's own registration is no conflict, so a program can register the same combination
    // again.
    if (h.id != id && h.vk == vk && (h.modifiers & 7) == mods) ok = false;
  }
  if (ok) {
    // Replaces the id's earlier combination, but only on success: a refused request leaves the old
    // one working.
    std::erase_if(s.hotkeys, [id](const RegisteredHotkey& h) { return h.id == id; });
    s.hotkeys.push_back(RegisteredHotkey{id, modifiers, vk});
  }
  if (s.tracing()) {
    OJson r = s.Rec("hotkey");
    r["id"] = id;
    r["vk"] = vk;
    r["mods"] = modifiers;
    r["ok"] = ok;
    s.Emit(r);
  }
  return ok;
}

void SimDesktop::UnregisterHotkey(int32_t id) {
  std::erase_if(state_->hotkeys, [id](const RegisteredHotkey& h) { return h.id == id; });
}

// Starting a running id restarts it, with the first tick a full period from now. A period of 0
// becomes 10 ms, which also keeps Deliver from dividing by zero.
void SimDesktop::StartTimer(int32_t id, uint32_t period_ms) {
  State& s = *state_;
  StopTimer(id);
  const int64_t period = std::max(MsToUs(period_ms), kMinTimerPeriodUs);
  s.timers.push_back(Timer{id, period, s.us + period});
  s.UpdateDue();
}

void SimDesktop::StopTimer(int32_t id) {
  std::erase_if(state_->timers, [id](const Timer& t) { return t.id == id; });
  // Without this the cached time of the removed timer would remain, and pumps would enter Deliver
  // with nothing to do.
  state_->UpdateDue();
}

// --- Keyboard and mouse ---

void SimDesktop::KeyboardEvent(uint8_t vk, uint8_t scan, uint32_t flags) {
  State& s = *state_;
  // Key events are recorded and nothing more: sending a registered combination does not trigger
  // its hotkey, as presses come from the scenario's list.
  if (!s.tracing()) return;
  OJson r = s.Rec("key");
  r["vk"] = vk;
  r["scan"] = scan;
  r["up"] = (flags & kKeyEventKeyUp) != 0;
  s.Emit(r);
}

void SimDesktop::TypeUnicode(const std::u16string& character) {
  State& s = *state_;
  if (!s.tracing()) return;
  OJson r = s.Rec("char");
  r["text"] = base::Utf16ToUtf8(character);
  s.Emit(r);
}

uint32_t SimDesktop::VirtualKeyToScanCode(uint32_t vk) { return ScanCodeOfVirtualKey(vk); }

std::u16string SimDesktop::KeyNameText(int32_t lparam) {
  // The layout is that of a key message's lParam: the scan code in bits 16 to 23, the extended-key
  // flag in bit 24. 0x011D0000 splits into scan code 0x1D and flag 1.
  const uint32_t bits = uint32_t(lparam);
  return NameOfScanCode((bits >> 16) & 0xFF, (bits >> 24) & 1);
}

void SimDesktop::MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) {
  State& s = *state_;
  if (s.tracing()) {
    OJson r = s.Rec("mouse");
    r["flags"] = flags;
    r["x"] = dx;
    r["y"] = dy;
    r["data"] = data;
    s.Emit(r);
  }
  // Button and wheel events end here: they are in the trace, but the cursor stays where it was.
  if (!(flags & kMouseMove)) return;
  if (flags & kMouseAbsolute) {
    // Round up, so that the pixel x the caller normalised as x * 65536 / width (truncated)
    // comes back as x for every pixel of the screen.
    const int64_t x = (int64_t(dx) * s.sc.width + 65535) / 65536;
    // With a height of 1080, pixel 100 is normalised to 6068; 6068 * 1080 + 65535 divided by 65536
    // gives 100 again, where plain truncation would give 99.
    const int64_t y = (int64_t(dy) * s.sc.height + 65535) / 65536;
    s.cursor.x = int32_t(std::clamp<int64_t>(x, 0, s.sc.width - 1));
    s.cursor.y = int32_t(std::clamp<int64_t>(y, 0, s.sc.height - 1));
  } else {
    // Relative movement is added in 64 bits, so a huge delta stops at the edge of the screen
    // instead of overflowing.
    s.cursor.x = int32_t(std::clamp<int64_t>(int64_t(s.cursor.x) + dx, 0, s.sc.width - 1));
    s.cursor.y = int32_t(std::clamp<int64_t>(int64_t(s.cursor.y) + dy, 0, s.sc.height - 1));
  }
}

bool SimDesktop::GetCursorPos(Point* point) {
  if (point) *point = state_->cursor;
  return true;
}

bool SimDesktop::SetCursorPos(int32_t x, int32_t y) {
  State& s = *state_;
  // The trace holds the requested position, the cursor the clamped one: x = 5000 on a screen 1920
  // wide is recorded as 5000 and read back as 1919.
  if (s.tracing()) {
    OJson r = s.Rec("cursor");
    r["x"] = x;
    r["y"] = y;
    s.Emit(r);
  }
  s.cursor = Point{x, y};
  s.ClampCursor();
  return true;
}

int32_t SimDesktop::ScreenWidth() { return state_->sc.width; }
int32_t SimDesktop::ScreenHeight() { return state_->sc.height; }

bool SimDesktop::GetWorkArea(Rect* area) {
  if (area) *area = state_->sc.work_area.value_or(Rect{0, 0, state_->sc.width, state_->sc.height});
  return true;
}

bool SimDesktop::MouseButtonsSwapped() { return state_->sc.swapped_buttons; }

void SimDesktop::OsVersion(int32_t* major, int32_t* minor) {
  if (major) *major = 10;
  if (minor) *minor = 0;
}

// --- Screen ---

int32_t SimDesktop::ScreenBitsPerPixel() { return state_->sc.bpp; }

ScreenImage SimDesktop::CaptureScreen() {
  State& s = *state_;
  const int64_t t = s.ms();
  // The loop below runs through the whole list without stopping at the first change, since Compose
  // needs every flag in `shown` up to date.
  bool changed = !s.screen_valid;
  for (size_t i = 0; i < s.sc.pictures.size(); ++i) {
    const char on = s.sc.pictures[i].from <= t && t < s.sc.pictures[i].until;
    if (s.shown[i] != on) {
      s.shown[i] = on;
      changed = true;
    }
  }
  if (changed) s.Compose();
  // The image points into State's buffer, so its bytes hold good until a later capture composes
  // the screen again.
  return ScreenImage{s.screen.width, s.screen.height, s.screen.bits_per_pixel, s.screen.bits.data()};
}

// --- Windows ---

std::vector<WindowHandle> SimDesktop::TopLevelWindows() {
  std::vector<WindowHandle> list;
  // Lists the live windows from top to bottom; those closed or outside their time span are left
  // out by Find.
  for (const WindowEntry& e : state_->windows) {
    if (state_->Find(e.handle)) list.push_back(e.handle);
  }
  return list;
}

std::u16string SimDesktop::WindowTitle(WindowHandle window) {
  const WindowEntry* e = state_->Find(window);
  return e ? e->w.title : std::u16string();
}

std::u16string SimDesktop::WindowClassName(WindowHandle window) {
  const WindowEntry* e = state_->Find(window);
  return e ? e->w.class_name : std::u16string();
}

bool SimDesktop::IsWindowVisible(WindowHandle window) {
  const WindowEntry* e = state_->Find(window);
  return e && e->w.visible;
}

bool SimDesktop::IsWindowMinimized(WindowHandle window) {
  const WindowEntry* e = state_->Find(window);
  return e && e->w.minimized;
}

bool SimDesktop::GetWindowRect(WindowHandle window, Rect* rect) {
  const WindowEntry* e = state_->Find(window);
  // A window for which the scenario gives no rectangle reports failure, just as a missing window
  // does.
  if (!e || !e->w.rect) return false;
  if (rect) *rect = *e->w.rect;
  return true;
}

void SimDesktop::ShowWindow(WindowHandle window, int32_t command) {
  State& s = *state_;
  WindowEntry* e = s.Find(window);
  if (!e) return;
  switch (command) {
    case kShowHide:
      e->w.visible = false;
      break;
    case kShowRestore:
      // Traced only when it has an effect on a minimised window, so restoring a normal one leaves
      // no record.
      if (e->w.minimized && s.tracing()) {
        OJson r = s.Rec("window");
        r["action"] = "restore";
        r["title"] = base::Utf16ToUtf8(e->w.title);
        s.Emit(r);
      }
      e->w.minimized = false;
      e->w.visible = true;
      break;
    case kShowNormal:
    case kShowMaximized:
      e->w.minimized = false;
      e->w.visible = true;
      break;
    case kShowMinimized:
    case 6:   // SW_MINIMIZE
    case 7:   // SW_SHOWMINNOACTIVE
    case 11:  // SW_FORCEMINIMIZE
      // Minimising leaves `visible` alone, so a minimised window can still count as visible.
      e->w.minimized = true;
      break;
    default:
      // Other commands show the window but do not bring it back from the minimised state.
      e->w.visible = true;
      break;
  }
}

void SimDesktop::SetForegroundWindow(WindowHandle window) {
  State& s = *state_;
  WindowEntry* e = s.Find(window);
  if (!e) return;
  // The record is written before the reordering, after which `e` may point at a different window.
  if (s.tracing()) {
    OJson r = s.Rec("window");
    r["action"] = "activate";
    r["title"] = base::Utf16ToUtf8(e->w.title);
    s.Emit(r);
  }
  // Moves the window to the front and shifts those above it down by one: activating C in A, B, C
  // gives C, A, B. A minimised window stays minimised.
  auto it = s.windows.begin() + (e - s.windows.data());
  std::rotate(s.windows.begin(), it, it + 1);
}

void SimDesktop::PostCloseWindow(WindowHandle window) {
  State& s = *state_;
  WindowEntry* e = s.Find(window);
  if (!e) return;
  if (s.tracing()) {
    OJson r = s.Rec("window");
    r["action"] = "close";
    r["title"] = base::Utf16ToUtf8(e->w.title);
    s.Emit(r);
  }
  // Takes effect at once, without waiting for a pump: from here on Find gives null for the handle.
  e->closed = true;
}

// --- Clipboard ---

bool SimDesktop::SetClipboardText(const std::u16string& text) {
  State& s = *state_;
  if (s.tracing()) {
    OJson r = s.Rec("clipboard");
    r["text"] = base::Utf16ToUtf8(text);
    s.Emit(r);
  }
  s.clipboard = text;
  return true;
}

bool SimDesktop::GetClipboardText(std::u16string* text) {
  if (text) *text = state_->clipboard;
  return true;
}

// --- Shell and processes (files are in sim_files.cc) ---

intptr_t SimDesktop::ShellOpen(const std::u16string& verb, const std::u16string& file,
                               const std::u16string& parameters, int32_t show) {
  State& s = *state_;
  if (s.tracing()) {
    OJson r = s.Rec("shell");
    r["verb"] = base::Utf16ToUtf8(verb);
    r["file"] = base::Utf16ToUtf8(file);
    r["params"] = base::Utf16ToUtf8(parameters);
    r["show"] = show;
    s.Emit(r);
  }
  // Windows reports a successful ShellExecute by a value above 32, so callers take this as
  // success.
  return 42;
}

void SimDesktop::EndProcesses(const std::u16string& image_name) {
  State& s = *state_;
  // Ends nothing in the simulation: the scenario's windows stay open, and the call shows in the
  // trace alone.
  if (!s.tracing()) return;
  OJson r = s.Rec("taskkill");
  r["name"] = base::Utf16ToUtf8(image_name);
  s.Emit(r);
}

// --- Log-off, shutdown, restart ---

bool SimDesktop::EnableShutdownPrivilege() { return true; }

bool SimDesktop::ExitWindows(uint32_t flags, uint32_t reason) {
  State& s = *state_;
  if (s.tracing()) {
    OJson r = s.Rec("exit_system");
    // The force bit is masked out, so the same kind of exit is recorded alike whether it was
    // forced or not.
    r["mode"] = flags & ~kExitForce;
    s.Emit(r);
  }
  if (s.exit_handler) {
    // A handler may return, and the caller then sees success. Without one, std::exit ends the
    // process without unwinding the stack, so the end record has to be written first.
    s.exit_handler();
  } else {
    TraceEnd(0);
    if (s.out) s.out->flush();
    std::exit(0);
  }
  return true;
}

// --- Dialogs ---

int32_t SimDesktop::MessageBox(const std::u16string& text, const std::u16string& caption,
                               uint32_t style) {
  State& s = *state_;
  // The box's modal loop still serves hotkeys.
  PumpMessages();
  int32_t answer;
  // Scripted answers are used up in order and are not checked against the buttons shown; once they
  // run out, the box is answered with Yes or OK.
  if (s.message_box_next < s.sc.message_box_answers.size()) {
    answer = s.sc.message_box_answers[s.message_box_next++];
  } else {
    // The low four bits of the style pick the button set, so an icon does not matter: 0x24 is a
    // question icon with Yes and No, and 0x24 & 0xF is 4.
    const uint32_t buttons = style & 0xF;
    answer = (buttons == kMbYesNo || buttons == 3 /* MB_YESNOCANCEL */) ? kIdYes : kIdOk;
  }
  if (s.tracing()) {
    OJson r = s.Rec("message_box");
    r["text"] = base::Utf16ToUtf8(text);
    r["caption"] = base::Utf16ToUtf8(caption);
    r["style"] = style;
    r["answer"] = answer;
    s.Emit(r);
  }
  return answer;
}

bool SimDesktop::InputBox(const std::u16string& caption, const std::u16string& prompt,
                          std::u16string* value) {
  State& s = *state_;
  PumpMessages();
  const std::u16string preset = value ? *value : std::u16string();
  // Without a scripted answer the user is taken to confirm the preset text unchanged.
  std::optional<std::u16string> answer = preset;
  if (s.input_box_next < s.sc.input_box_answers.size()) {
    answer = s.sc.input_box_answers[s.input_box_next++];
  }
  if (s.tracing()) {
    OJson r = s.Rec("input_box");
    r["caption"] = base::Utf16ToUtf8(caption);
    r["prompt"] = base::Utf16ToUtf8(prompt);
    r["value"] = base::Utf16ToUtf8(preset);
    if (answer) {
      r["answer"] = base::Utf16ToUtf8(*answer);
    } else {
      r["answer"] = nullptr;
    }
    s.Emit(r);
  }
  // A cancelled box leaves *value as the caller set it.
  if (!answer) return false;
  if (value) *value = *answer;
  return true;
}

void SimDesktop::RunShutdownDialog(const std::u16string& action, int32_t seconds,
                                   ShutdownDialogController& controller) {
  State& s = *state_;
  // "wait" lets the countdown run, and is also the default once the scripted answers are used up.
  // "cancel" matches neither branch below, so the controller hears nothing after OnOpen.
  std::string outcome = "wait";
  if (s.shutdown_next < s.sc.shutdown_dialog_answers.size()) {
    outcome = s.sc.shutdown_dialog_answers[s.shutdown_next++];
  }
  if (s.tracing()) {
    OJson r = s.Rec("shutdown_dialog");
    r["action"] = base::Utf16ToUtf8(action);
    r["seconds"] = seconds;
    r["outcome"] = outcome;
    s.Emit(r);
  }
  // The view lives on this stack frame, so a controller must not hold on to it after the dialog
  // returns.
  DialogView view(&s);
  controller.OnOpen(view);
  PumpMessages();
  if (outcome == "immediate") {
    controller.OnImmediate(view);
  } else if (outcome == "wait") {
    // The dialog's modal loop: sleep to the next tick of one of its timers, serve the desktop's
    // own hotkeys and timers, tick. Once the controller has stopped its timers the countdown
    // has acted; a real dialog would stay open while the system ends, the sim returns. Past the
    // virtual time limit it returns at once, or a countdown of 2^31 seconds would tick for ever.
    while (!view.timers().empty() && !s.limit_passed) {
      auto next = std::min_element(view.timers().begin(), view.timers().end(),
                                   [](const Timer& a, const Timer& b) { return a.due_us < b.due_us; });
      // The id is copied and the due time moved on before any callback, because OnTick may stop
      // the timer and so invalidate `next`.
      const int32_t id = next->id;
      // The clock only moves forward here: a handler that slept may already have taken it past
      // this tick.
      if (next->due_us > s.us) s.us = next->due_us;
      // Advances by one period, so unlike in Deliver late ticks are not merged: if a handler
      // sleeps through three periods, the controller still gets three ticks and its countdown
      // stays right.
      next->due_us += next->period_us;
      s.CheckLimit();
      // Checked again because the step above may have crossed the limit; this tick is then
      // dropped. If the limit's handler set a new limit, the loop goes on.
      if (s.limit_passed) break;
      PumpMessages();
      controller.OnTick(view, id);
    }
  }
  // Kept for inspection after the view is gone, with the texts and position as the controller last
  // left them.
  s.last_dialog = view.texts();
}

// --- Progress window ---

void SimDesktop::CreateProgressWindow() {
  // Starts from a clean state even if a window already exists: hidden, at the origin, with empty
  // lines except for the title. Registered hotkeys and timers are not touched.
  State& s = *state_;
  s.progress_exists = true;
  s.progress_visible = false;
  s.progress_rect = Rect{0, 0, kProgressWidth, kProgressHeight};
  for (auto& line : s.lines) line.clear();
  s.lines[LineSlot(kProgressTitleLine)] = kProgressTitleTemplate;
  if (s.tracing()) {
    OJson r = s.Rec("progress");
    r["action"] = "create";
    r["x"] = s.progress_rect.left;
    r["y"] = s.progress_rect.top;
    s.Emit(r);
  }
}

void SimDesktop::DestroyProgressWindow() {
  State& s = *state_;
  // A second call does nothing, so it neither adds a record nor clears hotkeys registered since.
  if (!s.progress_exists) return;
  if (s.tracing()) {
    OJson r = s.Rec("progress");
    r["action"] = "destroy";
    r["x"] = s.progress_rect.left;
    r["y"] = s.progress_rect.top;
    s.Emit(r);
  }
  s.progress_exists = false;
  s.progress_visible = false;
  for (auto& line : s.lines) line.clear();
  // Hotkeys and timers belong to the window and end with it.
  s.hotkeys.clear();
  s.timers.clear();
  // Both sources were just cleared or may no longer be due, so the cached time is worked out
  // again; scripted presses still to come remain in it.
  s.UpdateDue();
}

void SimDesktop::SetProgressLine(int32_t line, const std::u16string& text) {
  State& s = *state_;
  const int slot = LineSlot(line);
  // Called for every step of a zero-delay loop: an unchanged text costs one comparison.
  if (slot < 0 || !s.progress_exists || s.lines[slot] == text) return;
  // Text is stored and traced even while the window is hidden, so it is already there when the
  // window is shown.
  s.lines[slot] = text;
  if (s.tracing()) {
    OJson r = s.Rec("line");
    r["line"] = kLineNames[slot];
    r["text"] = base::Utf16ToUtf8(text);
    s.Emit(r);
  }
}

void SimDesktop::ShowProgressWindow(bool show) {
  State& s = *state_;
  // A request for the state the window is already in leaves no record, so the trace shows real
  // changes only.
  if (!s.progress_exists || s.progress_visible == show) return;
  s.progress_visible = show;
  if (s.tracing()) {
    OJson r = s.Rec("progress");
    r["action"] = show ? "show" : "hide";
    r["x"] = s.progress_rect.left;
    r["y"] = s.progress_rect.top;
    s.Emit(r);
  }
}

bool SimDesktop::IsProgressWindowVisible() {
  // Both flags are needed: a window may exist while hidden, as it does right after it is created.
  return state_->progress_exists && state_->progress_visible;
}

// Also answers without a window: after destruction it gives the last position, until a new window
// resets it.
Rect SimDesktop::ProgressWindowRect() { return state_->progress_rect; }

void SimDesktop::MoveProgressWindow(int32_t x, int32_t y) {
  State& s = *state_;
  if (!s.progress_exists) return;
  // The size is fixed, so a move sets the top left corner and derives the rest: (100, 50) gives
  // the rectangle 100, 50, 320, 128.
  s.progress_rect = Rect{x, y, x + kProgressWidth, y + kProgressHeight};
  if (s.tracing()) {
    OJson r = s.Rec("progress");
    r["action"] = "move";
    r["x"] = x;
    r["y"] = y;
    s.Emit(r);
  }
}

}  // namespace runvex::platform::sim
