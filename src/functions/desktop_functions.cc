// The mouse, the playback state scripts may read (loop counter, last picture found), the
// countdown wait and the message, confirmation and input boxes.
#include <cstdint>
#include <string>

#include "base/format.h"
#include "desktop/dialogs.h"
#include "desktop/mouse.h"
#include "desktop/random.h"
#include "expr/variables.h"
#include "functions/builtins.h"
#include "functions/host.h"
#include "platform/desktop.h"
#include "run/run_state.h"

namespace runvex::functions {
namespace {

// Script built-ins that move the cursor, report playback state, wait and show dialogs. Arguments
// are converted with ArgNum and ArgText, and a call with too few of them has no effect and returns
// nothing, except ConfirmBox, which returns 0. Desktop work goes through platform::Current() and
// the desktop helpers, while waiting and status text go through Host(). The picture region and the
// stop flag live in the shared run state, so these functions see what the rest of the playback
// last stored there.
constexpr std::u16string_view kCaption = u"Korvane";

Value_Obj** ReturnNumber(Value_Obj** result, double d) { return Return(result, Host().NewNumber(d)); }

// Coordinates add as 32-bit integers do on Windows: wrapping, never undefined.
int32_t WrappingAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// If the platform cannot report the cursor, the point is reset, so a partly written result never
// reaches a caller.
platform::Point CursorPosition() {
  platform::Point p;
  if (!platform::Current().GetCursorPos(&p)) p = platform::Point{};
  return p;
}

const platform::Rect& LastPictureRegion() { return run::RunState::Current().last_picture_region; }

}  // namespace

// --- Mouse ---

RUNVEX_BUILTIN(GetMousePositionX) { return ReturnNumber(result, CursorPosition().x); }
RUNVEX_BUILTIN(GetMousePositionY) { return ReturnNumber(result, CursorPosition().y); }

RUNVEX_BUILTIN(SetMousePosition) {
  if (argc < 2) return ReturnNothing(result);
  platform::Current().SetCursorPos(ArgNum(argv[0]), ArgNum(argv[1]));
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(MouseRelativeMove) {
  if (argc < 2) return ReturnNothing(result);
  int32_t dx = ArgNum(argv[0]);
  int32_t dy = ArgNum(argv[1]);
  platform::Point p = CursorPosition();
  platform::Current().SetCursorPos(WrappingAdd(p.x, dx), WrappingAdd(p.y, dy));
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(MouseRelativeDrag) {
  if (argc < 2) return ReturnNothing(result);
  desktop::DragBy(ArgNum(argv[0]), ArgNum(argv[1]));
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(RandomMousePosition) {
  if (argc < 4) return ReturnNothing(result);
  int32_t x0 = ArgNum(argv[0]);
  int32_t y0 = ArgNum(argv[1]);
  int32_t w = ArgNum(argv[2]);
  int32_t h = ArgNum(argv[3]);
  // A zero width or height would divide by zero in the remainders below. Skipping before the draws
  // also leaves the random sequence where it was.
  if (w > 0 && h > 0) {
    // Two statements fix the order, x first and then y; as arguments of one call the draws could
    // happen in either order.
    int32_t r1 = desktop::NextRandom();
    int32_t r2 = desktop::NextRandom();
    platform::Current().SetCursorPos(WrappingAdd(x0, r1 % w), WrappingAdd(y0, r2 % h));
  }
  return ReturnNothing(result);
}

// --- Playback state ---

RUNVEX_BUILTIN(GetCurrentLoopIndex) {
  return ReturnNumber(result, expr::GetVariableNumber(u"!CurLoopIndex"));
}

RUNVEX_BUILTIN(GetLastBmpRegionX) { return ReturnNumber(result, LastPictureRegion().left); }
RUNVEX_BUILTIN(GetLastBmpRegionY) { return ReturnNumber(result, LastPictureRegion().top); }
RUNVEX_BUILTIN(GetLastBmpRegionWdith) {
  const platform::Rect& r = LastPictureRegion();
  // Widened before subtracting, so a difference beyond 32 bits cannot overflow. Left 10 and right
  // 40 give 30.
  return ReturnNumber(result, double(int64_t(r.right) - r.left));
}
RUNVEX_BUILTIN(GetLastBmpRegionHeight) {
  const platform::Rect& r = LastPictureRegion();
  return ReturnNumber(result, double(int64_t(r.bottom) - r.top));
}

// --- Timing and dialogs ---

RUNVEX_BUILTIN(Delay) {
  if (argc < 1) return ReturnNothing(result);
  int32_t n = ArgNum(argv[0]);
  // A stop ends every wait at once; running the countdown on through its texts would then
  // take millions of rounds for a long delay (some 24 days at most), with nothing to show.
  const int32_t& stop = run::RunState::Current().stop_requested;
  // The flag is a reference, so a stop set during Host().Wait is seen at the next check.
  while (n > 0 && !stop) {
    // Seconds are cut, not rounded, and hours wrap at 24: 2500 shows 00:00:02, then 1500 shows
    // 00:00:01, then 500 shows "Wait 500 ms".
    std::u16string status =
        n > 1000 ? base::Format(u"Wait %02d:%02d:%02d",
                                {(n / 3600000) % 24, (n / 60000) % 60, (n / 1000) % 60})
                 : base::Format(u"Wait %d ms", {n});
    Host().ShowStatusText(status.c_str());
    // Exactly 1000 belongs to this last slice, which waits the exact remainder.
    if (n <= 1000) {
      Host().Wait(n);
      break;
    }
    Host().Wait(1000);
    n -= 1000;
  }
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(MessageBox) {
  if (argc < 1) return ReturnNothing(result);
  platform::Current().MessageBox(ArgText(argv[0]), std::u16string(kCaption),
                                 platform::kMbTopmost | platform::kMbIconInformation | platform::kMbOk);
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(ConfirmBox) {
  if (argc < 1) return ReturnNumber(result, 0);
  int32_t answer =
      platform::Current().MessageBox(ArgText(argv[0]), std::u16string(kCaption),
                                     platform::kMbTopmost | platform::kMbIconQuestion | platform::kMbYesNo);
  // Any answer other than Yes counts as 0.
  return ReturnNumber(result, answer == platform::kIdYes ? 1 : 0);
}

RUNVEX_BUILTIN(InputBox) {
  if (argc < 2) return ReturnNothing(result);
  std::u16string prompt = ArgText(argv[0]);
  std::u16string value = ArgText(argv[1]);
  // The variable carries the preset in and the typed text out, so a cancel must clear it or the
  // preset would be returned.
  if (!desktop::ShowInputBox(std::u16string(kCaption), prompt, &value)) value.clear();
  return Return(result, Host().NewText(value.c_str()));
}

}  // namespace runvex::functions
