// gtest comes before Xlib, whose macros (None, Bool) break its templates.
#include <gtest/gtest.h>

#include "platform/x11/keymap.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <memory>

#include "base/text.h"

namespace runvex::platform::x11 {
namespace {

// Checks the Windows key translation against the keyboard of a live X server, so the expected
// values hold for a US layout whose keycodes are evdev codes plus 8. Each fixture test opens its
// own connection and builds a fresh keymap on it, so no cached lookup passes from one test to the
// next. One test rebinds a key for the whole server through a second connection and then clears it
// again. The last test covers just the static scan code tables and needs no display.
class KeymapTest : public ::testing::Test {
 protected:
  // The keymap reads the mapping in its constructor, so the connection has to be open first. A
  // failed assertion here makes gtest skip the test body, which therefore never meets a null
  // keymap_.
  void SetUp() override {
    ASSERT_TRUE(x_.Open()) << "no X display";
    keymap_ = std::make_unique<Keymap>(x_);
  }

  // Packs the arguments as GetKeyNameText expects them: scan 0x1C with the extended flag becomes
  // 0x011C0000. A scan above 0xFF would spill into the flag bit.
  std::string Name(uint32_t scan, bool extended) {
    return base::Utf16ToUtf8(keymap_->KeyNameText(int32_t(scan << 16 | (extended ? 1u << 24 : 0))));
  }

  // Declared before keymap_, which keeps a reference to it and removes its event filter on
  // destruction. Members are destroyed in reverse order, so the connection outlives the keymap.
  Connection x_;
  std::unique_ptr<Keymap> keymap_;
};

TEST_F(KeymapTest, KeycodesProduceTheVirtualKeysKeysym) {
  struct Case {
    uint32_t vk;
    KeySym sym;
  };
  // Letters expect the lowercase keysym, because that is what the key gives without Shift. 0x141
  // is cut to 0x41, which is 'A'.
  const Case cases[] = {
      {'A', XK_a},          {'P', XK_p},           {'Z', XK_z},          {'0', XK_0},
      {'9', XK_9},          {8, XK_BackSpace},     {9, XK_Tab},          {13, XK_Return},
      {16, XK_Shift_L},     {17, XK_Control_L},    {18, XK_Alt_L},       {20, XK_Caps_Lock},
      {27, XK_Escape},      {32, XK_space},        {33, XK_Prior},       {34, XK_Next},
      {35, XK_End},         {36, XK_Home},         {37, XK_Left},        {38, XK_Up},
      {39, XK_Right},       {40, XK_Down},         {45, XK_Insert},      {46, XK_Delete},
      {91, XK_Super_L},     {93, XK_Menu},         {106, XK_KP_Multiply}, {107, XK_KP_Add},
      {109, XK_KP_Subtract}, {111, XK_KP_Divide},  {112, XK_F1},         {113, XK_F2},
      {123, XK_F12},        {144, XK_Num_Lock},    {160, XK_Shift_L},    {161, XK_Shift_R},
      {162, XK_Control_L},  {163, XK_Control_R},   {164, XK_Alt_L},      {186, XK_semicolon},
      {187, XK_equal},      {188, XK_comma},       {189, XK_minus},      {190, XK_period},
      {191, XK_slash},      {192, XK_grave},       {219, XK_bracketleft}, {220, XK_backslash},
      {221, XK_bracketright}, {222, XK_apostrophe},
      // Only the low byte of a stored code is the key.
      {0x141, XK_a},
  };
  Display* d = x_.display();
  for (const Case& c : cases) {
    KeyCode keycode = keymap_->KeycodeForVk(c.vk);
    ASSERT_NE(keycode, 0) << "vk " << c.vk;
    bool found = false;
    // Asks Xlib rather than the keymap's own table, so the two views check each other. Either the
    // plain or the Shift level may carry the keysym.
    for (int level = 0; level < 2; ++level)
      found = found || XkbKeycodeToKeysym(d, keycode, 0, level) == c.sym;
    EXPECT_TRUE(found) << "vk " << c.vk << " keycode " << int(keycode);
  }
  // Keypad digits: whichever of the Num Lock levels the key carries.
  for (uint32_t vk = 96; vk <= 105; ++vk) {
    KeyCode keycode = keymap_->KeycodeForVk(vk);
    ASSERT_NE(keycode, 0) << "vk " << vk;
    // Level 1 holds the digits on a keypad key, level 0 the navigation keysyms: vk 101 must show
    // XK_KP_5 here.
    EXPECT_EQ(XkbKeycodeToKeysym(d, keycode, 0, 1), KeySym(XK_KP_0 + (vk - 96))) << "vk " << vk;
  }
  // Neither code is in the virtual key table, so the lookup ends with keycode 0.
  EXPECT_EQ(keymap_->KeycodeForVk(0), 0);
  EXPECT_EQ(keymap_->KeycodeForVk(0xFF), 0);
  // F13 to F24 are keys of their own even where the layout gives them other keysyms, so they
  // can be sent and grabbed as hotkeys.
  for (uint32_t vk = 0x7C; vk <= 0x87; ++vk) {
    const KeyCode keycode = keymap_->KeycodeForVk(vk);
    EXPECT_NE(keycode, 0) << "vk " << vk;
    // Starts at F1, so each key is compared with all lower function keys. Where no key carries the
    // F13 keysym, the fixed code steps in: scan 0x64, evdev 183, keycode 191.
    for (uint32_t other = 0x70; other < vk; ++other)
      EXPECT_NE(keymap_->KeycodeForVk(other), keycode) << "vk " << vk << " and " << other;
  }
}

TEST_F(KeymapTest, ScanCodesAreSetOneCodes) {
  struct Case {
    uint32_t vk;
    uint32_t scan;
  };
  // The extended flag is not part of the result, so different keys can share a code: Page Up (33)
  // and keypad 9 (105) both give 0x49. 'A' goes through keycode 38 and evdev 30 to 0x1E.
  const Case cases[] = {
      {'A', 0x1E},  {'P', 0x19},  {'Q', 0x10},  {'M', 0x32},  {'1', 0x02},  {'0', 0x0B},
      {8, 0x0E},    {9, 0x0F},    {13, 0x1C},   {16, 0x2A},   {17, 0x1D},   {18, 0x38},
      {19, 0x45},   {20, 0x3A},   {27, 0x01},   {32, 0x39},   {33, 0x49},   {34, 0x51},
      {35, 0x4F},   {36, 0x47},   {37, 0x4B},   {38, 0x48},   {39, 0x4D},   {40, 0x50},
      {44, 0x54},   {45, 0x52},   {46, 0x53},   {91, 0x5B},   {92, 0x5C},   {93, 0x5D},
      {96, 0x52},   {97, 0x4F},   {101, 0x4C},  {105, 0x49},  {106, 0x37},  {107, 0x4E},
      {109, 0x4A},  {110, 0x53},  {111, 0x35},  {112, 0x3B},  {113, 0x3C},  {121, 0x44},
      {122, 0x57},  {123, 0x58},  {124, 0x64},  {135, 0x76},  {144, 0x45},  {145, 0x46},
      {160, 0x2A},  {161, 0x36},  {162, 0x1D},  {163, 0x1D},  {164, 0x38},  {165, 0x38},
      {186, 0x27},  {187, 0x0D},  {188, 0x33},  {189, 0x0C},  {190, 0x34},  {191, 0x35},
      {192, 0x29},  {219, 0x1A},  {220, 0x2B},  {221, 0x1B},  {222, 0x28},  {0, 0},
      {0xFF, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(keymap_->ScanCodeForVk(c.vk), c.scan) << "vk " << c.vk;
}

TEST_F(KeymapTest, KeyNamesAreWindowsNames) {
  struct Case {
    uint32_t scan;
    bool extended;
    const char* name;
  };
  // Scans 0x54 and extended 0x37 both lead to evdev 99, and the flag alone decides between "Sys
  // Req" and "Prnt Scrn". F13 gets its name from the fallback list when its keysym yields none.
  const Case cases[] = {
      {0x2A, false, "Shift"},     {0x36, false, "Right Shift"}, {0x1D, false, "Ctrl"},
      {0x1D, true, "Right Ctrl"}, {0x38, false, "Alt"},         {0x38, true, "Right Alt"},
      {0x3B, false, "F1"},        {0x3C, false, "F2"},          {0x44, false, "F10"},
      {0x58, false, "F12"},       {0x64, false, "F13"},         {0x19, false, "P"},
      {0x1E, false, "A"},         {0x02, false, "1"},           {0x27, false, ";"},
      {0x2B, false, "\\"},        {0x29, false, "`"},           {0x01, false, "Esc"},
      {0x0E, false, "Backspace"}, {0x0F, false, "Tab"},         {0x1C, false, "Enter"},
      {0x1C, true, "Num Enter"},  {0x39, false, "Space"},       {0x3A, false, "Caps Lock"},
      {0x52, false, "Num 0"},     {0x4F, false, "Num 1"},       {0x49, false, "Num 9"},
      {0x53, false, "Num Del"},   {0x37, false, "Num *"},       {0x35, true, "Num /"},
      {0x45, false, "Pause"},     {0x45, true, "Num Lock"},     {0x46, false, "Scroll Lock"},
      {0x48, true, "Up"},         {0x50, true, "Down"},         {0x4B, true, "Left"},
      {0x4D, true, "Right"},      {0x47, true, "Home"},         {0x4F, true, "End"},
      {0x49, true, "Page Up"},    {0x51, true, "Page Down"},    {0x52, true, "Insert"},
      {0x53, true, "Delete"},     {0x5B, true, "Left Windows"}, {0x5D, true, "Application"},
      {0x54, false, "Sys Req"},   {0x37, true, "Prnt Scrn"},
      // No key.
      {0x00, false, ""},          {0x7F, false, ""},            {0x02, true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Name(c.scan, c.extended), c.name) << std::hex << c.scan << " ext " << c.extended;
  // Bits outside the scan code and the extended flag do not change the name.
  EXPECT_EQ(base::Utf16ToUtf8(keymap_->KeyNameText(int32_t(0xFE3CFFFFu))), "F2");
}

TEST_F(KeymapTest, HotkeyNamesRoundTripThroughScanCodes) {
  struct Case {
    uint32_t vk;
    bool extended;
    const char* name;
  };
  // The scan code alone cannot tell twin keys apart, so each case supplies the flag: vk 36 gives
  // 0x47, which reads "Home" when extended and "Num 7" when not.
  const Case cases[] = {
      {16, false, "Shift"}, {17, false, "Ctrl"},   {18, false, "Alt"},
      {113, false, "F2"},   {'P', false, "P"},     {38, true, "Up"},
      {46, true, "Delete"}, {96, false, "Num 0"},  {163, true, "Right Ctrl"},
      {36, true, "Home"},   {36, false, "Num 7"},  {191, false, "/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Name(keymap_->ScanCodeForVk(c.vk), c.extended), c.name) << "vk " << c.vk;
}

TEST_F(KeymapTest, RefreshSeesAnotherClientsBinding) {
  // Execute is on no key of the usual layouts: give it a free keycode from another connection.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  int min = 0, max = 0, per = 0;
  XDisplayKeycodes(other, &min, &max);
  KeySym* syms = XGetKeyboardMapping(other, KeyCode(min), max - min + 1, &per);
  ASSERT_NE(syms, nullptr);
  KeyCode free_keycode = 0;
  for (int k = max; k >= min && free_keycode == 0; --k) {
    bool bound = false;
    // The mapping is one flat array with `per` keysyms for each keycode, the first row belonging
    // to `min`. A keycode is free only if its whole row is NoSymbol.
    for (int j = 0; j < per; ++j) bound = bound || syms[(k - min) * per + j] != NoSymbol;
    if (!bound) free_keycode = KeyCode(k);
  }
  XFree(syms);
  ASSERT_NE(free_keycode, 0) << "no free keycode";
  // Also stores the "no key" answer in the cache, which the refresh below has to discard.
  ASSERT_EQ(keymap_->KeycodeForVk(0x2B), 0) << "the keyboard has an Execute key";

  KeySym execute[2] = {XK_Execute, XK_Execute};
  XChangeKeyboardMapping(other, free_keycode, 2, execute, 1);
  // Waits until the server has carried out the change. The keymap reads over its own connection
  // and could otherwise still get the old mapping.
  XSync(other, False);
  // The answer was cached: only a refresh sees the new key.
  keymap_->Refresh();
  EXPECT_EQ(keymap_->KeycodeForVk(0x2B), free_keycode);

  // The mapping belongs to the server and would outlast this test, so the keycode is made free
  // again.
  KeySym none[2] = {NoSymbol, NoSymbol};
  XChangeKeyboardMapping(other, free_keycode, 2, none, 1);
  XSync(other, False);
  XCloseDisplay(other);
  keymap_->Refresh();
  EXPECT_EQ(keymap_->KeycodeForVk(0x2B), 0);
}

// The recorder names what was pressed by the table read backwards: the generic modifier for a
// left one, letters by their capital whatever their case, keys without a code as 0.
TEST(VkForKeysymTest, NamesKeysymsAsTheTableDoes) {
  struct Case {
    KeySym sym;
    uint32_t vk;
  };
  const Case cases[] = {
      {XK_a, 'A'},          {XK_Z, 'Z'},         {XK_7, '7'},          {XK_F2, 0x71},
      {XK_F24, 0x87},       {XK_Shift_L, 16},    {XK_Shift_R, 161},    {XK_Control_R, 163},
      {XK_Alt_L, 18},       {XK_Meta_L, 18},     {XK_Return, 13},      {XK_KP_End, 0x61},
      {XK_KP_1, 0x61},      {XK_Print, 0x2C},    {XK_less, 0xE2},      {XK_apostrophe, 222},
      {XK_eacute, 0},       {XK_exclam, 0},      {NoSymbol, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VkForKeysym(c.sym), c.vk) << XKeysymToString(c.sym);
}

TEST(EvdevScanTest, ExtendedKeysMapBothWays) {
  struct Case {
    uint32_t evdev;
    uint32_t scan;
    bool extended;
  };
  const Case cases[] = {
      {1, 0x01, false},   {30, 0x1E, false},  {88, 0x58, false},  {96, 0x1C, true},
      {97, 0x1D, true},   {100, 0x38, true},  {103, 0x48, true},  {111, 0x53, true},
      {125, 0x5B, true},  {127, 0x5D, true},  {183, 0x64, false}, {194, 0x76, false},
  };
  for (const Case& c : cases) {
    // Starts from the wrong value, so the check passes only if the call really writes the flag.
    bool extended = !c.extended;
    EXPECT_EQ(Set1FromEvdev(c.evdev, &extended), c.scan) << c.evdev;
    EXPECT_EQ(extended, c.extended) << c.evdev;
    EXPECT_EQ(EvdevFromSet1(c.scan, c.extended), c.evdev) << c.evdev;
  }
  bool extended = false;
  EXPECT_EQ(Set1FromEvdev(0, &extended), 0u);
  // 84 lies in the gap between the directly mapped ranges 1 to 83 and 86 to 88, and the table has
  // no entry for it.
  EXPECT_EQ(Set1FromEvdev(84, &extended), 0u);
  EXPECT_EQ(Set1FromEvdev(1000, &extended), 0u);
  EXPECT_EQ(EvdevFromSet1(0xFF, true), 0u);
}

}  // namespace
}  // namespace runvex::platform::x11
