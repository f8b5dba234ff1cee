// The spreadsheet functions against the real office: how long a player waits from starting the
// office to its first open workbook, a 1,000-column row written and read with XLS_SetRow
// and XLS_GetRow (per row and per cell), and a row of 10 cells written and read beside the
// floor of the same run: one setDataArray / getDataArray on a range held from the start, made
// from Python (python3-uno, bench/xls_held_range.py) in rounds between ours; then the same
// calls on a new row each time. Needs LibreOffice and the spreadsheet module; without them the
// benchmarks say so and skip.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

extern char** environ;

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
  expr::ItemRef Row(int pass, int columns = kColumns) {
    auto row = MakeRef<expr::AnyArray>();
    for (int i = 0; i < columns; ++i)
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

// The floor's Python, with its own office: a line of a count in, a line "SET GET" (median
// milliseconds) out.
class HeldRangeFloor {
 public:
  HeldRangeFloor() {
    int in[2], out[2];
    if (::pipe(in) != 0) return;
    if (::pipe(out) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Debian's own Python: python3-uno is built for it, whatever python3 comes first on PATH.
    const char* argv[] = {"/usr/bin/python3", RUNVEX_XLS_FLOOR_SCRIPT, platform::posix::kOfficeProgramFolder,
                          nullptr};
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
    char word[16] = {};
    ready_ = pid_ > 0 && to_ && from_ && std::fscanf(from_, "%15s", word) == 1 && std::string(word) == "ready";
  }
  ~HeldRangeFloor() {
    if (to_) std::fclose(to_);  // its end of input: it ends its office and exits
    if (from_) std::fclose(from_);
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  bool ready() const { return ready_; }
  // One round of `n` writes and reads of the held range.
  bool Round(int n, double* set_ms, double* get_ms) {
    return ready_ && std::fprintf(to_, "%d\n", n) > 0 && std::fflush(to_) == 0 &&
           std::fscanf(from_, "%lf %lf", set_ms, get_ms) == 2;
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
  bool ready_ = false;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// XLS_SetRow and XLS_GetRow of a row of 10 cells (numbers and words), in rounds that alternate
// with the floor's: the median of the rounds' medians each.
void BM_RowOf10Cells(benchmark::State& bench) {
  constexpr int kCells = 10, kRounds = 10, kCalls = 50;
  HeldRangeFloor floor;
  if (!floor.ready()) return bench.SkipWithError("no python3-uno for the floor");
  RowFixture f;
  if (!f.book) return bench.SkipWithError("no spreadsheet module or office");
  std::vector<double> set_rounds, get_rounds, floor_set_rounds, floor_get_rounds;
  int pass = 0;
  auto ms = [](auto since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
  };
  for (auto _ : bench) {
    for (int r = 0; r < kRounds; ++r) {
      std::vector<double> sets, gets;
      for (int i = 0; i < kCalls; ++i) {
        expr::ItemRef row = f.Row(++pass, kCells);
        auto t0 = std::chrono::steady_clock::now();
        Call(u"XLS_SetRow", {f.book, Text(u"Sheet1"), Num(1), row});
        sets.push_back(ms(t0));
        t0 = std::chrono::steady_clock::now();
        expr::ItemRef read = Call(u"XLS_GetRow", {f.book, Text(u"Sheet1"), Num(1)});
        gets.push_back(ms(t0));
        auto* array = dynamic_cast<expr::AnyArray*>(read.get());
        if (!array || array->items().size() != size_t(kCells) || !array->items()[1] ||
            array->items()[1]->TextValue() != Num(1.5 + pass)->TextValue())
          return bench.SkipWithError("the row did not read back as written");
      }
      set_rounds.push_back(Median(sets));
      get_rounds.push_back(Median(gets));
      double floor_set = 0, floor_get = 0;
      if (!floor.Round(kCalls, &floor_set, &floor_get)) return bench.SkipWithError("the floor's Python failed");
      floor_set_rounds.push_back(floor_set);
      floor_get_rounds.push_back(floor_get);
    }
  }
  bench.counters["set_ms"] = Median(set_rounds);
  bench.counters["get_ms"] = Median(get_rounds);
  bench.counters["floor_set_ms"] = Median(floor_set_rounds);
  bench.counters["floor_get_ms"] = Median(floor_get_rounds);
  bench.counters["x_set"] = Median(set_rounds) / Median(floor_set_rounds);
  bench.counters["x_get"] = Median(get_rounds) / Median(floor_get_rounds);
}
BENCHMARK(BM_RowOf10Cells)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same calls on a new row every time, as a script that walks a sheet makes them: each goes
// to cells no call used before.
void BM_RowOf10CellsOnEveryRow(benchmark::State& bench) {
  constexpr int kCells = 10;
  RowFixture f;
  if (!f.book) return bench.SkipWithError("no spreadsheet module or office");
  int row = 0;
  for (auto _ : bench) {
    ++row;
    Call(u"XLS_SetRow", {f.book, Text(u"Sheet1"), Num(row), f.Row(row, kCells)});
    expr::ItemRef read = Call(u"XLS_GetRow", {f.book, Text(u"Sheet1"), Num(row)});
    auto* array = dynamic_cast<expr::AnyArray*>(read.get());
    if (!array || array->items().size() != size_t(kCells))
      return bench.SkipWithError("the row did not read back as written");
  }
  bench.counters["rows"] = double(row);
}
BENCHMARK(BM_RowOf10CellsOnEveryRow)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
}  // namespace runvex
