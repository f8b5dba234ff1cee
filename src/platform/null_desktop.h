// A desktop that has nothing: every operation answers with the failure its comment in
// platform/desktop.h names (no window, false, an empty text, 0) and nothing is recorded. Sleeps
// return at once but count: the tick count is the milliseconds slept, so that a wait with a
// time-out ends on it as it would on a desktop. Fakes derive from it and override only what
// they use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace runvex::platform {

// Gives a test or fake a complete desktop whose calls return at once and touch nothing outside the
// object. Its one piece of state is the tick counter: the two sleeping methods advance it and the
// two tick methods read it. The other methods are independent of each other, so no order of calls
// matters and nothing set through one can be read back through another.
class NullDesktop : public Desktop {
 public:
  int64_t CalendarTime() override { return 0; }
  LocalTime ToLocalTime(int64_t) override { return {}; }
  // -1 rather than 0, because 0 is a time CalendarTime itself gives.
  int64_t FromLocalTime(const LocalTime&) override { return -1; }

  // Both tick methods read the same counter, so a start taken from one can be compared with the
  // other. It wraps at 2^32; unsigned subtraction still gives the elapsed time.
  uint32_t TickCount() override { return ticks_; }
  uint32_t StepTickCount() override { return ticks_; }
  uint32_t RefreshPauseMs() override { return 0; }
  // Sleep(100) called three times on a new object makes TickCount 300. Sleep(0) adds nothing, so a
  // loop that waits with it never reaches its time-out.
  void Sleep(uint32_t ms) override { ticks_ += ms; }
  // Counts the whole of `ms`, as nothing here cuts the wait short.
  uint32_t SleepUntilStop(uint32_t ms) override {
    ticks_ += ms;
    return 0;
  }

  void SetMessageSink(MessageSink*) override {}
  void PumpMessages() override {}
  void PostHostMessage(uint32_t) override {}
  // Returns without calling the function it is given, so code placed after the loop runs
  // immediately.
  void RunHostLoop(void (*)(void*, uint32_t), void*) override {}
  bool RegisterHotkey(int32_t, uint32_t, uint32_t) override { return false; }
  void UnregisterHotkey(int32_t) override {}
  // Timers never fire, however far sleeping moves the tick count.
  void StartTimer(int32_t, uint32_t) override {}
  void StopTimer(int32_t) override {}

  void KeyboardEvent(uint8_t, uint8_t, uint32_t) override {}
  void TypeUnicode(const std::u16string&) override {}
  void BeginTyping(const std::u16string&) override {}
  void EndTyping() override {}
  uint32_t VirtualKeyToScanCode(uint32_t) override { return 0; }
  std::u16string KeyNameText(int32_t) override { return {}; }
  void MouseEvent(uint32_t, int32_t, int32_t, int32_t) override {}
  // The point is left unwritten; callers must test the result before reading it.
  bool GetCursorPos(Point*) override { return false; }
  bool SetCursorPos(int32_t, int32_t) override { return false; }
  int32_t ScreenWidth() override { return 0; }
  int32_t ScreenHeight() override { return 0; }
  bool GetWorkArea(Rect*) override { return false; }
  bool MouseButtonsSwapped() override { return false; }
  // Either pointer may be null; the other is still filled in.
  void OsVersion(int32_t* major, int32_t* minor) override {
    if (major) *major = 0;
    if (minor) *minor = 0;
  }

  // Not 0, unlike the screen's width and height.
  int32_t ScreenBitsPerPixel() override { return 32; }
  ScreenImage CaptureScreen() override { return {}; }

  std::vector<WindowHandle> TopLevelWindows() override { return {}; }
  std::u16string WindowTitle(WindowHandle) override { return {}; }
  std::u16string WindowClassName(WindowHandle) override { return {}; }
  bool IsWindowVisible(WindowHandle) override { return false; }
  bool IsWindowMinimized(WindowHandle) override { return false; }
  void RestoreWindow(WindowHandle) override {}
  void SetForegroundWindow(WindowHandle) override {}
  void PostCloseWindow(WindowHandle) override {}

  bool SetClipboardText(const std::u16string&) override { return false; }
  bool GetClipboardText(std::u16string*) override { return false; }

  /// 0: ShellExecute's "out of resources", a failure.
  intptr_t ShellOpen(const std::u16string&, const std::u16string&, const std::u16string&, int32_t) override {
    return 0;
  }
  bool PathExists(const std::u16string&) override { return false; }
  // The code is the same whatever the paths, even though PathExists denies that the source is
  // there.
  bool CopyFile(const std::u16string&, const std::u16string&, bool, uint32_t* error) override {
    if (error) *error = kErrorAccessDenied;
    return false;
  }
  bool DeleteFile(const std::u16string&, uint32_t* error) override {
    if (error) *error = kErrorAccessDenied;
    return false;
  }
  void EndProcesses(const std::u16string&) override {}
  std::u16string ProgramPath() override { return {}; }
  std::u16string AppDataFolder() override { return {}; }
  std::vector<std::u16string> ListFiles(const std::u16string&, const std::u16string&) override { return {}; }

  bool EnableShutdownPrivilege() override { return false; }
  bool ExitWindows(uint32_t, uint32_t) override { return false; }

  /// OK, the one answer every message box has.
  int32_t MessageBox(const std::u16string&, const std::u16string&, uint32_t) override { return kIdOk; }
  /// Cancel.
  bool InputBox(const std::u16string&, const std::u16string&, std::u16string*) override { return false; }
  void RunShutdownDialog(const std::u16string&, int32_t, ShutdownDialogController&) override {}

  void CreateProgressWindow() override {}
  void DestroyProgressWindow() override {}
  void SetProgressLine(int32_t, const std::u16string&) override {}
  // Showing the window does not change IsProgressWindowVisible, which stays false.
  void ShowProgressWindow(bool) override {}
  bool IsProgressWindowVisible() override { return false; }
  Rect ProgressWindowRect() override { return {}; }
  void MoveProgressWindow(int32_t, int32_t) override {}

  void* LoadLibrary(const std::u16string&) override { return nullptr; }
  void* LibrarySymbol(void*, const char*) override { return nullptr; }
  void FreeLibrary(void*) override {}

 private:
  // Private, so a fake that overrides Sleep must call NullDesktop::Sleep to keep the clock moving,
  // or override the tick methods too.
  uint32_t ticks_ = 0;
};

}  // namespace runvex::platform
