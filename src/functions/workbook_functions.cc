// Spreadsheet workbooks: the fifteen XLS_ functions over the platform's spreadsheet application.
// Failures are silent: whatever the application refuses gives nothing, and what it changed
// before stays changed. Rows and columns travel as arrays of texts and cross to the
// application as one run of cells each way.
#include "functions/workbook_functions.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "expr/value_obj.h"
#include "expr/values.h"
#include "functions/builtins.h"
#include "functions/host.h"
#include "functions/library.h"

namespace runvex::functions {

namespace workbook {

// Does nothing without an application, so a repeated call is harmless. The application is told to
// end before its object is destroyed, and each Workbook sharing this Instance then finds null.
void Instance::Quit() {
  if (!application) return;
  application->Quit();
  application.reset();
}

// The order matters. The book is closed first so that the count no longer includes it, and its
// object is released while the application still exists. With two books open, the first release
// leaves a count of 1 and the application stays; the second leaves 0 and it quits. The application
// may already be gone, hence the test.
Workbook::~Workbook() {
  if (book_) book_->Close();
  book_.reset();
  if (instance_->application && instance_->application->WorkbookCount() < 1) instance_->Quit();
}

namespace {

using platform::CellRun;

// Ensure the application: the running one, else a new one; null when none can be started. One
// that has gone (its office died) counts as none.
platform::SpreadsheetApplication* EnsureApplication(Instance& instance) {
  // A dead application must be dropped first, or the next line would keep it and start no new one.
  // The pointer returned is only borrowed: the Instance owns the application, and Quit ends it.
  if (instance.application && !instance.application->Running()) instance.application.reset();
  if (!instance.application) instance.application = platform::CurrentSpreadsheets().Start();
  return instance.application.get();
}

// The value's item shares the Workbook, and the Workbook shares the Instance, so the Instance
// lives at least as long as the value. detach lets the reference go to the caller, which passes it
// on through Return.
Value_Obj* NewWorkbookValue(const std::shared_ptr<Instance>& instance,
                            std::unique_ptr<platform::SpreadsheetWorkbook> book) {
  auto item = MakeRef<expr::ExprItem_Workbook>();
  item->set_workbook(std::make_shared<Workbook>(instance, std::move(book)));
  return expr::WrapValue(item).detach();
}

// The workbook of an argument: an ExprItem_Workbook that holds one, else null.
platform::SpreadsheetWorkbook* WorkbookArg(Value_Obj* v) {
  // Scripts can pass any value here, so both casts are checked. A null value, an empty item,
  // another kind of item and an item without a Workbook all end as null. The result is borrowed
  // from the value and must not be kept beyond it.
  auto* item = v ? dynamic_cast<expr::ExprItem_Workbook*>(v->item.get()) : nullptr;
  auto* book = item ? dynamic_cast<Workbook*>(item->workbook().get()) : nullptr;
  return book ? &book->book() : nullptr;
}

// File names reach the application as the system's texts do: up to their first 0 unit.
std::u16string FileArg(Value_Obj* v) { return std::u16string(base::CutAtNul(ArgText(v))); }

// Shared body of XLS_Open and XLS_Create. The argument count and file name are tested before
// EnsureApplication, so a call that cannot succeed starts no application.
Value_Obj** OpenOrCreate(Value_Obj** result, int32_t argc, Value_Obj** argv, bool create) {
  if (argc < 2) return ReturnNothing(result);
  const std::u16string file = FileArg(argv[0]);
  if (file.empty()) return ReturnNothing(result);
  const std::shared_ptr<Instance>& instance = Library::Current().workbooks();
  platform::SpreadsheetApplication* application = EnsureApplication(*instance);
  if (!application) return ReturnNothing(result);
  // Visibility belongs to the application, not to one workbook, so each call also decides it for
  // the books opened earlier.
  application->SetVisible(Host().GetBool(argv[1]) != 0);
  std::unique_ptr<platform::SpreadsheetWorkbook> book;
  if (create) {
    // A workbook added before a failed save stays open in the application, which keeps
    // running for it.
    book = application->Add();
    if (!book || !book->SaveAs(file)) return ReturnNothing(result);
  } else {
    book = application->Open(file);
    if (!book) {
      // A failed open must not leave an application running with no workbook in it, but one that
      // still has books stays. Quit destroys what `application` points to, so the function returns
      // straight after.
      if (application->WorkbookCount() <= 0) instance->Quit();
      return ReturnNothing(result);
    }
  }
  return Return(result, NewWorkbookValue(instance, std::move(book)));
}

// The sheet name of a call; empty gives nothing.
bool SheetArg(Value_Obj* v, std::u16string* name) {
  *name = ArgText(v);
  return !name->empty();
}

// Reads one line from its first cell to the edge of the used area, with index counted from 1. With
// 5 used rows and 3 used columns, row 2 gives 3 texts starting at (2, 1), column 2 gives 5
// starting at (1, 2), and row 6 gives nothing.
Value_Obj** ReadRun(Value_Obj** result, int32_t argc, Value_Obj** argv, CellRun run) {
  if (argc < 3) return ReturnNothing(result);
  platform::SpreadsheetWorkbook* book = WorkbookArg(argv[0]);
  std::u16string sheet;
  if (!book || !SheetArg(argv[1], &sheet)) return ReturnNothing(result);
  const int32_t index = ArgNum(argv[2]);
  if (index <= 0) return ReturnNothing(result);
  int32_t last_row = 0, last_column = 0;
  if (!book->UsedArea(sheet, &last_row, &last_column)) return ReturnNothing(result);
  const bool along = run == CellRun::kAlongRow;
  if (index > (along ? last_row : last_column)) return ReturnNothing(result);
  const int32_t count = along ? last_column : last_row;
  std::optional<std::vector<std::u16string>> texts =
      book->ReadCells(sheet, along ? index : 1, along ? 1 : index, count, run);
  if (!texts) return ReturnNothing(result);
  Value_Obj* array = Host().NewArray();
  for (const std::u16string& text : *texts) {
    Value_Obj* element = Host().NewText(text.c_str());
    Host().ArrayPush(array, element);
    // Drops the local reference once the array has the element; without this every element would
    // leak.
    Host().Release(element);
  }
  return Return(result, array);
}

// Copies the list into plain texts, writes them from the line's first cell, then empties the rest
// of the line. The result is nothing whether the write succeeds or fails, so a script cannot tell
// the two apart from it.
Value_Obj** WriteRun(Value_Obj** result, int32_t argc, Value_Obj** argv, CellRun run) {
  if (argc < 4) return ReturnNothing(result);
  platform::SpreadsheetWorkbook* book = WorkbookArg(argv[0]);
  std::u16string sheet;
  if (!book || !SheetArg(argv[1], &sheet)) return ReturnNothing(result);
  const int32_t index = ArgNum(argv[2]);
  Value_Obj* list = Host().AsArray(argv[3]);
  if (!list) return ReturnNothing(result);
  // The size is held at 0 or above before the conversion, since a negative one would become a huge
  // unsigned length.
  std::vector<std::u16string> texts(size_t(std::max(Host().ArraySize(list), 0)));
  for (size_t i = 0; i < texts.size(); ++i) {
    // ArrayGet hands out the element with a reference, nothing as null.
    Value_Obj* element = Host().ArrayGet(list, int32_t(i));
    texts[i] = ArgText(element);
    if (element) Host().Release(element);
  }
  // The texts are copies, so the list can go before the application is called, and none of the
  // returns below has to release it.
  Host().Release(list);
  const bool along = run == CellRun::kAlongRow;
  int32_t last_row = 0, last_column = 0;
  // Asked before anything is written: if the application gives no area for this sheet, the call
  // ends with the sheet unchanged.
  if (!book->UsedArea(sheet, &last_row, &last_column)) return ReturnNothing(result);
  const int32_t row = along ? index : 1, column = along ? 1 : index;
  // An empty list skips only the write and goes on to the emptying, which then clears the whole
  // line.
  if (!texts.empty() && !book->WriteCells(sheet, row, column, texts, run)) return ReturnNothing(result);
  // The run then holds exactly the list: what the used area has beyond it is emptied.
  if (!book->UsedArea(sheet, &last_row, &last_column)) return ReturnNothing(result);
  // The area was measured again after the write because a long list can widen it. With 2 texts in
  // a row and 5 used columns, n is 2 and end is 5, so 3 empty texts go in from column 3.
  const int32_t n = int32_t(texts.size());
  const int32_t end = along ? last_column : last_row;
  if (end > n) {
    book->WriteCells(sheet, along ? index : n + 1, along ? n + 1 : index, std::vector<std::u16string>(size_t(end - n)),
                     run);
  }
  return ReturnNothing(result);
}

// Gives the number of the last used row or column, the same limits ReadRun checks its index
// against, and not a count of filled cells.
Value_Obj** UsedCount(Value_Obj** result, int32_t argc, Value_Obj** argv, bool rows) {
  if (argc < 2) return ReturnNothing(result);
  platform::SpreadsheetWorkbook* book = WorkbookArg(argv[0]);
  std::u16string sheet;
  if (!book || !SheetArg(argv[1], &sheet)) return ReturnNothing(result);
  int32_t last_row = 0, last_column = 0;
  if (!book->UsedArea(sheet, &last_row, &last_column)) return ReturnNothing(result);
  return Return(result, Host().NewNumber(rows ? last_row : last_column));
}

// UsedArea is asked only whether it can answer for the sheet; the two numbers are not used
// afterwards. The result is nothing in every case, also after a deletion.
Value_Obj** DeleteLine(Value_Obj** result, int32_t argc, Value_Obj** argv, bool row) {
  if (argc < 3) return ReturnNothing(result);
  platform::SpreadsheetWorkbook* book = WorkbookArg(argv[0]);
  std::u16string sheet;
  if (!book || !SheetArg(argv[1], &sheet)) return ReturnNothing(result);
  int32_t last_row = 0, last_column = 0;
  if (!book->UsedArea(sheet, &last_row, &last_column)) return ReturnNothing(result);
  // The used area always has a cell, so the line is always deleted whole.
  const int32_t index = ArgNum(argv[2]);
  if (row) {
    book->DeleteRow(sheet, index);
  } else {
    book->DeleteColumn(sheet, index);
  }
  return ReturnNothing(result);
}

}  // namespace
}  // namespace workbook

using workbook::WorkbookArg;

RUNVEX_BUILTIN(XLS_Open) { return workbook::OpenOrCreate(result, argc, argv, false); }

RUNVEX_BUILTIN(XLS_Create) { return workbook::OpenOrCreate(result, argc, argv, true); }

RUNVEX_BUILTIN(XLS_Save) {
  // The count is tested before argv[0] is read. A failed save is not reported to the script.
  if (platform::SpreadsheetWorkbook* book = argc < 1 ? nullptr : WorkbookArg(argv[0])) book->Save();
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(XLS_AddSheet) {
  // A short call leaves the book null, so neither argument is read: the condition below tests the
  // book before it looks at argv[1].
  platform::SpreadsheetWorkbook* book = argc < 2 ? nullptr : WorkbookArg(argv[0]);
  std::u16string sheet;
  if (book && workbook::SheetArg(argv[1], &sheet)) book->AddSheet(sheet);
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(XLS_DelSheet) {
  platform::SpreadsheetWorkbook* book = argc < 2 ? nullptr : WorkbookArg(argv[0]);
  std::u16string sheet;
  if (book && workbook::SheetArg(argv[1], &sheet)) book->DeleteSheet(sheet);
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(XLS_SheetRowCount) { return workbook::UsedCount(result, argc, argv, true); }

RUNVEX_BUILTIN(XLS_SheetColumnCount) { return workbook::UsedCount(result, argc, argv, false); }

// Reads a run of length 1, for which the direction makes no difference. Unlike ReadRun, it does
// not compare row and column with the used area but leaves them to the application.
RUNVEX_BUILTIN(XLS_GetCell) {
  platform::SpreadsheetWorkbook* book = argc < 4 ? nullptr : WorkbookArg(argv[0]);
  std::u16string sheet;
  if (!book || !workbook::SheetArg(argv[1], &sheet)) return ReturnNothing(result);
  std::optional<std::vector<std::u16string>> text =
      book->ReadCells(sheet, ArgNum(argv[2]), ArgNum(argv[3]), 1, platform::CellRun::kAlongRow);
  // Exactly one text is required, as front() on an empty vector is undefined.
  if (!text || text->size() != 1) return ReturnNothing(result);
  return Return(result, Host().NewText(text->front().c_str()));
}

// Writes a run of one text and, unlike WriteRun, leaves the rest of the line as it is.
RUNVEX_BUILTIN(XLS_SetCell) {
  platform::SpreadsheetWorkbook* book = argc < 5 ? nullptr : WorkbookArg(argv[0]);
  std::u16string sheet;
  if (book && workbook::SheetArg(argv[1], &sheet))
    book->WriteCells(sheet, ArgNum(argv[2]), ArgNum(argv[3]), {ArgText(argv[4])}, platform::CellRun::kAlongRow);
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(XLS_GetRow) { return workbook::ReadRun(result, argc, argv, platform::CellRun::kAlongRow); }

RUNVEX_BUILTIN(XLS_GetColumn) { return workbook::ReadRun(result, argc, argv, platform::CellRun::kDownColumn); }

RUNVEX_BUILTIN(XLS_SetRow) { return workbook::WriteRun(result, argc, argv, platform::CellRun::kAlongRow); }

// Here argv[2] is the column and the list runs down from row 1. Two texts for column 3 go to (1,
// 3) and (2, 3), and the used cells from (3, 3) down are emptied.
RUNVEX_BUILTIN(XLS_SetColumn) { return workbook::WriteRun(result, argc, argv, platform::CellRun::kDownColumn); }

RUNVEX_BUILTIN(XLS_DelRow) { return workbook::DeleteLine(result, argc, argv, true); }

RUNVEX_BUILTIN(XLS_DelColumn) { return workbook::DeleteLine(result, argc, argv, false); }

}  // namespace runvex::functions
