// gtest first: Xlib's macros (None, Bool) break its headers.
#include <gtest/gtest.h>

#include "platform/x11/held_input.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>

#include "platform/x11/input.h"
#include "platform/x11/keymap.h"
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

}  // namespace
}  // namespace runvex::platform::x11
