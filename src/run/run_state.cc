#include "run/run_state.h"

#include <algorithm>

#include "base/format.h"
#include "base/installation.h"
#include "base/key_names.h"

namespace runvex::run {
namespace {
RunState* g_state = nullptr;
}  // namespace

RunState& RunState::Current() { return base::InstalledOrStop(g_state, "run state"); }

RunState* RunState::SetCurrent(RunState* state) { return std::exchange(g_state, state); }

void ShowStep(const std::u16string& text) {
  if (ProgressLines* p = RunState::Current().progress) p->SetStepAndStatus(&text, nullptr);
}

void ShowStatus(const std::u16string& text) {
  if (ProgressLines* p = RunState::Current().progress) p->SetStepAndStatus(nullptr, &text);
}

std::u16string GetStepText() {
  ProgressLines* p = RunState::Current().progress;
  return p ? p->StepText() : std::u16string();
}

std::u16string GetStatusText() {
  ProgressLines* p = RunState::Current().progress;
  return p ? p->StatusText() : std::u16string();
}

void SetTitle(const std::u16string& text) {
  if (ProgressLines* p = RunState::Current().progress) p->SetTitle(text);
}

std::u16string GetTitle() {
  ProgressLines* p = RunState::Current().progress;
  return p ? p->Title() : std::u16string();
}

void SetRepeatLine(const std::u16string& text) {
  if (ProgressLines* p = RunState::Current().progress) p->SetRepeatLine(text);
}

void PumpMessages() { platform::Current().PumpMessages(); }

void SetStatusText(const char16_t* text, int32_t show_now) {
  if (text == nullptr) return;
  RunState& state = RunState::Current();
  state.step_status_text = text;
  if (show_now) {
    ShowStatus(state.step_status_text);
    PumpMessages();
  }
}

void ShowStatusText(const char16_t* text) {
  if (text == nullptr) return;
  ShowStatus(std::u16string(text));
  PumpMessages();
}

void SlicedWait(uint32_t ms, uint32_t slice, const int32_t* stop_flag, WaitCallback callback,
                void* data) {
  platform::Desktop& desktop = platform::Current();
  if (slice == 0) {
    desktop.Sleep(ms);
    if (callback) callback(data);
    return;
  }
  slice = std::min(slice, ms);
  // 64-bit so that a wait close to 2^32 ms cannot wrap the counter and never end.
  for (uint64_t t = 0; t < ms; t += slice) {
    if (stop_flag && *stop_flag) return;
    desktop.PumpMessages();
    if (stop_flag == nullptr) {
      desktop.Sleep(slice);
    } else {
      // A stop delivered by the pump ends the wait now, not one slice later; one that comes
      // during the slice ends it when it comes. Anything else leaves the slice its full length.
      if (*stop_flag) return;
      for (uint32_t left = desktop.SleepUntilStop(slice); left > 0;
           left = desktop.SleepUntilStop(left)) {
        desktop.PumpMessages();
        if (*stop_flag) return;
      }
    }
    if (callback) callback(data);
  }
}

void PlaybackWait(uint32_t ms) {
  // A wait of 0 has no slice: nothing is pumped or checked, as in SlicedWait, and the zero-delay
  // steps of a tight loop do not pay for the call.
  if (ms == 0) return;
  SlicedWait(ms, 50, &RunState::Current().stop_requested, PauseCheck, nullptr);
}

void PauseCheck(void* data) {
  RunState& state = RunState::Current();
  if (state.stop_requested || data != nullptr || !state.paused) return;
  platform::Desktop& desktop = platform::Current();
  platform::Point cursor;
  bool have_cursor = desktop.GetCursorPos(&cursor);
  std::u16string step = GetStepText();
  std::u16string status = GetStatusText();
  ShowStatus(base::Format(u"Paused, Press %s to Continue",
                          {base::HotkeyText(state.pause_key, state.pause_flags, platform::SystemKeyName)}));
  for (;;) {
    if (!state.paused) {
      if (!state.stop_requested) {
        if (ProgressLines* p = state.progress) p->SetStepAndStatus(&step, &status);
        if (have_cursor) desktop.SetCursorPos(cursor.x, cursor.y);
      }
      return;
    }
    if (state.stop_requested) return;
    SlicedWait(50, 50, &state.stop_requested, nullptr, nullptr);
  }
}

}  // namespace runvex::run
