// The sim backend: an in-memory desktop with a virtual clock. Sleeping advances the clock at
// once and every tick-count read costs 10 µs of virtual time; scheduled happenings (hotkeys,
// windows and pictures that come and go) take effect when the clock passes them. Everything
// the player does to the desktop is written to the trace, one JSON object per line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/desktop.h"

namespace runvex::platform::sim {

/// The desktop a run starts from (the scenario file). Every member has the default the file
/// format gives an absent key.
struct Scenario {
  struct Picture {
    std::vector<uint8_t> bgra;  ///< decoded pixels, rows top to bottom
    int32_t width = 0;
    int32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;
    int64_t from = 0;                 ///< virtual ms
    int64_t until = INT64_MAX;
  };
  struct Window {
    std::u16string title;
    std::u16string class_name;
    bool visible = true;
    bool minimized = false;
    int64_t from = 0;
    int64_t until = INT64_MAX;
    /// Optional `rect` [l, t, r, b]; without it GetWindowRect fails.
    std::optional<Rect> rect;
  };
  struct Hotkey {
    int64_t at = 0;
    bool stop = true;  ///< false: the pause hotkey
  };

  int32_t width = 1920;
  int32_t height = 1080;
  int32_t bpp = 32;
  uint32_t fill = 0xFFFFFF;  ///< RGB
  std::optional<Rect> work_area;  ///< default: the screen
  Point cursor{0, 0};
  bool swapped_buttons = false;
  int64_t start_time = 1767225600;
  std::vector<Picture> pictures;
  std::vector<Window> windows;  ///< top of the Z order first
  std::vector<Hotkey> hotkeys;
  std::vector<std::pair<uint32_t, uint32_t>> taken_hotkeys;  ///< (vk, package flags 1/2/4)
  std::u16string clipboard;
  std::vector<int32_t> message_box_answers;
  std::vector<std::optional<std::u16string>> input_box_answers;  ///< nullopt: Cancel
  std::vector<std::string> shutdown_dialog_answers;  ///< "cancel", "immediate", "wait"
};

/// Reads a scenario file's text. Unknown keys are ignored; a value of the wrong type or a
/// picture that cannot be read gives nothing and the reason in *error. Relative picture paths
/// are taken from the current folder.
std::optional<Scenario> ParseScenario(const std::string& json_text, std::string* error);
/// Reads the file, then ParseScenario; relative picture paths are taken from the scenario's
/// folder.
std::optional<Scenario> LoadScenarioFile(const std::string& path, std::string* error);

/// What the last countdown dialog showed when it closed (tests).
struct ShutdownDialogTexts {
  std::u16string caption;
  std::u16string announcement;
  std::u16string button;
  std::u16string time_text;
  Rect rect;
};

class SimDesktop : public Desktop {
 public:
  explicit SimDesktop(Scenario scenario = {});
  ~SimDesktop() override;
  SimDesktop(const SimDesktop&) = delete;
  SimDesktop& operator=(const SimDesktop&) = delete;

  /// Where the trace lines go (each line a JSON object and '\n'); null writes none.
  void SetTraceStream(std::ostream* out);
  /// Keeps every trace object in memory as well (tests).
  void KeepTrace(bool keep);
  const std::vector<nlohmann::json>& trace() const;
  /// Writes the final `end` record. Later records (and a second end) are not written.
  void TraceEnd(int32_t code);
  /// What happens when the simulated system accepts a log-off, shutdown or restart: by default
  /// the trace ends with code 0 and the process exits, as it would on a real system.
  void SetSystemExitHandler(std::function<void()> handler);
  /// A bound on a run, for tests and fuzzing (neither a scenario key nor traced): `on_limit` is
  /// called once, the first time the virtual clock passes `ms` (at once if it already has),
  /// checked wherever the clock advances (tick-count reads, sleeps, the countdown dialog's
  /// ticks). A countdown dialog that would tick on returns instead once the limit has passed,
  /// without acting. Setting a limit again re-arms it.
  void SetVirtualTimeLimit(int64_t ms, std::function<void()> on_limit);

  /// Virtual milliseconds since the start.
  int64_t virtual_ms() const;

  // Inspection for tests; none of these is recorded or costs virtual time.
  /// The text a progress line shows now (control ids kProgress*Line); empty for other ids.
  std::u16string ProgressLine(int32_t line) const;
  bool HasProgressWindow() const;
  bool IsHotkeyRegistered(int32_t id) const;
  bool IsTimerRunning(int32_t id) const;
  /// Set once a countdown dialog has run.
  std::optional<ShutdownDialogTexts> last_shutdown_dialog() const;

  // --- Desktop ---
  uint32_t TickCount() override;
  int64_t CalendarTime() override;
  LocalTime ToLocalTime(int64_t calendar_time) override;
  int64_t FromLocalTime(const LocalTime& local) override;
  void Sleep(uint32_t ms) override;

  void SetMessageSink(MessageSink* sink) override;
  void PumpMessages() override;
  void PostHostMessage(uint32_t message) override;
  /// Returns as well when the queue runs dry before kMsgClose, where a real loop would wait
  /// for ever.
  void RunHostLoop(void (*on_message)(void* data, uint32_t message), void* data) override;
  bool RegisterHotkey(int32_t id, uint32_t modifiers, uint32_t vk) override;
  void UnregisterHotkey(int32_t id) override;
  /// A pump delivers at most one tick per timer; periods missed in between are skipped.
  void StartTimer(int32_t id, uint32_t period_ms) override;
  void StopTimer(int32_t id) override;

  void KeyboardEvent(uint8_t vk, uint8_t scan, uint32_t flags) override;
  void TypeUnicode(const std::u16string& character) override;
  uint32_t VirtualKeyToScanCode(uint32_t vk) override;
  std::u16string KeyNameText(int32_t lparam) override;
  void MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) override;
  bool GetCursorPos(Point* point) override;
  bool SetCursorPos(int32_t x, int32_t y) override;
  int32_t ScreenWidth() override;
  int32_t ScreenHeight() override;
  bool GetWorkArea(Rect* area) override;
  bool MouseButtonsSwapped() override;
  void OsVersion(int32_t* major, int32_t* minor) override;

  int32_t ScreenBitsPerPixel() override;
  ScreenImage CaptureScreen() override;

  std::vector<WindowHandle> TopLevelWindows() override;
  std::u16string WindowTitle(WindowHandle window) override;
  std::u16string WindowClassName(WindowHandle window) override;
  bool IsWindowVisible(WindowHandle window) override;
  bool IsWindowMinimized(WindowHandle window) override;
  bool GetWindowRect(WindowHandle window, Rect* rect) override;
  void ShowWindow(WindowHandle window, int32_t command) override;
  void SetForegroundWindow(WindowHandle window) override;
  void PostCloseWindow(WindowHandle window) override;

  bool SetClipboardText(const std::u16string& text) override;
  bool GetClipboardText(std::u16string* text) override;

  intptr_t ShellOpen(const std::u16string& verb, const std::u16string& file,
                     const std::u16string& parameters, int32_t show) override;
  bool PathExists(const std::u16string& path) override;
  bool CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
                uint32_t* error) override;
  bool DeleteFile(const std::u16string& path, uint32_t* error) override;
  /// Recorded only; nothing is ended.
  void EndProcesses(const std::u16string& image_name) override;
  std::u16string ProgramPath() override;
  std::u16string AppDataFolder() override;
  /// Regular files only, sorted by name so that runs repeat exactly.
  std::vector<std::u16string> ListFiles(const std::u16string& folder,
                                        const std::u16string& pattern) override;

  bool EnableShutdownPrivilege() override;
  /// Always accepted: records the request and calls the system-exit handler.
  bool ExitWindows(uint32_t flags, uint32_t reason) override;

  int32_t MessageBox(const std::u16string& text, const std::u16string& caption,
                     uint32_t style) override;
  bool InputBox(const std::u16string& caption, const std::u16string& prompt,
                std::u16string* value) override;
  /// Plays the scripted outcome. A countdown ticks in virtual time until the controller stops
  /// its timer; the dialog then returns (a real one would stay open while the system ends).
  void RunShutdownDialog(const std::u16string& action, int32_t seconds,
                         ShutdownDialogController& controller) override;

  void CreateProgressWindow() override;
  void DestroyProgressWindow() override;
  void SetProgressLine(int32_t line, const std::u16string& text) override;
  void ShowProgressWindow(bool show) override;
  bool IsProgressWindowVisible() override;
  Rect ProgressWindowRect() override;
  void MoveProgressWindow(int32_t x, int32_t y) override;

  void* LoadLibrary(const std::u16string& path) override;
  void* LibrarySymbol(void* library, const char* name) override;
  void FreeLibrary(void* library) override;

 private:
  struct State;
  class DialogView;
  std::unique_ptr<State> state_;
};

}  // namespace runvex::platform::sim
