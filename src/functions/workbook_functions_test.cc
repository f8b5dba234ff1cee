// The XLS_ functions' own logic on an application of the tests' own: an in-memory workbook that
// keeps cells as texts and logs what it is asked, so that a fault in how the functions read and
// write runs, count the used area, or start and quit the application shows without the office.
#include "functions/workbook_functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "expr/values.h"
#include "functions/functions_test_util.h"
#include "functions/library.h"

namespace runvex::functions {
namespace {

using expr::ItemRef;
using testing::Describe;
using testing::U8;

// What every fake object shares: the files there are, the log of calls, the counts.
struct Office {
  std::vector<std::string> log;
  std::vector<std::u16string> files;  // what Open finds
  int starts = 0;
  int quits = 0;
  int open_books = 0;
  bool running = true;
  bool can_start = true;
};

class FakeWorkbook : public platform::SpreadsheetWorkbook {
 public:
  explicit FakeWorkbook(std::shared_ptr<Office> office) : office_(std::move(office)) {
    ++office_->open_books;
    sheets_.push_back({u"Sheet1", {}});
  }
  // Dropping the reference leaves the workbook open in the application, as the office does.
  ~FakeWorkbook() override = default;

  bool Close() override {
    if (closed_) return false;
    closed_ = true;
    --office_->open_books;
    office_->log.push_back("close");
    return true;
  }
  bool Save() override { return office_->running; }
  bool SaveAs(const std::u16string& file) override {
    office_->log.push_back("save as " + U8(file));
    return office_->running && file.find(u"unwritable") == std::u16string::npos;
  }
  bool AddSheet(const std::u16string& name) override {
    if (!office_->running) return false;
    const bool taken = Find(name) != nullptr;
    sheets_.push_back({taken ? u"Sheet" + base::Utf8ToUtf16(std::to_string(sheets_.size() + 1)) : name, {}});
    return !taken;
  }
  bool DeleteSheet(const std::u16string& name) override {
    auto it = std::find_if(sheets_.begin(), sheets_.end(), [&](auto& s) { return Same(s.first, name); });
    if (!office_->running || it == sheets_.end() || sheets_.size() == 1) return false;
    sheets_.erase(it);
    return true;
  }
  bool UsedArea(const std::u16string& sheet, int32_t* last_row, int32_t* last_column) override {
    const Cells* cells = Find(sheet);
    if (!cells) return false;
    *last_row = 1;
    *last_column = 1;
    for (const auto& [at, text] : *cells) {
      *last_row = std::max(*last_row, at.first);
      *last_column = std::max(*last_column, at.second);
    }
    return true;
  }
  std::optional<std::vector<std::u16string>> ReadCells(const std::u16string& sheet, int32_t row, int32_t column,
                                                       int32_t count, platform::CellRun run) override {
    office_->log.push_back("read " + Run(row, column, count, run));
    const Cells* cells = Find(sheet);
    if (!cells || row < 1 || column < 1) return std::nullopt;
    std::vector<std::u16string> texts;
    for (int32_t i = 0; i < count; ++i) {
      auto it = cells->find(Step(row, column, i, run));
      texts.push_back(it == cells->end() ? u"" : it->second);
    }
    return texts;
  }
  bool WriteCells(const std::u16string& sheet, int32_t row, int32_t column, const std::vector<std::u16string>& texts,
                  platform::CellRun run) override {
    office_->log.push_back("write " + Run(row, column, int32_t(texts.size()), run));
    Cells* cells = Find(sheet);
    if (!cells || row < 1 || column < 1) return false;
    for (size_t i = 0; i < texts.size(); ++i) {
      const auto at = Step(row, column, int32_t(i), run);
      if (texts[i].empty()) {
        cells->erase(at);
      } else {
        (*cells)[at] = texts[i];
      }
    }
    return true;
  }
  bool DeleteRow(const std::u16string& sheet, int32_t row) override { return Delete(sheet, row, true); }
  bool DeleteColumn(const std::u16string& sheet, int32_t column) override { return Delete(sheet, column, false); }

 private:
  using Cells = std::map<std::pair<int32_t, int32_t>, std::u16string>;

  static bool Same(const std::u16string& a, const std::u16string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return base::FoldCase(x) == base::FoldCase(y); });
  }
  static std::pair<int32_t, int32_t> Step(int32_t row, int32_t column, int32_t i, platform::CellRun run) {
    return run == platform::CellRun::kAlongRow ? std::pair{row, column + i} : std::pair{row + i, column};
  }
  static std::string Run(int32_t row, int32_t column, int32_t count, platform::CellRun run) {
    return std::to_string(row) + "," + std::to_string(column) + (run == platform::CellRun::kAlongRow ? " along " : " down ") +
           std::to_string(count);
  }
  Cells* Find(const std::u16string& sheet) {
    if (!office_->running || closed_) return nullptr;
    for (auto& [name, cells] : sheets_)
      if (Same(name, sheet)) return &cells;
    return nullptr;
  }
  bool Delete(const std::u16string& sheet, int32_t index, bool row) {
    office_->log.push_back(std::string(row ? "delete row " : "delete column ") + std::to_string(index));
    Cells* cells = Find(sheet);
    if (!cells || index < 1) return false;
    Cells moved;
    for (const auto& [at, text] : *cells) {
      const int32_t line = row ? at.first : at.second;
      if (line == index) continue;
      auto to = at;
      if (line > index) (row ? to.first : to.second) -= 1;
      moved[to] = text;
    }
    *cells = std::move(moved);
    return true;
  }

  std::shared_ptr<Office> office_;
  std::vector<std::pair<std::u16string, Cells>> sheets_;
  bool closed_ = false;
};

class FakeApplication : public platform::SpreadsheetApplication {
 public:
  explicit FakeApplication(std::shared_ptr<Office> office) : office_(std::move(office)) {}
  bool Running() override { return office_->running; }
  void SetVisible(bool visible) override { office_->log.push_back(visible ? "visible" : "hidden"); }
  std::unique_ptr<platform::SpreadsheetWorkbook> Open(const std::u16string& file) override {
    office_->log.push_back("open " + U8(file));
    if (!office_->running || std::find(office_->files.begin(), office_->files.end(), file) == office_->files.end())
      return nullptr;
    return std::make_unique<FakeWorkbook>(office_);
  }
  std::unique_ptr<platform::SpreadsheetWorkbook> Add() override {
    if (!office_->running) return nullptr;
    return std::make_unique<FakeWorkbook>(office_);
  }
  int32_t WorkbookCount() override { return office_->running ? office_->open_books : -1; }
  void Quit() override {
    ++office_->quits;
    office_->log.push_back("quit");
  }

 private:
  std::shared_ptr<Office> office_;
};

class FakeSpreadsheets : public platform::Spreadsheets {
 public:
  explicit FakeSpreadsheets(std::shared_ptr<Office> office) : office_(std::move(office)) {}
  std::unique_ptr<platform::SpreadsheetApplication> Start() override {
    if (!office_->can_start) return nullptr;
    ++office_->starts;
    office_->running = true;
    return std::make_unique<FakeApplication>(office_);
  }

 private:
  std::shared_ptr<Office> office_;
};

class WorkbookFunctionsTest : public testing::LibraryTest {
 protected:
  static ItemRef T(const std::u16string& s) { return testing::Text(s); }
  static ItemRef N(double d) { return testing::Num(d); }
  static ItemRef Array(const std::vector<std::u16string>& texts) {
    auto array = MakeRef<expr::AnyArray>();
    for (const std::u16string& t : texts) array->items().push_back(T(t));
    return array;
  }
  static std::string Texts(const ItemRef& item) {
    auto* array = dynamic_cast<expr::AnyArray*>(item.get());
    if (!array) return Describe(item);
    std::string s = "[";
    for (size_t i = 0; i < array->items().size(); ++i)
      s += (i ? "," : "") + U8(array->items()[i] ? array->items()[i]->TextValue() : u"");
    return s + "]";
  }
  ItemRef Create(const std::u16string& file = u"book.xlsx") {
    return Call(u"XLS_Create", {T(file), testing::Bool(false)});
  }
  std::string Cell(const ItemRef& book, int row, int column) {
    return Describe(Call(u"XLS_GetCell", {book, T(u"Sheet1"), N(row), N(column)}));
  }
  std::string Count(const char16_t* function, const ItemRef& book) {
    return Describe(Call(function, {book, T(u"Sheet1")}));
  }
  // The log from here on.
  std::vector<std::string> TakeLog() { return std::exchange(office_->log, {}); }

  std::shared_ptr<Office> office_ = std::make_shared<Office>();
  FakeSpreadsheets spreadsheets_{office_};
  platform::ScopedServices installed_{platform::Services{.spreadsheets = &spreadsheets_}};
};

TEST_F(WorkbookFunctionsTest, RowsAndColumnsCrossAsOneRunAndHoldExactlyTheirLists) {
  ItemRef book = Create();
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(Count(u"XLS_SheetRowCount", book), "num 1");
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(1)})), "[]");
  Call(u"XLS_SetRow", {book, T(u"Sheet1"), N(1), Array({u"a", u"b", u"c", u"d"})});
  Call(u"XLS_SetRow", {book, T(u"Sheet1"), N(2), Array({u"1", u"2", u"3"})});
  TakeLog();
  // A shorter list: one run written, then one run that empties the rest of the used row.
  Call(u"XLS_SetRow", {book, T(u"Sheet1"), N(1), Array({u"x", u"y"})});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"write 1,1 along 2", "write 1,3 along 2"}));
  // The used area ends with the last cell that holds something: row 2's third.
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(1)})), "[x,y,]");
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"read 1,1 along 3"}));
  // Columns the same way down; a list as long as the used column empties nothing.
  Call(u"XLS_SetColumn", {book, T(u"Sheet1"), N(3), Array({u"p", u"q"})});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"write 1,3 down 2"}));
  Call(u"XLS_SetColumn", {book, T(u"Sheet1"), N(3), Array({u"z"})});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"write 1,3 down 1", "write 2,3 down 1"}));
  EXPECT_EQ(Texts(Call(u"XLS_GetColumn", {book, T(u"Sheet1"), N(3)})), "[z,]");
  // An empty list empties the whole used row and writes no run of its own.
  TakeLog();
  Call(u"XLS_SetRow", {book, T(u"Sheet1"), N(2), Array({})});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"write 2,1 along 3"}));
  EXPECT_EQ(Count(u"XLS_SheetRowCount", book), "num 1");
  // Elements that are nothing or numbers are written as their texts.
  auto mixed = MakeRef<expr::AnyArray>();
  mixed->items() = {N(7.5), nullptr, T(u"w")};
  Call(u"XLS_SetRow", {book, T(u"Sheet1"), N(3), mixed});
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(3)})), "[7.5,,w]");

  struct Case {
    const char* what;
    ItemRef result;
  } nothing[] = {
      {"row 0", Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(0)})},
      {"a row past the used ones", Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(4)})},
      {"a column past the used ones", Call(u"XLS_GetColumn", {book, T(u"Sheet1"), N(5)})},
      {"a missing sheet", Call(u"XLS_GetRow", {book, T(u"Nowhere"), N(1)})},
      {"an empty sheet name", Call(u"XLS_GetRow", {book, T(u""), N(1)})},
      {"no workbook", Call(u"XLS_GetRow", {T(u"book"), T(u"Sheet1"), N(1)})},
      {"too few arguments", Call(u"XLS_GetRow", {book, T(u"Sheet1")})},
      {"a cell of a copy", Call(u"XLS_GetCell", {book->Clone(), T(u"Sheet1"), N(1), N(1)})},
  };
  for (const Case& c : nothing) EXPECT_EQ(Describe(c.result), "<nothing>") << c.what;
  // A list that is no array writes nothing.
  TakeLog();
  Call(u"XLS_SetRow", {book, T(u"Sheet1"), N(3), T(u"not a list")});
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(WorkbookFunctionsTest, CellsCountsDeletionsAndSheets) {
  ItemRef book = Create();
  ASSERT_NE(book, nullptr);
  Call(u"XLS_SetCell", {book, T(u"Sheet1"), N(2), N(3), N(42)});
  EXPECT_EQ(Cell(book, 2, 3), "text \"42\"");
  EXPECT_EQ(Count(u"XLS_SheetRowCount", book), "num 2");
  EXPECT_EQ(Count(u"XLS_SheetColumnCount", book), "num 3");
  Call(u"XLS_SetCell", {book, T(u"Sheet1"), N(1), N(1), T(u"a")});
  Call(u"XLS_DelRow", {book, T(u"Sheet1"), N(1)});
  EXPECT_EQ(Cell(book, 1, 3), "text \"42\"");
  Call(u"XLS_DelColumn", {book, T(u"Sheet1"), N(1)});
  EXPECT_EQ(Cell(book, 1, 2), "text \"42\"");
  // Deleting on a missing sheet asks the workbook for nothing.
  TakeLog();
  Call(u"XLS_DelRow", {book, T(u"Nowhere"), N(1)});
  EXPECT_TRUE(TakeLog().empty());

  Call(u"XLS_AddSheet", {book, T(u"Data")});
  EXPECT_EQ(Describe(Call(u"XLS_GetCell", {book, T(u"data"), N(1), N(1)})), "text \"\"");
  Call(u"XLS_DelSheet", {book, T(u"Data")});
  EXPECT_EQ(Describe(Call(u"XLS_GetCell", {book, T(u"Data"), N(1), N(1)})), "<nothing>");
  EXPECT_EQ(Call(u"XLS_Save", {book}), nullptr);
}

TEST_F(WorkbookFunctionsTest, TheApplicationStartsOnceAndQuitsWithTheLastWorkbook) {
  // A missing file with nothing open: nothing, and the application quits at once.
  EXPECT_EQ(Call(u"XLS_Open", {T(u"missing.xlsx"), testing::Bool(true)}), nullptr);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"visible", "open missing.xlsx", "quit"}));
  EXPECT_EQ(office_->starts, 1);
  EXPECT_EQ(Call(u"XLS_Open", {T(u""), testing::Bool(false)}), nullptr);
  EXPECT_EQ(Call(u"XLS_Open", {T(u"x.xlsx")}), nullptr);  // too few arguments
  EXPECT_EQ(office_->starts, 1);

  office_->files = {u"old.xlsx"};
  ItemRef first = Create(u"first.xlsx");
  ItemRef second = Call(u"XLS_Open", {T(u"old.xlsx"), testing::Bool(false)});
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(office_->starts, 2);  // one application for both
  // A failed save of a new workbook gives nothing; the workbook it added stays open.
  EXPECT_EQ(Create(u"unwritable.xlsx"), nullptr);
  EXPECT_EQ(office_->open_books, 3);
  TakeLog();
  first.reset();
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"close"}));
  EXPECT_EQ(office_->quits, 1);

  // An application that has gone counts as none: the next open starts another.
  office_->running = false;
  EXPECT_EQ(Cell(second, 1, 1), "<nothing>");
  ItemRef third = Call(u"XLS_Open", {T(u"old.xlsx"), testing::Bool(false)});
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(office_->starts, 3);
  EXPECT_EQ(Cell(third, 1, 1), "text \"\"");

  // Workbooks that stay open keep the application; an application that has gone and none to
  // be had in its place give nothing.
  third.reset();
  EXPECT_EQ(office_->quits, 1);
  office_->running = false;
  office_->can_start = false;
  EXPECT_EQ(Create(u"none.xlsx"), nullptr);
  EXPECT_EQ(office_->starts, 3);
}

}  // namespace
}  // namespace runvex::functions
