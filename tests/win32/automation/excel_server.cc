// The Wine tests' "Excel.Application": a small in-memory workbook application with Excel's
// dispatch identifiers for the members the player calls, recording every call
// (automation_server.h). Workbooks load from and store to CSV files (UTF-8, commas, the first
// sheet); texts put into cells are taken as Excel takes typed text: numbers, booleans, dates
// (M/D/YYYY and YYYY-MM-DD, with a time), '-quoted texts. A CSV file holds the active sheet,
// as in Excel: a sheet added becomes the active one. Formulas are not evaluated: a text
// that starts with "=" holds the error value #NAME?, a cell whose value has no text.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "automation_server.h"
#include "base/variant_text.h"

namespace automation {
namespace {

// Keeps workbooks in memory and offers them through COM objects. App holds the open Books, a Book
// its Sheets, and a Sheet its filled cells. The COM classes are thin wrappers that share this data
// by shared_ptr, so several can refer to one sheet; because a wrapper can outlive what it shows,
// each Call first tests quit, open or deleted as it applies and answers kError1004. A client walks
// from Application through Workbooks, Workbook and Sheets to Worksheet and Range. Texts enter
// cells through Typed, from a file or a put, and leave through CellValue or CsvField.
constexpr long kSheetRows = 1048576;
constexpr long kSheetColumns = 16384;
// Excel's error codes as automation hands them out: 0x800A0000 + the error number.
constexpr HRESULT kError1004 = HRESULT(0x800A03EC);  // the application-defined error
constexpr SCODE kErrorName = SCODE(0x800A07ED);      // #NAME?
// Asks a Range argument for the test server's own object.
const IID kIidRange = {0x6d1e6a51, 0x3b7e, 0x4c0f, {0x9a, 0x51, 0x2e, 0x33, 0x9c, 0x41, 0x7b, 0x10}};

// `number` holds the value of a number, 0 or 1 for a boolean, or the serial of a date; `text`
// holds a plain text or, for kError, the formula as it was typed.
struct Cell {
  enum Kind { kText, kNumber, kBool, kDate, kError } kind = kText;
  double number = 0;
  std::wstring text;
};

struct Sheet {
  std::wstring name;
  std::map<std::pair<long, long>, Cell> cells;  // (row, column), filled cells only
  // Set when the sheet leaves its book, for the Worksheet and Range objects that still share it.
  bool deleted = false;
};

struct Book {
  std::vector<std::shared_ptr<Sheet>> sheets;
  // Open sets it as well, so Save writes back to the file that was read.
  std::wstring file;  // where Save stores it; empty until saved
  bool open = true;
  // Must stay below sheets.size(): saving uses it as an index without a check, so adding and
  // deleting sheets have to keep it right.
  size_t active = 0;  // the sheet CSV files hold
};

struct App {
  std::vector<std::shared_ptr<Book>> books;
  bool display_alerts = true, visible = false, user_control = false, quit = false;
};

bool SameName(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

std::wstring Trim(const std::wstring& t) {
  const size_t a = t.find_first_not_of(L' ');
  // Only spaces are cut; a text of nothing but spaces becomes empty.
  if (a == std::wstring::npos) return {};
  return t.substr(a, t.find_last_not_of(L' ') - a + 1);
}

// Days since 1899-12-30, where Excel's date serials count from.
double DaySerial(long y, long m, long d) {
  using namespace std::chrono;
  // 1900-01-01 gives 2, two days after the base date.
  return double((sys_days(year(int(y)) / month(unsigned(m)) / day(unsigned(d))) -
                 sys_days(year(1899) / December / 30)).count());
}

// "M/D/YYYY" or "YYYY-MM-DD", then optionally " h:mm[:ss] [AM|PM]".
bool ParseDate(const std::wstring& t, double* serial) {
  int a = 0, b = 0, c = 0, used = 0;
  long y = 0, m = 0, d = 0;
  // The year must have four digits or more, so "1/2/24" is no date and stays a text. %n stores how
  // many characters the date took, which is where the time begins.
  if (std::swscanf(t.c_str(), L"%d/%d/%d%n", &a, &b, &c, &used) == 3 && c >= 1000) {
    m = a, d = b, y = c;
  } else if (std::swscanf(t.c_str(), L"%d-%d-%d%n", &a, &b, &c, &used) == 3 && a >= 1000) {
    y = a, m = b, d = c;
  } else {
    return false;
  }
  if (m < 1 || m > 12 || d < 1 || d > 31) return false;
  double day = DaySerial(y, m, d);
  std::wstring rest = Trim(t.substr(size_t(used)));
  if (!rest.empty()) {
    int h = 0, mi = 0, s = 0, n = 0;
    wchar_t half[3] = {};
    const int got = std::swscanf(rest.c_str(), L"%d:%d:%d%n", &h, &mi, &s, &n);
    if (got < 2) return false;
    // With only hours and minutes the first scan stops before its %n and leaves n at 0, so a
    // second scan measures them: for "9:30 PM" n becomes 4 and the tail is "PM".
    if (got == 2) std::swscanf(rest.c_str(), L"%d:%d%n", &h, &mi, &n);
    std::wstring tail = Trim(rest.substr(size_t(n)));
    if (!tail.empty()) {
      if (std::swscanf(tail.c_str(), L"%2ls", half) != 1) return false;
      const bool pm = SameName(half, L"PM");
      if (!pm && !SameName(half, L"AM")) return false;
      // Twelve is the zero hour of each half: 12 AM becomes 0, 12 PM becomes 0 + 12, and 9 PM
      // becomes 21.
      if (h == 12) h = 0;
      if (pm) h += 12;
    }
    // The time is a fraction of a day, so 6:00 adds 21600 / 86400 = 0.25.
    day += (h * 3600 + mi * 60 + s) / 86400.0;
  }
  *serial = day;
  return true;
}

// A text as Excel takes it when it is typed into a cell.
Cell Typed(const std::wstring& raw) {
  Cell cell;
  // The apostrophe is dropped and the rest is kept unparsed: '007 is the text "007", not the
  // number 7.
  if (!raw.empty() && raw[0] == L'\'') {
    cell.text = raw.substr(1);
    return cell;
  }
  if (!raw.empty() && raw[0] == L'=') {
    cell.kind = Cell::kError;
    cell.text = raw;
    return cell;
  }
  // Trimmed for recognition only; a cell that turns out to be a text keeps its spaces.
  const std::wstring t = Trim(raw);
  if (SameName(t, L"TRUE") || SameName(t, L"FALSE")) {
    cell.kind = Cell::kBool;
    cell.number = SameName(t, L"TRUE");
    return cell;
  }
  wchar_t* end = nullptr;
  const double number = t.empty() ? 0 : std::wcstod(t.c_str(), &end);
  // The whole text must be used up, so "2.5kg" is no number, nor is "2024-03-05", which goes on to
  // ParseDate. The test of the last character turns away words wcstod accepts, such as "inf" and
  // "nan", while "5." and "1e3" pass.
  if (!t.empty() && end && *end == 0 && (std::iswdigit(t.back()) || t.back() == L'.')) {
    cell.kind = Cell::kNumber;
    cell.number = number;
    return cell;
  }
  // A failed parse leaves cell.number at 0, and the cell becomes a text below.
  if (ParseDate(t, &cell.number)) {
    cell.kind = Cell::kDate;
    return cell;
  }
  cell.text = raw;
  return cell;
}

// Numbers and dates as the player reads them.
std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

std::wstring DateCsv(double serial) {
  bool ok = false;
  // DateText reports through ok whether the serial could be written as a date; if not, the field
  // holds an error text instead.
  const std::u16string text = runvex::base::DateText(serial, &ok);
  return ok ? Wide(text) : L"#VALUE!";
}

std::wstring CsvField(const Cell& c) {
  switch (c.kind) {
    case Cell::kNumber: return Wide(runvex::base::NumberText(c.number));
    case Cell::kBool: return c.number ? L"TRUE" : L"FALSE";
    case Cell::kDate: return DateCsv(c.number);
    case Cell::kError: return L"#NAME?";
    case Cell::kText: break;
  }
  // Texts without a comma, quote or line break are written bare. Otherwise the field is quoted and
  // its quotes doubled, so a"b becomes "a""b". The apostrophe that marked a text is already gone,
  // so 007 is read back as a number.
  if (c.text.find_first_of(L",\"\r\n") == std::wstring::npos) return c.text;
  std::wstring quoted = L"\"";
  for (wchar_t ch : c.text) {
    if (ch == L'"') quoted += L'"';
    quoted += ch;
  }
  return quoted + L"\"";
}

std::wstring FromUtf8(const std::string& bytes) {
  if (bytes.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), out.data(), n);
  return out;
}

// Fails only when the file can't be opened. The text goes through one character at a time, with
// `quoted` telling whether commas and line breaks belong to the field.
bool ReadCsv(const std::wstring& file, Sheet* sheet) {
  HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  ::CloseHandle(h);
  // Searching backwards from position 0 tests just the start. A byte order mark left there would
  // become part of the first cell.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  const std::wstring text = FromUtf8(bytes);
  long row = 1, column = 1;
  std::wstring field;
  bool quoted = false, any = false;
  auto end_field = [&] {
    // An empty field stores nothing but still moves on, so "a,,b" fills columns 1 and 3. Quoted
    // fields are typed as well: "12" in quotes becomes a number.
    if (!field.empty()) sheet->cells[{row, column}] = Typed(field);
    field.clear();
    ++column;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t ch = text[i];
    any = true;
    if (quoted) {
      // A doubled quote must be tested before a single one, which would end the quoted part.
      if (ch == L'"' && i + 1 < text.size() && text[i + 1] == L'"') {
        field += L'"';
        ++i;
      } else if (ch == L'"') {
        quoted = false;
      } else {
        field += ch;
      }
    } else if (ch == L'"') {
      quoted = true;
    } else if (ch == L',') {
      end_field();
    } else if (ch == L'\n' || ch == L'\r') {
      // A carriage return and line feed together end one row, not two.
      if (ch == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      end_field();
      ++row;
      column = 1;
      any = false;
    } else {
      field += ch;
    }
  }
  // Stores the last field of a file that lacks a final line break.
  if (any) end_field();
  return true;
}

bool WriteCsv(const std::wstring& file, const Sheet& sheet) {
  long last_row = 0, last_column = 0;
  // Finds the far corner of the filled cells. The file always starts at row 1, column 1: a sheet
  // with just "x" in row 2, column 3 is written as ",," and ",,x". An empty sheet gives an empty
  // file.
  for (const auto& [at, cell] : sheet.cells) {
    last_row = std::max(last_row, at.first);
    last_column = std::max(last_column, at.second);
  }
  std::wstring text;
  for (long r = 1; r <= last_row; ++r) {
    for (long c = 1; c <= last_column; ++c) {
      if (c > 1) text += L',';
      auto it = sheet.cells.find({r, c});
      if (it != sheet.cells.end()) text += CsvField(it->second);
    }
    text += L"\r\n";
  }
  const std::string bytes = Utf8(text);
  // Replaces an existing file. The text is complete by now, so the file is open only for the
  // write.
  HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A write that stores fewer bytes than asked counts as a failure.
  const bool ok = ::WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
  ::CloseHandle(h);
  return ok;
}

std::wstring BaseName(const std::wstring& file) {
  const size_t slash = file.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? file : file.substr(slash + 1);
  const size_t dot = name.rfind(L'.');
  // Cuts at the last dot only: "sales.2024.csv" becomes "sales.2024".
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

// ---- the objects -------------------------------------------------------------------------

const std::vector<Object::Member> kRangeMembers = {
    {L"Value", 0},      {L"Rows", 258},       {L"Columns", 241},    {L"Row", 257},
    {L"Column", 240},   {L"Count", 118},      {L"Item", 170},       {L"EntireRow", 247},
    {L"EntireColumn", 246}, {L"Delete", 117},
};

// A rectangle of one sheet, with rows and columns counted from 1 and both ends included. It stores
// no values, so it shows later changes to the cells. The mode only affects Count.
class Range : public Object {
 public:
  enum Mode { kCells, kRows, kColumns };
  Range(std::shared_ptr<App> app, std::shared_ptr<Sheet> sheet, long r1, long c1, long r2, long c2, Mode mode = kCells)
      : Object(L"Range", &kRangeMembers), r1_(r1), c1_(c1), r2_(r2), c2_(c2), app_(std::move(app)),
        sheet_(std::move(sheet)), mode_(mode) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // Lets Worksheet's Range member get at the C++ object behind an argument; other objects refuse
    // this identifier. The caller must not release the pointer.
    if (iid == kIidRange) {
      *out = this;  // no reference: only for the moment of a call
      return S_OK;
    }
    return Object::QueryInterface(iid, out);
  }

  const std::shared_ptr<Sheet>& sheet() const { return sheet_; }
  long r1_, c1_, r2_, c2_;

 protected:
  HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override {
    if (app_->quit || sheet_->deleted) return kError1004;
    switch (id) {
      case 0:  // Value, the default member
        // Value can only be read, and only from a single cell; cells are written through Item.
        if (!IsGet(flags) || r1_ != r2_ || c1_ != c2_) return DISP_E_MEMBERNOTFOUND;
        return CellValue(r1_, c1_, result);
      case 258: SetObject(result, Make(r1_, c1_, r2_, c2_, kRows)); return S_OK;
      case 241: SetObject(result, Make(r1_, c1_, r2_, c2_, kColumns)); return S_OK;
      case 257: SetInt(result, r1_); return S_OK;
      case 240: SetInt(result, c1_); return S_OK;
      case 118:
        // Rows 2 to 5 and columns 1 to 3 count 4 as rows, 3 as columns and 12 as cells.
        SetInt(result, mode_ == kRows ? r2_ - r1_ + 1 : mode_ == kColumns ? c2_ - c1_ + 1
                                                      : (r2_ - r1_ + 1) * (c2_ - c1_ + 1));
        return S_OK;
      // Widened to the sheet's full width, which is the shape Delete recognises as whole rows.
      case 247: SetObject(result, Make(r1_, 1, r2_, kSheetColumns, kCells)); return S_OK;
      case 246: SetObject(result, Make(1, c1_, kSheetRows, c2_, kCells)); return S_OK;
      case 170: return Item(flags, args, result);
      case 117: return Delete(args);
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  Range* Make(long r1, long c1, long r2, long c2, Mode mode) { return new Range(app_, sheet_, r1, c1, r2, c2, mode); }

  HRESULT CellValue(long r, long c, VARIANT* result) {
    auto it = sheet_->cells.find({r, c});
    // The result stays as Invoke initialised it, so an empty cell reads as EMPTY and the call
    // succeeds.
    if (it == sheet_->cells.end() || !result) return S_OK;  // empty
    const Cell& cell = it->second;
    switch (cell.kind) {
      case Cell::kText: SetText(result, cell.text); break;
      case Cell::kNumber: result->vt = VT_R8; result->dblVal = cell.number; break;
      case Cell::kBool: SetBool(result, cell.number != 0); break;
      case Cell::kDate: result->vt = VT_DATE; result->date = cell.number; break;
      case Cell::kError: result->vt = VT_ERROR; result->scode = kErrorName; break;
    }
    return S_OK;
  }

  HRESULT Item(WORD flags, const Args& args, VARIANT* result) {
    long r = 0, c = 0;
    const bool put = IsPut(flags);
    // A put carries its value as a third argument, after the row and column.
    if (args.size() != (put ? 3u : 2u) || !ArgInt(args, 0, &r) || !ArgInt(args, 1, &c)) return DISP_E_TYPEMISMATCH;
    // Positions count from the range's first cell: in a range that starts at row 3, Item(2, 1) is
    // in row 4. They may lie outside the range, as only the sheet's limits are checked.
    const long row = r1_ + r - 1, column = c1_ + c - 1;
    if (row < 1 || row > kSheetRows || column < 1 || column > kSheetColumns) return kError1004;
    if (!put) {
      SetObject(result, Make(row, column, row, column, kCells));
      return S_OK;
    }
    std::wstring text;
    if (!ArgText(args, 2, &text)) return DISP_E_TYPEMISMATCH;
    // Putting an empty text removes the cell, so it no longer counts for UsedRange or the size of
    // the CSV file.
    if (text.empty()) {
      sheet_->cells.erase({row, column});
    } else {
      sheet_->cells[{row, column}] = Typed(text);
    }
    return S_OK;
  }

  // Whole rows or whole columns only: what the player deletes.
  HRESULT Delete(const Args& args) {
    if (!args.empty() && !Omitted(args[0])) return E_NOTIMPL;
    // The remaining cells are gathered in a new map, because moving keys within the map being
    // walked could meet a cell twice.
    std::map<std::pair<long, long>, Cell> kept;
    if (c1_ == 1 && c2_ == kSheetColumns) {
      // Rows above stay and rows below move up by n: after deleting rows 2 to 3, row 5 is row 3. A
      // range over the whole sheet also comes here and empties it.
      const long n = r2_ - r1_ + 1;
      for (auto& [at, cell] : sheet_->cells) {
        if (at.first < r1_) kept[at] = cell;
        if (at.first > r2_) kept[{at.first - n, at.second}] = cell;
      }
    } else if (r1_ == 1 && r2_ == kSheetRows) {
      const long n = c2_ - c1_ + 1;
      for (auto& [at, cell] : sheet_->cells) {
        if (at.second < c1_) kept[at] = cell;
        if (at.second > c2_) kept[{at.first, at.second - n}] = cell;
      }
    } else {
      return E_NOTIMPL;
    }
    sheet_->cells.swap(kept);
    return S_OK;
  }

  std::shared_ptr<App> app_;
  std::shared_ptr<Sheet> sheet_;
  Mode mode_;
};

const std::vector<Object::Member> kWorksheetMembers = {
    {L"Name", 110}, {L"Delete", 117}, {L"UsedRange", 412}, {L"Cells", 238}, {L"Range", 197},
};

class Worksheet : public Object {
 public:
  Worksheet(std::shared_ptr<App> app, std::shared_ptr<Book> book, std::shared_ptr<Sheet> sheet)
      : Object(L"Worksheet", &kWorksheetMembers), app_(std::move(app)), book_(std::move(book)),
        sheet_(std::move(sheet)) {}

 protected:
  HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override {
    if (app_->quit || !book_->open || sheet_->deleted) return kError1004;
    switch (id) {
      case 110: {
        if (!IsPut(flags)) {
          SetText(result, sheet_->name);
          return S_OK;
        }
        std::wstring name;
        if (!ArgText(args, 0, &name)) return DISP_E_TYPEMISMATCH;
        for (const auto& other : book_->sheets) {
          // The sheet itself is left out of the comparison, so its name can be changed in case
          // alone.
          if (other != sheet_ && SameName(other->name, name)) return kError1004;  // taken
        }
        if (name.empty() || name.size() > 31 || name.find_first_of(L"\\/?*[]:") != std::wstring::npos)
          return kError1004;
        sheet_->name = name;
        return S_OK;
      }
      case 117: {
        if (book_->sheets.size() <= 1) return kError1004;  // a workbook keeps one sheet
        auto& sheets = book_->sheets;
        const size_t index = size_t(std::find(sheets.begin(), sheets.end(), sheet_) - sheets.begin());
        sheets.erase(sheets.begin() + long(index));
        // Objects that still share this sheet answer kError1004 from now on.
        sheet_->deleted = true;
        // Keeps the same sheet active when an earlier one goes: with the third of three active
        // (index 2), deleting the first makes it index 1. If the active sheet itself goes, the
        // next one takes its index, or the new last one if there is none.
        if (index < book_->active) --book_->active;
        book_->active = std::min(book_->active, sheets.size() - 1);
        SetBool(result, true);
        return S_OK;
      }
      case 412: {
        long r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        for (const auto& [at, cell] : sheet_->cells) {
          // Zero means nothing found yet, which works because rows and columns start at 1.
          r1 = r1 ? std::min(r1, at.first) : at.first;
          c1 = c1 ? std::min(c1, at.second) : at.second;
          r2 = std::max(r2, at.first);
          c2 = std::max(c2, at.second);
        }
        if (!r1) r1 = c1 = r2 = c2 = 1;  // an empty sheet's used range is its first cell
        SetObject(result, new Range(app_, sheet_, r1, c1, r2, c2));
        return S_OK;
      }
      case 238: SetObject(result, new Range(app_, sheet_, 1, 1, kSheetRows, kSheetColumns)); return S_OK;
      case 197: {
        Range* a = nullptr;
        Range* b = nullptr;
        IDispatch* x = ArgObject(args, 0);
        // With one argument the range spans just that argument.
        IDispatch* y = args.size() > 1 && !Omitted(args[1]) ? ArgObject(args, 1) : x;
        if (!x || !y || FAILED(x->QueryInterface(kIidRange, reinterpret_cast<void**>(&a))) ||
            FAILED(y->QueryInterface(kIidRange, reinterpret_cast<void**>(&b))) || a->sheet() != sheet_ ||
            b->sheet() != sheet_)
          return kError1004;
        // The smallest rectangle around both, whatever their order: cells (5, 3) and (2, 4) give
        // rows 2 to 5 and columns 3 to 4.
        SetObject(result, new Range(app_, sheet_, std::min(a->r1_, b->r1_), std::min(a->c1_, b->c1_),
                                    std::max(a->r2_, b->r2_), std::max(a->c2_, b->c2_)));
        return S_OK;
      }
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  std::shared_ptr<App> app_;
  std::shared_ptr<Book> book_;
  std::shared_ptr<Sheet> sheet_;
};

const std::vector<Object::Member> kSheetsMembers = {{L"Item", 170}, {L"Add", 181}, {L"Count", 118}};

class Sheets : public Object {
 public:
  Sheets(std::shared_ptr<App> app, std::shared_ptr<Book> book)
      : Object(L"Sheets", &kSheetsMembers), app_(std::move(app)), book_(std::move(book)) {}

 protected:
  HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override {
    if (app_->quit || !book_->open) return kError1004;
    auto& sheets = book_->sheets;
    switch (id) {
      case 118: SetInt(result, long(sheets.size())); return S_OK;
      case 170: {
        long index = 0;
        std::wstring name;
        // Tested before the number, because ArgInt would also convert a text: "2" as a text is a
        // sheet's name, not an index.
        if (!args.empty() && args[0]->vt == VT_BSTR && ArgText(args, 0, &name)) {
          for (const auto& sheet : sheets) {
            if (SameName(sheet->name, name)) {
              SetObject(result, new Worksheet(app_, book_, sheet));
              return S_OK;
            }
          }
          return DISP_E_BADINDEX;
        }
        if (!ArgInt(args, 0, &index) || index < 1 || size_t(index) > sheets.size()) return DISP_E_BADINDEX;
        SetObject(result, new Worksheet(app_, book_, sheets[size_t(index - 1)]));
        return S_OK;
      }
      case 181: {
        for (const VARIANT* a : args) {
          if (!Omitted(a)) return E_NOTIMPL;  // where and how many: not needed here
        }
        auto sheet = std::make_shared<Sheet>();
        // Starts at the count plus one and goes up to the first free name: with Sheet1 and Sheet3
        // present, Sheet3 is taken and the new sheet is Sheet4.
        for (size_t n = sheets.size() + 1;; ++n) {
          sheet->name = L"Sheet" + std::to_wstring(n);
          if (std::none_of(sheets.begin(), sheets.end(), [&](const auto& s) { return SameName(s->name, sheet->name); }))
            break;
        }
        // Before the active sheet, and active then, as in Excel.
        sheets.insert(sheets.begin() + long(book_->active), sheet);
        // The former active sheet has moved up by one, so the unchanged index now stands for the
        // new sheet.
        SetObject(result, new Worksheet(app_, book_, sheet));
        return S_OK;
      }
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  std::shared_ptr<App> app_;
  std::shared_ptr<Book> book_;
};

const std::vector<Object::Member> kWorkbookMembers = {
    {L"SaveAs", 1925}, {L"Save", 283}, {L"Close", 277}, {L"Worksheets", 494}};

class Workbook : public Object {
 public:
  Workbook(std::shared_ptr<App> app, std::shared_ptr<Book> book)
      : Object(L"Workbook", &kWorkbookMembers, true), app_(std::move(app)), book_(std::move(book)) {}

 protected:
  HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override {
    if (app_->quit || !book_->open) return kError1004;
    switch (id) {
      case 1925: {
        std::wstring file;
        if (!ArgText(args, 0, &file)) return DISP_E_TYPEMISMATCH;
        if (!WriteCsv(file, *book_->sheets[book_->active])) return kError1004;
        // Remembered only after a successful write, so a failed SaveAs leaves the target of Save
        // as it was.
        book_->file = file;
        return S_OK;
      }
      case 283:
        if (book_->file.empty() || !WriteCsv(book_->file, *book_->sheets[book_->active])) return kError1004;
        return S_OK;
      case 277: {
        for (const VARIANT* a : args) {
          if (!Omitted(a)) return E_NOTIMPL;
        }
        // Unsaved changes: with alerts off Excel drops them; with alerts on it would ask.
        if (app_->display_alerts) Record("Workbook.Close would ask to save");
        // The book leaves App's list, but the client's objects may keep it in memory; this flag
        // makes its Workbook, Sheets and Worksheet objects refuse further calls.
        book_->open = false;
        auto& books = app_->books;
        books.erase(std::remove(books.begin(), books.end(), book_), books.end());
        return S_OK;
      }
      case 494: SetObject(result, new Sheets(app_, book_)); return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  std::shared_ptr<App> app_;
  std::shared_ptr<Book> book_;
};

const std::vector<Object::Member> kWorkbooksMembers = {{L"Open", 1923}, {L"Add", 181}, {L"Count", 118}};

class Workbooks : public Object {
 public:
  explicit Workbooks(std::shared_ptr<App> app) : Object(L"Workbooks", &kWorkbooksMembers), app_(std::move(app)) {}

 protected:
  HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override {
    if (app_->quit) return kError1004;
    switch (id) {
      case 118: SetInt(result, long(app_->books.size())); return S_OK;
      case 1923: {
        std::wstring file;
        if (!ArgText(args, 0, &file)) return DISP_E_TYPEMISMATCH;
        // Only the file name is supported; any other argument must be omitted.
        for (size_t i = 1; i < args.size(); ++i) {
          if (!Omitted(args[i])) return E_NOTIMPL;
        }
        auto sheet = std::make_shared<Sheet>();
        sheet->name = BaseName(file);
        // A file that can't be read ends the call before a book exists, so the list of books is
        // unchanged.
        if (!ReadCsv(file, sheet.get())) return kError1004;
        auto book = std::make_shared<Book>();
        book->sheets.push_back(sheet);
        book->file = file;
        app_->books.push_back(book);
        SetObject(result, new Workbook(app_, book));
        return S_OK;
      }
      case 181: {
        if (!args.empty() && !Omitted(args[0])) return E_NOTIMPL;
        auto book = std::make_shared<Book>();
        book->sheets.push_back(std::make_shared<Sheet>());
        book->sheets.back()->name = L"Sheet1";
        app_->books.push_back(book);
        SetObject(result, new Workbook(app_, book));
        return S_OK;
      }
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  std::shared_ptr<App> app_;
};

const std::vector<Object::Member> kApplicationMembers = {
    {L"DisplayAlerts", 343}, {L"Visible", 558}, {L"UserControl", 1210}, {L"Workbooks", 572}, {L"Quit", 302}};

class Application : public Object {
 public:
  // Makes the App that the objects reached from here share; it lives until the last of them is
  // gone, even if the client releases Application first.
  Application() : Object(L"Application", &kApplicationMembers, true), app_(std::make_shared<App>()) {}

 protected:
  HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override {
    if (app_->quit) return kError1004;
    // One pointer serves both reading and writing of the three switches. A value that doesn't
    // convert to a boolean leaves the switch as it was.
    bool* flag = id == 343 ? &app_->display_alerts : id == 558 ? &app_->visible : id == 1210 ? &app_->user_control
                                                                                                : nullptr;
    if (flag) {
      if (!IsPut(flags)) {
        SetBool(result, *flag);
        return S_OK;
      }
      return ArgBool(args, 0, flag) ? S_OK : DISP_E_TYPEMISMATCH;
    }
    if (id == 572) {
      SetObject(result, new Workbooks(app_));
      return S_OK;
    }
    if (id == 302) {
      for (const auto& book : app_->books) {
        // Marks each book closed before the list drops it, since client objects may still hold it.
        book->open = false;
        if (app_->display_alerts) Record("Application.Quit would ask to save");
      }
      app_->books.clear();
      // Final: nothing resets it, and calls on this application's objects fail from here on. The
      // objects themselves live until the client releases them.
      app_->quit = true;
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  std::shared_ptr<App> app_;
};

// The new object's single reference goes to Factory::CreateInstance, which releases it after its
// QueryInterface.
IDispatch* CreateApplication() { return new Application(); }

}  // namespace

// {8C3F2B61-5D0E-4A57-9E0B-3A1D7C6E2F10}
const ServerClass kServerClass = {
    {0x8c3f2b61, 0x5d0e, 0x4a57, {0x9e, 0x0b, 0x3a, 0x1d, 0x7c, 0x6e, 0x2f, 0x10}},
    L"Excel.Application",
    L"Runvex test workbook server",
    &CreateApplication,
};

}  // namespace automation
