#include "platform/win32/keymap.h"

#include <gtest/gtest.h>

#include "platform/winsys/windows_api.h"

namespace runvex::platform::win32 {
namespace {

TEST(Win32Keymap, ScanCodesAndNamesOfTheLayout) {
  Keymap keymap;
  // Set 1 scan codes are the same on every layout for these keys.
  EXPECT_EQ(keymap.ScanCodeForVk(VK_ESCAPE), 0x01u);
  EXPECT_EQ(keymap.ScanCodeForVk(VK_F2), 0x3Cu);
  EXPECT_EQ(keymap.ScanCodeForVk(VK_SHIFT), 0x2Au);
  EXPECT_EQ(keymap.ScanCodeForVk(0xFF), 0u);
  EXPECT_FALSE(keymap.KeyNameText(int32_t(0x3C) << 16).empty());
  auto digit = keymap.KeyFor(u'1');
  ASSERT_TRUE(digit.has_value());
  EXPECT_EQ(digit->vk, '1');
  EXPECT_FALSE(digit->shift);
  auto upper = keymap.KeyFor(u'A');
  ASSERT_TRUE(upper.has_value());
  EXPECT_EQ(upper->vk, 'A');
  EXPECT_TRUE(upper->shift);
  // No layout has a key for a CJK character: it is typed as a Unicode key event.
  EXPECT_FALSE(keymap.KeyFor(u'\u6F22').has_value());
}

}  // namespace
}  // namespace runvex::platform::win32
