// The player's own windows on a real X display with openbox, checked with independent tools:
// xdotool and xwininfo for focus, stacking and geometry, ImageMagick's import for pixels.

// gtest first: Xlib's None macro clashes with a gtest type.
#include <gtest/gtest.h>

#include "platform/x11/ui.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/x11/ui_progress.h"
#include "platform/x11/ui_widgets.h"
#include "platform/x11/x11_test_util.h"

namespace runvex::platform::x11 {
namespace {

Connection& X() {
  static Connection* x = [] {
    auto* c = new Connection();
    EXPECT_TRUE(c->Open());
    return c;
  }();
  return *x;
}

std::string Sh(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Serves the player's events until `done` holds; the limit only matters when something is wrong.
bool PumpUntil(const std::function<bool()>& done, double seconds = 30.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    Fl::wait(0.02);
  }
  return done();
}

// Every event the server has sent the player so far, handled.
void PumpSent() {
  XSync(X().display(), False);
  Fl::check();
}

// Serves the player's events until the window manager has handled all it was sent before
// (testing::StartWindowManagerRoundTrip), and then what that sent the player.
bool WindowManagerRoundTrip() {
  const Window w = testing::StartWindowManagerRoundTrip(X().display());
  const bool answered = PumpUntil([&] { return testing::WindowManagerAnswered(X().display(), w); });
  PumpSent();
  return answered;
}

// Whether `upper` is stacked above `lower`, both children of the root window.
bool StackedAbove(Window upper, Window lower) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  int upper_at = -1, lower_at = -1;
  if (XQueryTree(X().display(), X().root(), &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n; ++i) {  // bottom to top
      if (children[i] == upper) upper_at = int(i);
      if (children[i] == lower) lower_at = int(i);
    }
    if (children) XFree(children);
  }
  return upper_at >= 0 && lower_at >= 0 && upper_at > lower_at;
}

// Whether the player's connection sees every key's first keysym as the server has it now.
// Looking a keycode up makes Xlib fetch the changes it has been told of; a keymap change that
// reaches it while it is still fetching the one before is lost to it, so a command that may
// change the keymap (xdotool lends keys to characters outside it) waits for this.
bool KeymapCaughtUp() {
  Display* d = X().display();
  int min = 0, max = 0, per = 0;
  XDisplayKeycodes(d, &min, &max);
  KeySym* now = XGetKeyboardMapping(d, KeyCode(min), max - min + 1, &per);
  if (now == nullptr) return false;
  bool same = true;
  for (int k = min; k <= max; ++k) {
    same = same && XkbKeycodeToKeysym(d, KeyCode(k), 0, 0) == now[(k - min) * per];
  }
  XFree(now);
  return same;
}

// Counts FLTK timer periods of 100 ms: what a dialog's timer of that period would have had.
void CountTick(void* count) {
  ++*static_cast<int*>(count);
  Fl::repeat_timeout(0.1, &CountTick, count);
}

// A root-window screenshot taken by ImageMagick.
struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFF;
    const size_t i = (size_t(y) * w + x) * 3;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
  }
};

Shot TakeShot() {
  XSync(X().display(), False);
  const std::string path = "/tmp/ui_test_shot_" + std::to_string(getpid()) + ".ppm";
  Sh("import -window root -depth 8 ppm:" + path);
  Shot s;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> s.w >> s.h >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) return Shot{};
  s.rgb.resize(size_t(s.w) * s.h * 3);
  in.read(reinterpret_cast<char*>(s.rgb.data()), std::streamsize(s.rgb.size()));
  std::remove(path.c_str());
  return s;
}

struct WinInfo {
  int x = -1, y = -1, w = -1, h = -1;
  std::string map_state;
};

WinInfo XWinInfo(const std::string& id) {
  WinInfo info;
  std::istringstream lines(Sh("xwininfo -id " + id));
  std::string line;
  auto value = [&](const char* key, int* out) {
    const size_t at = line.find(key);
    if (at != std::string::npos) *out = std::stoi(line.substr(at + std::string(key).size()));
  };
  while (std::getline(lines, line)) {
    value("Absolute upper-left X:", &info.x);
    value("Absolute upper-left Y:", &info.y);
    value("Width:", &info.w);
    value("Height:", &info.h);
    const size_t at = line.find("Map State:");
    if (at != std::string::npos) info.map_state = line.substr(at + 11);
  }
  return info;
}

// A managed window's frame on the screen: the client's place and size from xwininfo, the
// frame's extents from the window manager's _NET_FRAME_EXTENTS.
Rect FrameOf(const std::string& id) {
  const WinInfo info = XWinInfo(id);
  long l = 0, r = 0, t = 0, b = 0;
  const std::string extents = Sh("xprop -id " + id + " _NET_FRAME_EXTENTS");
  const size_t at = extents.find('=');
  if (at != std::string::npos)
    std::sscanf(extents.c_str() + at + 1, "%ld, %ld, %ld, %ld", &l, &r, &t, &b);
  return Rect{int32_t(info.x - l), int32_t(info.y - t), int32_t(info.x + info.w + r),
              int32_t(info.y + info.h + b)};
}

std::string ProgressId() {
  return Sh("xdotool search --onlyvisible --class RunvexProgress | head -n1");
}

constexpr uint32_t kBackground = 0xF6F6F6;
constexpr uint32_t kBorder = 0x245DDB;

bool IsDark(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) < 128 && ((rgb >> 8) & 0xFF) < 128 && (rgb & 0xFF) < 128;
}

// Counts pixels of a box that are not the background colour.
int InkIn(const Shot& s, int x, int y, int w, int h) {
  int ink = 0;
  for (int j = y; j < y + h; ++j) {
    for (int i = x; i < x + w; ++i) ink += s.At(i, j) != kBackground;
  }
  return ink;
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(X().display(), nullptr);
    ui_ = std::make_unique<Ui>(X());
  }
  void TearDown() override {
    ui_.reset();
    // The next test starts without a progress window of this one on the screen.
    EXPECT_TRUE(PumpUntil([] { return ProgressId().empty(); }));
  }
  std::unique_ptr<Ui> ui_;
};

TEST_F(UiTest, FitWithEllipsisCutsWholeCharactersToTheWidth) {
  fl_font(kTextFont, 11);
  const int dots = int(fl_width("...") + 0.999);
  struct Case {
    const char* text;
    int width;
    bool cut;
  };
  const Case cases[] = {
      {"Step Complete", 300, false},
      {"", 10, false},
      {"Step 12: Type text \"a long text that does not fit in the line\"", 120, true},
      {"\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xE2\x82\xAC\xE2\x82\xAC"
       "\xE2\x82\xAC\xE2\x82\xAC",
       40, true},
      {"Wide text", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string fitted = FitWithEllipsis(c.text, c.width);
    if (!c.cut) {
      EXPECT_EQ(fitted, c.text);
      continue;
    }
    ASSERT_GE(fitted.size(), 3u);
    EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
    const std::string kept = fitted.substr(0, fitted.size() - 3);
    EXPECT_EQ(std::string(c.text).substr(0, kept.size()), kept);
    // Whole characters only: the kept part is valid UTF-8.
    if (!kept.empty()) {
      EXPECT_NE(fl_utf8test(kept.c_str(), unsigned(kept.size())), 0);
    }
    if (c.width >= dots) {
      EXPECT_LE(fl_width(fitted.c_str()), c.width);
      // The longest such prefix: one more character would not fit.
      const char* end = c.text + std::strlen(c.text);
      int len = 0;
      fl_utf8decode(c.text + kept.size(), end, &len);
      const std::string next = std::string(c.text, kept.size() + len) + "...";
      EXPECT_GT(fl_width(next.c_str()), c.width);
    } else {
      EXPECT_EQ(fitted, "...");
    }
  }
  EXPECT_EQ(FirstLine("one\r\ntwo"), "one");
  EXPECT_EQ(NormalizeLineBreaks("a\r\nb\rc\nd"), "a\nb\nc\nd");
  EXPECT_EQ(LiteralLabel("@+ mail@host"), "@@+ mail@@host");
}

TEST_F(UiTest, ProgressWindowShowsFramelessAtItsRectWithColoursAndLines) {
  ui_->CreateProgressWindow();
  EXPECT_FALSE(ui_->IsProgressWindowVisible());
  EXPECT_EQ(ProgressId(), "");
  ui_->SetProgressLine(kProgressRepeatLine, u"Repeat 3 times, current 1");
  ui_->SetProgressLine(kProgressStepLine,
                       u"Step 2: Type text \"a rather long text that does not fit\"");
  ui_->SetProgressLine(kProgressStatusLine, u"Step Complete");
  ui_->SetProgressLine(4711, u"ignored");
  ui_->MoveProgressWindow(300, 200);
  ui_->ShowProgressWindow(true);
  EXPECT_TRUE(ui_->IsProgressWindowVisible());
  std::string id;
  ASSERT_TRUE(PumpUntil([&] { return !(id = ProgressId()).empty(); }));
  // Placed and painted: its border at two opposite corners.
  WinInfo info;
  Shot shot;
  ASSERT_TRUE(PumpUntil([&] {
    info = XWinInfo(id);
    if (info.x != 300 || info.y != 200) return false;
    shot = TakeShot();
    return shot.At(300, 200) == kBorder && shot.At(519, 277) == kBorder &&
           shot.At(301, 201) == kBackground;
  })) << "at " << info.x << "," << info.y;
  EXPECT_EQ(info.w, 220);
  EXPECT_EQ(info.h, 78);
  EXPECT_EQ(ui_->ProgressWindowRect(), (Rect{300, 200, 520, 278}));
  // Frame-less: not a client of the window manager, so no frame and no task-bar entry.
  EXPECT_EQ(Sh("xprop -root _NET_CLIENT_LIST").find(id), std::string::npos);

  ASSERT_EQ(shot.w, 1920);
  for (auto [px, py] :
       {std::pair{0, 0}, {219, 0}, {0, 77}, {219, 77}, {110, 0}, {0, 40}, {219, 40}, {110, 77}}) {
    EXPECT_EQ(shot.At(300 + px, 200 + py), kBorder) << px << "," << py;
  }
  for (auto [px, py] : {std::pair{1, 1}, {218, 76}, {3, 40}, {216, 30}}) {
    EXPECT_EQ(shot.At(300 + px, 200 + py), kBackground) << px << "," << py;
  }
  // Every line has legible (dark) text inside its box.
  for (int32_t line :
       {kProgressRepeatLine, kProgressStepLine, kProgressStatusLine, kProgressTitleLine}) {
    ProgressLayout::Box b;
    ASSERT_TRUE(ProgressLayout::LineBox(line, &b));
    int dark = 0;
    for (int j = b.y; j < b.y + b.h; ++j) {
      for (int i = b.x; i < b.x + b.w; ++i) dark += IsDark(shot.At(300 + i, 200 + j));
    }
    EXPECT_GT(dark, 20) << line;
  }
  // The long step text ends in an ellipsis instead of running to the window's edge.
  ProgressLayout::Box step;
  ProgressLayout::LineBox(kProgressStepLine, &step);
  EXPECT_EQ(InkIn(shot, 300 + step.x + step.w - 2, 200 + step.y, 2, step.h), 0);

  // A changed line repaints at the next pump; the others stay as they are.
  ProgressLayout::Box status;
  ProgressLayout::LineBox(kProgressStatusLine, &status);
  ui_->SetProgressLine(kProgressStatusLine, u"");
  Shot after;
  EXPECT_TRUE(PumpUntil([&] {
    after = TakeShot();
    return InkIn(after, 300 + status.x, 200 + status.y, status.w, status.h) == 0;
  })) << "the emptied line was not repainted";
  EXPECT_GT(InkIn(after, 300 + step.x, 200 + step.y, step.w, step.h), 20);

  // Moving while shown.
  ui_->MoveProgressWindow(1700, 1002);
  EXPECT_TRUE(PumpUntil([&] {
    info = XWinInfo(id);
    return info.x == 1700 && info.y == 1002;
  })) << "at " << info.x << "," << info.y;
  EXPECT_EQ(ui_->ProgressWindowRect(), (Rect{1700, 1002, 1920, 1080}));

  // A close request leaves it open.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = std::stoul(id);
  close.xclient.message_type = X().atom("WM_PROTOCOLS");
  close.xclient.format = 32;
  close.xclient.data.l[0] = long(X().atom("WM_DELETE_WINDOW"));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(X().display(), close.xclient.window, False, NoEventMask, &close);
  PumpSent();  // the request comes back to the player, which has then handled it
  EXPECT_TRUE(ui_->IsProgressWindowVisible());
  EXPECT_EQ(XWinInfo(id).map_state, "IsViewable");

  ui_->ShowProgressWindow(false);
  EXPECT_FALSE(ui_->IsProgressWindowVisible());
  EXPECT_TRUE(PumpUntil([] { return ProgressId().empty(); }));
  ui_->ShowProgressWindow(true);
  EXPECT_TRUE(PumpUntil([] { return !ProgressId().empty(); }));
  ui_->DestroyProgressWindow();
  EXPECT_FALSE(ui_->IsProgressWindowVisible());
  EXPECT_TRUE(PumpUntil([] { return ProgressId().empty(); }));
}

TEST_F(UiTest, ProgressWindowStaysAboveAndAClickLeavesTheFocusAlone) {
  ui_->CreateProgressWindow();
  ui_->MoveProgressWindow(300, 200);
  ui_->ShowProgressWindow(true);
  ASSERT_TRUE(PumpUntil([] { return !ProgressId().empty(); }));

  // Another program's window over the progress window's place, activated and raised after it.
  const std::string pid = Sh(
      "xmessage -title 'Focus Holder' -geometry 500x300+250+150 Holder >/dev/null 2>&1 & echo $!");
  std::string holder_id;
  ASSERT_TRUE(PumpUntil([&] {
    return !(holder_id = Sh("xdotool search --onlyvisible --name '^Focus Holder$' | head -n1"))
                .empty();
  }));
  Sh("xdotool windowactivate " + holder_id);
  EXPECT_TRUE(PumpUntil([&] { return Sh("xdotool getactivewindow") == holder_id; }));
  Sh("xdotool windowraise " + holder_id);
  // The window manager has restacked the holder, and the player has seen that.
  ASSERT_TRUE(WindowManagerRoundTrip());
  Shot shot;
  EXPECT_TRUE(PumpUntil([&] {
    shot = TakeShot();
    return shot.At(300, 200) == kBorder;
  })) << "the progress window stayed under the holder";
  EXPECT_EQ(shot.At(302, 202), kBackground);
  EXPECT_NE(shot.At(290, 190), 0x000000u);  // the holder, not the bare root, is around it

  const std::string focus_before = Sh("xdotool getwindowfocus");
  Sh("xdotool mousemove 360 230 click 1");
  // The click has reached the player and the window manager has handled what followed it.
  PumpSent();
  ASSERT_TRUE(WindowManagerRoundTrip());
  EXPECT_EQ(Sh("xdotool getactivewindow"), holder_id);
  EXPECT_EQ(Sh("xdotool getwindowfocus"), focus_before);
  EXPECT_TRUE(ui_->IsProgressWindowVisible());
  Sh("kill " + pid);
}

// Window managers that raise frames to the very top (openbox keeps them below unmanaged
// windows) report it as a managed window restacked on the root: the window then comes back on
// top, while another unmanaged window restacked over it is left alone.
TEST_F(UiTest, ProgressWindowRaisesItselfOverARestackedManagedWindowOnly) {
  for (const bool cover_unmanaged : {false, true}) {
    SCOPED_TRACE(cover_unmanaged);
    ProgressWindow progress(X());
    progress.Move(300, 200);
    progress.Show(true);
    ASSERT_TRUE(PumpUntil([] { return !ProgressId().empty(); }));
    Display* d = X().display();
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0xFF0000;
    const Window cover =
        XCreateWindow(d, X().root(), 250, 150, 400, 300, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, cover);
    ASSERT_TRUE(PumpUntil([] { return TakeShot().At(300, 200) == 0xFF0000u; }));
    const Window self = std::stoul(ProgressId());
    XEvent e{};
    e.xconfigure.type = ConfigureNotify;
    e.xconfigure.event = X().root();
    e.xconfigure.window = cover;
    e.xconfigure.override_redirect = cover_unmanaged;
    EXPECT_FALSE(progress.Filter(e));
    PumpSent();
    // The stacking order says at once whether it was raised; on top, it is painted too.
    EXPECT_EQ(StackedAbove(self, cover), !cover_unmanaged);
    if (cover_unmanaged) {
      EXPECT_EQ(TakeShot().At(300, 200), 0xFF0000u);
    } else {
      EXPECT_TRUE(PumpUntil([] { return TakeShot().At(300, 200) == kBorder; }));
    }
    XDestroyWindow(d, cover);
  }
}

// Plays the user's part while a modal dialog runs on this thread: waits until the dialog is the
// active window, notes what is active and focused, then runs its commands one by one.
struct Driver {
  using Clock = std::chrono::steady_clock;
  std::string caption;
  std::vector<std::string> commands;
  std::function<void()> on_active;
  std::string active_name, active_id, focus_id;
  std::string running;  // the process id of the command under way
  Window round_trip = 0;  // after a command: the round trip through the window manager
  size_t next = 0;
  bool active = false;
  Clock::time_point started;

  static void Tick(void* data) {
    auto* d = static_cast<Driver*>(data);
    const auto waited = Clock::now() - d->started;
    if (!d->active) {
      const std::string id = Sh("xdotool getactivewindow");
      const std::string name = id.empty() ? "" : Sh("xdotool getwindowname " + id);
      if (name == d->caption || waited > std::chrono::seconds(30)) {
        d->active = true;
        d->active_name = name;
        d->active_id = id;
        d->focus_id = Sh("xdotool getwindowfocus");
        if (d->on_active) d->on_active();
      }
      Fl::repeat_timeout(0.05, &Driver::Tick, data);
      return;
    }
    // One command at a time, each in the background so that this thread keeps serving the
    // dialog while its keys arrive (xdotool binds characters outside the keyboard map to a
    // spare key only while it types them). The next starts once the window manager has
    // handled what the last one sent (Alt+F4 becomes a close request only there), what
    // reached the dialog has been read (the dialog handles it before anything newer) and the
    // keymap is seen as it is now.
    if (!d->running.empty()) {
      std::ifstream stat("/proc/" + d->running + "/stat");
      std::string pid, name, state;
      if (stat >> pid >> name >> state && state != "Z") {
        Fl::repeat_timeout(0.05, &Driver::Tick, data);
        return;
      }
      d->running.clear();
      d->round_trip = testing::StartWindowManagerRoundTrip(X().display());
    }
    if (d->round_trip != 0) {
      if (!testing::WindowManagerAnswered(X().display(), d->round_trip)) {
        Fl::repeat_timeout(0.02, &Driver::Tick, data);
        return;
      }
      d->round_trip = 0;
      XSync(X().display(), False);
    }
    if (!KeymapCaughtUp()) {
      Fl::repeat_timeout(0.02, &Driver::Tick, data);
      return;
    }
    if (d->next < d->commands.size()) {
      d->running = Sh("(" + d->commands[d->next++] + ") >/dev/null 2>&1 & echo $!");
      Fl::repeat_timeout(0.05, &Driver::Tick, data);
      return;
    }
    // A dialog that ignored its commands is closed here, so the test fails instead of hanging.
    if (waited > std::chrono::seconds(120)) {
      if (Fl::modal()) Fl::modal()->hide();
      return;
    }
    Fl::repeat_timeout(0.05, &Driver::Tick, data);
  }
  void Start() {
    started = Clock::now();
    Fl::add_timeout(0.1, &Driver::Tick, this);
  }
  ~Driver() { Fl::remove_timeout(&Driver::Tick, this); }
};

TEST_F(UiTest, MessageBoxOpensFocusedAndAnswersByItsButtons) {
  struct Case {
    const char* name;
    uint32_t style;
    std::vector<std::string> commands;
    int32_t answer;
    std::u16string text = u"A message\r\non two lines";
  };
  std::u16string huge;
  for (int i = 0; i < 3000; ++i) huge += u"A line of a very long message that goes on and on\n";
  const Case cases[] = {
      {"OK box, Enter", kMbTopmost | kMbIconInformation | kMbOk, {"xdotool key Return"}, kIdOk},
      {"OK box, Escape", kMbOk, {"xdotool key Escape"}, kIdOk},
      {"OK box, closed", kMbOk, {"xdotool key alt+F4"}, kIdOk},
      {"Yes/No, Enter", kMbTopmost | kMbIconQuestion | kMbYesNo, {"xdotool key Return"}, kIdYes},
      {"Yes/No, Tab Enter", kMbYesNo, {"xdotool key Tab", "xdotool key Return"}, kIdNo},
      {"Yes/No, key n", kMbYesNo, {"xdotool key n"}, kIdNo},
      // Without a Cancel button neither Escape nor closing answers it.
      {"Yes/No, Escape ignored",
       kMbYesNo,
       {"xdotool key Escape", "xdotool key alt+F4", "xdotool key Tab", "xdotool key Return"},
       kIdNo},
      {"OK/Cancel, Escape", 1, {"xdotool key Escape"}, kIdCancel},
      {"Yes/No/Cancel, closed", 3, {"xdotool key alt+F4"}, kIdCancel},
      {"Yes/No/Cancel, second default", 3 | 0x100, {"xdotool key Return"}, kIdNo},
      {"Huge text", kMbOk, {"xdotool key Return"}, kIdOk, huge},
  };
  // As during a run: the progress window is up while the boxes open.
  ui_->CreateProgressWindow();
  ui_->ShowProgressWindow(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Driver driver;
    driver.caption = std::string("Korvane ") + c.name;
    driver.commands = c.commands;
    Rect frame;
    // The window manager may still be placing the frame when the box is active.
    driver.on_active = [&] {
      PumpUntil([&] {
        frame = FrameOf(driver.active_id);
        return std::abs(frame.left + frame.right - 1920) <= 1;
      });
    };
    driver.Start();
    const int32_t answer = ui_->MessageBox(c.text, base::Utf8ToUtf16(driver.caption), c.style);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(driver.active_name, driver.caption);
    EXPECT_EQ(driver.focus_id, driver.active_id);
    EXPECT_EQ(driver.next, c.commands.size());
    // On the screen as a whole, centred.
    EXPECT_GE(frame.left, 0);
    EXPECT_GE(frame.top, 0);
    EXPECT_LE(frame.right, 1920);
    EXPECT_LE(frame.bottom, 1080);
    EXPECT_LE(std::abs(frame.left + frame.right - 1920), 1);
  }
}

TEST_F(UiTest, TopmostMessageBoxStaysAboveAnotherProgramsWindowActivatedLater) {
  for (const uint32_t style : {kMbTopmost | kMbIconInformation, kMbOk}) {
    SCOPED_TRACE(style);
    Driver driver;
    driver.caption = "Korvane";
    std::string cover_pid, on_top;
    driver.on_active = [&] {
      cover_pid =
          Sh("xmessage -title Cover -geometry 1920x1080+0+0 Cover >/dev/null 2>&1 & echo $!");
      std::string id;
      PumpUntil(
          [&] { return !(id = Sh("xdotool search --onlyvisible --name '^Cover$'")).empty(); });
      Sh("xdotool windowactivate " + id);
      PumpUntil([&] { return Sh("xdotool getactivewindow") == id; });
      WindowManagerRoundTrip();  // done restacking
      // The stacking list runs from the bottom to the top.
      const std::string list = Sh("xprop -root _NET_CLIENT_LIST_STACKING");
      const size_t box = list.find(Sh("printf '0x%x' " + driver.active_id));
      const size_t cover = list.find(Sh("printf '0x%x' " + id));
      if (box != std::string::npos && cover != std::string::npos) {
        on_top = box > cover ? "box" : "cover";
      }
      // The cover has the keyboard now: give it back to the box, then answer it.
      driver.commands = {"xdotool windowactivate " + driver.active_id, "xdotool key Return"};
    };
    driver.Start();
    EXPECT_EQ(ui_->MessageBox(u"On top", u"Korvane", style), kIdOk);
    EXPECT_EQ(on_top, style & kMbTopmost ? "box" : "cover");
    EXPECT_EQ(driver.next, 2u);
    if (!cover_pid.empty()) Sh("kill " + cover_pid);
  }
}

// Characters outside the keyboard map on keys of their own while a case runs, bound from
// another connection as a keyboard layout would have them. The window manager takes its key
// bindings anew after each keymap change: the case starts, and the next one, once it is done,
// or it could be too busy to map the dialog in time.
class BoundKeysyms {
 public:
  explicit BoundKeysyms(const std::vector<KeySym>& syms) {
    if (syms.empty()) return;
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(display_, &min, &max);
    KeySym* map = XGetKeyboardMapping(display_, KeyCode(min), max - min + 1, &per);
    for (int k = max; map && k >= min && codes_.size() < syms.size(); --k) {
      bool bound = false;
      for (int j = 0; j < per; ++j) bound = bound || map[(k - min) * per + j] != NoSymbol;
      if (!bound) codes_.push_back(KeyCode(k));
    }
    if (map) XFree(map);
    for (size_t i = 0; i < codes_.size(); ++i) {
      KeySym both[2] = {syms[i], syms[i]};
      XChangeKeyboardMapping(display_, codes_[i], 2, both, 1);
    }
    WaitForWindowManager();
  }
  ~BoundKeysyms() {
    if (!display_) return;
    for (KeyCode k : codes_) {
      KeySym none[2] = {NoSymbol, NoSymbol};
      XChangeKeyboardMapping(display_, k, 2, none, 1);
    }
    WaitForWindowManager();
    XCloseDisplay(display_);
  }

 private:
  void WaitForWindowManager() {
    const Window w = testing::StartWindowManagerRoundTrip(display_);
    EXPECT_TRUE(testing::PollFor([&] { return testing::WindowManagerAnswered(display_, w); }));
  }

  Display* display_ = nullptr;
  std::vector<KeyCode> codes_;
};

TEST_F(UiTest, InputBoxReturnsTheTypedTextOrKeepsTheValue) {
  struct Case {
    const char* name;
    std::vector<std::string> commands;
    bool ok;
    std::u16string value;
    std::vector<KeySym> keys = {};  // bound to spare keys for the case
  };
  const Case cases[] = {
      {"typed over the selection", {"xdotool type Hello", "xdotool key Return"}, true, u"Hello"},
      {"appended",
       {"xdotool key End", "xdotool type X", "xdotool key Return"},
       true,
       u"preset \u00FC\u20ACX"},
      // On keys of their own: xdotool would otherwise bind each to a spare key only while it
      // types it, and a dialog that reads the key after that finds no character on it.
      {"unicode typed",
       {"xdotool type \u00E9", "xdotool type \u20AC", "xdotool key Return"},
       true,
       u"\u00E9\u20AC",
       {XK_eacute, XK_EuroSign}},
      {"OK button", {"xdotool type abc", "xdotool key Tab", "xdotool key Return"}, true, u"abc"},
      {"Escape", {"xdotool type Hello", "xdotool key Escape"}, false, u"preset \u00FC\u20AC"},
      {"Cancel button",
       {"xdotool type Hello", "xdotool key Tab Tab", "xdotool key Return"},
       false,
       u"preset \u00FC\u20AC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoundKeysyms keys(c.keys);
    Driver driver;
    driver.caption = "Korvane";
    driver.commands = c.commands;
    Rect frame;
    // The window manager may still be placing the frame when the box is active.
    driver.on_active = [&] {
      PumpUntil([&] {
        frame = FrameOf(driver.active_id);
        return std::abs(frame.left + frame.right - 1920) <= 1 &&
               std::abs(frame.top + frame.bottom - 1080) <= 1;
      });
    };
    driver.Start();
    std::u16string value = u"preset \u00FC\u20AC";
    EXPECT_EQ(ui_->InputBox(u"Korvane", u"Your name:", &value), c.ok);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(driver.active_name, "Korvane");
    EXPECT_EQ(driver.focus_id, driver.active_id);
    // Centred on the screen, frame included.
    EXPECT_LE(std::abs(frame.left + frame.right - 1920), 1);
    EXPECT_LE(std::abs(frame.top + frame.bottom - 1080), 1);
  }
}

class FakeCountdown : public ShutdownDialogController {
 public:
  void OnOpen(ShutdownDialogView& view) override {
    ++opened;
    view.SetCaption(u"Reboot Computer");
    view.SetButtonText(u"Reboot Immediate");
    view.SetTimeText(u"3 seconds");
    view.StartTimer(100, 100);
    const Rect r = view.WindowRect();
    width = r.width();
    height = r.height();
    view.MoveTo(100, 50);
  }
  void OnTick(ShutdownDialogView& view, int32_t id) override {
    EXPECT_EQ(id, 100);
    if (++ticks == 3) view.StopTimer(100);
    rect = view.WindowRect();
  }
  void OnImmediate(ShutdownDialogView& view) override {
    ++immediate;
    view.SetTimeText(u"Shutting down...");
  }
  int opened = 0, ticks = 0, immediate = 0, width = 0, height = 0;
  Rect rect;
};

TEST_F(UiTest, ShutdownDialogTicksCallsImmediateAndEndsOnCancel) {
  FakeCountdown controller;
  Driver driver;
  driver.caption = "Reboot Computer";
  int ticks_seen = 0;
  driver.on_active = [&] {
    // Ticks arrive while the dialog's modal loop runs, and stop with the timer: none comes
    // while a timer of the same period ticks four times more.
    PumpUntil([&] { return controller.ticks >= 3; });
    int periods = 0;
    Fl::add_timeout(0.1, &CountTick, &periods);
    PumpUntil([&] { return periods >= 4; });
    Fl::remove_timeout(&CountTick, &periods);
    ticks_seen = controller.ticks;
  };
  // Cancel has the focus; Shift+Tab reaches the immediate button, Escape ends the dialog.
  driver.commands = {"xdotool key shift+Tab", "xdotool key Return", "xdotool key Escape"};
  driver.Start();
  ui_->RunShutdownDialog(u"Reboot", 3, controller);
  EXPECT_EQ(controller.opened, 1);
  EXPECT_EQ(ticks_seen, 3);
  EXPECT_EQ(controller.immediate, 1);
  EXPECT_EQ(driver.active_name, "Reboot Computer");
  EXPECT_EQ(driver.focus_id, driver.active_id);
  EXPECT_EQ(driver.next, driver.commands.size());
  // The frame's rectangle: at the place moved to, the client plus the window manager's frame.
  EXPECT_EQ(controller.rect.left, 100);
  EXPECT_EQ(controller.rect.top, 50);
  EXPECT_EQ(controller.rect.width(), controller.width);
  EXPECT_GT(controller.height, 118);
}

// Before the controller says otherwise, the dialog is the shutdown countdown of its template.
TEST_F(UiTest, ShutdownDialogOpensWithItsTemplateCaption) {
  struct Silent : ShutdownDialogController {
    void OnOpen(ShutdownDialogView&) override {}
    void OnTick(ShutdownDialogView&, int32_t) override {}
    void OnImmediate(ShutdownDialogView&) override {}
  } controller;
  Driver driver;
  driver.caption = "Shutdown Computer";
  driver.commands = {"xdotool key Escape"};
  driver.Start();
  ui_->RunShutdownDialog(u"Shutdown", 30, controller);
  EXPECT_EQ(driver.active_name, "Shutdown Computer");
  EXPECT_EQ(driver.next, driver.commands.size());
}

}  // namespace
}  // namespace runvex::platform::x11
