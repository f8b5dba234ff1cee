#include "platform/x11/ui.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "base/text.h"
#include "platform/x11/ui_progress.h"
#include "platform/x11/ui_widgets.h"

// FLTK makes a modal window transient for another of the program's windows unless this is set;
// the player's boxes have no owner (one transient for a hidden window would never be mapped).
extern int fl_disable_transient_for;

namespace runvex::platform::x11 {
namespace {

constexpr int kMargin = 12;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 8;
constexpr int kIconSize = 32;
// Message texts wrap at this width, as Windows' boxes do at a fraction of the screen.
constexpr int kMaxTextWidth = 480;
// How long a dialog may take to be mapped by the window manager before it is used anyway.
constexpr double kMapTimeLimitSeconds = 3.0;

int ScreenWidth(Connection& x) { return DisplayWidth(x.display(), x.screen()); }
int ScreenHeight(Connection& x) { return DisplayHeight(x.display(), x.screen()); }

// The event names the target window but is sent to the root with the substructure masks, since
// that is where a window manager listens for such requests. The trap covers a window that has
// already gone. The zeroed event leaves the fifth data value at 0.
void SendRootMessage(Connection& x, Window window, Atom type, long l0, long l1, long l2, long l3) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  ErrorTrap trap(x.display());
  XSendEvent(x.display(), x.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// The icons of the message-box styles, drawn as a coloured disc with a sign.
class Icon : public Fl_Widget {
 public:
  // Only the pointer to the sign is kept, so the string must outlive the icon; MessageBox passes
  // literals.
  Icon(int x, int y, Fl_Color disc, const char* sign)
      : Fl_Widget(x, y, kIconSize, kIconSize), disc_(disc), sign_(sign) {
    clear_visible_focus();
  }

 protected:
  void draw() override {
    fl_color(disc_);
    fl_pie(x(), y(), w(), h(), 0, 360);
    fl_color(FL_WHITE);
    fl_font(FL_HELVETICA_BOLD, 22);
    fl_draw(sign_, x(), y(), w(), h(), FL_ALIGN_CENTER, nullptr, 0);
  }

 private:
  Fl_Color disc_;
  const char* sign_;
};

class Dialog : public Fl_Double_Window {
 public:
  Dialog(int w, int h, const std::u16string& caption) : Fl_Double_Window(w, h) {
    color(kBackgroundColor);
    box(FL_FLAT_BOX);
    // The converted caption is a temporary, so the window has to take a copy of it.
    copy_label(base::Utf16ToUtf8(caption).c_str());
  }
};

struct Choice {
  const char* text;
  int32_t id;
};

// The buttons of a message-box style (its low four bits), first to last.
std::vector<Choice> Choices(uint32_t style) {
  // Values without a case of their own, 0 among them, get a single OK, so the list is never empty
  // and MessageBox may subtract one from its size.
  switch (style & 0xF) {
    case 1:
      return {{"OK", kIdOk}, {"Cancel", kIdCancel}};
    case 2:
      return {{"&Abort", 3}, {"&Retry", 4}, {"&Ignore", 5}};
    case 3:
      return {{"&Yes", kIdYes}, {"&No", kIdNo}, {"Cancel", kIdCancel}};
    case 4:
      return {{"&Yes", kIdYes}, {"&No", kIdNo}};
    case 5:
      return {{"&Retry", 4}, {"Cancel", kIdCancel}};
    case 6:
      return {{"Cancel", kIdCancel}, {"&Try Again", 10}, {"&Continue", 11}};
    default:
      return {{"OK", kIdOk}};
  }
}

// Filled in by the callbacks of a message box; the id counts only once done is set.
struct Answer {
  int32_t id = 0;
  bool done = false;
};

// Ties one button to its id, because a callback without captures gets nothing but a data pointer.
struct ChoiceTarget {
  Answer* answer;
  int32_t id;
};

}  // namespace

Ui::Ui(Connection& x) : x_(x) {
  // The filter looks at progress_ afresh for each event, so the progress window can come and go
  // without registering again.
  filter_id_ =
      x_.AddEventFilter([this](XEvent& event) { return progress_ && progress_->Filter(event); });
}

Ui::~Ui() {
  // The filter reaches into progress_ through this object, so it goes before the window does.
  x_.RemoveEventFilter(filter_id_);
  progress_.reset();
}

namespace {

// The window manager's frame around a window: left, right, top, bottom; zeros without one.
std::vector<long> FrameExtents(Connection& x, Fl_Window& window) {
  std::vector<long> extents;
  if (window.shown()) {
    extents = GetLongs(x, fl_xid(&window), x.atom("_NET_FRAME_EXTENTS"), XA_CARDINAL);
  }
  // A missing or malformed property becomes four zeros, so callers can index all four without
  // checking.
  if (extents.size() != 4) extents.assign(4, 0);
  return extents;
}

}  // namespace

// Takes the client area's origin in root coordinates and widens it by the frame. A 300x120 client
// at (100, 80) with extents 4, 4, 24, 4 gives left 96, top 56, right 404, bottom 204. A window
// that is not shown, or whose position the server cannot give, yields FLTK's own idea of its
// place, without a frame.
Rect Ui::FrameRect(Fl_Window& window) {
  Rect r{window.x(), window.y(), window.x() + window.w(), window.y() + window.h()};
  if (!window.shown()) return r;
  const Window xid = fl_xid(&window);
  int cx = 0, cy = 0;
  {
    ErrorTrap trap(x_.display());
    Window child = 0;
    if (!XTranslateCoordinates(x_.display(), xid, x_.root(), 0, 0, &cx, &cy, &child) ||
        trap.Failed()) {
      return r;
    }
  }
  const std::vector<long> extents = FrameExtents(x_, window);
  return Rect{int32_t(cx - extents[0]), int32_t(cy - extents[2]),
              int32_t(cx + window.w() + extents[1]), int32_t(cy + window.h() + extents[3])};
}

void Ui::MoveFrameTo(Fl_Window& window, int32_t x, int32_t y) {
  // FLTK asks for static gravity: the position it requests is the client area's.
  const std::vector<long> extents = FrameExtents(x_, window);
  // The inverse of FrameRect: with a left extent of 4 and a top extent of 24, a frame wanted at
  // (50, 50) puts the client area at (54, 74).
  window.position(int(x + extents[0]), int(y + extents[2]));
  XFlush(x_.display());
}

void Ui::Activate(Fl_Window& window, bool topmost) {
  const Window xid = fl_xid(&window);
  Display* display = x_.display();
  // A window manager following the EWMH convention sets this property on the root; its presence
  // decides between asking the manager and acting directly.
  const bool has_wm =
      !GetLongs(x_, x_.root(), x_.atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW).empty();
  if (topmost) {
    // _NET_WM_STATE_ADD, as a pager (source 2) asks, which the window manager always honours.
    SendRootMessage(x_, xid, x_.atom("_NET_WM_STATE"), 1, long(x_.atom("_NET_WM_STATE_ABOVE")), 0,
                    2);
  }
  // The server ignores a focus request older than the last focus change, so the request carries a
  // fresh server time.
  const Time now = x_.ServerTime();
  if (has_wm) {
    SendRootMessage(x_, xid, x_.atom("_NET_ACTIVE_WINDOW"), 2, long(now), 0, 0);
  } else {
    // With no manager to act on messages, the window is raised and focused directly. Focusing a
    // window that is not viewable is an X error, which can happen when Open ran out of time
    // waiting; the trap takes it.
    ErrorTrap trap(display);
    XRaiseWindow(display, xid);
    XSetInputFocus(display, xid, RevertToParent, now);
  }
  XFlush(display);
}

void Ui::Open(Fl_Window& window, bool topmost) {
  const int sw = ScreenWidth(x_), sh = ScreenHeight(x_);
  // A first guess from the client size alone, as the frame is not known before mapping. The clamp
  // keeps the top left corner on the screen when the window is larger than it.
  window.position(std::max(0, (sw - window.w()) / 2), std::max(0, (sh - window.h()) / 2));
  window.set_modal();
  // The flag is global to FLTK, so it is changed only around show() and then put back.
  const int saved = fl_disable_transient_for;
  fl_disable_transient_for = 1;
  window.show();
  fl_disable_transient_for = saved;
  const Window xid = fl_xid(&window);
  const auto limit =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(kMapTimeLimitSeconds);
  while (std::chrono::steady_clock::now() < limit) {
    XWindowAttributes a{};
    {
      ErrorTrap trap(x_.display());
      // If the window has gone there is nothing to wait for, and the remaining steps run with
      // their own error handling.
      if (!XGetWindowAttributes(x_.display(), xid, &a)) break;
    }
    // Viewable means that the ancestors are mapped too, including a frame the window manager put
    // around the window.
    if (a.map_state == IsViewable) break;
    // Events are handled while waiting, so a callback can already fire here; RunModal tests its
    // flag before its first wait, so that answer is kept.
    Fl::wait(0.02);
  }
  // Centred with the window manager's frame, which is known once it is mapped.
  const Rect frame = FrameRect(window);
  // On a 1920x1080 screen a 308x148 frame goes to (806, 466).
  const int left = std::max(0, (sw - frame.width()) / 2);
  const int top = std::max(0, (sh - frame.height()) / 2);
  if (frame.left != left || frame.top != top) MoveFrameTo(window, left, top);
  Activate(window, topmost);
}

void Ui::RunModal(Fl_Window& window, const bool& done) {
  while (!done && !dialogs_cancelled_ && window.shown()) Fl::wait(0.5);
  if (window.shown()) window.hide();
  XFlush(x_.display());
}

int32_t Ui::MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t style) {
  const std::vector<Choice> choices = Choices(style);
  // Closing the box answers Cancel where there is one, OK for an OK box; boxes without either
  // cannot be closed, only answered.
  int32_t close_answer = 0;
  for (const Choice& c : choices) {
    if (c.id == kIdCancel) close_answer = kIdCancel;
  }
  if (choices.size() == 1) close_answer = kIdOk;
  const size_t default_index = std::min<size_t>((style >> 8) & 0xF, choices.size() - 1);

  const std::string body = NormalizeLineBreaks(base::Utf16ToUtf8(text));
  fl_font(kTextFont, kTextSize);
  int text_w = kMaxTextWidth, text_h = 0;
  fl_measure(body.c_str(), text_w, text_h, 0);
  text_h = std::max(text_h, fl_height());
  // A text larger than the screen is cut, so that the buttons stay on it.
  text_w = std::min(text_w, ScreenWidth(x_) - 120);
  text_h = std::min(text_h, ScreenHeight(x_) - 160);

  Fl_Color disc = 0;
  const char* sign = nullptr;
  switch (style & 0xF0) {
    case 0x10:
      disc = fl_rgb_color(200, 40, 40), sign = "X";
      break;
    case 0x20:
      disc = fl_rgb_color(36, 93, 219), sign = "?";
      break;
    case 0x30:
      disc = fl_rgb_color(230, 170, 0), sign = "!";
      break;
    case 0x40:
      disc = fl_rgb_color(36, 93, 219), sign = "i";
      break;
    default:
      break;
  }
  const int text_x = kMargin + (sign ? kIconSize + kMargin : 0);
  const int content_h = std::max(text_h, sign ? kIconSize : 0);
  const int buttons_w = int(choices.size()) * kButtonWidth + (int(choices.size()) - 1) * kButtonGap;
  const int w = std::max({text_x + text_w + kMargin, buttons_w + 2 * kMargin, 200});
  const int buttons_y = kMargin + content_h + 2 * kMargin;
  const int h = buttons_y + kButtonHeight + kMargin;

  Answer answer;
  std::vector<ChoiceTarget> targets(choices.size());
  Dialog window(w, h, caption);
  window.begin();
  if (sign) new Icon(kMargin, kMargin, disc, sign);
  auto* box = new TextBox(text_x, kMargin + (content_h - text_h) / 2, text_w, text_h,
                          FL_ALIGN_TOP_LEFT | FL_ALIGN_WRAP);
  box->SetText(body);
  DialogButton* focused = nullptr;
  int bx = w - kMargin - buttons_w;
  for (size_t i = 0; i < choices.size(); ++i) {
    auto* b = new DialogButton(bx, buttons_y, kButtonWidth, kButtonHeight, choices[i].text,
                               i == default_index);
    targets[i] = {&answer, choices[i].id};
    b->callback(
        [](Fl_Widget*, void* data) {
          auto* t = static_cast<ChoiceTarget*>(data);
          t->answer->id = t->id;
          t->answer->done = true;
        },
        &targets[i]);
    if (i == default_index) focused = b;
    bx += kButtonWidth + kButtonGap;
  }
  window.end();
  struct CloseTarget {
    Answer* answer;
    int32_t id;
  } close_target{&answer, close_answer};
  window.callback(
      [](Fl_Widget*, void* data) {
        auto* t = static_cast<CloseTarget*>(data);
        if (t->id == 0) return;
        t->answer->id = t->id;
        t->answer->done = true;
      },
      &close_target);
  if (focused) focused->take_focus();
  Open(window, (style & kMbTopmost) != 0);
  RunModal(window, answer.done);
  if (!answer.done && dialogs_cancelled_) {
    // Ended by a termination signal: the answer that does the least, never Yes, OK only
    // where it is the box's sole answer.
    constexpr int32_t kIdAbort = 3;
    for (int32_t id : {kIdCancel, kIdNo, kIdAbort})
      for (const Choice& c : choices)
        if (c.id == id) return id;
    return close_answer ? close_answer : choices[default_index].id;
  }
  return answer.done ? answer.id : close_answer ? close_answer : choices[default_index].id;
}

// Returns true only for OK. After Cancel or closing, the caller's value is left untouched; a null
// value means an empty field at the start and a result that is dropped.
bool Ui::InputBox(const std::u16string& caption, const std::u16string& prompt,
                  std::u16string* value) {
  constexpr int kWidth = 360;
  const std::string prompt_text = NormalizeLineBreaks(base::Utf16ToUtf8(prompt));
  fl_font(kTextFont, kTextSize);
  int prompt_w = kWidth - 2 * kMargin, prompt_h = 0;
  fl_measure(prompt_text.c_str(), prompt_w, prompt_h, 0);
  prompt_h = std::min(std::max(prompt_h, fl_height()), ScreenHeight(x_) - 160);
  const int input_y = kMargin + prompt_h + 6;
  const int buttons_y = input_y + 26 + kMargin;
  // A prompt 15 high puts the field at 33 and the buttons at 71, for a height of 109.
  const int h = buttons_y + kButtonHeight + kMargin;

  struct State {
    bool ok = false;
    bool done = false;
  } state;
  Dialog window(kWidth, h, caption);
  window.begin();
  auto* label = new TextBox(kMargin, kMargin, kWidth - 2 * kMargin, prompt_h,
                            FL_ALIGN_TOP_LEFT | FL_ALIGN_WRAP);
  label->SetText(prompt_text);
  auto* input = new Fl_Input(kMargin, input_y, kWidth - 2 * kMargin, 26);
  input->textfont(kTextFont);
  input->textsize(kTextSize);
  // Fl_Input copies the text, so the temporary string may die at the end of this statement.
  input->value(value ? base::Utf16ToUtf8(*value).c_str() : "");
  const int cancel_x = kWidth - kMargin - kButtonWidth;
  auto* ok = new DialogButton(cancel_x - kButtonGap - kButtonWidth, buttons_y, kButtonWidth,
                              kButtonHeight, "OK", true);
  auto* cancel =
      new DialogButton(cancel_x, buttons_y, kButtonWidth, kButtonHeight, "Cancel", false);
  window.end();
  ok->callback(
      [](Fl_Widget*, void* data) {
        auto* s = static_cast<State*>(data);
        s->ok = s->done = true;
      },
      &state);
  // Cancel and closing the window both set done and leave ok false, which is how they differ from
  // OK.
  auto cancel_cb = [](Fl_Widget*, void* data) { static_cast<State*>(data)->done = true; };
  cancel->callback(cancel_cb, &state);
  window.callback(cancel_cb, &state);
  // The field has the focus with all its text selected, so typing replaces the preset.
  input->take_focus();
  input->position(input->size(), 0);
  Open(window, false);
  // The X window exists only once Open has shown it, so the input context cannot be attached
  // earlier.
  const XIC context = x_.AttachInputContext(fl_xid(&window));
  RunModal(window, state.done);
  x_.DetachInputContext(context);
  if (!state.ok) return false;
  // The field belongs to the window object and keeps its text after RunModal has hidden the
  // window.
  if (value) *value = base::Utf8ToUtf16(input->value());
  return true;
}

// The countdown dialog's native side, driven by the portable controller.
class ShutdownView : public ShutdownDialogView {
 public:
  ShutdownView(Ui& ui, ShutdownDialogController& controller)
      : ui_(ui), controller_(controller), window_(kWidth, kHeight, u"Shutdown Computer") {
    window_.begin();
    announcement_ = new TextBox(16, 16, kWidth - 32, 20, FL_ALIGN_LEFT);
    announcement_->SetText("Tessaly will shutdown the computer in:");
    time_ = new TextBox(16, 42, kWidth - 32, 22, FL_ALIGN_LEFT);
    const int cancel_x = kWidth - 16 - kButtonWidth;
    const int buttons_y = kHeight - 16 - kButtonHeight;
    immediate_ = new DialogButton(cancel_x - kButtonGap - 150, buttons_y, 150, kButtonHeight,
                                  "Shutdown Immediate", false);
    // Cancel is the default: Enter must never end the session by accident.
    cancel_ = new DialogButton(cancel_x, buttons_y, kButtonWidth, kButtonHeight, "Cancel", true);
    window_.end();
    immediate_->callback(
        [](Fl_Widget*, void* data) {
          auto* v = static_cast<ShutdownView*>(data);
          // done_ is not set here, so a click alone does not close the dialog; what follows is up
          // to the controller.
          v->controller_.OnImmediate(*v);
        },
        this);
    auto close = [](Fl_Widget*, void* data) { static_cast<ShutdownView*>(data)->done_ = true; };
    cancel_->callback(close, this);
    window_.callback(close, this);
  }

  ~ShutdownView() override {
    // FLTK holds raw pointers to the timers, so pending timeouts are withdrawn before the map
    // frees them.
    for (auto& [id, timer] : timers_) Fl::remove_timeout(&ShutdownView::OnTimeout, timer.get());
  }

  void Run() {
    cancel_->take_focus();
    ui_.Open(window_, true);
    // Comes after Open, so that a controller asking for the window's rectangle or moving it works
    // on a shown window.
    controller_.OnOpen(*this);
    ui_.RunModal(window_, done_);
  }

  void SetCaption(const std::u16string& text) override {
    window_.copy_label(base::Utf16ToUtf8(text).c_str());
  }
  void SetAnnouncement(const std::u16string& text) override {
    announcement_->SetText(base::Utf16ToUtf8(text));
  }
  void SetButtonText(const std::u16string& text) override {
    immediate_->SetText(base::Utf16ToUtf8(text));
  }
  void SetTimeText(const std::u16string& text) override { time_->SetText(base::Utf16ToUtf8(text)); }
  Rect WindowRect() override { return ui_.FrameRect(window_); }
  void MoveTo(int32_t x, int32_t y) override { ui_.MoveFrameTo(window_, x, y); }

  void StartTimer(int32_t id, uint32_t period_ms) override {
    // Restarting an id must first withdraw its old timeout, or the assignment below would free a
    // Timer that FLTK still points to.
    StopTimer(id);
    // The shortest period Windows' timers have.
    auto timer = std::make_unique<Timer>(Timer{this, id, std::max(period_ms, 10u) / 1000.0});
    // FLTK counts in seconds: a period of 1000 becomes 1.0, and 0 or 5 becomes 0.01.
    Fl::add_timeout(timer->period, &ShutdownView::OnTimeout, timer.get());
    timers_[id] = std::move(timer);
  }
  // An unknown id is ignored. The timeout is removed before the entry is erased, since erasing
  // frees its argument.
  void StopTimer(int32_t id) override {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    Fl::remove_timeout(&ShutdownView::OnTimeout, it->second.get());
    timers_.erase(it);
  }

 private:
  static constexpr int kWidth = 340;
  static constexpr int kHeight = 118;

  // Each timer is allocated on its own, so its address stays fixed and tells FLTK which timeout to
  // remove when several run.
  struct Timer {
    ShutdownView* view;
    int32_t id;
    double period;
  };

  static void OnTimeout(void* data) {
    auto* timer = static_cast<Timer*>(data);
    ShutdownView* view = timer->view;
    const int32_t id = timer->id;
    // Queued again before the tick, so that a StopTimer from within OnTick withdraws this timeout
    // as well. The view and id were copied out because the timer may be gone after that call.
    Fl::repeat_timeout(timer->period, &ShutdownView::OnTimeout, timer);
    // The controller may stop (and so free) this timer, or end the process.
    view->controller_.OnTick(*view, id);
  }

  Ui& ui_;
  ShutdownDialogController& controller_;
  Dialog window_;
  TextBox* announcement_ = nullptr;
  TextBox* time_ = nullptr;
  DialogButton* immediate_ = nullptr;
  DialogButton* cancel_ = nullptr;
  std::map<int32_t, std::unique_ptr<Timer>> timers_;
  // Watched by RunModal through a reference and set by Cancel or by closing the window.
  bool done_ = false;
};

void Ui::RunShutdownDialog(const std::u16string& action, int32_t seconds,
                           ShutdownDialogController& controller) {
  // The controller counts and words the dialog itself; the action and seconds are its own.
  (void)action;
  (void)seconds;
  // The view lives only for this call, and its destructor stops whatever timers the controller
  // left running.
  ShutdownView view(*this, controller);
  view.Run();
}

void Ui::CancelDialogs() { dialogs_cancelled_ = true; }

void Ui::CreateProgressWindow() {
  // A second call keeps the existing window and its contents.
  if (!progress_) progress_ = std::make_unique<ProgressWindow>(x_);
}

// The event filter stays registered and lets events pass while there is no window.
void Ui::DestroyProgressWindow() { progress_.reset(); }

void Ui::SetProgressLine(int32_t line, const std::u16string& text) {
  // Without a progress window this call, like those to show or move it, does nothing.
  if (progress_) progress_->SetLine(line, text);
}

void Ui::ShowProgressWindow(bool show) {
  if (progress_) progress_->Show(show);
}

bool Ui::IsProgressWindowVisible() { return progress_ && progress_->visible(); }

// An empty rectangle stands for no window.
Rect Ui::ProgressWindowRect() { return progress_ ? progress_->rect() : Rect{}; }

void Ui::MoveProgressWindow(int32_t x, int32_t y) {
  if (progress_) progress_->Move(x, y);
}

}  // namespace runvex::platform::x11
