// The platform boundary: everything the player takes from the desktop it runs on. Operations keep
// the meaning of the Windows calls the player was designed around (virtual-key codes, mouse-event
// flags, message-box styles, show commands, error codes), so the portable core calls them the
// way it would call Windows and each backend translates. A capability a platform lacks answers
// with the failure named on the operation (not found, false, nothing), never a crash.
//
// Backends include this header and nothing else of the core but base/. The player is
// single-threaded: every operation is called on the one thread that plays.
//
// Beside the desktop stand the services that programs without one need too (the tools show
// date-times): the clock and local time, the ANSI character set, the databases and the
// spreadsheet application, which stands outside the desktop as databases do. Each
// program's main installs what its platform offers; what is not installed answers portably.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runvex::platform {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

/// Right and bottom are exclusive, as Windows rectangles are.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const Rect&) const = default;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
};

/// A local calendar time broken into its fields (month 1 to 12, day 1 to 31, weekday 0 Sunday,
/// day of the year 0 to 365).
struct LocalTime {
  int32_t year = 1970;
  int32_t month = 1;
  int32_t day = 1;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t weekday = 4;
  int32_t yearday = 0;
};

/// The C library's form of the fields, for mktime and timegm: years from 1900, months from 0,
/// tm_isdst -1 (the zone's own rule for that day). Weekday and day of the year stay 0: both
/// calls work them out. Fields come from scripts, so the shifts saturate rather than overflow.
inline std::tm ToTm(const LocalTime& local) {
  auto minus = [](int32_t v, int32_t d) { return v < INT32_MIN + d ? INT32_MIN : v - d; };
  std::tm tm{};
  tm.tm_year = minus(local.year, 1900);
  tm.tm_mon = minus(local.month, 1);
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  tm.tm_isdst = -1;
  return tm;
}

/// A top-level window. 0 is no window.
using WindowHandle = uint64_t;

/// The captured screen: rows top to bottom, each exactly width * bits_per_pixel / 8 bytes. With
/// 32 bits a pixel is blue, green, red and a byte the search ignores; 16 bits are 5-6-5
/// little-endian; 8 bits index the 3-3-2 colour cube. The bytes stay valid until the next
/// capture or the end of the backend.
struct ScreenImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits_per_pixel = 32;
  const uint8_t* bytes = nullptr;
};

/// Keyboard-event flag.
inline constexpr uint32_t kKeyEventKeyUp = 0x0002;

/// Mouse-event flags.
inline constexpr uint32_t kMouseMove = 0x0001;
inline constexpr uint32_t kMouseLeftDown = 0x0002;
inline constexpr uint32_t kMouseLeftUp = 0x0004;
inline constexpr uint32_t kMouseRightDown = 0x0008;
inline constexpr uint32_t kMouseRightUp = 0x0010;
inline constexpr uint32_t kMouseMiddleDown = 0x0020;
inline constexpr uint32_t kMouseMiddleUp = 0x0040;
inline constexpr uint32_t kMouseWheel = 0x0800;
inline constexpr uint32_t kMouseAbsolute = 0x8000;

/// Hotkey registration modifiers.
inline constexpr uint32_t kModAlt = 0x0001;
inline constexpr uint32_t kModControl = 0x0002;
inline constexpr uint32_t kModShift = 0x0004;

/// Show commands.
inline constexpr int32_t kShowHide = 0;
inline constexpr int32_t kShowNormal = 1;
inline constexpr int32_t kShowMinimized = 2;
inline constexpr int32_t kShowMaximized = 3;
inline constexpr int32_t kShowNoActivate = 8;  // SW_SHOWNA
inline constexpr int32_t kShowRestore = 9;
inline constexpr int32_t kShowDefault5 = 5;     // SW_SHOW, what the shell steps pass

/// Message-box styles and answers.
inline constexpr uint32_t kMbOk = 0x00000000;
inline constexpr uint32_t kMbYesNo = 0x00000004;
inline constexpr uint32_t kMbIconQuestion = 0x00000020;
inline constexpr uint32_t kMbIconInformation = 0x00000040;
inline constexpr uint32_t kMbSetForeground = 0x00010000;
inline constexpr uint32_t kMbTopmost = 0x00040000;
inline constexpr int32_t kIdOk = 1;
inline constexpr int32_t kIdCancel = 2;
inline constexpr int32_t kIdYes = 6;
inline constexpr int32_t kIdNo = 7;

/// Error codes of the file operations.
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorPathNotFound = 3;
inline constexpr uint32_t kErrorAccessDenied = 5;

/// Exit-system flags: 0 log off, 1 shut down, 2 restart, plus 0x10 to force.
inline constexpr uint32_t kExitLogoff = 0;
inline constexpr uint32_t kExitShutdown = 1;
inline constexpr uint32_t kExitReboot = 2;
inline constexpr uint32_t kExitForce = 0x10;

/// Private message the host dialog posts itself to start the run, and the close message.
inline constexpr uint32_t kMsgRunPlayer = 0x8001;
inline constexpr uint32_t kMsgClose = 0x0010;

/// Lines of the progress window, by control id.
inline constexpr int32_t kProgressRepeatLine = 1004;
inline constexpr int32_t kProgressStepLine = 1001;
inline constexpr int32_t kProgressStatusLine = 1003;
inline constexpr int32_t kProgressTitleLine = 1002;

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

/// The calendar clock and the local time zone of the system.
class Clock {
 public:
  virtual ~Clock() = default;
  /// Calendar time in whole seconds since 1970-01-01 00:00:00 UTC.
  virtual int64_t CalendarTime() = 0;
  /// The local time of a calendar time, and back (mktime: fields out of range are normalised;
  /// -1 when the time cannot be represented).
  virtual LocalTime ToLocalTime(int64_t calendar_time) = 0;
  virtual int64_t FromLocalTime(const LocalTime& local) = 0;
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
  virtual bool GetWindowRect(WindowHandle window, Rect* rect) = 0;
  /// ShowWindow with a show command.
  virtual void ShowWindow(WindowHandle window, int32_t command) = 0;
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

// --- Services apart from the desktop ---

/// The character set of text files without a byte-order mark: the ANSI code page on Windows,
/// the user's locale on Linux.
class AnsiCharset {
 public:
  virtual ~AnsiCharset() = default;
  /// Bytes that form no character become U+FFFD each.
  virtual std::u16string ToUtf16(std::string_view bytes) = 0;
  /// Characters the set cannot hold become '?'. False (and no bytes) only when the character
  /// set cannot be used at all.
  virtual bool FromUtf16(std::u16string_view text, std::string* bytes) = 0;
};

/// The rows of one executed statement as ADO's Recordset gives them, one row fetched ahead so
/// that EOF is known before the first MoveNext. A statement without a result set gives a closed
/// recordset: EOF at once, no fields.
class Recordset {
 public:
  virtual ~Recordset() = default;
  /// Past the last row (also after a fetch error).
  virtual bool Eof() = 0;
  /// Columns of the result; 0 past the last row.
  virtual int FieldCount() = 0;
  /// Goes to the next row; errors end the rows.
  virtual void MoveNext() = 0;
  /// A field of the current row as text (numbers and dates as the driver's text); nothing for
  /// SQL NULL, a position out of range, an unknown name, or past the last row. Names are
  /// compared without regard to case, the first of equal names winning.
  virtual std::optional<std::u16string> FieldByIndex(int index) = 0;
  virtual std::optional<std::u16string> FieldByName(const std::u16string& name) = 0;
};

/// An ADO-style database connection.
class DatabaseConnection {
 public:
  virtual ~DatabaseConnection() = default;
  /// Runs SQL text unchanged; null on an error. A statement that matches no row is no error.
  /// Of several results, the first. Recordsets may outlive their connection.
  virtual std::unique_ptr<Recordset> Execute(const std::u16string& sql) = 0;
};

/// The databases the system offers: ADO connections (on Linux an ODBC driver manager) and the
/// SQLite library, which the core loads by name through the desktop.
class Databases {
 public:
  virtual ~Databases() = default;
  /// Connects with an ADO connection string, without a prompt; null when the connection fails or
  /// no driver can be had. Nothing is reported: the string may hold a password.
  virtual std::unique_ptr<DatabaseConnection> Connect(const std::u16string& connection_string) = 0;
  /// The name LoadLibrary finds the SQLite library by.
  virtual std::u16string SqliteLibraryName() = 0;
};

/// The bytes of one whole file, unchanged for the life of the object.
class FileBytes {
 public:
  virtual ~FileBytes() = default;
  virtual const uint8_t* data() const = 0;
  virtual size_t size() const = 0;
};

/// Whole files for reading, mapped where the system can map them, so that only the pages read
/// are brought in. A mapped file must not shrink while it is held: the program's own
/// executable, which the system keeps from being written while it runs, is what it is for.
class FileMapper {
 public:
  virtual ~FileMapper() = default;
  /// The regular file's bytes; null when it cannot be opened or read, or is empty.
  virtual std::unique_ptr<FileBytes> MapWholeFile(const std::string& path) = 0;
};

/// Which way a run of cells goes from its first cell.
enum class CellRun { kAlongRow, kDownColumn };

/// A workbook open in the spreadsheet application, in the application's own terms: sheets by
/// name, rows and columns from 1, cell contents as texts. Free of the application's types, so
/// that each platform puts its own automation interface behind it. Every operation answers
/// false or nothing when the application fails it (a missing sheet, a position outside the
/// sheet, an application that has gone); what it changed before the failure stays changed.
class SpreadsheetWorkbook {
 public:
  /// Drops the reference; the workbook stays open until Close.
  virtual ~SpreadsheetWorkbook() = default;
  /// Closes without saving.
  virtual bool Close() = 0;
  /// Stores the workbook in its file, in the format it was opened or saved in.
  virtual bool Save() = 0;
  /// Stores it under a new name, in the format the name's extension says (xlsx, xls, ods, csv;
  /// any other: xlsx), and keeps working on that file.
  virtual bool SaveAs(const std::u16string& file) = 0;
  /// Adds a sheet and names it; a name already taken leaves the new sheet under the name the
  /// application gave it, and answers false.
  virtual bool AddSheet(const std::u16string& name) = 0;
  virtual bool DeleteSheet(const std::u16string& name) = 0;
  /// The last used row and column of a sheet; 1 and 1 for an empty one.
  virtual bool UsedArea(const std::u16string& sheet, int32_t* last_row, int32_t* last_column) = 0;
  /// `count` cells from (row, column) on as texts: a number as a double converts to text, a
  /// text as it stands, an empty cell as the empty text, a formula as its value. Nothing when a
  /// cell's value cannot be turned into text (an error value) or a cell is outside the sheet.
  virtual std::optional<std::vector<std::u16string>> ReadCells(const std::u16string& sheet, int32_t row,
                                                               int32_t column, int32_t count, CellRun run) = 0;
  /// Enters texts into consecutive cells as a user would type them: "3" is the number 3,
  /// "=A1*2" a formula, the empty text empties the cell.
  virtual bool WriteCells(const std::u16string& sheet, int32_t row, int32_t column,
                          const std::vector<std::u16string>& texts, CellRun run) = 0;
  /// Deletes a whole row or column; the cells after it move up or left and formulas follow them.
  virtual bool DeleteRow(const std::u16string& sheet, int32_t row) = 0;
  virtual bool DeleteColumn(const std::u16string& sheet, int32_t column) = 0;
};

/// One running spreadsheet application. Ending the object ends the application without asking
/// it (its open workbooks are lost), so that none outlives its program.
class SpreadsheetApplication {
 public:
  virtual ~SpreadsheetApplication() = default;
  /// False once the application has gone (it ended or was killed); every call then fails.
  virtual bool Running() = 0;
  /// Whether the application's windows show; an application without a desktop ignores it.
  virtual void SetVisible(bool visible) = 0;
  /// Null when the file cannot be opened.
  virtual std::unique_ptr<SpreadsheetWorkbook> Open(const std::u16string& file) = 0;
  /// A new, empty workbook of one sheet "Sheet1"; null on failure.
  virtual std::unique_ptr<SpreadsheetWorkbook> Add() = 0;
  /// The open workbooks; -1 when the application cannot say.
  virtual int32_t WorkbookCount() = 0;
  /// Asks the application to end and waits until it has.
  virtual void Quit() = 0;
};

/// The spreadsheet application the system offers.
class Spreadsheets {
 public:
  virtual ~Spreadsheets() = default;
  /// Starts an application of the program's own, ready for calls; null when none can be had.
  virtual std::unique_ptr<SpreadsheetApplication> Start() = 0;
};

/// The services a program installed; null for one it did not.
struct Services {
  Clock* clock = nullptr;
  AnsiCharset* ansi_charset = nullptr;
  Databases* databases = nullptr;
  FileMapper* file_mapper = nullptr;
  Spreadsheets* spreadsheets = nullptr;
};

/// The installed services.
const Services& InstalledServices();
/// Installs services and gives back the ones installed before.
Services SetServices(const Services& services);

/// Installs the services given for the life of the object; a null member leaves the installed
/// one in place.
class ScopedServices {
 public:
  explicit ScopedServices(const Services& services);
  ~ScopedServices() { SetServices(previous_); }
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;

 private:
  Services previous_;
};

/// The current desktop; without one the installed clock; without that UTC, on the C++ system
/// clock.
Clock& CurrentClock();
/// The installed character set, else UTF-8.
AnsiCharset& CurrentAnsiCharset();
/// The installed databases, else none: no connection opens and the SQLite library has no name.
Databases& CurrentDatabases();
/// The installed file mapper, else one that reads the whole file into memory.
FileMapper& CurrentFileMapper();
/// The installed spreadsheet application, else none: Start gives null.
Spreadsheets& CurrentSpreadsheets();

}  // namespace runvex::platform
