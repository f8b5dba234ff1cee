// Excel behind the spreadsheet interface. Every member is called by the dispatch identifier of
// Excel's type library, optional arguments that are left out sent as omitted; any call that
// fails ends the operation with a failure, and what it changed before stays changed. Workbook
// references are released with their owners, the application asked to quit when it is ended.
#include "platform/win32/excel.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/com.h"

namespace runvex::platform::win32 {
namespace {

using com::Call;
using com::Dispatch;
using com::Variant;

// Excel's dispatch identifiers.
namespace id {
constexpr DISPID kDisplayAlerts = 343, kVisible = 558, kUserControl = 1210, kWorkbooks = 572, kQuit = 302;
constexpr DISPID kOpen = 1923, kAdd = 181, kCount = 118;
constexpr DISPID kSaveAs = 1925, kSave = 283, kClose = 277, kWorksheets = 494;
constexpr DISPID kItem = 170, kName = 110, kDelete = 117, kUsedRange = 412, kCells = 238, kRange = 197;
constexpr DISPID kRows = 258, kColumns = 241, kRow = 257, kColumn = 240, kEntireRow = 247, kEntireColumn = 246;
}  // namespace id

// Workbooks.Open has 15 parameters and Workbook.SaveAs 12: all but the file name (and SaveAs's
// access mode) left out.
constexpr int kOpenParameters = 15;

template <class... V>
std::vector<Variant> Args(V&&... values) {
  std::vector<Variant> args;
  (args.push_back(std::forward<V>(values)), ...);
  return args;
}

std::vector<Variant> Omitted(int count) {
  std::vector<Variant> args;
  for (int i = 0; i < count; ++i) args.push_back(Variant::Omitted());
  return args;
}

// The application as its workbooks share it: the object, and whether its server has gone.
struct Excel {
  Dispatch application;
  bool gone = false;

  // Notes a failure that means the server is no longer there (it ended or was killed).
  HRESULT Check(HRESULT hr) {
    if (hr == RPC_E_DISCONNECTED || hr == RPC_E_SERVERFAULT || hr == CO_E_OBJNOTCONNECTED ||
        hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) || hr == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED))
      gone = true;
    return hr;
  }
  bool Usable() const { return application && !gone; }
};

class ExcelWorkbook : public SpreadsheetWorkbook {
 public:
  ExcelWorkbook(std::shared_ptr<Excel> excel, Dispatch workbook)
      : excel_(std::move(excel)), workbook_(std::move(workbook)) {}

  bool Close() override {
    // Unsaved changes are dropped: the alerts are off, so Excel does not ask.
    const bool ok = Ok(com::Invoke(workbook_.get(), id::kClose, Call::kMethod, Omitted(3)));
    workbook_.Reset();
    return ok;
  }

  bool Save() override { return Ok(com::Invoke(workbook_.get(), id::kSave, Call::kMethod)); }

  bool SaveAs(const std::u16string& file) override {
    std::vector<Variant> args;
    args.push_back(Variant::Text(file));
    for (int i = 0; i < 5; ++i) args.push_back(Variant::Omitted());
    args.push_back(Variant::Int32(0));  // AccessMode
    for (int i = 0; i < 5; ++i) args.push_back(Variant::Omitted());
    return Ok(com::Invoke(workbook_.get(), id::kSaveAs, Call::kMethod, std::move(args)));
  }

  bool AddSheet(const std::u16string& name) override {
    Dispatch sheets = Get(workbook_, id::kWorksheets);
    Dispatch sheet = Get(sheets, id::kAdd, Call::kMethod, Omitted(4));
    return sheet && Ok(com::Invoke(sheet.get(), id::kName, Call::kPut, Args(Variant::Text(name))));
  }

  bool DeleteSheet(const std::u16string& name) override {
    Dispatch sheet = Sheet(name);
    return sheet && Ok(com::Invoke(sheet.get(), id::kDelete, Call::kMethod));
  }

  bool UsedArea(const std::u16string& sheet, int32_t* last_row, int32_t* last_column) override {
    Dispatch used = Get(Sheet(sheet), id::kUsedRange);
    return Last(used, id::kRows, id::kRow, last_row) && Last(used, id::kColumns, id::kColumn, last_column);
  }

  std::optional<std::vector<std::u16string>> ReadCells(const std::u16string& sheet, int32_t row, int32_t column,
                                                       int32_t count, CellRun run) override {
    Dispatch cells = Get(Sheet(sheet), id::kCells);
    if (!cells) return std::nullopt;
    std::vector<std::u16string> texts;
    for (int32_t i = 0; i < count; ++i) {
      const bool along = run == CellRun::kAlongRow;
      Variant cell;
      if (!Ok(com::Invoke(cells.get(), id::kItem, Call::kGet,
                          Args(Variant::Int32(along ? row : row + i), Variant::Int32(along ? column + i : column)),
                          &cell)))
        return std::nullopt;
      // The cell's Range, converted through its value as the system's conversion does.
      std::optional<std::u16string> text = com::VariantText(cell.get());
      if (!text) return std::nullopt;
      texts.push_back(std::move(*text));
    }
    return texts;
  }

  bool WriteCells(const std::u16string& sheet, int32_t row, int32_t column, const std::vector<std::u16string>& texts,
                  CellRun run) override {
    Dispatch cells = Get(Sheet(sheet), id::kCells);
    if (!cells) return false;
    for (size_t i = 0; i < texts.size(); ++i) {
      const int32_t offset = int32_t(i);
      const bool along = run == CellRun::kAlongRow;
      if (!Ok(com::Invoke(cells.get(), id::kItem, Call::kPut,
                          Args(Variant::Int32(along ? row : row + offset),
                               Variant::Int32(along ? column + offset : column), Variant::Text(texts[i])))))
        return false;
    }
    return true;
  }

  bool DeleteRow(const std::u16string& sheet, int32_t row) override { return DeleteLine(sheet, row, true); }
  bool DeleteColumn(const std::u16string& sheet, int32_t column) override { return DeleteLine(sheet, column, false); }

 private:
  bool Ok(HRESULT hr) { return SUCCEEDED(excel_->Check(hr)); }

  Dispatch Get(const Dispatch& object, DISPID member, Call kind = Call::kGet, std::vector<Variant> args = {}) {
    if (!object || excel_->gone) return Dispatch();
    Variant result;
    if (!Ok(com::Invoke(object.get(), member, kind, std::move(args), &result))) return Dispatch();
    return result.AsObject();
  }

  // Workbook.Worksheets.Item(name).
  Dispatch Sheet(const std::u16string& name) {
    return Get(Get(workbook_, id::kWorksheets), id::kItem, Call::kGet, Args(Variant::Text(name)));
  }

  // The last used row (or column) of a used range R: R.Rows.Row + R.Rows.Count - 1.
  bool Last(const Dispatch& used, DISPID lines_id, DISPID first_id, int32_t* last) {
    Dispatch lines = Get(used, lines_id);
    Variant first, count;
    int32_t a = 0, n = 0;
    if (!lines || !Ok(com::Invoke(lines.get(), first_id, Call::kGet, {}, &first)) ||
        !Ok(com::Invoke(lines.get(), id::kCount, Call::kGet, {}, &count)) || !first.AsInt32(&a) || !count.AsInt32(&n))
      return false;
    *last = a + n - 1;
    return true;
  }

  // Range(Cell(i, 1), Cell(i, 1)).EntireRow.Delete(), or the same down a column. The used
  // area always has a cell, so the range's second cell within it names the same line.
  bool DeleteLine(const std::u16string& sheet, int32_t index, bool row) {
    Dispatch target = Sheet(sheet);
    Dispatch cells = Get(target, id::kCells);
    Dispatch cell = Get(cells, id::kItem, Call::kGet,
                        Args(Variant::Int32(row ? index : 1), Variant::Int32(row ? 1 : index)));
    if (!cell) return false;
    Dispatch range = Get(target, id::kRange, Call::kGet, Args(Variant::Object(cell.get()), Variant::Object(cell.get())));
    Dispatch line = Get(range, row ? id::kEntireRow : id::kEntireColumn);
    return line && Ok(com::Invoke(line.get(), id::kDelete, Call::kMethod, Omitted(1)));
  }

  std::shared_ptr<Excel> excel_;
  Dispatch workbook_;
};

class ExcelApplication : public SpreadsheetApplication {
 public:
  explicit ExcelApplication(std::shared_ptr<Excel> excel) : excel_(std::move(excel)) {}
  // At the player's end (the stop hotkey and a closed player included) Excel is asked to quit,
  // so that none stays behind with the player's workbooks.
  ~ExcelApplication() override { Quit(); }

  bool Running() override { return excel_->Usable(); }

  void SetVisible(bool visible) override {
    if (!excel_->Usable()) return;
    excel_->Check(com::Invoke(excel_->application.get(), id::kVisible, Call::kPut, Args(Variant::Bool(visible))));
    excel_->Check(com::Invoke(excel_->application.get(), id::kUserControl, Call::kPut, Args(Variant::Bool(visible))));
  }

  std::unique_ptr<SpreadsheetWorkbook> Open(const std::u16string& file) override {
    std::vector<Variant> args = Args(Variant::Text(file));
    for (int i = 1; i < kOpenParameters; ++i) args.push_back(Variant::Omitted());
    return Made(Workbooks(), id::kOpen, std::move(args));
  }

  std::unique_ptr<SpreadsheetWorkbook> Add() override { return Made(Workbooks(), id::kAdd, Args(Variant::Omitted())); }

  int32_t WorkbookCount() override {
    Dispatch workbooks = Workbooks();
    Variant count;
    int32_t n = -1;
    if (!workbooks || FAILED(excel_->Check(com::Invoke(workbooks.get(), id::kCount, Call::kGet, {}, &count))) ||
        !count.AsInt32(&n))
      return -1;
    return n;
  }

  void Quit() override {
    if (!excel_->application) return;
    if (!excel_->gone) com::Invoke(excel_->application.get(), id::kQuit, Call::kMethod);
    // Workbooks still held find no application; Excel ends once the last reference is gone.
    excel_->application.Reset();
    excel_->gone = true;
  }

 private:
  Dispatch Workbooks() {
    if (!excel_->Usable()) return Dispatch();
    Variant result;
    if (FAILED(excel_->Check(com::Invoke(excel_->application.get(), id::kWorkbooks, Call::kGet, {}, &result))))
      return Dispatch();
    return result.AsObject();
  }

  std::unique_ptr<SpreadsheetWorkbook> Made(const Dispatch& workbooks, DISPID member, std::vector<Variant> args) {
    if (!workbooks) return nullptr;
    Variant result;
    if (FAILED(excel_->Check(com::Invoke(workbooks.get(), member, Call::kMethod, std::move(args), &result))))
      return nullptr;
    Dispatch workbook = result.AsObject();
    if (!workbook) return nullptr;
    return std::make_unique<ExcelWorkbook>(excel_, std::move(workbook));
  }

  std::shared_ptr<Excel> excel_;
};

}  // namespace

std::unique_ptr<SpreadsheetApplication> ExcelSpreadsheets::Start() {
  auto excel = std::make_shared<Excel>();
  excel->application = com::CreateObject(u"Excel.Application");
  if (!excel->application) return nullptr;
  // Started by this player: no dialog may wait for an answer nobody gives.
  com::Invoke(excel->application.get(), id::kDisplayAlerts, Call::kPut, Args(Variant::Bool(false)));
  return std::make_unique<ExcelApplication>(std::move(excel));
}

}  // namespace runvex::platform::win32
