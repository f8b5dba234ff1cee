/*
 * Builds small operator trees, evaluates them and checks what comes out, including the cases where
 * an operand evaluates to nothing. The table holds most cases: each row makes its two operands, Op
 * joins them under a code, and Result turns the value into a string of kind and display text. Some
 * later tests look at the value itself instead: whether it is the same object, how long its text
 * is, or which seconds a date holds.
 */
#include "expr/expr_test_util.h"

namespace runvex::expr::testing {
namespace {

class Operators : public ExprTest {
 protected:
  // Evaluates a tree and describes the result as kind and display text.
  std::string Result(const ItemRef& tree) {
    ItemRef v = ValueOf(tree.get());
    // A null value gets its own word, so a row can tell no result from the number 0 or an empty
    // text.
    if (!v) return "nothing";
    const char* kind = v->kind() == kKindNum ? "num" : v->kind() == kKindText ? "text"
                     : v->kind() == kKindDateTime ? "date" : "other";
    return std::string(kind) + " " + U8(v->DisplayText());
  }
};

// Operands are functions rather than items, so each row builds its own when it runs. Only lambdas
// without captures convert to these pointers.
struct Case {
  const char* what;
  int32_t code;
  ItemRef (*left)();
  ItemRef (*right)();
  const char* result;
};

// Stands for an absent operand: no test here stores a variable of this name, so the operator
// receives null for it.
ItemRef Missing() { return Var(u"missing"); }

TEST_F(Operators, Table) {
  // Ordering compares numbers even for two texts, so "2" < "10" holds although "10" sorts first as
  // text. Dates all read as the same number there: < and > both give 0, <= and >= both give 1. For
  // the same reason date + date adds zero days.
  const Case cases[] = {
      {"7 / 0", kOpDiv, [] { return Num(7); }, [] { return Num(0); }, "num 0"},
      {"0 / 0", kOpDiv, [] { return Num(0); }, [] { return Num(0); }, "num 0"},
      {"abc / 2", kOpDiv, [] { return Text(u"abc"); }, [] { return Num(2); }, "num 0"},
      {"1 / text 0.5", kOpDiv, [] { return Num(1); }, [] { return Text(u"0.5"); }, "num 2"},
      {"missing / 2", kOpDiv, Missing, [] { return Num(2); }, "num 0"},
      {"2 / missing", kOpDiv, [] { return Num(2); }, Missing, "num 0"},
      {"text 10 + 5", kOpAdd, [] { return Text(u"10"); }, [] { return Num(5); }, "text \"105\""},
      {"10 + text 5", kOpAdd, [] { return Num(10); }, [] { return Text(u"5"); }, "text \"105\""},
      {"10 + 5", kOpAdd, [] { return Num(10); }, [] { return Num(5); }, "num 15"},
      {"true + true", kOpAdd, [] { return Bool(true); }, [] { return Bool(true); }, "num 2"},
      {"x + true", kOpAdd, [] { return Text(u"x"); }, [] { return Bool(true); }, "text \"xTrue\""},
      {"missing + 1", kOpAdd, Missing, [] { return Num(1); }, "num 1"},
      {"a + missing", kOpAdd, [] { return Text(u"a"); }, Missing, "text \"a\""},
      {"missing + missing", kOpAdd, Missing, Missing, "nothing"},
      {"date + 1.9", kOpAdd, [] { return Date(0); }, [] { return Num(1.9); }, "date 1970-01-02 00:00:00"},
      {"date + -1.9", kOpAdd, [] { return Date(86400 * 3); }, [] { return Num(-1.9); }, "date 1970-01-03 00:00:00"},
      {"date + text 3", kOpAdd, [] { return Date(0); }, [] { return Text(u"3"); }, "date 1970-01-04 00:00:00"},
      {"date + date", kOpAdd, [] { return Date(5); }, [] { return Date(86400); }, "date 1970-01-01 00:00:05"},
      {"1 + date", kOpAdd, [] { return Num(1); }, [] { return Date(0); }, "text \"11970-01-01 00:00:00\""},
      {"6 * text 2x", kOpMul, [] { return Num(6); }, [] { return Text(u"2x"); }, "num 12"},
      {"5 - missing", kOpSub, [] { return Num(5); }, Missing, "num 5"},
      {"abc == ABC", kOpEqual, [] { return Text(u"abc"); }, [] { return Text(u"ABC"); }, "num 0"},
      {"abc != ABC", kOpNotEqual, [] { return Text(u"abc"); }, [] { return Text(u"ABC"); }, "num 1"},
      {"5 == text 5.0", kOpEqual, [] { return Num(5); }, [] { return Text(u"5.0"); }, "num 1"},
      {"text 5.0 == 5", kOpEqual, [] { return Text(u"5.0"); }, [] { return Num(5); }, "num 0"},
      {"true == 1", kOpEqual, [] { return Bool(true); }, [] { return Num(1); }, "num 1"},
      {"missing == empty", kOpEqual, Missing, [] { return Text(u""); }, "num 1"},
      {"missing == 0", kOpEqual, Missing, [] { return Num(0); }, "num 1"},
      {"missing == text 0", kOpEqual, Missing, [] { return Text(u"0"); }, "num 0"},
      {"missing == missing", kOpEqual, Missing, Missing, "num 1"},
      {"dates printing alike", kOpEqual, [] { return Date(60); }, [] { return Date(60); }, "num 1"},
      {"2 < 10", kOpLess, [] { return Num(2); }, [] { return Num(10); }, "num 1"},
      {"text 2 < text 10", kOpLess, [] { return Text(u"2"); }, [] { return Text(u"10"); }, "num 1"},
      {"3 > 2", kOpGreater, [] { return Num(3); }, [] { return Num(2); }, "num 1"},
      {"date < date", kOpLess, [] { return Date(1); }, [] { return Date(2); }, "num 0"},
      {"date > date", kOpGreater, [] { return Date(2); }, [] { return Date(1); }, "num 0"},
      {"date <= date", kOpLessEqual, [] { return Date(2); }, [] { return Date(1); }, "num 1"},
      {"date >= date", kOpGreaterEqual, [] { return Date(1); }, [] { return Date(2); }, "num 1"},
      {"unlisted code", 99, [] { return Num(1); }, [] { return Num(2); }, "nothing"},
  };
  for (const auto& c : cases) EXPECT_EQ(Result(Op(c.code, c.left(), c.right())), c.result) << c.what;
}

// Arrays are compared through their texts, so this holds only while an array's text identifies the
// object and not its contents: both arrays here are empty and must still differ.
TEST_F(Operators, ArraysEqualOnlyThemselves) {
  StoreVariable(u"$a", MakeRef<AnyArray>());
  StoreVariable(u"$b", MakeRef<AnyArray>());
  EXPECT_EQ(Result(Op(kOpEqual, Var(u"a"), Var(u"a"))), "num 1");
  EXPECT_EQ(Result(Op(kOpEqual, Var(u"a"), Var(u"b"))), "num 0");
}

TEST_F(Operators, PlusPassesAnOperandThroughShared) {
  ItemRef text = Text(u"kept");
  StoreVariable(u"$t", text);
  ItemRef v = Op(kOpAdd, Var(u"missing"), Var(u"t"))->Evaluate();
  // Compares pointers, because a copy with the same text would also read "kept" but would not be
  // the shared item.
  EXPECT_EQ(v.get(), text.get());
}

// A text doubled in a loop reaches any memory's end within some thirty steps: `+` builds no
// text past kMaxTextLength and gives nothing instead.
TEST_F(Operators, PlusBuildsNoTextPastTheLimit) {
  // The two halves add up to exactly the limit, which needs kMaxTextLength to be even. A text of
  // that length is still allowed.
  StoreVariable(u"$half", Text(std::u16string(kMaxTextLength / 2, u'a')));
  ItemRef full = Op(kOpAdd, Var(u"half"), Var(u"half"))->Evaluate();
  ASSERT_TRUE(full);
  EXPECT_EQ(full->TextValue().size(), kMaxTextLength);
  StoreVariable(u"$full", full);
  EXPECT_FALSE(Op(kOpAdd, Var(u"full"), Text(u"b"))->Evaluate());
  // The number is joined as the text "1", so this sum is one unit too long as well, now with the
  // long text on the right.
  EXPECT_FALSE(Op(kOpAdd, Num(1), Var(u"full"))->Evaluate());
}

TEST_F(Operators, NaNFollowsIeee) {
  double nan = std::nan("");
  EXPECT_EQ(Result(Op(kOpLess, Num(nan), Num(1))), "num 0");
  // Shows that >= cannot be computed as the negation of <, since both are false for NaN.
  EXPECT_EQ(Result(Op(kOpGreaterEqual, Num(nan), Num(1))), "num 0");
  EXPECT_EQ(Result(Op(kOpEqual, Num(nan), Num(nan))), "num 0");
  EXPECT_EQ(Result(Op(kOpNotEqual, Num(nan), Num(nan))), "num 1");
}

TEST_F(Operators, DateArithmeticWrapsIn32Bits) {
  // 24856 days pass the 32-bit range; the sum wraps instead of misbehaving.
  ItemRef v = Op(kOpAdd, Date(0x7FFFFFFF), Num(1))->Evaluate();
  // The sum 2147570047 is past the largest int32_t, so the date lands at 2147570047 - 4294967296 =
  // -2147397249.
  EXPECT_EQ(static_cast<ExprItem_DateTime*>(v.get())->seconds(), static_cast<int32_t>(0x7FFFFFFFu + 86400u));
  ItemRef huge = Op(kOpAdd, Date(10), Num(1e300))->Evaluate();
  // Passes for a day count of 0 and also for 0x80000000, because the latter times 86400 wraps to
  // 0. It therefore does not tell which of them TruncToInt32 returns.
  EXPECT_EQ(static_cast<ExprItem_DateTime*>(huge.get())->seconds(), 10);
}

}  // namespace
}  // namespace runvex::expr::testing
