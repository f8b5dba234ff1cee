/*
 * Pins down the edge cases of the base helpers: printf-style formatting, number scanning, text
 * conversion and reference counting. Many tests are tables of inputs and expected results run
 * through one function, so a new case is usually a new row. The expected values fix limits and
 * rounding as well as ordinary results, and changing a bound in the code means changing its row
 * here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/format.h"
#include "base/scan.h"
#include "base/text.h"
#include "base/vobj.h"

namespace runvex::base {
namespace {

TEST(Format, PrintfConversions) {
  struct Case { std::u16string fmt; std::u16string want; } cases[] = {
      {u"%d", u"-42"}, {u"%02d", u"07"}, {u"%X", u"FF"}, {u"%I64d", u"12345678901"},
      {u"%f", u"0.333333"}, {u"[%s]", u"[abc]"}, {u"%c", u"A"}, {u"100%%", u"100%"},
  };
  // The rows need arguments of different types and counts, so they are picked by index, and the
  // order of the table must match these calls.
  EXPECT_EQ(Format(cases[0].fmt, {-42}), cases[0].want);
  EXPECT_EQ(Format(cases[1].fmt, {7}), cases[1].want);
  EXPECT_EQ(Format(cases[2].fmt, {255}), cases[2].want);
  EXPECT_EQ(Format(cases[3].fmt, {12345678901LL}), cases[3].want);
  EXPECT_EQ(Format(cases[4].fmt, {1.0 / 3}), cases[4].want);
  EXPECT_EQ(Format(cases[5].fmt, {u"abc"}), cases[5].want);
  EXPECT_EQ(Format(cases[6].fmt, {65}), cases[6].want);
  EXPECT_EQ(Format(cases[7].fmt, {}), cases[7].want);
  EXPECT_EQ(Format(u"%d-%02d-%02d %02d:%02d:%02d", {2024, 1, 31, 8, 0, 5}), u"2024-01-31 08:00:05");
  // The value arrives as the positive 64-bit number 4294967295; without a 64-bit modifier the low
  // 32 bits are printed, which here are all of it.
  EXPECT_EQ(Format(u"[0x%X]", {static_cast<int64_t>(0xFFFFFFFFu)}), u"[0xFFFFFFFF]");
  EXPECT_EQ(Format(u"%d", {}), u"0");  // a missing argument prints as 0
  // 2.25 is exact in binary and lies midway between 2.2 and 2.3, so it rounds to the even digit;
  // two blanks then fill the width of 5.
  EXPECT_EQ(Format(u"%5.1f|%-4d|", {2.25, 3}), u"  2.2|3   |");
}

// Conversions pushed past their ranges still print what printf prints, from initialised text.
TEST(Format, LargeValuesAndStarArgumentsStayBounded) {
  std::u16string fixed = Format(u"%.400f", {1e308});
  // 1e308 has 309 integer digits; with the point and 400 decimals the text is 710 characters long.
  EXPECT_EQ(fixed.size(), 309u + 1 + 400);
  EXPECT_EQ(fixed.find(u'e'), std::u16string::npos);
  EXPECT_EQ(fixed.substr(0, 6), u"100000");
  // A star precision or width is bounded as a written one is.
  EXPECT_EQ(Format(u"%.*f", {1000000, 1.0}), u"1." + std::u16string(400, u'0'));
  // The width of 1 << 30 is held to 4096 and, in the next check, the precision to 400, where the 5
  // is preceded by 399 zeros.
  EXPECT_EQ(Format(u"%*d", {1 << 30, 5}).size(), 4096u);
  EXPECT_EQ(Format(u"%.*d", {1 << 30, 5}).size(), 400u);
  // Doubles beyond the integer range print the conversion's indefinite value.
  EXPECT_EQ(Format(u"%I64d|%I64d|%d", {std::nan(""), -1e300, 1e300}), u"-9223372036854775808|-9223372036854775808|0");
  // Truncation goes toward zero, so the result is -2 and not the floor, -3.
  EXPECT_EQ(Format(u"%d", {-2.9}), u"-2");
}

TEST(Format, NumberToText) {
  // Six decimals are printed before trailing zeros go, so 1e-7 becomes 0.000000 and then 0, while
  // -1e-7 keeps its sign and ends as -0.
  struct Case { double v; std::u16string want; } cases[] = {
      {10, u"10"}, {1.5, u"1.5"}, {0, u"0"}, {-0.25, u"-0.25"}, {1e-7, u"0"}, {1.0 / 3, u"0.333333"},
      {1e20, u"100000000000000000000"}, {-1e-7, u"-0"},
  };
  for (auto& c : cases) EXPECT_EQ(NumberToText(c.v), c.want) << c.v;
}

TEST(Scan, DoubleGrammar) {
  // The used column counts leading blanks too: " 12.5kg" consumes one blank and four characters, 5
  // in all. An exponent letter without digits is not consumed, so "3e" uses 1.
  struct Case { std::u16string text; bool ok; double v; size_t used; } cases[] = {
      {u"abc", false, 0, 0}, {u" 12.5kg", true, 12.5, 5}, {u"1e3", true, 1000, 3}, {u"-.5", true, -0.5, 3},
      {u"+7", true, 7, 2}, {u"3e", true, 3, 1}, {u"3e+x", true, 3, 1}, {u".", false, 0, 0}, {u"\t\n 4", true, 4, 4},
      {u"1e999", true, HUGE_VAL, 5},
      // Out of range: the order of magnitude, not the exponent's sign alone, tells overflow from
      // underflow, and an exponent with many leading zeros keeps its value.
      {u"0." + std::u16string(400, u'0') + u"1", true, 0, 403},
      {u"-" + std::u16string(400, u'1') + u"e-10", true, -HUGE_VAL, 405},
      {u"1e000000000000005", true, 1e5, 17},
      {u"-25e-0000000000001", true, -2.5, 18},
      {u"1e99999999999999999999", true, HUGE_VAL, 22},
  };
  for (auto& c : cases) {
    size_t used = 0;
    auto v = ScanDouble(c.text, &used);
    ASSERT_EQ(v.has_value(), c.ok) << std::string(c.text.begin(), c.text.end());
    // For a failed scan only the missing result is checked; the used column of those rows is not
    // compared.
    if (c.ok) {
      EXPECT_EQ(*v, c.v);
      EXPECT_EQ(used, c.used);
    }
  }
}

TEST(Scan, IntGrammar) {
  EXPECT_EQ(ScanInt(u" -12x").value(), -12);
  EXPECT_FALSE(ScanInt(u"x1"));
  // 4294967297 is 2^32 + 1, so the low 32 bits hold 1.
  EXPECT_EQ(ScanInt(u"4294967297").value(), 1);  // wraps to 32 bits
}

TEST(Text, Utf8RoundTripAndCase) {
  // The four characters take one, two, three and four bytes in UTF-8, and the last is a surrogate
  // pair in UTF-16.
  std::u16string s = u"a\u00e9\u20ac\U0001F600";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(s)), s);
  // The byte 0xFF cannot occur in valid UTF-8 and turns into the replacement character.
  EXPECT_EQ(Utf8ToUtf16("\xff"), u"\ufffd");
  EXPECT_EQ(ToLowerAscii(u"C:\\Dir\\\u00c9.Txt"), u"c:\\dir\\\u00c9.txt");
  EXPECT_TRUE(EqualsNoCase(u"Script.RVX", u"script.rvx"));
  // The comparison folds the accented letter, which ToLowerAscii above leaves alone.
  EXPECT_TRUE(EqualsNoCase(u"\u00c9t\u00c9", u"\u00e9t\u00e9"));
  EXPECT_FALSE(EqualsNoCase(u"abc", u"abd"));
  EXPECT_EQ(ReplaceAll(u"a\r\nb\r\n", u"\r\n", u" "), u"a b ");
}

TEST(Text, AppendDecimalKeepsWhatIsThereAndReachesBothEnds) {
  struct Case {
    int32_t v;
    std::u16string want;
  };
  // INT32_MIN is the hard row: its magnitude does not fit in an int32_t, so plain negation would
  // overflow.
  const Case cases[] = {
      {0, u"x0"}, {7, u"x7"}, {-1, u"x-1"}, {1000, u"x1000"},
      {INT32_MAX, u"x2147483647"}, {INT32_MIN, u"x-2147483648"},
  };
  for (const Case& c : cases) {
    std::u16string out = u"x";
    AppendDecimal(out, c.v);
    EXPECT_EQ(out, c.want) << c.v;
  }
}

// The count lives outside the object, so it can still be read after the destructor has run.
struct Counted : VObj {
  explicit Counted(int* deaths) : deaths_(deaths) {}
  ~Counted() override { ++*deaths_; }
  int* deaths_;
};

// Stored texts: UTF-16LE units up to the first zero unit or the end; an odd last byte is no unit.
TEST(Text, Utf16LeBytesEndAtTheFirstZeroUnit) {
  // Rows whose bytes hold zeros pass an explicit length, because a string built from the bare
  // literal would stop at the first zero.
  struct Case {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"", u""},
      {std::string("a", 1), u""},
      {std::string("a\0", 2), u"a"},
      {std::string("a\0b", 3), u"a"},
      {std::string("a\0\0\0b\0", 6), u"a"},
      {std::string("\0a", 2), u"\u6100"},  // a zero byte is not a zero unit
      {std::string("\xE9\0\x3D\xD8\x00\xDE", 6), u"\u00E9\U0001F600"},
      {std::string(2000, 'x'), std::u16string(1000, u'\u7878')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FromUtf16LeBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.text)
        << c.bytes.size();
  }
}

TEST(Text, FileStemCutsFolderAndExtension) {
  struct Case {
    std::u16string path, stem;
  };
  // Both kinds of slash end a folder, and only the last dot after it starts the extension, so
  // "my.daily.job" keeps "my.daily".
  const Case cases[] = {
      {u"C:\\Tools\\job.exe", u"job"},
      {u"/opt/players/job.exe", u"job"},
      {u"/opt/runvex/bin/player", u"player"},
      {u"/opt/my.tools/player", u"player"},  // a dot in a folder is no extension
      {u"/opt/a.b/orders", u"orders"},
      {u"/opt/players/my.daily.job", u"my.daily"},
      {u"archive.tar.gz", u"archive.tar"},
      {u"orders", u"orders"},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(FileStem(c.path), c.stem) << Utf16ToUtf8(c.path);
}

TEST(VObj, RefCountingDestroysOnLastRelease) {
  int deaths = 0;
  {
    // MakeRef gives an object already counted once, for the reference it returns.
    Ref<Counted> a = MakeRef<Counted>(&deaths);
    EXPECT_EQ(a->ref_count(), 1);
    Ref<Counted> b = a;
    EXPECT_EQ(a->ref_count(), 2);
    b.reset(a.get());  // same object: no change
    EXPECT_EQ(a->ref_count(), 2);
    // This brings the count back to 1; the object dies when a leaves the block, while deaths is
    // still alive to be written.
    b = nullptr;
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 1);
}

}  // namespace
}  // namespace runvex::base
