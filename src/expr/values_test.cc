#include <cmath>

#include "expr/expr_test_util.h"
#include "expr/value_obj.h"
#include "platform/desktop.h"
#include "platform/services.h"

namespace runvex::expr::testing {
namespace {

// Every case runs with the layer's state fresh: object values take their numbers from it.
using ValueConversions = ExprTest;
using TextDisplay = ExprTest;
using ValueMarkup = ExprTest;
using DateDisplay = ExprTest;
using Equality = ExprTest;
using ObjectValues = ExprTest;
using Clone = ExprTest;
using Handles = ExprTest;
using Containers = ExprTest;
using ValueObj = ExprTest;
using Factory = ExprTest;
using Truncation = ExprTest;
using DateText = ExprTest;

// One row of the conversion table. The item comes from a function, so it is built when its row
// runs and not while the table is being filled.
struct ConversionCase {
  const char* name;
  ItemRef (*make)();
  const char* display;
  const char* text;
  double number;
  bool truth;
};

// Truth does not follow from the other columns: 1e-7 shows as "0" yet is true, the text "0" is
// true because it is not empty, and a date is false whatever it shows. The date row is 365 days
// after the start of 1970, hence the first day of 1971.
TEST_F(ValueConversions, EveryKindConvertsAsDocumented) {
  const ConversionCase cases[] = {
      {"integer", [] { return Num(10); }, "10", "10", 10, true},
      {"fraction", [] { return Num(1.5); }, "1.5", "1.5", 1.5, true},
      {"zero", [] { return Num(0); }, "0", "0", 0, false},
      {"negative", [] { return Num(-0.25); }, "-0.25", "-0.25", -0.25, true},
      {"below six decimals", [] { return Num(1e-7); }, "0", "0", 1e-7, true},
      {"third", [] { return Num(1.0 / 3); }, "0.333333", "0.333333", 1.0 / 3, true},
      {"empty text", [] { return Text(u""); }, "Empty", "", 0, false},
      {"word", [] { return Text(u"abc"); }, "\"abc\"", "abc", 0, true},
      {"blank then number", [] { return Text(u" 12.5kg"); }, "\" 12.5kg\"", " 12.5kg", 12.5, true},
      {"exponent", [] { return Text(u"1e3"); }, "\"1e3\"", "1e3", 1000, true},
      {"zero text is true", [] { return Text(u"0"); }, "\"0\"", "0", 0, true},
      {"true", [] { return Bool(true); }, "True", "True", 1, true},
      {"false", [] { return Bool(false); }, "False", "False", 0, false},
      {"date", [] { return Date(86400 * 365); }, "1971-01-01 00:00:00", "1971-01-01 00:00:00", 0, false},
      {"empty handle", [] { return ItemRef(MakeRef<ExprItem_Handle>()); }, "[0x0]", "[0x0]", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ItemRef v = c.make();
    EXPECT_EQ(U8(v->DisplayText()), c.display);
    EXPECT_EQ(U8(v->TextValue()), c.text);
    EXPECT_DOUBLE_EQ(v->NumberValue(), c.number);
    EXPECT_EQ(v->IsTrue(), c.truth);
  }
}

// There is no item to call a method on here, so these free functions decide what an absent value
// means.
TEST_F(ValueConversions, NothingReadsAsEmptyZeroFalse) {
  EXPECT_EQ(TextOf(nullptr), u"");
  EXPECT_EQ(NumberOf(nullptr), 0);
  EXPECT_FALSE(TruthOf(nullptr));
  EXPECT_FALSE(ValueOf(nullptr));
  EXPECT_FALSE(CopyOf(nullptr));
}

// NaN compares unequal to zero, so a plain non-zero test would call it true.
TEST_F(ValueConversions, NaNIsFalse) { EXPECT_FALSE(Num(std::nan(""))->IsTrue()); }

// The limit is inclusive: 20 units are shown whole and 21 are cut. A lone carriage return or line
// feed stays as it is, since just the pair is replaced.
TEST_F(TextDisplay, CutsAfterReplacingLineBreaks) {
  struct Case {
    std::u16string text;
    const char* shown;
  } cases[] = {
      {u"12345678901234567890", "\"12345678901234567890\""},
      {u"123456789012345678901", "\"12345678901234567890...\""},
      {u"abcdefghijklmnopqrstuvwxy", "\"abcdefghijklmnopqrst...\""},
      {u"a\r\nb", "\"a\\r\\nb\""},
      // 18 characters and a line break: 22 after the replacement, so it is cut.
      {u"123456789012345678\r\n", "\"123456789012345678\\r...\""},
      {u"a\rb\nc", "\"a\rb\nc\""},
  };
  for (const auto& c : cases) {
    ItemRef t = Text(c.text);
    EXPECT_EQ(U8(t->DisplayText()), c.shown) << U8(c.text);
    // Shortening affects the display alone; the stored text stays whole.
    EXPECT_EQ(t->TextValue(), c.text);
  }
}

// The bracketed count covers what is shown, not what is stored: "ab" counts 4 with its quotes, and
// an empty text counts the 5 letters of Empty. Booleans get no marker.
TEST_F(ValueMarkup, MarkersCountTheDisplayText) {
  EXPECT_EQ(U8(Num(12.5)->MarkupText()), "**N[4]12.5");
  EXPECT_EQ(U8(Text(u"ab")->MarkupText()), "**P[4]\"ab\"");
  EXPECT_EQ(U8(Text(u"")->MarkupText()), "**P[5]Empty");
  EXPECT_EQ(U8(Bool(true)->MarkupText()), "True");
}

// Five hours west of UTC, without a daylight rule.
class FiveHoursWest : public platform::Clock {
 public:
  int64_t CalendarTime() override { return utc_.CalendarTime(); }
  platform::LocalTime ToLocalTime(int64_t t) override { return utc_.ToLocalTime(t - 5 * 3600); }
  // Adds back the five hours that ToLocalTime takes off, so the two undo each other.
  int64_t FromLocalTime(const platform::LocalTime& local) override {
    return utc_.FromLocalTime(local) + 5 * 3600;
  }

 private:
  // Bound when the object is built, to the clock current at that moment. It must therefore be
  // built before it is installed; otherwise it would refer to itself and each call would recurse
  // without end.
  platform::Clock& utc_ = platform::CurrentClock();
};

TEST_F(DateDisplay, FollowsTheCurrentClock) {
  EXPECT_EQ(Shown(Date(1706688000)), "2024-01-31 08:00:00");  // none installed: UTC
  FiveHoursWest west;
  platform::ScopedServices installed(platform::Services{&west, nullptr, nullptr});
  // Midnight at the start of 1970, less five hours, falls on the evening before; one second
  // earlier checks that negative seconds work too.
  EXPECT_EQ(Shown(Date(0)), "1969-12-31 19:00:00");
  EXPECT_EQ(Shown(Date(-1)), "1969-12-31 18:59:59");
}

TEST_F(Equality, ComparesTextValues) {
  // The two doubles differ in their last bits, but both turn into the text "0.3".
  EXPECT_TRUE(Num(0.1 + 0.2)->Equals(Num(0.3).get()));
  EXPECT_TRUE(Num(5)->Equals(Text(u"5").get()));
  EXPECT_FALSE(Text(u"abc")->Equals(Text(u"ABC").get()));
  auto a = MakeRef<AnyArray>();
  EXPECT_TRUE(a->Equals(a.get()));
  // Both arrays are empty, yet their texts contain different identity numbers. The temporary lives
  // until the end of the statement, so the two numbers are held at the same time.
  EXPECT_FALSE(a->Equals(MakeRef<AnyArray>().get()));
  EXPECT_FALSE(a->Equals(nullptr));
}

TEST_F(ObjectValues, IdentityIsUniqueNonZeroAndShown) {
  auto a = MakeRef<AnyArray>();
  auto b = MakeRef<AnyArray>();
  auto n = MakeRef<ExprItem_NamedData>();
  auto f = MakeRef<ExprItem_FileFinder>();
  auto w = MakeRef<ExprItem_Workbook>();
  // All five objects are still alive here, which is what makes their numbers comparable; the set
  // would shrink if two were equal.
  std::set<uint32_t> ids = {a->identity(), b->identity(), n->identity(), f->identity(), w->identity()};
  EXPECT_EQ(ids.size(), 5u);
  EXPECT_FALSE(ids.count(0));
  EXPECT_EQ(a->DisplayText(), base::Format(u"[Array:0x%X]", {a->identity()}));
  EXPECT_EQ(n->DisplayText(), base::Format(u"[NamedData:0x%X]", {n->identity()}));
  EXPECT_EQ(f->DisplayText(), base::Format(u"[FileFinder:0x%X]", {f->identity()}));
  EXPECT_EQ(w->DisplayText(), base::Format(u"[Workbook:0x%X]", {w->identity()}));
  EXPECT_EQ(a->NumberValue(), a->identity());
  EXPECT_TRUE(MakeRef<AnyArray>()->IsTrue());  // even empty
}

TEST_F(ObjectValues, AFreshTableNumbersFromOneAndAnEndedOneReleasesNothing) {
  auto first = MakeRef<AnyArray>();
  auto second = MakeRef<AnyArray>();
  EXPECT_EQ(first->identity(), 1u);
  EXPECT_EQ(second->identity(), 2u);
  ItemRef survivor;
  {
    IdentityTable fresh;
    // Declared after the table, so it is undone first and the table is never destroyed while
    // installed.
    base::Installation<&IdentityTable::SetCurrent> installed(&fresh);
    auto again = MakeRef<AnyArray>();
    EXPECT_EQ(again->identity(), 1u);
    survivor = MakeRef<ExprItem_NamedData>();
    EXPECT_EQ(static_cast<ExprItem_NamedData*>(survivor.get())->identity(), 2u);
  }
  // Dying under another table, the survivor takes nothing from it: the next number is still 3.
  survivor.reset();
  // Numbers 1 and 2 are still held by the first two arrays. The survivor also carried 2, but
  // releasing goes by address, which this table does not know, so the second array keeps its
  // entry.
  EXPECT_EQ(MakeRef<AnyArray>()->identity(), 3u);
}

TEST_F(Clone, ScalarsAreIndependent) {
  auto n = MakeRef<ExprItem_Num>(2.5);
  ItemRef c = n->Clone();
  n->set_value(7);
  EXPECT_EQ(c->kind(), kKindNum);
  EXPECT_EQ(c->NumberValue(), 2.5);
  // The clone is held by this one reference and not by the item it was copied from.
  EXPECT_EQ(c->ref_count(), 1);
  auto t = MakeRef<ExprItem_Text>(u"ab");
  ItemRef tc = t->Clone();
  t->Append(u"c");
  EXPECT_EQ(tc->TextValue(), u"ab");
}

TEST_F(Clone, ArraySharesElementsButNotLength) {
  auto a = MakeRef<AnyArray>();
  a->items().push_back(Num(1));
  a->items().push_back(nullptr);
  // The cast pointer gets a reference of its own before the temporary that Clone returned lets go.
  auto c = Ref<AnyArray>(static_cast<AnyArray*>(a->Clone().get()));
  c->items().push_back(Num(3));
  EXPECT_EQ(a->items().size(), 2u);
  ASSERT_EQ(c->items().size(), 3u);
  EXPECT_EQ(c->items()[0].get(), a->items()[0].get());
  EXPECT_FALSE(c->items()[1]);
  EXPECT_NE(c->identity(), a->identity());
}

TEST_F(Clone, NamedDataCopiesKeyListSharesItems) {
  auto n = MakeRef<ExprItem_NamedData>();
  n->Set(u"b", Num(1));
  n->Set(u"a", Num(2));
  // Order follows the first time a key was added, so the list stays b, a although b is written
  // last.
  n->Set(u"b", Num(3));  // an existing key keeps its place
  ASSERT_EQ(n->keys(), (std::vector<std::u16string>{u"b", u"a"}));
  auto c = Ref<ExprItem_NamedData>(static_cast<ExprItem_NamedData*>(n->Clone().get()));
  c->Set(u"z", Num(9));
  n->Remove(u"b");
  EXPECT_EQ(c->keys(), (std::vector<std::u16string>{u"b", u"a", u"z"}));
  EXPECT_EQ(n->keys(), (std::vector<std::u16string>{u"a"}));
  EXPECT_EQ(c->Get(u"a").get(), n->Get(u"a").get());
  // Starts as true so that the later check proves Get wrote to it. The lookup with a capital A
  // also shows that keys are case-sensitive.
  bool found = true;
  EXPECT_FALSE(n->Get(u"A", &found));
  EXPECT_FALSE(found);
}

TEST_F(Clone, FileFinderAndWorkbookCloneEmpty) {
  auto f = MakeRef<ExprItem_FileFinder>();
  f->set_search(std::make_unique<DirectorySearch>());
  // Set away from its default of 1, so that the 1 found in the clone shows the flag was not
  // copied.
  f->set_more(0);
  auto fc = Ref<ExprItem_FileFinder>(static_cast<ExprItem_FileFinder*>(f->Clone().get()));
  EXPECT_EQ(fc->kind(), kKindFileFinder);
  EXPECT_FALSE(fc->search());
  EXPECT_EQ(fc->more(), 1);
  auto w = MakeRef<ExprItem_Workbook>();
  w->set_workbook(std::make_shared<WorkbookObject>());
  auto wc = Ref<ExprItem_Workbook>(static_cast<ExprItem_Workbook*>(w->Clone().get()));
  EXPECT_FALSE(wc->workbook());
}

// Globals, because the release routine is a plain function with no argument for test state. A test
// that counts calls resets the counter first.
int g_released = 0;
_CustomObjectBase* g_released_object = nullptr;
void RUNVEX_CALL CountRelease(_CustomObjectBase* o) {
  ++g_released;
  g_released_object = o;
}

TEST_F(Handles, CopiesShareTheObjectAndReleaseItOnce) {
  g_released = 0;
  int object = 0;
  // Just an address to hold and compare; the int behind it is never read as that type.
  auto* raw = reinterpret_cast<_CustomObjectBase*>(&object);
  ItemRef copy;
  {
    auto h = MakeRef<ExprItem_Handle>(raw, CountRelease);
    EXPECT_NE(h->reference(), 0u);
    EXPECT_EQ(h->DisplayText(), base::Format(u"[0x%X]", {h->reference()}));
    EXPECT_EQ(h->NumberValue(), h->reference());
    EXPECT_TRUE(h->IsTrue());
    // Shares the holder, so when the first handle dies at the end of this block the object must
    // not be released yet.
    copy = h->Clone();
    EXPECT_TRUE(copy->Equals(h.get()));
  }
  EXPECT_EQ(g_released, 0);  // the copy still holds the object
  EXPECT_EQ(static_cast<ExprItem_Handle*>(copy.get())->object(), raw);
  copy.reset();
  EXPECT_EQ(g_released, 1);
  EXPECT_EQ(g_released_object, raw);
}

TEST_F(Handles, TwoHandlesOfOneObjectShowTheSameReference) {
  int object = 0;
  auto* raw = reinterpret_cast<_CustomObjectBase*>(&object);
  // No release routine, because the object lives on the stack. The two handles have separate
  // holders, but the table counts both under one address and gives them one number.
  auto a = MakeRef<ExprItem_Handle>(raw, nullptr);
  auto b = MakeRef<ExprItem_Handle>(raw, nullptr);
  EXPECT_EQ(a->reference(), b->reference());
  int other = 0;
  auto c = MakeRef<ExprItem_Handle>(reinterpret_cast<_CustomObjectBase*>(&other), nullptr);
  EXPECT_NE(a->reference(), c->reference());
}

TEST_F(Handles, AStoredReferenceIsNeverBoundToALivingObject) {
  int object = 0;
  auto live = MakeRef<ExprItem_Handle>(reinterpret_cast<_CustomObjectBase*>(&object), nullptr);
  // The original handle is alive while its stored form is read, so the number does belong to a
  // living object; the handle read back must still give null.
  ItemRef read = ReadBack(Stored(*live));
  auto* h = dynamic_cast<ExprItem_Handle*>(read.get());
  ASSERT_TRUE(h);
  EXPECT_EQ(h->reference(), live->reference());
  EXPECT_EQ(h->object(), nullptr);
}

TEST_F(Containers, DeepChainOfArraysIsDestroyedWithoutDeepRecursion) {
  ItemRef chain;
  for (int i = 0; i < 1000000; ++i) {
    auto a = MakeRef<AnyArray>();
    // Moving the chain in leaves each array held by the next one alone, so dropping the outermost
    // sets off the whole chain. The innermost array holds a single null element.
    a->items().push_back(std::move(chain));
    chain = a;
  }
  auto n = MakeRef<ExprItem_NamedData>();
  n->Set(u"x", chain);
  // Leaves the named data as the last holder, so the destruction starts from its Clear and not
  // from an array's destructor.
  chain.reset();
  n.reset();  // must not overflow the stack
  SUCCEED();
}

TEST_F(ValueObj, WrapsTheItemItselfAndUnwrapsWithAReference) {
  ItemRef item = Num(4);
  ValueRef w = WrapValue(item);
  // One reference is the local variable and one is the wrapper's; unwrapping adds a third, and
  // dropping the wrapper takes one away again.
  EXPECT_EQ(item->ref_count(), 2);
  ItemRef out = UnwrapValue(w.get());
  EXPECT_EQ(out.get(), item.get());
  EXPECT_EQ(item->ref_count(), 3);
  w.reset();
  EXPECT_EQ(item->ref_count(), 2);
  EXPECT_FALSE(UnwrapValue(nullptr));
  EXPECT_FALSE(UnwrapValue(WrapValue(nullptr).get()));
}

TEST_F(Factory, MakesEmptyItemsOfListedKindsOnly) {
  for (int32_t k : {256, 257, 258, 259, 260, 2048, 2049, 2050, 2051, 2052, 2053, 2054, 2055, 2056, 2057,
                    42, 43, 45, 47, 60, 62, 1024, 1025, 1026, 1027}) {
    ItemRef i = CreateExprItem(k);
    ASSERT_TRUE(i) << k;
    EXPECT_EQ(i->kind(), k);
  }
  // Mostly the neighbours of accepted kinds, such as 255 and 261 around 256 to 260, to catch a
  // range check that is off by one.
  for (int32_t k : {0, 1, 44, 255, 261, 1028, 2058, -1}) EXPECT_FALSE(CreateExprItem(k)) << k;
  EXPECT_EQ(static_cast<ExprItem_FileFinder*>(CreateExprItem(kKindFileFinder).get())->more(), 1);
}

TEST_F(Truncation, TowardZeroWithTheIndefiniteValueOutOfRange) {
  EXPECT_EQ(TruncToInt32(1.9), 1);
  EXPECT_EQ(TruncToInt32(-1.9), -1);
  EXPECT_EQ(TruncToInt32(2147483647.5), 2147483647);
  // Reaches the minimum by ordinary truncation, while 3e9 and NaN get the same answer through the
  // out-of-range rule.
  EXPECT_EQ(TruncToInt32(-2147483648.9), INT32_MIN);
  EXPECT_EQ(TruncToInt32(3e9), INT32_MIN);
  EXPECT_EQ(TruncToInt32(std::nan("")), INT32_MIN);
}

// The row with a leading blank also shows that slashed dates put the month first: 1/2/2003 is the
// second of January. In the row with an x, the first pattern stops after three numbers and the
// date pattern ignores the rest.
TEST_F(DateText, TriesTheFourPatternsInOrder) {
  struct Case {
    const char16_t* text;
    int result;
    DateTimeFields f;
  } cases[] = {
      {u"2024-01-31 08:30:15", 6, {2024, 1, 31, 8, 30, 15}},
      {u"01/31/2024 08:30:15", 6, {2024, 1, 31, 8, 30, 15}},
      {u"2024-01-31", 3, {2024, 1, 31, 0, 0, 0}},
      {u" 1/2/2003", 3, {2003, 1, 2, 0, 0, 0}},
      // The first, failed attempt read the hour; the date-only attempt keeps it.
      {u"2024-01-31 08", 3, {2024, 1, 31, 8, 0, 0}},
      {u"2024-01-31x08:30:15", 3, {2024, 1, 31, 0, 0, 0}},
      {u"2024/01", 0, {}},
      {u"hello", 0, {}},
      {u"", 0, {}},
  };
  for (const auto& c : cases) {
    DateTimeFields f;
    f.year = 99;  // scanning starts from zeroed fields
    EXPECT_EQ(ScanDateTimeText(c.text, f), c.result) << U8(c.text);
    // After a failure the fields may hold leftovers: "2024/01" gives 0 but has already put 2024
    // into the year, so there is nothing fixed to compare.
    if (c.result) {
      EXPECT_EQ(f.year, c.f.year) << U8(c.text);
      EXPECT_EQ(f.month, c.f.month) << U8(c.text);
      EXPECT_EQ(f.day, c.f.day) << U8(c.text);
      EXPECT_EQ(f.hour, c.f.hour) << U8(c.text);
      EXPECT_EQ(f.minute, c.f.minute) << U8(c.text);
      EXPECT_EQ(f.second, c.f.second) << U8(c.text);
    }
  }
}

}  // namespace
}  // namespace runvex::expr::testing
