// The desktop, file, message and variable steps inside the frame of ExecuteStep: what each one
// does, what it shows and how it ends.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/picture.h"
#include "desktop/dialogs.h"
#include "desktop/keyboard.h"
#include "desktop/mouse.h"
#include "desktop/picture_search.h"
#include "desktop/random.h"
#include "desktop/windows.h"
#include "events/action_events.h"
#include "events/flow_events.h"
#include "events/input_events.h"
#include "platform/desktop.h"
#include "player/interpreter.h"
#include "player/player_state.h"
#include "player/progress_window.h"
#include "run/run_state.h"

namespace runvex::player {
namespace {

using events::Event;
using platform::Point;
using platform::Rect;

// The topmost and foreground flags keep the box in front of the windows a script drives. OK adds
// no bit of its own, so the sum is 0x40000 + 0x10000 + 0x40 = 0x50040.
constexpr uint32_t kMessageBoxStyle = platform::kMbIconInformation | platform::kMbOk |
                                      platform::kMbSetForeground | platform::kMbTopmost;
constexpr std::u16string_view kStepCaption = u"Korvane";

// Retry period of the picture and window searches; time-outs up to this make one attempt.
constexpr uint64_t kRetryMs = 100;
// The picture search parks the pointer at most this often, and only with more than
// kParkMinRemainingMs left before its deadline.
constexpr uint64_t kParkPeriodMs = 5000;
// Kept no smaller than kParkWaitMs: a park waits that long before it searches again, and the wait
// has to fit in front of the deadline.
constexpr uint64_t kParkMinRemainingMs = 1000;
constexpr uint32_t kParkWaitMs = 1000;
// Pause between placing the pointer and pressing the button, so that the window under the new
// position can react to the pointer before the click arrives.
constexpr uint32_t kClickSettleMs = 50;

// A 64-bit millisecond clock over the wrapping 32-bit tick count, so deadlines far beyond
// 49 days (a time-out in hours) and a wrap during the step are both measured right.
class StepClock {
 public:
  // The tick count read here is the zero point, so Now() gives milliseconds since construction and
  // not since system start.
  explicit StepClock(platform::Desktop& desktop) : desktop_(desktop), last_(desktop.TickCount()) {}
  // Adds the ticks passed since the last call to a 64-bit sum. One wrap between two calls is
  // measured right, a second one would be lost, so the clock has to be read more often than every
  // 49 days; the retry loops read it on each pass.
  uint64_t Now() {
    uint32_t tick = desktop_.TickCount();
    // The cast keeps the difference modulo 2^32: from 0xFFFFFFF0 to 0x00000010 it gives 0x20, that
    // is 32 ms, across the wrap.
    elapsed_ += uint32_t(tick - last_);
    last_ = tick;
    return elapsed_;
  }

 private:
  platform::Desktop& desktop_;
  uint32_t last_;
  uint64_t elapsed_ = 0;
};

// TOUT in its TUNT unit; an unknown unit counts as minutes.
uint64_t TimeoutMs(int32_t amount, const std::u16string& unit) {
  // The starting value is what an unknown unit ends up with, since no branch below matches it.
  uint64_t factor = 60000;
  if (unit == u"ms") {
    factor = 1;
  } else if (unit == u"sec") {
    factor = 1000;
  } else if (unit == u"minute") {
    factor = 60000;
  } else if (unit == u"hour") {
    factor = 3600000;
  }
  // A negative amount is read as a large unsigned one, not as a time in the past. Even the
  // largest, 4294967295 hours, gives about 1.5e16 ms, so neither this product nor a deadline built
  // from it overflows 64 bits.
  return uint64_t(uint32_t(amount)) * factor;
}

// Length of the next wait between two searches: 100 ms while more is left, the rest when less is
// left (40 ms before the deadline gives 40), and 0 once it has passed. Comparing before
// subtracting keeps the unsigned difference from wrapping.
uint32_t WaitSlice(uint64_t now, uint64_t deadline) {
  uint64_t left = deadline > now ? deadline - now : 0;
  return uint32_t(std::min(left, kRetryMs));
}

// Right and bottom edges lie outside a rectangle, so two that merely touch do not meet: spans
// 0..10 and 10..20 give 10 < 10, which is false. A rectangle without area meets nothing, which the
// search below relies on for its {0, 0, 0, 0} start value.
bool Intersects(const Rect& a, const Rect& b) {
  if (a.left >= a.right || a.top >= a.bottom || b.left >= b.right || b.top >= b.bottom) return false;
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// Skips the body of a false condition: the walk goes on with the following sibling.
void SkipBody(const StepPath& path, StepPath& next) {
  // Raises the last index of the path by one, so {2, 0} leads to {2, 1} and the children under {2,
  // 0} are not entered. An empty path has no index to raise and stays empty. The sum is made
  // unsigned because signed overflow is undefined.
  next = path;
  if (!next.empty()) next.back() = int32_t(uint32_t(next.back()) + 1u);
}

// --- Picture search -----------------------------------------------------------------------

class PictureSearchStep {
 public:
  // An object serves a single Run(). It keeps references to its arguments, so they must outlive
  // that call. desktop_ is declared before clock_, which is built from it; members are initialised
  // in declaration order, so the two must not trade places.
  PictureSearchStep(events::SearchPicEvent& event, const StepPath& path, StepPath& next,
                    ScriptInvocation& invocation)
      : event_(event),
        path_(path),
        next_(next),
        invocation_(invocation),
        state_(run::RunState::Current()),
        desktop_(platform::Current()),
        clock_(desktop_) {}

  // Searches once, then retries until the deadline, and ends in one of three ways: Found(),
  // TimedOut(), or a plain return after a stop. The plain return pushes no condition entry and
  // leaves next_ alone, because the search has no outcome to report.
  void Run() {
    // Cleared first, so that a step without a match does not leave the rectangle of an earlier
    // step behind.
    state_.last_picture_region = Rect{-1, -1, -1, -1};
    CZelProgDlg* window = CZelProgDlg::Instance();
    // Without a visible progress window exclude_ stays empty, and AvoidProgressWindow() then has
    // nothing to do.
    if (window && window->created() && desktop_.IsProgressWindowVisible()) {
      exclude_ = desktop_.ProgressWindowRect();
    }
    // The pointer is read here once, before a park can move it, so each attempt starts from the
    // same place. If it cannot be read, or WHER holds another value, neither a start point nor a
    // region limits the search.
    if (event_.WHER == u"cur") {
      Point cursor;
      if (desktop_.GetCursorPos(&cursor)) after_ = cursor;
    } else if (event_.WHER == u"rg") {
      region_ = Rect{event_.RGNL, event_.RGNT, event_.RGNR, event_.RGNB};
    }
    PreparePictures();

    // The time-out starts after the pictures are prepared, so the time their conversion takes is
    // not counted.
    const uint64_t timeout = TimeoutMs(event_.TOUT, event_.TUNT);
    const uint64_t start = clock_.Now();
    const uint64_t deadline = start + timeout;
    uint64_t last_retry = start;
    bool first_wait = true;

    std::optional<Rect> found = Attempt();
    if (!found && timeout > kRetryMs) {
      for (;;) {
        // Runs after a failed attempt and before the next wait, so the next attempt already sees
        // the screen with the window out of the way.
        AvoidProgressWindow();
        uint64_t now = clock_.Now();
        // Worked example: with a time-out of 5500 ms the first 5 seconds are over when 500 ms are
        // left, which is not more than 1000, so no park takes place. With 20 seconds the first one
        // comes at about 5 s.
        if (now - last_retry >= kParkPeriodMs && deadline > now &&
            deadline - now > kParkMinRemainingMs) {
          if (event_.ATM) {
            // Parked top-left, the pointer cannot hide the picture or a hover effect change it.
            Point saved;
            bool have_saved = desktop_.GetCursorPos(&saved);
            // The position is saved before this, since the park overwrites it.
            desktop_.SetCursorPos(0, 0);
            run::PlaybackWait(kParkWaitMs);
            // A stop during the parked wait returns at once: the pointer stays at 0, 0 and no
            // result is pushed.
            if (state_.stop_requested) return;
            // The search has to come before the pointer is put back, or the pointer could cover
            // the picture again.
            found = Attempt();
            if (have_saved) desktop_.SetCursorPos(saved.x, saved.y);
            if (found) break;
          }
          // The parked attempt may have recorded a new rejected match, so the overlap is tested
          // once more.
          AvoidProgressWindow();
          // Read anew, so the next 5 seconds count from the end of this park. The period also
          // starts over without ATM, where no pointer is moved.
          last_retry = clock_.Now();
        }
        // Shown once per step and not before a first attempt has failed, so a picture that is
        // already there gives no waiting text.
        if (first_wait) {
          run::ShowStatus(u"Waiting for the picture appear");
          first_wait = false;
        }
        if (state_.stop_requested) return;
        // The last slice ends on the deadline and an attempt follows it, so a picture that shows
        // up in the final 100 ms is still found. After a park this test cannot be true, because
        // more than a second was left when now was read.
        if (now >= deadline) break;
        // The clock is read again here because a park may have taken a second since now was set;
        // the old value would make the slice too long.
        run::PlaybackWait(WaitSlice(clock_.Now(), deadline));
        if (state_.stop_requested) return;
        found = Attempt();
        if (found) break;
      }
    }
    if (found) {
      // A stop that came in while the picture was found ends the step without acting on it.
      if (state_.stop_requested) return;
      Found(*found);
    } else {
      TimedOut();
    }
  }

 private:
  struct Candidate {
    // Shared ownership: preparing a later picture can push this one out of the picture cache, and
    // its bits are needed until the step ends.
    std::shared_ptr<const base::PictureBits> bits;
    int32_t tolerance;
  };

  // Puts the main picture first and the alternatives behind it in stored order, which is the order
  // Attempt() tries them in. Each picture carries its own tolerance, derived from its own
  // similarity.
  void PreparePictures() {
    // The screen depth is read once and used for each picture of the step, so the candidates are
    // all fetched for the same pixel format.
    int32_t depth = desktop_.ScreenBitsPerPixel();
    candidates_.push_back(
        {PlayerState::Current().pictures.Get(event_.BMP, depth), base::SimilarityToTolerance(event_.SML)});
    size_t count = std::min(event_.alternatives.size(), events::SearchPicEvent::kMaxAlternatives);
    for (size_t k = 0; k < count; ++k) {
      const auto& alt = event_.alternatives[k];
      // The list ends at the first alternative without bytes; one behind such a gap is not
      // searched.
      if (!alt.BMP.has_bytes()) break;
      candidates_.push_back(
          {PlayerState::Current().pictures.Get(alt.BMP, depth), base::SimilarityToTolerance(alt.SML)});
    }
  }

  // One pass over the main picture and its alternatives; the first success wins.
  std::optional<Rect> Attempt() {
    for (const Candidate& c : candidates_) {
      // A picture without bits cannot match. The rectangle is cleared so that the result of an
      // earlier candidate does not make AvoidProgressWindow() move the window.
      if (c.bits->empty()) {
        last_candidate_ = Rect{0, 0, 0, 0};
        continue;
      }
      desktop::SearchResult r = desktop::SearchPicture(*c.bits, c.tolerance, exclude_, region_, after_);
      // Kept for rejected matches too, since AvoidProgressWindow() needs their place. Each
      // candidate overwrites it, so after a failed pass it describes the last one tried.
      last_candidate_ = r.rect;
      if (r.found) return r.rect;
    }
    return std::nullopt;
  }

  // A match rejected because the progress window covers it: move the window to the other
  // corner once, and search around its new place.
  void AvoidProgressWindow() {
    // window_moved_ limits this to one move per step. Without it, matches under both corners would
    // send the window back and forth until the time-out.
    if (!exclude_ || window_moved_) return;
    CZelProgDlg* window = CZelProgDlg::Instance();
    if (!window || !window->created()) return;
    // The place is read from the desktop and not taken from exclude_, so a window that has moved
    // since the start of the step is judged by where it is now.
    Rect current = desktop_.ProgressWindowRect();
    if (!Intersects(last_candidate_, current)) return;
    // A left edge of 0 means the window already stands on the left, so the right corner is the
    // free one; from anywhere else it goes to the left.
    if (current.left != 0) {
      window->PlaceBottomLeft();
    } else {
      window->PlaceBottomRight();
    }
    window_moved_ = true;
    // The next attempts must leave out the new place and allow the old one, or the match that was
    // uncovered would be rejected again.
    exclude_ = desktop_.ProgressWindowRect();
  }

  // Records the rectangle and the condition result before acting, then moves or clicks as FDO
  // says. Any other FDO value leaves the mouse alone, and the step still ends in the status tail.
  void Found(const Rect& rect) {
    state_.last_picture_region = rect;
    if (event_.IF) invocation_.condition_stack.push_back(1);
    // Centre of the match: 101 and 109 give 105. The sum is 64-bit because two large 32-bit edges
    // could overflow it.
    int32_t cx = int32_t((int64_t(rect.left) + rect.right) / 2);
    int32_t cy = int32_t((int64_t(rect.top) + rect.bottom) / 2);
    const desktop::MouseButtonFlags& buttons = desktop::ButtonFlags();
    if (event_.FDO == u"move click") {
      desktop_.SetCursorPos(cx, cy);
      run::PlaybackWait(kClickSettleMs);
      // The primary button follows the user's swapped-button setting, so this is the ordinary
      // click on either setting.
      desktop::SendMouseFlags(buttons.primary_down);
      desktop::SendMouseFlags(buttons.primary_up);
    } else if (event_.FDO == u"move") {
      desktop_.SetCursorPos(cx, cy);
    } else if (event_.FDO == u"click no move") {
      Point saved;
      // The pointer is put back after the click only if this read worked; otherwise it stays on
      // the centre.
      bool have_saved = desktop_.GetCursorPos(&saved);
      desktop_.SetCursorPos(cx, cy);
      run::PlaybackWait(kClickSettleMs);
      desktop::SendMouseFlags(buttons.primary_down);
      desktop::SendMouseFlags(buttons.primary_up);
      if (have_saved) desktop_.SetCursorPos(saved.x, saved.y);
    }
    StatusTail(event_);
  }

  // With IF set the outcome is the condition itself: 0 is pushed, the body is skipped and TDO is
  // not looked at. Without IF, TDO decides between going on and stopping.
  void TimedOut() {
    run::ShowStatus(u"Search the picture timeout");
    if (event_.IF) {
      invocation_.condition_stack.push_back(0);
      WaitTail(event_);
      // After a stop next_ is left as it is, since the run does not go on to a sibling.
      if (!state_.stop_requested) SkipBody(path_, next_);
      return;
    }
    if (event_.TDO == u"stop no tip") {
      // The delay is waited out before the stop is requested; the last branch stops without any
      // delay.
      WaitTail(event_);
      state_.stop_requested = 1;
    } else if (event_.TDO == u"continue") {
      WaitTail(event_);
    } else {
      state_.stop_requested = 1;
    }
  }

  events::SearchPicEvent& event_;
  const StepPath& path_;
  StepPath& next_;
  ScriptInvocation& invocation_;
  run::RunState& state_;
  platform::Desktop& desktop_;
  StepClock clock_;
  std::vector<Candidate> candidates_;
  // The area matches must not lie in; empty when no progress window was visible at the start.
  std::optional<Rect> exclude_;
  std::optional<Rect> region_;
  std::optional<Point> after_;
  // Has no area, so it overlaps no window until a search has filled it.
  Rect last_candidate_{0, 0, 0, 0};
  bool window_moved_ = false;
};

// --- Windows ------------------------------------------------------------------------------

void WaitWindowStep(events::WaitWindowEvent& e, events::StepFrame& f) {
  const StepPath& path = f.path;
  StepPath& next = f.next;
  ScriptInvocation& invocation = f.invocation;
  run::RunState& state = run::RunState::Current();
  StepClock clock(platform::Current());
  const uint64_t timeout = TimeoutMs(e.TOUT, e.TUNT);
  const uint64_t deadline = clock.Now() + timeout;
  bool first_wait = true;
  for (;;) {
    platform::WindowHandle window = desktop::FindWindowByTitle(e.TITL);
    bool satisfied = e.APPR ? window != 0 : window == 0;
    if (satisfied) {
      if (e.IF) invocation.condition_stack.push_back(1);
      // When the step waits for a window to go away, success means there is no handle, so SWIT has
      // no effect there.
      if (e.SWIT && window != 0) desktop::ActivateWindow(window);
      StatusTail(e);
      return;
    }
    if (timeout <= kRetryMs) break;
    if (first_wait) {
      run::ShowStatus(e.APPR ? u"Waiting for the window appear" : u"Waiting for the window disappear");
      first_wait = false;
    }
    uint64_t now = clock.Now();
    // Tested after the search at the top of the loop, so the window is looked up once more at the
    // deadline before the step gives up.
    if (state.stop_requested || now >= deadline) break;
    run::PlaybackWait(WaitSlice(now, deadline));
    if (state.stop_requested) break;
  }
  // With a delay of 0 the text would be gone at once, so it is not shown. The cast makes a
  // negative DLY count as a delay.
  if (uint32_t(e.DLY) > 0) run::ShowStatus(u"Wait for the window timeout");
  if (e.IF) invocation.condition_stack.push_back(0);
  WaitTail(e);
  if (e.IF && !state.stop_requested) SkipBody(path, next);
}

// Shared by the close and switch steps, which differ in what is done with the handle. A close is
// requested and not waited for, so the window may still be open when the next step starts. A
// missing window gives a message, and no stop is requested here.
void FoundWindowStep(const Event& e, const std::u16string& title, bool close) {
  platform::WindowHandle window = desktop::FindWindowByTitle(title);
  if (window == 0) {
    MessageTail(e, u"Can not find the window");
    return;
  }
  if (close) {
    platform::Current().PostCloseWindow(window);
  } else {
    desktop::ActivateWindow(window);
  }
  StatusTail(e);
}

// --- Mouse --------------------------------------------------------------------------------

void MouseClickStep(const events::MouseClickEvent& e) {
  // Left and right come from ButtonFlags(), which respects swapped buttons; the middle button has
  // no counterpart to swap with. An unknown MBTN leaves down at 0 and an unknown CLKT fails the
  // test below, so both send nothing and still run the tail.
  const desktop::MouseButtonFlags& buttons = desktop::ButtonFlags();
  uint32_t down = 0, up = 0;
  switch (e.MBTN) {
    case 0: down = buttons.primary_down; up = buttons.primary_up; break;
    case 1: down = platform::kMouseMiddleDown; up = platform::kMouseMiddleUp; break;
    case 2: down = buttons.secondary_down; up = buttons.secondary_up; break;
    default: break;
  }
  if (down != 0 && (e.CLKT == 0 || e.CLKT == 1)) {
    desktop::SendMouseFlags(down);
    desktop::SendMouseFlags(up);
    if (e.CLKT == 1) {
      // A plain sleep: a message dispatched between the clicks could break the double click.
      platform::Current().Sleep(100);
      desktop::SendMouseFlags(down);
      desktop::SendMouseFlags(up);
    }
  }
  StatusTail(e);
}

// Sends one half of a click or one wheel turn. A button pressed here stays down until another step
// releases it.
void MouseEventStep(const events::MouseEvent& e) {
  const desktop::MouseButtonFlags& buttons = desktop::ButtonFlags();
  switch (e.EVT) {
    case events::MouseEvent::kLeftDown: desktop::SendMouseFlags(buttons.primary_down); break;
    case events::MouseEvent::kLeftUp: desktop::SendMouseFlags(buttons.primary_up); break;
    case events::MouseEvent::kRightDown: desktop::SendMouseFlags(buttons.secondary_down); break;
    case events::MouseEvent::kRightUp: desktop::SendMouseFlags(buttons.secondary_up); break;
    case events::MouseEvent::kMiddleDown: desktop::SendMouseFlags(platform::kMouseMiddleDown); break;
    case events::MouseEvent::kMiddleUp: desktop::SendMouseFlags(platform::kMouseMiddleUp); break;
    case events::MouseEvent::kScrollDown:
      // Scrolling down is the negated amount, 120 becoming -120. It is formed unsigned because
      // negating the smallest int32_t would overflow.
      desktop::SendMouseFlags(platform::kMouseWheel, int32_t(0u - uint32_t(e.SCRL)));
      break;
    case events::MouseEvent::kScrollUp: desktop::SendMouseFlags(platform::kMouseWheel, e.SCRL); break;
    default: break;
  }
  StatusTail(e);
}

// RGN* + a draw modulo the side. A side of 0 (a region built in memory, never a read one) has
// no point to choose but its corner, so the draw is made and taken as 0 instead of dividing by
// zero; the arithmetic is 64-bit so extreme coordinates cannot overflow.
int32_t RandomIn(int32_t low, int32_t high) {
  int64_t side = int64_t(high) - low;
  int64_t draw = desktop::NextRandom();
  // The upper edge is not reached: for 100 and 150 a draw of 163 gives 163 % 50 = 13 and so 113,
  // with 149 as the highest result.
  int64_t offset = side == 0 ? 0 : draw % side;
  return int32_t(low + offset);
}

void PosRandomStep(const events::PosRandomEvent& e) {
  // Each call takes one number from the shared generator, so x must be drawn before y; the other
  // order would give other points for the same seed.
  int32_t x = RandomIn(e.RGNL, e.RGNR);
  int32_t y = RandomIn(e.RGNT, e.RGNB);
  platform::Current().SetCursorPos(x, y);
  StatusTail(e);
}

// --- Wait ---------------------------------------------------------------------------------

void WaitStep(const events::WaitEvent& e) {
  // Counts down in steps of one second, with the rest below that in one piece. A wait of 0 or less
  // skips the loop and goes straight to the tail.
  run::RunState& state = run::RunState::Current();
  int64_t remaining = e.WAIT;
  if (e.RAND) {
    // The factor runs from 0 to 0.999, so a random wait stays below WAIT: a draw of 500 on 800 ms
    // gives 400. Doubles are used because a 64-bit product could overflow.
    double scaled = double(desktop::NextRandom() % 1000) * double(e.WAIT) * 0.001;
    // Converting a double outside the int64_t range is undefined, so values close to 2^63 (about
    // 9.22e18) are clamped before the cast.
    remaining = scaled >= 9.2e18 ? std::numeric_limits<int64_t>::max()
                : scaled <= -9.2e18 ? std::numeric_limits<int64_t>::min()
                                    : int64_t(scaled);
  }
  while (remaining > 0) {
    // A stop ends the countdown; running it out second by second could take millions of
    // iterations for a long stored wait.
    if (state.stop_requested) break;
    if (remaining > 1000) {
      int64_t s = remaining / 1000;
      // Hours are shown without whole days: 90061 seconds are 25 hours, less 24 gives 1, then 1
      // minute and 1 second, shown as 01:01:01.
      run::ShowStatus(base::Format(u"Wait %02d:%02d:%02d",
                              {s / 3600 - (s / 86400) * 24, s / 60 - (s / 3600) * 60, s % 60}));
      run::PlaybackWait(1000);
      remaining -= 1000;
    } else {
      run::ShowStatus(base::Format(u"Wait %I64d ms", {remaining}));
      run::PlaybackWait(uint32_t(remaining));
      break;
    }
  }
  WaitTail(e);
}

// --- Files, shell, system -----------------------------------------------------------------

int32_t ShowStateOf(const std::u16string& style) {
  // Any style that is not listed, "normal" among them, falls through to the default state.
  if (style == u"max") return platform::kShowMaximized;
  if (style == u"min") return platform::kShowMinimized;
  if (style == u"hidden") return platform::kShowHide;
  return platform::kShowDefault5;
}

// PARA and STYL take effect only with ADV set; without it the values stored in the event are
// ignored.
void OpenFileStep(const events::OpenFileEvent& e) {
  platform::Desktop& desktop = platform::Current();
  if (e.ADV) {
    desktop.ShellOpen(u"open", e.FILE, e.PARA, ShowStateOf(e.STYL));
  } else {
    desktop.ShellOpen(u"open", e.FILE, u"", platform::kShowDefault5);
  }
  StatusTail(e);
}

// The error code is looked at after a failure and has no meaning when ok is true.
void FileResultTail(const Event& e, bool ok, uint32_t error) {
  if (ok) {
    StatusTail(e);
  } else {
    MessageTail(e, error == platform::kErrorFileNotFound ? u"Fild not found!" : u"Failed!");
  }
}

// With TIP set the countdown dialog takes over and this function does not call ExitSystem itself.
// Otherwise the status is shown first, as the session may end with the call. Any DO other than
// Logoff and Reboot shuts down, unknown text included.
void ShutdownStep(const events::ShutdownEvent& e) {
  if (e.TIP) {
    desktop::RunShutdownCountdown(e.DO, e.WAIT);
  } else if (e.DO == u"Logoff") {
    run::ShowStatus(u"Logging off...");
    desktop::ExitSystem(0);
  } else if (e.DO == u"Reboot") {
    run::ShowStatus(u"Shutting down...");
    desktop::ExitSystem(2);
  } else {
    run::ShowStatus(u"Shutting down...");
    desktop::ExitSystem(1);
  }
  WaitTail(e);
}

// Runs the tree for its side effects, such as setting a variable, and drops the value. Four event
// types are registered with it; an event without a tree goes straight to the tail.
void CodeStep(events::CodeEvent& e) {
  if (e.CODE) expr::ItemRef result = e.CODE->Evaluate();
  StatusTail(e);
}

void IfVarStep(events::IfVarEvent& e, events::StepFrame& f) {
  const StepPath& path = f.path;
  StepPath& next = f.next;
  ScriptInvocation& invocation = f.invocation;
  expr::ItemRef result;
  if (e.CODE) result = e.CODE->Evaluate();
  // Without a tree the result stays null, which counts as false. Both branches push exactly one
  // entry, so the condition stack grows by one whatever the outcome.
  if (expr::TruthOf(result.get())) {
    invocation.condition_stack.push_back(1);
    StatusTail(e);
  } else {
    invocation.condition_stack.push_back(0);
    MessageTail(e, u"The condition is false");
    SkipBody(path, next);
  }
}

void IfFileExistStep(events::IfFileExistEvent& e, events::StepFrame& f) {
  const StepPath& path = f.path;
  StepPath& next = f.next;
  ScriptInvocation& invocation = f.invocation;
  // The path is tested at the moment the step runs, so a file made by an earlier step of the same
  // play is seen.
  if (platform::Current().PathExists(e.FILE)) {
    invocation.condition_stack.push_back(1);
    StatusTail(e);
  } else {
    invocation.condition_stack.push_back(0);
    MessageTail(e, u"The file is not exist");
    SkipBody(path, next);
  }
}

// --- The steps of one line each ----------------------------------------------------------

void PictureSearchStepRun(events::SearchPicEvent& e, events::StepFrame& f) {
  PictureSearchStep(e, f.path, f.next, f.invocation).Run();
}

void DragMouseStep(const events::DragMouseEvent& e) {
  desktop::DragBy(e.OFSX, e.OFSY);
  StatusTail(e);
}

void MoveMouseStep(const events::MoveMouseEvent& e) {
  platform::Desktop& desktop = platform::Current();
  Point p;
  // If the position cannot be read there is nothing to add the offsets to, and the pointer stays
  // where it is.
  if (desktop.GetCursorPos(&p)) {
    // Added as unsigned so that extreme offsets wrap instead of overflowing: 100 plus -40 still
    // gives 60.
    desktop.SetCursorPos(int32_t(uint32_t(p.x) + uint32_t(e.OFSX)), int32_t(uint32_t(p.y) + uint32_t(e.OFSY)));
  }
  StatusTail(e);
}

void MousePosStep(const events::MousePosEvent& e) {
  desktop::MoveCursorTo(e.X, e.Y);
  StatusTail(e);
}

void MsgBoxStep(const events::MsgBoxEvent& e) {
  platform::Current().MessageBox(e.MSG, std::u16string(kStepCaption), kMessageBoxStyle);
  StatusTail(e);
}

void KeystrokeStep(const events::KeystrokeEvent& e) {
  // Keys() gives the codes in use, not the whole KEY array; they are widened from bytes for
  // SendKeystroke().
  std::vector<uint8_t> codes = e.Keys();
  desktop::SendKeystroke(e.CTRL != 0, e.SHFT != 0, e.ALT != 0, e.WIN != 0,
                         std::vector<int32_t>(codes.begin(), codes.end()));
  StatusTail(e);
}

void InputTextStep(const events::InputTextEvent& e) {
  if (e.PST) {
    desktop::PasteText(e.TEXT);
  } else {
    desktop::TypeText(e.TEXT);
  }
  WaitTail(e);
}

// The key stays down until a key-up step names it. The two are separate so that other steps can
// run while it is held.
void KeyDownStep(const events::KeyDownEvent& e) {
  desktop::SendKey(e.KEY, false);
  WaitTail(e);
}

void KeyUpStep(const events::KeyUpEvent& e) {
  desktop::SendKey(e.KEY, true);
  WaitTail(e);
}

void PlayRecordStep(const events::PlayRecordEvent& e) {
  run::ShowStatus(u"Playing...");
  desktop::PlayRecordedInput(e.REC, e.REL != 0, e.SPD);
  StatusTail(e);
}

void CloseWindowStep(const events::CloseWindowEvent& e) { FoundWindowStep(e, e.TITL, true); }

void SwitchWindowStep(const events::SwitchWindowEvent& e) { FoundWindowStep(e, e.TITL, false); }

void OpenWebStep(const events::OpenWebEvent& e) {
  platform::Current().ShellOpen(u"open", e.URL, u"", platform::kShowDefault5);
  StatusTail(e);
}

void CopyFileStep(const events::CopyFileEvent& e) {
  uint32_t error = 0;
  // The true lets the copy replace an existing destination, so running the step again does not
  // fail on its own earlier result.
  bool ok = platform::Current().CopyFile(e.SRC, e.DEST, true, &error);
  FileResultTail(e, ok, error);
}

void DelFileStep(const events::DelFileEvent& e) {
  uint32_t error = 0;
  bool ok = platform::Current().DeleteFile(e.FILE, &error);
  FileResultTail(e, ok, error);
}

}  // namespace

// Ties each event type to the function that plays it. A step function that is missing from the
// list is not reached by a play.
bool RegisterActionExecutors() {
  using namespace events;
  // Every one is registered, whatever an earlier one gave.
  const bool registered[] = {
      PlayStepsWith<OpenFileEvent, OpenFileStep>(),
      PlayStepsWith<SearchPicEvent, PictureSearchStepRun>(),
      PlayStepsWith<DragMouseEvent, DragMouseStep>(),
      PlayStepsWith<MoveMouseEvent, MoveMouseStep>(),
      PlayStepsWith<MouseClickEvent, MouseClickStep>(),
      PlayStepsWith<MousePosEvent, MousePosStep>(),
      PlayStepsWith<MsgBoxEvent, MsgBoxStep>(),
      PlayStepsWith<MouseEvent, MouseEventStep>(),
      PlayStepsWith<KeystrokeEvent, KeystrokeStep>(),
      PlayStepsWith<InputTextEvent, InputTextStep>(),
      PlayStepsWith<KeyDownEvent, KeyDownStep>(),
      PlayStepsWith<KeyUpEvent, KeyUpStep>(),
      PlayStepsWith<PlayRecordEvent, PlayRecordStep>(),
      PlayStepsWith<ShutdownEvent, ShutdownStep>(),
      PlayStepsWith<WaitEvent, WaitStep>(),
      PlayStepsWith<CloseWindowEvent, CloseWindowStep>(),
      PlayStepsWith<SwitchWindowEvent, SwitchWindowStep>(),
      PlayStepsWith<WaitWindowEvent, WaitWindowStep>(),
      PlayStepsWith<PosRandomEvent, PosRandomStep>(),
      PlayStepsWith<SetVarEvent, CodeStep>(),
      PlayStepsWith<CallFunEvent, CodeStep>(),
      PlayStepsWith<AddValueEvent, CodeStep>(),
      PlayStepsWith<RemoveVarEvent, CodeStep>(),
      PlayStepsWith<IfVarEvent, IfVarStep>(),
      PlayStepsWith<OpenWebEvent, OpenWebStep>(),
      PlayStepsWith<CopyFileEvent, CopyFileStep>(),
      PlayStepsWith<DelFileEvent, DelFileStep>(),
      PlayStepsWith<IfFileExistEvent, IfFileExistStep>(),
  };
  // The array is already filled at this point, so stopping at the first false skips no
  // registration.
  return std::all_of(std::begin(registered), std::end(registered), [](bool ok) { return ok; });
}

}  // namespace runvex::player
