// The spreadsheet functions against the real office: how long a player waits from starting the
// office to its first open workbook, and a 1,000-column row written and read with XLS_SetRow
// and XLS_GetRow (per row and per cell). Needs LibreOffice and the spreadsheet module; without
// them the benchmarks say so and skip.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "expr/functions.h"
#include "expr/nodes.h"
#include "expr/values.h"
#include "platform/posix/spreadsheets.h"
#include "platform/sim/sim_desktop.h"
#include "player/session.h"

namespace runvex {
namespace {

constexpr int kColumns = 1000;

// The workbooks' folder, removed when the program ends.
struct Folder {
  Folder() : path(std::filesystem::temp_directory_path() / ("runvex-xls-bench-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

std::filesystem::path BenchFolder() {
  static const Folder folder;
  return folder.path;
}

expr::ItemRef Call(std::u16string_view name, std::vector<expr::ItemRef> args) {
  return MakeRef<expr::ExprItem_Fun>(name, std::move(args))->Evaluate();
}
expr::ItemRef Text(std::u16string s) { return MakeRef<expr::ExprItem_Text>(std::move(s)); }
expr::ItemRef Num(double d) { return MakeRef<expr::ExprItem_Num>(d); }

// Office start to the first workbook open in it, the office quit after each.
void BM_OfficeStartToFirstOpenWorkbook(benchmark::State& bench) {
  platform::posix::ModuleSpreadsheets spreadsheets;
  const std::string file = (BenchFolder() / "start.xlsx").string();
  {
    auto app = spreadsheets.Start();
    if (!app) {
      bench.SkipWithError("no spreadsheet module or office");
      return;
    }
    auto book = app->Add();
    if (!book || !book->SaveAs(base::Utf8ToUtf16(file))) {
      bench.SkipWithError("cannot make the workbook");
      return;
    }
    book->Close();
    app->Quit();
  }
  for (auto _ : bench) {
    auto app = spreadsheets.Start();
    auto book = app ? app->Open(base::Utf8ToUtf16(file)) : nullptr;
    if (!book) {
      bench.SkipWithError("the office did not open the workbook");
      return;
    }
    bench.PauseTiming();
    book->Close();
    app->Quit();
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_OfficeStartToFirstOpenWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One workbook for the row benchmarks, in a session as a player has it.
struct RowFixture {
  RowFixture() : session(player::SessionParts{&sim, {.spreadsheets = &spreadsheets}, {}}) {
    book = Call(u"XLS_Create",
                {Text(base::Utf8ToUtf16((BenchFolder() / "rows.xlsx").string())), MakeRef<expr::ExprItem_Bool>(false)});
  }
  // A row of numbers and words, as a report's row is.
  expr::ItemRef Row(int pass) {
    auto row = MakeRef<expr::AnyArray>();
    for (int i = 0; i < kColumns; ++i)
      row->items().push_back(i % 2 ? Num(i * 1.5 + pass)
                                   : Text(u"cell" + base::Utf8ToUtf16(std::string(1, char('a' + i % 26)))));
    return row;
  }

  platform::sim::SimDesktop sim;
  platform::posix::ModuleSpreadsheets spreadsheets;
  player::Session session;
  expr::ItemRef book;
};

void BM_SetRow1000Columns(benchmark::State& bench) {
  RowFixture f;
  if (!f.book) {
    bench.SkipWithError("no spreadsheet module or office");
    return;
  }
  int pass = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    expr::ItemRef row = f.Row(++pass);
    bench.ResumeTiming();
    Call(u"XLS_SetRow", {f.book, Text(u"Sheet1"), Num(1), row});
  }
  bench.counters["per_cell"] = benchmark::Counter(double(bench.iterations()) * kColumns,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SetRow1000Columns)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_GetRow1000Columns(benchmark::State& bench) {
  RowFixture f;
  if (!f.book) {
    bench.SkipWithError("no spreadsheet module or office");
    return;
  }
  Call(u"XLS_SetRow", {f.book, Text(u"Sheet1"), Num(1), f.Row(0)});
  for (auto _ : bench) {
    expr::ItemRef row = Call(u"XLS_GetRow", {f.book, Text(u"Sheet1"), Num(1)});
    auto* array = dynamic_cast<expr::AnyArray*>(row.get());
    if (!array || array->items().size() != size_t(kColumns)) {
      bench.SkipWithError("the row did not read back");
      return;
    }
  }
  bench.counters["per_cell"] = benchmark::Counter(double(bench.iterations()) * kColumns,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GetRow1000Columns)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
}  // namespace runvex
