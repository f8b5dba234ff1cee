// The interpreter's step rate: a zero-delay count loop whose body is one assignment
// ($i = $i + 1), played on the sim desktop with the progress window up, as in a real run, and
// on the X desktop beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "events/action_events.h"
#include "events/flow_events.h"
#include "expr/functions.h"
#include "expr/nodes.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_desktop.h"
#include "player/interpreter.h"
#include "player/progress_window.h"
#include "player/session.h"
#include "run/run_state.h"

namespace runvex {
namespace {

template <class T>
Ref<T> ZeroDelay() {
  Ref<T> e = MakeRef<T>();
  e->DLY = 0;
  return e;
}

// For 1 to `passes`: Set $i = $i + 1; Next. Every pass runs the loop test, the assignment and
// the Next; the last test ends the loop.
struct CountLoop {
  events::EventList script;
  int64_t steps = 0;
  explicit CountLoop(int32_t passes) {
    auto set = ZeroDelay<events::SetVarEvent>();
    set->CODE = MakeRef<expr::ExprItem_SetVar>(
        MakeRef<expr::ExprItem_Var>(u"i"),
        MakeRef<expr::ExprItem_Operator2>(expr::kOpAdd, MakeRef<expr::ExprItem_Var>(u"i"),
                                          MakeRef<expr::ExprItem_Num>(1)));
    auto loop = ZeroDelay<events::ForLoopEvent>();
    loop->LPTP = events::ForLoopEvent::kCount;
    loop->TO = passes;
    loop->body.Append(set);
    script.Append(loop);
    script.Append(ZeroDelay<events::NextEvent>());
    steps = int64_t(passes) * 3 + 1;
  }
};

// The loop played once on `desktop` with the progress window up, as in a real run: seconds.
double PlayOnce(platform::Desktop& desktop, const CountLoop& loop) {
  player::Session session(player::SessionParts{&desktop, {}, {}});
  player::CZelProgDlg progress{player::ProgressSettings{}};
  progress.Create();
  progress.ShowIfWanted();
  const auto t0 = std::chrono::steady_clock::now();
  player::Play(loop.script, nullptr, 1);
  const auto t1 = std::chrono::steady_clock::now();
  progress.Destroy();
  return std::chrono::duration<double>(t1 - t0).count();
}

void BM_ZeroDelayCountLoop(benchmark::State& bench) {
  const CountLoop loop(int32_t(bench.range(0)));
  platform::sim::SimDesktop sim;
  player::Session session(player::SessionParts{&sim, {}, {}});
  player::CZelProgDlg progress{player::ProgressSettings{}};
  progress.Create();
  progress.ShowIfWanted();
  for (auto _ : bench) {
    player::Play(loop.script, nullptr, 1);
  }
  bench.SetItemsProcessed(bench.iterations() * loop.steps);
  progress.Destroy();
}
BENCHMARK(BM_ZeroDelayCountLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same loop on the X desktop (run under tests/x11/with_x.sh), beside the sim's rate in the
// same iterations: the counters steps_per_s and sim_steps_per_s, in millions.
void BM_ZeroDelayCountLoopX11(benchmark::State& bench) {
  const CountLoop loop(int32_t(bench.range(0)));
  std::unique_ptr<platform::x11::X11Desktop> x = platform::x11::X11Desktop::Open();
  if (!x) return bench.SkipWithError("no X display: run under tests/x11/with_x.sh");
  platform::sim::SimDesktop sim;
  double x_s = 0, sim_s = 0;
  for (auto _ : bench) {
    x_s += PlayOnce(*x, loop);
    sim_s += PlayOnce(sim, loop);
  }
  const double steps = double(bench.iterations() * loop.steps);
  bench.counters["steps_per_s"] = steps / x_s / 1e6;
  bench.counters["sim_steps_per_s"] = steps / sim_s / 1e6;
}
BENCHMARK(BM_ZeroDelayCountLoopX11)->Arg(4000000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace runvex
