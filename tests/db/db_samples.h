// Steps and expressions that the database sample writers build their scripts from.
#pragma once

#include <utility>

#include "events/action_events.h"
#include "events/event.h"
#include "events/script_builder.h"
#include "expr/item.h"
#include "expr/nodes.h"

namespace runvex::db_samples {

using events::EventList;
using namespace events::script_builder;

/// A step that evaluates `code` for its effect.
inline void Statement(EventList& list, expr::ItemRef code) {
  AddStep<events::CallFunEvent>(list, 0)->CODE = std::move(code);
}
inline void SetVar(EventList& list, const char16_t* name, expr::ItemRef value) {
  AddStep<events::SetVarEvent>(list, 0)->CODE = MakeRef<expr::ExprItem_SetVar>(Var(name), std::move(value));
}
/// A message box with what the expression gives, as VariableToString writes it.
inline void Show(EventList& list, expr::ItemRef value) {
  Statement(list, Fun(u"MessageBox", {Fun(u"VariableToString", {std::move(value)})}));
}
inline expr::ItemRef Plus(expr::ItemRef a, expr::ItemRef b) { return Op(expr::kOpAdd, std::move(a), std::move(b)); }
/// A field of the recordset in variable `rs`, by position or by name.
inline expr::ItemRef Field(const char16_t* rs, expr::ItemRef which) {
  return Fun(u"Database_GetField", {Var(rs), std::move(which)});
}
/// The SQL run on the connection in variable `conn`.
inline expr::ItemRef Exec(const char16_t* conn, const char16_t* sql) {
  return Fun(u"Database_Execute", {Var(conn), Text(sql)});
}

}  // namespace runvex::db_samples
