// The player's own windows, drawn with FLTK: the progress window, message boxes, the input box
// and the shutdown countdown dialog.
#pragma once

#include <cstdint>
#include <string>

#include "platform/desktop.h"
#include "platform/x11/connection.h"

namespace runvex::platform::x11 {

class Ui {
 public:
  explicit Ui(Connection& x);
  ~Ui();

  int32_t MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t style);
  bool InputBox(const std::u16string& caption, const std::u16string& prompt,
                std::u16string* value);
  void RunShutdownDialog(const std::u16string& action, int32_t seconds,
                         ShutdownDialogController& controller);

  void CreateProgressWindow();
  void DestroyProgressWindow();
  void SetProgressLine(int32_t line, const std::u16string& text);
  void ShowProgressWindow(bool show);
  bool IsProgressWindowVisible();
  Rect ProgressWindowRect();
  void MoveProgressWindow(int32_t x, int32_t y);

 private:
  Connection& x_;
};

}  // namespace runvex::platform::x11
