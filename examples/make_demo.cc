// Writes the demonstration: two action scripts built with the event classes' own writers, the
// picture of the button the root script looks for, and a scenario for runvex-sim in which an
// order window opens and the button appears a little later.
//
//   make_demo DIR   writes DIR/orders.rvs, DIR/confirm.rvs, DIR/confirm-button.bmp and
//                   DIR/scenario.json
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/picture.h"
#include "events/action_events.h"
#include "events/event.h"
#include "events/flow_events.h"
#include "events/input_events.h"
#include "events/script_builder.h"
#include "events/script_files.h"
#include "expr/nodes.h"
#include "expr/values.h"
#include "player/session.h"

using namespace runvex;
using events::EventList;

namespace {

using namespace events::script_builder;

expr::ItemRef Add(expr::ItemRef l, expr::ItemRef r) { return Op(expr::kOpAdd, std::move(l), std::move(r)); }

// A 32x20 "Confirm" button: a dark frame, a light face and a green tick-like mark.
base::Bitmap ConfirmButton() {
  base::Bitmap b;
  b.width = 32;
  b.height = 20;
  b.bgra.resize(size_t(b.width) * b.height * 4);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      uint8_t* p = b.bgra.data() + 4 * (y * b.width + x);
      const bool frame = x == 0 || y == 0 || x == b.width - 1 || y == b.height - 1;
      const bool mark = (x >= 10 && x <= 21 && y >= 8 && y <= 11) || (x >= 18 && x <= 21 && y >= 4 && y <= 15);
      p[0] = frame ? 60 : (mark ? 40 : 235);
      p[1] = frame ? 60 : (mark ? 170 : 235);
      p[2] = frame ? 60 : (mark ? 40 : 235);
      p[3] = 255;
    }
  return b;
}

std::string OrdersScript() {
  EventList root;
  AddStep<events::CommentEvent>(root)->CMT = u"Enter two orders, confirm them, report";

  auto window = AddStep<events::WaitWindowEvent>(root, 500);
  window->TITL = u"Orders*";
  window->TOUT = 10;
  window->NAME = u"Wait for the order window";

  auto loop = AddStep<events::ForLoopEvent>(root, 200);
  loop->LPTP = events::ForLoopEvent::kCount;
  loop->TO = 2;
  loop->NAME = u"Two orders";
  {
    EventList& body = loop->body;
    auto pos = AddStep<events::MousePosEvent>(body, 200);
    pos->X = 640;
    pos->Y = 360;
    AddStep<events::MouseClickEvent>(body, 250)->NAME = u"Click the order field";
    auto type = AddStep<events::InputTextEvent>(body, 300);
    type->TEXT = u"Order for R\u00f6sti";
    type->PST = 0;
    AddStep<events::AddValueEvent>(body, 0)->CODE = MakeRef<expr::ExprItem_AddValue>(Var(u"#orders"), Num(1));
    auto save = AddStep<events::KeystrokeEvent>(body, 300);
    save->CTRL = 1;
    save->NKEY = 1;
    save->KEY[0] = 'S';
  }
  AddStep<events::NextEvent>(root, 0);

  auto search = AddStep<events::SearchPicEvent>(root, 500);
  search->NAME = u"Find and click Confirm";
  search->BMP = base::StoredPicture::FromBitmap(ConfirmButton(), 32);
  search->TOUT = 10;

  auto confirm = AddStep<events::PlayScriptEvent>(root, 300);
  confirm->FILE = u"confirm.rvs";
  confirm->arguments.push_back(Var(u"#orders"));

  AddStep<events::MsgBoxEvent>(root, 300)->MSG = u"All orders entered.\r\nThank you!";
  AddStep<events::WaitEvent>(root, 0)->WAIT = 1500;
  return ScriptFile(root);
}

// The sub-script: reports the number of orders it was given.
std::string ConfirmScript() {
  EventList list;
  auto count = Fun(u"VariableToString", {Fun(u"GetScriptArg", {Num(1)})});
  AddStep<events::CallFunEvent>(list, 300)->CODE =
      Fun(u"MessageBox", {Add(Add(Text(u"Confirmed "), count), Text(u" orders so far"))});
  return ScriptFile(list);
}

const char* kScenario = R"({
  "start_time": 1767258000,
  "cursor": [100, 100],
  "windows": [{"title": "Orders - Editor", "class": "Edit", "from": 1500}],
  "pictures": [{"bmp": "confirm-button.bmp", "x": 1400, "y": 820, "from": 5000}]
}
)";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo DIR\n");
    return 2;
  }
  // Function calls bind to the built-in library's names when they are made: a session holds it.
  player::Session session;
  const std::string dir = argv[1];
  const bool ok = WriteFileBytes(dir + "/orders.rvs", OrdersScript()) &&
                  WriteFileBytes(dir + "/confirm.rvs", ConfirmScript()) &&
                  WriteFileBytes(dir + "/confirm-button.bmp", base::BitmapToBmpBytes(ConfirmButton(), 32)) &&
                  WriteFileBytes(dir + "/scenario.json", kScenario);
  if (!ok) std::fprintf(stderr, "make_demo: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
