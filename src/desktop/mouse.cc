/*
 * Moves the cursor, drags along a straight line and replays recorded mouse and key input through
 * the installed platform desktop. The screen data and the button mapping live in the session's
 * DesktopState: ReadMouseSettings fills both, and MoveCursorTo reads the screen data itself if
 * that has not happened yet. DragBy takes its path from LineWalker; PlayRecordedInput sends each
 * record through ReplayRecord and then waits its delay. Both heed the run's stop request, the drag
 * only by cutting its path short.
 */
#include "desktop/mouse.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "desktop/desktop_state.h"
#include "events/input_events.h"
#include "run/run_state.h"

namespace runvex::desktop {
namespace {

using platform::Point;

MouseSettings& Settings() { return DesktopState::Current().mouse; }

void ReadScreenSettings(MouseSettings& s) {
  platform::Desktop& desktop = platform::Current();
  s.screen_width = desktop.ScreenWidth();
  s.screen_height = desktop.ScreenHeight();
  int32_t major = 0, minor = 0;
  // Windows 8 is version 6.2, so 6.1 keeps the set-cursor call, while 10.0 qualifies by its major
  // number alone.
  desktop.OsVersion(&major, &minor);
  // Windows 8 and later move the cursor reliably only through absolute mouse input.
  s.absolute_moves = major > 6 || (major == 6 && minor > 1);
  // From here on CurrentSettings reuses these values; a later change of screen size is noticed
  // only when ReadMouseSettings runs again.
  s.read = true;
}

const MouseSettings& CurrentSettings() {
  MouseSettings& s = Settings();
  if (!s.read) ReadScreenSettings(s);
  return s;
}

// The drag's waits run the pause check but ignore a stop request, so a drag always ends with
// its button released.
void DragWait(uint32_t ms) { run::SlicedWait(ms, 50, nullptr, run::PauseCheck, nullptr); }

// Added as unsigned because signed overflow is undefined: the highest value plus 1 becomes the
// lowest.
int32_t WrappingAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

using Record = events::InputRecord;

// The caller keeps the index below the number of whole records; no bounds are checked here.
Record RecordAt(const std::vector<uint8_t>& records, size_t index) {
  return Record::Decode(records.data() + index * Record::kSize);
}

// The kinds whose x and y are not a position, so a relative replay must not shift them: a key
// record keeps its key code there.
bool IsKeyOrPause(uint16_t kind) { return kind == Record::kKeyDown || kind == Record::kKeyUp || kind == Record::kPause; }

// Replays one record; false when its kind is unknown (no wait follows).
bool ReplayRecord(const Record& r) {
  platform::Desktop& desktop = platform::Current();
  const MouseButtonFlags& buttons = ButtonFlags();
  switch (r.kind) {
    case Record::kMove:
      MoveCursorTo(r.x, r.y);
      return true;
    case Record::kPrimaryDown: case Record::kPrimaryUp: case Record::kMiddleDown: case Record::kMiddleUp:
    case Record::kSecondaryDown: case Record::kSecondaryUp: case Record::kWheel: {
      Point at{r.x, r.y};
      // An x of -1 stands for wherever the cursor is now, or for the origin if that cannot be
      // read.
      if (r.x == -1 && !desktop.GetCursorPos(&at)) at = Point{};
      desktop.SetCursorPos(at.x, at.y);
      static constexpr uint32_t kMiddle[2] = {platform::kMouseMiddleDown, platform::kMouseMiddleUp};
      uint32_t flags = r.kind == Record::kPrimaryDown     ? buttons.primary_down
                       : r.kind == Record::kPrimaryUp     ? buttons.primary_up
                       : r.kind == Record::kMiddleDown    ? kMiddle[0]
                       : r.kind == Record::kMiddleUp      ? kMiddle[1]
                       : r.kind == Record::kSecondaryDown ? buttons.secondary_down
                       : r.kind == Record::kSecondaryUp   ? buttons.secondary_up
                                                          : platform::kMouseWheel;
      SendMouseFlags(flags, r.kind == Record::kWheel ? r.wheel : 0);
      return true;
    }
    case Record::kKeyDown: case Record::kKeyUp: {
      // The key code is split, the low half in x and the high half in y: x 0x41 with y 1 gives
      // 0x10041. The casts to uint16_t keep a negative x from spreading its sign over the high
      // half.
      uint32_t full = uint32_t(uint16_t(r.x)) | (uint32_t(uint16_t(r.y)) << 16);
      uint8_t scan = uint8_t(desktop.VirtualKeyToScanCode(full));
      desktop.KeyboardEvent(uint8_t(r.x), scan, r.kind == Record::kKeyUp ? platform::kKeyEventKeyUp : 0);
      return true;
    }
    // Nothing is sent, but the kind counts as known, so the caller still waits the record's delay.
    case Record::kPause:
      return true;
    default:
      return false;
  }
}

}  // namespace

MouseButtonFlags& ButtonFlags() { return DesktopState::Current().buttons; }

void ReadMouseSettings() {
  platform::Desktop& desktop = platform::Current();
  MouseButtonFlags& flags = ButtonFlags();
  // Injected events name the physical button, so with swapped buttons a primary click has to go
  // out as a right one.
  if (desktop.MouseButtonsSwapped()) {
    flags = {platform::kMouseRightDown, platform::kMouseRightUp, platform::kMouseLeftDown,
             platform::kMouseLeftUp};
  } else {
    // Written even when nothing is swapped, so that an earlier swapped mapping does not linger.
    flags = MouseButtonFlags{};
  }
  ReadScreenSettings(Settings());
}

void MoveCursorTo(int32_t x, int32_t y) {
  const MouseSettings& s = CurrentSettings();
  platform::Desktop& desktop = platform::Current();
  // Without a screen size the absolute coordinates cannot be normalised; the set-cursor call
  // still places the cursor.
  if (!s.absolute_moves || s.screen_width <= 0 || s.screen_height <= 0) {
    desktop.SetCursorPos(x, y);
    return;
  }
  // Absolute input divides the screen into 65536 parts: x 960 on a width of 1920 gives 32768. The
  // product needs 64 bits, since it passes the 32-bit range from x 32768 on.
  int32_t ax = int32_t(int64_t(x) * 65536 / s.screen_width);
  int32_t ay = int32_t(int64_t(y) * 65536 / s.screen_height);
  desktop.MouseEvent(platform::kMouseMove | platform::kMouseAbsolute, ax, ay, 0);
}

// With no move flag and a zero offset the event happens where the cursor is, so callers place the
// cursor first.
void SendMouseFlags(uint32_t flags, int32_t data) { platform::Current().MouseEvent(flags, 0, 0, data); }

// Steps one unit at a time along the longer axis, while decision_ tells when the shorter one
// follows. From 0,0 to 4,2 the slope is 0.5 and the decision starts at 0, which gives 1,1, then
// 2,1, then 3,2, then 4,2.
LineWalker::LineWalker(Point start, Point end) : start_(start), end_(end), current_(start) {
  // Widened before subtracting, because two distant 32-bit positions can differ by more than 32
  // bits hold.
  int64_t dx = int64_t(end.x) - start.x;
  int64_t dy = int64_t(end.y) - start.y;
  int64_t adx = std::llabs(dx), ady = std::llabs(dy);
  steep_ = ady > adx;
  steps_ = steep_ ? ady : adx;
  int64_t minor = steep_ ? adx : ady;
  step_major_ = (steep_ ? dy : dx) < 0 ? -1 : 1;
  step_minor_ = (steep_ ? dx : dy) < 0 ? -1 : 1;
  // Equal start and end give no steps; the test avoids dividing zero by zero.
  slope_ = steps_ ? float(minor) / float(steps_) : 0.0f;
  decision_ = 2 * slope_ - 1;
}

std::optional<Point> LineWalker::next() {
  // There are steps_ + 1 points, the start included, so a line of no length gives its start once
  // and then nothing.
  if (taken_ > steps_) return std::nullopt;
  if (taken_++ == 0) return start_;
  int32_t& major = steep_ ? current_.y : current_.x;
  int32_t& minor = steep_ ? current_.x : current_.y;
  const int32_t minor_end = steep_ ? end_.x : end_.y;
  major += step_major_;
  if (decision_ >= 0) {
    // Float rounding over a long line must not carry the minor axis past its end.
    if (minor != minor_end) minor += step_minor_;
    decision_ -= 2;
  }
  decision_ += 2 * slope_;
  // The last point is set outright, so rounding cannot leave the line beside its end.
  if (taken_ > steps_) current_ = end_;
  return current_;
}

void DragBy(int32_t dx, int32_t dy) {
  platform::Desktop& desktop = platform::Current();
  Point start;
  if (!desktop.GetCursorPos(&start)) start = Point{};
  Point end{WrappingAdd(start.x, dx), WrappingAdd(start.y, dy)};
  // If the position could not be read, start is the origin, and this call brings the cursor to
  // where the path begins.
  desktop.SetCursorPos(start.x, start.y);
  SendMouseFlags(ButtonFlags().primary_down);
  DragWait(100);

  LineWalker walker(start, end);
  walker.next();  // the start itself
  // A reference and not a copy, so that the loop sees a stop request raised during its waits.
  const int32_t& stop = run::RunState::Current().stop_requested;
  uint64_t count = 0;
  while (std::optional<Point> p = walker.next()) {
    // Sends every fifth point: a line of 12 steps sets the cursor at points 5 and 10, and the call
    // after the loop covers the end.
    if (++count % 5 != 0) continue;
    desktop.SetCursorPos(p->x, p->y);
    DragWait(10);
    // A stop request skips the rest of the path (a drag over a huge offset would otherwise
    // hold the player for as long as it takes); the button is still released at the end.
    if (stop) break;
  }

  // Reached after a stop as well, so even a shortened drag drops at its intended end.
  desktop.SetCursorPos(end.x, end.y);
  DragWait(10);
  SendMouseFlags(ButtonFlags().primary_up);
  DragWait(10);
}

void PlayRecordedInput(const std::vector<uint8_t>& records, bool relative, double speed_percent) {
  // 200 percent halves the delays and 50 doubles them; 0 or a negative speed keeps them as
  // recorded.
  double factor = 1.0;
  if (speed_percent > 100) {
    factor = 1 / (speed_percent * 0.01);
  } else if (speed_percent > 0) {
    factor = 100.0 / speed_percent;
  }
  // The division drops an incomplete record at the end of the bytes.
  const size_t count = records.size() / Record::kSize;

  bool have_offset = false;
  int32_t off_x = 0, off_y = 0;
  if (relative) {
    Point cursor;
    if (!platform::Current().GetCursorPos(&cursor)) cursor = Point{};
    for (size_t i = 0; i < count; ++i) {
      Record r = RecordAt(records, i);
      // The first record with a real position fixes the shift for the whole replay: recorded at
      // 100,100 with the cursor at 300,250, everything moves by 200,150. If there is no such
      // record, have_offset stays false and nothing is shifted.
      if (IsKeyOrPause(r.kind) || r.x == -1) continue;
      have_offset = true;
      off_x = int32_t(uint32_t(cursor.x) - uint32_t(int32_t(r.x)));
      off_y = int32_t(uint32_t(cursor.y) - uint32_t(int32_t(r.y)));
      break;
    }
  }

  const int32_t& stop = run::RunState::Current().stop_requested;
  for (size_t i = 0; i < count && !stop; ++i) {
    Record r = RecordAt(records, i);
    // Must leave out the same records as the search above, or key codes and the -1 marker would be
    // shifted like positions.
    if (have_offset && !IsKeyOrPause(r.kind) && r.x != -1) {
      // 16-bit arithmetic, wrapping, as the records store their positions.
      r.x = int16_t(uint16_t(uint32_t(int32_t(r.x)) + uint32_t(off_x)));
      r.y = int16_t(uint16_t(uint32_t(int32_t(r.y)) + uint32_t(off_y)));
    }
    if (!ReplayRecord(r)) continue;
    // Cut to whole milliseconds: a delay of 15 at 200 percent waits 7.
    double ms = std::trunc(r.delay * factor);
    // A slowed-down delay beyond the wait's range waits its longest instead of wrapping.
    constexpr double kMaxWait = double(std::numeric_limits<uint32_t>::max());
    run::PlaybackWait(ms >= kMaxWait ? std::numeric_limits<uint32_t>::max() : uint32_t(ms));
  }
}

}  // namespace runvex::desktop
