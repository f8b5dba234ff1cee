// Expression text: display texts read back as trees that display the same, every node kind
// written and read back to the same stored form, and texts that are not expressions refused
// at the right place.
#include "expr/expr_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "expr/expr_test_util.h"
#include "platform/services.h"

namespace runvex::expr::testing {
namespace {

Value_Obj** RUNVEX_CALL NoResult(Value_Obj** result, int32_t, Value_Obj**) { return result; }
FunctionDesc g_value = {u"Value", NoResult, kKindNum, 0, {}, nullptr};
FunctionDesc g_action = {u"Action", NoResult, 0, 0, {}, nullptr};
FunctionDesc* g_functions[] = {&g_value, &g_action};
FunctionModule g_module = {51, 2, g_functions, nullptr, nullptr, nullptr, nullptr, {}};

class ExprText : public ExprTest {
 protected:
  void SetUp() override {
    RegisterModule(&g_module, u"");
    RegisterModule(&g_module, u"My.Tools");
  }
  ItemRef Parse(std::u16string_view text) {
    ExprTextError error;
    bool ok = false;
    ItemRef tree = ParseExprText(text, error, ok);
    EXPECT_TRUE(ok) << U8(text) << ": at " << error.offset << ": " << error.message;
    return tree;
  }
  static ItemRef Call(std::u16string_view name, std::vector<ItemRef> args = {}) {
    return MakeRef<ExprItem_Fun>(name, std::move(args));
  }
  static ItemRef Br(ItemRef inner) { return MakeRef<ExprItem_Brackets>(std::move(inner)); }
};

// Texts the display shows for some tree: each reads as a tree that shows as the same text, and
// since it shows exactly, its exact text is that text too.
TEST_F(ExprText, DisplayTextsReadBackAsTreesThatShowTheSame) {
  const char16_t* cases[] = {
      u"1 + (2 * 3)",
      u"(1 + 2) * 3",
      u"((1 + 2)) * 3",
      u"(((4 / 2))) - 1",
      u"(1 + 2)",
      u"((5))",
      u"$a + 1",
      u"$(my value) >= @reps",
      u"#runs != -2.5",
      u"1 - -5",
      u"Set $a = 5",
      u"Set $a = (1 + 2) * $b",
      u"Add 1 to #runs",
      u"Add \"x\" + $s to $(a b)",
      u"Remove @reps",
      u"Call Action(1, \"x\")",
      u"Value($a, 2.5) < 3",
      u"My.Tools.Value() == Empty",
      u"Call Missing.Function(True, False)",
      u"\"C:\\dir\\file\" + \"line\\r\\nnext\"",
      u"2024-01-31 08:00:00",
      u"[0x1F] == [0x0]",
      u"0.125 <= 1000000",
      u"Value()",
      u"Value((1 + 2), (3))",
  };
  for (const char16_t* text : cases) {
    ItemRef tree = Parse(text);
    ASSERT_TRUE(tree) << U8(text);
    EXPECT_EQ(U8(tree->DisplayText()), U8(text));
    EXPECT_EQ(U8(ExactText(tree.get())), U8(text));
  }
}

// Trees of every node kind, including the ones the display cannot tell apart or shortens:
// written as exact text and read back, they store exactly as before.
TEST_F(ExprText, ExactTextReadsBackToTheSameStoredTree) {
  const double tiny = 1e-7, third = 1.0 / 3, big = 1e300;
  auto statement_in_call = Call(u"Value", {MakeRef<ExprItem_SetVar>(Var(u"$a"), Num(1))});
  const ItemRef cases[] = {
      Num(third),
      Num(tiny),
      Num(-0.0),
      Num(big),
      Num(-std::numeric_limits<double>::infinity()),
      Text(u"a text longer than twenty characters, never shortened"),
      Text(u"quote \" backslash \\ at the end \\"),
      Text(u"\\r is not a line break, \r\n is, and so are \r and \n alone"),
      Text(u"a backslash before a line break \\\n and before a return \\\r"),
      Text(u""),
      Bool(true),
      Date(0),
      Date(-1),
      Var(u"count"),         // stored without its scope character: not what $count reads as
      Var(u"$a)b"),          // a parenthesis in the name
      Var(u"$"),             // the empty name: $()
      Var(u"#runs"),
      Op(kOpAdd, Op(kOpMul, Num(1), Num(2)), Br(Op(kOpSub, Num(3), Num(4)))),
      Op(kOpDiv, Br(Br(Op(kOpAdd, Num(1), Num(2)))), Br(Num(7))),
      Op(kOpEqual, nullptr, Num(1)),  // a missing operand
      Br(nullptr),
      Call(u"Value", {Num(1), nullptr, Text(u"x")}),
      Call(u"odd name (1)", {Num(2)}),
      Call(u""),
      statement_in_call,
      Op(kOpAdd, MakeRef<ExprItem_RemoveVar>(Var(u"$x")), Num(1)),
      MakeRef<ExprItem_SetVar>(Var(u"$a"), nullptr),
      MakeRef<ExprItem_AddValue>(Num(5), Var(u"$t")),  // a target that is not a variable
      MakeRef<ExprItem_RemoveVar>(Var(u"@(a b)")),
      CreateExprItem(kKindArray),
      CreateExprItem(kKindNamedData),
      CreateExprItem(kKindFileFinder),
      CreateExprItem(kKindWorkbook),
  };
  for (const ItemRef& tree : cases) {
    const std::u16string text = ExactText(tree.get());
    ItemRef back = Parse(text);
    ASSERT_TRUE(back) << U8(text);
    EXPECT_EQ(Stored(*back), Stored(*tree)) << U8(text);
    EXPECT_EQ(U8(ExactText(back.get())), U8(text));
  }
}

TEST_F(ExprText, NumbersCarryTheDigitsTheyNeed) {
  EXPECT_EQ(U8(ExactText(Num(12.5).get())), "12.5");
  EXPECT_EQ(U8(ExactText(Num(1.0 / 3).get())), "0.3333333333333333");
  EXPECT_EQ(U8(ExactText(Num(1e-7).get())), "1e-07");
  ItemRef nan = Parse(u"nan");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(nan->NumberValue()));
  // Any spelling of a NaN reads as the one "nan" writes back.
  for (const char16_t* text : {u"1+-nAn", u"1+-naN"}) {
    ItemRef tree = Parse(text);
    ASSERT_TRUE(tree) << U8(text);
    ItemRef back = Parse(ExactText(tree.get()));
    ASSERT_TRUE(back) << U8(text);
    EXPECT_EQ(Stored(*back), Stored(*tree)) << U8(text);
  }
}

TEST_F(ExprText, NothingIsNoTree) {
  ExprTextError error;
  bool ok = false;
  EXPECT_FALSE(ParseExprText(u"Nothing", error, ok));
  EXPECT_TRUE(ok);
}

TEST_F(ExprText, UnknownFunctionsBindAsTheLoaderBindsThem) {
  ItemRef a = Parse(u"Nowhere.Found(1) + Nowhere.Found(2)");
  ASSERT_TRUE(a);
  EXPECT_EQ(U8(a->DisplayText()), "Call Nowhere.Found(1) + Call Nowhere.Found(2)");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(U8(messages_[0]), U8(base::Format(kMissingFunctionMessage, {std::u16string(u"Nowhere.Found")})));
}

// Operators read by precedence where the author leaves parentheses out.
TEST_F(ExprText, PrecedenceWithoutParentheses) {
  EXPECT_EQ(U8(Parse(u"1 + 2 * 3 - 4")->DisplayText()), "(1 + (2 * 3)) - 4");
  EXPECT_EQ(U8(Parse(u"$a+1<=2*$b")->DisplayText()), "($a + 1) <= (2 * $b)");
  EXPECT_EQ(U8(Parse(u"Call Value( 1 ,2 )")->DisplayText()), "Value(1, 2)");
}

TEST_F(ExprText, ErrorsSayWhere) {
  struct Case {
    const char16_t* text;
    size_t offset;
    const char* message_part;
  } cases[] = {
      {u"1 +", 3, "expected a value"},
      {u"(1 + 2", 6, "expected ')'"},
      {u"\"open", 0, "no closing quote"},
      {u"foo + 1", 0, "unknown word 'foo'"},
      {u"Set $a 5", 7, "'='"},
      {u"Add 1 $a", 6, "'to'"},
      {u"1 2", 2, "after the expression"},
      {u"Value(1", 7, "',' or ')'"},
      {u"[0xZZ]", 0, "handle"},
      {u"$", 0, "variable name"},
      {u"1.2.3", 0, "not a number"},
      {u"{99999999999}", 1, "seconds"},
  };
  for (const Case& c : cases) {
    ExprTextError error;
    bool ok = true;
    EXPECT_FALSE(ParseExprText(c.text, error, ok));
    EXPECT_FALSE(ok) << U8(c.text);
    EXPECT_EQ(error.offset, c.offset) << U8(c.text) << ": " << error.message;
    EXPECT_NE(error.message.find(c.message_part), std::string::npos) << U8(c.text) << ": " << error.message;
  }
  // Nesting deep enough to exhaust the stack is refused, not followed.
  std::u16string deep(100000, u'(');
  ExprTextError error;
  bool ok = true;
  EXPECT_FALSE(ParseExprText(deep, error, ok));
  EXPECT_FALSE(ok);
  EXPECT_NE(error.message.find("nested too deeply"), std::string::npos);

  // A chain of operators counts as deep as its tree, written with brackets (as the exact text
  // writes one) or without: a chain the reader takes reads back from its exact text, and one
  // deeper than a tree may be is refused either way.
  auto chain = [](int operators) {
    std::u16string text = u"1";
    for (int i = 0; i < operators; ++i) text += u"--2";
    return text;
  };
  ok = false;
  ItemRef tree = ParseExprText(chain(200), error, ok);
  ASSERT_TRUE(ok) << error.message;
  bool again = false;
  ItemRef back = ParseExprText(ExactText(tree.get()), error, again);
  ASSERT_TRUE(again) << error.message;
  EXPECT_EQ(Stored(*back), Stored(*tree));
  EXPECT_FALSE(ParseExprText(chain(kMaxTreeDepth + 1), error, ok));
  EXPECT_FALSE(ok);
  EXPECT_NE(error.message.find("nested too deeply"), std::string::npos);
}

// A clock whose local time goes back an hour at 10000 s: the local times of the hour before
// show twice.
class HourBack : public platform::Clock {
 public:
  int64_t CalendarTime() override { return 0; }
  platform::LocalTime ToLocalTime(int64_t t) override { return utc_.ToLocalTime(t < 10000 ? t : t - 3600); }
  int64_t FromLocalTime(const platform::LocalTime& local) override { return utc_.FromLocalTime(local); }

 private:
  platform::Clock& utc_ = platform::CurrentClock();
};

TEST_F(ExprText, DateTimesThatShowTwiceKeepTheirSeconds) {
  HourBack clock;
  platform::ScopedServices installed(platform::Services{&clock, nullptr, nullptr});
  EXPECT_EQ(U8(ExactText(Date(9000).get())), U8(Date(9000)->DisplayText()));  // read back as 9000
  EXPECT_EQ(U8(ExactText(Date(12000).get())), "{12000}");                      // shows as 8400 does
  ItemRef back = Parse(u"{12000}");
  ASSERT_TRUE(back);
  EXPECT_EQ(Stored(*back), Stored(*Date(12000)));
}

}  // namespace
}  // namespace runvex::expr::testing
