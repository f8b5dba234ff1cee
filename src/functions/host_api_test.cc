/*
 * Checks the host table entry by entry, through the same function pointers a plug-in calls. Values
 * are built as wrappers, passed in as borrowed pointers and read back as texts, kinds or reference
 * counts. A result that carries a reference goes into Own, which releases it at the end of its
 * scope; text blocks go back through FreeMem. Most tests run without a desktop, and those that
 * need a clock, a wait or a status line shown at once install a fake one for their own duration.
 */
#include <cstdlib>
#include <cstring>

#include "functions/functions_test_util.h"
#include "run/run_state.h"

namespace runvex::functions {
namespace {

using namespace testing;
using expr::ValueRef;

// Takes over the one reference a HostApi constructor hands out.
ValueRef Own(Value_Obj* v) { return ValueRef::Adopt(v); }
// The result already owns its reference, so it must not go through Own. A temporary wrapper lives
// to the end of the full expression, long enough for the call it is passed to.
ValueRef Wrap(ItemRef item) { return expr::WrapValue(std::move(item)); }

std::string TextOf(Value_Obj* v) {
  RvChar* out = nullptr;
  Host().GetText(v, &out);
  if (!out) return "<none>";
  std::string s = U8(out);
  Host().FreeMem(out);
  return s;
}

class HostApiTest : public LibraryTest {
 protected:
  const HostApi& api_ = Host();
};

TEST_F(HostApiTest, ValuesEqual) {
  ValueRef one = Wrap(Num(1)), text_one = Wrap(Text(u"1")), text_one_point = Wrap(Text(u"1.0"));
  ValueRef empty1 = Wrap(nullptr), empty2 = Wrap(nullptr);
  // One array under two wrappers must be equal by identity; the other array is just as empty but a
  // different item, and must not be.
  ItemRef array = MakeRef<expr::AnyArray>();
  ValueRef array1 = Wrap(array), array2 = Wrap(array), other_array = Wrap(MakeRef<expr::AnyArray>());
  // In doubles 0.1 + 0.2 is 0.30000000000000004, not 0.3, so a plain comparison of the numbers
  // would fail the row that uses this sum.
  ValueRef sum = Wrap(expr::ApplyOperator(expr::kOpAdd, Num(0.1).get(), Num(0.2).get()));
  ValueRef point_three = Wrap(Num(0.3));
  struct Case {
    Value_Obj* a;
    Value_Obj* b;
    int32_t equal;
  } cases[] = {
      {nullptr, nullptr, 1},
      {nullptr, one.get(), 0},
      {one.get(), nullptr, 0},
      {empty1.get(), empty2.get(), 1},
      {empty1.get(), one.get(), 0},
      {one.get(), empty1.get(), 0},
      {one.get(), text_one.get(), 1},  // the number's Equals: the same text form
      {one.get(), text_one_point.get(), 0},
      {sum.get(), point_three.get(), 1},  // numbers compare by their text form
      {array1.get(), array2.get(), 1},
      {array1.get(), other_array.get(), 0},
  };
  // The cases hold borrowed pointers, so the wrappers above must outlive this loop.
  for (const Case& c : cases) {
    EXPECT_EQ(api_.ValuesEqual(c.a, c.b), c.equal)
        << (c.a ? Shown(c.a->item) : "null") << " vs " << (c.b ? Shown(c.b->item) : "null");
  }
}

TEST_F(HostApiTest, KindsAndConstructors) {
  EXPECT_EQ(api_.GetKind(nullptr), 0);
  EXPECT_EQ(api_.GetKind(Wrap(nullptr).get()), 0);
  // Kinds are compared with literal numbers, so renumbering a constant fails here even if the
  // library itself stays consistent.
  EXPECT_EQ(api_.GetKind(Own(api_.NewNumber(2.5)).get()), 257);
  EXPECT_EQ(api_.GetKind(Own(api_.NewText(u"x")).get()), 258);
  EXPECT_EQ(api_.GetKind(Own(api_.NewBool(7)).get()), 2052);
  EXPECT_EQ(api_.GetKind(Own(api_.NewArray()).get()), 2053);
  EXPECT_EQ(api_.GetKind(Own(api_.NewNamedData()).get()), 2054);

  ValueRef null_text = Own(api_.NewText(nullptr));
  // The item must exist: null text gives an empty text, not nothing.
  ASSERT_TRUE(null_text && null_text->item);
  EXPECT_EQ(TextOf(null_text.get()), "");
  EXPECT_EQ(api_.GetNumber(Own(api_.NewBool(7)).get()), 1);
  // A count of 1 shows that the wrapper is handed over without a stray reference, which would leak
  // it.
  EXPECT_EQ(Own(api_.NewNumber(2.5))->ref_count(), 1);
}

TEST_F(HostApiTest, AddRefAndRelease) {
  // Held as a raw pointer so that the counts are moved by hand: 1, then 2, then 1, then gone. `v`
  // must not be used after the second Release.
  Value_Obj* v = api_.NewNumber(1);
  EXPECT_EQ(api_.AddRef(v), v);
  EXPECT_EQ(v->ref_count(), 2);
  api_.Release(v);
  EXPECT_EQ(v->ref_count(), 1);
  api_.Release(v);  // destroys it
  EXPECT_EQ(api_.AddRef(nullptr), nullptr);
  api_.Release(nullptr);
}

TEST_F(HostApiTest, NumbersTextsAndTruth) {
  ValueRef abc = Wrap(Text(u"abc"));
  EXPECT_EQ(api_.GetBool(abc.get()), 0);  // its number is 0, although the text is true
  EXPECT_TRUE(abc->item->IsTrue());
  // The leading space is skipped and the "x" ignored, so the number is 2 and the truth 1.
  EXPECT_EQ(api_.GetBool(Wrap(Text(u" 2x")).get()), 1);
  EXPECT_EQ(api_.GetBool(Wrap(nullptr).get()), 0);
  EXPECT_EQ(api_.GetBool(nullptr), 0);
  EXPECT_EQ(api_.GetNumber(Wrap(Text(u" 12.5kg")).get()), 12.5);
  EXPECT_EQ(api_.GetNumber(nullptr), 0);

  EXPECT_EQ(TextOf(Wrap(Num(1.5)).get()), "1.5");
  EXPECT_EQ(TextOf(Wrap(Text(u"a long text, longer than twenty units")).get()),
            "a long text, longer than twenty units");
  EXPECT_EQ(TextOf(Wrap(nullptr).get()), "<none>");
  EXPECT_EQ(TextOf(nullptr), "<none>");
}

TEST_F(HostApiTest, GetTextReplacesTheBlockItIsGiven) {
  // A block from an earlier call is freed and cleared, also when there is nothing to copy.
  RvChar* out = nullptr;
  api_.GetText(Wrap(Text(u"first")).get(), &out);
  ASSERT_NE(out, nullptr);
  // `out` still holds the first block, and GetText frees it. Calling FreeMem in between without
  // clearing `out` would free it twice.
  api_.GetText(Wrap(Text(u"second")).get(), &out);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(U8(out), "second");
  api_.GetText(Wrap(nullptr).get(), &out);
  // Nothing is left to free at the end, since the last call released "second" and stored null.
  EXPECT_EQ(out, nullptr);
  api_.FreeMem(nullptr);
  api_.GetText(Wrap(Text(u"x")).get(), nullptr);  // no place to put it: nothing leaks, no crash
}

TEST_F(HostApiTest, NewDateTimeChecksRangesAndNormalisesTheCalendar) {
  // February 2024 has 29 days, so day 31 runs two days over, to 2 March.
  ValueRef leap = Own(api_.NewDateTime(2024, 2, 31, 0, 0, 0));
  ASSERT_TRUE(leap);
  EXPECT_EQ(Shown(leap->item), "2024-03-02 00:00:00");
  // This count is 2024-03-01 23:00:00 in UTC, so midnight here is that of a local time one hour
  // ahead.
  EXPECT_EQ(static_cast<expr::ExprItem_DateTime*>(leap->item.get())->seconds(), 1709334000);

  // Each row puts one field one step outside its range and keeps the others valid, so a refusal
  // can only come from that field.
  struct Fields {
    int32_t y, mo, d, h, mi, s;
  } refused[] = {{1899, 12, 31, 0, 0, 0}, {2024, 0, 1, 0, 0, 0}, {2024, 13, 1, 0, 0, 0},
                 {2024, 1, 0, 0, 0, 0},   {2024, 1, 32, 0, 0, 0}, {2024, 1, 1, -1, 0, 0},
                 {2024, 1, 1, 24, 0, 0},  {2024, 1, 1, 0, 60, 0}, {2024, 1, 1, 0, 0, 60},
                 {2024, 1, 1, 0, 0, -1}};
  for (const Fields& f : refused) {
    EXPECT_EQ(api_.NewDateTime(f.y, f.mo, f.d, f.h, f.mi, f.s), nullptr) << f.y << "-" << f.mo << "-" << f.d << " "
                                                                         << f.h << ":" << f.mi << ":" << f.s;
  }
  // The edges themselves pass.
  EXPECT_TRUE(Own(api_.NewDateTime(1970, 1, 1, 23, 59, 59)));
}

TEST_F(HostApiTest, NewDateTimeUsesTheDesktopClock) {
  FakeDesktop desktop;
  // Declared after the desktop and so destroyed before it, which keeps the installed pointer from
  // outliving the object.
  base::Installation<&platform::SetCurrent> installed(&desktop);
  ValueRef leap = Own(api_.NewDateTime(2024, 2, 31, 0, 0, 0));
  ASSERT_TRUE(leap);
  // Building the date asks the desktop's clock once; showing it below asks once more, which makes
  // 2.
  EXPECT_EQ(desktop.local_time_calls, 1);
  EXPECT_EQ(Shown(leap->item), "2024-03-02 00:00:00");  // shown through the same clock
  EXPECT_EQ(desktop.local_time_calls, 2);
}

TEST_F(HostApiTest, GetDateTime) {
  // Starting from -1 makes a field that was never written show up in the compared text.
  int32_t f[6] = {-1, -1, -1, -1, -1, -1};
  auto get = [&](Value_Obj* v) { return api_.GetDateTime(v, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]); };
  auto fields = [&] {
    return std::to_string(f[0]) + "-" + std::to_string(f[1]) + "-" + std::to_string(f[2]) + " " +
           std::to_string(f[3]) + ":" + std::to_string(f[4]) + ":" + std::to_string(f[5]);
  };
  // 3723 seconds are 1 hour, 2 minutes and 3 seconds past midnight.
  ASSERT_EQ(get(Wrap(Date(1709334000 + 3723)).get()), 1);
  EXPECT_EQ(fields(), "2024-3-2 1:2:3");
  ASSERT_EQ(get(Wrap(Text(u"2024-05-06")).get()), 1);
  // The time has to be written as zeros, otherwise 1:2:3 from the call before would still stand
  // here.
  EXPECT_EQ(fields(), "2024-5-6 0:0:0");
  ASSERT_EQ(get(Wrap(Text(u"12/31/1999 23:59:58")).get()), 1);
  EXPECT_EQ(fields(), "1999-12-31 23:59:58");
  EXPECT_EQ(get(Wrap(Text(u"2024-05")).get()), 0);
  // A number is not a date-time, and its text "5" does not scan as three or six values.
  EXPECT_EQ(get(Wrap(Num(5)).get()), 0);
  EXPECT_EQ(get(Wrap(nullptr).get()), 0);
  EXPECT_EQ(get(nullptr), 0);
  EXPECT_EQ(api_.GetDateTime(Wrap(Date(0)).get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

// Counts its destructions in an int of the test, which must outlive the object.
struct Tracked : CustomObject {
  explicit Tracked(int* destroyed) : destroyed(destroyed) {}
  ~Tracked() override { ++*destroyed; }
  int* destroyed;
};
// Derives from the base alone, so NewHandle's cast to CustomObject fails on it.
struct NotCustom : _CustomObjectBase {};

void RUNVEX_CALL DeleteObject(_CustomObjectBase* object) { delete object; }

TEST_F(HostApiTest, HandlesHoldOnlyCustomObjects) {
  int destroyed = 0;
  auto* object = new Tracked(&destroyed);
  // From here the handle owns the object; the test must not delete it. Releasing the only
  // reference below runs DeleteObject, and the counter goes to 1.
  Value_Obj* handle = api_.NewHandle(object, DeleteObject);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(api_.GetKind(handle), 260);
  EXPECT_EQ(api_.GetHandle(handle), object);
  api_.Release(handle);
  EXPECT_EQ(destroyed, 1);

  // Lives on the stack, so the refusal must leave it alone; there is no destroy function to call
  // either.
  NotCustom plain;
  EXPECT_EQ(api_.NewHandle(&plain, nullptr), nullptr);
  EXPECT_EQ(api_.NewHandle(nullptr, DeleteObject), nullptr);
  EXPECT_EQ(api_.GetHandle(Wrap(Num(3)).get()), nullptr);
  EXPECT_EQ(api_.GetHandle(Wrap(nullptr).get()), nullptr);
  EXPECT_EQ(api_.GetHandle(nullptr), nullptr);
}

// Arrays of the numbers 0 to n-1.
ValueRef Numbers(int n) {
  ValueRef array = Own(Host().NewArray());
  // The array keeps the item while the temporary wrapper goes away at the end of the statement.
  for (int i = 0; i < n; ++i) Host().ArrayPush(array.get(), Wrap(Num(i)).get());
  return array;
}

std::string Elements(Value_Obj* array) {
  std::string s;
  for (int32_t i = 0; i < Host().ArraySize(array); ++i) {
    ValueRef e = Own(Host().ArrayGet(array, i));
    // "_" stands for an empty element, so a hole in the array can be told from an empty text.
    s += (i ? "," : "") + (e && e->item ? Shown(e->item) : std::string("_"));
  }
  return s;
}

TEST_F(HostApiTest, ArrayRemoveBounds) {
  // The rows cover a range inside the array, ranges clipped at its end, and starts or counts that
  // remove nothing. Index 4 is the last of five elements and 5 the first outside.
  struct Case {
    int32_t index, count;
    const char* left;
  } cases[] = {
      {1, 2, "0,3,4"},       {3, 10, "0,1,2"},     {4, 1, "0,1,2,3"},   {0, INT32_MAX, ""},
      {4, INT32_MAX, "0,1,2,3"}, {-1, 2, "0,1,2,3,4"}, {5, 1, "0,1,2,3,4"}, {0, 0, "0,1,2,3,4"},
      {0, -1, "0,1,2,3,4"},
  };
  for (const Case& c : cases) {
    // A fresh array for each row, because the removal changes it.
    ValueRef array = Numbers(5);
    api_.ArrayRemove(array.get(), c.index, c.count);
    EXPECT_EQ(Elements(array.get()), c.left) << "remove " << c.index << ", " << c.count;
  }
  // Neither a number nor null is an array; these calls only have to return.
  api_.ArrayRemove(Wrap(Num(1)).get(), 0, 1);
  api_.ArrayRemove(nullptr, 0, 1);
}

TEST_F(HostApiTest, ArrayElementsAreSharedNotCopied) {
  ValueRef array = Numbers(3);
  ItemRef text = Text(u"shared");
  api_.ArraySet(array.get(), 1, Wrap(text).get());
  ValueRef got = Own(api_.ArrayGet(array.get(), 1));
  ASSERT_TRUE(got);
  // The wrappers differ but the item is the very one that was stored.
  EXPECT_EQ(got->item.get(), text.get());

  // Index 3 is one past the last element: a set there must not append.
  api_.ArraySet(array.get(), 3, Wrap(Num(9)).get());
  api_.ArraySet(array.get(), -1, Wrap(Num(9)).get());
  EXPECT_EQ(Elements(array.get()), "0,\"shared\",2");
  EXPECT_EQ(api_.ArrayGet(array.get(), 3), nullptr);
  EXPECT_EQ(api_.ArrayGet(array.get(), -1), nullptr);

  // Both forms of nothing, an empty wrapper and a null pointer, become an empty element.
  api_.ArrayPush(array.get(), Wrap(nullptr).get());
  api_.ArrayPush(array.get(), nullptr);
  EXPECT_EQ(Elements(array.get()), "0,\"shared\",2,_,_");

  ValueRef last = Own(api_.ArrayPop(array.get()));
  ASSERT_TRUE(last);  // an empty element comes back as a wrapper around nothing
  EXPECT_EQ(last->item, nullptr);
  EXPECT_EQ(api_.ArraySize(array.get()), 4);

  ValueRef empty = Own(api_.NewArray());
  // Null here, against the wrapper popped above, is how a caller tells an empty array from an
  // empty element.
  EXPECT_EQ(api_.ArrayPop(empty.get()), nullptr);
  EXPECT_EQ(api_.ArrayPop(Wrap(Num(1)).get()), nullptr);
  EXPECT_EQ(api_.ArraySize(Wrap(Text(u"abc")).get()), 0);
  EXPECT_EQ(api_.ArraySize(nullptr), 0);
}

TEST_F(HostApiTest, AsArrayAndAsNamedDataHandOutTheSameWrapper) {
  ValueRef array = Own(api_.NewArray());
  ValueRef named = Own(api_.NewNamedData());
  ValueRef as_array = Own(api_.AsArray(array.get()));
  EXPECT_EQ(as_array.get(), array.get());
  // One reference belongs to `array` and one to `as_array`; without the added one, the two owners
  // would release the wrapper once too often.
  EXPECT_EQ(array->ref_count(), 2);
  EXPECT_EQ(api_.AsArray(named.get()), nullptr);
  EXPECT_EQ(api_.AsNamedData(array.get()), nullptr);
  EXPECT_EQ(Own(api_.AsNamedData(named.get())).get(), named.get());
  EXPECT_EQ(api_.AsArray(Wrap(nullptr).get()), nullptr);
  EXPECT_EQ(api_.AsNamedData(nullptr), nullptr);
}

TEST_F(HostApiTest, NamedData) {
  ValueRef named = Own(api_.NewNamedData());
  api_.NamedDataSet(named.get(), u"b", Wrap(Num(1)).get());
  api_.NamedDataSet(named.get(), u"a", Wrap(Num(2)).get());
  api_.NamedDataSet(named.get(), u"b", Wrap(Num(3)).get());  // keeps its place
  api_.NamedDataSet(named.get(), u"", Wrap(Num(4)).get());
  api_.NamedDataSet(named.get(), nullptr, Wrap(Num(4)).get());
  // A null value still stores the name. With the empty and null names refused, "b", "a" and "none"
  // make three.
  api_.NamedDataSet(named.get(), u"none", nullptr);
  EXPECT_EQ(api_.NamedDataSize(named.get()), 3);

  auto name_at = [&](Value_Obj* nd, int32_t i) {
    RvChar* out = nullptr;
    api_.NamedDataGetName(nd, i, &out);
    if (!out) return std::string("<none>");
    std::string s = U8(out);
    api_.FreeMem(out);
    return s;
  };
  EXPECT_EQ(name_at(named.get(), 0), "b");
  EXPECT_EQ(name_at(named.get(), 1), "a");
  EXPECT_EQ(name_at(named.get(), 2), "none");
  EXPECT_EQ(name_at(named.get(), 3), "");  // out of range: the empty text
  EXPECT_EQ(name_at(named.get(), -1), "");
  EXPECT_EQ(name_at(Wrap(Num(1)).get(), 0), "<none>");

  EXPECT_EQ(Shown(Own(api_.NamedDataGet(named.get(), u"b"))->item), "3");
  ValueRef none = Own(api_.NamedDataGet(named.get(), u"none"));
  ASSERT_TRUE(none);
  // The name was found, so there is a wrapper, but it holds nothing.
  EXPECT_EQ(none->item, nullptr);
  // Names are matched by case: "B" is not "b".
  EXPECT_EQ(api_.NamedDataGet(named.get(), u"B"), nullptr);
  EXPECT_EQ(api_.NamedDataGet(named.get(), u""), nullptr);
  EXPECT_EQ(api_.NamedDataGet(named.get(), nullptr), nullptr);

  api_.NamedDataRemove(named.get(), u"b");
  api_.NamedDataRemove(named.get(), u"");
  EXPECT_EQ(api_.NamedDataSize(named.get()), 2);
  // Removing "b" moves the later names up, so indexes taken before a removal no longer fit.
  EXPECT_EQ(name_at(named.get(), 0), "a");
  api_.NamedDataClear(named.get());
  EXPECT_EQ(api_.NamedDataSize(named.get()), 0);
  // The array has two elements, yet it counts 0 here because it is not named data.
  EXPECT_EQ(api_.NamedDataSize(Numbers(2).get()), 0);
  api_.NamedDataClear(Numbers(2).get());
  api_.NamedDataClear(nullptr);
}

// Keeps the step and status lines.
struct Lines : run::ProgressLines {
  std::u16string step, status, title;
  // A null pointer leaves that line as it was, so one line can change without the other.
  void SetStepAndStatus(const std::u16string* new_step, const std::u16string* new_status) override {
    if (new_step) step = *new_step;
    if (new_status) status = *new_status;
  }
  std::u16string StepText() const override { return step; }
  std::u16string StatusText() const override { return status; }
  void SetTitle(const std::u16string& text) override { title = text; }
  std::u16string Title() const override { return title; }
  void SetRepeatLine(const std::u16string&) override {}
  void SetVisible(bool) override {}
};

TEST_F(HostApiTest, StatusTextsAndWaits) {
  run::RunState& run = run_state();
  Lines lines;
  // The run state only borrows `lines`, a local of this test.
  run.progress = &lines;
  FakeDesktop desktop;
  base::Installation<&platform::SetCurrent> installed(&desktop);

  api_.SetStatusText(u"after the step", 0);
  EXPECT_EQ(U8(run.step_status_text), "after the step");
  // With show_now 0 the text is kept in the run state and the visible line does not change.
  EXPECT_EQ(U8(lines.status), "");
  api_.SetStatusText(u"at once", 1);
  EXPECT_EQ(U8(lines.status), "at once");
  api_.SetStatusText(nullptr, 1);
  // A null text leaves the kept one in place and does not clear it.
  EXPECT_EQ(U8(run.step_status_text), "at once");

  api_.ShowStatusText(u"shown only");
  EXPECT_EQ(U8(lines.status), "shown only");
  // ShowStatusText changes the visible line only; the text kept for the step stays.
  EXPECT_EQ(U8(run.step_status_text), "at once");
  api_.ShowStatusText(nullptr);
  EXPECT_EQ(U8(lines.status), "shown only");

  api_.Wait(100);
  EXPECT_EQ(desktop.slept_ms, 100);
  api_.Wait(-5);  // not some 49 days
  api_.Wait(0);
  // Still 100: neither the negative nor the zero wait reached the desktop.
  EXPECT_EQ(desktop.slept_ms, 100);
}

TEST_F(HostApiTest, WithoutADesktopTheStatusTextIsKeptAndWaitsReturn) {
  run::RunState& run = run_state();
  Lines lines;
  run.progress = &lines;
  api_.SetStatusText(u"kept", 1);
  api_.ShowStatusText(u"shown");
  // No desktop is installed in this test, so the call returns at once without sleeping for a
  // second.
  api_.Wait(1000);
  EXPECT_EQ(U8(run.step_status_text), "kept");
  EXPECT_EQ(U8(lines.status), "shown");
}

}  // namespace
}  // namespace runvex::functions
