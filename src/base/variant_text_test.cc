/*
 * Checks the number, date and boolean texts against tables of exact strings. A null text in the
 * date table marks a serial that the conversion must refuse; for those rows only the flag is
 * compared.
 */
#include "base/variant_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace runvex::base {
namespace {

// Narrows unit by unit, which keeps a text intact only while it is ASCII, as the expected texts
// here are.
std::string U8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST(VariantTextTest, NumbersPrintAsTheVariantConversionPrintsDoubles) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {3, "3"},
      {2.5, "2.5"},
      {-0.25, "-0.25"},
      {0, "0"},
      {-0.0, "0"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {0.1 + 0.2, "0.3"},
      {123456789012345, "123456789012345"},
      {1234567890123456, "1.23456789012346E+15"},
      {1e15, "1E+15"},
      {1e20, "1E+20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-05"},
      {-1.5e-10, "-1.5E-10"},
      {1e300, "1E+300"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(NumberText(c.value)), c.text) << c.value;
}

TEST(VariantTextTest, DatesPrintMonthFirstWithATwelveHourClock) {
  // The fraction is the share of the day: 0.6458333333 of 24 hours is 15.5 hours, so 3:30 PM.
  // 0.9999999 lies within a hundredth of a second of midnight and rounds into the next day.
  struct Case {
    double serial;
    const char* text;  // null: out of range
  } cases[] = {
      {45306, "1/15/2024"},
      {45306.5, "1/15/2024 12:00:00 PM"},
      {45306.6458333333, "1/15/2024 3:30:00 PM"},
      {45306 + 1.0 / 86400, "1/15/2024 12:00:01 AM"},
      {36525, "12/31/1999"},
      {1, "12/31/1899"},
      {-1, "12/29/1899"},
      // Day 0 is a time alone; midnight of day 0 the date.
      {0.336909722222222, "8:05:09 AM"},
      {0.99998, "11:59:58 PM"},
      {0, "12/30/1899"},
      // Rounded to the second, across midnight.
      {45306.9999999, "1/16/2024"},
      {2958465, "12/31/9999"},
      {2958466, nullptr},
      {-657434, "1/1/100"},
      {-657435, nullptr},
      {NAN, nullptr},
  };
  for (const Case& c : cases) {
    // Starts as true, so a refused serial passes only if DateText itself clears the flag.
    bool ok = true;
    const std::u16string text = DateText(c.serial, &ok);
    EXPECT_EQ(ok, c.text != nullptr) << c.serial;
    if (c.text) {
      EXPECT_EQ(U8(text), c.text) << c.serial;
    }
  }
}

TEST(VariantTextTest, BooleansPrintAsVariantBooleans) {
  // 1 and -1 print alike: the sign of a true value does not reach the text.
  EXPECT_EQ(U8(BoolText(1)), "-1");
  EXPECT_EQ(U8(BoolText(-1)), "-1");
  EXPECT_EQ(U8(BoolText(0)), "0");
}

}  // namespace
}  // namespace runvex::base
