// The sim backend: an in-memory desktop with a virtual clock. Sleeping advances the clock at
// once and every tick-count read costs 10 µs of virtual time; scheduled happenings (hotkeys,
// windows and pictures that come and go) take effect when the clock passes them. Everything
// the player does to the desktop is written to the trace, one JSON object per line. The
// components share the clock and the trace; this class composes them behind the boundary.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/desktop.h"
#include "platform/services.h"
#include "platform/sim/clock.h"
#include "platform/sim/dialogs.h"
#include "platform/sim/input.h"
#include "platform/sim/progress_window.h"
#include "platform/sim/pump.h"
#include "platform/sim/scenario.h"
#include "platform/sim/screen.h"
#include "platform/sim/system.h"
#include "platform/sim/trace.h"
#include "platform/sim/windows.h"

namespace runvex::platform::sim {

class SimDesktop : public Desktop {
 public:
  explicit SimDesktop(Scenario scenario = {});
  ~SimDesktop() override;
  SimDesktop(const SimDesktop&) = delete;
  SimDesktop& operator=(const SimDesktop&) = delete;

  /// Where the trace lines go (each line a JSON object and '\n'); null writes none.
  void SetTraceStream(std::ostream* out) { trace_.SetStream(out); }
  /// Keeps every trace object in memory as well (tests).
  void KeepTrace(bool keep) { trace_.Keep(keep); }
  const std::vector<nlohmann::json>& trace() const { return trace_.kept(); }
  /// Writes the final `end` record. Later records (and a second end) are not written.
  void TraceEnd(int32_t code) { trace_.End(code); }
  /// See Pump::SetStopFlag.
  void SetStopFlag(const std::atomic<int>* flag) { pump_.SetStopFlag(flag); }
  /// What happens when the simulated system accepts a log-off, shutdown or restart: by default
  /// the trace ends with code 0 and the process exits, as it would on a real system.
  void SetSystemExitHandler(std::function<void()> handler) {
    system_.SetExitHandler(std::move(handler));
  }
  /// A bound on a run, for tests and fuzzing (neither a scenario key nor traced): `on_limit` is
  /// called once, the first time the virtual clock passes `ms` (at once if it already has),
  /// checked wherever the clock advances (tick-count reads, sleeps, the countdown dialog's
  /// ticks). A countdown dialog that would tick on returns instead once the limit has passed,
  /// without acting. Setting a limit again re-arms it.
  void SetVirtualTimeLimit(int64_t ms, std::function<void()> on_limit) {
    clock_.SetLimit(ms, std::move(on_limit));
  }

  /// The scenario's own files (its "files" and "file_folder"), which the program's main installs
  /// as the file system of the run; null when the scenario gives none.
  Files* scenario_files() { return system_.own_files(); }

  /// Virtual milliseconds since the start.
  int64_t virtual_ms() const { return clock_.ms(); }

  // Inspection for tests; none of these is recorded or costs virtual time.
  /// The text a progress line shows now (control ids kProgress*Line); empty for other ids.
  std::u16string ProgressLine(int32_t line) const { return progress_.Line(line); }
  bool HasProgressWindow() const { return progress_.exists(); }
  bool IsHotkeyRegistered(int32_t id) const { return pump_.IsHotkeyRegistered(id); }
  bool IsTimerRunning(int32_t id) const { return pump_.IsTimerRunning(id); }
  /// Set once a countdown dialog has run.
  std::optional<ShutdownDialogTexts> last_shutdown_dialog() const {
    return dialogs_.last_shutdown_dialog();
  }

  // --- Desktop ---
  uint32_t TickCount() override { return clock_.TickCount(); }
  // The virtual clock is cheap to read: the step loop reads the tick count as anyone does (the
  // same 10 us a read), and a desktop derived from the sim that watches its reads sees these too.
  uint32_t StepTickCount() override { return TickCount(); }
  // The 10 ms the player waits after a refresh on Windows, where the window paints in that
  // wait: on the virtual clock it costs no real time, and runs keep Windows' timing.
  uint32_t RefreshPauseMs() override { return 10; }
  int64_t CalendarTime() override { return clock_.CalendarTime(); }
  LocalTime ToLocalTime(int64_t calendar_time) override {
    return VirtualClock::ToLocalTime(calendar_time);
  }
  int64_t FromLocalTime(const LocalTime& local) override { return VirtualClock::FromLocalTime(local); }
  void Sleep(uint32_t ms) override { clock_.Sleep(ms); }
  /// The whole time: scheduled hotkeys arrive at the pump, so the traces' times stay those of
  /// plain slices.
  uint32_t SleepUntilStop(uint32_t ms) override {
    clock_.Sleep(ms);
    return 0;
  }

  void SetMessageSink(MessageSink* sink) override { pump_.SetMessageSink(sink); }
  void PumpMessages() override { pump_.PumpMessages(); }
  void PostHostMessage(uint32_t message) override { pump_.PostHostMessage(message); }
  /// Returns as well when the queue runs dry before kMsgClose, where a real loop would wait
  /// for ever.
  void RunHostLoop(void (*on_message)(void* data, uint32_t message), void* data) override {
    pump_.RunHostLoop(on_message, data);
  }
  bool RegisterHotkey(int32_t id, uint32_t modifiers, uint32_t vk) override {
    return pump_.RegisterHotkey(id, modifiers, vk);
  }
  void UnregisterHotkey(int32_t id) override { pump_.UnregisterHotkey(id); }
  /// A pump delivers at most one tick per timer; periods missed in between are skipped.
  void StartTimer(int32_t id, uint32_t period_ms) override { pump_.StartTimer(id, period_ms); }
  void StopTimer(int32_t id) override { pump_.StopTimer(id); }

  void KeyboardEvent(uint8_t vk, uint8_t scan, uint32_t flags) override {
    input_.KeyboardEvent(vk, scan, flags);
  }
  void TypeUnicode(const std::u16string& character) override { input_.TypeUnicode(character); }
  // The simulated keyboard needs no preparing: each character is an event of its own.
  void BeginTyping(const std::u16string&) override {}
  void EndTyping() override {}
  uint32_t VirtualKeyToScanCode(uint32_t vk) override { return input_.VirtualKeyToScanCode(vk); }
  std::u16string KeyNameText(int32_t lparam) override { return input_.KeyNameText(lparam); }
  void MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) override {
    input_.MouseEvent(flags, dx, dy, data);
  }
  bool GetCursorPos(Point* point) override { return input_.GetCursorPos(point); }
  bool SetCursorPos(int32_t x, int32_t y) override { return input_.SetCursorPos(x, y); }
  int32_t ScreenWidth() override { return screen_.ScreenWidth(); }
  int32_t ScreenHeight() override { return screen_.ScreenHeight(); }
  bool GetWorkArea(Rect* area) override { return screen_.GetWorkArea(area); }
  bool MouseButtonsSwapped() override { return input_.MouseButtonsSwapped(); }
  void OsVersion(int32_t* major, int32_t* minor) override { system_.OsVersion(major, minor); }

  int32_t ScreenBitsPerPixel() override { return screen_.ScreenBitsPerPixel(); }
  ScreenImage CaptureScreen() override { return screen_.CaptureScreen(); }

  std::vector<WindowHandle> TopLevelWindows() override { return windows_.TopLevelWindows(); }
  std::u16string WindowTitle(WindowHandle w) override { return windows_.WindowTitle(w); }
  std::u16string WindowClassName(WindowHandle w) override { return windows_.WindowClassName(w); }
  bool IsWindowVisible(WindowHandle w) override { return windows_.IsWindowVisible(w); }
  bool IsWindowMinimized(WindowHandle w) override { return windows_.IsWindowMinimized(w); }
  void RestoreWindow(WindowHandle w) override { windows_.RestoreWindow(w); }
  void SetForegroundWindow(WindowHandle w) override { windows_.SetForegroundWindow(w); }
  void PostCloseWindow(WindowHandle w) override { windows_.PostCloseWindow(w); }

  bool SetClipboardText(const std::u16string& text) override {
    return system_.SetClipboardText(text);
  }
  bool GetClipboardText(std::u16string* text) override { return system_.GetClipboardText(text); }

  intptr_t ShellOpen(const std::u16string& verb, const std::u16string& file,
                     const std::u16string& parameters, int32_t show) override {
    return system_.ShellOpen(verb, file, parameters, show);
  }
  bool PathExists(const std::u16string& path) override { return system_.PathExists(path); }
  bool CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
                uint32_t* error) override {
    return system_.CopyFile(from, to, overwrite, error);
  }
  bool DeleteFile(const std::u16string& path, uint32_t* error) override {
    return system_.DeleteFile(path, error);
  }
  /// Recorded only; nothing is ended.
  void EndProcesses(const std::u16string& image_name) override {
    system_.EndProcesses(image_name);
  }
  std::u16string ProgramPath() override { return system_.ProgramPath(); }
  std::u16string AppDataFolder() override { return system_.AppDataFolder(); }
  /// Regular files only, sorted by name so that runs repeat exactly.
  std::vector<std::u16string> ListFiles(const std::u16string& folder,
                                        const std::u16string& pattern) override {
    return system_.ListFiles(folder, pattern);
  }

  bool EnableShutdownPrivilege() override { return system_.EnableShutdownPrivilege(); }
  /// Always accepted: records the request and calls the system-exit handler.
  bool ExitWindows(uint32_t flags, uint32_t reason) override {
    return system_.ExitWindows(flags, reason);
  }

  int32_t MessageBox(const std::u16string& text, const std::u16string& caption,
                     uint32_t style) override {
    return dialogs_.MessageBox(text, caption, style);
  }
  bool InputBox(const std::u16string& caption, const std::u16string& prompt,
                std::u16string* value) override {
    return dialogs_.InputBox(caption, prompt, value);
  }
  /// Plays the scripted outcome. A countdown ticks in virtual time until the controller stops
  /// its timer; the dialog then returns (a real one would stay open while the system ends).
  void RunShutdownDialog(const std::u16string& action, int32_t seconds,
                         ShutdownDialogController& controller) override {
    dialogs_.RunShutdownDialog(action, seconds, controller);
  }

  void CreateProgressWindow() override { progress_.Create(); }
  /// Hotkeys and timers belong to the window and end with it.
  void DestroyProgressWindow() override;
  void SetProgressLine(int32_t line, const std::u16string& text) override {
    progress_.SetLine(line, text);
  }
  void ShowProgressWindow(bool show) override { progress_.Show(show); }
  bool IsProgressWindowVisible() override { return progress_.visible(); }
  Rect ProgressWindowRect() override { return progress_.rect(); }
  void MoveProgressWindow(int32_t x, int32_t y) override { progress_.Move(x, y); }

  void* LoadLibrary(const std::u16string& path) override { return system_.LoadLibrary(path); }
  void* LibrarySymbol(void* library, const char* name) override {
    return system_.LibrarySymbol(library, name);
  }
  void FreeLibrary(void* library) override { system_.FreeLibrary(library); }

 private:
  // In the order they depend on each other: every component is made after those it uses.
  VirtualClock clock_;
  TraceWriter trace_;
  Screen screen_;
  Input input_;
  Windows windows_;
  Pump pump_;
  Dialogs dialogs_;
  ProgressWindow progress_;
  System system_;
};

}  // namespace runvex::platform::sim
