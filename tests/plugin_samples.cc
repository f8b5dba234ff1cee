// Writes the action script that tests/plugin_test.sh plays with the sample plug-in beside the
// player: calls of the plug-in's functions, objects handed to it and back, its status text, a
// function that no module offers, and a long wait for the stop hotkey to land in.
//
//   plugin_samples DIR   writes DIR/plugin_root.rvs
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "events/action_events.h"
#include "events/event.h"
#include "events/flow_events.h"
#include "events/script_builder.h"
#include "expr/nodes.h"
#include "expr/values.h"
#include "format/chunk.h"

using namespace runvex;
using events::EventList;
using expr::ItemRef;
using format::Tag;

namespace {

using events::script_builder::Num;
using events::script_builder::Text;
using events::script_builder::Var;

// A call stored by name only: the player binds it when it reads the script, with the plug-in
// loaded (this program loads none).
ItemRef Fun(const char16_t* name, std::vector<ItemRef> args = {}) {
  return MakeRef<expr::ExprItem_Fun>(nullptr, name, std::move(args));
}

void Call(EventList& list, ItemRef call) {
  auto e = MakeRef<events::CallFunEvent>();
  e->CODE = std::move(call);
  list.Append(e);
}

// MessageBox(value): the value's text lands in the trace as a message_box record.
void Show(EventList& list, ItemRef value) { Call(list, Fun(u"MessageBox", {std::move(value)})); }

std::string RootScript() {
  EventList root;
  Show(root, Fun(u"Sample.Add", {Num(2), Num(3.5)}));
  Show(root, Fun(u"Sample.Greet", {Text(u"Runvex")}));

  auto set = MakeRef<events::SetVarEvent>();
  set->CODE = MakeRef<expr::ExprItem_SetVar>(Var(u"#list"), Fun(u"Array_Create"));
  root.Append(set);
  Call(root, Fun(u"Sample.Remember", {Var(u"#list")}));
  // Changed after the plug-in took it: the plug-in holds the same object, not a copy.
  Call(root, Fun(u"Array_Push", {Var(u"#list"), Num(7)}));
  Show(root, Fun(u"Sample.Same", {Var(u"#list")}));
  Show(root, Fun(u"Sample.Same", {Fun(u"Array_Create")}));
  Show(root, Fun(u"Array_GetSize", {Fun(u"Sample.Recall")}));

  Call(root, Fun(u"Sample.Status", {Text(u"Status from the plug-in")}));
  Show(root, Fun(u"Sample.Missing", {Num(1)}));

  auto wait = MakeRef<events::WaitEvent>();
  wait->WAIT = 5000;
  root.Append(wait);
  Show(root, Text(u"end of script"));

  format::ChunkWriter w;
  w.PutRaw(Tag("VKR"), "RVX", 3);
  w.PutInt(Tag("VER"), 51);
  events::WriteEventList(w, root);
  return w.bytes();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: plugin_samples DIR\n");
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/plugin_root.rvs";
  const std::string bytes = RootScript();
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "plugin_samples: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
