// Writes the scripts of the spreadsheet end-to-end test (xls_sim_test.sh), built with the event
// classes. The scripts name their workbooks inside DIR.
//
//   xls_samples DIR   writes DIR/<name>.rvs for every script
#include <cstdio>
#include <string>
#include <utility>

#include "../db/db_samples.h"
#include "base/text.h"
#include "events/action_events.h"
#include "events/event.h"
#include "events/flow_events.h"
#include "events/script_builder.h"
#include "events/script_files.h"
#include "expr/item.h"
#include "expr/nodes.h"
#include "expr/values.h"
#include "player/session.h"

using namespace runvex;
using namespace runvex::db_samples;

namespace {

std::u16string g_dir;

std::u16string InDir(const char16_t* name) { return g_dir + u"/" + name; }

expr::ItemRef False() { return MakeRef<expr::ExprItem_Bool>(false); }

expr::ItemRef Cell(const char16_t* book, const char16_t* sheet, double row, double column) {
  return Fun(u"XLS_GetCell", {Var(book), Text(sheet), Num(row), Num(column)});
}

void RemoveVar(EventList& list, const char16_t* name) {
  AddStep<events::RemoveVarEvent>(list, 0)->CODE = MakeRef<expr::ExprItem_RemoveVar>(Var(name));
}

// Shows the texts of the array in variable `name`, joined by '|', as one message.
void ShowArray(EventList& list, const char16_t* name) {
  SetVar(list, u"$joined", Text(u""));
  SetVar(list, u"$i", Num(0));
  auto loop = AddStep<events::ForLoopEvent>(list, 0);
  loop->LPTP = events::ForLoopEvent::kWhile;
  loop->CODE = Op(expr::kOpLess, Var(u"$i"), Fun(u"Array_GetSize", {Var(name)}));
  SetVar(loop->body, u"$joined", Plus(Plus(Var(u"$joined"), Fun(u"Array_Get", {Var(name), Var(u"$i")})), Text(u"|")));
  SetVar(loop->body, u"$i", Plus(Var(u"$i"), Num(1)));
  AddStep<events::NextEvent>(list, 0);
  Show(list, Var(u"$joined"));
}

// Makes an xlsx workbook, writes a row, a cell and a formula, saves it, lets it go, reopens it,
// reads it back, changes it, saves and reopens it once more.
EventList Books() {
  EventList l;
  SetVar(l, u"$wb", Fun(u"XLS_Create", {Text(InDir(u"book.xlsx")), False()}));
  Show(l, Plus(Text(u"created "), Fun(u"IsFileExist", {Text(InDir(u"book.xlsx"))})));
  SetVar(l, u"$row", Fun(u"Array_Create", {}));
  for (const char16_t* v : {u"name", u"12", u"2.5"}) Statement(l, Fun(u"Array_Push", {Var(u"$row"), Text(v)}));
  Statement(l, Fun(u"XLS_SetRow", {Var(u"$wb"), Text(u"Sheet1"), Num(1), Var(u"$row")}));
  Statement(l, Fun(u"XLS_SetCell", {Var(u"$wb"), Text(u"Sheet1"), Num(2), Num(2), Text(u"=B1*C1")}));
  Statement(l, Fun(u"XLS_AddSheet", {Var(u"$wb"), Text(u"Notes")}));
  Statement(l, Fun(u"XLS_SetCell", {Var(u"$wb"), Text(u"Notes"), Num(1), Num(1), Text(u"first note")}));
  Statement(l, Fun(u"XLS_Save", {Var(u"$wb")}));
  RemoveVar(l, u"$wb");

  SetVar(l, u"$wb", Fun(u"XLS_Open", {Text(InDir(u"book.xlsx")), False()}));
  SetVar(l, u"$read", Fun(u"XLS_GetRow", {Var(u"$wb"), Text(u"Sheet1"), Num(1)}));
  ShowArray(l, u"$read");
  Show(l, Plus(Text(u"product "), Cell(u"$wb", u"Sheet1", 2, 2)));
  Show(l, Plus(Text(u"note "), Cell(u"$wb", u"Notes", 1, 1)));
  Show(l, Plus(Text(u"rows "), Fun(u"XLS_SheetRowCount", {Var(u"$wb"), Text(u"Sheet1")})));
  Show(l, Plus(Text(u"missing ["), Plus(Cell(u"$wb", u"Nowhere", 1, 1), Text(u"]"))));
  Statement(l, Fun(u"XLS_SetCell", {Var(u"$wb"), Text(u"Sheet1"), Num(1), Num(2), Num(4)}));
  Statement(l, Fun(u"XLS_DelSheet", {Var(u"$wb"), Text(u"Notes")}));
  Statement(l, Fun(u"XLS_Save", {Var(u"$wb")}));
  RemoveVar(l, u"$wb");

  SetVar(l, u"$wb", Fun(u"XLS_Open", {Text(InDir(u"book.xlsx")), False()}));
  Show(l, Plus(Text(u"changed product "), Cell(u"$wb", u"Sheet1", 2, 2)));
  Show(l, Plus(Text(u"deleted sheet ["), Plus(Cell(u"$wb", u"Notes", 1, 1), Text(u"]"))));
  Show(l, Plus(Text(u"no file ["), Plus(Fun(u"XLS_Open", {Text(InDir(u"none.xlsx")), False()}), Text(u"]"))));
  return l;
}

// Holds a workbook and plays on until it is stopped (no message box: on the real desktop one
// would hold the stop until it is answered).
EventList Held() {
  EventList l;
  SetVar(l, u"$wb", Fun(u"XLS_Create", {Text(InDir(u"held.xlsx")), False()}));
  auto loop = AddStep<events::ForLoopEvent>(l, 0);
  loop->LPTP = 2;  // without end
  AddStep<events::CallFunEvent>(loop->body, 100)->CODE = Fun(u"GetMousePositionX", {});
  AddStep<events::NextEvent>(l, 0);
  return l;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: xls_samples DIR\n");
    return 2;
  }
  // Function calls bind to the built-in library's names when they are made: a session holds it.
  player::Session session;
  const std::string dir = argv[1];
  g_dir = base::Utf8ToUtf16(dir);
  const bool ok = WriteScripts(dir, {{"books", Books}, {"held", Held}});
  if (!ok) std::fprintf(stderr, "xls_samples: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
