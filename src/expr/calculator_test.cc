/*
 * Feeds expression texts to CalculateText and checks the double it returns, or the empty result
 * and its message. Two tables hold the accepted and rejected texts, and separate checks cover
 * untouched messages and extreme nesting or exponents.
 */
#include "expr/calculator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace runvex::expr {
namespace {

struct Good {
  std::u16string text;
  double want;
};

TEST(Calculator, Results) {
  // Operators here group left to right, unlike C: 1 + 2 ^ 2 is (1 + 2) ^ 2 = 9, 2 ^ 3 ^ 2 is 8 ^ 2
  // = 64 rather than 2 ^ 9, and 1 << 2 + 1 is 4 + 1 = 5. Integer powers wrap at 64 bits, so 3 ^ 40
  // comes out 2^64 lower, as a negative number.
  const Good cases[] = {
      {u"7 / 2", 3.5}, {u"6 / 3", 2}, {u"7.0 / 2", 3.5}, {u"2 ^ 10", 1024}, {u"1,234 + 1", 1235},
      {u"0x1F", 31}, {u"1Fh", 31}, {u"1fh", 31}, {u"10 % 3", 1}, {u"-7 % 3", -1}, {u"7.5 % 2", 1.5},
      {u"5 XOR 3", 6}, {u"5 xor 3", 6}, {u"-2 ^ 2", 4}, {u"~0", -1}, {u"1 << 64", 0}, {u"-8 >> 1", -4},
      {u"1+1\r\ngarbage", 2}, {u"1 + 2 ^ 2", 9}, {u"2 ^ 3 ^ 2", 64}, {u"1 << 2 + 1", 5},
      {u"2 ^ -1", 0}, {u"5 ^ 0", 1}, {u"(1 + 2) * 3", 9}, {u"2 * (3 + (4 - 1))", 12}, {u"+-+3", -3},
      {u"6 & 3", 2}, {u"6 | 3", 7}, {u"~2.7", -3}, {u"(-9223372036854775807 - 1) % -1", 0},
      {u"\t 12 ", 12}, {u"-1 >> 200", -1}, {u"3 ^ 40", 12157665459056928801.0 - 18446744073709551616.0},
  };
  for (const auto& c : cases) {
    auto v = CalculateText(c.text);
    // Must stop the test here, because the next check dereferences the optional.
    ASSERT_TRUE(v.has_value()) << std::string(c.text.begin(), c.text.end());
    EXPECT_DOUBLE_EQ(*v, c.want) << std::string(c.text.begin(), c.text.end());
  }
  EXPECT_NEAR(CalculateText(u"2 ^ 0.5").value(), 1.41421356237, 1e-9);
}

TEST(Calculator, ErrorsGiveNothingAndKeepTheMessage) {
  struct Bad {
    std::u16string text;
    std::u16string message;
  } cases[] = {
      {u"1F", u"Expression Error"},          {u"1e5", u"Expression Error"},
      {u"5 % 0", u"Modulo By Zero Error "},  {u"5 / 0.0", u"Divide By Zero Error"},
      {u"(1 + 2", u"\u7f3a\u5c11')'"},        {u"1 + 2)", u"Expression Error"},
      {u"()", u"Expression Error"},          {u"Abc + 1", u"Unknown Identifier: Abc"},
      {u"1 < 2", u"Expression Error"},       {u"0x", u"Expression Error"},
      {u"1.", u"Expression Error"},          {u"1 2", u"Expression Error"},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so a message left by the previous one cannot satisfy the comparison.
    std::u16string message;
    EXPECT_FALSE(CalculateText(c.text, &message).has_value()) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(message, c.message) << std::string(c.text.begin(), c.text.end());
    EXPECT_FALSE(CalculateText(c.text).has_value()) << "the message is not needed";
  }
  // A text that never reaches the calculator, and a success, leave the message alone.
  std::u16string message = u"kept";
  EXPECT_FALSE(CalculateText(u"", &message).has_value());
  // Removing the commas leaves an empty text.
  EXPECT_FALSE(CalculateText(u",,,", &message).has_value());
  EXPECT_EQ(CalculateText(u"1 + 2", &message).value(), 3);
  EXPECT_EQ(message, u"kept");
}

TEST(Calculator, HostileNestingIsAnErrorNotACrash) {
  EXPECT_FALSE(CalculateText(std::u16string(1000000, u'(')).has_value());
  // Signs nest without parentheses, so they need the depth bound too.
  EXPECT_FALSE(CalculateText(std::u16string(1000000, u'-') + u"1").has_value());
  // Any depth limit must still admit 150 balanced levels.
  std::u16string balanced = std::u16string(150, u'(') + u"7" + std::u16string(150, u')');
  EXPECT_EQ(CalculateText(balanced).value(), 7);
  EXPECT_EQ(CalculateText(u"3 ^ 9223372036854775807").has_value(), true);  // log-time power
}

}  // namespace
}  // namespace runvex::expr
