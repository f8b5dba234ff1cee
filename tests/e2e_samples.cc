// Writes the action scripts and pictures that the end-to-end tests pack onto runvex-sim, built
// with the event classes and written with their own writers.
//
//   e2e_samples DIR   writes DIR/<name>.rvs for every script, DIR/button.bmp and
//                     DIR/random-expected.txt
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/picture.h"
#include "desktop/random.h"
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

// Steps here wait 100 ms unless they say otherwise, so the runs stay short.
template <class T>
Ref<T> Add(EventList& list, int32_t dly = 100, std::u16string_view name = {}) {
  return AddStep<T>(list, dly, name);
}

void MsgBox(EventList& list, const char16_t* text, int32_t dly = 100) { Add<events::MsgBoxEvent>(list, dly)->MSG = text; }

// A message box from the built-in function: shows what an expression gives.
void Show(EventList& list, expr::ItemRef value) {
  Add<events::CallFunEvent>(list, 0)->CODE = Fun(u"MessageBox", {Fun(u"VariableToString", {std::move(value)})});
}

void SetVar(EventList& list, const char16_t* name, expr::ItemRef value) {
  Add<events::SetVarEvent>(list, 0)->CODE = MakeRef<expr::ExprItem_SetVar>(Var(name), std::move(value));
}

void MousePos(EventList& list, int32_t x, int32_t y, int32_t dly = 100) {
  auto e = Add<events::MousePosEvent>(list, dly);
  e->X = x;
  e->Y = y;
}

// A 24x16 button: a dark frame around a light face with a blue mark in the middle.
base::Bitmap Button(uint8_t mark_blue) {
  base::Bitmap b;
  b.width = 24;
  b.height = 16;
  b.bgra.resize(size_t(b.width) * b.height * 4);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      uint8_t* p = b.bgra.data() + 4 * (y * b.width + x);
      const bool frame = x == 0 || y == 0 || x == b.width - 1 || y == b.height - 1;
      const bool mark = x >= 9 && x <= 14 && y >= 6 && y <= 9;
      const uint8_t v = frame ? 40 : (mark ? 60 : 230);
      p[0] = mark ? mark_blue : v;
      p[1] = v;
      p[2] = v;
      p[3] = 255;
    }
  return b;
}

// --- The scripts ---

// Two left clicks one second apart: the run driver's tests count their mouse records.
EventList Clicks() {
  EventList l;
  Add<events::MouseClickEvent>(l, 1000, u"first click");
  Add<events::MouseClickEvent>(l, 1000, u"second click");
  return l;
}

// One click, then a two-second delay.
EventList SlowClick() {
  EventList l;
  Add<events::MouseClickEvent>(l, 2000);
  return l;
}

// The input, file and shell steps, each with a trace of its own.
EventList Steps() {
  EventList l;
  Add<events::MouseClickEvent>(l, 500, u"Press the button");
  MousePos(l, 100, 200);
  auto move = Add<events::MoveMouseEvent>(l);
  move->OFSX = 10;
  move->OFSY = 5;
  auto drag = Add<events::DragMouseEvent>(l);
  drag->OFSX = 3;
  drag->OFSY = 0;
  auto wheel = Add<events::MouseEvent>(l);
  wheel->EVT = events::MouseEvent::kScrollUp;
  wheel->SCRL = 120;
  auto dbl = Add<events::MouseClickEvent>(l);
  dbl->MBTN = 2;
  dbl->CLKT = 1;
  auto keys = Add<events::KeystrokeEvent>(l);
  keys->CTRL = 1;
  keys->NKEY = 1;
  keys->KEY[0] = 'S';
  auto typed = Add<events::InputTextEvent>(l);
  typed->TEXT = u"Hi";
  typed->PST = 0;
  auto pasted = Add<events::InputTextEvent>(l);
  pasted->TEXT = u"pasted \u20ac";
  pasted->PST = 1;
  Add<events::KeyDownEvent>(l)->KEY = 0x10;
  Add<events::KeyUpEvent>(l)->KEY = 0x10;
  auto rnd = Add<events::PosRandomEvent>(l);
  rnd->RGNL = 400;
  rnd->RGNT = 400;
  rnd->RGNR = 410;
  rnd->RGNB = 410;
  Add<events::OpenFileEvent>(l)->FILE = u"/tmp/report.txt";
  Add<events::OpenWebEvent>(l)->URL = u"https://example.org/";
  // A missing file in an existing folder is "not found"; a missing folder is another failure.
  auto copy = Add<events::CopyFileEvent>(l);
  copy->SRC = u"/proc/runvex-no-such-file";
  copy->DEST = u"/proc/runvex-target";
  Add<events::DelFileEvent>(l)->FILE = u"/nonexistent/runvex-file";
  auto exists = Add<events::IfFileExistEvent>(l);
  exists->FILE = u"/nonexistent/runvex-file";
  MsgBox(exists->body, u"the file exists");
  Add<events::EndIfEvent>(l);
  Add<events::CommentEvent>(l)->CMT = u"a note";
  auto off = Add<events::MsgBoxEvent>(l);
  off->MSG = u"disabled";
  off->DIS = 1;
  MsgBox(l, u"steps done");
  return l;
}

EventList Wait() {
  EventList l;
  Add<events::WaitEvent>(l, 0)->WAIT = 2500;
  MsgBox(l, u"waited", 0);
  return l;
}

EventList Conditions() {
  EventList l;
  SetVar(l, u"#n", Num(2));
  auto yes = Add<events::IfVarEvent>(l);
  yes->CODE = Op(expr::kOpEqual, Var(u"#n"), Num(2));
  MsgBox(yes->body, u"n is 2");
  auto yes_else = Add<events::ElseEvent>(l);
  MsgBox(yes_else->body, u"n is not 2");
  Add<events::EndIfEvent>(l);
  auto no = Add<events::IfVarEvent>(l);
  no->CODE = Op(expr::kOpEqual, Var(u"#n"), Num(3));
  MsgBox(no->body, u"n is 3");
  auto no_else = Add<events::ElseEvent>(l);
  MsgBox(no_else->body, u"n is not 3");
  Add<events::EndIfEvent>(l);
  return l;
}

EventList Loops() {
  EventList l;
  auto count = Add<events::ForLoopEvent>(l);
  count->LPTP = events::ForLoopEvent::kCount;
  count->TO = 3;
  Add<events::MouseClickEvent>(count->body, 0);
  Add<events::NextEvent>(l, 0);

  auto each = Add<events::ForLoopEvent>(l);
  each->LPTP = events::ForLoopEvent::kVarInclusive;
  each->VAR = u"i";
  each->VAL1 = Num(1);
  each->VAL2 = Num(3);
  Show(each->body, Var(u"$i"));
  Add<events::NextEvent>(l, 0);

  // An endless loop left by its exit step, and a continue that skips the rest of a pass.
  auto endless = Add<events::ForLoopEvent>(l);
  endless->LPTP = 2;
  auto add = Add<events::AddValueEvent>(endless->body, 0);
  add->CODE = MakeRef<expr::ExprItem_AddValue>(Var(u"#k"), Num(1));
  auto done = Add<events::IfVarEvent>(endless->body, 0);
  done->CODE = Op(expr::kOpGreaterEqual, Var(u"#k"), Num(4));
  Add<events::ExitForEvent>(done->body, 0);
  Add<events::EndIfEvent>(endless->body, 0);
  auto odd = Add<events::IfVarEvent>(endless->body, 0);
  odd->CODE = Op(expr::kOpEqual, Var(u"#k"), Num(2));
  Add<events::ContinueEvent>(odd->body, 0);
  Add<events::EndIfEvent>(endless->body, 0);
  Show(endless->body, Var(u"#k"));
  Add<events::NextEvent>(l, 0);
  MsgBox(l, u"loops done");
  return l;
}

// The root of the sub-script test: a local variable of its own, a call with two arguments.
EventList SubRoot() {
  EventList l;
  SetVar(l, u"$local", Text(u"root's"));
  auto play = Add<events::PlayScriptEvent>(l);
  play->FILE = u"greet.rvs";
  play->arguments.push_back(Text(u"Ann"));
  play->arguments.push_back(Op(expr::kOpAdd, Num(40), Num(2)));
  Show(l, Var(u"$local"));
  Show(l, Fun(u"GetScriptArgCount"));
  return l;
}

EventList Greet() {
  EventList l;
  Show(l, Var(u"$local"));  // nothing yet: the caller's local is not visible here
  SetVar(l, u"$local", Text(u"greet's"));
  Show(l, Fun(u"GetScriptArgCount"));
  Show(l, Fun(u"GetScriptArg", {Num(1)}));
  Show(l, Fun(u"GetScriptArg", {Num(2)}));
  Show(l, Var(u"$local"));
  return l;
}

EventList RandomRoot() {
  EventList l;
  auto random = Add<events::PlayRandomEvent>(l, 0);
  random->entries.push_back({u"a.rvs", 1, nullptr});
  random->entries.push_back({u"b.rvs", 3, nullptr});
  return l;
}

EventList ShowText(const char16_t* text) {
  EventList l;
  Add<events::CallFunEvent>(l, 0)->CODE = Fun(u"MessageBox", {Text(text)});
  return l;
}

Ref<events::SearchPicEvent> Search(EventList& l, uint8_t mark_blue, int32_t tout, const char16_t* unit) {
  auto s = Add<events::SearchPicEvent>(l);
  s->BMP = base::StoredPicture::FromBitmap(Button(mark_blue), 32);
  s->TOUT = tout;
  s->TUNT = unit;
  return s;
}

// Finds the button the scenario shows and clicks its centre.
EventList Picture() {
  EventList l;
  Search(l, 200, 10, u"sec");
  MsgBox(l, u"found");
  return l;
}

// Pictures that never appear: each time-out action in turn.
EventList PictureTimeouts() {
  EventList l;
  Search(l, 90, 500, u"ms")->TDO = u"continue";
  MsgBox(l, u"after continue");
  auto cond = Search(l, 90, 300, u"ms");
  cond->IF = 1;
  MsgBox(cond->body, u"absent picture found");
  auto otherwise = Add<events::ElseEvent>(l);
  MsgBox(otherwise->body, u"not found");
  Add<events::EndIfEvent>(l);
  Search(l, 90, 0, u"sec");  // default "stop tip": the run stops
  MsgBox(l, u"never shown");
  return l;
}

EventList Windows() {
  EventList l;
  auto appear = Add<events::WaitWindowEvent>(l);
  appear->TITL = u"Orders*";
  appear->TOUT = 5;
  auto absent = Add<events::WaitWindowEvent>(l);
  absent->TITL = u"Nothing*";
  absent->TOUT = 300;
  absent->TUNT = u"ms";
  auto gone = Add<events::WaitWindowEvent>(l);
  gone->TITL = u"Nothing*";
  gone->APPR = 0;
  Add<events::SwitchWindowEvent>(l)->TITL = u"Mail";
  Add<events::CloseWindowEvent>(l)->TITL = u"Orders*";
  Add<events::SwitchWindowEvent>(l)->TITL = u"Gone*";
  MsgBox(l, u"windows done");
  return l;
}

EventList Messages() {
  EventList l;
  MsgBox(l, u"Hello\r\nWorld");
  Add<events::CallFunEvent>(l, 0)->CODE = Fun(u"MessageBox", {Text(u"from a function")});
  return l;
}

EventList Shutdown() {
  EventList l;
  auto dialog = Add<events::ShutdownEvent>(l);
  dialog->DO = u"Reboot";
  dialog->TIP = 1;
  dialog->WAIT = 30;
  MsgBox(l, u"after cancel");
  auto logoff = Add<events::ShutdownEvent>(l);
  logoff->DO = u"Logoff";
  logoff->TIP = 0;
  MsgBox(l, u"never shown");
  return l;
}

// The current date-time as a text: the sim's clock read through the desktop's local time and
// shown through the C library's, so the two must agree.
EventList Clock() {
  EventList l;
  Show(l, Fun(u"GetCurrentDateTime"));
  return l;
}

// Passwords written in the clear: the step lines show them masked, while the variable gets the
// connection string as written. Without a server the connection function gives nothing at once.
EventList Secrets() {
  EventList l;
  Add<events::SetVarEvent>(l)->CODE = MakeRef<expr::ExprItem_SetVar>(Var(u"c"), Text(u"DSN=db;PWD=hunter2"));
  Add<events::SetVarEvent>(l)->CODE = MakeRef<expr::ExprItem_SetVar>(
      Var(u"h"), Fun(u"Database_ConnectSQL", {Text(u""), Text(u"db"), Text(u"sa"), Text(u"hunter2")}));
  Show(l, Fun(u"SubString", {Var(u"c"), Num(11), Num(7)}));
  return l;
}

// The entries the random test's root plays, one per repetition: the player seeds its generator
// with the scenario's start time, and nothing else in that run draws from it.
std::string RandomExpected(uint32_t seed, int repetitions) {
  desktop::SeedRandom(seed);
  std::string out;
  for (int i = 0; i < repetitions; ++i) out += desktop::Random32() % 4u < 1u ? "a\n" : "b\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: e2e_samples DIR\n");
    return 2;
  }
  // Function calls bind to the built-in library's names when they are made: a session holds it.
  player::Session session;
  const std::string dir = argv[1];
  const std::vector<NamedScript> scripts = {
      {"clicks", Clicks},
      {"slow-click", SlowClick},
      {"steps", Steps},
      {"wait", Wait},
      {"conditions", Conditions},
      {"loops", Loops},
      {"sub-root", SubRoot},
      {"greet", Greet},
      {"random-root", RandomRoot},
      {"a", [] { return ShowText(u"a"); }},
      {"b", [] { return ShowText(u"b"); }},
      {"picture", Picture},
      {"picture-timeouts", PictureTimeouts},
      {"windows", Windows},
      {"messages", Messages},
      {"shutdown", Shutdown},
      {"clock", Clock},
      {"secrets", Secrets},
  };
  bool ok = WriteScripts(dir, scripts);
  ok = WriteFileBytes(dir + "/button.bmp", base::BitmapToBmpBytes(Button(200), 32)) && ok;
  ok = WriteFileBytes(dir + "/random-expected.txt", RandomExpected(1767225600u, 20)) && ok;
  if (!ok) std::fprintf(stderr, "e2e_samples: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
