// The player's own windows, drawn with FLTK: the progress window, message boxes, the input box
// and the shutdown countdown dialog.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/desktop.h"
#include "platform/x11/connection.h"

class Fl_Window;

namespace runvex::platform::x11 {

class ProgressWindow;

class Ui {
 public:
  explicit Ui(Connection& x);
  ~Ui();

  int32_t MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t style);
  bool InputBox(const std::u16string& caption, const std::u16string& prompt, std::u16string* value);
  void RunShutdownDialog(const std::u16string& action, int32_t seconds,
                         ShutdownDialogController& controller);
  /// Closes the open dialog as cancelled (a message box answers Cancel, No or Abort where it
  /// has one, the input box and the countdown are cancelled), and every dialog opened later at
  /// once: the player is ending (the first termination signal).
  void CancelDialogs();

  void CreateProgressWindow();
  void DestroyProgressWindow();
  void SetProgressLine(int32_t line, const std::u16string& text);
  void ShowProgressWindow(bool show);
  bool IsProgressWindowVisible();
  Rect ProgressWindowRect();
  void MoveProgressWindow(int32_t x, int32_t y);

 private:
  friend class ShutdownView;

  /// Shows `window` centred on the screen, waits (with a time limit) until the window manager
  /// has mapped it, then brings it to the front and gives it the focus; `topmost` keeps it
  /// above ordinary windows.
  void Open(Fl_Window& window, bool topmost);
  /// The modal loop: Fl::wait, which keeps serving hotkeys and timers, until `done` is set or
  /// the window is gone.
  void RunModal(Fl_Window& window, const bool& done);
  void Activate(Fl_Window& window, bool topmost);
  /// The window's rectangle on the screen with the window manager's frame.
  Rect FrameRect(Fl_Window& window);
  /// Moves the window so that its frame's top-left corner is at (x, y).
  void MoveFrameTo(Fl_Window& window, int32_t x, int32_t y);

  Connection& x_;
  std::unique_ptr<ProgressWindow> progress_;
  int filter_id_ = 0;
  bool dialogs_cancelled_ = false;
};

}  // namespace runvex::platform::x11
