/*
 * Checks expression nodes and plug-in calls by building small trees, then comparing their texts,
 * their values and the variables they leave behind. The call tests register hand-made modules
 * whose callback notes in the global g_log what it received, and the fixture resets that log
 * before each test. Tests about module loading use a fresh registry instead of the one the fixture
 * filled. Several trees contain an assignment to $side purely as a probe: if the variable stays
 * unset, that part was not evaluated.
 */
#include "expr/expr_test_util.h"
#include "expr/value_obj.h"

namespace runvex::expr::testing {
namespace {

class Nodes : public ExprTest {};

// Covers both sources of parentheses: operators used as operands gain a pair, and a brackets node
// brings its own. The value of a statement gets none, as in Add 1 - 2 to @total. The statement
// without children leaves two spaces after Set, where the target would stand.
TEST_F(Nodes, DisplayKeepsTheTreeShape) {
  struct Case {
    ItemRef tree;
    const char* shown;
  } cases[] = {
      {Op(kOpAdd, Num(1), Op(kOpMul, Num(2), Num(3))), "1 + (2 * 3)"},
      {Op(kOpMul, Op(kOpAdd, Num(1), Num(2)), Num(3)), "(1 + 2) * 3"},
      {Op(kOpGreaterEqual, MakeRef<ExprItem_Brackets>(Var(u"a")), Text(u"x")), "($a) >= \"x\""},
      {Op(kOpNotEqual, Var(u"my value"), Var(u"#runs")), "$(my value) != #runs"},
      {Set(u"a", Num(5)), "Set $a = 5"},
      {Add(u"@total", Op(kOpSub, Num(1), Num(2))), "Add 1 - 2 to @total"},
      {MakeRef<ExprItem_RemoveVar>(Var(u"x")), "Remove $x"},
      {MakeRef<ExprItem_SetVar>(), "Set  = "},
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(c.tree), c.shown);
}

TEST_F(Nodes, MarkupMarksNumbersTextsVariablesAndNames) {
  ItemRef call = MakeRef<ExprItem_Fun>(u"Tools.Trim", std::vector<ItemRef>{Text(u"ab"), Var(u"x")});
  EXPECT_EQ(U8(call->MarkupText()), "Call **F[10]Tools.Trim(**P[4]\"ab\", **B[2]$x)");
  ItemRef set = Set(u"a", Op(kOpAdd, Num(12.5), MakeRef<ExprItem_Brackets>(Num(1))));
  EXPECT_EQ(U8(set->MarkupText()), "Set **B[2]$a = **N[4]12.5 + (**N[1]1)");
  EXPECT_EQ(U8(Add(u"n", Num(1))->MarkupText()), "Add **N[1]1 to **B[2]$n");
}

TEST_F(Nodes, EvaluationResults) {
  // Has to run before the assignment below: $a is still unset, reads as nothing and adds as 0,
  // giving 1.
  EXPECT_EQ(Shown(Op(kOpAdd, Var(u"a"), Num(1))->Evaluate()), "1");
  EXPECT_FALSE(Set(u"a", Num(5))->Evaluate());
  EXPECT_EQ(Shown(LookupVariable(u"$a")), "5");
  EXPECT_EQ(Shown(MakeRef<ExprItem_Brackets>(Op(kOpMul, Num(2), Num(4)))->Evaluate()), "8");
  ItemRef literal = Num(3);
  EXPECT_EQ(literal->Evaluate().get(), literal.get());  // values evaluate to themselves, shared
}

TEST_F(Nodes, UnevaluatedConversionsDoNotEvaluateOperators) {
  // Goes through the stored form first, which shows that writing and reading neither evaluate the
  // tree nor lose the brackets.
  ItemRef sum = ReadBack(Stored(*MakeRef<ExprItem_Brackets>(Op(kOpAdd, Num(2), Num(3)))));
  EXPECT_EQ(sum->NumberValue(), 0);
  EXPECT_FALSE(sum->IsTrue());
  EXPECT_EQ(U8(sum->TextValue()), "(2 + 3)");
  EXPECT_EQ(Shown(sum->Evaluate()), "5");
  EXPECT_EQ(MakeRef<ExprItem_Brackets>(Num(7))->NumberValue(), 7);
  EXPECT_EQ(Set(u"a", Num(1))->NumberValue(), 0);
  EXPECT_FALSE(LookupVariable(u"$a"));  // the conversion did not assign
}

TEST_F(Nodes, UnevaluatedVariableReadsItsNumberButShowsItsKey) {
  StoreVariable(u"$n", Num(4));
  StoreVariable(u"$t", Text(u"abc"));
  EXPECT_EQ(Var(u"n")->NumberValue(), 4);
  EXPECT_TRUE(Var(u"n")->IsTrue());
  EXPECT_EQ(U8(Var(u"n")->TextValue()), "$n");
  EXPECT_FALSE(Var(u"t")->IsTrue());  // truth of an unevaluated variable is its number
  EXPECT_EQ(Var(u"none")->NumberValue(), 0);
}

TEST_F(Nodes, ClonesAreDeepAndKeepTheirKind) {
  ItemRef tree = Set(u"a", Op(kOpAdd, Num(1), MakeRef<ExprItem_Brackets>(Var(u"b"))));
  ItemRef copy = tree->Clone();
  EXPECT_EQ(copy->kind(), kKindSetVar);
  // Equality compares only texts and would hold for shared children too, so the pointer checks
  // below are what prove the copy is deep, down to the operand inside the operator.
  EXPECT_TRUE(copy->Equals(tree.get()));
  auto* a = static_cast<ExprItem_SetVar*>(tree.get());
  auto* b = static_cast<ExprItem_SetVar*>(copy.get());
  EXPECT_NE(a->value().get(), b->value().get());
  EXPECT_NE(static_cast<ExprItem_Operator2*>(a->value().get())->left().get(),
            static_cast<ExprItem_Operator2*>(b->value().get())->left().get());
}

TEST_F(Nodes, StatementOnANonVariableTargetDoesNothing) {
  // The target is a number, so the assignment nested in the value must not run either.
  auto set = MakeRef<ExprItem_SetVar>(Num(1), Set(u"side", Num(2)));
  EXPECT_FALSE(set->Evaluate());
  EXPECT_FALSE(LookupVariable(u"$side"));
  EXPECT_FALSE(MakeRef<ExprItem_RemoveVar>()->Evaluate());
}

// ---- Function calls

struct CallLog {
  int calls = 0;
  // Starts at -1 so that a callback that was not called differs from one called with 0 arguments.
  int32_t argc = -1;
  bool argv_null = false;
  std::vector<bool> arg_present;
  // Not owned and kept only to compare addresses, since the item may be gone by then.
  const ExprItem* last_result = nullptr;
} g_log;

// Returns ten times the argument count, so three arguments give 30 and the result itself tells how
// many arrived. An argument counts as present only if its wrapper holds an item.
Value_Obj** RUNVEX_CALL Recorder(Value_Obj** result, int32_t argc, Value_Obj** argv) {
  ++g_log.calls;
  g_log.argc = argc;
  g_log.argv_null = argv == nullptr;
  g_log.arg_present.clear();
  for (int32_t i = 0; i < argc; ++i) g_log.arg_present.push_back(argv[i] && argv[i]->item);
  ItemRef out = MakeRef<ExprItem_Num>(argc * 10.0);
  g_log.last_result = out.get();
  *result = WrapValue(out).detach();
  return result;
}

// Appends a number to the array it is given, the way collection functions change arguments.
Value_Obj** RUNVEX_CALL PushOne(Value_Obj** result, int32_t argc, Value_Obj** argv) {
  // The count is tested before argv is touched, because a call without arguments passes a null
  // pointer.
  if (argc >= 1)
    if (auto* a = dynamic_cast<AnyArray*>(argv[0]->item.get())) a->items().push_back(MakeRef<ExprItem_Num>(1));
  return result;  // no result
}

FunctionDesc g_recorder = {u"Record", Recorder, kKindNum, 0, {}, nullptr};
FunctionDesc g_push = {u"Push", PushOne, 0, 3, {}, nullptr};
FunctionDesc g_trim = {u"Trim", Recorder, kKindText, 0, {}, nullptr};
// Shares its name with g_trim but is listed after it in the tools module, so a lookup shows which
// registration won.
FunctionDesc g_trim2 = {u"Trim", Recorder, 0, 0, {}, nullptr};
// The null in third place is deliberate: g_trim behind it must stay unregistered, although the
// module's count of 4 includes both.
FunctionDesc* g_test_functions[] = {&g_recorder, &g_push, nullptr, &g_trim};
FunctionModule g_test_module = {51, 4, g_test_functions, nullptr, nullptr, nullptr, nullptr, {}};
FunctionDesc* g_tools_functions[] = {&g_trim, &g_trim2};
FunctionModule g_tools_module = {51, 2, g_tools_functions, nullptr, nullptr, nullptr, nullptr, {}};

class Calls : public ExprTest {
 protected:
  void SetUp() override {
    g_log = CallLog{};
    // The empty prefix makes the functions available under their bare names.
    RegisterModule(&g_test_module, u"");
  }
  ItemRef Call(const char16_t* name, std::vector<ItemRef> args = {}) {
    return MakeRef<ExprItem_Fun>(std::u16string_view(name), std::move(args));
  }
};

TEST_F(Calls, RegistrationStopsAtTheFirstNullAndSetsTheModule) {
  EXPECT_EQ(BindFunction(u"Record"), &g_recorder);
  EXPECT_EQ(g_recorder.module, &g_test_module);
  // Uses FindFunction because binding a missing name would show a message and spoil the check that
  // none appeared.
  EXPECT_FALSE(layer_.functions().FindFunction(u"Trim"));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(Calls, PrefixedModulesAndTheLaterRegistrationWins) {
  RegisterModule(&g_tools_module, u"My.Utils");
  // The prefix is given without a final dot, which registration adds. The lowercase lookup below
  // fails because names are case-sensitive.
  EXPECT_EQ(layer_.functions().FindFunction(u"My.Utils.Trim"), &g_trim2);
  EXPECT_FALSE(layer_.functions().FindFunction(u"Trim"));
  EXPECT_FALSE(layer_.functions().FindFunction(u"my.utils.Trim"));
  // The fixture's module comes first, so the tools module is at index 1.
  ASSERT_EQ(layer_.functions().modules().size(), 2u);
  EXPECT_EQ(layer_.functions().modules()[1].prefix, u"My.Utils.");
}

TEST_F(Calls, MissingFunctionIsReportedOncePerNameAndYieldsNothing) {
  ItemRef a = Call(u"Nope", {Set(u"side", Num(1))});
  ItemRef b = Call(u"Nope");
  ItemRef c = Call(u"Other");
  // Three calls but two distinct names, hence two messages; both calls of Nope share one
  // placeholder descriptor.
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(U8(messages_[0]),
            "The plug-in function \"Nope\" does not exist!\nPlease make sure you have installed the plug-in.");
  EXPECT_EQ(U8(messages_[1]).substr(0, 32), "The plug-in function \"Other\" doe");
  EXPECT_EQ(static_cast<ExprItem_Fun*>(a.get())->desc(), static_cast<ExprItem_Fun*>(b.get())->desc());
  EXPECT_EQ(Shown(a), "Call Nope(Set $side = 1)");
  EXPECT_FALSE(a->Evaluate());
  EXPECT_FALSE(LookupVariable(u"$side"));  // arguments of a missing function are not evaluated
  EXPECT_EQ(a->NumberValue(), 0);
}

// Record declares a number as its result and shows bare; Push declares kind 0 and gets the Call
// prefix.
TEST_F(Calls, ResultKindDecidesTheCallPrefix) {
  EXPECT_EQ(Shown(Call(u"Record", {Num(1), Text(u"a")})), "Record(1, \"a\")");
  EXPECT_EQ(Shown(Call(u"Push", {Var(u"a")})), "Call Push($a)");
}

TEST_F(Calls, NoArgumentsPassANullPointer) {
  EXPECT_EQ(Shown(Call(u"Record")->Evaluate()), "0");
  EXPECT_EQ(g_log.argc, 0);
  EXPECT_TRUE(g_log.argv_null);
}

TEST_F(Calls, ExactlyTheWrittenArgumentsArePassedNothingAsAnEmptyWrapper) {
  // The unset variable still takes its place in the list, so the count stays 3 and only the middle
  // flag is false.
  ItemRef v = Call(u"Record", {Num(1), Var(u"missing"), Text(u"x")})->Evaluate();
  EXPECT_EQ(Shown(v), "30");
  EXPECT_EQ(v->ref_count(), 1);  // the result belongs to the caller alone
  EXPECT_FALSE(g_log.argv_null);
  EXPECT_EQ(g_log.arg_present, (std::vector<bool>{true, false, true}));
}

TEST_F(Calls, NumberValuePerformsTheCall) {
  ItemRef call = Call(u"Record", {Num(1)});
  EXPECT_EQ(call->NumberValue(), 10);
  EXPECT_TRUE(call->IsTrue());
  // NumberValue and IsTrue each performed the call, making 2; TextValue below adds none.
  EXPECT_EQ(g_log.calls, 2);
  EXPECT_EQ(U8(call->TextValue()), "Record(1)");
  EXPECT_EQ(g_log.calls, 2);
}

TEST_F(Calls, AFunctionChangesTheObjectItsCallerHolds) {
  auto array = MakeRef<AnyArray>();
  // The store keeps this very array, not a copy, so the number pushed by the call is visible
  // through the local reference.
  StoreVariable(u"$a", array);
  EXPECT_FALSE(Call(u"Push", {Var(u"a")})->Evaluate());
  EXPECT_EQ(array->items().size(), 1u);
  EXPECT_EQ(array->ref_count(), 2);  // the store and this test: the call kept nothing
}

TEST_F(Calls, FreshResultsAreStoredWithoutACopy) {
  Set(u"r", Call(u"Record", {Num(1)}))->Evaluate();
  ItemRef stored = LookupVariable(u"$r");
  // The same address means that the item made inside the callback went into the variable as it
  // was.
  EXPECT_EQ(stored.get(), g_log.last_result);
}

TEST_F(Calls, LoadModulesLoadsOnlyOnce) {
  FreshRegistry fresh(ModuleSources{&g_tools_module});
  LoadModules();
  LoadModules();
  EXPECT_EQ(fresh.registry().modules().size(), 1u);
  // The module lists two functions named Trim, and the later one wins within a module as well.
  EXPECT_EQ(fresh.registry().FindFunction(u"Trim"), &g_trim2);
  EXPECT_TRUE(fresh.registry().modules_loaded());
}

// A tree read from a script binds its calls as it is built: the first name bound loads the
// modules, so a built-in function is found, not shown as missing.
TEST_F(Calls, BindingTheFirstNameLoadsTheModules) {
  FreshRegistry fresh(ModuleSources{&g_tools_module});
  // Setting up the registry loads nothing by itself, so the loading seen below comes from
  // BindFunction.
  EXPECT_FALSE(fresh.registry().modules_loaded());
  const FunctionDesc* d = BindFunction(u"Trim");
  EXPECT_TRUE(fresh.registry().modules_loaded());
  EXPECT_EQ(d, &g_trim2);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(Calls, LoadModulesRegistersTheEmptyBuiltInModuleOnce) {
  FreshRegistry fresh;
  for (int i = 0; i < 3; ++i) LoadModules();
  // The one module is the built-in one, which is registered even though it brings no functions.
  EXPECT_EQ(fresh.registry().modules().size(), 1u);
  EXPECT_TRUE(fresh.registry().function_map().empty());
}

TEST_F(Calls, PlaceholdersBelongToTheBuiltInModule) {
  const FunctionDesc* d = BindFunction(u"Gone.Away");
  // Binding an unknown name gives a descriptor without a callback, not null, so the node can still
  // show the name it was written with.
  EXPECT_EQ(d->callback, nullptr);
  EXPECT_EQ(d->result_kind, 0);
  EXPECT_EQ(d->param_count, 0);
  EXPECT_EQ(d->module, layer_.functions().builtin_module());
  EXPECT_EQ(std::u16string(d->name), u"Gone.Away");
}

}  // namespace
}  // namespace runvex::expr::testing
