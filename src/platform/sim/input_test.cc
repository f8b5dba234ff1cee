// Keyboard and mouse: where the cursor goes, and the scan codes and names of a US keyboard.
#include "platform/sim/input.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace runvex::platform::sim {
namespace {

// An input on a screen of the scenario's size, tracing nowhere.
struct InputOn {
  explicit InputOn(const Scenario& s)
      : clock(s), trace(clock), screen(clock, s, {}), input(screen, trace, s) {}
  // Members are built in this order. The screen has to come before the input, whose constructor
  // already asks for its size to clamp the cursor.
  VirtualClock clock;
  TraceWriter trace;
  Screen screen;
  Input input;
};

TEST(SimMouseTest, AbsoluteMovesComeBackToTheVeryPixel) {
  // 1024 divides 65536 exactly, while the other widths leave a remainder that the caller's
  // division drops. Those are the cases that need the rounding up in MouseEvent.
  for (int32_t width : {1920, 1366, 1024, 800}) {
    for (int32_t height : {1080, 768}) {
      Scenario s;
      s.width = width;
      s.height = height;
      InputOn on(s);
      Input& d = on.input;
      Point p;
      for (int32_t x = 0; x < width; ++x) {
        // This is the caller's truncating normalisation. The largest product, 1919 * 65536, still
        // fits in 32 bits.
        d.MouseEvent(kMouseMove | kMouseAbsolute, x * 65536 / width, 0, 0);
        ASSERT_TRUE(d.GetCursorPos(&p));
        ASSERT_EQ(p.x, x) << width;
      }
      for (int32_t y = 0; y < height; ++y) {
        d.MouseEvent(kMouseMove | kMouseAbsolute, 0, y * 65536 / height, 0);
        ASSERT_TRUE(d.GetCursorPos(&p));
        ASSERT_EQ(p.y, y) << height;
      }
    }
  }
}

TEST(SimMouseTest, RelativeMovesAddAndTheCursorStaysOnTheScreen) {
  Scenario s;
  s.width = 100;
  s.height = 50;
  s.cursor = {10, 10};
  InputOn on(s);
  Input& d = on.input;
  Point p;
  d.MouseEvent(kMouseMove, 5, -3, 0);
  d.GetCursorPos(&p);
  EXPECT_EQ(p, (Point{15, 7}));
  // 15 + 1000 and 7 + 1000 are clamped to the last column and row, 99 and 49.
  d.MouseEvent(kMouseMove, 1000, 1000, 0);
  d.GetCursorPos(&p);
  EXPECT_EQ(p, (Point{99, 49}));
  // The far corner scales to (65535 * 100 + 65535) / 65536 = 100, one past the last column, so the
  // clamp is needed for absolute moves too.
  d.MouseEvent(kMouseMove | kMouseAbsolute, 65535, 65535, 0);
  d.GetCursorPos(&p);
  EXPECT_EQ(p, (Point{99, 49}));
  d.MouseEvent(kMouseLeftDown, 40, 40, 0);  // buttons do not move
  d.GetCursorPos(&p);
  EXPECT_EQ(p, (Point{99, 49}));
  d.SetCursorPos(-5, 20);
  d.GetCursorPos(&p);
  EXPECT_EQ(p, (Point{0, 20}));
  // Starting from y = 20, adding INT32_MAX would overflow a 32-bit sum; the 64-bit one is clamped
  // to 49.
  d.MouseEvent(kMouseMove, INT32_MIN, INT32_MAX, 0);
  d.GetCursorPos(&p);
  EXPECT_EQ(p, (Point{0, 49}));
}

TEST(SimKeysTest, HotkeyNamesAreThoseOfAUsKeyboard) {
  InputOn on{Scenario{}};
  Input& d = on.input;
  auto name = [&](uint32_t vk, bool extended = false) {
    // Packs the value as KeyNameText unpacks it: scan code from bit 16, extended flag in bit 24.
    // F2 with scan code 0x3C becomes 0x003C0000.
    return d.KeyNameText(int32_t(d.VirtualKeyToScanCode(vk) << 16 | (extended ? 1u << 24 : 0)));
  };
  struct Case {
    uint32_t vk;
    bool extended;
    uint32_t scan;
    std::u16string name;
  };
  const Case cases[] = {
      {113, false, 0x3C, u"F2"},      {112, false, 0x3B, u"F1"},   {121, false, 0x44, u"F10"},
      {122, false, 0x57, u"F11"},     {123, false, 0x58, u"F12"},  {16, false, 0x2A, u"Shift"},
      {17, false, 0x1D, u"Ctrl"},     {18, false, 0x38, u"Alt"},   {'P', false, 0x19, u"P"},
      {'A', false, 0x1E, u"A"},       {'Z', false, 0x2C, u"Z"},    {'0', false, 0x0B, u"0"},
      {'1', false, 0x02, u"1"},       {13, false, 0x1C, u"Enter"}, {32, false, 0x39, u"Space"},
      {9, false, 0x0F, u"Tab"},       {27, false, 0x01, u"Esc"},   {8, false, 0x0E, u"Backspace"},
      {96, false, 0x52, u"Num 0"},    {105, false, 0x49, u"Num 9"}, {106, false, 0x37, u"Num *"},
      {110, false, 0x53, u"Num Del"}, {20, false, 0x3A, u"Caps Lock"},
      // Without the extended flag the arrows and the editing keys read as the keypad, as on
      // Windows; with it they have their own names.
      {37, false, 0x4B, u"Num 4"},    {37, true, 0x4B, u"Left"},   {38, true, 0x48, u"Up"},
      {39, true, 0x4D, u"Right"},     {40, true, 0x50, u"Down"},   {45, true, 0x52, u"Insert"},
      {46, true, 0x53, u"Delete"},    {36, true, 0x47, u"Home"},   {35, true, 0x4F, u"End"},
      {33, true, 0x49, u"Page Up"},   {34, true, 0x51, u"Page Down"},
      {186, false, 0x27, u";"},       {220, false, 0x2B, u"\\"},   {192, false, 0x29, u"`"},
      {17, true, 0x1D, u"Right Ctrl"}, {113, true, 0x3C, u"F2"},
  };
  // The scan code depends on the virtual key alone, so both rows for key 37 expect 0x4B and only
  // the name differs. F2 keeps its name with the extended flag because function keys are named
  // before the extended table is searched.
  for (const Case& c : cases) {
    EXPECT_EQ(d.VirtualKeyToScanCode(c.vk), c.scan) << c.vk;
    EXPECT_EQ(name(c.vk, c.extended), c.name) << c.vk << (c.extended ? " ext" : "");
  }
  // Keys without an entry give 0, including a value too large for a byte.
  EXPECT_EQ(d.VirtualKeyToScanCode(0), 0u);
  EXPECT_EQ(d.VirtualKeyToScanCode(0xFF), 0u);
  EXPECT_EQ(d.VirtualKeyToScanCode(0x10000), 0u);
  EXPECT_EQ(d.KeyNameText(0), u"");
  // All bits set reads as scan code 0xFF with the extended flag, which neither name table has.
  EXPECT_EQ(d.KeyNameText(-1), u"");
}

}  // namespace
}  // namespace runvex::platform::sim
