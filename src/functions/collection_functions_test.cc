// Arrays, named data and file finders, called through the function map as scripts call them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "functions/functions_test_util.h"
#include "platform/sim/sim_desktop.h"

namespace runvex::functions {
namespace {

using namespace testing;
using expr::AnyArray;
using expr::ExprItem_NamedData;

// Checks the collection functions by calling them by name and then looking straight into the value
// objects they change or return. The array and named data tests build objects directly or through
// Array_Create and NamedData_Create, and compare pointers where it matters which item came back.
// The sorting tests choose inputs that lead to different paths of the sort: unique keys, ties, and
// ranges already in order. A derived fixture adds a real folder on disk for the file finders,
// whose listing order is not fixed, so results are sorted before they are compared. Members are
// built before the constructor body runs, so desktop_ exists when OpenLayer takes its address.
class CollectionFunctionsTest : public testing::LibraryTest {
 protected:
  CollectionFunctionsTest() { OpenLayer(&desktop_); }

  // Fills the array without going through Array_Push, so a test of one function does not depend on
  // another. The references are shared with the caller's, which lets a test compare pointers
  // afterwards.
  Ref<AnyArray> NewArray(std::vector<ItemRef> items) {
    auto a = MakeRef<AnyArray>();
    a->items() = std::move(items);
    return a;
  }
  // The elements' display texts, "<nothing>" for an empty element.
  static std::vector<std::string> Elements(const AnyArray& a) {
    // Shown puts texts in quotes and leaves numbers bare, so the text 10 and the number 10 cannot
    // be mistaken for each other in an expected list.
    std::vector<std::string> out;
    for (const ItemRef& item : a.items()) out.push_back(Shown(item));
    return out;
  }

  platform::sim::SimDesktop desktop_;
};

TEST_F(CollectionFunctionsTest, ArraysChangeTheObjectTheCallerHolds) {
  ItemRef created = Call(u"Array_Create");
  ASSERT_TRUE(created);
  ASSERT_EQ(created->kind(), expr::kKindArray);
  // The cast rests on the kind check above, which stops the test on a mismatch.
  auto* array = static_cast<AnyArray*>(created.get());

  ItemRef element = Text(u"shared");
  Call(u"Array_Push", {created, element});
  Call(u"Array_Push", {created, Num(2)});
  Call(u"Array_Push", {created, Call(u"Array_Pop", {NewArray({})})});  // nothing: an empty element
  EXPECT_EQ(Elements(*array), (std::vector<std::string>{"\"shared\"", "2", "<nothing>"}));

  // Stored and handed out are the argument's own items, not copies.
  EXPECT_EQ(array->items()[0].get(), element.get());
  EXPECT_EQ(Call(u"Array_Get", {created, Num(0)}).get(), element.get());
  EXPECT_EQ(Call(u"Array_Get", {created, Num(1.9)})->NumberValue(), 2);  // the index truncates
  EXPECT_FALSE(Call(u"Array_Get", {created, Num(3)}));                   // at the size
  EXPECT_FALSE(Call(u"Array_Get", {created, Num(-1)}));

  Call(u"Array_Set", {created, Num(1), Text(u"two")});
  // Index 3 equals the size. Array_Set neither appends nor grows the array there, so the list
  // below still has three elements.
  Call(u"Array_Set", {created, Num(3), Text(u"out of range")});
  EXPECT_EQ(Elements(*array), (std::vector<std::string>{"\"shared\"", "\"two\"", "<nothing>"}));

  // An empty element counts towards the size like the others.
  EXPECT_EQ(Call(u"Array_GetSize", {created})->NumberValue(), 3);
  EXPECT_FALSE(Call(u"Array_Pop", {created}));  // the empty element comes back as nothing
  EXPECT_EQ(Call(u"Array_Pop", {created})->TextValue(), u"two");
  EXPECT_EQ(array->items().size(), 1u);
  Call(u"Array_Clear", {created});
  EXPECT_TRUE(array->items().empty());
  // An empty array and an empty last element both pop as nothing; the size is what tells them
  // apart.
  EXPECT_FALSE(Call(u"Array_Pop", {created}));
}

TEST_F(CollectionFunctionsTest, WrongKindsAndMissingArgumentsGiveNothing) {
  auto nd = MakeRef<ExprItem_NamedData>();
  EXPECT_FALSE(Call(u"Array_GetSize", {Num(5)}));
  EXPECT_FALSE(Call(u"Array_GetSize", {nd}));
  EXPECT_FALSE(Call(u"Array_GetSize"));
  // Array_GetSize gives nothing for a wrong kind, but NamedData_GetSize gives the number 0, so the
  // result can be dereferenced here.
  EXPECT_EQ(Call(u"NamedData_GetSize", {Num(5)})->NumberValue(), 0);  // its own fallback
  EXPECT_FALSE(Call(u"NamedData_Get", {NewArray({}), Text(u"x")}));
  EXPECT_FALSE(Call(u"FindNextFile", {NewArray({})}));

  // Each of the next three calls is one argument short and has to return before it touches the
  // array. The last call passes named data where an array belongs. The two checks at the end show
  // that neither object changed.
  auto a = NewArray({Num(1)});
  Call(u"Array_Push", {a});
  Call(u"Array_Set", {a, Num(0)});
  Call(u"Array_Insert", {a, Num(0)});
  Call(u"Array_Push", {nd, Num(1)});
  EXPECT_EQ(Elements(*a), (std::vector<std::string>{"1"}));
  EXPECT_EQ(nd->size(), 0u);
}

// The index is a double because scripts pass plain numbers; the function converts it to an integer
// before clamping.
struct InsertCase {
  double index;
  std::vector<std::string> expected;
};

// The value 9 goes into [1, 2, 3]. Index -5 is raised to 0 and 1000 is lowered to the size, 3, so
// both ends give the same result as the nearest valid position.
TEST_F(CollectionFunctionsTest, InsertClampsTheIndex) {
  for (const InsertCase& c : std::vector<InsertCase>{
           {-5, {"9", "1", "2", "3"}},
           {0, {"9", "1", "2", "3"}},
           {1, {"1", "9", "2", "3"}},
           {3, {"1", "2", "3", "9"}},
           {1000, {"1", "2", "3", "9"}},
       }) {
    // Insert changes the array in place, so each case starts from a fresh one.
    auto a = NewArray({Num(1), Num(2), Num(3)});
    Call(u"Array_Insert", {a, Num(c.index), Num(9)});
    EXPECT_EQ(Elements(*a), c.expected) << "index " << c.index;
  }
}

// The arguments are a list because their number is part of what is tested: {1} makes a call with
// two arguments, the array and the index.
struct RemoveCase {
  std::vector<double> args;  // index, count (as many as the call passes)
  std::vector<std::string> expected;
};

// Unlike Array_Insert, a start outside the array is not clamped: -1 and 4 remove nothing from four
// elements. A count that is too large is cut instead, so {2, 100} removes elements 2 and 3.
TEST_F(CollectionFunctionsTest, RemoveNeedsAllThreeArguments) {
  for (const RemoveCase& c : std::vector<RemoveCase>{
           {{1}, {"0", "1", "2", "3"}},           // the declared default Count is not filled in
           {{1, 0}, {"0", "1", "2", "3"}},
           {{1, -2}, {"0", "1", "2", "3"}},
           {{1, 2}, {"0", "3"}},
           {{2, 100}, {"0", "1"}},               // to the end
           {{-1, 2}, {"0", "1", "2", "3"}},
           {{4, 1}, {"0", "1", "2", "3"}},
           {{0, 1, 7}, {"1", "2", "3"}},         // more arguments are ignored
       }) {
    auto a = NewArray({Num(0), Num(1), Num(2), Num(3)});
    // The array always goes first, then the numbers of the case in order.
    std::vector<ItemRef> args = {a};
    for (double v : c.args) args.push_back(Num(v));
    Call(u"Array_Remove", args);
    EXPECT_EQ(Elements(*a), c.expected) << "arguments " << c.args.size();
  }
}

// An item may be null, which stands for an empty element.
struct SortCase {
  const char* name;
  std::vector<ItemRef> items;
  bool ascend;
  std::vector<std::string> expected;
};

// A number in front makes the sort compare all elements as numbers, so the text 10 counts as 10
// and lands after 3. With a text in front they compare by code units: "10" comes before 2 because
// '1' is below '2', and "B" (0x42) comes before "a" (0x61).
TEST_F(CollectionFunctionsTest, SortModeComesFromTheFirstElement) {
  for (const SortCase& c : std::vector<SortCase>{
           {"numbers first", {Num(3), Text(u"10"), Num(2)}, true, {"2", "3", "\"10\""}},
           {"text first", {Text(u"10"), Num(3), Num(2)}, true, {"\"10\"", "2", "3"}},
           {"descending", {Num(1), Num(5), Num(3), Num(4)}, false, {"5", "4", "3", "1"}},
           {"nothing counts as 0", {Num(2), nullptr, Num(-1)}, true, {"-1", "<nothing>", "2"}},
           {"nothing counts as empty text", {Text(u"b"), nullptr, Text(u"a")}, true,
            {"<nothing>", "\"a\"", "\"b\""}},
           {"texts by code units", {Text(u"b"), Text(u"B"), Text(u"a")}, true, {"\"B\"", "\"a\"", "\"b\""}},
       }) {
    auto a = NewArray(c.items);
    Call(u"Array_Sort", {a, Bool(c.ascend)});
    EXPECT_EQ(Elements(*a), c.expected) << c.name;
  }
}

// Equal keys make SortDistinct decline, so the quicksort decides the order. After the first pass
// the array is [True, '1', 2]; the remaining range 0..1 has no element below its predecessor and
// is left alone. A stable sort would put '1' first, so replacing the algorithm would break this
// test.
TEST_F(CollectionFunctionsTest, SortPartitionsAroundTheFirstElement) {
  // [2, '1', True] ascending: the pivot 2 leaves its hole, True (below 2) fills it, so True ends
  // up before '1' although both read as 1.
  ItemRef one_text = Text(u"1");
  ItemRef one_bool = Bool(true);
  auto a = NewArray({Num(2), one_text, one_bool});
  Call(u"Array_Sort", {a, Num(1)});
  ASSERT_EQ(a->items().size(), 3u);
  // The two keys are equal as numbers, so pointers are compared to see which element came first.
  EXPECT_EQ(a->items()[0].get(), one_bool.get());
  EXPECT_EQ(a->items()[1].get(), one_text.get());
}

TEST_F(CollectionFunctionsTest, SortLargeArrays) {
  // Pseudo-random numbers: the result is ordered and holds the same elements.
  std::vector<ItemRef> items;
  // The fixed seed gives the same input on every run, and unsigned arithmetic wraps without
  // undefined behaviour. 5000 numbers over at most 1000 values must contain ties, which takes the
  // sort through the partitioning.
  uint32_t x = 12345;
  for (int i = 0; i < 5000; ++i) {
    x = x * 1103515245u + 12345u;
    items.push_back(Num((x >> 8) % 1000));
  }
  auto a = NewArray(items);
  Call(u"Array_Sort", {a, Bool(false)});
  // Sets of pointers, not values: an element lost, or stored twice in place of an equal one, would
  // show.
  std::multiset<const expr::ExprItem*> before, after;
  for (auto& i : items) before.insert(i.get());
  for (auto& i : a->items()) after.insert(i.get());
  EXPECT_EQ(before, after);
  // The greater-than comparison makes is_sorted check for descending order, and equal neighbours
  // pass.
  EXPECT_TRUE(std::is_sorted(a->items().begin(), a->items().end(),
                             [](const ItemRef& l, const ItemRef& r) { return l->NumberValue() > r->NumberValue(); }));

  // Already ordered input of this size would take hours with a plain first-element quicksort.
  std::vector<ItemRef> sorted;
  // Dividing by 3 gives each value three times (0, 0, 0, 1, 1, 1 and so on). The ties rule out
  // SortDistinct, so it is the in-order check in QuickSort that has to end the work at once.
  for (int i = 0; i < 300000; ++i) sorted.push_back(Num(i / 3));
  auto big = NewArray(sorted);
  Call(u"Array_Sort", {big, Bool(true)});
  EXPECT_EQ(big->items().front().get(), sorted.front().get());
  EXPECT_EQ(big->items().back().get(), sorted.back().get());

  // Inputs on which a first-element pivot takes quadratic time (each partition splits off one
  // element): sorted but for one small element at the end, and texts in reverse order.
  std::vector<ItemRef> nearly;
  // The values 1 to 199999 and then 0 are all different, so SortDistinct can take this input.
  for (int i = 1; i < 200000; ++i) nearly.push_back(Num(i));
  nearly.push_back(Num(0));
  auto near = NewArray(nearly);
  Call(u"Array_Sort", {near, Bool(true)});
  ASSERT_EQ(near->items().size(), nearly.size());
  EXPECT_EQ(near->items().front().get(), nearly.back().get());
  // The 0 moves to the front and the rest shift by one, so position k holds what was at k - 1.
  // ASSERT stops at the first mismatch instead of reporting thousands.
  for (size_t k = 1; k < nearly.size(); ++k) ASSERT_EQ(near->items()[k].get(), nearly[k - 1].get()) << k;

  std::vector<ItemRef> texts;
  // Starting at 1000000 gives all texts seven digits, so their order by code units is also their
  // numeric order.
  for (int i = 0; i < 200000; ++i) texts.push_back(Text(base::Utf8ToUtf16(std::to_string(1000000 + i))));
  auto reversed = NewArray(std::vector<ItemRef>(texts.rbegin(), texts.rend()));
  Call(u"Array_Sort", {reversed, Bool(true)});
  ASSERT_EQ(reversed->items().size(), texts.size());
  for (size_t k = 0; k < texts.size(); ++k) ASSERT_EQ(reversed->items()[k].get(), texts[k].get()) << k;
}

TEST_F(CollectionFunctionsTest, NamedDataKeepsFirstInsertionOrder) {
  ItemRef nd = Call(u"NamedData_Create");
  ASSERT_TRUE(nd);
  ASSERT_EQ(nd->kind(), expr::kKindNamedData);
  ItemRef value = Text(u"v");
  Call(u"NamedData_Set", {nd, Text(u"Name"), value});
  // Positions are now "Name" 0 and "name" 1; the key "7" below takes 2, since the empty name adds
  // no entry.
  Call(u"NamedData_Set", {nd, Text(u"name"), Num(2)});  // another key: case counts
  Call(u"NamedData_Set", {nd, Text(u""), Num(3)});      // ignored
  Call(u"NamedData_Set", {nd, Num(7), Num(4)});         // the key is the text "7"
  Call(u"NamedData_Set", {nd, Text(u"Name"), Num(1)});  // replaced in place
  EXPECT_EQ(Call(u"NamedData_GetSize", {nd})->NumberValue(), 3);
  EXPECT_EQ(Call(u"NamedData_GetName", {nd, Num(0)})->TextValue(), u"Name");
  EXPECT_EQ(Call(u"NamedData_GetName", {nd, Num(2)})->TextValue(), u"7");
  EXPECT_FALSE(Call(u"NamedData_GetName", {nd, Num(3)}));
  EXPECT_FALSE(Call(u"NamedData_GetName", {nd, Num(-1)}));
  EXPECT_EQ(Call(u"NamedData_Get", {nd, Text(u"Name")})->NumberValue(), 1);
  EXPECT_EQ(Call(u"NamedData_Get", {nd, Text(u"name")})->NumberValue(), 2);
  EXPECT_FALSE(Call(u"NamedData_Get", {nd, Text(u"NAME")}));
  EXPECT_FALSE(Call(u"NamedData_Get", {nd, Text(u"")}));

  Call(u"NamedData_Set", {nd, Text(u"obj"), value});
  // The stored item itself comes back, not a copy.
  EXPECT_EQ(Call(u"NamedData_Get", {nd, Text(u"obj")}).get(), value.get());

  // "obj" had made four entries. Removing "name" closes the gap, so "7" moves from position 2 to 1
  // and three remain; removing an absent name changes nothing.
  Call(u"NamedData_Remove", {nd, Text(u"name")});
  Call(u"NamedData_Remove", {nd, Text(u"absent")});
  EXPECT_EQ(Call(u"NamedData_GetName", {nd, Num(1)})->TextValue(), u"7");
  EXPECT_EQ(Call(u"NamedData_GetSize", {nd})->NumberValue(), 3);
  Call(u"NamedData_Clear", {nd});
  EXPECT_EQ(Call(u"NamedData_GetSize", {nd})->NumberValue(), 0);
  EXPECT_FALSE(Call(u"NamedData_Get", {nd, Text(u"Name")}));
}

TEST_F(CollectionFunctionsTest, PrintShowsDisplayTexts) {
  auto nd = MakeRef<ExprItem_NamedData>();
  nd->Set(u"text", Text(u"a\r\n"));
  nd->Set(u"none", nullptr);
  nd->Set(u"num", Num(1.5));
  nd->Set(u"flag", Bool(false));
  nd->Set(u"text", Text(u"line one\r\nline two, long"));  // replaced in place
  // The display text writes line breaks as escapes and shortens a long text, so an entry keeps to
  // one printed line. An entry holding nothing still prints its key.
  EXPECT_EQ(U8(Call(u"NamedData_Print", {nd})->TextValue()),
            "text = \"line one\\r\\nline two...\"\r\n"
            "none = \r\n"
            "num = 1.5\r\n"
            "flag = False\r\n");
  // Empty named data prints as an empty text, while a wrong kind gives nothing at all.
  EXPECT_EQ(Call(u"NamedData_Print", {MakeRef<ExprItem_NamedData>()})->TextValue(), u"");
  EXPECT_FALSE(Call(u"NamedData_Print", {NewArray({})}));
}

// Gives each test its own folder, named after the test, with files that cover upper case, no
// extension, two dots, and a folder with a dot in its name. It is cleared before use as well as
// after, so leftovers of an aborted run do not add entries.
class FileFinderTest : public CollectionFunctionsTest {
 protected:
  FileFinderTest() {
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("runvex_finder_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "sub.dir");
    // The temporary stream closes at the end of the statement, so the files are complete before a
    // test lists them.
    for (const char* name : {"a.txt", "B.TXT", "c.log", "noext", "d.txt.bak"}) std::ofstream(dir_ / name) << "x";
  }
  ~FileFinderTest() override { std::filesystem::remove_all(dir_); }

  std::u16string Pattern(const std::string& name) const {
    return base::Utf8ToUtf16((dir_ / name).string());
  }
  // Every entry the finder gives, as "FileName|Ext|IsDir", sorted (the listing order is the
  // file system's).
  std::vector<std::string> Drain(const ItemRef& finder) {
    std::vector<std::string> out;
    // The bound makes the loop end even if a finder never runs out; the folder holds six entries.
    for (int guard = 0; guard < 100; ++guard) {
      ItemRef entry = Call(u"FindNextFile", {finder});
      if (!entry) break;
      auto* nd = dynamic_cast<ExprItem_NamedData*>(entry.get());
      if (!nd) {
        ADD_FAILURE() << "not named data";
        break;
      }
      // The flag tells a missing Ext key from one that holds nothing; a missing one is written as
      // "-".
      bool has_ext = false;
      ItemRef ext = nd->Get(u"Ext", &has_ext);
      out.push_back(U8(expr::TextOf(nd->Get(u"FileName").get())) + "|" +
                    (has_ext ? U8(expr::TextOf(ext.get())) : "-") + "|" + U8(expr::TextOf(nd->Get(u"IsDir").get())));
      EXPECT_EQ(U8(expr::TextOf(nd->Get(u"Path").get())), (dir_ / U8(expr::TextOf(nd->Get(u"FileName").get()))).string());
      // The order of the keys is checked too, since named data keeps insertion order and scripts
      // can read names by index.
      EXPECT_EQ(nd->keys(), (std::vector<std::u16string>(
                                has_ext ? std::vector<std::u16string>{u"Path", u"FileName", u"Ext", u"IsDir"}
                                        : std::vector<std::u16string>{u"Path", u"FileName", u"IsDir"})));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::filesystem::path dir_;
};

TEST_F(FileFinderTest, PatternsMatchWithoutRegardToCase) {
  struct Case {
    std::string pattern;
    std::vector<std::string> expected;
  };
  // "*.*" finds "noext" because a trailing ".*" may also match no extension. Ext is lower-cased
  // and starts at the last dot, so "B.TXT" gives ".txt" and "d.txt.bak" gives ".bak". The expected
  // lists are in byte order, with "B" before "a".
  for (const Case& c : std::vector<Case>{
           {"*.txt", {"B.TXT|.txt|False", "a.txt|.txt|False"}},
           {"?.TxT", {"B.TXT|.txt|False", "a.txt|.txt|False"}},
           {"*.dir", {"sub.dir|-|True"}},  // a directory has no Ext even with a dot
           {"*.*",
            {"B.TXT|.txt|False", "a.txt|.txt|False", "c.log|.log|False", "d.txt.bak|.bak|False", "noext|-|False",
             "sub.dir|-|True"}},
           {"no*", {"noext|-|False"}},
       }) {
    ItemRef finder = Call(u"CreateFileFinder", {Text(Pattern(c.pattern))});
    ASSERT_TRUE(finder) << c.pattern;
    EXPECT_EQ(finder->kind(), expr::kKindFileFinder);
    EXPECT_EQ(Drain(finder), c.expected) << c.pattern;
  }
}

// A finder already stands on its first match when it is created, and FindNextFile moves on before
// it returns that entry. A single match must therefore still be delivered, and calls after the end
// must keep giving nothing.
TEST_F(FileFinderTest, OneMatchIsReturnedOnceThenNothing) {
  ItemRef finder = Call(u"CreateFileFinder", {Text(Pattern("c.log"))});
  ASSERT_TRUE(finder);
  EXPECT_EQ(Drain(finder), (std::vector<std::string>{"c.log|.log|False"}));
  EXPECT_FALSE(Call(u"FindNextFile", {finder}));
  EXPECT_FALSE(Call(u"FindNextFile", {finder}));
}

TEST_F(FileFinderTest, WindowsSeparatorsAndRelativeFolders) {
  std::u16string pattern = Pattern("*.log");
  std::replace(pattern.begin(), pattern.end(), u'/', u'\\');
  EXPECT_EQ(Drain(Call(u"CreateFileFinder", {Text(pattern)})), (std::vector<std::string>{"c.log|.log|False"}));

  // A relative pattern is taken from the current folder; Path is absolute all the same.
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  ItemRef finder = Call(u"CreateFileFinder", {Text(u"./sub.dir/../*.log")});
  // The folder was made absolute when the finder was created, so the current folder can be put
  // back before the entries are read. The "sub.dir/.." part is normalised away, which the Path
  // check in Drain relies on.
  std::filesystem::current_path(old);
  EXPECT_EQ(Drain(finder), (std::vector<std::string>{"c.log|.log|False"}));
}

TEST_F(FileFinderTest, NoMatchGivesNoFinder) {
  EXPECT_FALSE(Call(u"CreateFileFinder", {Text(Pattern("*.none"))}));
  // A folder that cannot be listed gives the same result as a pattern without matches.
  EXPECT_FALSE(Call(u"CreateFileFinder", {Text(Pattern("missing/*"))}));
  EXPECT_FALSE(Call(u"CreateFileFinder", {Text(Pattern("sub.dir/"))}));  // no name part
  EXPECT_FALSE(Call(u"CreateFileFinder", {Text(u"")}));
  EXPECT_FALSE(Call(u"CreateFileFinder"));  // the declared default is not filled in
  // A finder read back from a stored expression has no search.
  EXPECT_FALSE(Call(u"FindNextFile", {expr::CreateExprItem(expr::kKindFileFinder)}));
}

}  // namespace
}  // namespace runvex::functions
