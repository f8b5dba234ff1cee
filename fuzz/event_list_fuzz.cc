// Event lists with nested bodies from arbitrary bytes: read, walk, describe, clone, write and
// read back. A copy equals its source; the written form reads back to as many events.
#include <cstddef>
#include <cstdint>

#include "events/event.h"
#include "events/walk.h"
#include "expr/expr_layer_test_util.h"
#include "expr/functions.h"
#include "expr/variables.h"
#include "fuzz_check.h"

using namespace runvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  expr::testing::ExprLayer layer;
  layer.functions().LoadModules();
  events::EventList list;
  events::ParseEventList(data, size, list);

  size_t walked = 0;
  for (events::EventWalk w(list); !w.done(); w.Next()) {
    events::Event* e = w.event();
    (void)e->Description();
    (void)e->TypeName();
    (void)e->DisplayName();
    (void)e->IsCondition();
    (void)events::StepNumberText(w.path());
    ++walked;
  }
  FUZZ_CHECK(walked >= list.size());

  events::EventList copy(list);
  FUZZ_CHECK(copy.size() == list.size());
  format::ChunkWriter w;
  events::WriteEventList(w, list);
  events::EventList again;
  events::ParseEventList(w.data(), w.size(), again);
  FUZZ_CHECK(again.size() == list.size());
  // Read back, the events need not equal the first ones nor write the same bytes: a condition
  // whose stored tree cannot be read keeps its body, but written without a tree it reads back
  // without it; and a stored collection literal compares by identity.
  for (size_t i = 0; i < list.size(); ++i) {
    FUZZ_CHECK(list.at(i)->Equals(*copy.at(i)));
  }
  return 0;
}
