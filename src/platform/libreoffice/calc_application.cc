// LibreOffice Calc behind the spreadsheet interface, over the UNO C++ API: one office process
// per application object (office_process.h), reached through a URP bridge over its private pipe.
// Workbooks are Calc documents loaded hidden; every UNO error ends the call with a failure.
// Rows and columns are read and written with one range call each where the range gives the
// same result as cell-by-cell calls.
#include <osl/process.h>
#include <cppuhelper/bootstrap.hxx>
#include <osl/file.hxx>
#include <rtl/ustring.hxx>

#include <com/sun/star/beans/GetPropertyTolerantResult.hpp>
#include <com/sun/star/beans/PropertyState.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/TolerantPropertySetResultType.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XTolerantMultiPropertySet.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XCellFormatRangesSupplier.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellCursor.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/desktop.h"
#include "platform/services.h"
#include "base/variant_text.h"
#include "platform/libreoffice/office_process.h"
#include "platform/posix/spreadsheets.h"

namespace runvex::platform::libreoffice {
namespace {

namespace uno = css::uno;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;
using base::BoolText;
using base::DateText;
using base::NumberText;

// How long an office may take to start and accept its first connection: a first start makes
// a profile and may restart, and a loaded machine is slow.
constexpr int64_t kStartDeadlineMs = 120'000;
// How long a quitting office may take to end before it is killed.
constexpr int64_t kQuitDeadlineMs = 30'000;

// UTF-16 both, in the SDK's own unit type outside the office's own code.
OUString ToOu(const std::u16string& s) {
  return OUString(reinterpret_cast<const sal_Unicode*>(s.data()), sal_Int32(s.size()));
}
std::u16string FromOu(const OUString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.getStr()), size_t(s.getLength()));
}

Sequence<css::beans::PropertyValue> Properties(const std::vector<css::beans::PropertyValue>& list) {
  return Sequence<css::beans::PropertyValue>(list.data(), sal_Int32(list.size()));
}

css::beans::PropertyValue Property(const char* name, const uno::Any& value) {
  css::beans::PropertyValue p;
  p.Name = OUString::createFromAscii(name);
  p.Value = value;
  return p;
}

// The file URL of a file name; a relative one is taken from the player's current folder.
OUString FileUrl(const std::u16string& file) {
  OUString url;
  if (osl::FileBase::getFileURLFromSystemPath(ToOu(file), url) != osl::FileBase::E_None) return OUString();
  OUString folder;
  if (osl_getProcessWorkingDir(&folder.pData) != osl_Process_E_None) return url;
  OUString absolute;
  if (osl::FileBase::getAbsoluteFileURL(folder, url, absolute) != osl::FileBase::E_None) return url;
  return absolute;
}

std::u16string LowerExtension(const std::u16string& file) {
  const size_t dot = file.rfind(u'.');
  const size_t slash = file.find_last_of(u"/\\");
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  std::u16string ext = file.substr(dot + 1);
  for (char16_t& c : ext) {
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  }
  return ext;
}

// The store filter of a file name's extension, and its options.
Sequence<css::beans::PropertyValue> StoreArguments(const std::u16string& file) {
  const std::u16string ext = LowerExtension(file);
  const char* filter = "Calc MS Excel 2007 XML";
  if (ext == u"xls") filter = "MS Excel 97";
  if (ext == u"ods") filter = "calc8";
  if (ext == u"csv") {
    // Comma, double quotes where needed, UTF-8, the cells as they show, as Excel writes csv.
    return Properties({Property("FilterName", uno::Any(OUString("Text - txt - csv (StarCalc)"))),
                       Property("FilterOptions", uno::Any(OUString("44,34,76,1,,0,false,true,true"))),
                       Property("Overwrite", uno::Any(true))});
  }
  return Properties(
      {Property("FilterName", uno::Any(OUString::createFromAscii(filter))), Property("Overwrite", uno::Any(true))});
}

// The live connection to one office: the process, the bridge and the office's desktop. Shared
// by the application and its workbooks, so that a workbook outliving its application finds a
// closed connection, not a dangling one.
class Office {
 public:
  static std::shared_ptr<Office> Start(const std::string& program_folder);
  ~Office() { End(false); }

  bool Running() { return process_ && !broken_ && process_->Running(); }
  Reference<css::frame::XDesktop2> desktop() { return desktop_; }
  // Called with every UNO failure: a failure of the connection itself means the office is gone.
  void Failed(bool disposed) {
    if (disposed || !Running()) broken_ = true;
  }
  // Ends the office: asked to (Quit) or at once.
  void End(bool ask);

 private:
  std::unique_ptr<OfficeProcess> process_;
  Reference<css::lang::XComponent> bridge_;
  Reference<css::frame::XDesktop2> desktop_;
  bool broken_ = false;
};

// The UNO runtime of this process, made once and kept for the life of the process: each office
// is reached through it.
Reference<uno::XComponentContext> LocalContext(const std::string& program_folder) {
  static const Reference<uno::XComponentContext> context = [&] {
    // The office's own bootstrap settings give the type libraries of the API.
    ::setenv("URE_BOOTSTRAP", ("vnd.sun.star.pathname:" + program_folder + "/fundamentalrc").c_str(), 0);
    return cppu::defaultBootstrap_InitialComponentContext();
  }();
  return context;
}

std::shared_ptr<Office> Office::Start(const std::string& program_folder) {
  auto office = std::make_shared<Office>();
  office->process_ = OfficeProcess::Start(program_folder);
  if (!office->process_) return nullptr;
  try {
    Reference<uno::XComponentContext> local = LocalContext(program_folder);
    Reference<css::connection::XConnector> connector = css::connection::Connector::create(local);
    const OUString where = "pipe,name=" + OUString::createFromAscii(office->process_->pipe_name().c_str());
    const int64_t deadline = MonotonicMs() + kStartDeadlineMs;
    Reference<css::connection::XConnection> connection;
    while (!connection.is()) {
      if (!office->process_->Running() || MonotonicMs() > deadline) return nullptr;
      try {
        connection = connector->connect(where);
      } catch (const css::connection::NoConnectException&) {
        NapMs(20);  // not listening yet
      }
    }
    Reference<css::bridge::XBridgeFactory2> factory = css::bridge::BridgeFactory::create(local);
    Reference<css::bridge::XBridge> bridge = factory->createBridge("", "urp", connection, nullptr);
    office->bridge_.set(bridge, UNO_QUERY);
    Reference<uno::XComponentContext> remote(bridge->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
    office->desktop_ = css::frame::Desktop::create(remote);
    office->process_->NotePipes();
    return office;
  } catch (const uno::Exception&) {
    return nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

void Office::End(bool ask) {
  if (!process_) return;
  if (ask && desktop_.is() && Running()) {
    try {
      desktop_->terminate();
    } catch (const uno::Exception&) {
      // The connection goes as the office ends.
    }
    process_->WaitForEnd(kQuitDeadlineMs);
  }
  desktop_.clear();
  try {
    if (bridge_.is()) bridge_->dispose();
  } catch (const uno::Exception&) {
  }
  bridge_.clear();
  broken_ = true;
  process_.reset();  // kills what still runs and removes the profile
}

// What a workbook keeps of a sheet between calls, so that a call costs the office as few round
// trips as it can: the sheet, a cursor for its used area and the interfaces of both, its used
// area while it is known, and the cell runs read or written last with the interfaces their
// calls need. A reference held across the bridge spares asking the office for it again.
// A run is held as a cell cursor, which moves to another run of its size with one call.
struct HeldRun {
  int32_t row = 0, column = 0, count = 0;
  CellRun run = CellRun::kAlongRow;
  Reference<css::sheet::XSheetCellCursor> range;
  Reference<css::table::XCellCursor> moves;
  Reference<css::sheet::XCellRangeData> data;
  Reference<css::beans::XTolerantMultiPropertySet> properties;
};

struct HeldSheet {
  Reference<css::sheet::XSpreadsheet> sheet;
  Reference<css::sheet::XUsedAreaCursor> used_cursor;
  Reference<css::sheet::XCellRangeAddressable> used_address;
  // The last used row and column, while no change since they were read can have moved them.
  bool used_known = false;
  int32_t last_row = 0, last_column = 0;
  std::vector<HeldRun> runs;  // the most recent first
};

// What entering a text leaves in its cell, as far as the used area goes.
enum class CellEffect { kContent, kEmptied, kUnknown };

class CalcWorkbook : public SpreadsheetWorkbook {
 public:
  CalcWorkbook(std::shared_ptr<Office> office, Reference<css::sheet::XSpreadsheetDocument> document)
      : office_(std::move(office)), document_(std::move(document)) {}

  bool Close() override {
    return Call([&] {
      Forget();
      sheets_.clear();
      formats_.clear();
      Reference<css::util::XCloseable>(document_, UNO_QUERY_THROW)->close(true);
      document_.clear();
    });
  }

  bool Save() override {
    return Call([&] { Reference<css::frame::XStorable>(document_, UNO_QUERY_THROW)->store(); });
  }

  bool SaveAs(const std::u16string& file) override {
    return Call([&] {
      Reference<css::frame::XStorable>(document_, UNO_QUERY_THROW)->storeAsURL(FileUrl(file), StoreArguments(file));
    });
  }

  bool AddSheet(const std::u16string& name) override {
    return Call([&] {
      // Every sheet after the new one moves up an index.
      Forget();
      // As Excel does: a new sheet before the active one under a name of its own, then named.
      Reference<css::sheet::XSpreadsheets> sheets = Sheets();
      Reference<css::container::XIndexAccess> index(sheets, UNO_QUERY_THROW);
      OUString default_name;
      for (sal_Int32 n = index->getCount() + 1;; ++n) {
        default_name = "Sheet" + OUString::number(n);
        if (!sheets->hasByName(default_name)) break;
      }
      const bool taken = sheets->hasByName(ToOu(name));
      sheets->insertNewByName(default_name, ActiveSheetIndex());
      if (taken) throw uno::RuntimeException("sheet name taken");
      Reference<css::container::XNamed> sheet(sheets->getByName(default_name), UNO_QUERY_THROW);
      sheet->setName(ToOu(name));
      if (sheet->getName() != ToOu(name)) throw uno::RuntimeException("sheet name refused");
    });
  }

  bool DeleteSheet(const std::u16string& name) override {
    return Call([&] {
      Forget();
      Reference<css::sheet::XSpreadsheets> sheets = Sheets();
      // Removing the last sheet is refused, as in Excel.
      if (Reference<css::container::XIndexAccess>(sheets, UNO_QUERY_THROW)->getCount() <= 1)
        throw uno::RuntimeException("last sheet");
      sheets->getByName(ToOu(name));
      sheets->removeByName(ToOu(name));
    });
  }

  bool UsedArea(const std::u16string& sheet, int32_t* last_row, int32_t* last_column) override {
    return Call([&] {
      HeldSheet& held = Sheet(sheet);
      if (!held.used_known) ReadUsedArea(held);
      *last_row = held.last_row;
      *last_column = held.last_column;
    });
  }

  std::optional<std::vector<std::u16string>> ReadCells(const std::u16string& sheet, int32_t row, int32_t column,
                                                       int32_t count, CellRun run) override {
    std::vector<std::u16string> texts;
    const bool ok = Call([&] {
      if (count <= 0) return;
      HeldRun& cells_run = Run(Sheet(sheet), row, column, count, run);
      const Sequence<Sequence<uno::Any>> data = cells_run.data->getDataArray();
      std::vector<const uno::Any*> cells;
      for (const Sequence<uno::Any>& line : data) {
        for (const uno::Any& cell : line) cells.push_back(&cell);
      }
      if (cells.size() != size_t(count)) throw uno::RuntimeException("range size");
      std::vector<int16_t> kinds;
      bool any_number = false;
      for (const uno::Any* cell : cells) any_number |= cell->getValueTypeClass() == uno::TypeClass_DOUBLE;
      if (any_number) kinds = NumberKinds(cells_run);
      texts.reserve(cells.size());
      for (size_t i = 0; i < cells.size(); ++i) {
        const uno::Any& cell = *cells[i];
        double number = 0;
        OUString text;
        if (cell >>= number) {
          texts.push_back(NumberCellText(number, kinds.empty() ? 0 : kinds[i]));
        } else if (cell >>= text) {
          texts.push_back(FromOu(text));
        } else {
          throw uno::RuntimeException("an error value");  // a cell whose value has no text
        }
      }
    });
    if (!ok) return std::nullopt;
    return texts;
  }

  bool WriteCells(const std::u16string& sheet, int32_t row, int32_t column, const std::vector<std::u16string>& texts,
                  CellRun run) override {
    bool beyond = false;
    const bool ok = Call([&] {
      if (texts.empty()) return;
      int32_t count = int32_t(texts.size());
      HeldSheet& held = Sheet(sheet);
      // A run longer than the sheet is written as far as the sheet goes, and then fails, as
      // Excel's cell-by-cell writes do.
      const int32_t start = run == CellRun::kAlongRow ? column : row;
      const int32_t size = SheetSize(held.sheet, run);
      if (start >= 1 && int64_t(start) + count - 1 > size) {
        count = size - start + 1;
        beyond = true;
        if (count <= 0) throw uno::RuntimeException("beyond the sheet");
      }
      std::vector<CellEffect> effects(size_t(count), CellEffect::kContent);
      if (count == 1) {
        if (row < 1 || column < 1) throw uno::RuntimeException("position");
        EnterText(held.sheet->getCellByPosition(column - 1, row - 1), texts.front());
        effects[0] = EnteredEffect(texts.front());
        NoteWritten(held, row, column, effects, run);
        return;
      }
      HeldRun& cells_run = Run(held, row, column, count, run);
      // One range call stores what needs no interpreting: plain numbers as numbers, texts that
      // could be nothing else as texts, empty cells emptied. The rest is entered cell by cell.
      Sequence<Sequence<uno::Any>> data(run == CellRun::kAlongRow ? 1 : count);
      Sequence<uno::Any>* lines = data.getArray();
      if (run == CellRun::kAlongRow) lines[0].realloc(count);
      std::vector<int32_t> interpreted;
      for (int32_t i = 0; i < count; ++i) {
        const std::u16string& text = texts[size_t(i)];
        uno::Any value;
        double number = 0;
        if (PlainNumber(text, &number)) {
          value <<= number;
        } else if (PlainText(text)) {
          value <<= ToOu(text);
          if (text.empty()) effects[size_t(i)] = CellEffect::kEmptied;
        } else {
          value <<= OUString();
          interpreted.push_back(i);
          effects[size_t(i)] = EnteredEffect(text);
        }
        if (run == CellRun::kAlongRow) {
          lines[0].getArray()[i] = value;
        } else {
          lines[i] = Sequence<uno::Any>(&value, 1);
        }
      }
      cells_run.data->setDataArray(data);
      for (int32_t i : interpreted) {
        EnterText(run == CellRun::kAlongRow ? cells_run.range->getCellByPosition(i, 0)
                                            : cells_run.range->getCellByPosition(0, i),
                  texts[size_t(i)]);
      }
      NoteWritten(held, row, column, effects, run);
    });
    return ok && !beyond;
  }

  bool DeleteRow(const std::u16string& sheet, int32_t row) override {
    return Call([&] {
      if (row < 1) throw uno::RuntimeException("row");
      HeldSheet& held = Sheet(sheet);
      // Ranges held on the sheet move with the cells and its used area shrinks.
      ForgetCells(held);
      Reference<css::table::XColumnRowRange>(held.sheet, UNO_QUERY_THROW)->getRows()->removeByIndex(row - 1, 1);
    });
  }

  bool DeleteColumn(const std::u16string& sheet, int32_t column) override {
    return Call([&] {
      if (column < 1) throw uno::RuntimeException("column");
      HeldSheet& held = Sheet(sheet);
      ForgetCells(held);
      Reference<css::table::XColumnRowRange>(held.sheet, UNO_QUERY_THROW)->getColumns()->removeByIndex(column - 1, 1);
    });
  }

 private:
  // How many runs a sheet keeps: a script that reads one row and writes another goes on
  // finding both.
  static constexpr size_t kHeldRuns = 4;

  // Runs one operation; false on any failure. An error of the connection marks the office gone.
  // A failure may come after some cells changed, so no used area is trusted after one.
  template <class F>
  bool Call(F&& f) {
    if (!document_.is() || !office_->Running()) return false;
    try {
      f();
      return true;
    } catch (const css::lang::DisposedException&) {
      office_->Failed(true);
    } catch (const uno::Exception&) {
      office_->Failed(false);
    } catch (const std::exception&) {
    }
    for (auto& [index, held] : sheets_by_index_) held->used_known = false;
    return false;
  }

  // A text entered into a cell as Excel takes it: as if typed, in US English with Excel's
  // formula syntax (the office's profile is set up so), numbers, dates, times, booleans and
  // formulas recognised and given their number format; the empty text empties the cell.
  static void EnterText(const Reference<css::table::XCell>& cell, const std::u16string& text) {
    Reference<css::beans::XPropertySet>(cell, UNO_QUERY_THROW)->setPropertyValue("FormulaLocal", uno::Any(ToOu(text)));
  }

  // The empty text empties a cell and any other text fills it, whatever it is taken for; a lone
  // apostrophe (the mark of a forced text, with no text after it) is not relied on.
  static CellEffect EnteredEffect(const std::u16string& text) {
    if (text.empty()) return CellEffect::kEmptied;
    return text == u"'" ? CellEffect::kUnknown : CellEffect::kContent;
  }

  // Digits with an optional minus and point: a number stored as the typed number would be.
  static bool PlainNumber(const std::u16string& t, double* number) {
    size_t i = t.size() > 1 && t[0] == u'-' ? 1 : 0;
    size_t digits = 0, points = 0;
    for (size_t j = i; j < t.size(); ++j) {
      if (t[j] >= u'0' && t[j] <= u'9') {
        ++digits;
      } else if (t[j] == u'.') {
        ++points;
      } else {
        return false;
      }
    }
    if (digits == 0 || points > 1 || digits > 15) return false;
    const std::string ascii(t.begin(), t.end());
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), *number);
    return ec == std::errc() && end == ascii.data() + ascii.size();
  }

  // A text no cell entry would turn into anything else: no digit, not a boolean, not starting
  // like a formula, an error value or a forced text. The empty text too.
  static bool PlainText(const std::u16string& t) {
    if (t.empty()) return true;
    if (t[0] == u'=' || t[0] == u'+' || t[0] == u'-' || t[0] == u'@' || t[0] == u'\'' || t[0] == u'#') return false;
    for (char16_t c : t) {
      if (c >= u'0' && c <= u'9') return false;
    }
    std::u16string upper = t;
    for (char16_t& c : upper) {
      if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    }
    return upper != u"TRUE" && upper != u"FALSE";
  }

  Reference<css::sheet::XSpreadsheets> Sheets() {
    if (!sheets_.is()) sheets_ = document_->getSheets();
    return sheets_;
  }

  // The sheet of a name, held. Sheet names are found without regard to case, as in Excel, so
  // several names can give one sheet: sheets are told apart by their index, which the used
  // area's address gives with the area.
  HeldSheet& Sheet(const std::u16string& name) {
    auto known = sheets_by_name_.find(name);
    if (known != sheets_by_name_.end()) return *known->second;
    auto held = std::make_shared<HeldSheet>();
    held->sheet.set(Sheets()->getByName(ToOu(name)), UNO_QUERY_THROW);
    Reference<css::sheet::XSheetCellCursor> cursor = held->sheet->createCursor();
    held->used_cursor.set(cursor, UNO_QUERY_THROW);
    held->used_address.set(cursor, UNO_QUERY_THROW);
    const sal_Int32 index = ReadUsedArea(*held);
    std::shared_ptr<HeldSheet>& same = sheets_by_index_[index];
    if (same) {
      same->used_known = true;
      same->last_row = held->last_row;
      same->last_column = held->last_column;
    } else {
      same = std::move(held);
    }
    return *(sheets_by_name_[name] = same);
  }

  // Reads the sheet's used area; gives the sheet's index.
  static sal_Int32 ReadUsedArea(HeldSheet& held) {
    held.used_cursor->gotoEndOfUsedArea(false);
    const css::table::CellRangeAddress end = held.used_address->getRangeAddress();
    held.last_row = end.EndRow + 1;
    held.last_column = end.EndColumn + 1;
    held.used_known = true;
    return end.Sheet;
  }

  // The used area after a write whose cells ended as `effects` say: a filled cell can only
  // widen it; an emptied cell on its last row or column may narrow it, so it is read again.
  static void NoteWritten(HeldSheet& held, int32_t row, int32_t column, const std::vector<CellEffect>& effects,
                          CellRun run) {
    if (!held.used_known) return;
    int32_t last_row = held.last_row, last_column = held.last_column;
    for (size_t i = 0; i < effects.size(); ++i) {
      const int32_t r = run == CellRun::kDownColumn ? row + int32_t(i) : row;
      const int32_t c = run == CellRun::kAlongRow ? column + int32_t(i) : column;
      switch (effects[i]) {
        case CellEffect::kContent:
          last_row = std::max(last_row, r);
          last_column = std::max(last_column, c);
          break;
        case CellEffect::kEmptied:
          if (r <= held.last_row && c <= held.last_column && (r == held.last_row || c == held.last_column)) {
            held.used_known = false;
            return;
          }
          break;
        case CellEffect::kUnknown:
          held.used_known = false;
          return;
      }
    }
    held.last_row = last_row;
    held.last_column = last_column;
  }

  // A run of cells as a range held with its interfaces: the same run as before, else a held run
  // of its size moved to it, else a new one in place of the least recent.
  HeldRun& Run(HeldSheet& held, int32_t row, int32_t column, int32_t count, CellRun run) {
    if (row < 1 || column < 1 || count < 1) throw uno::RuntimeException("position");
    auto front = [&](size_t i) -> HeldRun& {
      std::rotate(held.runs.begin(), held.runs.begin() + ptrdiff_t(i), held.runs.begin() + ptrdiff_t(i) + 1);
      return held.runs.front();
    };
    for (size_t i = 0; i < held.runs.size(); ++i) {
      const HeldRun& r = held.runs[i];
      if (r.row == row && r.column == column && r.count == count && r.run == run) return front(i);
    }
    // A cursor moved or sized beyond the sheet would stay where it is: such a run is refused
    // here, as the office refuses a range outside the sheet.
    const int64_t last_row = run == CellRun::kDownColumn ? int64_t(row) + count - 1 : row;
    const int64_t last_column = run == CellRun::kAlongRow ? int64_t(column) + count - 1 : column;
    if (last_row > SheetSize(held.sheet, CellRun::kDownColumn) ||
        last_column > SheetSize(held.sheet, CellRun::kAlongRow))
      throw uno::RuntimeException("beyond the sheet");
    for (size_t i = 0; i < held.runs.size(); ++i) {
      HeldRun& r = held.runs[i];
      if (r.count == count && r.run == run) {
        r.moves->gotoOffset(column - r.column, row - r.row);
        r.row = row;
        r.column = column;
        return front(i);
      }
    }
    HeldRun made{row, column, count, run, held.sheet->createCursor(), {}, {}, {}};
    made.moves.set(made.range, UNO_QUERY_THROW);
    made.data.set(made.range, UNO_QUERY_THROW);
    made.properties.set(made.range, UNO_QUERY_THROW);
    // The cursor starts as the whole sheet: sized from its first cell, then moved.
    made.range->collapseToSize(run == CellRun::kAlongRow ? count : 1, run == CellRun::kAlongRow ? 1 : count);
    if (row > 1 || column > 1) made.moves->gotoOffset(column - 1, row - 1);
    if (held.runs.size() == kHeldRuns) held.runs.pop_back();
    held.runs.insert(held.runs.begin(), std::move(made));
    return held.runs.front();
  }

  // A sheet's rows or columns were deleted: its ranges moved with their cells.
  static void ForgetCells(HeldSheet& held) {
    held.runs.clear();
    held.used_known = false;
  }

  // Everything held of the sheets: sheets were added or deleted, or the workbook closes.
  void Forget() {
    sheets_by_name_.clear();
    sheets_by_index_.clear();
  }

  // The columns of a sheet along a row, its rows down a column: the same for every sheet of a
  // document, so asked once.
  int32_t SheetSize(const Reference<css::sheet::XSpreadsheet>& sheet, CellRun run) {
    int32_t& size = run == CellRun::kAlongRow ? columns_ : rows_;
    if (size == 0) {
      Reference<css::table::XColumnRowRange> lines(sheet, UNO_QUERY_THROW);
      size = run == CellRun::kAlongRow ? lines->getColumns()->getCount() : lines->getRows()->getCount();
    }
    return size;
  }

  sal_Int32 ActiveSheetIndex() {
    try {
      Reference<css::frame::XModel> model(document_, UNO_QUERY_THROW);
      Reference<css::sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
      if (!view.is()) return 0;
      return Reference<css::sheet::XCellRangeAddressable>(view->getActiveSheet(), UNO_QUERY_THROW)
          ->getRangeAddress()
          .Sheet;
    } catch (const uno::Exception&) {
      return 0;
    }
  }

  // The kind of number format (css::util::NumberFormat) of each cell of a run. Where all its
  // cells share one format and one cell style, one call says which; otherwise it is read per
  // block of cells that share their attributes.
  std::vector<int16_t> NumberKinds(HeldRun& cells_run) {
    const int32_t count = cells_run.count;
    const OUString names[] = {"NumberFormat", "CellStyle"};
    const Sequence<css::beans::GetPropertyTolerantResult> shared =
        cells_run.properties->getPropertyValuesTolerant(Sequence<OUString>(names, 2));
    sal_Int32 key = 0;
    if (shared.getLength() == 2 &&
        std::all_of(shared.begin(), shared.end(),
                    [](const css::beans::GetPropertyTolerantResult& r) {
                      return r.Result == css::beans::TolerantPropertySetResultType::SUCCESS &&
                             r.State != css::beans::PropertyState_AMBIGUOUS_VALUE;
                    }) &&
        (shared[0].Value >>= key)) {
      return std::vector<int16_t>(size_t(count), FormatKind(key));
    }
    std::vector<int16_t> kinds(size_t(count), 0);
    Reference<css::container::XIndexAccess> blocks =
        Reference<css::sheet::XCellFormatRangesSupplier>(cells_run.range, UNO_QUERY_THROW)->getCellFormatRanges();
    const bool along = cells_run.run == CellRun::kAlongRow;
    for (sal_Int32 b = 0, n = blocks->getCount(); b < n; ++b) {
      Reference<css::beans::XPropertySet> block(blocks->getByIndex(b), UNO_QUERY_THROW);
      block->getPropertyValue("NumberFormat") >>= key;
      const int16_t kind = FormatKind(key);
      if (kind == 0) continue;
      const css::table::CellRangeAddress a =
          Reference<css::sheet::XCellRangeAddressable>(block, UNO_QUERY_THROW)->getRangeAddress();
      const int32_t from = along ? a.StartColumn - (cells_run.column - 1) : a.StartRow - (cells_run.row - 1);
      const int32_t to = along ? a.EndColumn - (cells_run.column - 1) : a.EndRow - (cells_run.row - 1);
      for (int32_t i = std::max(from, 0); i <= to && i < count; ++i) kinds[size_t(i)] = kind;
    }
    return kinds;
  }

  int16_t FormatKind(sal_Int32 key) {
    auto known = format_kinds_.find(key);
    if (known != format_kinds_.end()) return known->second;
    if (!formats_.is())
      formats_ = Reference<css::util::XNumberFormatsSupplier>(document_, UNO_QUERY_THROW)->getNumberFormats();
    sal_Int16 type = 0;
    formats_->getByKey(key)->getPropertyValue("Type") >>= type;
    return format_kinds_[key] = type;
  }

  // What Excel hands out for a number: a boolean in a logical format, a date in a date or time
  // format, else the double.
  static std::u16string NumberCellText(double number, int16_t kind) {
    if (kind & css::util::NumberFormat::LOGICAL) return BoolText(number);
    if (kind & (css::util::NumberFormat::DATE | css::util::NumberFormat::TIME)) {
      bool ok = false;
      std::u16string text = DateText(number, &ok);
      if (!ok) throw uno::RuntimeException("date out of range");
      return text;
    }
    return NumberText(number);
  }

  std::shared_ptr<Office> office_;
  Reference<css::sheet::XSpreadsheetDocument> document_;
  Reference<css::sheet::XSpreadsheets> sheets_;
  std::map<std::u16string, std::shared_ptr<HeldSheet>> sheets_by_name_;
  std::map<sal_Int32, std::shared_ptr<HeldSheet>> sheets_by_index_;
  Reference<css::util::XNumberFormats> formats_;
  std::map<sal_Int32, int16_t> format_kinds_;
  int32_t columns_ = 0;
  int32_t rows_ = 0;
};

class CalcApplication : public SpreadsheetApplication {
 public:
  explicit CalcApplication(std::shared_ptr<Office> office) : office_(std::move(office)) {}
  // Dropped at the player's end: ended at once, as a call into an office that no longer answers
  // would never return. Its pipes are known, so nothing is left behind.
  ~CalcApplication() override { office_->End(false); }

  bool Running() override { return office_->Running(); }

  // This office runs headless: it has no windows to show.
  void SetVisible(bool) override {}

  std::unique_ptr<SpreadsheetWorkbook> Open(const std::u16string& file) override {
    // Macros never run and links are not followed: a workbook is data here.
    return Load(FileUrl(file),
                Properties({Property("Hidden", uno::Any(true)),
                            Property("MacroExecutionMode", uno::Any(css::document::MacroExecMode::NEVER_EXECUTE)),
                            Property("UpdateDocMode", uno::Any(css::document::UpdateDocMode::NO_UPDATE))}));
  }

  std::unique_ptr<SpreadsheetWorkbook> Add() override {
    return Load("private:factory/scalc", Properties({Property("Hidden", uno::Any(true))}));
  }

  int32_t WorkbookCount() override {
    if (!office_->Running()) return -1;
    try {
      Reference<css::container::XEnumeration> all = office_->desktop()->getComponents()->createEnumeration();
      int32_t count = 0;
      while (all->hasMoreElements()) {
        Reference<css::sheet::XSpreadsheetDocument> document(all->nextElement(), UNO_QUERY);
        if (document.is()) ++count;
      }
      return count;
    } catch (const css::lang::DisposedException&) {
      office_->Failed(true);
      return -1;
    } catch (const uno::Exception&) {
      office_->Failed(false);
      return -1;
    }
  }

  void Quit() override { office_->End(true); }

 private:
  std::unique_ptr<SpreadsheetWorkbook> Load(const OUString& url, const Sequence<css::beans::PropertyValue>& args) {
    if (!office_->Running()) return nullptr;
    try {
      Reference<css::lang::XComponent> component = office_->desktop()->loadComponentFromURL(url, "_blank", 0, args);
      Reference<css::sheet::XSpreadsheetDocument> document(component, UNO_QUERY);
      if (!document.is()) {
        // Something opened that is not a workbook.
        Reference<css::util::XCloseable> closeable(component, UNO_QUERY);
        if (closeable.is()) closeable->close(true);
        return nullptr;
      }
      return std::make_unique<CalcWorkbook>(office_, document);
    } catch (const css::lang::DisposedException&) {
      office_->Failed(true);
      return {};
    } catch (const uno::Exception&) {
      office_->Failed(false);
      return nullptr;
    }
  }

  std::shared_ptr<Office> office_;
};

}  // namespace
}  // namespace runvex::platform::libreoffice

extern "C" __attribute__((visibility("default"))) runvex::platform::SpreadsheetApplication*
runvex_start_spreadsheet_application(const char* office_program_folder) {
  using namespace runvex::platform::libreoffice;
  static_assert(std::is_same_v<decltype(&runvex_start_spreadsheet_application),
                               runvex::platform::posix::StartSpreadsheetApplication>);
  try {
    std::shared_ptr<Office> office = Office::Start(office_program_folder ? office_program_folder : "");
    if (!office) return nullptr;
    return new CalcApplication(std::move(office));
  } catch (...) {
    return nullptr;
  }
}
