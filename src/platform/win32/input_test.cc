#include "platform/win32/input.h"

#include <gtest/gtest.h>

#include "platform/winsys/windows_api.h"

namespace runvex::platform::win32 {
namespace {

TEST(Win32Input, AltCodesAreTheirAnsiCharacters) {
  // ASCII and tab as themselves, the other control codes nothing, codes wrap at 256.
  EXPECT_EQ(Input::AltCodeCharacter(65), u'A');
  EXPECT_EQ(Input::AltCodeCharacter(33), u'!');
  EXPECT_EQ(Input::AltCodeCharacter(9), u'\t');
  EXPECT_EQ(Input::AltCodeCharacter(7), 0);
  EXPECT_EQ(Input::AltCodeCharacter(256 + 49), u'1');
  if (::GetACP() == 1252) {
    // The ANSI character, not the OEM code page's (Alt + 233 there is U+00DA).
    EXPECT_EQ(Input::AltCodeCharacter(233), u'\u00E9');
    EXPECT_EQ(Input::AltCodeCharacter(128), u'\u20AC');
  }
}

}  // namespace
}  // namespace runvex::platform::win32
