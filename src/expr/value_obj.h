// Value_Obj: the wrapper in which values cross to built-in and plug-in functions.
#pragma once

#include "base/vobj.h"
#include "expr/item.h"
#include "runvex/plugin.h"

/// Holds one item reference (may be nothing): the item itself, never a copy, so a function that
/// changes an argument object changes what its caller holds. Declared opaque in the plug-in
/// header, hence at global scope.
struct Value_Obj : public runvex::VObj {
  explicit Value_Obj(runvex::expr::ItemRef v = nullptr) : item(std::move(v)) {}
  runvex::expr::ItemRef item;
};

namespace runvex::expr {

using ValueRef = Ref<Value_Obj>;

/// A new wrapper holding the item.
inline ValueRef WrapValue(ItemRef item) { return MakeRef<Value_Obj>(std::move(item)); }
/// The wrapped item (one more reference), or nothing for an absent or empty wrapper.
inline ItemRef UnwrapValue(const Value_Obj* v) { return v ? v->item : nullptr; }

}  // namespace runvex::expr
