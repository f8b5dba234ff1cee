// The HostApi table: the only way built-in and plug-in functions read and build values. Every
// entry tolerates a null wrapper and a wrapper around nothing, and none of them fails loudly.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "expr/value_obj.h"
#include "expr/values.h"
#include "functions/host.h"
#include "functions/module.h"
#include "platform/desktop.h"
#include "run/run_state.h"

namespace runvex::functions {
namespace {

using expr::AnyArray;
using expr::ExprItem;
using expr::ExprItem_DateTime;
using expr::ExprItem_Handle;
using expr::ExprItem_NamedData;
using expr::ItemRef;

// A new wrapper handed over with the one reference the caller owns.
Value_Obj* Hand(ItemRef item) { return expr::WrapValue(std::move(item)).detach(); }

// A null wrapper and a wrapper around nothing both come out as a null item, so callers need one
// check for both. The pointer is borrowed and lasts only while something holds the item.
ExprItem* ItemOf(Value_Obj* v) { return v ? v->item.get() : nullptr; }
// dynamic_cast of null gives null, so "no item" and "another kind" look the same to the array
// entries. Nothing is evaluated here, unlike in AsKind.
AnyArray* ArrayOf(Value_Obj* v) { return dynamic_cast<AnyArray*>(ItemOf(v)); }
ExprItem_NamedData* NamedDataOf(Value_Obj* v) { return dynamic_cast<ExprItem_NamedData*>(ItemOf(v)); }

// A C text block that FreeMem releases, so modules built separately can free what they get.
RvChar* CopyText(const std::u16string& text) {
  // One unit more than the text for the terminator: "abc" takes four units.
  auto* block = static_cast<RvChar*>(std::malloc((text.size() + 1) * sizeof(RvChar)));
  if (!block) return nullptr;
  std::memcpy(block, text.data(), text.size() * sizeof(RvChar));
  block[text.size()] = 0;
  return block;
}

// Takes ownership of `text` and frees the block already in `*out`. The caller must therefore start
// with null or a block from this table; an uninitialised pointer would be passed to free.
void ReplaceOut(RvChar** out, RvChar* text) {
  if (!out) {
    std::free(text);
    return;
  }
  if (*out) std::free(*out);
  *out = text;
}

void RUNVEX_CALL FreeMem(void* p) { std::free(p); }

Value_Obj* RUNVEX_CALL AddRef(Value_Obj* v) {
  if (v) v->AddRef();
  return v;
}

void RUNVEX_CALL Release(Value_Obj* v) {
  if (v) v->Release();
}

// A null pointer equals only another null pointer: null against a wrapper around nothing gives 0,
// while two wrappers around nothing give 1.
int32_t RUNVEX_CALL ValuesEqual(Value_Obj* a, Value_Obj* b) {
  if (!a || !b) return !a && !b;
  ExprItem* x = ItemOf(a);
  ExprItem* y = ItemOf(b);
  if (x == y) return 1;  // the same item, or both nothing
  if (!x || !y) return 0;
  // The left item's Equals decides, so the order of the arguments chooses whose rule applies.
  return x->Equals(y) ? 1 : 0;
}

int32_t RUNVEX_CALL GetKind(Value_Obj* v) {
  ExprItem* item = ItemOf(v);
  return item ? item->kind() : 0;
}

Value_Obj* RUNVEX_CALL NewNumber(double d) { return Hand(MakeRef<expr::ExprItem_Num>(d)); }

// Null becomes an empty text item, not a wrapper around nothing.
Value_Obj* RUNVEX_CALL NewText(const RvChar* text) {
  return Hand(MakeRef<expr::ExprItem_Text>(text ? std::u16string(text) : std::u16string()));
}

Value_Obj* RUNVEX_CALL NewDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                   int32_t second) {
  // Day 31 passes for every month: the calendar normalisation makes 31 February 2 or 3 March.
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59) {
    // Only the single fields are checked. The year has no upper limit here; LocalTimeToSeconds
    // cuts the result to 32 bits.
    return nullptr;
  }
  return Hand(MakeRef<ExprItem_DateTime>(LocalTimeToSeconds({year, month, day, hour, minute, second})));
}

Value_Obj* RUNVEX_CALL NewHandle(_CustomObjectBase* object, void(RUNVEX_CALL* destroy)(_CustomObjectBase*)) {
  // The cast also refuses null. After a refusal `destroy` has not been called and the caller still
  // owns the object; otherwise it passes to the handle item together with `destroy`.
  if (!dynamic_cast<CustomObject*>(object)) return nullptr;
  return Hand(MakeRef<ExprItem_Handle>(object, destroy));
}

Value_Obj* RUNVEX_CALL NewBool(int32_t b) { return Hand(MakeRef<expr::ExprItem_Bool>(b != 0)); }
Value_Obj* RUNVEX_CALL NewArray() { return Hand(MakeRef<AnyArray>()); }
Value_Obj* RUNVEX_CALL NewNamedData() { return Hand(MakeRef<ExprItem_NamedData>()); }

double RUNVEX_CALL GetNumber(Value_Obj* v) {
  ExprItem* item = ItemOf(v);
  return item ? item->NumberValue() : 0;
}

void RUNVEX_CALL GetText(Value_Obj* v, RvChar** out) {
  // Cleared first, so a value of nothing leaves null in `*out`, whereas an empty text leaves a
  // block holding just the terminator. ArgText tells the two apart by this.
  ReplaceOut(out, nullptr);
  if (ExprItem* item = ItemOf(v)) ReplaceOut(out, CopyText(item->TextValue()));
}

// The item itself when it has the kind, else what it evaluates to when that has the kind.
ItemRef AsKind(ExprItem* item, int32_t kind) {
  if (!item) return nullptr;
  if (item->kind() == kind) return item;
  // The evaluated item may have no other owner, which is why a counted reference is returned and
  // not a bare pointer.
  ItemRef evaluated = item->Evaluate();
  if (evaluated && evaluated->kind() == kind) return evaluated;
  return nullptr;
}

// Returns 1 with the fields filled, or 0 with the outputs untouched. Date-times are split by the
// local clock; other values are scanned as text.
int32_t RUNVEX_CALL GetDateTime(Value_Obj* v, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                                int32_t* minute, int32_t* second) {
  ExprItem* item = ItemOf(v);
  if (!item) return 0;
  expr::DateTimeFields f;
  if (ItemRef date = AsKind(item, expr::kKindDateTime)) {
    f = SecondsToLocalTime(static_cast<ExprItem_DateTime*>(date.get())->seconds());
  } else {
    int read = expr::ScanDateTimeText(item->TextValue(), f);
    // Six values are a date with a time, three a date alone. Other counts are refused, as for
    // "2024-05".
    if (read != 6 && read != 3) return 0;
  }
  if (year) *year = f.year;
  if (month) *month = f.month;
  if (day) *day = f.day;
  if (hour) *hour = f.hour;
  if (minute) *minute = f.minute;
  if (second) *second = f.second;
  return 1;
}

_CustomObjectBase* RUNVEX_CALL GetHandle(Value_Obj* v) {
  ItemRef handle = AsKind(ItemOf(v), expr::kKindHandle);
  auto* h = dynamic_cast<ExprItem_Handle*>(handle.get());
  // The object is borrowed: no reference goes to the caller, so the pointer is good only while a
  // handle item keeps the object.
  return h ? h->object() : nullptr;
}

// Truth goes by the number, not by the item's own IsTrue. NaN gives 1, because it differs from 0.
int32_t RUNVEX_CALL GetBool(Value_Obj* v) { return GetNumber(v) != 0 ? 1 : 0; }

// Hands out the same wrapper with one more reference, which the caller must release. Changes made
// through the result show in the original.
Value_Obj* RUNVEX_CALL AsArray(Value_Obj* v) { return ArrayOf(v) ? AddRef(v) : nullptr; }
Value_Obj* RUNVEX_CALL AsNamedData(Value_Obj* v) { return NamedDataOf(v) ? AddRef(v) : nullptr; }

void RUNVEX_CALL ArrayPush(Value_Obj* array, Value_Obj* v) {
  // Null or a wrapper around nothing still adds an element, an empty one.
  if (AnyArray* a = ArrayOf(array)) a->items().push_back(expr::UnwrapValue(v));
}

Value_Obj* RUNVEX_CALL ArrayPop(Value_Obj* array) {
  AnyArray* a = ArrayOf(array);
  // Null means there was nothing to pop; an empty element comes back as a wrapper around nothing.
  if (!a || a->items().empty()) return nullptr;
  ItemRef last = std::move(a->items().back());
  a->items().pop_back();
  return Hand(std::move(last));
}

void RUNVEX_CALL ArraySet(Value_Obj* array, int32_t index, Value_Obj* v) {
  AnyArray* a = ArrayOf(array);
  // The index must already exist: with three elements, index 3 is ignored and the array does not
  // grow.
  if (!a || index < 0 || static_cast<size_t>(index) >= a->items().size()) return;
  ItemRef old = std::move(a->items()[index]);  // released after the store: v may be inside it
  a->items()[index] = expr::UnwrapValue(v);
}

Value_Obj* RUNVEX_CALL ArrayGet(Value_Obj* array, int32_t index) {
  AnyArray* a = ArrayOf(array);
  if (!a || index < 0 || static_cast<size_t>(index) >= a->items().size()) return nullptr;
  // The wrapper is new but the item is shared with the array.
  return Hand(a->items()[index]);
}

int32_t RUNVEX_CALL ArraySize(Value_Obj* array) {
  AnyArray* a = ArrayOf(array);
  return a ? static_cast<int32_t>(a->items().size()) : 0;
}

int32_t RUNVEX_CALL ArrayRemove(Value_Obj* array, int32_t index, int32_t count) {
  AnyArray* a = ArrayOf(array);
  if (!a || index < 0 || count <= 0) return 0;
  auto& items = a->items();
  size_t from = static_cast<size_t>(index);
  if (from >= items.size()) return 0;
  // Widening both numbers before adding avoids signed overflow for a count such as INT32_MAX. With
  // five elements, index 3 and count 10, the end 13 is clipped to 5 and two elements go.
  size_t to = std::min(items.size(), from + static_cast<size_t>(count));
  // Taken out first, released after the array is consistent again.
  std::vector<ItemRef> removed(std::make_move_iterator(items.begin() + from),
                               std::make_move_iterator(items.begin() + to));
  items.erase(items.begin() + from, items.begin() + to);
  return 0;
}

// A null name is treated as the empty one, which the named-data entries refuse or ignore. The view
// borrows the caller's characters.
std::u16string_view NameOf(const RvChar* name) { return name ? std::u16string_view(name) : std::u16string_view(); }

void RUNVEX_CALL NamedDataSet(Value_Obj* nd, const RvChar* name, Value_Obj* v) {
  ExprItem_NamedData* n = NamedDataOf(nd);
  if (!n || NameOf(name).empty()) return;
  n->Set(NameOf(name), expr::UnwrapValue(v));
}

Value_Obj* RUNVEX_CALL NamedDataGet(Value_Obj* nd, const RvChar* name) {
  ExprItem_NamedData* n = NamedDataOf(nd);
  if (!n || NameOf(name).empty()) return nullptr;
  bool found = false;
  ItemRef item = n->Get(NameOf(name), &found);
  // The flag, not the item, tells a missing name from a name stored with nothing: the first gives
  // null, the second a wrapper around nothing.
  return found ? Hand(std::move(item)) : nullptr;
}

void RUNVEX_CALL NamedDataGetName(Value_Obj* nd, int32_t index, RvChar** out) {
  ReplaceOut(out, nullptr);
  ExprItem_NamedData* n = NamedDataOf(nd);
  if (!n) return;
  const auto& keys = n->keys();
  bool inside = index >= 0 && static_cast<size_t>(index) < keys.size();
  // An index outside the keys gives the empty text, while a value that is not named data has
  // already returned with null.
  ReplaceOut(out, CopyText(inside ? keys[index] : std::u16string()));
}

int32_t RUNVEX_CALL NamedDataSize(Value_Obj* nd) {
  ExprItem_NamedData* n = NamedDataOf(nd);
  return n ? static_cast<int32_t>(n->size()) : 0;
}

void RUNVEX_CALL NamedDataRemove(Value_Obj* nd, const RvChar* name) {
  ExprItem_NamedData* n = NamedDataOf(nd);
  if (n && !NameOf(name).empty()) n->Remove(NameOf(name));
}

void RUNVEX_CALL NamedDataClear(Value_Obj* nd) {
  if (ExprItem_NamedData* n = NamedDataOf(nd)) n->Clear();
}

// The waits and status lines pump the desktop's messages; a tool that reads scripts without a
// desktop keeps only the texts.
void RUNVEX_CALL Wait(int32_t milliseconds) {
  // A negative time would become a wait of some 49 days once taken as unsigned.
  if (milliseconds <= 0 || !platform::TryCurrent()) return;
  run::PlaybackWait(static_cast<uint32_t>(milliseconds));
}

void RUNVEX_CALL ShowStatusText(const RvChar* text) {
  if (!text) return;
  if (platform::TryCurrent()) {
    run::ShowStatusText(text);
  } else {
    // Without a desktop the line is set through ShowStatus, which is not given the caller's
    // pointer but a string of its own.
    run::ShowStatus(std::u16string(text));
  }
}

void RUNVEX_CALL SetStatusText(const RvChar* text, int32_t show_now) {
  run::SetStatusText(text, platform::TryCurrent() ? show_now : 0);
}

// The entries are matched to HostApi's fields by position. Swapping two of the same signature,
// such as AsArray and AsNamedData, would still compile and call the wrong function.
constexpr HostApi kHostApi = {
    FreeMem,      AddRef,      Release,        ValuesEqual,   GetKind,          NewNumber,     NewText,
    NewDateTime,  NewHandle,   NewBool,        NewArray,      NewNamedData,     GetNumber,     GetText,
    GetDateTime,  GetHandle,   GetBool,        AsArray,       AsNamedData,      ArrayPush,     ArrayPop,
    ArraySet,     ArrayGet,    ArraySize,      ArrayRemove,   NamedDataSet,     NamedDataGet,  NamedDataGetName,
    NamedDataSize, NamedDataRemove, NamedDataClear, Wait,     ShowStatusText,   SetStatusText,
};

}  // namespace

const HostApi& Host() { return kHostApi; }

int32_t LocalTimeToSeconds(const expr::DateTimeFields& f) {
  // Computed in 64 bits and cut through unsigned types: 2147483648 seconds comes back as
  // -2147483648.
  const int64_t seconds = expr::JoinLocalTime(f);
  // Date-times are 32-bit counts; a time outside them keeps its low 32 bits.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(seconds)));
}

expr::DateTimeFields SecondsToLocalTime(int32_t seconds) { return expr::SplitLocalTime(seconds); }

}  // namespace runvex::functions
