// Writes the scripts of the PostgreSQL end-to-end check in pg_odbc_test.sh, built with the event
// classes. The connection strings come from the environment (they hold the test server's
// password, which stays off command lines):
//   RUNVEX_PG_CONNECTION      reaches the test server
//   RUNVEX_PG_BAD_CONNECTION  the same server on a port where nothing listens
//
//   db_pg_samples DIR   writes DIR/<name>.rvs for every script
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "db_samples.h"
#include "events/action_events.h"
#include "events/event.h"
#include "events/flow_events.h"
#include "events/script_builder.h"
#include "events/script_files.h"
#include "expr/item.h"
#include "expr/nodes.h"
#include "player/session.h"

using namespace runvex;
using namespace runvex::db_samples;

namespace {

std::u16string g_dir;

std::u16string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? base::Utf8ToUtf16(v) : std::u16string();
}

expr::ItemRef Joined(std::vector<expr::ItemRef> parts) {
  expr::ItemRef out = std::move(parts[0]);
  for (size_t i = 1; i < parts.size(); ++i) out = Plus(Plus(std::move(out), Text(u"|")), std::move(parts[i]));
  return out;
}
expr::ItemRef Eof(expr::ItemRef rs) { return Fun(u"Database_RecordSetEOF", {std::move(rs)}); }
expr::ItemRef Count(expr::ItemRef rs) { return Fun(u"Database_RecordSetGetFieldCount", {std::move(rs)}); }

// Connects, walks the rows into a file and message boxes (fields by position and by name in
// another case), updates, and shows what statements without rows and errors give.
EventList Query() {
  EventList l;
  SetVar(l, u"$db", Fun(u"Database_Connect", {Text(Env("RUNVEX_PG_CONNECTION"))}));
  SetVar(l, u"$rs", Exec(u"$db", u"SELECT id, name, amount, born, note FROM pg_people ORDER BY id"));
  Show(l, Plus(Text(u"fields "), Count(Var(u"$rs"))));
  SetVar(l, u"$out", Text(u""));
  auto rows = AddStep<events::ForLoopEvent>(l, 0);
  rows->LPTP = events::ForLoopEvent::kWhile;
  rows->CODE = Op(expr::kOpEqual, Eof(Var(u"$rs")), Num(0));
  SetVar(rows->body, u"$row",
         Joined({Field(u"$rs", Num(0)), Field(u"$rs", Text(u"NAME")), Field(u"$rs", Text(u"amount")),
                 Field(u"$rs", Num(3)), Field(u"$rs", Text(u"note"))}));
  Show(rows->body, Var(u"$row"));
  SetVar(rows->body, u"$out", Plus(Plus(Var(u"$out"), Var(u"$row")), Text(u"\n")));
  Statement(rows->body, Fun(u"Database_RecordSetMoveNext", {Var(u"$rs")}));
  AddStep<events::NextEvent>(l, 0);
  Show(l, Plus(Plus(Text(u"eof "), Eof(Var(u"$rs"))), Plus(Text(u" fields "), Count(Var(u"$rs")))));
  Statement(l, Fun(u"SaveTextToFile", {Text(g_dir + u"/pg_rows.txt"), Var(u"$out")}));

  // Statements without rows give a recordset at its end; errors give nothing.
  SetVar(l, u"$none", Exec(u"$db", u"UPDATE pg_people SET note = 'never' WHERE id = 999"));
  Show(l, Plus(Plus(Text(u"no match eof "), Eof(Var(u"$none"))), Plus(Text(u" fields "), Count(Var(u"$none")))));
  SetVar(l, u"$upd", Exec(u"$db", u"UPDATE pg_people SET note = 'changed' WHERE id = 2"));
  Show(l, Plus(Text(u"update eof "), Eof(Var(u"$upd"))));
  Show(l, Plus(Text(u"error ["), Plus(Exec(u"$db", u"SELECT * FROM nowhere"), Text(u"]"))));
  SetVar(l, u"$one", Exec(u"$db", u"SELECT note FROM pg_people WHERE id = 2"));
  // Rows stay readable after the connection is gone.
  AddStep<events::RemoveVarEvent>(l, 0)->CODE = MakeRef<expr::ExprItem_RemoveVar>(Var(u"$db"));
  Show(l, Plus(Text(u"after close "), Field(u"$one", Text(u"Note"))));
  return l;
}

// Connections that fail: a port where nothing listens, and the SQL Server builder's string on
// one (FreeTDS finds no server there).
EventList Failures() {
  EventList l;
  SetVar(l, u"$db", Fun(u"Database_Connect", {Text(Env("RUNVEX_PG_BAD_CONNECTION"))}));
  Show(l, Plus(Text(u"connection ["), Plus(Var(u"$db"), Text(u"]"))));
  SetVar(l, u"$sql", Fun(u"Database_ConnectSQL", {Text(u"127.0.0.1,1"), Text(u"db"), Text(u"sa"), Text(u"p;w}")}));
  Show(l, Plus(Text(u"sql server ["), Plus(Var(u"$sql"), Text(u"]"))));
  return l;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !std::getenv("RUNVEX_PG_CONNECTION") || !std::getenv("RUNVEX_PG_BAD_CONNECTION")) {
    std::fprintf(stderr, "usage: RUNVEX_PG_CONNECTION=... RUNVEX_PG_BAD_CONNECTION=... db_pg_samples DIR\n");
    return 2;
  }
  // Function calls bind to the built-in library's names when they are made: a session holds it.
  player::Session session;
  const std::string dir = argv[1];
  g_dir = base::Utf8ToUtf16(dir);
  const bool ok = WriteScripts(dir, {{"pg_query", Query}, {"pg_failures", Failures}});
  if (!ok) std::fprintf(stderr, "db_pg_samples: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
