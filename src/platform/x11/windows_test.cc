// gtest first: Xlib's macros (None, Bool, ...) break its headers.
#include <gtest/gtest.h>

#include "platform/x11/windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/x11/x11_test_util.h"

// The cases name only the fields they set; GCC warns about the rest even though they have
// default values.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace runvex::platform::x11 {
namespace {

using testing::Player;
using testing::PollFor;
using testing::Shell;
using testing::TestDisplay;
using testing::XpropNumbers;

// Checks Windows against a live X server and window manager, taking xprop, xwininfo and xdotool as
// independent references. The fixture creates its windows on a separate connection, test_, so that
// Windows meets them as another program's, and destroys them after each test. A window manager
// acts some time after a request, so the tests make the request, poll with PollFor until the
// effect shows, and only then compare answers. XSync alone is not enough for that: it waits for
// the server, not for the window manager.
std::string Hex(Window w) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", w);
  return text;
}

// Error output is merged into the result, so for a window that is gone the caller gets xprop's
// complaint as text, in which a search for a state such as "Iconic" finds nothing.
std::string Xprop(Window w, const char* property) {
  return Shell("xprop -id " + Hex(w) + " " + property + " 2>&1");
}

// Takes the first line that contains field and parses the number after its first colon: "Absolute
// upper-left X:  200" gives 200, since strtol skips the blanks. The result is -1 when no line
// matches.
long XwininfoField(Window w, const std::string& field) {
  std::stringstream in(Shell("xwininfo -id " + Hex(w)));
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(field) != std::string::npos) return std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
  }
  return -1;
}

// xdotool prints the id in decimal, unlike the hexadecimal that Hex writes. When it reports no
// window the output is empty and the result is 0, which equals no real window.
Window ActiveByXdotool() { return Window(std::strtoul(Shell("xdotool getactivewindow 2>/dev/null").c_str(), nullptr, 10)); }

bool Contains(const std::vector<WindowHandle>& list, Window w) {
  return std::find(list.begin(), list.end(), WindowHandle(w)) != list.end();
}

// The name properties Make puts on a window. A null net_wm_name or an empty string leaves that
// property off the window altogether, which is how the cases reach the fallbacks.
struct Names {
  const char* net_wm_name = nullptr;  // UTF-8
  std::string wm_name;                // raw bytes
  // The atom name stored as the type of WM_NAME; it tells a reader how to decode the bytes, so it
  // must match the encoding used in wm_name.
  const char* wm_name_type = "STRING";
  std::string wm_class;               // raw bytes, NULs included
};

// Windows made on a connection of the test's own, as another program's would be.
class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, but TearDown still runs.
    if (Player() == nullptr) GTEST_SKIP() << "no X display";
    test_ = TestDisplay();
    ASSERT_NE(test_, nullptr);
  }
  void TearDown() override {
    // Null when SetUp skipped or failed before there was a connection.
    if (test_) {
      for (Window w : made_) XDestroyWindow(test_, w);
      XSync(test_, True);  // events of this test's windows are not the next one's
    }
  }

  // Creates a window and returns once the server has processed it. The window manager may not have
  // noticed it yet, so a test that needs a managed window goes through MakeListed instead.
  Window Make(const Names& names, bool delete_protocol = false, bool map = true, int x = 200,
              int y = 150, int width = 300, int height = 200) {
    XSetWindowAttributes a{};
    a.background_pixel = WhitePixel(test_, DefaultScreen(test_));
    // The border width of 0 makes the client exactly width by height, which RectIncludesTheFrame
    // counts on when it adds 300 and 200.
    const Window w = XCreateWindow(test_, DefaultRootWindow(test_), x, y, unsigned(width), unsigned(height),
                                   0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &a);
    made_.push_back(w);
    if (names.net_wm_name) {
      XChangeProperty(test_, w, XInternAtom(test_, "_NET_WM_NAME", False),
                      XInternAtom(test_, "UTF8_STRING", False), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(names.net_wm_name),
                      int(std::strlen(names.net_wm_name)));
    }
    if (!names.wm_name.empty()) {
      XChangeProperty(test_, w, XA_WM_NAME, XInternAtom(test_, names.wm_name_type, False), 8,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(names.wm_name.data()),
                      int(names.wm_name.size()));
    }
    // The length comes from the string's size, not strlen, because the value holds NULs between
    // and after its two parts.
    if (!names.wm_class.empty()) {
      XChangeProperty(test_, w, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(names.wm_class.data()),
                      int(names.wm_class.size()));
    }
    // Keep the window manager from placing it elsewhere.
    XSizeHints hints{};
    // The US flags mark place and size as the user's own choice, which window managers respect
    // more readily than a program's wish.
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(test_, w, &hints);
    // Without this the window does not take part in WM_DELETE_WINDOW, and PostCloseWindow must
    // leave it alone.
    if (delete_protocol) {
      Atom protocol = XInternAtom(test_, "WM_DELETE_WINDOW", False);
      XSetWMProtocols(test_, w, &protocol, 1);
    }
    // Mapped only after the properties are in place, so the window manager finds them when it
    // starts to manage the window.
    if (map) XMapWindow(test_, w);
    // Windows asks over another connection, and the server promises no order between connections.
    // Without this round trip its query could overtake the requests above.
    XSync(test_, False);
    return w;
  }

  // A window the window manager has listed, in *w. Asserts: callers wrap it in
  // ASSERT_NO_FATAL_FAILURE, so that a test stops when the window is never listed.
  void MakeListed(Window* w, const Names& names, bool delete_protocol = false) {
    *w = Make(names, delete_protocol);
    // Both conditions are polled because the list and the window's state are separate properties,
    // which need not change at the same moment.
    ASSERT_TRUE(PollFor([&] { return Contains(windows_.TopLevelWindows(), *w) && windows_.IsWindowVisible(*w); }))
        << "the window manager never listed the window";
  }

  Display* test_ = nullptr;
  // Windows that TearDown still has to destroy. A test that destroys one itself must take it out.
  std::vector<Window> made_;
  // The object under test works on the Player connection, not on test_.
  Windows windows_{*Player()};
};

// The property lists windows from bottom to top, so the ids are copied in reverse: a, b, c in the
// property becomes c, b, a here.
std::vector<Window> XpropStackingTopFirst() {
  const std::vector<long> ids = XpropNumbers(Shell("xprop -root _NET_CLIENT_LIST_STACKING"));
  return std::vector<Window>(ids.rbegin(), ids.rend());
}

TEST_F(WindowsTest, ListsClientsTopFirst) {
  Window a = 0;
  ASSERT_NO_FATAL_FAILURE(MakeListed(&a, {.net_wm_name = "Alpha"}));
  Window b = 0;
  ASSERT_NO_FATAL_FAILURE(MakeListed(&b, {.net_wm_name = "Beta"}));
  Window c = 0;
  ASSERT_NO_FATAL_FAILURE(MakeListed(&c, {.net_wm_name = "Gamma"}));
  // Index from the top, or the list's size when the window is missing, so that a missing window
  // counts as below all listed ones.
  auto position = [&](const std::vector<WindowHandle>& list, Window w) {
    return std::find(list.begin(), list.end(), WindowHandle(w)) - list.begin();
  };
  // Raising a, then c, then b leaves b, c, a from the top, which the two checks after the loop
  // confirm.
  for (Window raised : {a, c, b}) {
    SCOPED_TRACE(Hex(raised));
    // For a managed window this reaches the window manager as a request, so the new order has to
    // be awaited.
    XRaiseWindow(test_, raised);
    XSync(test_, False);
    ASSERT_TRUE(PollFor([&] { return !XpropStackingTopFirst().empty() && XpropStackingTopFirst()[0] == raised; }));
    const std::vector<WindowHandle> list = windows_.TopLevelWindows();
    const std::vector<Window> reference = XpropStackingTopFirst();
    // The entire lists are compared, so other clients on the display have to agree as well.
    EXPECT_EQ(std::vector<Window>(list.begin(), list.end()), reference);
    EXPECT_EQ(position(list, raised), 0);
    // The window tree gives the same clients in the same order.
    const std::vector<WindowHandle> tree = windows_.QueryTreeWindows();
    EXPECT_EQ(tree, list);
  }
  EXPECT_LT(position(windows_.TopLevelWindows(), b), position(windows_.TopLevelWindows(), c));
  EXPECT_LT(position(windows_.TopLevelWindows(), c), position(windows_.TopLevelWindows(), a));
}

TEST_F(WindowsTest, TitlesInEveryEncoding) {
  struct Case {
    const char* name;
    Names names;
    std::u16string title;
  };
  // Compound text: "Ab" in ASCII, then Greek lambda and mu through the ISO 8859-7 right half.
  const std::string compound = std::string("Ab\x1b-F\xeb\xec", 7);
  // Some literals are split, as in "\x9f" "e": a hex escape takes in every hex digit that follows,
  // so an unsplit e would become part of the number. The invalid byte 0xFF must come out as a
  // single U+FFFD with the text around it kept.
  const std::vector<Case> cases = {
      {"utf-8 name wins over WM_NAME",
       {.net_wm_name = "Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\x93 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
        .wm_name = "fallback"},
       u"Grüße – 日本 😀"},
      {"Latin-1 WM_NAME only", {.wm_name = "Caf\xe9 \xd1"}, u"Café Ñ"},
      {"UTF8_STRING WM_NAME", {.wm_name = "\xc3\xa9t\xc3\xa9", .wm_name_type = "UTF8_STRING"}, u"été"},
      {"COMPOUND_TEXT WM_NAME", {.wm_name = compound, .wm_name_type = "COMPOUND_TEXT"}, u"Abλμ"},
      {"broken utf-8", {.net_wm_name = "a\xff" "b"}, u"a\uFFFDb"},
      {"no name", {}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No wait for the window manager is needed, as titles are read from properties the client sets
    // itself.
    const Window w = Make(c.names);
    EXPECT_EQ(windows_.WindowTitle(w), c.title);
  }
}

TEST_F(WindowsTest, ClassNames) {
  struct Case {
    std::string wm_class;
    std::u16string expected;
  };
  // WM_CLASS holds the instance and then the class, each ended by a NUL. The explicit lengths keep
  // the embedded NULs, where a plain literal would stop at the first: "notepad" and "Notepad" with
  // their NULs make 7 + 1 + 7 + 1 = 16 bytes.
  const std::vector<Case> cases = {
      {std::string("notepad\0Notepad\0", 16), u"Notepad"},
      {std::string("only\0", 5), u"only"},
      {std::string("inst\0Cl\xe4ss", 10), u"Cläss"},  // no final NUL
      {"", u""},
  };
  for (const Case& c : cases) {
    // Left unmapped, since the class is a plain property and can be read without the window being
    // shown.
    const Window w = Make({.net_wm_name = "x", .wm_class = c.wm_class}, false, false);
    EXPECT_EQ(windows_.WindowClassName(w), c.expected) << c.wm_class;
  }
  // A desktop window (a file manager's icons) has the class window searches pass over.
  const Window desktop = Make({.net_wm_name = "Desktop", .wm_class = std::string("pcmanfm\0Pcmanfm\0", 16)}, false, false);
  const Atom type = XInternAtom(test_, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  // For format 32 Xlib expects an array of long-sized items whatever the machine's word size; Atom
  // has that size, so its address can be passed directly.
  XChangeProperty(test_, desktop, XInternAtom(test_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
  XSync(test_, False);
  // The window type takes precedence over WM_CLASS, which says Pcmanfm here.
  EXPECT_EQ(windows_.WindowClassName(desktop), u"Progman");
}

// Takes one window through the show commands. Each step starts from the state the previous one
// left, so the order matters: maximizing, for instance, is tried on a minimized window.
TEST_F(WindowsTest, StatesFollowShowCommands) {
  Window w = 0;
  ASSERT_NO_FATAL_FAILURE(MakeListed(&w, {.net_wm_name = "States"}));
  // Both lambdas run xprop anew on each call, so PollFor sees fresh state.
  auto wm_state = [&] { return Xprop(w, "WM_STATE"); };
  auto net_state = [&] { return Xprop(w, "_NET_WM_STATE"); };
  EXPECT_TRUE(windows_.IsWindowVisible(w));
  EXPECT_FALSE(windows_.IsWindowMinimized(w));

  // Minimized by someone else: still visible, as WS_VISIBLE is, and minimized.
  XIconifyWindow(test_, w, DefaultScreen(test_));
  XSync(test_, False);
  ASSERT_TRUE(PollFor([&] { return wm_state().find("Iconic") != std::string::npos; }));
  EXPECT_TRUE(windows_.IsWindowVisible(w));
  EXPECT_TRUE(windows_.IsWindowMinimized(w));

  windows_.ShowWindow(w, kShowRestore);
  ASSERT_TRUE(PollFor([&] { return wm_state().find("Normal") != std::string::npos; }));
  EXPECT_FALSE(windows_.IsWindowMinimized(w));
  EXPECT_TRUE(PollFor([&] { return ActiveByXdotool() == w; })) << "restore activates";

  windows_.ShowWindow(w, kShowMinimized);
  ASSERT_TRUE(PollFor([&] { return wm_state().find("Iconic") != std::string::npos; }));
  EXPECT_TRUE(windows_.IsWindowMinimized(w));

  windows_.ShowWindow(w, kShowMaximized);
  // Vertical and horizontal maximizing are separate states, and the window counts as maximized
  // only with both.
  ASSERT_TRUE(PollFor([&] {
    const std::string s = net_state();
    return s.find("MAXIMIZED_VERT") != std::string::npos && s.find("MAXIMIZED_HORZ") != std::string::npos;
  }));
  // Maximizing has to bring the window back from Iconic too, not just add the two states.
  EXPECT_TRUE(PollFor([&] { return wm_state().find("Normal") != std::string::npos; }));
  EXPECT_FALSE(windows_.IsWindowMinimized(w));

  windows_.ShowWindow(w, kShowNormal);
  ASSERT_TRUE(PollFor([&] { return net_state().find("MAXIMIZED") == std::string::npos; }));

  windows_.ShowWindow(w, kShowHide);
  // A minimized window can be unmapped as well, so the next check is what shows that the window is
  // hidden and not merely minimized.
  ASSERT_TRUE(PollFor([&] { return Shell("xwininfo -id " + Hex(w)).find("IsUnMapped") != std::string::npos; }));
  EXPECT_TRUE(PollFor([&] { return !windows_.IsWindowVisible(w); }));
  EXPECT_FALSE(Contains(windows_.TopLevelWindows(), w));

  windows_.ShowWindow(w, kShowNoActivate);
  ASSERT_TRUE(PollFor([&] { return wm_state().find("Normal") != std::string::npos; }));
  EXPECT_TRUE(windows_.IsWindowVisible(w));
  EXPECT_TRUE(PollFor([&] { return Contains(windows_.TopLevelWindows(), w); }));

  // Never seen by the window manager, so it is neither visible nor minimized.
  const Window never_mapped = Make({.net_wm_name = "Unmapped"}, false, false);
  EXPECT_FALSE(windows_.IsWindowVisible(never_mapped));
  EXPECT_FALSE(windows_.IsWindowMinimized(never_mapped));
}

TEST_F(WindowsTest, ActivationRestoresAndFocuses) {
  Window a = 0;
  ASSERT_NO_FATAL_FAILURE(MakeListed(&a, {.net_wm_name = "First"}));
  Window b = 0;
  ASSERT_NO_FATAL_FAILURE(MakeListed(&b, {.net_wm_name = "Second"}));
  // Whichever window is active at the start, the sequence a, b, a contains at least two real
  // changes of focus.
  for (Window w : {a, b, a}) {
    windows_.SetForegroundWindow(w);
    EXPECT_TRUE(PollFor([&] { return ActiveByXdotool() == w; })) << Hex(w);
  }
  XIconifyWindow(test_, b, DefaultScreen(test_));
  XSync(test_, False);
  ASSERT_TRUE(PollFor([&] { return windows_.IsWindowMinimized(b); }));
  windows_.SetForegroundWindow(b);
  EXPECT_TRUE(PollFor([&] { return ActiveByXdotool() == b; }));
  EXPECT_TRUE(PollFor([&] { return Xprop(b, "WM_STATE").find("Normal") != std::string::npos; }));
  EXPECT_FALSE(windows_.IsWindowMinimized(b));
}

TEST_F(WindowsTest, RectIncludesTheFrame) {
  Window w = 0;
  ASSERT_NO_FATAL_FAILURE(MakeListed(&w, {.net_wm_name = "Framed"}));
  // The window manager adds this property when it frames the window, so its four numbers may come
  // late.
  ASSERT_TRUE(PollFor([&] { return XpropNumbers(Xprop(w, "_NET_FRAME_EXTENTS")).size() == 4; }));
  const std::vector<long> e = XpropNumbers(Xprop(w, "_NET_FRAME_EXTENTS"));  // left, right, top, bottom
  // xwininfo reports the corner of the client area, inside the frame, hence the subtraction of the
  // left and top extents below.
  const long x = XwininfoField(w, "Absolute upper-left X");
  const long y = XwininfoField(w, "Absolute upper-left Y");
  Rect r;
  ASSERT_TRUE(windows_.GetWindowRect(w, &r));
  // For example, a client at 201,170 with extents 1, 1, 20, 5 gives left 200, top 150, right 201 +
  // 300 + 1 = 502 and bottom 170 + 200 + 5 = 375.
  EXPECT_EQ(r, (Rect{int32_t(x - e[0]), int32_t(y - e[2]), int32_t(x + 300 + e[1]), int32_t(y + 200 + e[3])}));
  EXPECT_GT(e[2], 0) << "openbox draws a title bar";
}

// A protocol-less window owned by another process: were it ever killed instead of asked, only
// that process would go.
class OtherClient {
 public:
  // Forks a child that makes the window on its own X connection, sends the id back through one
  // pipe and then blocks on the other. The parent waits here for the id; window() stays 0 if any
  // step fails.
  OtherClient() {
    int to_parent[2], to_child[2];
    if (pipe(to_parent) != 0 || pipe(to_child) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(to_parent[0]);
      // The child must drop its copy of the write end. While it held one, its read below would
      // never see end of file when the parent closes.
      close(to_child[1]);
      alarm(120);  // never outlives a stuck test
      // A new connection, because using the one inherited from the parent would mix two processes'
      // requests on one socket.
      Display* d = XOpenDisplay(nullptr);
      Window w = 0;
      if (d) {
        w = XCreateSimpleWindow(d, DefaultRootWindow(d), 300, 300, 200, 100, 0, 0, 0xFFFFFF);
        const char* title = "No protocol";
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(title), int(std::strlen(title)));
        XMapWindow(d, w);
        // The window must exist on the server before the parent learns its id.
        XSync(d, False);
      }
      if (write(to_parent[1], &w, sizeof w) != sizeof w) _exit(1);
      char c;
      (void)!read(to_child[0], &c, 1);  // until the parent is done
      // Leaves without running exit handlers and static destructors copied from the parent's
      // process.
      _exit(0);
    }
    // With this copy closed, the read below ends at once if the child dies or the fork failed,
    // instead of blocking forever.
    close(to_parent[1]);
    close(to_child[0]);
    done_ = to_child[1];
    if (read(to_parent[0], &window_, sizeof window_) != sizeof window_) window_ = 0;
    close(to_parent[0]);
  }
  // The pipe is closed first, as that is what ends the child; waiting before it would hang until
  // the child's alarm.
  ~OtherClient() {
    if (done_ >= 0) close(done_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  Window window() const { return window_; }

 private:
  pid_t pid_ = -1;
  int done_ = -1;
  Window window_ = 0;
};

TEST_F(WindowsTest, CloseRequestOnlyForClientsInTheProtocol) {
  OtherClient other;
  const Window plain = other.window();
  ASSERT_NE(plain, 0u);
  ASSERT_TRUE(PollFor([&] { return Contains(windows_.TopLevelWindows(), plain); }));
  Window polite = 0;
  ASSERT_NO_FATAL_FAILURE(MakeListed(&polite, {.net_wm_name = "Polite"}, true));

  windows_.PostCloseWindow(plain);
  windows_.PostCloseWindow(polite);
  XEvent event{};
  // The check returns at once when no such event has come, so it is repeated. The plain window was
  // asked first, so its call was already made by the time this message arrives.
  ASSERT_TRUE(PollFor([&] { return XCheckTypedWindowEvent(test_, polite, ClientMessage, &event) == True; }));
  EXPECT_EQ(event.xclient.message_type, XInternAtom(test_, "WM_PROTOCOLS", False));
  EXPECT_EQ(Atom(event.xclient.data.l[0]), XInternAtom(test_, "WM_DELETE_WINDOW", False));
  // Zero would be CurrentTime, the placeholder for no particular time.
  EXPECT_NE(event.xclient.data.l[1], 0) << "a real timestamp";
  // Asking nothing of the protocol-less client must leave it alone; a round trip through the
  // window manager (activation waits for it) makes sure it had its chance to act.
  windows_.SetForegroundWindow(polite);
  ASSERT_TRUE(PollFor([&] { return ActiveByXdotool() == polite; }));
  EXPECT_TRUE(windows_.IsWindowVisible(plain));
  EXPECT_EQ(windows_.WindowTitle(plain), u"No protocol");
  EXPECT_TRUE(windows_.IsWindowVisible(polite)) << "a close request is only a request";
}

TEST_F(WindowsTest, VanishedWindowsGiveEmptyAnswers) {
  Window gone = 0;
  ASSERT_NO_FATAL_FAILURE(MakeListed(&gone, {.net_wm_name = "Gone", .wm_class = std::string("g\0G\0", 4)}, true));
  XDestroyWindow(test_, gone);
  // The window is already destroyed, and TearDown would otherwise destroy it a second time and
  // cause an X error.
  made_.clear();
  XSync(test_, False);
  ASSERT_TRUE(PollFor([&] { return !Contains(windows_.TopLevelWindows(), gone); }));
  // An id that used to be valid, the null window, and a 40-bit value that is wider than any X id.
  for (WindowHandle w : {WindowHandle(gone), WindowHandle(0), WindowHandle(0xFFFFFFFFFFull)}) {
    SCOPED_TRACE(w);
    EXPECT_EQ(windows_.WindowTitle(w), u"");
    EXPECT_EQ(windows_.WindowClassName(w), u"");
    EXPECT_FALSE(windows_.IsWindowVisible(w));
    EXPECT_FALSE(windows_.IsWindowMinimized(w));
    // Nonzero values, so that a failed call writing to the rectangle would show.
    Rect r{1, 2, 3, 4};
    EXPECT_FALSE(windows_.GetWindowRect(w, &r));
    EXPECT_EQ(r, (Rect{1, 2, 3, 4}));
    for (int32_t command : {kShowHide, kShowNormal, kShowMinimized, kShowMaximized, kShowNoActivate,
                            kShowRestore, kShowDefault5}) {
      windows_.ShowWindow(w, command);
    }
    windows_.SetForegroundWindow(w);
    windows_.PostCloseWindow(w);
  }
  // The connection still works after all that.
  Window alive = 0;
  ASSERT_NO_FATAL_FAILURE(MakeListed(&alive, {.net_wm_name = "Alive"}));
  EXPECT_EQ(windows_.WindowTitle(alive), u"Alive");
}

}  // namespace
}  // namespace runvex::platform::x11
