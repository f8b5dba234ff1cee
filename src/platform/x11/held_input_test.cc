// gtest first: Xlib's macros (None, Bool) break its headers.
#include <gtest/gtest.h>

#include "platform/x11/held_input.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <utility>
#include <vector>

#include "platform/x11/input.h"
#include "platform/x11/keymap.h"
#include "platform/x11/lent_keycodes.h"
#include "platform/x11/x11_test_util.h"

namespace runvex::platform::x11 {
namespace {

using testing::Player;
using testing::TestDisplay;

// The player's input presses through its own connection; the release comes from another one,
// as the thread that ends the process on a second termination signal sends it.
class HeldInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Player() == nullptr) GTEST_SKIP() << "no X display";
    other_ = TestDisplay();
    ASSERT_NE(other_, nullptr);
    HeldInput::Process().Forget();
    keymap_ = std::make_unique<Keymap>(*Player());
    input_ = std::make_unique<Input>(*Player(), *keymap_);
  }
  void TearDown() override {
    for (KeySym sym : own_keys_) XTestFakeKeyEvent(other_, Code(sym), False, CurrentTime);
    if (other_) XSync(other_, False);
    input_.reset();
  }

  KeyCode Code(KeySym sym) { return XKeysymToKeycode(other_, sym); }
  bool Down(KeySym sym) {
    char keys[32];
    XQueryKeymap(other_, keys);
    const KeyCode k = Code(sym);
    return (keys[k / 8] >> (k % 8)) & 1;
  }
  bool Repeats(KeySym sym) {
    XKeyboardState state{};
    XGetKeyboardControl(other_, &state);
    const KeyCode k = Code(sym);
    return (state.auto_repeats[k / 8] >> (k % 8)) & 1;
  }
  unsigned int Buttons() {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(other_, DefaultRootWindow(other_), &root, &child, &rx, &ry, &x, &y, &mask);
    return mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
  }
  // A key held by someone else than the player: a user's.
  void HoldOwn(KeySym sym) {
    own_keys_.push_back(sym);
    XTestFakeKeyEvent(other_, Code(sym), True, CurrentTime);
    XSync(other_, False);
  }

  Display* other_ = nullptr;
  std::unique_ptr<Keymap> keymap_;
  std::unique_ptr<Input> input_;
  std::vector<KeySym> own_keys_;
};

TEST_F(HeldInputTest, LetsGoOfWhatThePlayerHoldsAndOfNothingElse) {
  ASSERT_TRUE(input_->SetCursorPos(1000, 700));
  input_->KeyboardEvent(0x10, 0, 0);  // Shift
  input_->KeyboardEvent('A', 0, 0);   // auto-repeat off while held
  input_->MouseEvent(kMouseLeftDown, 0, 0, 0);
  // Pressed and let go of again: the server has it up, so nothing is sent for it.
  input_->KeyboardEvent('B', 0, 0);
  input_->KeyboardEvent('B', 0, kKeyEventKeyUp);
  HoldOwn(XK_Control_L);
  XSync(Player()->display(), False);
  ASSERT_TRUE(Down(XK_Shift_L) && Down(XK_a) && Down(XK_Control_L));
  ASSERT_EQ(Buttons(), unsigned(Button1Mask));
  ASSERT_FALSE(Repeats(XK_a));

  EXPECT_EQ(HeldInput::Process().ReleaseOn(other_), 3);
  EXPECT_FALSE(Down(XK_Shift_L));
  EXPECT_FALSE(Down(XK_a));
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_TRUE(Repeats(XK_a));
  EXPECT_TRUE(Down(XK_Control_L)) << "a key the player never pressed was let go of";
}

TEST_F(HeldInputTest, InputThatEndedHoldsNothing) {
  input_->KeyboardEvent(0x10, 0, 0);
  input_->MouseEvent(kMouseLeftDown, 0, 0, 0);
  input_.reset();  // lets go of both itself
  ASSERT_FALSE(Down(XK_Shift_L));
  // The same key and button held afterwards by someone else are theirs.
  HoldOwn(XK_Shift_L);
  XTestFakeButtonEvent(other_, 1, True, CurrentTime);
  XSync(other_, False);
  EXPECT_EQ(HeldInput::Process().ReleaseOn(other_), 0);
  EXPECT_TRUE(Down(XK_Shift_L));
  EXPECT_EQ(Buttons(), unsigned(Button1Mask));
  XTestFakeButtonEvent(other_, 1, False, CurrentTime);
  XSync(other_, False);
}

std::vector<KeySym> Mapping(Display* d) {
  int min = 0, max = 0, per = 0;
  XDisplayKeycodes(d, &min, &max);
  KeySym* syms = XGetKeyboardMapping(d, KeyCode(min), max - min + 1, &per);
  std::vector<KeySym> out(syms, syms + (max - min + 1) * per);
  XFree(syms);
  return out;
}

// The root window's record of lent keycodes: lender and keycode pairs.
std::vector<std::pair<long, long>> LentRecord(Display* d) {
  std::vector<std::pair<long, long>> entries;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, kLentKeycodesProperty, False), 0, 1 << 16, False,
                     XA_CARDINAL, &type, &format, &count, &after, &data);
  if (data && format == 32)
    for (unsigned long i = 0; i + 1 < count; i += 2)
      entries.emplace_back(reinterpret_cast<long*>(data)[i], reinterpret_cast<long*>(data)[i + 1]);
  if (data) XFree(data);
  return entries;
}

// Keycodes without keysyms, as a player finds its spare ones.
std::vector<KeyCode> FreeKeycodes(Display* d) {
  int min = 0, max = 0, per = 0;
  XDisplayKeycodes(d, &min, &max);
  KeySym* syms = XGetKeyboardMapping(d, KeyCode(min), max - min + 1, &per);
  std::vector<KeyCode> free;
  for (int k = 0; k <= max - min; ++k) {
    bool bound = false;
    for (int j = 0; j < per; ++j) bound = bound || syms[k * per + j] != NoSymbol;
    if (!bound) free.push_back(KeyCode(min + k));
  }
  XFree(syms);
  return free;
}

// A character typed on a lent keycode: the thread that ends the process gives the keycode
// back too, or every later player on the display would find one spare keycode fewer.
TEST_F(HeldInputTest, LentKeycodesAreGivenBackAndTheirRecordDropped) {
  const std::vector<KeySym> original = Mapping(other_);
  input_->TypeUnicode(u"\u4E00");
  XSync(Player()->display(), False);
  ASSERT_NE(Mapping(other_), original);
  const auto record = LentRecord(other_);
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record[0].first, long(::getpid()));

  HeldInput::Process().ReleaseOn(other_);
  EXPECT_EQ(Mapping(other_), original);
  EXPECT_TRUE(LentRecord(other_).empty());
  input_.reset();  // its own give-back finds nothing left to do
  EXPECT_EQ(Mapping(other_), original);
}

// A player killed before it could give its keycodes back (SIGKILL) left them bound and
// recorded on the root window: the next player gives back those of lenders that are gone, and
// leaves a running lender's alone.
TEST_F(HeldInputTest, KeycodesAGoneLenderLeftLentAreGivenBackAtStart) {
  input_.reset();
  const std::vector<KeySym> original = Mapping(other_);
  const std::vector<KeyCode> free = FreeKeycodes(other_);
  ASSERT_GE(free.size(), 3u);
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const pid_t running = ::getppid();
  // Two keycodes of the gone lender (one of them also lent by a running one) and one of the
  // running lender's alone.
  KeySym syms[2] = {XK_ssharp, XK_ssharp};
  for (KeyCode k : {free[0], free[1], free[2]}) XChangeKeyboardMapping(other_, k, 2, syms, 1);
  RecordLent(other_, gone, {free[0], free[1]});
  RecordLent(other_, running, {free[1], free[2]});
  XSync(other_, False);

  input_ = std::make_unique<Input>(*Player(), *keymap_);
  std::vector<KeySym> expected = Mapping(other_);
  int min = 0, max = 0, per = 0;
  XDisplayKeycodes(other_, &min, &max);
  per = int(original.size()) / (max - min + 1);
  EXPECT_EQ(expected[size_t((free[0] - min) * per)], NoSymbol) << "the gone lender's keycode is still bound";
  EXPECT_EQ(expected[size_t((free[1] - min) * per)], XK_ssharp) << "a running lender's keycode was taken";
  EXPECT_EQ(expected[size_t((free[2] - min) * per)], XK_ssharp);
  EXPECT_EQ(LentRecord(other_), (std::vector<std::pair<long, long>>{{running, free[1]}, {running, free[2]}}));

  ForgetLent(other_, running);
  KeySym none[2] = {NoSymbol, NoSymbol};
  for (KeyCode k : {free[1], free[2]}) XChangeKeyboardMapping(other_, k, 2, none, 1);
  XSync(other_, False);
  EXPECT_EQ(Mapping(other_), original);
  EXPECT_TRUE(LentRecord(other_).empty());
}

}  // namespace
}  // namespace runvex::platform::x11
