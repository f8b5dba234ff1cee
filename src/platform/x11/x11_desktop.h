// The real Linux desktop behind the platform boundary: one X connection (FLTK's) shared by the
// components that translate each group of operations.
#pragma once

#include <memory>

#include "platform/desktop.h"
#include "platform/x11/clipboard.h"
#include "platform/x11/connection.h"
#include "platform/x11/input.h"
#include "platform/x11/keymap.h"
#include "platform/x11/pump.h"
#include "platform/x11/screen.h"
#include "platform/x11/step_clock.h"
#include "platform/x11/system.h"
#include "platform/x11/termination.h"
#include "platform/x11/ui.h"
#include "platform/x11/windows.h"

namespace runvex::platform::x11 {

// Open builds the components in dependency order and hands them the connection they share; after
// that nearly every override passes its arguments straight to one component. The exceptions carry
// logic across components: SleepUntilStop joins the screen, the clock and the pump, KeyboardEvent
// joins the input and the clipboard, and PumpMessages serves the pump before the termination
// signals. A stop handler installed by Open ties the input, the dialogs and the pump together, so
// those three must stay alive while it is set.
class X11Desktop : public Desktop {
 public:
  /// Opens the display; null when there is none.
  static std::unique_ptr<X11Desktop> Open();
  // Clears the stop handler before anything else, because the handler holds raw pointers to the
  // input, the dialogs and the pump. It also has to cope with null components: when the display
  // does not open, Open drops a desktop that has none yet.
  ~X11Desktop() override;

  Connection& connection() { return x_; }
  /// The first termination signal the player caught, or 0.
  int TerminationSignal() const { return termination_ ? termination_->first_signal() : 0; }

  uint32_t TickCount() override { return system_->TickCount(); }
  uint32_t StepTickCount() override { return step_clock_.Read(); }
  // The progress window paints when the pump serves its events.
  uint32_t RefreshPauseMs() override { return 0; }
  int64_t CalendarTime() override { return system_->CalendarTime(); }
  LocalTime ToLocalTime(int64_t t) override { return system_->ToLocalTime(t); }
  int64_t FromLocalTime(const LocalTime& local) override { return system_->FromLocalTime(local); }
  void Sleep(uint32_t ms) override { system_->Sleep(ms); }
  // A wait of 20 ms or more, made while the screen has no capture yet, first warms the capture up
  // and takes that time off the wait. With ms = 100 and a warm-up of 30 ms, the pump waits 70; a
  // warm-up of 100 or more returns 0 at once. A wait of 19 ms goes to the pump unchanged.
  uint32_t SleepUntilStop(uint32_t ms) override;

  void SetMessageSink(MessageSink* sink) override { pump_->SetMessageSink(sink); }
  void PumpMessages() override {
    pump_->PumpMessages();
    termination_->DeliverCaught();
  }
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

  // Brackets a paste. V going down with Ctrl held, while the player owns the clipboard, records
  // the count of answered text requests before the key is sent; read afterwards, the count could
  // already include a quick target's request. V going up then waits up to 500 ms for a request
  // beyond that mark.
  void KeyboardEvent(uint8_t vk, uint8_t scan, uint32_t flags) override;
  // Does not touch the paste state, so a 'v' typed this way starts no clipboard wait.
  void TypeUnicode(const std::u16string& character) override { input_->TypeUnicode(character); }
  void BeginTyping(const std::u16string& text) override { input_->BeginTyping(text); }
  void EndTyping() override { input_->EndTyping(); }
  // Asks the same Keymap object that Open gives to the input and the pump.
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

  // The order is topmost first, so a caller that takes the first match gets the uppermost window.
  std::vector<WindowHandle> TopLevelWindows() override { return windows_->TopLevelWindows(); }
  std::u16string WindowTitle(WindowHandle w) override { return windows_->WindowTitle(w); }
  // A desktop-type window answers "Progman" whatever its WM_CLASS says. Otherwise
  // "term\0Terminal\0" gives "Terminal", and "term\0" alone gives "term".
  std::u16string WindowClassName(WindowHandle w) override { return windows_->WindowClassName(w); }
  bool IsWindowVisible(WindowHandle w) override { return windows_->IsWindowVisible(w); }
  bool IsWindowMinimized(WindowHandle w) override { return windows_->IsWindowMinimized(w); }
  // A minimized window comes back at its earlier size, still maximized if it was; a window already
  // shown maximized drops to its normal size. Either way it is then activated. The call can block
  // for two waits of up to a second each, one for the state change and one for the activation.
  void RestoreWindow(WindowHandle w) override { windows_->ShowWindow(w, kShowRestore); }
  void SetForegroundWindow(WindowHandle w) override { windows_->SetForegroundWindow(w); }
  // Sends the request and returns without waiting, so the window may still exist afterwards.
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

  // The stop handler calls CancelDialogs on this same Ui, so a dialog can end without an answer
  // from the user.
  int32_t MessageBox(const std::u16string& text, const std::u16string& caption,
                     uint32_t style) override {
    return ui_->MessageBox(text, caption, style);
  }
  bool InputBox(const std::u16string& caption, const std::u16string& prompt,
                std::u16string* value) override {
    return ui_->InputBox(caption, prompt, value);
  }
  void RunShutdownDialog(const std::u16string& action, int32_t seconds,
                         ShutdownDialogController& controller) override {
    ui_->RunShutdownDialog(action, seconds, controller);
  }

  void CreateProgressWindow() override { ui_->CreateProgressWindow(); }
  void DestroyProgressWindow() override { ui_->DestroyProgressWindow(); }
  void SetProgressLine(int32_t line, const std::u16string& text) override {
    ui_->SetProgressLine(line, text);
  }
  void ShowProgressWindow(bool show) override { ui_->ShowProgressWindow(show); }
  bool IsProgressWindowVisible() override { return ui_->IsProgressWindowVisible(); }
  Rect ProgressWindowRect() override { return ui_->ProgressWindowRect(); }
  void MoveProgressWindow(int32_t x, int32_t y) override { ui_->MoveProgressWindow(x, y); }

  void* LoadLibrary(const std::u16string& path) override { return system_->LoadLibrary(path); }
  void* LibrarySymbol(void* library, const char* name) override {
    return system_->LibrarySymbol(library, name);
  }
  void FreeLibrary(void* library) override { system_->FreeLibrary(library); }

 private:
  // Private, so that outside code gets a desktop from Open, with its components in place: the
  // forwarding methods use the pointers without a null check.
  X11Desktop() = default;

  // Held by value while the components keep references to it, so the desktop must stay at one
  // address for its whole life.
  Connection x_;
  // Declared after the connection: destroyed before it. Ended last of the components, so that a
  // second termination signal lets go of what the others hold for as long as they hold it.
  std::unique_ptr<Termination> termination_;
  // Must exist before the input and the pump are built and outlive both, since each receives a
  // reference to it.
  std::unique_ptr<Keymap> keymap_;
  std::unique_ptr<System> system_;
  std::unique_ptr<Screen> screen_;
  std::unique_ptr<Windows> windows_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<Clipboard> clipboard_;
  std::unique_ptr<Ui> ui_;
  std::unique_ptr<Pump> pump_;
  StepClock step_clock_;
  // The clipboard's answer count when Ctrl+V went down: a paste completes before the next key
  // is sent.
  uint64_t paste_mark_ = 0;
  // Set when V goes down for a paste and cleared when V comes up, before the wait starts. The
  // release looks at this flag and not at Ctrl, so letting go of Ctrl first still leads to the
  // wait.
  bool paste_pending_ = false;
};

}  // namespace runvex::platform::x11
