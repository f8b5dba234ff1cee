#include "desktop/random.h"

#include <gtest/gtest.h>

#include "base/installation.h"
#include "desktop/desktop_state.h"

namespace runvex::desktop {
namespace {

// Each test draws from a fresh state, as a new session does.
class Random : public ::testing::Test {
 protected:
  DesktopState state_;
  base::Installation<&DesktopState::SetCurrent> installed_{&state_};
};

// The C runtime's sequence for seed 1, which is also where an unseeded state starts.
TEST_F(Random, SequenceOfTheCRuntime) {
  const int32_t want[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int32_t v : want) EXPECT_EQ(NextRandom(), v);
  SeedRandom(1);
  for (int32_t v : want) EXPECT_EQ(NextRandom(), v);
}

TEST_F(Random, WiderValuesFromThreeDrawsEach) {
  SeedRandom(1);
  EXPECT_EQ(Random16(), 41 + 18467);     // 6334 drawn and dropped
  EXPECT_EQ(Random16(), 26500 + 19169);  // 15724 dropped
  SeedRandom(1);
  EXPECT_EQ(Random32(), uint32_t(41 + 18467) | (uint32_t(26500 + 19169) << 16));
  EXPECT_EQ(NextRandom(), 11478);
}

}  // namespace
}  // namespace runvex::desktop
