// The interpreter's step rate: a zero-delay count loop whose body is one assignment
// ($i = $i + 1), played on the sim desktop with the progress window up, as in a real run.
#include <benchmark/benchmark.h>

#include <memory>

#include "events/action_events.h"
#include "events/flow_events.h"
#include "expr/functions.h"
#include "expr/nodes.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "platform/sim/sim_desktop.h"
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

void BM_ZeroDelayCountLoop(benchmark::State& bench) {
  const int32_t passes = int32_t(bench.range(0));
  platform::sim::SimDesktop sim;
  player::Session session(player::SessionParts{&sim, {}, {}});
  player::CZelProgDlg progress{player::ProgressSettings{}};
  progress.Create();
  progress.ShowIfWanted();

  // For 1 to `passes`: Set $i = $i + 1; Next.
  auto set = ZeroDelay<events::SetVarEvent>();
  set->CODE = MakeRef<expr::ExprItem_SetVar>(
      MakeRef<expr::ExprItem_Var>(u"i"),
      MakeRef<expr::ExprItem_Operator2>(expr::kOpAdd, MakeRef<expr::ExprItem_Var>(u"i"),
                                        MakeRef<expr::ExprItem_Num>(1)));
  auto loop = ZeroDelay<events::ForLoopEvent>();
  loop->LPTP = events::ForLoopEvent::kCount;
  loop->TO = passes;
  loop->body.Append(set);
  events::EventList script;
  script.Append(loop);
  script.Append(ZeroDelay<events::NextEvent>());

  // Every pass runs the loop test, the assignment and the Next; the last test ends the loop.
  const int64_t steps_per_play = int64_t(passes) * 3 + 1;
  for (auto _ : bench) {
    player::Play(script, nullptr, 1);
  }
  bench.SetItemsProcessed(bench.iterations() * steps_per_play);
  progress.Destroy();
}
BENCHMARK(BM_ZeroDelayCountLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace runvex
