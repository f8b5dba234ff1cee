// The progress window: a small borderless window that stays above every managed window, never
// takes the focus and shows four lines of text.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/geometry.h"
#include "platform/x11/connection.h"

class Fl_Double_Window;

namespace runvex::platform::x11 {

class ProgressLine;

/// Pixel geometry of the window and its lines: the dialog's 147 x 48 dialog units at 1.5 px per
/// horizontal and 13/8 px per vertical unit (an 8-point font at 96 dpi).
struct ProgressLayout {
  static constexpr int kWidth = 220;
  static constexpr int kHeight = 78;
  struct Box {
    int x, y, w, h;
  };
  /// The line with control id `line`; false for an unknown id.
  static bool LineBox(int32_t line, Box* box);
};

class ProgressWindow {
 public:
  explicit ProgressWindow(Connection& x);
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  void SetLine(int32_t line, const std::u16string& text);
  void Show(bool show);
  bool visible() const { return visible_; }
  Rect rect() const;
  void Move(int32_t x, int32_t y);

  /// Sees X events before FLTK does: keeps the window above managed windows that are mapped
  /// or restacked over it, and swallows clicks on it. True when the event was consumed.
  bool Filter(XEvent& event);

 private:
  Window xid() const;

  Connection& x_;
  std::unique_ptr<Fl_Double_Window> window_;
  std::array<ProgressLine*, 4> lines_{};
  bool visible_ = false;
};

}  // namespace runvex::platform::x11
