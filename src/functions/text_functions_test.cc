/*
 * Calls the text, random and date functions by name through the library fixture and compares a
 * printed form of each result with an expected string. Most tests are tables of CallCase rows that
 * ExpectCalls runs from top to bottom. The random tests share one generator with the code under
 * test: they seed it, draw the expected values themselves, seed it again with the same number and
 * only then make the call, so both sides see the same sequence. The clock tests use either the
 * system time or an installed fake desktop.
 */
#include <ctime>

#include "desktop/random.h"
#include "functions/functions_test_util.h"

namespace runvex::functions {
namespace {

using namespace testing;
using expr::testing::ExprTest;

// An argument that is present but holds nothing. The tables test it apart from an empty argument
// list, since a function can tell the two apart by the argument count.
ItemRef Nothing() { return nullptr; }

// One row: the function's name, its arguments and the result as Describe prints it, kind first, as
// in num 4 or text "ell". The quotes belong to the expected string, and <nothing> stands for a
// call without a result.
struct CallCase {
  const char16_t* function;
  std::vector<ItemRef> args;
  std::string expected;
};

class TextFunctionsTest : public LibraryTest {
 protected:
  // Uses EXPECT rather than ASSERT, so a failing row is reported and the rows after it still run.
  void ExpectCalls(const std::vector<CallCase>& cases) {
    for (const CallCase& c : cases) {
      // All rows fail at the same source line, so the call is spelled out to tell which one it
      // was. The closing bracket is added only in the failure message.
      std::string shown = U8(c.function) + "(";
      for (size_t i = 0; i < c.args.size(); ++i) shown += (i ? ", " : "") + Shown(c.args[i]);
      EXPECT_EQ(Describe(Call(c.function, c.args)), c.expected) << shown << ")";
    }
  }
};

// Positions count from 0. For SubString a length of 0 or less means the rest of the text, a
// negative start acts as 0, and fractions are cut off: 1.9 and 2.9 become 1 and 2, giving "el". A
// search that cannot succeed gives -1, also for an empty needle or a missing argument.
// StringLength counts UTF-16 units, so one character outside the basic plane counts 2.
TEST_F(TextFunctionsTest, CuttingAndSearching) {
  ExpectCalls({
      {u"SubString", {Text(u"Hello"), Num(1), Num(3)}, "text \"ell\""},
      {u"SubString", {Text(u"Hello"), Num(1), Num(0)}, "text \"ello\""},
      {u"SubString", {Text(u"Hello"), Num(1), Num(-2)}, "text \"ello\""},
      {u"SubString", {Text(u"Hello"), Num(3), Num(99)}, "text \"lo\""},
      {u"SubString", {Text(u"Hello"), Num(-3), Num(2)}, "text \"He\""},
      {u"SubString", {Text(u"Hello"), Num(9), Num(2)}, "text \"\""},
      {u"SubString", {Text(u"Hello"), Num(5), Num(1)}, "text \"\""},
      {u"SubString", {Text(u"Hello"), Num(1.9), Num(2.9)}, "text \"el\""},
      {u"SubString", {Num(12345), Num(1), Num(2)}, "text \"23\""},
      {u"SubString", {Text(u"Hello"), Num(1)}, "text \"\""},
      {u"FindSubString", {Text(u"abcabc"), Text(u"bc"), Num(2)}, "num 4"},
      {u"FindSubString", {Text(u"abcabc"), Text(u"bc"), Num(-5)}, "num 1"},
      {u"FindSubString", {Text(u"abcabc"), Text(u"bc"), Num(7)}, "num -1"},
      {u"FindSubString", {Text(u"abcabc"), Text(u"bc"), Num(6)}, "num -1"},
      {u"FindSubString", {Text(u"abcabc"), Text(u""), Num(0)}, "num -1"},
      {u"FindSubString", {Text(u""), Text(u"a"), Num(0)}, "num -1"},
      {u"FindSubString", {Text(u"abcabc"), Text(u"x"), Num(0)}, "num -1"},
      {u"FindSubString", {Text(u"abcabc"), Text(u"bc")}, "num -1"},
      {u"ReverseFindSubString", {Text(u"abcabc"), Text(u"bc")}, "num 4"},
      {u"ReverseFindSubString", {Text(u"abcab"), Text(u"ab")}, "num 3"},
      {u"ReverseFindSubString", {Text(u"aaa"), Text(u"aa")}, "num 1"},
      {u"ReverseFindSubString", {Text(u"abc"), Text(u"x")}, "num -1"},
      {u"ReverseFindSubString", {Text(u"abc"), Text(u"")}, "num -1"},
      {u"ReverseFindSubString", {Text(u"abc")}, "num -1"},
      {u"StringLength", {Text(u"h\u00e9llo")}, "num 5"},
      {u"StringLength", {Text(u"\U0001F600")}, "num 2"},
      {u"StringLength", {Num(12.5)}, "num 4"},
      {u"StringLength", {Nothing()}, "num 0"},
      {u"StringLength", {}, "num 0"},
  });
}

// Only ASCII letters change case. NumberToChar keeps the low 16 bits: 65601 is 65536 + 65 and
// -65471 is -65536 + 65, so both give "A". 65536 itself wraps to unit 0 and gives an empty text,
// while a plain 0 gives nothing, so the two cases must stay distinct.
TEST_F(TextFunctionsTest, CaseAndCharacters) {
  ExpectCalls({
      {u"Uppercase", {Text(u"stra\u00dfe 1 \u00e4")}, "text \"STRA\u00dfE 1 \u00e4\""},
      {u"Lowercase", {Text(u"AbC \u00c4Z@[")}, "text \"abc \u00c4z@[\""},
      {u"Uppercase", {}, "<nothing>"},
      {u"Lowercase", {}, "<nothing>"},
      {u"CharToNumber", {Text(u"A")}, "num 65"},
      {u"CharToNumber", {Text(u"\u20acx")}, "num 8364"},
      {u"CharToNumber", {Text(u"")}, "num 0"},
      {u"CharToNumber", {}, "num 0"},
      {u"NumberToChar", {Num(65)}, "text \"A\""},
      {u"NumberToChar", {Num(65.9)}, "text \"A\""},
      {u"NumberToChar", {Num(65601)}, "text \"A\""},
      {u"NumberToChar", {Num(-65471)}, "text \"A\""},
      {u"NumberToChar", {Num(65536)}, "text \"\""},
      {u"NumberToChar", {Num(0)}, "<nothing>"},
      {u"NumberToChar", {Text(u"abc")}, "<nothing>"},
      {u"NumberToChar", {}, "<nothing>"},
      {u"VariableToString", {Num(1.5)}, "text \"1.5\""},
      {u"VariableToString", {Bool(true)}, "text \"True\""},
      {u"VariableToString", {Date(1709334000)}, "text \"2024-03-02 00:00:00\""},
      {u"VariableToString", {Text(u"a long text of more than twenty units")},
       "text \"a long text of more than twenty units\""},
      {u"VariableToString", {Nothing()}, "text \"\""},
      {u"VariableToString", {}, "text \"\""},
  });
}

// Base 10 reads a decimal number with fraction and exponent and stops at the first character that
// does not fit. The other bases give unsigned 32-bit values: "-5" in base 8 is 4294967296 - 5 =
// 4294967291, and a value too large stays at 4294967295 whatever its sign. In base 2, "1021" ends
// before the 2 and gives 2. Base 1, a negative base and a missing base give 0.
TEST_F(TextFunctionsTest, StringToNumber) {
  ExpectCalls({
      {u"StringToNumber", {Text(u"1F"), Num(16)}, "num 31"},
      {u"StringToNumber", {Text(u"0x1F"), Num(16)}, "num 31"},
      {u"StringToNumber", {Text(u" \t+ff"), Num(16)}, "num 255"},
      {u"StringToNumber", {Text(u"0x"), Num(16)}, "num 0"},
      {u"StringToNumber", {Text(u"12.5e1"), Num(10)}, "num 125"},
      {u"StringToNumber", {Text(u"  -12.5kg"), Num(10)}, "num -12.5"},
      {u"StringToNumber", {Text(u"abc"), Num(10)}, "num 0"},
      {u"StringToNumber", {Text(u"-1"), Num(16)}, "num 4294967295"},
      {u"StringToNumber", {Text(u"-5"), Num(8)}, "num 4294967291"},
      {u"StringToNumber", {Text(u"FFFFFFFF"), Num(16)}, "num 4294967295"},
      {u"StringToNumber", {Text(u"100000000"), Num(16)}, "num 4294967295"},
      {u"StringToNumber", {Text(u"-100000000"), Num(16)}, "num 4294967295"},
      {u"StringToNumber", {Text(u"1021"), Num(2)}, "num 2"},
      {u"StringToNumber", {Text(u"z"), Num(36)}, "num 35"},
      {u"StringToNumber", {Text(u"Z!"), Num(1000)}, "num 35"},
      {u"StringToNumber", {Text(u"\uff11"), Num(16)}, "num 0"},
      {u"StringToNumber", {Text(u"7"), Num(1)}, "num 0"},
      {u"StringToNumber", {Text(u"7"), Num(-16)}, "num 0"},
      {u"StringToNumber", {Text(u""), Num(16)}, "num 0"},
      {u"StringToNumber", {Text(u"12")}, "num 0"},
  });
}

TEST_F(TextFunctionsTest, StringToNumberBase36ReadsTheWholeHexPrefix) {
  // Only base 16 skips "0x": in base 36 'x' is the digit 33.
  double expected = ((0.0 * 36 + 33) * 36 + 1) * 36 + 15;
  // Both sides are 42819: 33 * 36 + 1 = 1189, then 1189 * 36 + 15.
  EXPECT_EQ(NumberOf(Call(u"StringToNumber", {Text(u"0x1F"), Num(36)}).get()), expected);
}

TEST_F(TextFunctionsTest, RandomNumberDrawsFromTheRange) {
  desktop::SeedRandom(42);
  // Takes the raw draw that the call below will see once the seed is set again.
  uint32_t r = desktop::Random32();
  desktop::SeedRandom(42);
  // Both ends belong to the range, so 1 to 6 has six values and the remainder is added to the
  // lowest.
  EXPECT_EQ(Describe(Call(u"RandomNumber", {Num(1), Num(6)})), "num " + std::to_string(1 + r % 6));

  // The whole 32-bit range: the draw itself, offset from the lowest value.
  desktop::SeedRandom(42);
  // This range has 2^32 values, a count that does not fit in 32 bits, so no remainder is taken. A
  // draw of 0 gives -2147483648 and a draw of 0xFFFFFFFF wraps round to 2147483647.
  EXPECT_EQ(NumberOf(Call(u"RandomNumber", {Num(-2147483648.0), Num(2147483647.0)}).get()),
            static_cast<int32_t>(r + 0x80000000u));

  // An empty or single-value range draws nothing: the sequence goes on where it was.
  desktop::SeedRandom(7);
  int32_t first = desktop::NextRandom();
  desktop::SeedRandom(7);
  ExpectCalls({
      {u"RandomNumber", {Num(5), Num(5)}, "num 5"},
      {u"RandomNumber", {Num(9), Num(3)}, "num 0"},
      {u"RandomNumber", {Num(9)}, "num 0"},
  });
  // Still the first number after seed 7, which shows that none of the three calls moved the
  // generator.
  EXPECT_EQ(desktop::NextRandom(), first);
}

// The range holds 3000000001 values, more than a signed 32-bit integer can count, so a width
// computed in that type would overflow and could put results outside the limits.
TEST_F(TextFunctionsTest, RandomNumberStaysInsideWideRanges) {
  desktop::SeedRandom(1);
  for (int i = 0; i < 200; ++i) {
    double v = NumberOf(Call(u"RandomNumber", {Num(-1000000000), Num(2000000000)}).get());
    ASSERT_GE(v, -1000000000);
    ASSERT_LE(v, 2000000000);
  }
}

TEST_F(TextFunctionsTest, RandomString) {
  desktop::SeedRandom(3);
  std::u16string expected;
  // One draw per character, left to right, reduced by the alphabet's length. A different order or
  // number of draws would change the text.
  for (int i = 0; i < 6; ++i) expected += u"xyz"[desktop::NextRandom() % 3];
  desktop::SeedRandom(3);
  EXPECT_EQ(Describe(Call(u"RandomString", {Num(6), Text(u"xyz")})), "text \"" + U8(expected) + "\"");

  // 26 capitals, 26 small letters and 10 digits make the 62 below. An empty alphabet argument
  // selects this one, and the order matters because the draw is an index into it.
  const std::u16string kDefault = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  desktop::SeedRandom(3);
  expected.clear();
  for (int i = 0; i < 40; ++i) expected += kDefault[desktop::NextRandom() % 62];
  desktop::SeedRandom(3);
  EXPECT_EQ(Describe(Call(u"RandomString", {Num(40), Text(u"")})), "text \"" + U8(expected) + "\"");

  // A count of 0 or less gives nothing, but a missing alphabet gives the number 0.
  ExpectCalls({
      {u"RandomString", {Num(0), Text(u"ab")}, "<nothing>"},
      {u"RandomString", {Num(-3), Text(u"ab")}, "<nothing>"},
      {u"RandomString", {Num(1)}, "num 0"},
      // Far beyond any sensible text: nothing rather than gigabytes.
      {u"RandomString", {Num(2000000000), Text(u"ab")}, "<nothing>"},
  });
}

// A date is read year first with dashes or month first with slashes, and without a time it means
// midnight. A day past the month's end rolls over: February 2024 has 29 days, so the 31st becomes
// 2 March. Month 31, hour 25 and the year 1899 are refused. In the getter rows, 3723 seconds past
// local midnight is 01:02:03.
TEST_F(TextFunctionsTest, DateTimes) {
  ExpectCalls({
      {u"StringToDateTime", {Text(u"2024-01-31")}, "date 2024-01-31 00:00:00"},
      {u"StringToDateTime", {Text(u"2024-02-31 10:20:30")}, "date 2024-03-02 10:20:30"},
      {u"StringToDateTime", {Text(u"01/31/2024 13:14:15")}, "date 2024-01-31 13:14:15"},
      {u"StringToDateTime", {Text(u"31/01/2024")}, "<nothing>"},
      {u"StringToDateTime", {Text(u"1899-12-31")}, "<nothing>"},
      {u"StringToDateTime", {Text(u"2024-01-31 25:00:00")}, "<nothing>"},
      {u"StringToDateTime", {Text(u"yesterday")}, "<nothing>"},
      {u"StringToDateTime", {Text(u"")}, "<nothing>"},
      {u"StringToDateTime", {}, "<nothing>"},
      {u"DateTimeGetYear", {Text(u"2024-05-06 07:08:09")}, "num 2024"},
      {u"DateTimeGetMonth", {Text(u"2024-05-06 07:08:09")}, "num 5"},
      {u"DateTimeGetDay", {Text(u"2024-05-06 07:08:09")}, "num 6"},
      {u"DateTimeGetHour", {Text(u"2024-05-06 07:08:09")}, "num 7"},
      {u"DateTimeGetMinute", {Text(u"2024-05-06 07:08:09")}, "num 8"},
      {u"DateTimeGetSecond", {Text(u"2024-05-06 07:08:09")}, "num 9"},
      // Fields read from a text are not checked.
      {u"DateTimeGetMonth", {Text(u"2024-13-45")}, "num 13"},
      // 2024-03-02 00:00:00 in the zone of the test (UTC+1).
      {u"DateTimeGetYear", {Date(1709334000)}, "num 2024"},
      {u"DateTimeGetMonth", {Date(1709334000)}, "num 3"},
      {u"DateTimeGetDay", {Date(1709334000)}, "num 2"},
      {u"DateTimeGetHour", {Date(1709334000 + 3723)}, "num 1"},
      {u"DateTimeGetMinute", {Date(1709334000 + 3723)}, "num 2"},
      {u"DateTimeGetSecond", {Date(1709334000 + 3723)}, "num 3"},
      {u"DateTimeGetYear", {Num(2024)}, "<nothing>"},
      {u"DateTimeGetYear", {Nothing()}, "<nothing>"},
      {u"DateTimeGetYear", {}, "<nothing>"},
  });
  // Summer time: 1 July 12:00 local is 10:00 UTC.
  ItemRef summer = Call(u"StringToDateTime", {Text(u"2024-07-01 12:00:00")});
  ASSERT_TRUE(summer);
  EXPECT_EQ(static_cast<expr::ExprItem_DateTime*>(summer.get())->seconds(), 1719828000);
}

TEST_F(TextFunctionsTest, CurrentDateTimeWithoutADesktopIsTheSystemClock) {
  // The clock is read on both sides of the call, so the result is bounded without having to be
  // predicted. Equal values pass, as all three readings may fall in the same second.
  int64_t before = std::time(nullptr);
  ItemRef now = Call(u"GetCurrentDateTime");
  int64_t after = std::time(nullptr);
  // The kind is tested before the unchecked cast on the next line, and the pointer before the
  // kind.
  ASSERT_TRUE(now && now->kind() == expr::kKindDateTime);
  int32_t seconds = static_cast<expr::ExprItem_DateTime*>(now.get())->seconds();
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
}

TEST_F(TextFunctionsTest, CurrentDateTimeComesFromTheDesktop) {
  // Declared before the installation and so destroyed after it: the desktop outlives the object
  // that holds its address.
  FakeDesktop desktop;
  desktop.now = 1709334000 + 59;
  base::Installation<&platform::SetCurrent> installed(&desktop);
  EXPECT_EQ(Describe(Call(u"GetCurrentDateTime")), "date 2024-03-02 00:00:59");
  EXPECT_GT(desktop.local_time_calls, 0);
}

}  // namespace
}  // namespace runvex::functions
