// Builders of action scripts from the event classes, written with the classes' own writers: the
// end-to-end samples, the demonstration and the tests that play whole scripts make theirs with
// these. (format/script_bytes.h builds the stored form chunk by chunk instead, without the
// classes.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/vobj.h"
#include "events/event.h"
#include "expr/nodes.h"
#include "expr/values.h"
#include "format/chunk.h"

namespace runvex::events::script_builder {

/// Appends a new step of class T with the delay and, when not empty, the name, and gives it for
/// its fields to be set.
template <class T>
Ref<T> AddStep(EventList& list, int32_t dly = 1000, std::u16string_view name = {}) {
  Ref<T> e = MakeRef<T>();
  e->DLY = dly;
  if (!name.empty()) e->NAME = std::u16string(name);
  list.Append(e);
  return e;
}

/// The bytes of a script file holding the list: 'VKR' (one byte), 'VER' 51, then the events as
/// their classes write them.
inline std::string ScriptFile(const EventList& list) {
  format::ChunkWriter w;
  w.PutRaw(format::Tag("VKR"), "\x01", 1);
  w.PutInt(format::Tag("VER"), 51);
  WriteEventList(w, list);
  return w.bytes();
}

// --- Expression trees ---

inline expr::ItemRef Var(std::u16string name) { return MakeRef<expr::ExprItem_Var>(std::move(name)); }
inline expr::ItemRef Num(double v) { return MakeRef<expr::ExprItem_Num>(v); }
inline expr::ItemRef Text(std::u16string text) { return MakeRef<expr::ExprItem_Text>(std::move(text)); }
inline expr::ItemRef Op(int32_t code, expr::ItemRef left, expr::ItemRef right) {
  return MakeRef<expr::ExprItem_Operator2>(code, std::move(left), std::move(right));
}
/// A call bound by name through the current function registry (the built-in library must be
/// loaded for its functions to be found).
inline expr::ItemRef Fun(std::u16string_view full_name, std::vector<expr::ItemRef> args = {}) {
  return MakeRef<expr::ExprItem_Fun>(full_name, std::move(args));
}

}  // namespace runvex::events::script_builder
