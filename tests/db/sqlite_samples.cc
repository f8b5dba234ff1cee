// Writes the scripts of the SQLite end-to-end test (sqlite_test.sh), built with the event
// classes. The scripts name their database files inside DIR, which the test fills with the
// sqlite3 tool.
//
//   db_sqlite_samples DIR   writes DIR/<name>.rvs for every script
#include <cstdio>
#include <string>
#include <utility>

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

std::u16string InDir(const char16_t* name) { return g_dir + u"/" + name; }

// Connects, queries, walks the rows into a file and message boxes, changes a row and reads it
// back, and shows what statements without rows give.
EventList Query() {
  EventList l;
  SetVar(l, u"$db", Fun(u"Database_ConnectSQLite", {Text(InDir(u"people.db"))}));
  SetVar(l, u"$rs", Exec(u"$db", u"SELECT id, name, city FROM people ORDER BY id"));
  Show(l, Plus(Text(u"fields "), Fun(u"Database_RecordSetGetFieldCount", {Var(u"$rs")})));
  SetVar(l, u"$out", Text(u""));
  auto rows = AddStep<events::ForLoopEvent>(l, 0);
  rows->LPTP = events::ForLoopEvent::kWhile;
  rows->CODE = Op(expr::kOpEqual, Fun(u"Database_RecordSetEOF", {Var(u"$rs")}), Num(0));
  SetVar(rows->body, u"$row",
         Plus(Plus(Plus(Plus(Field(u"$rs", Num(0)), Text(u"|")), Field(u"$rs", Text(u"name"))), Text(u"|")),
              Field(u"$rs", Text(u"city"))));
  Show(rows->body, Var(u"$row"));
  SetVar(rows->body, u"$out", Plus(Plus(Var(u"$out"), Var(u"$row")), Text(u"\n")));
  Statement(rows->body, Fun(u"Database_RecordSetMoveNext", {Var(u"$rs")}));
  AddStep<events::NextEvent>(l, 0);
  Show(l, Plus(Text(u"eof "), Fun(u"Database_RecordSetEOF", {Var(u"$rs")})));
  Statement(l, Fun(u"SaveTextToFile", {Text(InDir(u"rows.txt")), Var(u"$out")}));

  // Statements without rows give nothing; the change is in the file for the next query.
  Show(l, Plus(Text(u"insert ["), Plus(Exec(u"$db", u"INSERT INTO people VALUES (4, 'Ida', 'Oslo')"), Text(u"]"))));
  Show(l, Plus(Text(u"none ["), Plus(Exec(u"$db", u"SELECT * FROM people WHERE id > 99"), Text(u"]"))));
  Show(l, Plus(Text(u"error ["), Plus(Exec(u"$db", u"SELECT * FROM nowhere"), Text(u"]"))));
  SetVar(l, u"$one", Exec(u"$db", u"SELECT name FROM people WHERE id = 4"));
  Show(l, Plus(Text(u"inserted "), Field(u"$one", Num(0))));
  // Rows stay readable after the connection is gone.
  AddStep<events::RemoveVarEvent>(l, 0)->CODE = MakeRef<expr::ExprItem_RemoveVar>(Var(u"$db"));
  Show(l, Plus(Text(u"after close "), Field(u"$one", Text(u"name"))));
  return l;
}

// A file that cannot be opened, and functions given things that are not their objects.
EventList Failures() {
  EventList l;
  SetVar(l, u"$db", Fun(u"Database_ConnectSQLite", {Text(InDir(u"no/such/folder/x.db"))}));
  Show(l, Plus(Text(u"connection ["), Plus(Var(u"$db"), Text(u"]"))));
  Show(l, Plus(Text(u"eof "), Fun(u"Database_RecordSetEOF", {Num(7)})));
  Show(l, Plus(Text(u"field ["), Plus(Fun(u"Database_GetField", {Text(u"rs"), Num(0)}), Text(u"]"))));
  return l;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: db_sqlite_samples DIR\n");
    return 2;
  }
  // Function calls bind to the built-in library's names when they are made: a session holds it.
  player::Session session;
  const std::string dir = argv[1];
  g_dir = base::Utf8ToUtf16(dir);
  const bool ok = WriteScripts(dir, {{"query", Query}, {"failures", Failures}});
  if (!ok) std::fprintf(stderr, "db_sqlite_samples: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
