// Writes the demonstration player: a program file with a package appended that holds a root
// script and the sub-scripts it plays, all built with the event classes' own writers.
//
//   make_demo STUB OUT   copies STUB to OUT and appends the package
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "events/action_events.h"
#include "events/event.h"
#include "events/flow_events.h"
#include "events/input_events.h"
#include "expr/nodes.h"
#include "expr/values.h"
#include "format/chunk.h"
#include "format/package.h"
#include "format/picture.h"

using namespace runvex;
using events::EventList;
using format::Tag;

namespace {

template <class T>
Ref<T> Step(EventList& list) {
  Ref<T> e = MakeRef<T>();
  list.Append(e);
  return e;
}

expr::ItemRef Var(const char16_t* name) { return MakeRef<expr::ExprItem_Var>(name); }
expr::ItemRef Num(double v) { return MakeRef<expr::ExprItem_Num>(v); }
expr::ItemRef Text(const char16_t* t) { return MakeRef<expr::ExprItem_Text>(t); }
expr::ItemRef Op(int32_t code, expr::ItemRef l, expr::ItemRef r) {
  return MakeRef<expr::ExprItem_Operator2>(code, std::move(l), std::move(r));
}

// A 24x16 button-like picture: a dark frame around a light face with a mark in the middle.
format::Bitmap ButtonPicture() {
  format::Bitmap b;
  b.width = 24;
  b.height = 16;
  b.bits_per_pixel = 32;
  b.bgra.resize(size_t(b.width) * b.height * 4);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      uint8_t* p = b.bgra.data() + 4 * (y * b.width + x);
      bool frame = x == 0 || y == 0 || x == b.width - 1 || y == b.height - 1;
      bool mark = x >= 9 && x <= 14 && y >= 6 && y <= 9;
      uint8_t v = frame ? 40 : (mark ? 200 : 230);
      p[0] = mark ? 40 : v;
      p[1] = v;
      p[2] = v;
      p[3] = 255;
    }
  return b;
}

std::string ScriptBytes(const EventList& list) {
  format::ChunkWriter w;
  w.PutRaw(Tag("VKR"), "RVX", 3);
  w.PutInt(Tag("VER"), 51);
  events::WriteEventList(w, list);
  return w.bytes();
}

std::string RootScript() {
  EventList root;
  auto note = Step<events::CommentEvent>(root);
  note->CMT = u"Fill in the order form, then confirm";

  auto set = Step<events::SetVarEvent>(root);
  set->CODE = MakeRef<expr::ExprItem_SetVar>(Var(u"#orders"), Num(0));

  auto open = Step<events::OpenFileEvent>(root);
  open->FILE = u"/usr/bin/xterm";
  open->ADV = 1;
  open->PARA = u"-title Orders";

  auto wait_win = Step<events::WaitWindowEvent>(root);
  wait_win->TITL = u"Orders*";
  wait_win->TOUT = 20;

  auto loop = Step<events::ForLoopEvent>(root);
  loop->LPTP = events::ForLoopEvent::kCount;
  loop->TO = 3;
  loop->NAME = u"Three orders";
  {
    EventList& body = *loop->GetBody();
    auto pos = Step<events::MousePosEvent>(body);
    pos->X = 640;
    pos->Y = 360;
    auto click = Step<events::MouseClickEvent>(body);
    click->DLY = 250;
    auto type = Step<events::InputTextEvent>(body);
    type->TEXT = u"Order for R\u00f6sti \u20ac 12\r\nsecond line";
    type->PST = 0;
    auto add = Step<events::AddValueEvent>(body);
    add->CODE = MakeRef<expr::ExprItem_AddValue>(Var(u"#orders"), Num(1));
    auto keys = Step<events::KeystrokeEvent>(body);
    keys->CTRL = 1;
    keys->NKEY = 1;
    keys->KEY[0] = 'S';
  }
  Step<events::NextEvent>(root);

  auto search = Step<events::SearchPicEvent>(root);
  search->BMP = format::StoredPicture::FromBitmap(ButtonPicture(), 32);
  search->IF = 1;
  search->WHER = u"rg";
  search->RGNL = 100;
  search->RGNT = 200;
  search->RGNR = 900;
  search->RGNB = 700;
  {
    EventList& body = *search->GetBody();
    auto play = Step<events::PlayScriptEvent>(body);
    play->FILE = u"scripts/confirm.rvs";
    play->arguments.push_back(Var(u"#orders"));
    play->arguments.push_back(Text(u"done"));
  }
  Step<events::ElseEvent>(root);
  Step<events::EndIfEvent>(root);

  auto check = Step<events::IfVarEvent>(root);
  check->CODE = Op(expr::kOpGreaterEqual, Var(u"#orders"), Num(3));
  {
    EventList& body = *check->GetBody();
    auto msg = Step<events::MsgBoxEvent>(body);
    msg->MSG = u"All orders entered.\r\nThank you!";
  }
  Step<events::EndIfEvent>(root);

  auto random = Step<events::PlayRandomEvent>(root);
  random->entries.push_back({u"scripts/idle-a.rvs", 3, nullptr});
  random->entries.push_back({u"scripts/idle-b.rvs", 1, nullptr});

  auto delay = Step<events::WaitEvent>(root);
  delay->WAIT = 1500;
  delay->RAND = 1;
  return ScriptBytes(root);
}

std::string ConfirmScript() {
  EventList list;
  auto keys = Step<events::KeystrokeEvent>(list);
  keys->ALT = 1;
  keys->NKEY = 1;
  keys->KEY[0] = 115;  // F4
  auto close = Step<events::CloseWindowEvent>(list);
  close->TITL = u"Orders*";
  return ScriptBytes(list);
}

std::string IdleScript(int dx) {
  EventList list;
  auto move = Step<events::MoveMouseEvent>(list);
  move->OFSX = dx;
  move->OFSY = -dx;
  auto wait = Step<events::WaitEvent>(list);
  wait->WAIT = 300;
  return ScriptBytes(list);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_demo STUB OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "make_demo: cannot open %s\n", argv[1]);
    return 1;
  }
  std::string stub((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  format::PackageWriter pkg;
  pkg.SetRootName(u"orders.rvs");
  pkg.SetInt(Tag("REP"), 2);
  pkg.SetInt(Tag("HKSK"), 123);  // F12
  pkg.SetRootScript(RootScript());
  pkg.AddScript(u"scripts/confirm.rvs", ConfirmScript());
  pkg.AddScript(u"scripts/idle-a.rvs", IdleScript(15));
  pkg.AddScript(u"scripts/idle-b.rvs", IdleScript(-15));

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  std::string package = pkg.Build();
  out.write(stub.data(), static_cast<std::streamsize>(stub.size()));
  out.write(package.data(), static_cast<std::streamsize>(package.size()));
  if (!out) {
    std::fprintf(stderr, "make_demo: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
