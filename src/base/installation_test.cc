/*
 * Checks that nested installations put back what they replaced, innermost first, and that a null
 * instance stops the process with a message naming the component.
 */
#include "base/installation.h"

#include <gtest/gtest.h>

#include <string>

namespace runvex::base {
namespace {

int* g_current = nullptr;
int* SetCurrentInt(int* value) { return std::exchange(g_current, value); }

std::string g_text;
// Taking the text by const reference selects the second SetterTraits specialization, so the
// installation stores a std::string of its own rather than a reference.
std::string SetText(const std::string& text) { return std::exchange(g_text, text); }

TEST(Installation, NestsAndPutsBackWhatItReplaced) {
  int outer = 1, inner = 2;
  {
    Installation<&SetCurrentInt> a(&outer);
    EXPECT_EQ(g_current, &outer);
    {
      Installation<&SetCurrentInt> b(&inner);
      EXPECT_EQ(g_current, &inner);
    }
    EXPECT_EQ(g_current, &outer);
  }
  EXPECT_EQ(g_current, nullptr);

  g_text = "before";
  {
    Installation<&SetText> t(std::string("during"));
    EXPECT_EQ(g_text, "during");
  }
  EXPECT_EQ(g_text, "before");
}

TEST(InstalledOrStop, NamesTheMissingComponent) {
  int value = 3;
  EXPECT_EQ(&InstalledOrStop(&value, "number"), &value);
  // The abort happens in a child process, so the test run itself goes on; the pattern has to match
  // the child's stderr.
  EXPECT_DEATH(InstalledOrStop<int>(nullptr, "number"), "runvex: no number installed");
}

}  // namespace
}  // namespace runvex::base
