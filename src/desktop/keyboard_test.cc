/*
 * Checks keyboard input by what arrives in the simulated desktop's trace. Keys reduces the key
 * records to signed numbers, so that an expected list states each press and release in order,
 * while typed characters and clipboard writes have record kinds of their own. Tables that send
 * input build a new fixture for each case, so that no records carry over.
 */
#include "desktop/keyboard.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/desktop_test_util.h"

namespace runvex::desktop {
namespace {

using testing::SimFixture;

// A key transition as the trace shows it: "+17" is Ctrl pressed, "-17" released.
std::vector<std::string> Keys(const SimFixture& f) {
  std::vector<std::string> out;
  for (const auto& r : f.Records("key")) out.push_back((r["up"].get<bool>() ? "-" : "+") + std::to_string(r["vk"].get<int>()));
  return out;
}

using Strings = std::vector<std::string>;

// For two keys the list pins the release order: 65 comes up before 66. With no keys at all, the
// modifier is still pressed and released.
TEST(SendKeystroke, ModifiersThenKeysReleasedInPressOrder) {
  struct Case {
    bool ctrl, shift, alt, win;
    std::vector<int32_t> keys;
    Strings want;
  } cases[] = {
      {true, false, false, false, {'S'}, {"+17", "+83", "-83", "-17"}},
      {false, false, false, false, {'A', 'B'}, {"+65", "+66", "-65", "-66"}},
      {true, true, true, true, {46}, {"+17", "+16", "+18", "+91", "+46", "-46", "-17", "-16", "-18", "-91"}},
      {false, true, false, false, {}, {"+16", "-16"}},
  };
  for (const Case& c : cases) {
    SimFixture f;
    SendKeystroke(c.ctrl, c.shift, c.alt, c.win, c.keys);
    EXPECT_EQ(Keys(f), c.want);
  }
}

// 'A' + 0x100 has the low byte 65 again, so both calls send the same key and only the scan code
// tells them apart.
TEST(SendKey, SendsTheLowByteWithTheScanCodeOfTheWholeValue) {
  SimFixture f;
  SendKey('A', false);
  SendKey('A' + 0x100, true);  // no scan code for the whole value
  auto keys = f.Records("key");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0]["vk"], 65);
  EXPECT_EQ(keys[0]["scan"], 0x1E);
  EXPECT_EQ(keys[0]["up"], false);
  EXPECT_EQ(keys[1]["vk"], 65);
  EXPECT_EQ(keys[1]["scan"], 0);
  EXPECT_EQ(keys[1]["up"], true);
}

// In the first case '1' is code 49, keypad 4 and 9 (100 and 105), and '!' is 33, keypad 3 twice
// (99). The unpaired surrogate appears as U+FFFD because it has no UTF-8 form of its own.
TEST(TypeText, TypingRules) {
  struct Case {
    const char* name;
    std::u16string text;
    Strings keys;
    Strings chars;
  } cases[] = {
      {"letters, digit, punctuation", u"Ab1!",
       {"+16", "+65", "-65", "-16", "+66", "-66", "+18", "+100", "-100", "+105", "-105", "-18", "+18", "+99", "-99",
        "+99", "-99", "-18"},
       {}},
      {"line break pressed once", u"a\r\nb", {"+65", "-65", "+13", "-13", "+66", "-66"}, {}},
      {"the last ASCII code", u"\x7F", {"+18", "+97", "-97", "+98", "-98", "+103", "-103", "-18"}, {}},
      {"a tab as an Alt code", u"\t", {"+18", "+105", "-105", "-18"}, {}},
      {"ends at a 0 unit", std::u16string(u"a\0b", 3), {"+65", "-65"}, {}},
      {"above 127 as Unicode", u"\u00E9\u20AC\U0001F600z", {"+90", "-90"}, {"\u00E9", "\u20AC", "\U0001F600"}},
      {"an unpaired surrogate is one character", std::u16string(u"\xD83Dx", 2), {"+88", "-88"}, {"\uFFFD"}},
  };
  for (const Case& c : cases) {
    SimFixture f;
    TypeText(c.text);
    EXPECT_EQ(Keys(f), c.keys) << c.name;
    // Characters are compared apart from the keys, so the order between a Unicode character and a
    // key press is not checked here.
    Strings chars;
    for (const auto& r : f.Records("char")) chars.push_back(r["text"]);
    EXPECT_EQ(chars, c.chars) << c.name;
  }
}

TEST(PasteText, ClipboardThenCtrlV) {
  SimFixture f;
  PasteText(u"pasted");
  auto clip = f.Records("clipboard");
  ASSERT_EQ(clip.size(), 1u);
  EXPECT_EQ(clip[0]["text"], "pasted");
  // 17 is Ctrl and 86 is V; Ctrl must stay down around the whole press of V.
  EXPECT_EQ(Keys(f), (Strings{"+17", "+86", "-86", "-17"}));
  EXPECT_EQ(GetClipboardText(), u"pasted");
}

TEST(Clipboard, ReadsTheTextUpToItsEnd) {
  platform::sim::Scenario scenario;
  // The explicit length 9 keeps the 0 unit and the text after it; without it the string would end
  // at "held".
  scenario.clipboard = std::u16string(u"held\0rest", 9);
  SimFixture f(scenario);
  EXPECT_EQ(GetClipboardText(), u"held");
  EXPECT_TRUE(SetClipboardText(u"new"));
  EXPECT_EQ(GetClipboardText(), u"new");
}

TEST(HotkeyText, SystemNamesInCtrlShiftAltOrder) {
  SimFixture f;
  // Flags 7 is 1 + 2 + 4, all three modifiers; the text names them as Ctrl, Shift, Alt and not in
  // the order of the bits.
  struct Case {
    int32_t vk, flags;
    std::u16string want;
  } cases[] = {
      {0, 0, u""},
      {113, 1, u"Shift + F2"},
      {'P', 2, u"Ctrl + P"},
      {'X', 7, u"Ctrl + Shift + Alt + X"},
      {45, 0, u"Num 0"},    // Insert shares the keypad's scan code
      {45, 8, u"Insert"},   // the extended key
      {0, 1, u"Shift + "},  // a key without a name
  };
  for (const Case& c : cases) EXPECT_EQ(HotkeyText(c.vk, c.flags), c.want) << c.vk << "/" << c.flags;
}

TEST(HotkeyModifiers, PackageFlagsToRegistrationModifiers) {
  // Shift and Alt trade values (1 gives 4, 4 gives 1) and Ctrl stays 2, so 7 maps to itself. The
  // extended bit adds nothing: 15 gives the same as 7.
  struct Case {
    int32_t flags;
    uint32_t want;
  } cases[] = {{0, 0}, {1, 4}, {2, 2}, {4, 1}, {7, 7}, {8, 0}, {9, 4}, {15, 7}};
  for (const Case& c : cases) EXPECT_EQ(HotkeyModifiers(c.flags), c.want) << c.flags;
}

}  // namespace
}  // namespace runvex::desktop
