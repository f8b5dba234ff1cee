/*
 * Checks KeyName against literal expectations in three groups: codes from the table, codes from
 * the computed ranges including both ends of each, and codes that must give the empty text.
 */
#include "base/key_names.h"

#include <gtest/gtest.h>

namespace runvex::base {
namespace {

TEST(KeyName, NamedKeys) {
  struct Case { int32_t vk; const char16_t* name; } cases[] = {
      {8, u"Backspace"}, {9, u"Tab"}, {13, u"Enter"}, {16, u"Shift"}, {160, u"Shift"}, {161, u"Shift"},
      {17, u"Ctrl"}, {162, u"Ctrl"}, {163, u"Ctrl"}, {18, u"Alt"}, {164, u"Alt"}, {165, u"Alt"},
      {20, u"Caps Lock"}, {27, u"Esc"}, {32, u"Space"}, {33, u"Page Up"}, {34, u"Page Down"},
      {35, u"End"}, {36, u"Home"}, {37, u"Left"}, {38, u"Up"}, {39, u"Right"}, {40, u"Down"},
      {44, u"Print Screen"}, {45, u"Insert"}, {46, u"Delete"}, {91, u"Win"}, {92, u"Win"},
      {93, u"Application"}, {144, u"Num Lock"}, {186, u";"}, {187, u"="}, {188, u","}, {189, u"-"},
      {190, u"."}, {191, u"/"}, {192, u"`"}, {219, u"["}, {220, u"\\"}, {221, u"]"}, {222, u"'"},
  };
  // Streaming the code identifies the failing row, as the loop carries on after a mismatch.
  for (const auto& c : cases) EXPECT_EQ(KeyName(c.vk), c.name) << c.vk;
}

TEST(KeyName, Ranges) {
  struct Case { int32_t vk; const char16_t* name; } cases[] = {
      {48, u"0"}, {57, u"9"}, {65, u"A"}, {77, u"M"}, {90, u"Z"},
      {96, u"NUMPAD0"}, {101, u"NUMPAD5"}, {105, u"NUMPAD9"},
      {112, u"F1"}, {121, u"F10"}, {123, u"F12"},
  };
  // The ends catch an offset that is wrong by one, and 121 covers a two-digit result: 121 - 111 =
  // 10.
  for (const auto& c : cases) EXPECT_EQ(KeyName(c.vk), c.name) << c.vk;
}

TEST(KeyName, CodesWithoutNameAreEmpty) {
  // Neighbours of every range and the codes a stored byte or word can hold beyond the table.
  for (int32_t vk : {0, 1, 7, 10, 47, 58, 64, 94, 95, 106, 111, 124, 145, 159, 166, 185, 193, 218, 223, 255,
                     256, 256 + 65, -1, -65, 0x7FFFFFFF}) {
    // The large and negative codes would gain names if the value were cut to its low byte: 256 +
    // 65 would become 65, "A", and -65 would become 191, "/".
    EXPECT_EQ(KeyName(vk), u"") << vk;
  }
}

}  // namespace
}  // namespace runvex::base
