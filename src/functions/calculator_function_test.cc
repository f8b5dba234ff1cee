/*
 * Checks CalculateExpression by calling it by name with host values and comparing the outcome as
 * text. Describe renders a number as "num" and its value, and a null result as "<nothing>", so one
 * string covers both success and refusal. The cases fix the calculator's own grammar as well as
 * its limits on nesting.
 */
#include "functions/functions_test_util.h"

namespace runvex::functions {
namespace {

using namespace testing;
using CalculateExpressionTest = LibraryTest;

// The grouping differs from C: 1 << 2 + 1 is (1 << 2) + 1 = 5, 1 + 2 ^ 2 is (1 + 2) ^ 2 = 9, and 2
// ^ 3 ^ 2 is 8 ^ 2 = 64.
TEST_F(CalculateExpressionTest, EvaluatesArithmeticText) {
  struct Case {
    std::u16string text;
    const char* expected;
  } cases[] = {
      {u"7 / 2", "num 3.5"},
      {u"6 / 3", "num 2"},
      {u"7.0 / 2", "num 3.5"},
      {u"2 ^ 10", "num 1024"},
      {u"2 ^ 0.5", "num 1.414214"},
      {u"1 + 2 ^ 2", "num 9"},
      {u"2 ^ 3 ^ 2", "num 64"},
      {u"1 << 2 + 1", "num 5"},
      {u"1,234 + 1", "num 1235"},
      {u"0x1F + 1Fh + 1fh", "num 93"},
      {u"10 % 3", "num 1"},
      {u"-7 % 3", "num -1"},
      {u"7.5 % 2", "num 1.5"},
      {u"5 XOR 3", "num 6"},
      {u"5 xor 3", "num 6"},
      {u"-2 ^ 2", "num 4"},
      {u"~0", "num -1"},
      {u"1 << 64", "num 0"},
      {u"-8 >> 1", "num -4"},
      {u"\t(1 + 2) * 3", "num 9"},
      {u"1+1\r\ngarbage", "num 2"},
      {u"1F", "<nothing>"},
      {u"1e5", "<nothing>"},
      {u"5 % 0", "<nothing>"},
      {u"5 / 0.0", "<nothing>"},
      {u"(1 + 2", "<nothing>"},
      {u"1 + 2)", "<nothing>"},
      {u"()", "<nothing>"},
      {u"Abc + 1", "<nothing>"},
      {u"1 < 2", "<nothing>"},
      {u"", "<nothing>"},
      {u",,,", "<nothing>"},
      {u"\r\n1", "<nothing>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(Call(u"CalculateExpression", {Text(c.text)})), c.expected) << U8(c.text);
  }
}

TEST_F(CalculateExpressionTest, TakesTheTextOfAnyValueAndNeedsAnArgument) {
  EXPECT_EQ(Describe(Call(u"CalculateExpression", {Num(2.5)})), "num 2.5");
  EXPECT_EQ(Describe(Call(u"CalculateExpression", {nullptr})), "<nothing>");
  EXPECT_EQ(Describe(Call(u"CalculateExpression")), "<nothing>");
}

TEST_F(CalculateExpressionTest, DeepNestingGivesNothingInsteadOfOverflowingTheStack) {
  for (char16_t c : {u'(', u'-', u'~', u'+'}) {
    std::u16string deep(1000000, c);
    deep += u"1";
    // Closing the brackets leaves depth as the only reason for refusal.
    if (c == u'(') deep += std::u16string(1000000, u')');
    EXPECT_EQ(Call(u"CalculateExpression", {Text(deep)}), nullptr) << "a million of " << char(c);
  }
  // A million unmatched '(' are refused as well.
  EXPECT_EQ(Call(u"CalculateExpression", {Text(std::u16string(1000000, u'('))}), nullptr);
  // Moderate nesting still works.
  EXPECT_EQ(Describe(Call(u"CalculateExpression", {Text(std::u16string(50, u'(') + u"4" + std::u16string(50, u')'))})),
            "num 4");
}

}  // namespace
}  // namespace runvex::functions
