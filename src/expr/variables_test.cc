/*
 * Checks the variable store from two sides: directly through its functions, and through expression
 * nodes that assign, add, read and remove. The early cases cover keys, scopes and lifetimes, the
 * middle ones who shares an item after storing, assigning or adding. The last one drives
 * long-lived nodes through random scope changes and compares them with plain lookups. The free
 * functions and store() are expected to reach the same store.
 */
#include "expr/expr_test_util.h"

#include <random>

namespace runvex::expr::testing {
namespace {

// The rows cover the three accepted scope characters, names that need parentheses, and '!', which
// is taken as part of the name. "$" and "" both leave an empty name, hence the same key.
TEST(VariableKeys, ScopeCharacterAndPlainIdentifiers) {
  struct Case {
    const char16_t* name;
    const char16_t* key;
  } cases[] = {
      {u"count", u"$count"}, {u"$count", u"$count"}, {u"@total", u"@total"}, {u"#runs", u"#runs"},
      {u"my var", u"$(my var)"}, {u"@my total", u"@(my total)"}, {u"9lives", u"$(9lives)"},
      {u"", u"$()"}, {u"$", u"$()"}, {u"!x", u"$(!x)"}, {u"_a1", u"$_a1"}, {u"a-b", u"$(a-b)"},
      {u"\u00e9t\u00e9", u"$(\u00e9t\u00e9)"}, {u"$$x", u"$($x)"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeVariableKey(c.name), c.key) << U8(c.name);
}

class Variables : public ExprTest {
 protected:
  VariableStore& store() { return layer_.variables(); }
  // A null item shows as "<nothing>" whether the entry is missing or holds no item; a test that
  // must tell them apart uses the found flag.
  std::string Read(const char16_t* key) { return Shown(LookupVariable(key)); }
};

TEST_F(Variables, KeysAreCaseSensitive) {
  Set(u"Count", Num(1))->Evaluate();
  Set(u"count", Num(2))->Evaluate();
  EXPECT_EQ(Read(u"$Count"), "1");
  EXPECT_EQ(Read(u"$count"), "2");
}

TEST_F(Variables, KeysOfNoScopeStoreNothing) {
  StoreVariable(u"x", Num(1));
  StoreVariable(u"", Num(1));
  bool found = true;
  EXPECT_FALSE(LookupVariable(u"x", &found));
  EXPECT_FALSE(found);
  RemoveVariable(u"x");  // harmless
}

TEST_F(Variables, AnEntryMayHoldNothing) {
  // Reading a missing variable yields no item, and the assignment still creates the entry, so
  // presence and value are checked separately.
  Set(u"v", Var(u"missing"))->Evaluate();
  bool found = false;
  EXPECT_FALSE(LookupVariable(u"$v", &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(GetVariableNumber(u"$v"), 0);
}

TEST_F(Variables, ScopeLifetimesAcrossRepeatsAndRuns) {
  store().BeginRun();
  SetVariableNumber(u"@x", 1);
  SetVariableNumber(u"#x", 2);
  SetVariableNumber(u"!CurLoopIndex", 3);
  SetVariableNumber(u"$x", 4);
  // A repeat clears '@' and '!' but must leave '#', which lasts until the run ends.
  store().BeginRepeat();
  EXPECT_EQ(Read(u"@x"), "<nothing>");
  EXPECT_EQ(Read(u"!CurLoopIndex"), "<nothing>");
  EXPECT_EQ(Read(u"#x"), "2");
  store().EndRun();
  EXPECT_EQ(Read(u"#x"), "<nothing>");
  EXPECT_EQ(Read(u"$x"), "4");  // outside a play the base local scope stays
}

TEST_F(Variables, EachPlayHasItsOwnLocalScope) {
  SetVariableNumber(u"$x", 1);
  SetVariableNumber(u"#g", 1);
  store().PushLocalScope();
  // '$' selects the innermost map alone: the outer value is hidden, not inherited, and shows again
  // after the pop.
  EXPECT_EQ(Read(u"$x"), "<nothing>");
  SetVariableNumber(u"$x", 2);
  SetVariableNumber(u"#g", 2);
  store().PushLocalScope();
  EXPECT_EQ(Read(u"$x"), "<nothing>");
  store().PopLocalScope();
  EXPECT_EQ(Read(u"$x"), "2");
  store().PopLocalScope();
  EXPECT_EQ(Read(u"$x"), "1");
  EXPECT_EQ(Read(u"#g"), "2");
  store().PopLocalScope();  // an unbalanced pop does nothing
  EXPECT_EQ(store().local_depth(), 0u);
}

TEST_F(Variables, AssignmentCopiesSharedValuesOnly) {
  ItemRef mine = Num(1);
  // Passing mine by copy makes the count 2, so a clone is stored; moving fresh below keeps it at
  // 1, so that very object is stored.
  AssignVariable(u"$a", mine);
  EXPECT_NE(LookupVariable(u"$a").get(), mine.get());
  ItemRef fresh = Num(2);
  ExprItem* raw = fresh.get();
  AssignVariable(u"$b", std::move(fresh));
  EXPECT_EQ(LookupVariable(u"$b").get(), raw);
}

TEST_F(Variables, AssigningOneVariableToAnotherCopies) {
  Set(u"a", Num(1))->Evaluate();
  Set(u"b", Var(u"a"))->Evaluate();
  // Add changes the item in place, so $b would also show 6 if the assignment had kept the shared
  // item.
  Add(u"a", Num(5))->Evaluate();
  EXPECT_EQ(Read(u"$a"), "6");
  EXPECT_EQ(Read(u"$b"), "1");
}

TEST_F(Variables, AssigningALiteralDoesNotTieTheVariableToTheTree) {
  ItemRef tree = Set(u"t", Text(u"ab"));
  tree->Evaluate();
  // If $t held the tree's own literal, this append would make the tree show "abc".
  Add(u"t", Text(u"c"))->Evaluate();
  EXPECT_EQ(Shown(tree), "Set $t = \"ab\"");
}

TEST_F(Variables, AssigningAnArrayCopiesItShallowly) {
  auto array = MakeRef<AnyArray>();
  array->items().push_back(Num(1));
  // A plain store shares the array; the assignment that follows makes a new array whose element is
  // still the same object.
  StoreVariable(u"$a", array);
  Set(u"b", Var(u"a"))->Evaluate();
  auto* b = dynamic_cast<AnyArray*>(LookupVariable(u"$b").get());
  ASSERT_TRUE(b);
  EXPECT_NE(b, array.get());
  EXPECT_EQ(b->items()[0].get(), array->items()[0].get());
}

struct AddCase {
  const char* what;
  ItemRef (*initial)();
  ItemRef (*added)();
  const char* result;
};

// The held kind decides the rule, and the result keeps that kind: text "5" added to 1 gives the
// number 6. Truncation is toward zero, so 0.9 days adds nothing and -1.9 goes back one day. A
// handle has no rule and stays as it is.
TEST_F(Variables, AddChangesTheHeldValueByItsKind) {
  const AddCase cases[] = {
      {"number + text 5", [] { return Num(1); }, [] { return Text(u"5"); }, "6"},
      {"text + number", [] { return Text(u"abc"); }, [] { return Num(5); }, "\"abc5\""},
      {"false + 2.7", [] { return Bool(false); }, [] { return Num(2.7); }, "True"},
      {"false + 0.5", [] { return Bool(false); }, [] { return Num(0.5); }, "False"},
      {"false + -1", [] { return Bool(false); }, [] { return Num(-1); }, "True"},
      {"true + 0", [] { return Bool(true); }, [] { return Num(0); }, "True"},
      {"date + 1.9", [] { return Date(0); }, [] { return Num(1.9); }, "1970-01-02 00:00:00"},
      {"date + -1.9", [] { return Date(86400); }, [] { return Num(-1.9); }, "1970-01-01 00:00:00"},
      {"date + 0.9", [] { return Date(0); }, [] { return Num(0.9); }, "1970-01-01 00:00:00"},
      {"number + nothing", [] { return Num(3); }, [] { return ItemRef(); }, "3"},
      {"text + nothing", [] { return Text(u"a"); }, [] { return ItemRef(); }, "\"a\""},
      {"handle + 1", [] { return ItemRef(MakeRef<ExprItem_Handle>()); }, [] { return Num(1); }, "[0x0]"},
  };
  for (const auto& c : cases) {
    StoreVariable(u"$v", c.initial());
    AddToVariable(u"$v", c.added());
    EXPECT_EQ(Read(u"$v"), c.result) << c.what;
  }
}

TEST_F(Variables, AddLeavesObjectValuesAlone) {
  auto array = MakeRef<AnyArray>();
  StoreVariable(u"$a", array);
  Add(u"a", Num(1))->Evaluate();
  EXPECT_EQ(LookupVariable(u"$a").get(), array.get());
  EXPECT_TRUE(array->items().empty());
}

TEST_F(Variables, AddChangesInPlaceSoOtherHoldersSeeIt) {
  ItemRef n = Num(1);
  // Stored without a copy, so the variable, the array and n share one item, and 1 + 2 shows
  // through the array.
  StoreVariable(u"$n", n);
  auto array = MakeRef<AnyArray>();
  array->items().push_back(n);
  Add(u"n", Num(2))->Evaluate();
  EXPECT_EQ(Shown(array->items()[0]), "3");
}

TEST_F(Variables, AddingToATextStopsAtTheLimit) {
  // One below the limit: "b" lands exactly on it and is kept, "c" would pass it and is dropped, so
  // the last character stays 'b'.
  StoreVariable(u"$t", Text(std::u16string(kMaxTextLength - 1, u'a')));
  AddToVariable(u"$t", Text(u"b"));
  EXPECT_EQ(LookupVariable(u"$t")->TextValue().size(), kMaxTextLength);
  AddToVariable(u"$t", Text(u"c"));
  EXPECT_EQ(LookupVariable(u"$t")->TextValue().size(), kMaxTextLength);
  EXPECT_EQ(LookupVariable(u"$t")->TextValue().back(), u'b');
}

TEST_F(Variables, AddToAMissingVariableStoresACopyOfTheValue) {
  // The literal belongs to this tree, so storing it clones it; otherwise the second Add would turn
  // the tree's 4 into 5.
  ItemRef tree = Add(u"new", Num(4));
  tree->Evaluate();
  EXPECT_EQ(Read(u"$new"), "4");
  Add(u"new", Num(1))->Evaluate();
  EXPECT_EQ(Shown(tree), "Add 4 to $new");  // the literal in the tree is unchanged
  Set(u"empty", Var(u"missing"))->Evaluate();
  Add(u"empty", Text(u"x"))->Evaluate();
  EXPECT_EQ(Read(u"$empty"), "\"x\"");
}

TEST_F(Variables, RemovalReleasesTheValue) {
  auto array = MakeRef<AnyArray>();
  StoreVariable(u"$a", array);
  // One reference is this test's, the other the entry's.
  EXPECT_EQ(array->ref_count(), 2);
  MakeRef<ExprItem_RemoveVar>(Var(u"a"))->Evaluate();
  EXPECT_EQ(array->ref_count(), 1);
  bool found = true;
  LookupVariable(u"$a", &found);
  EXPECT_FALSE(found);
  MakeRef<ExprItem_RemoveVar>(Var(u"a"))->Evaluate();  // gone already: nothing happens
}

TEST_F(Variables, VariableNodeCachesItsKey) {
  auto v = MakeRef<ExprItem_Var>(u"@my total");
  EXPECT_EQ(v->Key(), u"@(my total)");
  // Equal addresses show that Key() gives back a kept string and does not build a new one per
  // call.
  EXPECT_EQ(&v->Key(), &v->Key());
  ItemRef c = v->Clone();
  EXPECT_EQ(c->DisplayText(), u"@(my total)");
}

// Variable nodes keep where they found their entry. Run again and again between every kind of
// change to the scopes, in a random order, they must read and write exactly what a lookup by key
// reads at that moment, in the scope the key selects then.
TEST_F(Variables, NodesFollowEveryChangeOfTheScopes) {
  const std::u16string names[] = {u"x", u"@x", u"#x"};
  std::vector<ItemRef> reads, increments;
  for (const auto& n : names) {
    reads.push_back(Var(n));
    increments.push_back(Set(n, MakeRef<ExprItem_Operator2>(kOpAdd, Var(n), Num(1))));
  }
  VariableStore other;
  // A fixed seed gives the same sequence on each run, so a failing step number can be reproduced.
  std::mt19937 rng(7);
  int checked = 0;
  for (int step = 0; step < 4000; ++step) {
    const size_t k = rng() % 3;
    const std::u16string key = MakeVariableKey(names[k]);
    switch (rng() % 10) {
      case 0: store().PushLocalScope(); break;
      case 1: store().PopLocalScope(); break;
      case 2: RemoveVariable(key); break;
      case 3: store().BeginRepeat(); break;
      case 4: if (rng() % 4 == 0) store().BeginRun(); break;
      case 5: SetVariableNumber(key, double(rng() % 100)); break;
      case 6: {
        // Another store for a while: the nodes read it, and find their own again after.
        VariableStore* mine = VariableStore::SetCurrent(&other);
        for (size_t i = 0; i < 3; ++i) {
          // Switching stores does not move the epoch; the different map addresses are what sends
          // the nodes to a fresh lookup.
          increments[i]->Evaluate();
          EXPECT_EQ(Shown(reads[i]->Evaluate()), Shown(LookupVariable(MakeVariableKey(names[i]))));
        }
        VariableStore::SetCurrent(mine);
        break;
      }
      default: increments[k]->Evaluate(); break;
    }
    // Reading all three after each step also refreshes their slots, so the next change meets
    // places that were just found.
    for (size_t i = 0; i < 3; ++i) {
      const std::u16string key_i = MakeVariableKey(names[i]);
      ASSERT_EQ(Shown(reads[i]->Evaluate()), Shown(LookupVariable(key_i))) << "step " << step << " " << U8(key_i);
      ASSERT_EQ(reads[i]->NumberValue(), GetVariableNumber(key_i)) << "step " << step;
      checked += LookupVariable(key_i) != nullptr;
    }
  }
  EXPECT_GT(checked, 3000);  // most checks saw a value, not only empty scopes
  while (store().local_depth() > 0) store().PopLocalScope();
}

}  // namespace
}  // namespace runvex::expr::testing
