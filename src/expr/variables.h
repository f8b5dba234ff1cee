// The variable store: four scopes chosen by a key's first character, and the keys built from
// the names stored in trees and events.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "expr/item.h"

namespace runvex::expr {

/// The key of a stored variable name: '$', '@' or '#' in front chooses the scope (any other
/// first character means '$' with the whole text as the name), then the name itself when it is
/// a plain identifier, else the name in parentheses: "count" -> "$count", "@my total" ->
/// "@(my total)", "" -> "$()".
std::u16string MakeVariableKey(std::u16string_view stored_name);

/// Where a variable's entry was found last, kept by the tree node that names it, so that a step
/// run again finds its entry without a map lookup. The scope is still chosen by the key each
/// time; the place found is used only while no entry of any store can have gone since (see
/// VariableStore::FindEntry).
struct VariableSlot {
  const void* scope = nullptr;
  uint64_t epoch = 0;
  ItemRef* entry = nullptr;
};

/// The four scopes: '$' local (one map per script invocation), '@' repeat, '!' internal, '#' run.
class VariableStore {
 public:
  using Scope = std::map<std::u16string, ItemRef, std::less<>>;

  VariableStore();
  ~VariableStore();
  VariableStore(const VariableStore&) = delete;
  VariableStore& operator=(const VariableStore&) = delete;

  /// The installed store (the player session's).
  static VariableStore& Current();
  /// Installs a store and gives back the previous one.
  static VariableStore* SetCurrent(VariableStore* store);

  /// The stored item (shared) or nothing; `found` tells whether an entry exists.
  ItemRef LookupVariable(std::u16string_view key, bool* found = nullptr) const;
  /// Creates the entry when missing and replaces its item. A key of no scope drops the item.
  void StoreVariable(std::u16string_view key, ItemRef item);
  void RemoveVariable(std::u16string_view key);
  /// NumberValue of the stored item; 0 without entry or item.
  double GetVariableNumber(std::u16string_view key) const;
  void SetVariableNumber(std::u16string_view key, double value);

  /// Run start: the repeat, internal and run scopes are emptied.
  void BeginRun();
  /// Each repeat: the repeat and internal scopes are emptied.
  void BeginRepeat();
  /// Run end: the three global scopes are emptied.
  void EndRun();

  /// One local scope per script play; '$' keys use the innermost. With none pushed they use a
  /// base scope, so expressions work outside a play (tools, tests).
  void PushLocalScope();
  void PopLocalScope();
  size_t local_depth() const { return locals_.size(); }

  /// The entry of the key in the scope it selects now, or null when there is none; `slot` keeps
  /// the place for the next call with the same key. An entry stays where it is until it is
  /// removed or its scope is emptied or popped, and each of those moves every store's epoch.
  ItemRef* FindEntry(std::u16string_view key, VariableSlot& slot);
  /// Creates the entry when missing and replaces its item, through `slot` as FindEntry.
  void StoreVariable(std::u16string_view key, ItemRef item, VariableSlot& slot);

  /// The map a key selects, or null for a key of no scope.
  Scope* ScopeFor(std::u16string_view key);
  const Scope* ScopeFor(std::u16string_view key) const;

 private:
  Scope base_local_;
  std::vector<std::unique_ptr<Scope>> locals_;
  Scope repeat_;
  Scope internal_;
  Scope run_;
};

/// The operations of the current store.
ItemRef LookupVariable(std::u16string_view key, bool* found = nullptr);
void StoreVariable(std::u16string_view key, ItemRef item);
void RemoveVariable(std::u16string_view key);
double GetVariableNumber(std::u16string_view key);
void SetVariableNumber(std::u16string_view key, double value);

/// Assignment's storing rule: a value that someone else also holds is copied first, so the
/// variable never shares what it receives at that moment.
void AssignVariable(std::u16string_view key, ItemRef value);
/// The same through the slot of the assigning node.
void AssignVariable(std::u16string_view key, ItemRef value, VariableSlot& slot);
/// Add's rule: changes the held number, text, boolean or date-time in place; without an item
/// it stores the value as assignment does.
void AddToVariable(std::u16string_view key, ItemRef value);

}  // namespace runvex::expr
