// gtest comes before Xlib, whose macros (None, Bool) break its templates.
#include <gtest/gtest.h>

#include "platform/x11/input.h"

#include <FL/Fl.H>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "base/text.h"
#include "platform/x11/x11_test_util.h"

namespace runvex::platform::x11 {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr uint8_t kVkShift = 16;
constexpr uint8_t kVkControl = 17;
constexpr uint8_t kVkMenu = 18;
constexpr uint8_t kVkNumpad0 = 96;

// Polls `done` until it holds or `limit` passes, keeping FLTK's timers running meanwhile. The
// limit only matters when something is wrong: it is generous for a loaded machine.
bool PollUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(30000)) {
  const auto end = steady_clock::now() + limit;
  while (!done()) {
    if (steady_clock::now() > end) return false;
    Fl::wait(0.02);
  }
  return true;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ThisProgramsFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, size_t(n));
  return path.substr(0, path.rfind('/'));
}

std::vector<KeySym> KeyboardMapping(Display* d) {
  int min = 0, max = 0, per = 0;
  XDisplayKeycodes(d, &min, &max);
  KeySym* syms = XGetKeyboardMapping(d, KeyCode(min), max - min + 1, &per);
  std::vector<KeySym> out(syms, syms + (max - min + 1) * per);
  XFree(syms);
  return out;
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.Open()) << "no X display";
    keymap_ = std::make_unique<Keymap>(x_);
    input_ = std::make_unique<Input>(x_, *keymap_);
    probe_ = XOpenDisplay(nullptr);
    ASSERT_NE(probe_, nullptr);
  }

  void TearDown() override {
    input_.reset();
    if (target_pid_ > 0) {
      kill(target_pid_, SIGTERM);
      WaitExit(milliseconds(5000));
    }
    if (!out_.empty()) {
      unlink(out_.c_str());
      unlink((out_ + ".tmp").c_str());
    }
    if (probe_) XCloseDisplay(probe_);
  }

  // Starts the receiving window and gives it the keyboard focus: the FLTK text field, or
  // another of the test window programs. Asserts: callers wrap it in ASSERT_NO_FATAL_FAILURE,
  // so that a test stops when its window never came.
  void StartTarget(const std::string& title, const char* name = "x11_type_target") {
    out_ = "/tmp/runvex_input_test_" + std::to_string(getpid()) + "_" + title + ".txt";
    unlink(out_.c_str());
    const std::string program = ThisProgramsFolder() + "/" + name;
    target_pid_ = fork();
    ASSERT_GE(target_pid_, 0);
    if (target_pid_ == 0) {
      execl(program.c_str(), program.c_str(), title.c_str(), out_.c_str(), nullptr);
      _exit(127);
    }
    Window window = 0;
    ASSERT_TRUE(PollUntil([&] { return (window = FindWindow(title)) != 0; }))
        << "no window " << title << " from " << program;
    // Asked again now and then: the window manager may still be busy with the window of an
    // earlier test going away, and give the focus to another window after honouring the request.
    int polls = 0;
    ASSERT_TRUE(PollUntil([&] {
      if (polls++ % 25 == 0) Activate(window);
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(probe_, &focus, &revert);
      return focus == window;
    })) << "the window did not get the focus";
    ASSERT_TRUE(PollUntil([&] { return access(out_.c_str(), F_OK) == 0; }));
  }

  // Windows of earlier tests may be listed still while they go away.
  Window FindWindow(const std::string& title) { return x11::testing::ClientWindowTitled(probe_, title); }

  void Activate(Window window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(probe_, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // from a pager: no focus-stealing rules
    XSendEvent(probe_, DefaultRootWindow(probe_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(probe_);
  }

  bool WaitExit(milliseconds limit, int* status = nullptr) {
    int s = 0;
    bool ended = PollUntil([&] { return waitpid(target_pid_, &s, WNOHANG) == target_pid_; }, limit);
    if (ended) target_pid_ = -1;
    if (status) *status = s;
    return ended;
  }

  void Key(uint8_t vk, bool up) { input_->KeyboardEvent(vk, 0, up ? kKeyEventKeyUp : 0); }
  void Tap(uint8_t vk) {
    Key(vk, false);
    Key(vk, true);
  }

  // The stream of key events the player's typing gives: letters as keys with Shift for
  // capitals, other characters up to 127 as Alt codes on the keypad, the rest as Unicode. As a
  // text (announced, as the player's text steps do) when `as_text_`.
  void Type(const std::u16string& text) {
    if (as_text_) input_->BeginTyping(text);
    for (size_t i = 0; i < text.size(); ++i) {
      char16_t c = text[i];
      if (c == u'\n') {
        Tap(13);
      } else if (c >= u'a' && c <= u'z') {
        Tap(uint8_t(c - 32));
      } else if (c >= u'A' && c <= u'Z') {
        Key(kVkShift, false);
        Tap(uint8_t(c));
        Key(kVkShift, true);
      } else if (c <= 127) {
        Key(kVkMenu, false);
        for (char d : std::to_string(int(c))) Tap(uint8_t(kVkNumpad0 + (d - '0')));
        Key(kVkMenu, true);
      } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
        input_->TypeUnicode(text.substr(i, 2));
        ++i;
      } else {
        input_->TypeUnicode(std::u16string(1, c));
      }
    }
    if (as_text_) input_->EndTyping();
  }

  // Waits for the receiver's text to be `expected`; gives the last text seen.
  std::string WaitText(const std::string& expected) {
    std::string seen;
    PollUntil([&] { return (seen = ReadFile(out_)) == expected; });
    return seen;
  }

  bool CapsLockOn() {
    XkbStateRec state{};
    XkbGetState(probe_, XkbUseCoreKbd, &state);
    return (state.locked_mods & LockMask) != 0;
  }

  Connection x_;
  std::unique_ptr<Keymap> keymap_;
  std::unique_ptr<Input> input_;
  Display* probe_ = nullptr;
  pid_t target_pid_ = -1;
  std::string out_;
  bool as_text_ = false;
};

// Typing key by key, and as whole texts, whose characters are prepared for together.
class TypingTest : public InputTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    as_text_ = GetParam();
    InputTest::SetUp();
  }
};

INSTANTIATE_TEST_SUITE_P(KeyByKeyAndAsText, TypingTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "AsText" : "KeyByKey";
                         });

TEST_P(TypingTest, TypedTextArrivesExactlyTenTimesInARow) {
  ASSERT_NO_FATAL_FAILURE(StartTarget("type exact"));
  const std::u16string line =
      u"Hello, World! 0123456789 `~!@#$%^&*()-_=+[{]}\\|;:'\",<.>/?\t"
      u"\u00e9\u00fc\u00df\u00c4 \u20ac \u4f8b \U0001F600\n";
  std::string expected;
  for (int round = 1; round <= 10; ++round) {
    Type(line);
    expected += base::Utf16ToUtf8(line);
    ASSERT_EQ(WaitText(expected), expected) << "round " << round;
  }
}

TEST_P(TypingTest, CapsLockDoesNotInvertTypedLetters) {
  ASSERT_NO_FATAL_FAILURE(StartTarget("caps lock"));
  XkbLockModifiers(probe_, XkbUseCoreKbd, LockMask, LockMask);
  XSync(probe_, False);
  ASSERT_TRUE(CapsLockOn());
  Type(u"aBc Xy \u00e9\u00c9 z");
  std::string seen = WaitText("aBc Xy \u00e9\u00c9 z");
  const bool still_on = CapsLockOn();
  XkbLockModifiers(probe_, XkbUseCoreKbd, LockMask, 0);
  XSync(probe_, False);
  EXPECT_EQ(seen, "aBc Xy \u00e9\u00c9 z");
  EXPECT_TRUE(still_on) << "typing turned Caps Lock off";
}

TEST_F(InputTest, ModifiersAreRealKeysForShortcuts) {
  ASSERT_NO_FATAL_FAILURE(StartTarget("shortcuts"));
  Type(u"abc");
  ASSERT_EQ(WaitText("abc"), "abc");
  // Ctrl+A selects everything; the next letter replaces it.
  Key(kVkControl, false);
  Tap('A');
  Key(kVkControl, true);
  Type(u"x");
  EXPECT_EQ(WaitText("x"), "x");

  // An Alt code leaves no key down.
  Type(u"!");
  ASSERT_EQ(WaitText("x!"), "x!");
  char keys[32];
  XQueryKeymap(probe_, keys);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(keys[i], 0) << "keys down in byte " << i;

  // Alt with a key that is not a keypad digit is a real Alt: the window manager's Alt+F4
  // closes the window, and the program ends normally.
  Key(kVkMenu, false);
  Tap(115);
  Key(kVkMenu, true);
  int status = -1;
  ASSERT_TRUE(WaitExit(milliseconds(30000), &status)) << "Alt+F4 did not close the window";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The number of keycodes without a keysym: those a character can be lent.
int FreeKeycodes(const std::vector<KeySym>& mapping, Display* d) {
  int min = 0, max = 0;
  XDisplayKeycodes(d, &min, &max);
  const int per = int(mapping.size()) / (max - min + 1);
  int free_keycodes = 0;
  for (int k = 0; k <= max - min; ++k) {
    bool bound = false;
    for (int j = 0; j < per; ++j) bound = bound || mapping[size_t(k * per + j)] != NoSymbol;
    if (!bound) ++free_keycodes;
  }
  return free_keycodes;
}

TEST_P(TypingTest, LentKeycodesAreReusedAndGivenBack) {
  const std::vector<KeySym> original = KeyboardMapping(probe_);
  const int free_keycodes = FreeKeycodes(original, probe_);
  ASSERT_GT(free_keycodes, 0);
  ASSERT_NO_FATAL_FAILURE(StartTarget("many characters"));
  // More distinct characters than free keycodes have levels: the oldest lent ones are taken
  // again, and nothing is lost to that.
  std::u16string text;
  for (int i = 0; i < 2 * free_keycodes + 8; ++i) text += char16_t(0x4E00 + i);
  text += u"\u4E00\u4E01";
  Type(text);
  std::string expected = base::Utf16ToUtf8(text);
  EXPECT_EQ(WaitText(expected), expected);
  EXPECT_NE(KeyboardMapping(probe_), original);

  // Idle lent keycodes go back on their own...
  EXPECT_TRUE(PollUntil([&] { return KeyboardMapping(probe_) == original; }));
  // ...and whatever is still lent when the input ends.
  Type(u"\u00e9");
  input_.reset();
  EXPECT_EQ(KeyboardMapping(probe_), original);
  EXPECT_EQ(WaitText(expected + "\u00e9"), expected + "\u00e9");
}

// A keycode lent to two characters gives the second with Shift: a character on the plain level
// comes out plain also while the script holds Shift, and one on the Shift level without it.
TEST_P(TypingTest, LentCharactersComeOutTheSameWhateverShiftIs) {
  const int free_keycodes = FreeKeycodes(KeyboardMapping(probe_), probe_);
  ASSERT_GT(free_keycodes, 0);
  ASSERT_NO_FATAL_FAILURE(StartTarget("shift levels", "x11_lookup_target"));
  // Small letters take the free keycodes, their capitals the second levels: every keycode is
  // then a case pair, which Caps Lock could turn round. No keycode is taken again, so each of
  // the three rounds below types on the same bindings.
  const int n = std::min(free_keycodes, 32);
  std::u16string text;
  for (int i = 0; i < n; ++i) text += char16_t(0x0430 + i);
  for (int i = 0; i < n; ++i) text += char16_t(0x0410 + i);
  Type(text);
  std::string expected = base::Utf16ToUtf8(text);
  ASSERT_EQ(WaitText(expected), expected);
  Key(kVkShift, false);
  Type(text);
  Key(kVkShift, true);
  expected += base::Utf16ToUtf8(text);
  EXPECT_EQ(WaitText(expected), expected);
  XkbLockModifiers(probe_, XkbUseCoreKbd, LockMask, LockMask);
  XSync(probe_, False);
  Type(text);
  XkbLockModifiers(probe_, XkbUseCoreKbd, LockMask, 0);
  XSync(probe_, False);
  expected += base::Utf16ToUtf8(text);
  EXPECT_EQ(WaitText(expected), expected);
}

TEST_F(InputTest, BadUnicodeTypesNothing) {
  ASSERT_NO_FATAL_FAILURE(StartTarget("bad unicode"));
  input_->TypeUnicode(u"");
  input_->TypeUnicode(std::u16string(1, char16_t(0xD800)));
  input_->TypeUnicode(std::u16string(1, char16_t(0xDC00)));
  input_->TypeUnicode(std::u16string{char16_t(0xD800), u'x'});
  input_->TypeUnicode(std::u16string(1, char16_t(0x85)));
  Type(u"ok");
  EXPECT_EQ(WaitText("ok"), "ok");
}

TEST(AbsoluteToPixelTest, EveryPixelRoundTrips) {
  for (int32_t size : {1920, 1080, 1, 3, 1366, 65535}) {
    for (int32_t pixel = 0; pixel < size; ++pixel) {
      int32_t value = int32_t(int64_t(pixel) * 65536 / size);
      ASSERT_EQ(AbsoluteToPixel(value, size), pixel) << "size " << size;
    }
    EXPECT_EQ(AbsoluteToPixel(65535, size), size - 1);
    EXPECT_EQ(AbsoluteToPixel(-5, size), 0);
    EXPECT_EQ(AbsoluteToPixel(1 << 30, size), size - 1);
  }
  EXPECT_EQ(AbsoluteToPixel(100, 0), 0);
}

class MouseTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    if (HasFatalFailure()) return;
    XGetPointerControl(probe_, &accel_num_, &accel_den_, &threshold_);
    // Relative moves are exact without pointer acceleration.
    XChangePointerControl(probe_, True, True, 1, 1, 1);
    XSync(probe_, False);
  }
  void TearDown() override {
    if (window_) XDestroyWindow(probe_, window_);
    if (probe_) {
      XChangePointerControl(probe_, True, True, accel_num_, accel_den_, threshold_);
      XSync(probe_, False);
    }
    InputTest::TearDown();
  }

  Point Pointer() {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(probe_, DefaultRootWindow(probe_), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return Point{rx, ry};
  }

  // A window at (100, 100) that reports the button events it gets.
  void OpenButtonWindow() {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.event_mask = ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    window_ = XCreateWindow(probe_, DefaultRootWindow(probe_), 100, 100, 400, 300, 0,
                            CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWEventMask, &a);
    XMapRaised(probe_, window_);
    XSync(probe_, False);
    ASSERT_TRUE(PollUntil([&] {
      XWindowAttributes wa{};
      XGetWindowAttributes(probe_, window_, &wa);
      return wa.map_state == IsViewable;
    }));
  }

  // The button events the window got, as "+1" for a press of button 1 and "-1" for a release.
  std::string ButtonEvents(size_t count) {
    std::string out;
    size_t seen = 0;
    PollUntil([&] {
      while (XPending(probe_)) {
        XEvent e;
        XNextEvent(probe_, &e);
        if (e.type == ButtonPress || e.type == ButtonRelease) {
          out += (e.type == ButtonPress ? "+" : "-") + std::to_string(e.xbutton.button);
          ++seen;
        }
      }
      return seen >= count;
    });
    // Nothing more should follow.
    XSync(probe_, False);
    while (XPending(probe_)) {
      XEvent e;
      XNextEvent(probe_, &e);
      if (e.type == ButtonPress || e.type == ButtonRelease)
        out += (e.type == ButtonPress ? "+" : "-") + std::to_string(e.xbutton.button);
    }
    return out;
  }

  int accel_num_ = 2, accel_den_ = 1, threshold_ = 4;
  Window window_ = 0;
};

TEST_F(MouseTest, MovesLandWhereTheyWereMeant) {
  const int32_t w = DisplayWidth(probe_, DefaultScreen(probe_));
  const int32_t h = DisplayHeight(probe_, DefaultScreen(probe_));
  const Point points[] = {{0, 0}, {w - 1, h - 1}, {w - 1, 0}, {0, h - 1}, {777, 333}, {1, 1}};
  for (const Point& p : points) {
    input_->MouseEvent(kMouseMove | kMouseAbsolute, int32_t(int64_t(p.x) * 65536 / w),
                       int32_t(int64_t(p.y) * 65536 / h), 0);
    EXPECT_EQ(Pointer(), p) << "absolute " << p.x << "," << p.y;
  }
  ASSERT_TRUE(input_->SetCursorPos(500, 400));
  EXPECT_EQ(Pointer(), (Point{500, 400}));
  Point got;
  ASSERT_TRUE(input_->GetCursorPos(&got));
  EXPECT_EQ(got, (Point{500, 400}));
  input_->MouseEvent(kMouseMove, 25, -40, 0);
  EXPECT_EQ(Pointer(), (Point{525, 360}));
  input_->MouseEvent(kMouseMove, -125, 40, 0);
  EXPECT_EQ(Pointer(), (Point{400, 400}));
  // Off-screen positions stop at the edge.
  ASSERT_TRUE(input_->SetCursorPos(-50, h + 50));
  EXPECT_EQ(Pointer(), (Point{0, h - 1}));
}

TEST_F(MouseTest, ButtonsAndWheelClicks) {
  OpenButtonWindow();
  ASSERT_TRUE(input_->SetCursorPos(300, 250));
  input_->MouseEvent(kMouseLeftDown, 0, 0, 0);
  input_->MouseEvent(kMouseLeftUp, 0, 0, 0);
  input_->MouseEvent(kMouseRightDown | kMouseRightUp, 0, 0, 0);
  input_->MouseEvent(kMouseMiddleDown, 0, 0, 0);
  input_->MouseEvent(kMouseMiddleUp, 0, 0, 0);
  EXPECT_EQ(ButtonEvents(6), "+1-1+3-3+2-2");
  // 240 is two clicks up, -150 one click down (the rest dropped), 119 none.
  input_->MouseEvent(kMouseWheel, 0, 0, 240);
  input_->MouseEvent(kMouseWheel, 0, 0, -150);
  input_->MouseEvent(kMouseWheel, 0, 0, 119);
  EXPECT_EQ(ButtonEvents(6), "+4-4+4-4+5-5");
  // Move and click in one event: the move comes first, so the click lands at the new place.
  input_->MouseEvent(kMouseMove | kMouseAbsolute | kMouseLeftDown | kMouseLeftUp,
                     int32_t(int64_t(150) * 65536 / DisplayWidth(probe_, 0)),
                     int32_t(int64_t(150) * 65536 / DisplayHeight(probe_, 0)), 0);
  EXPECT_EQ(ButtonEvents(2), "+1-1");
  EXPECT_EQ(Pointer(), (Point{150, 150}));
}

TEST_F(MouseTest, SwappedButtonsFollowThePointerMapping) {
  EXPECT_FALSE(input_->MouseButtonsSwapped());
  unsigned char original[256];
  int n = XGetPointerMapping(probe_, original, 256);
  ASSERT_GE(n, 3);
  unsigned char swapped[256];
  std::copy(original, original + n, swapped);
  std::swap(swapped[0], swapped[2]);
  ASSERT_EQ(XSetPointerMapping(probe_, swapped, n), MappingSuccess);
  XSync(probe_, False);
  const bool reported = input_->MouseButtonsSwapped();
  OpenButtonWindow();
  ASSERT_TRUE(input_->SetCursorPos(300, 250));
  // The primary button of a swapped mouse is the right one, as the player sends it.
  input_->MouseEvent(kMouseRightDown | kMouseRightUp, 0, 0, 0);
  std::string events = ButtonEvents(2);
  ASSERT_EQ(XSetPointerMapping(probe_, original, n), MappingSuccess);
  XSync(probe_, False);
  EXPECT_TRUE(reported);
  EXPECT_EQ(events, "+1-1");
  EXPECT_FALSE(input_->MouseButtonsSwapped());
}

// A key held by a key-down step goes down once: the server's auto-repeat does not apply to it,
// and is back for the key once it is released.
TEST_F(MouseTest, HeldKeysDoNotRepeat) {
  OpenButtonWindow();
  XSelectInput(probe_, window_,
               KeyPressMask | KeyReleaseMask | StructureNotifyMask | PropertyChangeMask);
  XSetInputFocus(probe_, window_, RevertToPointerRoot, CurrentTime);
  XSync(probe_, False);
  const KeyCode keycode = keymap_->KeycodeForVk('A');
  ASSERT_NE(keycode, 0);
  unsigned int delay = 0, interval = 0;
  ASSERT_TRUE(XkbGetAutoRepeatRate(probe_, XkbUseCoreKbd, &delay, &interval));
  input_->KeyboardEvent('A', 0, 0);
  int presses = 0, releases = 0;
  Time pressed_at = 0, now = 0;
  auto take_events = [&] {
    while (XPending(probe_)) {
      XEvent e;
      XNextEvent(probe_, &e);
      if (e.type == KeyPress && e.xkey.keycode == keycode) {
        if (++presses == 1) pressed_at = e.xkey.time;
      }
      if (e.type == KeyRelease && e.xkey.keycode == keycode) ++releases;
      if (e.type == PropertyNotify) now = e.xproperty.time;
    }
  };
  ASSERT_TRUE(PollUntil([&] {
    take_events();
    return presses > 0;
  }));
  // Held until the server's own clock is well past its repeat delay: a property change shows
  // the time the server has reached, whatever the load on this side.
  const Atom stamp = XInternAtom(probe_, "_RUNVEX_TEST_STAMP", False);
  ASSERT_TRUE(PollUntil([&] {
    XChangeProperty(probe_, window_, stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
    XSync(probe_, False);
    take_events();
    return now != 0 && now - pressed_at > delay + 3 * interval;
  }));
  input_->KeyboardEvent('A', 0, kKeyEventKeyUp);
  XSync(probe_, False);
  PollUntil([&] {
    take_events();
    return releases > 0;
  });
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(releases, 1);
  XKeyboardState state{};
  XGetKeyboardControl(probe_, &state);
  EXPECT_TRUE((state.auto_repeats[keycode / 8] >> (keycode % 8)) & 1);
}

// Alt held by a key-down step is a real Alt to the mouse (Alt + click, Alt + drag), though the
// keyboard holds it back for a possible Alt code.
TEST_F(MouseTest, HeldAltReachesTheMouse) {
  OpenButtonWindow();
  ASSERT_TRUE(input_->SetCursorPos(300, 250));
  input_->KeyboardEvent(18, 0, 0);
  input_->MouseEvent(kMouseLeftDown | kMouseLeftUp, 0, 0, 0);
  input_->KeyboardEvent(18, 0, kKeyEventKeyUp);
  XSync(probe_, False);
  unsigned int state = 0;
  bool pressed = false;
  PollUntil([&] {
    while (XPending(probe_)) {
      XEvent e;
      XNextEvent(probe_, &e);
      if (e.type == ButtonPress) {
        pressed = true;
        state = e.xbutton.state;
      }
    }
    return pressed;
  });
  ASSERT_TRUE(pressed);
  EXPECT_TRUE(state & Mod1Mask) << "state " << state;
}

// A run that ends inside a drag leaves no button down for the desktop.
TEST_F(MouseTest, ButtonsStillDownAreReleasedAtTheEnd) {
  ASSERT_TRUE(input_->SetCursorPos(300, 250));
  input_->MouseEvent(kMouseLeftDown, 0, 0, 0);
  auto mask = [&] {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int m = 0;
    XQueryPointer(probe_, DefaultRootWindow(probe_), &root, &child, &rx, &ry, &wx, &wy, &m);
    return m;
  };
  EXPECT_TRUE(mask() & Button1Mask);
  input_.reset();
  EXPECT_FALSE(mask() & Button1Mask);
}

}  // namespace
}  // namespace runvex::platform::x11
