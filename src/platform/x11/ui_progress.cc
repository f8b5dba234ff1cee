#include "platform/x11/ui_progress.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xutil.h>

#include "base/text.h"
#include "platform/x11/ui_widgets.h"

namespace runvex::platform::x11 {

namespace {

// The lines' font size: an 8-point dialog font is 11 pixels at 96 dpi.
constexpr Fl_Fontsize kLineTextSize = 11;

constexpr char kTemplateTitle[] = "Press Shift + F2 to Stop";

// Dialog units to pixels, edges rounded down so that neighbouring lines meet exactly.
constexpr int UnitsX(int units) { return units * 3 / 2; }
constexpr int UnitsY(int units) { return units * 13 / 8; }

struct LineLayout {
  int32_t id;
  int x, y, w, h;  // dialog units
  Fl_Align align;
  bool ellipsis;
};

constexpr LineLayout kLines[] = {
    {kProgressRepeatLine, 5, 2, 137, 11, FL_ALIGN_CENTER, true},
    {kProgressStepLine, 5, 14, 137, 11, FL_ALIGN_LEFT, true},
    {kProgressStatusLine, 5, 25, 137, 11, FL_ALIGN_LEFT, true},
    {kProgressTitleLine, 7, 36, 133, 9, FL_ALIGN_CENTER, false},
};

int LineIndex(int32_t id) {
  for (int i = 0; i < 4; ++i) {
    if (kLines[i].id == id) return i;
  }
  return -1;
}

// The window paints its background only when all of it is damaged: a changed line repaints
// itself alone (into the back buffer, copied to the screen in one transfer), so the lines that
// change many times a second never flicker.
class Frame : public Fl_Double_Window {
 public:
  Frame() : Fl_Double_Window(0, 0, ProgressLayout::kWidth, ProgressLayout::kHeight) {
    box(FL_FLAT_BOX);
    color(kBackgroundColor);
    border(0);
    set_override();
    clear_visible_focus();
    // Close requests and Escape leave it open: only the run ends it.
    callback([](Fl_Widget*, void*) {});
  }

 protected:
  void draw() override {
    if (damage() & ~FL_DAMAGE_CHILD) {
      fl_color(kBackgroundColor);
      fl_rectf(0, 0, w(), h());
    }
    draw_children();
    fl_color(kBorderColor);
    fl_rect(0, 0, w(), h());
  }
  int handle(int event) override {
    // Nothing in it reacts to the mouse or the keyboard.
    if (event == FL_PUSH || event == FL_RELEASE || event == FL_DRAG || event == FL_KEYBOARD ||
        event == FL_SHORTCUT || event == FL_FOCUS) {
      return 0;
    }
    return Fl_Double_Window::handle(event);
  }
};

}  // namespace

bool ProgressLayout::LineBox(int32_t line, Box* box) {
  const int i = LineIndex(line);
  if (i < 0) return false;
  const LineLayout& s = kLines[i];
  box->x = UnitsX(s.x);
  box->y = UnitsY(s.y);
  box->w = UnitsX(s.x + s.w) - box->x;
  box->h = UnitsY(s.y + s.h) - box->y;
  return true;
}

// One line: its text drawn at the top, centred or left-aligned, cut with an end ellipsis when
// it is wider than the line; repainted only when the text changes.
class ProgressLine : public Fl_Widget {
 public:
  ProgressLine(const ProgressLayout::Box& b, Fl_Align align, bool ellipsis)
      : Fl_Widget(b.x, b.y, b.w, b.h), align_(align), ellipsis_(ellipsis) {
    box(FL_NO_BOX);
    clear_visible_focus();
  }

  void SetText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    redraw();
  }

 protected:
  void draw() override {
    fl_push_clip(x(), y(), w(), h());
    fl_color(kBackgroundColor);
    fl_rectf(x(), y(), w(), h());
    fl_font(kTextFont, kLineTextSize);
    fl_color(FL_BLACK);
    // One line only: the text before a line break; a text wider than the line ends in "...".
    std::string shown(FirstLine(text_));
    if (ellipsis_) shown = FitWithEllipsis(shown, w());
    const int width = int(fl_width(shown.c_str()) + 0.5);
    int left = x();
    if (align_ == FL_ALIGN_CENTER && width < w()) left += (w() - width) / 2;
    fl_draw(shown.c_str(), int(shown.size()), left, y() + fl_height() - fl_descent());
    fl_pop_clip();
  }
  int handle(int) override { return 0; }

 private:
  std::string text_;
  Fl_Align align_;
  bool ellipsis_;
};

ProgressWindow::ProgressWindow(Connection& x) : x_(x), window_(std::make_unique<Frame>()) {
  window_->begin();
  for (int i = 0; i < 4; ++i) {
    ProgressLayout::Box b{};  // every id of kLines has a box
    ProgressLayout::LineBox(kLines[i].id, &b);
    lines_[i] = new ProgressLine(b, kLines[i].align, kLines[i].ellipsis);
  }
  window_->end();
  window_->xclass("RunvexProgress");
  lines_[LineIndex(kProgressTitleLine)]->SetText(kTemplateTitle);
}

ProgressWindow::~ProgressWindow() {
  if (window_->shown()) window_->hide();
  window_.reset();
  if (x_.display()) XFlush(x_.display());
}

Window ProgressWindow::xid() const { return window_->shown() ? fl_xid(window_.get()) : 0; }

void ProgressWindow::SetLine(int32_t line, const std::u16string& text) {
  const int i = LineIndex(line);
  if (i < 0) return;
  // The change shows at the next pump (Fl::wait redraws damaged windows first).
  lines_[i]->SetText(base::Utf16ToUtf8(text));
}

void ProgressWindow::Show(bool show) {
  Display* display = x_.display();
  if (show) {
    if (!window_->shown()) {
      window_->show();
      const Window w = xid();
      XClassHint hint{const_cast<char*>("runvex"), const_cast<char*>("RunvexProgress")};
      XSetClassHint(display, w, &hint);
      // Root children's map and restack events tell when a window comes over this one.
      XWindowAttributes root{};
      if (XGetWindowAttributes(display, x_.root(), &root)) {
        XSelectInput(display, x_.root(), root.your_event_mask | SubstructureNotifyMask);
      }
    } else {
      XMapRaised(display, xid());
    }
    visible_ = true;
    Fl::flush();
  } else {
    if (window_->shown()) window_->hide();
    visible_ = false;
    XFlush(display);
  }
}

Rect ProgressWindow::rect() const {
  return Rect{window_->x(), window_->y(), window_->x() + window_->w(), window_->y() + window_->h()};
}

void ProgressWindow::Move(int32_t x, int32_t y) {
  window_->position(x, y);
  XFlush(x_.display());
}

bool ProgressWindow::Filter(XEvent& event) {
  const Window self = xid();
  if (self == 0 || !visible_) return false;
  switch (event.type) {
    case ButtonPress:
    case ButtonRelease:
      // Nothing in the window reacts to clicks; FLTK would raise a clicked window.
      return event.xbutton.window == self;
    case ConfigureNotify:
      // A managed window restacked (raised, activated) or moved: stay above it. Other
      // override-redirect windows are left alone, so two such windows never fight.
      if (event.xconfigure.event == x_.root() && event.xconfigure.window != self &&
          !event.xconfigure.override_redirect) {
        XRaiseWindow(x_.display(), self);
      }
      return false;
    case MapNotify:
      if (event.xmap.event == x_.root() && event.xmap.window != self &&
          !event.xmap.override_redirect) {
        XRaiseWindow(x_.display(), self);
      }
      return false;
    default:
      return false;
  }
}

}  // namespace runvex::platform::x11
