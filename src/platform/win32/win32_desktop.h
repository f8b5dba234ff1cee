// The real Windows desktop behind the platform boundary: one component per concern (keymap,
// input, screen, windows, clipboard, system, pump, dialogs, progress window), each a thin
// translation to the Win32 calls of its group.
#pragma once

#include <memory>

#include "platform/desktop.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/input.h"
#include "platform/win32/keymap.h"
#include "platform/win32/progress_window.h"
#include "platform/win32/pump.h"
#include "platform/win32/screen.h"
#include "platform/win32/system.h"
#include "platform/win32/windows.h"

namespace runvex::platform::win32 {

class Win32Desktop : public Desktop {
 public:
  Win32Desktop();
  ~Win32Desktop() override;

  uint32_t TickCount() override { return system_->TickCount(); }
  // GetTickCount reads a shared page: cheap enough to read before every step.
  uint32_t StepTickCount() override { return system_->TickCount(); }
  // The progress window paints when the step loop serves messages, as on X: no fixed pause.
  uint32_t RefreshPauseMs() override { return 0; }
  int64_t CalendarTime() override { return system_->CalendarTime(); }
  LocalTime ToLocalTime(int64_t t) override { return system_->ToLocalTime(t); }
  int64_t FromLocalTime(const LocalTime& local) override { return system_->FromLocalTime(local); }
  void Sleep(uint32_t ms) override { system_->Sleep(ms); }
  uint32_t SleepUntilStop(uint32_t ms) override { return pump_->SleepUntilStop(ms); }

  void SetMessageSink(MessageSink* sink) override { pump_->SetMessageSink(sink); }
  void PumpMessages() override { pump_->PumpMessages(); }
  void PostHostMessage(uint32_t message) override { pump_->PostHostMessage(message); }
  void RunHostLoop(void (*on_message)(void*, uint32_t), void* data) override {
    pump_->RunHostLoop(on_message, data);
  }
  bool RegisterHotkey(int32_t id, uint32_t modifiers, uint32_t vk) override {
    return pump_->RegisterHotkey(id, modifiers, vk);
  }
  void UnregisterHotkey(int32_t id) override { pump_->UnregisterHotkey(id); }
  void StartTimer(int32_t id, uint32_t period_ms) override { pump_->StartTimer(id, period_ms); }
  void StopTimer(int32_t id) override { pump_->StopTimer(id); }

  void KeyboardEvent(uint8_t vk, uint8_t scan, uint32_t flags) override {
    input_->KeyboardEvent(vk, scan, flags);
  }
  void TypeUnicode(const std::u16string& character) override { input_->TypeUnicode(character); }
  void BeginTyping(const std::u16string& text) override { input_->BeginTyping(text); }
  void EndTyping() override { input_->EndTyping(); }
  uint32_t VirtualKeyToScanCode(uint32_t vk) override { return keymap_->ScanCodeForVk(vk); }
  std::u16string KeyNameText(int32_t lparam) override { return keymap_->KeyNameText(lparam); }
  void MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) override {
    input_->MouseEvent(flags, dx, dy, data);
  }
  bool GetCursorPos(Point* point) override { return input_->GetCursorPos(point); }
  bool SetCursorPos(int32_t x, int32_t y) override { return input_->SetCursorPos(x, y); }
  int32_t ScreenWidth() override { return screen_->ScreenWidth(); }
  int32_t ScreenHeight() override { return screen_->ScreenHeight(); }
  bool GetWorkArea(Rect* area) override { return screen_->GetWorkArea(area); }
  bool MouseButtonsSwapped() override { return input_->MouseButtonsSwapped(); }
  void OsVersion(int32_t* major, int32_t* minor) override { system_->OsVersion(major, minor); }

  int32_t ScreenBitsPerPixel() override { return screen_->ScreenBitsPerPixel(); }
  ScreenImage CaptureScreen() override { return screen_->CaptureScreen(); }

  std::vector<WindowHandle> TopLevelWindows() override { return windows_->TopLevelWindows(); }
  std::u16string WindowTitle(WindowHandle w) override { return windows_->WindowTitle(w); }
  std::u16string WindowClassName(WindowHandle w) override { return windows_->WindowClassName(w); }
  bool IsWindowVisible(WindowHandle w) override { return windows_->IsWindowVisible(w); }
  bool IsWindowMinimized(WindowHandle w) override { return windows_->IsWindowMinimized(w); }
  void RestoreWindow(WindowHandle w) override { windows_->RestoreWindow(w); }
  void SetForegroundWindow(WindowHandle w) override { windows_->SetForegroundWindow(w); }
  void PostCloseWindow(WindowHandle w) override { windows_->PostCloseWindow(w); }

  bool SetClipboardText(const std::u16string& text) override {
    return clipboard_->SetClipboardText(text);
  }
  bool GetClipboardText(std::u16string* text) override {
    return clipboard_->GetClipboardText(text);
  }

  intptr_t ShellOpen(const std::u16string& verb, const std::u16string& file,
                     const std::u16string& parameters, int32_t show) override {
    return system_->ShellOpen(verb, file, parameters, show);
  }
  bool PathExists(const std::u16string& path) override { return system_->PathExists(path); }
  bool CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
                uint32_t* error) override {
    return system_->CopyFile(from, to, overwrite, error);
  }
  bool DeleteFile(const std::u16string& path, uint32_t* error) override {
    return system_->DeleteFile(path, error);
  }
  void EndProcesses(const std::u16string& image_name) override {
    system_->EndProcesses(image_name);
  }
  std::u16string ProgramPath() override { return system_->ProgramPath(); }
  std::u16string AppDataFolder() override { return system_->AppDataFolder(); }
  std::vector<std::u16string> ListFiles(const std::u16string& folder,
                                        const std::u16string& pattern) override {
    return system_->ListFiles(folder, pattern);
  }

  bool EnableShutdownPrivilege() override { return system_->EnableShutdownPrivilege(); }
  bool ExitWindows(uint32_t flags, uint32_t reason) override {
    return system_->ExitWindows(flags, reason);
  }

  int32_t MessageBox(const std::u16string& text, const std::u16string& caption,
                     uint32_t style) override {
    return dialogs_->MessageBox(text, caption, style);
  }
  bool InputBox(const std::u16string& caption, const std::u16string& prompt,
                std::u16string* value) override {
    return dialogs_->InputBox(caption, prompt, value);
  }
  void RunShutdownDialog(const std::u16string& action, int32_t seconds,
                         ShutdownDialogController& controller) override {
    dialogs_->RunShutdownDialog(action, seconds, controller);
  }

  void CreateProgressWindow() override { progress_->Create(); }
  void DestroyProgressWindow() override { progress_->Destroy(); }
  void SetProgressLine(int32_t line, const std::u16string& text) override {
    progress_->SetLine(line, text);
  }
  void ShowProgressWindow(bool show) override { progress_->Show(show); }
  bool IsProgressWindowVisible() override { return progress_->IsVisible(); }
  Rect ProgressWindowRect() override { return progress_->WindowRect(); }
  void MoveProgressWindow(int32_t x, int32_t y) override { progress_->MoveTo(x, y); }

  void* LoadLibrary(const std::u16string& path) override { return system_->LoadLibrary(path); }
  void* LibrarySymbol(void* library, const char* name) override {
    return system_->LibrarySymbol(library, name);
  }
  void FreeLibrary(void* library) override { system_->FreeLibrary(library); }

 private:
  std::unique_ptr<Keymap> keymap_;
  std::unique_ptr<System> system_;
  std::unique_ptr<Screen> screen_;
  std::unique_ptr<Windows> windows_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<Clipboard> clipboard_;
  std::unique_ptr<Dialogs> dialogs_;
  std::unique_ptr<ProgressWindow> progress_;
  std::unique_ptr<Pump> pump_;
};

}  // namespace runvex::platform::win32
