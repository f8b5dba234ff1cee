// The platform boundary: everything the player takes from the desktop it runs on. Operations keep
// the meaning of the Windows calls the player was designed around (virtual-key codes, mouse-event
// flags, message-box styles, show commands, error codes), so the portable core calls them the
// way it would call Windows and each backend translates. A capability a platform lacks answers
// with the failure named on the operation (not found, false, nothing), never a crash
// (platform/null_desktop.h answers so everywhere).
//
// Backends include the boundary's headers and nothing else of the core but base/. The player is
// single-threaded: every operation is called on the one thread that plays. The geometry and
// constants are in platform/geometry.h, the services beside the desktop in platform/services.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/geometry.h"

namespace runvex::platform {

/// Where window messages land: hotkeys and timers are delivered to the sink during
/// PumpMessages, a modal loop or RunMessageLoop, on the playing thread.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void OnHotkey(int32_t id) = 0;
  virtual void OnTimer(int32_t id) = 0;
};

/// The native side of the countdown dialog before a log-off, shutdown or restart (dialog
/// "Shutdown Computer": time text 1007, announcement 1008, button 1005 "Shutdown Immediate",
/// Cancel). The portable controller drives it.
class ShutdownDialogView {
 public:
  virtual ~ShutdownDialogView() = default;
  virtual void SetCaption(const std::u16string& text) = 0;
  virtual void SetAnnouncement(const std::u16string& text) = 0;
  virtual void SetButtonText(const std::u16string& text) = 0;
  virtual void SetTimeText(const std::u16string& text) = 0;
  virtual Rect WindowRect() = 0;
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  /// Starts timer `id` of the dialog; ticks arrive at the controller's OnTick.
  virtual void StartTimer(int32_t id, uint32_t period_ms) = 0;
  virtual void StopTimer(int32_t id) = 0;
};

/// What the countdown dialog reports back to its portable controller.
class ShutdownDialogController {
 public:
  virtual ~ShutdownDialogController() = default;
  virtual void OnOpen(ShutdownDialogView& view) = 0;
  virtual void OnTick(ShutdownDialogView& view, int32_t timer_id) = 0;
  /// Button 1005.
  virtual void OnImmediate(ShutdownDialogView& view) = 0;
};

/// The boundary. Every operation is pure, so a backend cannot leave one out silently. A desktop
/// is the clock of the programs that play on it.
class Desktop : public Clock {
 public:
  virtual ~Desktop() = default;

  // --- Clock and sleep (and the calendar clock of Clock) ---
  /// Milliseconds since the system started, wrapping at 2^32 (GetTickCount).
  virtual uint32_t TickCount() = 0;
  /// The milliseconds the step loop reads before every step, to pace its progress refreshes and
  /// to tell that a step took time: they may lag TickCount by a few milliseconds and run on a
  /// clock of their own (only differences count), and a read must cost far less than a step.
  virtual uint32_t StepTickCount() = 0;
  /// What the step loop waits after it refreshed the progress window between steps of delay 0,
  /// in ms, as a playback wait (messages served, a stop ends it). 0: the window paints when
  /// messages are served, which the loop then does without waiting.
  virtual uint32_t RefreshPauseMs() = 0;
  /// Sleeps without dispatching messages.
  virtual void Sleep(uint32_t ms) = 0;
  /// Sleeps as Sleep does, but ends early once a stop is on its way (the stop hotkey pressed, a
  /// termination signal caught), which the next PumpMessages then delivers. Returns the
  /// milliseconds left unslept: 0 when the whole time passed. A desktop that cannot tell sleeps
  /// the whole time.
  virtual uint32_t SleepUntilStop(uint32_t ms) = 0;

  // --- Message pump, posted messages, timers, hotkeys ---
  /// Where hotkeys and timers are delivered; null drops them.
  virtual void SetMessageSink(MessageSink* sink) = 0;
  /// Dispatches every pending message (hotkeys, timers, window repaints) and returns.
  virtual void PumpMessages() = 0;
  /// Posts a message to the host window.
  virtual void PostHostMessage(uint32_t message) = 0;
  /// The host dialog's modal loop: calls `on_message` for each message posted with
  /// PostHostMessage, in order, until kMsgClose arrives.
  virtual void RunHostLoop(void (*on_message)(void* data, uint32_t message), void* data) = 0;
  /// RegisterHotKey on the progress window: false when another program holds the combination.
  virtual bool RegisterHotkey(int32_t id, uint32_t modifiers, uint32_t vk) = 0;
  virtual void UnregisterHotkey(int32_t id) = 0;
  /// Timers of the progress window; ticks reach the sink's OnTimer.
  virtual void StartTimer(int32_t id, uint32_t period_ms) = 0;
  virtual void StopTimer(int32_t id) = 0;

  // --- Keyboard and mouse ---
  /// keybd_event: one key transition; `flags` 0 press, kKeyEventKeyUp release.
  virtual void KeyboardEvent(uint8_t vk, uint8_t scan, uint32_t flags) = 0;
  /// One character typed as Unicode input (KEYEVENTF_UNICODE); `character` is one code point as
  /// UTF-16 (one unit or a surrogate pair).
  virtual void TypeUnicode(const std::u16string& character) = 0;
  /// A text is about to be typed: the key events and TypeUnicode calls of its characters follow,
  /// in order, until EndTyping. A backend may prepare for all of it at once (bind what it needs
  /// in one go) and send the events in batches that EndTyping completes. `text` is what the
  /// characters are, as typed; nothing is typed by the call itself.
  virtual void BeginTyping(const std::u16string& text) = 0;
  virtual void EndTyping() = 0;
  /// MapVirtualKey with mapping type 0: the scan code of a virtual key, 0 when none.
  virtual uint32_t VirtualKeyToScanCode(uint32_t vk) = 0;
  /// GetKeyNameText: the system's name of the key whose scan code stands in bits 16 to 23 of
  /// `lparam` (bit 24 the extended-key flag); empty when there is none.
  virtual std::u16string KeyNameText(int32_t lparam) = 0;
  /// mouse_event: `dx`, `dy` are pixels, or 0 to 65535 normalised when kMouseAbsolute is set.
  virtual void MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) = 0;
  virtual bool GetCursorPos(Point* point) = 0;
  virtual bool SetCursorPos(int32_t x, int32_t y) = 0;
  /// The primary screen in pixels.
  virtual int32_t ScreenWidth() = 0;
  virtual int32_t ScreenHeight() = 0;
  /// The work area (the screen without task bars); false when it cannot be read.
  virtual bool GetWorkArea(Rect* area) = 0;
  virtual bool MouseButtonsSwapped() = 0;
  /// The operating-system version (Windows numbering: 10.0 for Windows 10).
  virtual void OsVersion(int32_t* major, int32_t* minor) = 0;

  // --- Screen capture ---
  virtual int32_t ScreenBitsPerPixel() = 0;
  /// Copies the whole primary screen, layered windows included.
  virtual ScreenImage CaptureScreen() = 0;

  // --- Top-level windows ---
  /// Top-level windows, top of the Z order first (EnumWindows order).
  virtual std::vector<WindowHandle> TopLevelWindows() = 0;
  virtual std::u16string WindowTitle(WindowHandle window) = 0;
  virtual std::u16string WindowClassName(WindowHandle window) = 0;
  virtual bool IsWindowVisible(WindowHandle window) = 0;
  virtual bool IsWindowMinimized(WindowHandle window) = 0;
  /// ShowWindow(SW_RESTORE): a minimized window comes back to its place and shows.
  virtual void RestoreWindow(WindowHandle window) = 0;
  virtual void SetForegroundWindow(WindowHandle window) = 0;
  /// Posts WM_CLOSE; does not wait.
  virtual void PostCloseWindow(WindowHandle window) = 0;

  // --- Clipboard ---
  /// CF_UNICODETEXT; false when the clipboard cannot be opened or the text not handed over.
  virtual bool SetClipboardText(const std::u16string& text) = 0;
  /// False when the clipboard cannot be opened; an empty text when it holds none.
  virtual bool GetClipboardText(std::u16string* text) = 0;

  // --- Shell, files, processes ---
  /// ShellExecute: gives a value above 32 on success.
  virtual intptr_t ShellOpen(const std::u16string& verb, const std::u16string& file,
                             const std::u16string& parameters, int32_t show) = 0;
  /// PathFileExists: a file or a directory.
  virtual bool PathExists(const std::u16string& path) = 0;
  /// CopyFile; on failure false and the system error code (kErrorFileNotFound, ...).
  virtual bool CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
                        uint32_t* error) = 0;
  virtual bool DeleteFile(const std::u16string& path, uint32_t* error) = 0;
  /// Ends every process whose image name matches, compared as Windows compares image names
  /// (without regard to case, a trailing ".exe" allowed), and returns when they have ended.
  virtual void EndProcesses(const std::u16string& image_name) = 0;
  /// The full path of the program's own file; empty when it cannot be read.
  virtual std::u16string ProgramPath() = 0;
  /// The roaming application-data folder.
  virtual std::u16string AppDataFolder() = 0;
  /// Names of the entries of a folder that match a file pattern ("*" and "?"), directories and
  /// "." and ".." left out, sorted by name (the order NTFS lists them in, and the same on every
  /// run, which the order a Linux file system lists them in is not).
  virtual std::vector<std::u16string> ListFiles(const std::u16string& folder,
                                                const std::u16string& pattern) = 0;

  // --- Log-off, shutdown, restart ---
  /// Enables the shutdown privilege; false when the platform refuses it.
  virtual bool EnableShutdownPrivilege() = 0;
  /// ExitWindowsEx: true when the system accepted the request.
  virtual bool ExitWindows(uint32_t flags, uint32_t reason) = 0;

  // --- Dialogs ---
  /// A modal message box; gives the id of the button chosen (kIdOk, kIdYes, ...).
  virtual int32_t MessageBox(const std::u16string& text, const std::u16string& caption,
                             uint32_t style) = 0;
  /// The modal input box (caption, prompt, edit field preset to *value). True for OK, with the
  /// entered text in *value; false for Cancel, *value unchanged.
  virtual bool InputBox(const std::u16string& caption, const std::u16string& prompt,
                        std::u16string* value) = 0;
  /// Runs the countdown dialog modally until it is cancelled (or the system ends the player).
  /// `action` and `seconds` are what the controller counts down, for the record.
  virtual void RunShutdownDialog(const std::u16string& action, int32_t seconds,
                                 ShutdownDialogController& controller) = 0;

  // --- The progress window's native side ---
  /// Creates the hidden, topmost, borderless progress window with its template texts (title
  /// line "Press Shift + F2 to Stop", the other lines empty); size in pixels.
  virtual void CreateProgressWindow() = 0;
  virtual void DestroyProgressWindow() = 0;
  /// Sets one line's text (control ids kProgress*Line).
  virtual void SetProgressLine(int32_t line, const std::u16string& text) = 0;
  /// SW_SHOWNA (true) or SW_HIDE (false).
  virtual void ShowProgressWindow(bool show) = 0;
  virtual bool IsProgressWindowVisible() = 0;
  virtual Rect ProgressWindowRect() = 0;
  /// Moves without resizing, without activating, Z order unchanged.
  virtual void MoveProgressWindow(int32_t x, int32_t y) = 0;

  // --- Dynamic libraries ---
  /// Null when the library cannot be loaded. A library named by a path (a plug-in) is loaded
  /// only from places the user controls; the Linux backends refuse, and name on stderr, one
  /// that others could have planted or swapped (posix::LoadLibrary says when).
  virtual void* LoadLibrary(const std::u16string& path) = 0;
  virtual void* LibrarySymbol(void* library, const char* name) = 0;
  virtual void FreeLibrary(void* library) = 0;
};

/// The desktop the player runs on. The player session installs the backend's desktop before
/// anything plays.
Desktop& Current();
/// The installed desktop, or null (tools that only read scripts run without one).
Desktop* TryCurrent();
/// Installs a desktop and gives back the previous one (null before the first).
Desktop* SetCurrent(Desktop* desktop);

/// The system's name of a key (GetKeyNameText of MapVirtualKey): its scan code in bits 16 to 23,
/// bit 24 for the extended key, named by the current desktop.
std::u16string SystemKeyName(int32_t vk, bool extended);

}  // namespace runvex::platform
