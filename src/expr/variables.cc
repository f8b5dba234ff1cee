#include "expr/variables.h"

#include "base/installation.h"
#include "expr/values.h"

namespace runvex::expr {
namespace {

VariableStore* g_current = nullptr;
// Moves whenever an entry of any store may go (a removal, an emptied, pushed or popped scope, a
// store made or destroyed), so that a slot found before is never used after. Process-wide rather
// than a store's own: a slot lives in a tree node or a loop's invocation, which need not go with
// the store (the session) it was found in, and only a count shared by every store keeps such a
// slot from matching a later store's entries.
uint64_t g_epoch = 1;

bool IsIdentStart(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool IsIdentPart(char16_t c) { return IsIdentStart(c) || (c >= u'0' && c <= u'9'); }

// Empties a scope so that items released on the way see a consistent store.
void Empty(VariableStore::Scope& scope) {
  ++g_epoch;
  // The old items die with this local on return, so code run by their release meets an empty
  // scope, not a map that is being destroyed.
  VariableStore::Scope gone;
  gone.swap(scope);
}

}  // namespace

std::u16string MakeVariableKey(std::u16string_view stored_name) {
  char16_t scope = u'$';
  std::u16string_view name = stored_name;
  // One leading character is taken, so "$$x" gives "$($x)". '!' is not accepted: "!x" becomes
  // "$(!x)", which keeps stored names out of the internal scope.
  if (!name.empty() && (name[0] == u'$' || name[0] == u'@' || name[0] == u'#')) {
    scope = name[0];
    name.remove_prefix(1);
  }
  bool plain = !name.empty() && IsIdentStart(name[0]);
  for (size_t i = 1; plain && i < name.size(); ++i) plain = IsIdentPart(name[i]);
  std::u16string key(1, scope);
  if (plain) {
    key += name;
  } else {
    key += u'(';
    key += name;
    key += u')';
  }
  return key;
}

VariableStore::VariableStore() { ++g_epoch; }

VariableStore::~VariableStore() {
  ++g_epoch;
  // Innermost first, each emptied before it goes, as a run would leave them.
  while (!locals_.empty()) PopLocalScope();
  BeginRun();
  Empty(base_local_);
}

VariableStore& VariableStore::Current() { return base::InstalledOrStop(g_current, "variable store"); }

VariableStore* VariableStore::SetCurrent(VariableStore* store) { return std::exchange(g_current, store); }

VariableStore::Scope* VariableStore::ScopeFor(std::u16string_view key) {
  if (key.empty()) return nullptr;
  switch (key[0]) {
    case u'$': return locals_.empty() ? &base_local_ : locals_.back().get();
    case u'@': return &repeat_;
    case u'!': return &internal_;
    case u'#': return &run_;
    default: return nullptr;
  }
}

const VariableStore::Scope* VariableStore::ScopeFor(std::u16string_view key) const {
  return const_cast<VariableStore*>(this)->ScopeFor(key);
}

ItemRef VariableStore::LookupVariable(std::u16string_view key, bool* found) const {
  const Scope* scope = ScopeFor(key);
  if (found) *found = false;
  if (!scope) return nullptr;
  auto it = scope->find(key);
  if (it == scope->end()) return nullptr;
  if (found) *found = true;
  return it->second;
}

void VariableStore::StoreVariable(std::u16string_view key, ItemRef item) {
  Scope* scope = ScopeFor(key);
  if (!scope) return;
  auto it = scope->find(key);
  if (it == scope->end()) {
    scope->emplace(std::u16string(key), std::move(item));
    return;
  }
  ItemRef old = std::move(it->second);  // released once the entry holds the new item
  it->second = std::move(item);
}

void VariableStore::RemoveVariable(std::u16string_view key) {
  Scope* scope = ScopeFor(key);
  if (!scope) return;
  auto it = scope->find(key);
  if (it == scope->end()) return;
  ++g_epoch;
  // Holds the item past the erase, so its release finds the entry already gone.
  ItemRef old = std::move(it->second);
  scope->erase(it);
}

ItemRef* VariableStore::FindEntry(std::u16string_view key, VariableSlot& slot) {
  Scope* scope = ScopeFor(key);
  if (!scope) return nullptr;
  // The slot does not record its key, so one slot must serve one key. The scope comparison catches
  // a change of installed store, which does not move the epoch. A new slot has epoch 0 while the
  // counter starts at 1, so it cannot match.
  if (slot.scope == scope && slot.epoch == g_epoch) return slot.entry;
  auto it = scope->find(key);
  if (it == scope->end()) return nullptr;  // not kept: the entry may come at any time
  slot = VariableSlot{scope, g_epoch, &it->second};
  return slot.entry;
}

void VariableStore::StoreVariable(std::u16string_view key, ItemRef item, VariableSlot& slot) {
  ItemRef* entry = FindEntry(key, slot);
  // The plain store makes the missing entry and leaves the slot as it was; the next call finds the
  // entry by key and fills it.
  if (!entry) return StoreVariable(key, std::move(item));
  ItemRef old = std::move(*entry);  // released once the entry holds the new item
  *entry = std::move(item);
}

double VariableStore::GetVariableNumber(std::u16string_view key) const {
  const Scope* scope = ScopeFor(key);
  if (!scope) return 0;
  auto it = scope->find(key);
  return it == scope->end() ? 0 : NumberOf(it->second.get());
}

void VariableStore::SetVariableNumber(std::u16string_view key, double value) {
  StoreVariable(key, MakeRef<ExprItem_Num>(value));
}

void VariableStore::BeginRun() {
  Empty(repeat_);
  Empty(internal_);
  Empty(run_);
}

void VariableStore::BeginRepeat() {
  Empty(repeat_);
  Empty(internal_);
}

void VariableStore::EndRun() { BeginRun(); }

void VariableStore::PushLocalScope() {
  ++g_epoch;
  locals_.push_back(std::make_unique<Scope>());
}

void VariableStore::PopLocalScope() {
  if (locals_.empty()) return;
  ++g_epoch;
  // Taken off the stack before its items are released, so a '$' key used during the release
  // already selects the next scope out.
  std::unique_ptr<Scope> gone = std::move(locals_.back());
  locals_.pop_back();
}

ItemRef LookupVariable(std::u16string_view key, bool* found) { return VariableStore::Current().LookupVariable(key, found); }
void StoreVariable(std::u16string_view key, ItemRef item) { VariableStore::Current().StoreVariable(key, std::move(item)); }
void RemoveVariable(std::u16string_view key) { VariableStore::Current().RemoveVariable(key); }
double GetVariableNumber(std::u16string_view key) { return VariableStore::Current().GetVariableNumber(key); }
void SetVariableNumber(std::u16string_view key, double value) { VariableStore::Current().SetVariableNumber(key, value); }

void AssignVariable(std::u16string_view key, ItemRef value) {
  // The count includes the reference handed over here: anything above 1 is another holder.
  if (value && value->ref_count() != 1) value = value->Clone();
  StoreVariable(key, std::move(value));
}

void AssignVariable(std::u16string_view key, ItemRef value, VariableSlot& slot) {
  // A value moved in with no other holder is stored as it is. A literal still held by its tree is
  // cloned, so later in-place additions leave the tree unchanged.
  if (value && value->ref_count() != 1) value = value->Clone();
  VariableStore::Current().StoreVariable(key, std::move(value), slot);
}

void AddToVariable(std::u16string_view key, ItemRef value) {
  // Shares the entry's item, so the changes below need no storing back. An entry with a null item
  // counts as missing.
  ItemRef held = LookupVariable(key);
  if (!held) {
    AssignVariable(key, std::move(value));
    return;
  }
  ExprItem* item = held.get();
  if (auto* num = dynamic_cast<ExprItem_Num*>(item)) {
    num->set_value(num->value() + NumberOf(value.get()));
  } else if (auto* text = dynamic_cast<ExprItem_Text*>(item)) {
    std::u16string tail = TextOf(value.get());
    // A tail that would pass the limit is dropped whole; one that lands exactly on it is kept.
    if (text->text().size() + tail.size() <= kMaxTextLength) text->Append(tail);
  } else if (auto* flag = dynamic_cast<ExprItem_Bool*>(item)) {
    // The number is cut to an integer first: 0.5 gives 0 and changes nothing, -1 sets the flag.
    // Adding cannot turn true back to false.
    if (TruncToInt32(NumberOf(value.get())) != 0) flag->set_value(true);
  } else if (auto* date = dynamic_cast<ExprItem_DateTime*>(item)) {
    uint32_t days = static_cast<uint32_t>(TruncToInt32(NumberOf(value.get())));
    // Unsigned arithmetic wraps where signed overflow would be undefined. Adding -1.9 gives -1
    // day, held as 4294967295; times 86400 modulo 2^32 that acts as -86400, so 86400 seconds
    // become 0.
    if (days != 0) date->set_seconds(static_cast<int32_t>(static_cast<uint32_t>(date->seconds()) + days * 86400u));
  }
}

}  // namespace runvex::expr
