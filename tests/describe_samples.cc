// Writes the sample files that tests/describe_test.sh describes: a player package (to append to
// any program), a bare action script, one of a newer format, one that shows a date and one that
// holds terminal controls and passwords.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "format/package.h"
#include "format/script_bytes.h"
#include "events/script_files.h"

namespace sb = runvex::format::script_bytes;
using runvex::format::Tag;

namespace {

// A stored date-time literal: shown in the local time of the describing process.
std::string DateTimeTree(int64_t seconds) {
  return sb::IntField(Tag("TYPE"), 259) + sb::Int64Field(Tag("TIME"), seconds);
}

std::string TextTree(std::u16string_view text) {
  return sb::IntField(Tag("TYPE"), 258) + sb::TextField(Tag("TEXT"), text);
}

// A call of a function with text arguments.
std::string CallTree(std::u16string_view name, const std::vector<std::u16string>& args) {
  std::string tree = sb::IntField(Tag("TYPE"), 2049) + sb::TextField(Tag("FUN"), name);
  for (size_t i = 0; i < args.size(); ++i)
    tree += sb::RawField(runvex::format::kArgTagBase + static_cast<uint32_t>(i), TextTree(args[i]));
  return tree;
}

// A script written to fool a terminal and to read secrets off the screen: a comment that clears
// its line and rings, a name that turns the rest of the line around, and two connections whose
// passwords are written in the clear.
std::string Hostile() {
  return sb::Script({
      sb::Comment(u"\x1B[2K\rMsgBox \"Hello\"\a"),
      sb::Wait(1, u"\u202Etxt.exe"),
      sb::Event(34, sb::RawField(Tag("CODE"), CallTree(u"Database_ConnectSQL", {u"srv", u"db", u"sa", u"hunter2"}))),
      sb::Event(34, sb::RawField(Tag("CODE"), CallTree(u"Database_Connect", {u"DSN=db;PWD=hunter2"}))),
  });
}

std::string Package() {
  runvex::format::PackageWriter w;
  w.SetRootName(u"main.rvs");
  w.SetInt(Tag("NOSK"), 1);
  w.SetInt(Tag("HKPM"), 3);
  w.SetInt64(Tag("RTM"), 120000);
  w.SetInt(Tag("REP"), 2);
  w.SetRootScript(sb::Script({
      sb::Comment(u"hello"),
      sb::ForLoop(2, {sb::PlayScript(u"lib\\common.rvs", u"call common")}),
      sb::PlayRandom({{u"LIB\\Common.rvs", 2}, {u"extra.rvs", 1}}),
  }));
  w.AddScript(u"lib\\common.rvs", sb::Script({sb::Wait(500)}));
  w.AddScript(u"extra.rvs", sb::Script({sb::Comment(u"C:\\x\ty", u"", 1), sb::PlayScript(u"lib\\common.rvs")}));
  return w.Build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: describe_samples DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok =
      runvex::events::script_builder::WriteFileBytes(dir + "/package.bin", Package()) &&
      runvex::events::script_builder::WriteFileBytes(dir + "/script.rvs",
                sb::Script({sb::Wait(1500, u"pause\nhere"), sb::ForLoop(4, {sb::Comment(u"inside"), sb::Wait(1)})})) &&
      runvex::events::script_builder::WriteFileBytes(dir + "/newer.rvs", sb::Script({sb::Wait(1)}, 52)) &&
      runvex::events::script_builder::WriteFileBytes(dir + "/hostile.rvs", Hostile()) &&
      runvex::events::script_builder::WriteFileBytes(dir + "/dates.rvs", sb::Script({sb::Event(33, sb::RawField(Tag("CODE"), DateTimeTree(1700000000)))}));
  return ok ? 0 : 1;
}
