// The XLS_ functions against the real office: workbooks made by the functions themselves and
// checked by reopening them, the edge cases of reading and writing rows and columns, sheets,
// and the office's lifecycle (started at the first workbook, quit with the last, started again
// after it died). One office serves the tests where the lifecycle allows; after every test no
// office may run unless a workbook of the test is still held.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "expr/values.h"
#include "functions/functions_test_util.h"
#include "platform/posix/services.h"
#include "platform/posix/spreadsheets.h"
#include "xls_test_util.h"

namespace runvex::functions {
namespace {

using testing::Describe;
using xls_testing::OwnOfficeProcesses;
using xls_testing::WaitFor;

class XlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        ("runvex-xls-test-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*folder_);
    spreadsheets_ = new platform::posix::ModuleSpreadsheets();
    installed_ = new platform::ScopedServices(platform::Services{.spreadsheets = spreadsheets_});
    layer_ = new testing::FunctionsLayer();
    expr::LoadModules();
  }
  static void TearDownTestSuite() {
    delete layer_;  // ends the office if one still runs
    EXPECT_TRUE(OwnOfficeProcesses().empty());
    delete installed_;
    delete spreadsheets_;
    std::filesystem::remove_all(*folder_);
    delete folder_;
  }

  static std::u16string File(const std::string& name) { return base::Utf8ToUtf16((*folder_ / name).string()); }

  static expr::ItemRef Call(std::u16string_view name, std::vector<expr::ItemRef> args = {}) {
    return MakeRef<expr::ExprItem_Fun>(name, std::move(args))->Evaluate();
  }
  static expr::ItemRef T(const std::u16string& s) { return testing::Text(s); }
  static expr::ItemRef N(double d) { return testing::Num(d); }
  static expr::ItemRef Array(const std::vector<std::u16string>& texts) {
    auto array = MakeRef<expr::AnyArray>();
    for (const std::u16string& t : texts) array->items().push_back(T(t));
    return array;
  }
  // The texts of an array result, "<nothing>" for no result.
  static std::string Texts(const expr::ItemRef& item) {
    auto* array = dynamic_cast<expr::AnyArray*>(item.get());
    if (!array) return Describe(item);
    std::string s = "[";
    for (size_t i = 0; i < array->items().size(); ++i)
      s += (i ? "," : "") + testing::U8(array->items()[i] ? array->items()[i]->TextValue() : u"");
    return s + "]";
  }

  static bool OfficeRunning() {
    const auto& instance = Library::Current().workbooks();
    return instance->application && instance->application->Running();
  }

  static expr::ItemRef Create(const std::string& name) {
    return Call(u"XLS_Create", {T(File(name)), testing::Bool(false)});
  }
  static expr::ItemRef Open(const std::string& name) {
    return Call(u"XLS_Open", {T(File(name)), testing::Bool(false)});
  }
  static std::string Cell(const expr::ItemRef& book, const std::u16string& sheet, int row, int column) {
    return Describe(Call(u"XLS_GetCell", {book, T(sheet), N(row), N(column)}));
  }
  static void SetCell(const expr::ItemRef& book, const std::u16string& sheet, int row, int column,
                      const expr::ItemRef& value) {
    EXPECT_EQ(Call(u"XLS_SetCell", {book, T(sheet), N(row), N(column), value}), nullptr);
  }
  static std::string Count(const char16_t* function, const expr::ItemRef& book, const std::u16string& sheet) {
    return Describe(Call(function, {book, T(sheet)}));
  }

  void TearDown() override {
    // Every test lets its workbooks go: the office has quit with the last of them.
    EXPECT_FALSE(OfficeRunning());
    EXPECT_TRUE(OwnOfficeProcesses().empty());
  }

  static std::filesystem::path* folder_;
  static platform::posix::ModuleSpreadsheets* spreadsheets_;
  static platform::ScopedServices* installed_;
  static testing::FunctionsLayer* layer_;
};

std::filesystem::path* XlsTest::folder_ = nullptr;
platform::posix::ModuleSpreadsheets* XlsTest::spreadsheets_ = nullptr;
platform::ScopedServices* XlsTest::installed_ = nullptr;
testing::FunctionsLayer* XlsTest::layer_ = nullptr;

std::string Head(const std::filesystem::path& file, size_t n) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(n, '\0');
  in.read(bytes.data(), std::streamsize(n));
  bytes.resize(size_t(in.gcount()));
  return bytes;
}

TEST_F(XlsTest, CreatedWorkbooksKeepTheirFormatAndContentWhenReopened) {
  struct Case {
    std::string file;
    std::string magic;     // the first bytes of the format
    std::u16string sheet;  // of the reopened file: a csv file's one sheet is named after it
  } cases[] = {
      {"made.xlsx", "PK\x03\x04", u"Sheet1"},
      {"made.ods", "PK\x03\x04", u"Sheet1"},
      {"made.xls", "\xD0\xCF\x11\xE0", u"Sheet1"},
      {"made.csv", "abc,3\n2.5,8.5\n", u"made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    {
      expr::ItemRef book = Create(c.file);
      ASSERT_NE(book, nullptr);
      EXPECT_EQ(book->kind(), expr::kKindWorkbook);
      ASSERT_TRUE(std::filesystem::exists(*folder_ / c.file));
      SetCell(book, u"Sheet1", 1, 1, T(u"abc"));
      // A number value is written as its text form.
      SetCell(book, u"Sheet1", 1, 2, N(3));
      SetCell(book, u"Sheet1", 2, 1, T(u"2.5"));
      SetCell(book, u"Sheet1", 2, 2, T(u"=B1*2+A2"));
      EXPECT_EQ(Call(u"XLS_Save", {book}), nullptr);
    }
    EXPECT_FALSE(OfficeRunning());
    EXPECT_EQ(Head(*folder_ / c.file, c.magic.size()), c.magic);
    expr::ItemRef again = Open(c.file);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Texts(Call(u"XLS_GetRow", {again, T(c.sheet), N(1)})), "[abc,3]");
    EXPECT_EQ(Cell(again, c.sheet, 2, 1), "text \"2.5\"");
    // csv keeps the value, the others the formula's value from its inputs.
    EXPECT_EQ(Cell(again, c.sheet, 2, 2), "text \"8.5\"");
    EXPECT_EQ(Count(u"XLS_SheetRowCount", again, c.sheet), "num 2");
    EXPECT_EQ(Count(u"XLS_SheetColumnCount", again, c.sheet), "num 2");
  }
}

TEST_F(XlsTest, CellsReadAsTheirValuesNotTheirDisplay) {
  expr::ItemRef book = Create("values.xlsx");
  ASSERT_NE(book, nullptr);
  struct Case {
    std::u16string entered;
    std::string read;
  } cases[] = {
      {u"3", "text \"3\""},
      {u"-0.25", "text \"-0.25\""},
      {u"=1/3", "text \"0.333333333333333\""},
      {u"=2/3", "text \"0.666666666666667\""},
      {u"1E+20", "text \"1E+20\""},
      {u"0.00001", "text \"1E-05\""},
      {u"0.0001", "text \"0.0001\""},
      {u"123456789012345678", "text \"1.23456789012346E+17\""},
      {u"hello world", "text \"hello world\""},
      {u"", "text \"\""},
      {u"=\"a\"&\"b\"", "text \"ab\""},
      // Excel's formula syntax: ',' between arguments, '!' after a sheet name.
      {u"=SUM(A1,A2,1)", "text \"3.75\""},
      {u"=Sheet1!A1*2", "text \"6\""},
      // Dates and times as the variant conversion prints a date: US order, 12-hour clock.
      {u"2024-01-15", "text \"1/15/2024\""},
      {u"2024-01-15 15:30", "text \"1/15/2024 3:30:00 PM\""},
      {u"08:05:09", "text \"8:05:09 AM\""},
      {u"1/15/2024", "text \"1/15/2024\""},
      {u"=DATE(1999,12,31)", "text \"12/31/1999\""},
      // Booleans as the conversion prints VARIANT_TRUE and VARIANT_FALSE.
      {u"=1>0", "text \"-1\""},
      {u"=1<0", "text \"0\""},
      {u"TRUE", "text \"-1\""},
      // An error value has no text.
      {u"=1/0", "<nothing>"},
      {u"=NA()", "<nothing>"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(testing::U8(cases[i].entered));
    SetCell(book, u"Sheet1", int(i) + 1, 1, T(cases[i].entered));
    EXPECT_EQ(Cell(book, u"Sheet1", int(i) + 1, 1), cases[i].read);
  }
  // The same texts come from a column read in one go; the error values make it nothing.
  SetCell(book, u"Sheet1", int(std::size(cases)), 1, T(u"last"));
  SetCell(book, u"Sheet1", int(std::size(cases)) - 1, 1, T(u"x"));
  expr::ItemRef column = Call(u"XLS_GetColumn", {book, T(u"Sheet1"), N(1)});
  std::string expected = "[";
  for (size_t i = 0; i + 2 < std::size(cases); ++i) {
    std::string read = cases[i].read;
    expected += (i ? "," : "") + read.substr(6, read.size() - 7);
  }
  EXPECT_EQ(Texts(column), expected + ",x,last]");
  SetCell(book, u"Sheet1", 2, 1, T(u"=1/0"));
  EXPECT_EQ(Call(u"XLS_GetColumn", {book, T(u"Sheet1"), N(1)}), nullptr);
}

TEST_F(XlsTest, RowsAndColumnsReadAndWriteExactlyTheirLists) {
  expr::ItemRef book = Create("runs.xlsx");
  ASSERT_NE(book, nullptr);
  // An empty sheet counts one row and one column; reading its row 1 gives one empty text.
  EXPECT_EQ(Count(u"XLS_SheetRowCount", book, u"Sheet1"), "num 1");
  EXPECT_EQ(Count(u"XLS_SheetColumnCount", book, u"Sheet1"), "num 1");
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(1)})), "[]");

  EXPECT_EQ(Call(u"XLS_SetRow", {book, T(u"Sheet1"), N(1), Array({u"a", u"b", u"c", u"d", u"e"})}), nullptr);
  EXPECT_EQ(Call(u"XLS_SetRow", {book, T(u"Sheet1"), N(2), Array({u"1", u"2", u"3", u"4", u"5"})}), nullptr);
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(1)})), "[a,b,c,d,e]");
  // A shorter list empties the rest of the row's used range.
  Call(u"XLS_SetRow", {book, T(u"Sheet1"), N(1), Array({u"x", u"y"})});
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(1)})), "[x,y,,,]");
  // Row 0, and a row beyond the used rows, are nothing rather than an empty array.
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(0)})), "<nothing>");
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(3)})), "<nothing>");
  EXPECT_EQ(Texts(Call(u"XLS_GetColumn", {book, T(u"Sheet1"), N(6)})), "<nothing>");

  // Columns the same way down. The used area ends with the last cell that holds something.
  Call(u"XLS_SetColumn", {book, T(u"Sheet1"), N(4), Array({u"p", u"q", u"r"})});
  EXPECT_EQ(Texts(Call(u"XLS_GetColumn", {book, T(u"Sheet1"), N(4)})), "[p,q,r]");
  EXPECT_EQ(Count(u"XLS_SheetRowCount", book, u"Sheet1"), "num 3");
  Call(u"XLS_SetColumn", {book, T(u"Sheet1"), N(4), Array({u"z"})});
  EXPECT_EQ(Texts(Call(u"XLS_GetColumn", {book, T(u"Sheet1"), N(4)})), "[z,]");
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(2)})), "[1,2,3,,5]");
  EXPECT_EQ(Count(u"XLS_SheetRowCount", book, u"Sheet1"), "num 2");
  // An element that is nothing is written as the empty text, a number as its text.
  auto mixed = MakeRef<expr::AnyArray>();
  mixed->items() = {N(7.5), nullptr, T(u"w")};
  Call(u"XLS_SetRow", {book, T(u"Sheet1"), N(3), mixed});
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(3)})), "[7.5,,w,,]");
  // A list that is no array writes nothing; row 0 writes nothing.
  Call(u"XLS_SetRow", {book, T(u"Sheet1"), N(3), T(u"not a list")});
  Call(u"XLS_SetRow", {book, T(u"Sheet1"), N(0), Array({u"0"})});
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(3)})), "[7.5,,w,,]");
  // An empty list empties the whole used row; the used area then ends with column 4 (z).
  Call(u"XLS_SetRow", {book, T(u"Sheet1"), N(2), Array({})});
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(2)})), "[,,,]");
  // A list longer than the row is written as far as the sheet goes (16,384 columns).
  std::vector<std::u16string> longer(16390, u"x");
  longer[16383] = u"last";
  Call(u"XLS_SetRow", {book, T(u"Sheet1"), N(4), Array(longer)});
  EXPECT_EQ(Cell(book, u"Sheet1", 4, 16383), "text \"x\"");
  EXPECT_EQ(Cell(book, u"Sheet1", 4, 16384), "text \"last\"");
  EXPECT_EQ(Count(u"XLS_SheetColumnCount", book, u"Sheet1"), "num 16384");
  Call(u"XLS_DelRow", {book, T(u"Sheet1"), N(4)});
  EXPECT_EQ(Count(u"XLS_SheetColumnCount", book, u"Sheet1"), "num 4");
  // A row of numbers, texts, formulas, dates and empty cells written in one go reads back as
  // the same texts written one by one would.
  const std::vector<std::u16string> row = {u"12",   u"-3.5", u"plain text", u"",    u"=A5*2",        u"2024-02-29",
                                           u"TRUE", u"50%",  u"'007",       u"007", u"=\"x\"&\"y\"", u"1E+3",
                                           u""};
  Call(u"XLS_SetRow", {book, T(u"Sheet1"), N(5), Array(row)});
  expr::ItemRef together = Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(5)});
  for (size_t i = 0; i < row.size(); ++i) SetCell(book, u"Sheet1", 6, int(i) + 1, T(row[i]));
  EXPECT_EQ(Texts(together), Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(6)})));
  EXPECT_EQ(Texts(together), "[12,-3.5,plain text,,24,2/29/2024,-1,0.5,007,7,xy,1000]");
}

// What a workbook knows of a sheet between calls (its used area, the runs it read and wrote)
// stays true whichever spelling of its name a call uses and whatever moved its cells.
TEST_F(XlsTest, WhatIsKnownOfASheetFollowsEveryNameOfItAndEveryChange) {
  expr::ItemRef book = Create("known.xlsx");
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(Count(u"XLS_SheetRowCount", book, u"Sheet1"), "num 1");
  Call(u"XLS_SetRow", {book, T(u"SHEET1"), N(3), Array({u"a", u"b"})});
  EXPECT_EQ(Count(u"XLS_SheetRowCount", book, u"Sheet1"), "num 3");
  EXPECT_EQ(Count(u"XLS_SheetColumnCount", book, u"sheet1"), "num 2");
  // Emptied through one name, shrunk under the others.
  Call(u"XLS_SetRow", {book, T(u"sheet1"), N(3), Array({})});
  EXPECT_EQ(Count(u"XLS_SheetRowCount", book, u"Sheet1"), "num 1");
  EXPECT_EQ(Count(u"XLS_SheetColumnCount", book, u"SHEET1"), "num 1");
  // Rows read one after another with runs of one size, then a run of another size.
  for (int r = 1; r <= 4; ++r)
    Call(u"XLS_SetRow", {book, T(u"Sheet1"), N(r), Array({u"r" + std::u16string(1, u'0' + r), u"x", u"y"})});
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(2)})), "[r2,x,y]");
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(4)})), "[r4,x,y]");
  EXPECT_EQ(Texts(Call(u"XLS_GetColumn", {book, T(u"Sheet1"), N(1)})), "[r1,r2,r3,r4]");
  // Deleting a row moves the cells under the runs held; the next reads see the moved cells.
  Call(u"XLS_DelRow", {book, T(u"Sheet1"), N(1)});
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(2)})), "[r3,x,y]");
  EXPECT_EQ(Texts(Call(u"XLS_GetColumn", {book, T(u"Sheet1"), N(1)})), "[r2,r3,r4]");
  Call(u"XLS_DelColumn", {book, T(u"Sheet1"), N(1)});
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(2)})), "[x,y]");
  EXPECT_EQ(Count(u"XLS_SheetColumnCount", book, u"Sheet1"), "num 2");
  // A sheet added before this one, and one of the same name deleted and added again.
  Call(u"XLS_AddSheet", {book, T(u"Other")});
  Call(u"XLS_SetRow", {book, T(u"Other"), N(1), Array({u"o"})});
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(1)})), "[x,y]");
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Other"), N(1)})), "[o]");
  Call(u"XLS_DelSheet", {book, T(u"Other")});
  Call(u"XLS_AddSheet", {book, T(u"Other")});
  EXPECT_EQ(Count(u"XLS_SheetRowCount", book, u"Other"), "num 1");
  EXPECT_EQ(Cell(book, u"Other", 1, 1), "text \"\"");
  // A write that fails beyond the sheet's end still counts the cells it wrote.
  Call(u"XLS_SetColumn", {book, T(u"Other"), N(2), Array(std::vector<std::u16string>(1048580, u"v"))});
  EXPECT_EQ(Count(u"XLS_SheetRowCount", book, u"Other"), "num 1048576");
  EXPECT_EQ(Cell(book, u"Other", 1048576, 2), "text \"v\"");
}

// A workbook of another program can give cells their number format through a cell style
// rather than directly: cells of different styles in one run are told apart.
TEST_F(XlsTest, NumberFormatsGivenByCellStylesAreReadForEachCell) {
  {
    std::ofstream fods(*folder_ / "styles.fods", std::ios::binary);
    fods << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:styles>
 <number:date-style style:name="D1"><number:month/><number:text>/</number:text><number:day/><number:text>/</number:text><number:year number:style="long"/></number:date-style>
 <number:boolean-style style:name="B1"><number:boolean/></number:boolean-style>
 <style:style style:name="Dated" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="D1"/>
 <style:style style:name="Logical" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="B1"/>
</office:styles>
<office:body><office:spreadsheet><table:table table:name="Sheet1">
 <table:table-row>
  <table:table-cell table:style-name="Dated" office:value-type="float" office:value="45306"/>
  <table:table-cell office:value-type="float" office:value="2.5"/>
  <table:table-cell table:style-name="Logical" office:value-type="float" office:value="1"/>
 </table:table-row>
 <table:table-row>
  <table:table-cell table:style-name="Dated" office:value-type="float" office:value="45306"/>
  <table:table-cell table:style-name="Dated" office:value-type="float" office:value="45307"/>
  <table:table-cell table:style-name="Dated" office:value-type="float" office:value="45308"/>
 </table:table-row>
</table:table></office:spreadsheet></office:body></office:document>
)";
  }
  expr::ItemRef book = Open("styles.fods");
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(1)})), "[1/15/2024,2.5,-1]");
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(2)})), "[1/15/2024,1/16/2024,1/17/2024]");
  EXPECT_EQ(Cell(book, u"Sheet1", 1, 2), "text \"2.5\"");
  EXPECT_EQ(Cell(book, u"Sheet1", 1, 3), "text \"-1\"");
}

TEST_F(XlsTest, DeletedRowsAndColumnsShiftCellsAndFormulasFollow) {
  expr::ItemRef book = Create("shift.xlsx");
  ASSERT_NE(book, nullptr);
  Call(u"XLS_SetRow", {book, T(u"Sheet1"), N(1), Array({u"a1", u"b1", u"c1"})});
  Call(u"XLS_SetRow", {book, T(u"Sheet1"), N(2), Array({u"a2", u"b2", u"c2"})});
  Call(u"XLS_SetRow", {book, T(u"Sheet1"), N(3), Array({u"10", u"20", u"=A3+B3"})});
  EXPECT_EQ(Call(u"XLS_DelRow", {book, T(u"Sheet1"), N(2)}), nullptr);
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(2)})), "[10,20,30]");
  EXPECT_EQ(Count(u"XLS_SheetRowCount", book, u"Sheet1"), "num 2");
  EXPECT_EQ(Call(u"XLS_DelColumn", {book, T(u"Sheet1"), N(1)}), nullptr);
  // The formula moved to B2 and still adds what were A3 and B3: A3 is gone, so it refers to an
  // invalid cell and gives an error.
  EXPECT_EQ(Texts(Call(u"XLS_GetRow", {book, T(u"Sheet1"), N(1)})), "[b1,c1]");
  EXPECT_EQ(Cell(book, u"Sheet1", 2, 1), "text \"20\"");
  EXPECT_EQ(Cell(book, u"Sheet1", 2, 2), "<nothing>");
  SetCell(book, u"Sheet1", 3, 1, T(u"=A2*2"));
  Call(u"XLS_DelRow", {book, T(u"Sheet1"), N(1)});
  EXPECT_EQ(Cell(book, u"Sheet1", 2, 1), "text \"40\"");
  // Row or column 0 deletes nothing.
  Call(u"XLS_DelRow", {book, T(u"Sheet1"), N(0)});
  Call(u"XLS_DelColumn", {book, T(u"Sheet1"), N(0)});
  EXPECT_EQ(Cell(book, u"Sheet1", 1, 1), "text \"20\"");
}

TEST_F(XlsTest, SheetsAreAddedDeletedAndMissingOnesGiveNothing) {
  expr::ItemRef book = Create("sheets.xlsx");
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(Call(u"XLS_AddSheet", {book, T(u"Data")}), nullptr);
  SetCell(book, u"Data", 1, 1, T(u"kept"));
  // A duplicate name gives nothing and leaves the sheet of that name as it was; the sheet
  // added before the name was refused stays, under the name it was given.
  EXPECT_EQ(Call(u"XLS_AddSheet", {book, T(u"Data")}), nullptr);
  EXPECT_EQ(Cell(book, u"Data", 1, 1), "text \"kept\"");
  EXPECT_EQ(Cell(book, u"Sheet3", 1, 1), "text \"\"");
  Call(u"XLS_DelSheet", {book, T(u"Sheet3")});
  EXPECT_EQ(Cell(book, u"Sheet3", 1, 1), "<nothing>");
  // Sheet names are found without regard to case, as Excel finds them.
  EXPECT_EQ(Cell(book, u"data", 1, 1), "text \"kept\"");
  struct Case {
    const char* what;
    expr::ItemRef result;
  } nothing[] = {
      {"a missing sheet", Call(u"XLS_GetCell", {book, T(u"Nowhere"), N(1), N(1)})},
      {"an empty sheet name", Call(u"XLS_GetCell", {book, T(u""), N(1), N(1)})},
      {"row 0", Call(u"XLS_GetCell", {book, T(u"Data"), N(0), N(1)})},
      {"column 0", Call(u"XLS_GetCell", {book, T(u"Data"), N(1), N(0)})},
      {"too few arguments", Call(u"XLS_GetCell", {book, T(u"Data"), N(1)})},
      {"a count of a missing sheet", Call(u"XLS_SheetRowCount", {book, T(u"Nowhere")})},
      {"a row of a missing sheet", Call(u"XLS_GetRow", {book, T(u"Nowhere"), N(1)})},
      {"a workbook that is a copy", Call(u"XLS_GetCell", {book->Clone(), T(u"Data"), N(1), N(1)})},
  };
  for (const Case& c : nothing) EXPECT_EQ(Describe(c.result), "<nothing>") << c.what;
  // Underneath, a taken name is a failure and the name the office would give is not.
  auto* held = dynamic_cast<workbook::Workbook*>(dynamic_cast<expr::ExprItem_Workbook&>(*book).workbook().get());
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(held->book().AddSheet(u"DATA"));  // leaves Sheet3
  EXPECT_TRUE(held->book().AddSheet(u"Sheet4"));
  EXPECT_EQ(Cell(book, u"Sheet4", 1, 1), "text \"\"");
  EXPECT_TRUE(held->book().DeleteSheet(u"Sheet4"));
  EXPECT_TRUE(held->book().DeleteSheet(u"Sheet3"));
  EXPECT_EQ(Call(u"XLS_DelSheet", {book, T(u"Data")}), nullptr);
  EXPECT_EQ(Cell(book, u"Data", 1, 1), "<nothing>");
  EXPECT_EQ(Cell(book, u"Sheet1", 1, 1), "text \"\"");
  // The last sheet stays.
  Call(u"XLS_DelSheet", {book, T(u"Sheet1")});
  EXPECT_EQ(Cell(book, u"Sheet1", 1, 1), "text \"\"");
}

TEST_F(XlsTest, TheOfficeQuitsWithTheLastWorkbookAndAfterAFailedOpenOfTheOnlyOne) {
  // A missing file with no other workbook open: nothing, and the office has quit.
  EXPECT_EQ(Open("missing.xlsx"), nullptr);
  EXPECT_FALSE(OfficeRunning());
  EXPECT_TRUE(OwnOfficeProcesses().empty());
  EXPECT_EQ(Call(u"XLS_Open", {T(u""), testing::Bool(false)}), nullptr);
  // A damaged workbook: a zip archive that ends in the middle.
  {
    std::ofstream damaged(*folder_ / "damaged.xlsx", std::ios::binary);
    damaged << "PK\x03\x04\x14\x00\x00\x00\x08\x00 broken";
  }
  EXPECT_EQ(Describe(Open("damaged.xlsx")), "<nothing>");
  EXPECT_FALSE(OfficeRunning());
  EXPECT_EQ(Call(u"XLS_Open", {T(File("first.xlsx"))}), nullptr);  // too few arguments
  EXPECT_TRUE(OwnOfficeProcesses().empty());

  expr::ItemRef first = Create("first.xlsx");
  ASSERT_NE(first, nullptr);
  const std::vector<pid_t> office = OwnOfficeProcesses();
  EXPECT_FALSE(office.empty());
  expr::ItemRef second = Create("second.xlsx");
  ASSERT_NE(second, nullptr);
  // The second workbook is in the same office; a failed open leaves both.
  EXPECT_EQ(OwnOfficeProcesses(), office);
  EXPECT_EQ(Open("missing.xlsx"), nullptr);
  EXPECT_TRUE(OfficeRunning());
  SetCell(second, u"Sheet1", 1, 1, T(u"still open"));
  // Releasing one of two keeps the office.
  first.reset();
  EXPECT_TRUE(OfficeRunning());
  EXPECT_EQ(Cell(second, u"Sheet1", 1, 1), "text \"still open\"");
  // Releasing the last quits it: the process has ended.
  second.reset();
  EXPECT_FALSE(OfficeRunning());
  EXPECT_TRUE(OwnOfficeProcesses().empty());
}

// The lock files an office would write beside the workbooks it has open.
std::string LockFiles(const std::filesystem::path& folder) {
  std::string found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".~lock.")) found += entry.path().filename().string() + " ";
  return found;
}

// No lock file is written beside a workbook, so none is left when the office is killed (it
// would name a profile folder that is gone, and make the next office refuse the workbook).
TEST_F(XlsTest, AnOfficeThatDiesGivesNothingAndTheNextOpenStartsAnother) {
  {
    expr::ItemRef book = Create("dies.xlsx");
    ASSERT_NE(book, nullptr);
    SetCell(book, u"Sheet1", 1, 1, T(u"saved"));
    Call(u"XLS_Save", {book});
    expr::ItemRef opened = Open("dies.xlsx");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(LockFiles(*folder_), "");
    for (pid_t pid : OwnOfficeProcesses()) ::kill(pid, SIGKILL);
    ASSERT_TRUE(WaitFor([] { return !OfficeRunning(); }));
    EXPECT_EQ(LockFiles(*folder_), "");
    opened.reset();
    EXPECT_EQ(Cell(book, u"Sheet1", 1, 1), "<nothing>");
    EXPECT_EQ(Count(u"XLS_SheetRowCount", book, u"Sheet1"), "<nothing>");
    expr::ItemRef again = Open("dies.xlsx");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(OfficeRunning());
    EXPECT_EQ(Cell(again, u"Sheet1", 1, 1), "text \"saved\"");
    EXPECT_EQ(LockFiles(*folder_), "");
    // The dead office's workbook goes without harm to the new office.
    book.reset();
    EXPECT_EQ(Cell(again, u"Sheet1", 1, 1), "text \"saved\"");
  }
}

TEST_F(XlsTest, AWorkbookStillHeldAtTheEndOfTheSessionDoesNotKeepTheOffice) {
  expr::ItemRef kept;
  {
    testing::FunctionsLayer session;
    expr::LoadModules();
    kept = Create("held.xlsx");
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(OwnOfficeProcesses().empty());
  }
  // The session's end ended its office; the value left over finds no office.
  EXPECT_TRUE(OwnOfficeProcesses().empty());
  kept.reset();
  expr::LoadModules();
}

TEST(XlsModuleTest, AMissingModuleOrOfficeStartsNothing) {
  platform::posix::ModuleSpreadsheets no_module({"/nonexistent/runvex-calc.so"}, platform::posix::kOfficeProgramFolder);
  EXPECT_EQ(no_module.Start(), nullptr);
  platform::posix::ModuleSpreadsheets no_office({RUNVEX_SPREADSHEET_MODULE}, "/nonexistent/program");
  EXPECT_EQ(no_office.Start(), nullptr);
  EXPECT_TRUE(OwnOfficeProcesses().empty());
}

}  // namespace
}  // namespace runvex::functions
