// Arrays, named data and file finders. The callbacks work through the host table as plug-ins
// do; three reach the value classes directly because the table has no entry for what they do:
// Array_Insert and Array_Sort (no insert or reorder entry), NamedData_Print (display texts) and
// the file finders (no finder constructor).
#include <algorithm>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/text.h"
#include "desktop/windows.h"
#include "expr/value_obj.h"
#include "expr/values.h"
#include "functions/builtins.h"
#include "functions/host.h"
#include "platform/services.h"

namespace runvex::functions {
namespace {

// A wrapper reference handed out by the host table, released when it goes out of scope.
class Held {
 public:
  explicit Held(Value_Obj* v) : v_(v) {}
  ~Held() {
    if (v_) Host().Release(v_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  Value_Obj* get() const { return v_; }
  explicit operator bool() const { return v_ != nullptr; }

 private:
  Value_Obj* v_;
};

Held ArrayArg(Value_Obj* v) { return Held(Host().AsArray(v)); }
Held NamedDataArg(Value_Obj* v) { return Held(Host().AsNamedData(v)); }

// The value class behind an argument, for the operations the host table lacks.
template <class T>
T* ItemOf(Value_Obj* v) {
  return v ? dynamic_cast<T*>(v->item.get()) : nullptr;
}

Value_Obj** ReturnNumber(Value_Obj** result, double d) { return Return(result, Host().NewNumber(d)); }

// --- Sorting ---

struct SortEntry {
  expr::ItemRef item;
  double number = 0;
  std::u16string text;
};

class SortOrder {
 public:
  SortOrder(bool numeric, bool ascend) : numeric_(numeric), ascend_(ascend) {}
  bool Less(const SortEntry& a, const SortEntry& b) const {
    return numeric_ ? a.number < b.number : a.text < b.text;
  }
  // "Below the pivot" in the sort's direction, and "above" it.
  bool Below(const SortEntry& e, const SortEntry& pivot) const {
    return ascend_ ? Less(e, pivot) : Less(pivot, e);
  }
  bool Above(const SortEntry& e, const SortEntry& pivot) const {
    return ascend_ ? Less(pivot, e) : Less(e, pivot);
  }

 private:
  bool numeric_;
  bool ascend_;
};

// True when no element of lo..hi is below its predecessor. With a total order (texts, numbers
// without NaN) the partitioning below moves nothing in such a range at any level, so skipping
// it gives the same order and saves the quadratic walk over already sorted input.
bool InOrder(const std::vector<SortEntry>& a, size_t lo, size_t hi, const SortOrder& order) {
  for (size_t k = lo; k < hi; ++k)
    if (order.Below(a[k + 1], a[k])) return false;
  return true;
}

// Quicksort with the first element as pivot, moving elements through the hole it leaves. The
// smaller side is sorted first by recursion and the larger one by the loop, so the depth stays
// below log2 of the size whatever the input.
void QuickSort(std::vector<SortEntry>& a, size_t lo, size_t hi, const SortOrder& order,
               bool total_order) {
  while (lo < hi) {
    if (total_order && InOrder(a, lo, hi, order)) return;
    SortEntry pivot = std::move(a[lo]);
    size_t i = lo, j = hi;
    while (i < j) {
      while (i < j && !order.Below(a[j], pivot)) --j;
      if (i < j) a[i++] = std::move(a[j]);
      while (i < j && !order.Above(a[i], pivot)) ++i;
      if (i < j) a[j--] = std::move(a[i]);
    }
    a[i] = std::move(pivot);
    size_t left = i - lo;   // elements lo..i-1
    size_t right = hi - i;  // elements i+1..hi
    if (left < right) {
      if (left > 1) QuickSort(a, lo, i - 1, order, total_order);
      lo = i + 1;
    } else {
      if (right > 1) QuickSort(a, i + 1, hi, order, total_order);
      if (i == lo) return;
      hi = i - 1;
    }
  }
}

// With a total order and no two equal keys the sorted order is unique, so any sort gives the
// quicksort's result; only ties need the partitioning itself (which of two equal elements comes
// first is visible to scripts). Sorts `a` and gives true in that case, else leaves it alone.
// Inputs that are quadratic for a first-element pivot (nearly sorted, one small element at the
// end) then take n log n.
bool SortDistinct(std::vector<SortEntry>& a, const SortOrder& order) {
  std::vector<size_t> index(a.size());
  for (size_t k = 0; k < index.size(); ++k) index[k] = k;
  std::sort(index.begin(), index.end(), [&](size_t x, size_t y) { return order.Below(a[x], a[y]); });
  for (size_t k = 0; k + 1 < index.size(); ++k)
    if (!order.Below(a[index[k]], a[index[k + 1]])) return false;
  std::vector<SortEntry> sorted;
  sorted.reserve(a.size());
  for (size_t k : index) sorted.push_back(std::move(a[k]));
  a = std::move(sorted);
  return true;
}

// --- File finders ---

std::u16string FoldText(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = base::FoldCase(c);
  return out;
}

// Names match as the Windows directory search matches them: without regard to
// case, and a pattern ending in ".*" also matching names without any extension ("*.*" is all).
bool NameMatches(const std::u16string& folded_pattern, std::u16string_view name) {
  std::u16string folded = FoldText(name);
  if (desktop::MatchWildcard(folded_pattern, folded)) return true;
  size_t n = folded_pattern.size();
  if (n >= 2 && folded_pattern.compare(n - 2, 2, u".*") == 0 &&
      folded.find(u'.') == std::u16string::npos)
    return desktop::MatchWildcard(std::u16string_view(folded_pattern).substr(0, n - 2), folded);
  return false;
}

// One open directory listing filtered by the name pattern, with the entry it stands on.
class FileSearch : public expr::DirectorySearch {
 public:
  // Opens the listing of the pattern's folder and moves to the first match; false when the
  // folder cannot be read or nothing matches.
  bool Start(std::u16string_view pattern_text) {
    std::u16string pattern(pattern_text);
    for (char16_t& c : pattern)
      if (c == u'\\') c = u'/';
    std::u16string_view whole(pattern);
    size_t slash = whole.rfind(u'/');
    std::u16string_view folder = u".";
    if (slash == 0) folder = u"/";
    else if (slash != std::u16string_view::npos) folder = whole.substr(0, slash);
    name_pattern_ = FoldText(slash == std::u16string_view::npos ? whole : whole.substr(slash + 1));
    if (name_pattern_.empty()) return false;

    platform::Files& files = platform::CurrentFiles();
    folder_ = files.AbsolutePath(std::u16string(folder));
    if (folder_.empty()) return false;
    while (folder_.size() > 1 && folder_.back() == u'/') folder_.pop_back();
    if (!files.ListFolder(folder_, &entries_)) return false;
    next_ = 0;
    return Advance();
  }

  // The entry the search stands on, then moves to the next match; false when there is none.
  const std::u16string& current_name() const { return name_; }
  bool current_is_dir() const { return is_dir_; }
  const std::u16string& folder() const { return folder_; }

  bool Advance() {
    while (next_ < entries_.size()) {
      platform::FolderEntry& entry = entries_[next_++];
      if (!NameMatches(name_pattern_, entry.name)) continue;
      name_ = std::move(entry.name);
      is_dir_ = entry.is_directory;
      return true;
    }
    entries_.clear();
    next_ = 0;
    return false;
  }

 private:
  // The folder is read whole when the search starts.
  std::vector<platform::FolderEntry> entries_;
  size_t next_ = 0;
  std::u16string name_pattern_;
  std::u16string folder_;
  std::u16string name_;
  bool is_dir_ = false;
};

// Sets one entry of a new named data and drops the value's own reference.
void SetEntry(Value_Obj* nd, const char16_t* name, Value_Obj* value) {
  Host().NamedDataSet(nd, name, value);
  Host().Release(value);
}

}  // namespace

// --- Arrays ---

RUNVEX_BUILTIN(Array_Create) { return Return(result, Host().NewArray()); }

RUNVEX_BUILTIN(Array_Push) {
  if (argc < 2) return ReturnNothing(result);
  if (Held a = ArrayArg(argv[0])) Host().ArrayPush(a.get(), argv[1]);
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(Array_Pop) {
  if (argc < 1) return ReturnNothing(result);
  Held a = ArrayArg(argv[0]);
  return Return(result, a ? Host().ArrayPop(a.get()) : nullptr);
}

RUNVEX_BUILTIN(Array_Get) {
  if (argc < 2) return ReturnNothing(result);
  Held a = ArrayArg(argv[0]);
  return Return(result, a ? Host().ArrayGet(a.get(), ArgNum(argv[1])) : nullptr);
}

RUNVEX_BUILTIN(Array_Set) {
  if (argc < 3) return ReturnNothing(result);
  if (Held a = ArrayArg(argv[0])) Host().ArraySet(a.get(), ArgNum(argv[1]), argv[2]);
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(Array_Insert) {
  if (argc < 3) return ReturnNothing(result);
  auto* array = ItemOf<expr::AnyArray>(argv[0]);
  if (!array) return ReturnNothing(result);
  std::vector<expr::ItemRef>& items = array->items();
  int64_t i = ArgNum(argv[1]);
  if (i < 0) i = 0;
  if (i > int64_t(items.size())) i = int64_t(items.size());
  items.insert(items.begin() + i, expr::UnwrapValue(argv[2]));
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(Array_Remove) {
  if (argc < 3) return ReturnNothing(result);
  if (Held a = ArrayArg(argv[0])) Host().ArrayRemove(a.get(), ArgNum(argv[1]), ArgNum(argv[2]));
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(Array_Clear) {
  if (argc < 1) return ReturnNothing(result);
  if (Held a = ArrayArg(argv[0])) {
    int32_t size = Host().ArraySize(a.get());
    if (size > 0) Host().ArrayRemove(a.get(), 0, size);
  }
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(Array_Sort) {
  if (argc < 2) return ReturnNothing(result);
  auto* array = ItemOf<expr::AnyArray>(argv[0]);
  if (!array || array->items().empty()) return ReturnNothing(result);
  bool ascend = Host().GetBool(argv[1]) != 0;
  std::vector<expr::ItemRef>& items = array->items();
  const expr::ItemRef& first = items.front();
  bool numeric = first && first->kind() == expr::kKindNum;
  bool total_order = true;
  std::vector<SortEntry> entries(items.size());
  for (size_t k = 0; k < items.size(); ++k) {
    entries[k].item = items[k];
    if (numeric) {
      entries[k].number = expr::NumberOf(items[k].get());
      if (entries[k].number != entries[k].number) total_order = false;  // NaN
    } else {
      entries[k].text = expr::TextOf(items[k].get());
    }
  }
  SortOrder order(numeric, ascend);
  if (!total_order || !SortDistinct(entries, order)) QuickSort(entries, 0, entries.size() - 1, order, total_order);
  for (size_t k = 0; k < items.size(); ++k) items[k] = std::move(entries[k].item);
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(Array_GetSize) {
  if (argc < 1) return ReturnNothing(result);
  Held a = ArrayArg(argv[0]);
  if (!a) return ReturnNothing(result);
  return ReturnNumber(result, Host().ArraySize(a.get()));
}

// --- Named data ---

RUNVEX_BUILTIN(NamedData_Create) { return Return(result, Host().NewNamedData()); }

RUNVEX_BUILTIN(NamedData_Set) {
  if (argc < 3) return ReturnNothing(result);
  Held nd = NamedDataArg(argv[0]);
  std::u16string name = ArgText(argv[1]);
  if (nd && !name.empty()) Host().NamedDataSet(nd.get(), name.c_str(), argv[2]);
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(NamedData_Get) {
  if (argc < 2) return ReturnNothing(result);
  Held nd = NamedDataArg(argv[0]);
  std::u16string name = ArgText(argv[1]);
  if (!nd || name.empty()) return ReturnNothing(result);
  return Return(result, Host().NamedDataGet(nd.get(), name.c_str()));
}

RUNVEX_BUILTIN(NamedData_GetName) {
  if (argc < 2) return ReturnNothing(result);
  Held nd = NamedDataArg(argv[0]);
  if (!nd) return ReturnNothing(result);
  int32_t index = ArgNum(argv[1]);
  if (index < 0 || index >= Host().NamedDataSize(nd.get())) return ReturnNothing(result);
  RvChar* name = nullptr;
  Host().NamedDataGetName(nd.get(), index, &name);
  Value_Obj* text = Host().NewText(name);
  Host().FreeMem(name);
  return Return(result, text);
}

RUNVEX_BUILTIN(NamedData_GetSize) {
  if (argc < 1) return ReturnNothing(result);
  Held nd = NamedDataArg(argv[0]);
  return ReturnNumber(result, nd ? Host().NamedDataSize(nd.get()) : 0);
}

RUNVEX_BUILTIN(NamedData_Remove) {
  if (argc < 2) return ReturnNothing(result);
  Held nd = NamedDataArg(argv[0]);
  std::u16string name = ArgText(argv[1]);
  if (nd && !name.empty()) Host().NamedDataRemove(nd.get(), name.c_str());
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(NamedData_Clear) {
  if (argc < 1) return ReturnNothing(result);
  if (Held nd = NamedDataArg(argv[0])) Host().NamedDataClear(nd.get());
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(NamedData_Print) {
  if (argc < 1) return ReturnNothing(result);
  auto* nd = ItemOf<expr::ExprItem_NamedData>(argv[0]);
  if (!nd) return ReturnNothing(result);
  std::u16string text;
  for (const std::u16string& key : nd->keys()) {
    text += key;
    text += u" = ";
    if (expr::ItemRef item = nd->Get(key)) text += item->DisplayText();
    text += u"\r\n";
  }
  return Return(result, Host().NewText(text.c_str()));
}

// --- File finders ---

RUNVEX_BUILTIN(CreateFileFinder) {
  if (argc < 1) return ReturnNothing(result);
  std::u16string pattern = ArgText(argv[0]);
  if (pattern.empty()) return ReturnNothing(result);
  auto search = std::make_unique<FileSearch>();
  if (!search->Start(pattern)) return ReturnNothing(result);
  auto finder = MakeRef<expr::ExprItem_FileFinder>();
  finder->set_search(std::move(search));
  return Return(result, expr::WrapValue(finder).detach());
}

RUNVEX_BUILTIN(FindNextFile) {
  if (argc < 1) return ReturnNothing(result);
  auto* finder = ItemOf<expr::ExprItem_FileFinder>(argv[0]);
  if (!finder) return ReturnNothing(result);
  auto* search = dynamic_cast<FileSearch*>(finder->search());
  // A finder read back from a stored expression has no search behind it.
  if (!search) finder->set_more(0);
  while (finder->more()) {
    std::u16string name = search->current_name();
    bool is_dir = search->current_is_dir();
    finder->set_more(search->Advance() ? 1 : 0);
    if (name == u"." || name == u"..") continue;

    std::u16string path = search->folder();
    if (path.empty() || path.back() != u'/') path += u'/';
    path += name;
    Value_Obj* nd = Host().NewNamedData();
    SetEntry(nd, u"Path", Host().NewText(path.c_str()));
    SetEntry(nd, u"FileName", Host().NewText(name.c_str()));
    size_t dot = name.rfind(u'.');
    if (!is_dir && dot != std::u16string::npos) {
      std::u16string ext = base::ToLowerAscii(std::u16string_view(name).substr(dot));
      SetEntry(nd, u"Ext", Host().NewText(ext.c_str()));
    }
    SetEntry(nd, u"IsDir", Host().NewBool(is_dir ? 1 : 0));
    return Return(result, nd);
  }
  return ReturnNothing(result);
}

}  // namespace runvex::functions
