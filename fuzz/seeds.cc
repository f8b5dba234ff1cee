// Writes the seed inputs of the fuzz targets, one folder per target.
//   runvex_fuzz_seeds small DIR    small, varied seeds (the committed corpora under fuzz/corpus)
//   runvex_fuzz_seeds hostile DIR  large hostile inputs: nesting a million deep, lengths past the
//                                  end, huge counts; made at test time rather than committed
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/picture.h"
#include "base/vobj.h"
#include "events/action_events.h"
#include "events/event.h"
#include "events/flow_events.h"
#include "events/input_events.h"
#include "expr/expr_layer_test_util.h"
#include "expr/item.h"
#include "format/chunk.h"
#include "format/package.h"
#include "format/script_bytes.h"

namespace {

using namespace runvex;
namespace sb = format::script_bytes;
using format::Tag;

// Starts true and is only ever cleared, by Write. One seed that cannot be written does not stop
// the others, but main then returns 1, so a script that runs the tool still sees the failure.
bool ok = true;

// Every seed goes through here and ends up as DIR/target/name. The target string is the name of
// the fuzz target whose input format the bytes follow, and writing the same name twice for one
// target overwrites the first seed.
void Write(const std::filesystem::path& dir, const std::string& target, const std::string& name,
           const std::string& bytes) {
  // Folders that exist already are accepted, so the first seed for a target makes its folder and
  // later ones reuse it. A real failure throws instead of setting ok.
  std::filesystem::create_directories(dir / target);
  // Binary mode keeps the bytes exact: seeds hold lengths and nested chunks, and a translated
  // newline would shift everything after it.
  std::ofstream out(dir / target / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file that could not be opened is caught here too, since its stream is already in the failed
  // state and the write leaves it there.
  if (!out) {
    std::fprintf(stderr, "cannot write %s/%s\n", target.c_str(), name.c_str());
    ok = false;
  }
}

// Builds a bare eight-byte chunk header, tag first and then length, with no body. The length is
// taken on trust, which is the point: damaged seeds claim more than follows, and the deep trees
// announce bodies that are appended later.
std::string Header(uint32_t tag, uint32_t length) {
  std::string h(8, '\0');
  format::WriteU32(reinterpret_cast<uint8_t*>(h.data()), tag);
  format::WriteU32(reinterpret_cast<uint8_t*>(h.data()) + 4, length);
  return h;
}

// Stored expression trees.
std::string Num(double v) {
  format::ChunkWriter w;
  w.PutInt(Tag("TYPE"), 257);
  w.PutDouble(Tag("NUM"), v);
  return w.bytes();
}
// This and the helpers below return stored bytes, not items, so trees nest by passing one helper's
// result to another: Op(43, Num(1), Num(2)) holds two complete Num trees as its operands.
std::string Text(std::u16string_view t) { return sb::IntField(Tag("TYPE"), 258) + sb::TextField(Tag("TEXT"), t); }
std::string Var(std::u16string_view name) { return sb::IntField(Tag("TYPE"), 256) + sb::TextField(Tag("VAR"), name); }
// Each operand is wrapped whole in its own chunk, so every level copies all the bytes below it.
// That is fine for small trees, but the million-deep ones in Hostile are built from headers
// instead.
std::string Op(int32_t code, const std::string& l, const std::string& r) {
  return sb::IntField(Tag("TYPE"), code) + sb::RawField(Tag("OPR1"), l) + sb::RawField(Tag("OPR2"), r);
}
std::string Fun(std::u16string_view name, const std::vector<std::string>& args) {
  std::string out = sb::IntField(Tag("TYPE"), 2049) + sb::TextField(Tag("FUN"), name);
  // Arguments get consecutive tags from kArgTagBase, so the position in the vector is the
  // argument's number. With two arguments the tags are base + 0 and base + 1.
  for (size_t i = 0; i < args.size(); ++i) out += sb::RawField(format::kArgTagBase + static_cast<uint32_t>(i), args[i]);
  return out;
}
// The variable is stored as a complete Var tree inside the VAR field, not as a bare name. An empty
// value leaves the VAL field out altogether, which is what the removevar seed needs.
std::string Statement(int32_t kind, std::u16string_view var, const std::string& value) {
  return sb::IntField(Tag("TYPE"), kind) + sb::RawField(Tag("VAR"), Var(var)) +
         (value.empty() ? std::string() : sb::RawField(Tag("VAL"), value));
}

// Gives a whole file for package_fuzz, which looks for the marker itself. The literal is split
// after \x7F because a hex escape takes every hex digit that follows, and the E of ELF is one.
std::string Player(const format::PackageWriter& w) { return std::string("\x7F" "ELF stub", 8) + w.Build(); }

// --- Whole packages for play_fuzz (the bytes after the marker), their steps written by the
// event classes' own writers ---

expr::ItemRef Tree(const std::string& stored) {
  // The event classes hold parsed trees, so stored bytes are read into items here and written out
  // again by the event's own writer. Bytes that cannot be read give a null item.
  return expr::ReadExprItem(reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
}

// Steps of one list; every step's delay is given (the default of one second would let a run of
// ten virtual seconds play only a handful).
class Steps {
 public:
  // The step is appended before the caller fills in its fields: Add<WaitEvent>()->WAIT = 300
  // changes a step that is already in the list. This works because the list and the returned
  // reference share one object.
  template <class T>
  Ref<T> Add(int32_t dly = 0) {
    Ref<T> e = MakeRef<T>();
    e->DLY = dly;
    list_.Append(e);
    return e;
  }
  // For steps whose whole content is one stored expression or statement in CODE. The event class
  // has to match what is stored, for instance SetVarEvent with a 2050 statement and AddValueEvent
  // with a 2051 one.
  template <class T>
  Ref<T> Code(const std::string& stored, int32_t dly = 0) {
    Ref<T> e = Add<T>(dly);
    e->CODE = Tree(stored);
    return e;
  }
  events::EventList& list() { return list_; }
  // Lays out a script as a flat run of chunks: the VKR byte, the version, then the events. Nothing
  // encloses them, so more event chunks can simply be appended to a script's bytes, as the deep
  // script in Hostile does.
  std::string Script() const {
    format::ChunkWriter w;
    w.PutRaw(Tag("VKR"), "\x01", 1);
    // The newer_sub seed stores 52, one above this, to get a script of a later version. If this
    // number is raised, that seed has to move with it.
    w.PutInt(Tag("VER"), 51);
    events::WriteEventList(w, list_);
    return w.bytes();
  }

 private:
  events::EventList list_;
};

// A count loop over the body the callback fills, with its closing Next.
template <class Fill>
void Loop(Steps& s, int32_t kind, Fill fill) {
  // Each kind takes its settings from different fields: kCount from TO, kWhile from CODE,
  // kVarInclusive from VAR, VAL1 and VAL2, kTime from TIME. The callback therefore gets the loop
  // event as well as its body.
  auto loop = s.Add<events::ForLoopEvent>();
  loop->LPTP = kind;
  Steps body;
  fill(*loop, body);
  // The body is complete before it is assigned. The Next step then goes into the outer list beside
  // the loop, not into the body, because blocks are closed by a sibling step.
  loop->body = body.list();
  s.Add<events::NextEvent>();
}

// The colour's lowest byte is stored first, so the order is blue, green, red, alpha. 0xFF00FF00
// becomes 00 FF 00 FF, opaque green, and 0xFF0000FF becomes opaque blue. A side of 4 gives 4 * 4 *
// 4 = 64 bytes.
base::StoredPicture SolidPicture(int32_t side, uint32_t bgra) {
  base::Bitmap b;
  b.width = side;
  b.height = side;
  for (int32_t i = 0; i < side * side; ++i)
    for (int k = 0; k < 4; ++k) b.bgra.push_back(uint8_t(bgra >> (8 * k)));
  return base::StoredPicture::FromBitmap(b, 32);
}

// The play_fuzz target puts its own program stub and marker in front of the input, so its seeds
// hold the container alone. A result of Player would not fit there.
std::string Container(const format::PackageWriter& w) { return w.BuildContainer(); }

// REP is written only when it differs from 1, so most play seeds also exercise a package without
// that field. Callers may set more fields on the returned writer before building it.
format::PackageWriter Package(const Steps& root, int32_t rep = 1) {
  format::PackageWriter w;
  w.SetRootName(u"main.rvs");
  w.SetRootScript(root.Script());
  if (rep != 1) w.SetInt(Tag("REP"), rep);
  return w;
}

// Each block builds one seed from a fresh Steps. A run gets ten virtual seconds and 20,000 clock
// reads in play_fuzz, so steps that wait long belong near the end of a seed, or what follows them
// is not played.
void PlaySeeds(const std::filesystem::path& dir) {
  const std::string t = "play_fuzz";
  {  // Loops of every kind, conditions, jumps.
    Steps s;
    // The package is played twice, so $i is set to 0 here to give both repetitions the same start.
    s.Code<events::SetVarEvent>(Statement(2050, u"$i", Num(0)));
    // Three passes add 1 each and leave $i at 3. Continue comes last, after the addition and the
    // click, so both are still played on every pass.
    Loop(s, events::ForLoopEvent::kCount, [](events::ForLoopEvent& l, Steps& b) {
      l.TO = 3;
      b.Code<events::AddValueEvent>(Statement(2051, u"$i", Num(1)));
      b.Add<events::MouseClickEvent>();
      b.Add<events::ContinueEvent>();
    });
    Loop(s, events::ForLoopEvent::kWhile, [](events::ForLoopEvent& l, Steps& b) {
      l.CODE = Tree(Op(60, Var(u"$i"), Num(10)));
      b.Code<events::SetVarEvent>(Statement(2050, u"$i", Op(43, Var(u"$i"), Num(1))));
      auto cond = b.Code<events::IfVarEvent>(Op(1024, Var(u"$i"), Num(8)));
      Steps then;
      then.Add<events::ExitForEvent>();
      cond->body = then.list();
      // The condition, the Else and the EndIf are three neighbours in the same list. Only the
      // steps inside each branch are nested, in the body of the step that opens it.
      auto other = b.Add<events::ElseEvent>();
      Steps otherwise;
      otherwise.Add<events::CommentEvent>()->CMT = u"not yet";
      other->body = otherwise.list();
      b.Add<events::EndIfEvent>();
    });
    Loop(s, events::ForLoopEvent::kVarInclusive, [](events::ForLoopEvent& l, Steps& b) {
      l.VAR = u"$k";
      l.VAL1 = Tree(Num(1));
      l.VAL2 = Tree(Num(4));
      b.Code<events::CallFunEvent>(Fun(u"GetCurrentLoopIndex", {}));
    });
    // The wait is what moves virtual time forward, as the steps' own delays are zero. At 300 ms a
    // pass, two seconds are used up after about seven passes.
    Loop(s, events::ForLoopEvent::kTime, [](events::ForLoopEvent& l, Steps& b) {
      l.TIME = u"2 sec";
      b.Add<events::WaitEvent>()->WAIT = 300;
    });
    Write(dir, t, "loops", Container(Package(s, 2)));
  }
  {  // An endless zero-delay loop, played again and again for an hour: only the limit ends it.
    Steps s;
    Loop(s, 2, [](events::ForLoopEvent&, Steps& b) {
      b.Code<events::SetVarEvent>(Statement(2050, u"$n", Op(43, Var(u"$n"), Num(1))));
    });
    format::PackageWriter w = Package(s, -1);
    // 3,600,000 ms is the hour. Compared with the ten virtual seconds of a run it never comes into
    // play, and NOSK adds the case where the stop hotkey is switched off.
    w.SetInt64(Tag("RTM"), 3600000);
    w.SetInt(Tag("NOSK"), 1);
    Write(dir, t, "endless", Container(w));
  }
  {  // Sub-scripts with arguments, a random choice, a script that plays itself, script control.
    Steps s;
    auto play = s.Add<events::PlayScriptEvent>();
    play->FILE = u"sub\\one.rvs";
    // one.rvs asks for argument 2 and for the count. It gets two arguments from this step, while
    // the random choice below can also start it by a different route.
    play->arguments = {Tree(Num(1)), Tree(Text(u"two"))};
    auto random = s.Add<events::PlayRandomEvent>();
    random->entries = {{u"sub\\one.rvs", 1, nullptr}, {u"self.rvs", 2, nullptr}};
    s.Add<events::PlayScriptEvent>()->FILE = u"self.rvs";
    s.Add<events::PlayScriptEvent>()->FILE = u"control.rvs";
    Steps one;
    one.Code<events::SetVarEvent>(Statement(2050, u"$a", Fun(u"GetScriptArg", {Num(2)})));
    one.Code<events::CallFunEvent>(Fun(u"GetScriptArgCount", {}));
    Steps self;
    self.Code<events::AddValueEvent>(Statement(2051, u"$depth", Num(1)));
    // No condition guards this call, so the script goes one level deeper each time it is played.
    // $depth changes on every level, which keeps each level from being empty.
    self.Add<events::PlayScriptEvent>()->FILE = u"self.rvs";
    Steps control;
    control.Code<events::AddValueEvent>(Statement(2051, u"$resets", Num(1)));
    auto again = control.Code<events::IfVarEvent>(Op(60, Var(u"$resets"), Num(3)));
    Steps reset;
    reset.Add<events::ResetScriptEvent>();
    again->body = reset.list();
    control.Add<events::EndIfEvent>();
    control.Add<events::ExitScriptEvent>();
    control.Add<events::StopScriptEvent>();
    format::PackageWriter w = Package(s);
    // The names must match the FILE values above, because the sub-scripts are looked up in the
    // package by name.
    w.AddScript(u"sub\\one.rvs", one.Script());
    w.AddScript(u"self.rvs", self.Script());
    w.AddScript(u"control.rvs", control.Script());
    Write(dir, t, "sub_scripts", Container(w));
  }
  {  // Picture searches: one found at once (white on the white screen), one never found with a
     // long time-out and the parking search, alternatives, a region.
    Steps s;
    auto found = s.Add<events::SearchPicEvent>();
    found->BMP = SolidPicture(4, 0xFFFFFFFF);
    // With IF set, the search acts as a condition: it has a body and needs an EndIf after it in
    // the list. The two searches below leave IF alone and so have neither.
    found->IF = 1;
    Steps body;
    body.Code<events::CallFunEvent>(Fun(u"GetLastBmpRegionX", {}));
    found->body = body.list();
    s.Add<events::EndIfEvent>();
    auto missing = s.Add<events::SearchPicEvent>();
    missing->BMP = SolidPicture(3, 0xFF0000FF);
    missing->alternatives.push_back({SolidPicture(2, 0xFF00FF00), 80, u"green"});
    // One hour is 360 times the virtual time a run is given, so the run's limit arrives long
    // before this time-out does.
    missing->TOUT = 1;
    missing->TUNT = u"hour";
    missing->TDO = u"continue";
    auto region = s.Add<events::SearchPicEvent>();
    region->BMP = SolidPicture(5, 0xFFFFFFFF);
    region->WHER = u"rg";
    // The region runs from 10 to 40 both ways, well inside the 320 by 240 screen of the target,
    // and leaves room for the 5 by 5 picture.
    region->RGNL = 10;
    region->RGNT = 10;
    region->RGNR = 40;
    region->RGNB = 40;
    region->FDO = u"move";
    Write(dir, t, "picture_search", Container(Package(s)));
  }
  {  // Waits: plain, random, for a window that never comes, a countdown by function, and one of
     // the longest a step can store.
    Steps s;
    // The two plain waits and the Delay below come to 1500 + 900 + 2500 = 4900 ms, which leaves
    // part of the ten seconds for the window's time-out before the last wait begins.
    s.Add<events::WaitEvent>()->WAIT = 1500;
    auto random = s.Add<events::WaitEvent>();
    random->WAIT = 900;
    random->RAND = 1;
    auto window = s.Add<events::WaitWindowEvent>();
    window->TITL = u"Untitled - Note*";
    window->TOUT = 2;
    window->IF = 1;
    s.Add<events::EndIfEvent>();
    s.Code<events::CallFunEvent>(Fun(u"Delay", {Num(2500)}));
    // Adding this to any positive clock value overflows 64 bits, so it tests how the end of a wait
    // is worked out as well as whether the wait can be stopped.
    s.Add<events::WaitEvent>()->WAIT = INT64_MAX;
    Write(dir, t, "waits", Container(Package(s)));
  }
  {  // The longest countdown by function, stopped by the limit long before its end.
    Steps s;
    // As milliseconds this is almost 25 days, the largest value a signed 32-bit count can hold.
    s.Code<events::CallFunEvent>(Fun(u"Delay", {Num(2147483647)}));
    Write(dir, t, "delay_run_down", Container(Package(s)));
  }
  {  // Message, confirmation and input boxes, from steps and functions.
    Steps s;
    s.Add<events::MsgBoxEvent>(500)->MSG = u"Hello\r\nthere";
    // The function's answer is compared inside the condition itself, so the box opens while the
    // expression is being evaluated and not as a step of its own.
    auto asked = s.Code<events::IfVarEvent>(Op(1024, Fun(u"ConfirmBox", {Text(u"Go on?")}), Num(1)));
    Steps yes;
    yes.Code<events::CallFunEvent>(Fun(u"MessageBox", {Text(u"yes")}));
    asked->body = yes.list();
    s.Add<events::EndIfEvent>();
    s.Code<events::SetVarEvent>(Statement(2050, u"$name", Fun(u"InputBox", {Text(u"Name?"), Text(u"Zed")})));
    Write(dir, t, "message_boxes", Container(Package(s)));
  }
  {  // Log-off, shutdown and restart, with and without the countdown; the last counts down
     // from the longest time it can store.
    Steps s;
    auto reboot = s.Add<events::ShutdownEvent>();
    reboot->DO = u"Reboot";
    reboot->WAIT = 3;
    s.Add<events::ShutdownEvent>()->TIP = 0;
    auto logoff = s.Add<events::ShutdownEvent>();
    logoff->DO = u"Logoff";
    // TIP = 0 gives the form without a countdown. The target only counts the exits asked for, so
    // steps after a shutdown can still be reached.
    logoff->TIP = 0;
    s.Add<events::ShutdownEvent>()->WAIT = 2147483647;
    Write(dir, t, "shutdown", Container(Package(s)));
  }
  {  // Files: written, appended, read, copied, tested, found and deleted in the run's folder,
     // and a copy and a delete that reach outside it.
    Steps s;
    // The order matters: the file is written before it is appended to, read and copied, and b.txt
    // has to exist before the test whose body deletes it.
    s.Code<events::CallFunEvent>(Fun(u"SaveTextToFile", {Text(u"a.txt"), Text(u"first")}));
    s.Code<events::CallFunEvent>(Fun(u"AppendTextToFile", {Text(u"a.txt"), Text(u" second")}));
    s.Code<events::SetVarEvent>(Statement(2050, u"$text", Fun(u"LoadTextFile", {Text(u"a.txt")})));
    auto copy = s.Add<events::CopyFileEvent>();
    copy->SRC = u"a.txt";
    copy->DEST = u"b.txt";
    auto exists = s.Add<events::IfFileExistEvent>();
    exists->FILE = u"b.txt";
    Steps body;
    body.Add<events::DelFileEvent>()->FILE = u"b.txt";
    exists->body = body.list();
    s.Add<events::EndIfEvent>();
    s.Code<events::SetVarEvent>(Statement(2050, u"$f", Fun(u"CreateFileFinder", {Text(u"*.txt")})));
    s.Code<events::SetVarEvent>(Statement(2050, u"$next", Fun(u"FindNextFile", {Var(u"$f")})));
    auto out = s.Add<events::CopyFileEvent>();
    out->SRC = u"a.txt";
    // The target's desktop joins this to the sandbox folder and resolves the dots, which leads to
    // the parent folder, so the copy is refused with an access error and nothing is written.
    out->DEST = u"../play_fuzz_escape.txt";
    s.Code<events::CallFunEvent>(Fun(u"CopyFile", {Text(u"a.txt"), Text(u"/play_fuzz_escape.txt")}));
    s.Add<events::DelFileEvent>()->FILE = u"/nonexistent/play_fuzz.txt";
    // Starting in the sandbox, sub/.. cancels out and the second .. leaves the folder, so this
    // names a.txt in the parent. It shows that a path which begins harmlessly is judged by where
    // it ends.
    s.Code<events::CallFunEvent>(Fun(u"DeleteFile", {Text(u"sub/../../a.txt")}));
    auto device = s.Add<events::CopyFileEvent>();
    // Only the destination of a copy is checked against the sandbox, so this one reaches the sim's
    // own copy with a source that has no end.
    device->SRC = u"/dev/zero";
    device->DEST = u"zero.bin";
    s.Add<events::OpenFileEvent>()->FILE = u"a.txt";
    s.Add<events::OpenWebEvent>()->URL = u"http://example.invalid/";
    Write(dir, t, "files", Container(Package(s)));
  }
  {  // Input: keys, typed and pasted text, recorded input, drags far off the screen, moves.
    Steps s;
    auto keys = s.Add<events::KeystrokeEvent>();
    keys->CTRL = 1;
    // NKEY counts the entries of KEY that are filled in below, so the two must be changed
    // together.
    keys->NKEY = 2;
    keys->KEY[0] = 'A';
    keys->KEY[1] = 0x70;
    auto typed = s.Add<events::InputTextEvent>();
    // The last character lies outside the 16-bit range and is stored as a surrogate pair, so
    // typing it takes two UTF-16 units for one character.
    typed->TEXT = u"h\u00e9llo \U0001F600";
    typed->PST = 0;
    s.Add<events::InputTextEvent>()->TEXT = u"pasted";
    s.Add<events::KeyDownEvent>()->KEY = 0x10;
    s.Add<events::KeyUpEvent>()->KEY = 0x10;
    auto record = s.Add<events::PlayRecordEvent>();
    // The pause of 4,000,000,000 fits only an unsigned 32-bit delay; read as signed it would be
    // negative. Button and wheel records carry -1, -1 as their position.
    const events::InputRecord records[] = {
        {events::InputRecord::kMove, 100, 100, 0, 20},    {events::InputRecord::kPrimaryDown, -1, -1, 0, 5},
        {events::InputRecord::kPrimaryUp, -1, -1, 0, 5},  {events::InputRecord::kWheel, -1, -1, 120, 5},
        {events::InputRecord::kKeyDown, 0x41, 0, 0, 5},   {events::InputRecord::kKeyUp, 0x41, 0, 0, 5},
        {events::InputRecord::kPause, 0, 0, 0, 4000000000u}};
    for (const events::InputRecord& r : records) {
      // A record is three 32-bit words: kind with x in the upper half, y with the wheel in the
      // upper half, then the delay. The casts to uint16_t stop a negative value from spreading: y
      // = -1 with wheel 0 gives 0x0000FFFF, where plain sign extension would overwrite the wheel
      // with ones.
      uint8_t b[events::InputRecord::kSize];
      format::WriteU32(b, r.kind | (uint32_t(uint16_t(r.x)) << 16));
      format::WriteU32(b + 4, uint16_t(r.y) | (uint32_t(uint16_t(r.wheel)) << 16));
      format::WriteU32(b + 8, r.delay);
      record->REC.insert(record->REC.end(), b, b + sizeof b);
    }
    record->REL = 1;
    record->SPD = 1;
    auto drag = s.Add<events::DragMouseEvent>();
    // Close to the largest 32-bit value, so doubling it or adding a similar offset no longer fits.
    drag->OFSX = 2000000000;
    drag->OFSY = -7;
    auto move = s.Add<events::MoveMouseEvent>();
    move->OFSX = -50;
    move->OFSY = 30;
    auto pos = s.Add<events::MousePosEvent>();
    // Both coordinates lie off the 320 by 240 screen, one past its far edge and one before its
    // near edge.
    pos->X = 5000;
    pos->Y = -5;
    auto random = s.Add<events::PosRandomEvent>();
    random->RGNR = 100;
    random->RGNB = 100;
    auto wheel = s.Add<events::MouseEvent>();
    wheel->EVT = events::MouseEvent::kScrollDown;
    s.Add<events::MouseClickEvent>()->CLKT = 1;
    s.Code<events::CallFunEvent>(Fun(u"MouseRelativeDrag", {Num(-3000), Num(40)}));
    auto close = s.Add<events::CloseWindowEvent>();
    close->TITL = u"*";
    s.Add<events::SwitchWindowEvent>()->TITL = u"Calc*";
    Write(dir, t, "input", Container(Package(s)));
  }
  {  // Collections that hold themselves, sorted, printed and indexed out of range.
    Steps s;
    s.Code<events::SetVarEvent>(Statement(2050, u"$a", Fun(u"Array_Create", {})));
    // The array becomes its own first element. From here on, anything that follows elements
    // without noticing the cycle, such as printing or sorting, would not end.
    s.Code<events::CallFunEvent>(Fun(u"Array_Push", {Var(u"$a"), Var(u"$a")}));
    s.Code<events::CallFunEvent>(Fun(u"Array_Push", {Var(u"$a"), Text(u"b")}));
    // The array has two elements at this point, so index 2147483647 here and index -1 in the next
    // step are both out of range, one on each side.
    s.Code<events::CallFunEvent>(Fun(u"Array_Insert", {Var(u"$a"), Num(2147483647), Num(3)}));
    s.Code<events::CallFunEvent>(Fun(u"Array_Set", {Var(u"$a"), Num(-1), Var(u"$a")}));
    s.Code<events::CallFunEvent>(Fun(u"Array_Sort", {Var(u"$a"), Num(1)}));
    s.Code<events::SetVarEvent>(Statement(2050, u"$t", Fun(u"VariableToString", {Var(u"$a")})));
    s.Code<events::SetVarEvent>(Statement(2050, u"$g", Fun(u"Array_Get", {Var(u"$a"), Num(0)})));
    s.Code<events::CallFunEvent>(Fun(u"Array_Remove", {Var(u"$a"), Num(0), Num(2147483647)}));
    s.Code<events::SetVarEvent>(Statement(2050, u"$n", Fun(u"NamedData_Create", {})));
    s.Code<events::CallFunEvent>(Fun(u"NamedData_Set", {Var(u"$n"), Text(u"me"), Var(u"$n")}));
    s.Code<events::CallFunEvent>(Fun(u"NamedData_Set", {Var(u"$n"), Text(u"list"), Var(u"$a")}));
    // This closes a second, longer cycle: $n already holds $a, and now $a holds $n. A check that
    // only looks for a collection directly inside itself would miss it.
    s.Code<events::CallFunEvent>(Fun(u"Array_Push", {Var(u"$a"), Var(u"$n")}));
    s.Code<events::SetVarEvent>(Statement(2050, u"$p", Fun(u"NamedData_Print", {Var(u"$n")})));
    s.Code<events::SetVarEvent>(Statement(2050, u"$q", Op(43, Var(u"$n"), Var(u"$a"))));
    s.Code<events::SetVarEvent>(Statement(2050, u"$c", Op(1024, Var(u"$a"), Var(u"$n"))));
    s.Code<events::CallFunEvent>(Fun(u"MessageBox", {Var(u"$a")}));
    Write(dir, t, "collections", Container(Package(s)));
  }
  {  // Texts that double every step, by `+` and by adding to the variable; text functions at
     // their edges.
    Steps s;
    s.Code<events::SetVarEvent>(Statement(2050, u"$s", Text(u"ab")));
    s.Code<events::SetVarEvent>(Statement(2050, u"$t", Text(u"cd")));
    Loop(s, events::ForLoopEvent::kCount, [](events::ForLoopEvent& l, Steps& b) {
      // Both texts start with two characters, and 18 doublings give 2 * 262,144 = 524,288. Each
      // further pass doubles the memory and the time of every step below.
      l.TO = 18;  // half a million characters (the hostile many_steps seed passes the limit)
      b.Code<events::SetVarEvent>(Statement(2050, u"$s", Op(43, Var(u"$s"), Var(u"$s"))));
      b.Code<events::AddValueEvent>(Statement(2051, u"$t", Var(u"$t")));
    });
    s.Code<events::SetVarEvent>(Statement(2050, u"$u", Fun(u"Uppercase", {Var(u"$t")})));
    s.Code<events::SetVarEvent>(Statement(2050, u"$i", Fun(u"FindSubString", {Var(u"$t"), Text(u"ba"), Num(-3)})));
    s.Code<events::SetVarEvent>(Statement(2050, u"$j", Fun(u"ReverseFindSubString", {Var(u"$t"), Text(u"dc")})));
    s.Code<events::SetVarEvent>(Statement(2050, u"$k", Fun(u"SubString", {Var(u"$t"), Num(-5), Num(2147483647)})));
    s.Code<events::SetVarEvent>(Statement(2050, u"$r", Fun(u"RandomString", {Num(16777217), Text(u"")})));
    // Combines a division by zero with brackets that are never closed.
    s.Code<events::SetVarEvent>(Statement(2050, u"$x", Fun(u"CalculateExpression", {Text(u"((2+3)*4)/0-(((1")})));
    // Ten z digits in base 36 come to 36^10 - 1, about 3.66 * 10^15. That is far past 32 bits but
    // below 2^53, so a double can still hold it exactly.
    s.Code<events::SetVarEvent>(Statement(2050, u"$y", Fun(u"StringToNumber", {Text(u"zzzzzzzzzz"), Num(36)})));
    s.Code<events::SetVarEvent>(Statement(2050, u"$z", Fun(u"StringToDateTime", {Text(u"99999-99-99 99:99:99")})));
    s.Code<events::SetVarEvent>(Statement(2050, u"$w", Fun(u"NumberToChar", {Num(-1)})));
    s.Code<events::SetVarEvent>(Statement(2050, u"$v", Fun(u"CharToNumber", {Text(u"")})));
    s.Code<events::CallFunEvent>(Fun(u"SetClipboardText", {Var(u"$s")}));
    auto typed = s.Add<events::InputTextEvent>();
    typed->TEXT = u"typed";
    Write(dir, t, "texts", Container(Package(s)));
  }
  {  // Many repetitions of a script that plays no step.
    Steps s;
    // With no steps there are no step delays to move virtual time on, so the repetition itself is
    // what has to notice a stop.
    Write(dir, t, "empty_root_counted", Container(Package(s, 2147483647)));
    format::PackageWriter timed = Package(s, -1);
    timed.SetInt64(Tag("RTM"), INT64_MAX);
    Write(dir, t, "empty_root_timed", Container(timed));
  }
}

void Small(const std::filesystem::path& dir) {
  // Every event class with its defaults, each written by its own class.
  std::vector<std::string> all;
  // Numbers without a class give null and are skipped, so gaps do no harm. An event type numbered
  // above 44 gets no seed until this bound is raised.
  for (int32_t type = 1; type <= 44; ++type) {
    events::EventRef e = events::CreateEvent(type);
    if (!e) continue;
    format::ChunkWriter w;
    events::WriteEventBody(w, *e);
    all.push_back(w.bytes());
    Write(dir, "event_list_fuzz", "type_" + std::to_string(type), sb::EventChunks({w.bytes()}));
  }
  // The same bodies in one list, so the readers also meet every type with neighbours before and
  // after it.
  Write(dir, "event_list_fuzz", "all_types", sb::EventChunks(all));

  // Used as a stored condition in the first block below, where it is placed in a CODE field
  // exactly as the event writers would place it.
  const std::string cond = Op(1024, Var(u"$x"), Num(3));
  const std::string blocks = sb::EventChunks({
      sb::Event(36, sb::RawField(Tag("CODE"), cond) + sb::Body({sb::Comment(u"then"), sb::Wait(10)})),
      sb::Event(6, sb::Body({sb::ForLoop(2, {sb::Comment(u"in loop"), sb::Event(11)})})),
      sb::Event(7),
      sb::Event(8, sb::IntField(Tag("LPTP"), 4) + sb::TextField(Tag("VAR"), u"$i") +
                       sb::RawField(Tag("VAL1"), Num(1)) + sb::RawField(Tag("VAL2"), Num(5)) +
                       sb::Body({sb::Event(33, sb::RawField(Tag("CODE"), Statement(2050, u"$y", Var(u"$i"))))})),
      sb::Event(9),
      sb::Event(23, sb::TextField(Tag("FILE"), u"sub.rvs") + sb::RawField(format::kArgTagBase, Num(1)) +
                        sb::RawField(format::kArgTagBase + 1, Text(u"two"))),
      sb::PlayRandom({{u"a.rvs", 1}, {u"b.rvs", 3}, {u"c.rvs", 0}}),
      sb::Event(29, sb::IntField(Tag("IF"), 1) + sb::TextField(Tag("TITL"), u"Note*") + sb::Body({sb::Comment(u"w")})),
      sb::Event(34, sb::RawField(Tag("CODE"), Fun(u"Missing.Fn", {Num(1), Var(u"$x")}))),
  });
  Write(dir, "event_list_fuzz", "blocks", blocks);
  // Read back from their written form these differ from what was first read (see the target).
  Write(dir, "event_list_fuzz", "condition_unreadable_tree",
        sb::EventChunks({sb::Event(36, sb::RawField(Tag("CODE"), sb::IntField(Tag("TYPE"), 0)) +
                                           sb::Body({sb::Comment(u"kept")}))}));
  Write(dir, "event_list_fuzz", "collection_literal",
        sb::EventChunks({sb::Event(33, sb::RawField(Tag("CODE"), sb::IntField(Tag("TYPE"), 2054)))}));

  // Chunk containers, sound and damaged.
  Write(dir, "chunk_walk_fuzz", "script", sb::Script({sb::Comment(u"a"), sb::Wait(5)}));
  // The target looks up the first chunk's own tag with all its getters, so A's four-byte body is
  // also asked for as a 64-bit number, a double and a text. B needs more than 32 bits, and D's
  // three bytes fit no number.
  Write(dir, "chunk_walk_fuzz", "values",
        sb::IntField(Tag("A"), -5) + sb::Int64Field(Tag("B"), 1LL << 40) + sb::TextField(Tag("C"), u"text") +
            sb::RawField(Tag("D"), "xyz"));
  // The empty chunk stands between two sound ones. The walk has to step over it by its header
  // alone to find TYPE, and a lookup may not return a chunk of length zero.
  Write(dir, "chunk_walk_fuzz", "zero_length", sb::IntField(Tag("A"), 1) + Header(Tag("Z"), 0) + sb::IntField(Tag("TYPE"), 2));
  // Three bytes follow a claimed length of 2,147,483,647. Adding that to a position before
  // comparing it could overflow, so the length must be checked against what is left.
  Write(dir, "chunk_walk_fuzz", "past_end", sb::IntField(Tag("A"), 1) + Header(Tag("B"), 0x7FFFFFFF) + "abc");
  // Read as a signed number this length is -2147483648. Taken at face value it would move the walk
  // backwards, while the target demands that each header lies after the last.
  Write(dir, "chunk_walk_fuzz", "negative", sb::IntField(Tag("A"), 1) + Header(Tag("B"), 0x80000000u) + "abcdefgh");

  // Expression trees.
  const std::pair<const char*, std::string> trees[] = {
      {"num", Num(2.5)},
      {"text", Text(u"hello")},
      {"bool", sb::IntField(Tag("TYPE"), 2052) + sb::IntField(Tag("BOOL"), 1)},
      {"datetime", sb::IntField(Tag("TYPE"), 259) + sb::IntField(Tag("TIME"), 1700000000)},
      {"var", Var(u"$count")},
      {"arith", Op(43, Op(42, Num(2), Num(3)), Op(47, Text(u"8"), Num(0)))},
      {"compare", Op(1027, Op(45, Var(u"$a"), Num(1)), Text(u"x"))},
      {"brackets", sb::IntField(Tag("TYPE"), 2048) + sb::RawField(Tag("SUB"), Op(60, Num(1), Num(2)))},
      {"fun", Fun(u"Plugin.Call", {Num(1), Text(u"a"), Var(u"$v")})},
      {"setvar", Statement(2050, u"$v", Op(43, Var(u"$v"), Num(1)))},
      {"addvalue", Statement(2051, u"$list", Text(u"item"))},
      {"removevar", Statement(2057, u"$v", "")},
      {"array", sb::IntField(Tag("TYPE"), 2053)},
      {"nameddata", sb::IntField(Tag("TYPE"), 2054)},
  };
  for (const auto& [name, bytes] : trees) Write(dir, "expr_tree_fuzz", name, bytes);

  // Whole files: players and bare scripts.
  format::PackageWriter player;
  player.SetRootName(u"main.rvs");
  player.SetInt(Tag("REP"), 3);
  player.SetInt(Tag("HKSK"), 120);
  player.SetInt64(Tag("RTM"), 60000);
  // One random entry names the packaged script in capitals, so the seed depends on how names are
  // compared as well as on whether they exist.
  player.SetRootScript(sb::Script({sb::Comment(u"start"), sb::ForLoop(2, {sb::PlayScript(u"sub\\one.rvs")}),
                                   sb::PlayRandom({{u"a", 1}, {u"SUB\\ONE.RVS", 2}})}));
  player.AddScript(u"sub\\one.rvs", sb::Script({sb::Wait(100), sb::PlayScript(u"a")}));
  // The script plays itself, so a description that followed every sub-script without remembering
  // where it had been would not end. It also calls a function no module provides.
  player.AddScript(u"a", sb::Script({sb::PlayScript(u"a"), sb::CallFunction(u"No.Such")}));
  Write(dir, "package_fuzz", "player", Player(player));
  format::PackageWriter missing;
  // Nothing named gone is packaged, so resolving the sub-script fails.
  missing.SetRootScript(sb::Script({sb::PlayScript(u"gone")}));
  Write(dir, "package_fuzz", "missing_sub", Player(missing));
  format::PackageWriter newer;
  newer.SetRootScript(sb::Script({sb::Comment(u"x")}));
  newer.AddScript(u"x", sb::Script({}, 52));
  Write(dir, "package_fuzz", "newer_sub", Player(newer));
  // No program bytes and no marker come first here: the input is the script itself, the other form
  // a file may take.
  Write(dir, "package_fuzz", "bare_script", sb::Script({sb::Wait(1), sb::ForLoop(1, {sb::Comment(u"c")})}));
  Write(dir, "package_fuzz", "text_script", "#text script\r\n");

  PlaySeeds(dir);

  // Source documents and expression texts (the examples' scripts are seeds of their own).
  const char* sources[][2] = {
      {"empty", "{}"},
      {"blocks", R"({"steps": [{"type": "IfVar", "condition": "$a > (1 + 2) * 3", "steps": [
          {"type": "ForLoop", "kind": 4, "variable": "$i", "from": "1", "to": "{(#n - 1)}", "steps": [
            {"type": "SetVar", "code": "Set $a = $a + 1"}]},
          {"type": "Next"}]}, {"type": "Else", "steps": [{"type": "Comment", "text": "no"}]},
        {"type": "EndIf", "disabled": true}]})"},
      {"fields", R"({"version": 40, "steps": [{"type": "SearchPic", "picture": "p.bmp", "if": 1,
        "alternatives": [{"picture": "q.bmp", "similarity": 80}], "steps": []},
        {"type": "Keystroke", "ctrl": true, "keys": [17, 83], "count": 5}, {"type": "Keystroke", "count": 20},
        {"type": "PlayRecord", "records": [[0, 10, -1, 0, 50]], "speed": "nan"},
        {"type": "PlayScript", "file": "s.rvs", "arguments": ["\"a\\r\\n\"", "Nothing", "[0x1F]"]},
        {"type": "PlayRandom", "scripts": [{"file": "a", "weight": 3}]},
        {"type": "Wait", "ms": 9223372036854775807}]})"},
      {"expression", R"(Call Tools.Run("x", 2024-01-31 08:00:00, {Set $a = 1}, $"odd name", -inf))"},
      {"bad_json", R"({"steps": [{"type": "Wait", "ms": 1.5e3}, ]})"},
  };
  for (const auto& [name, text] : sources) Write(dir, "script_source_fuzz", name, text);
}

void Hostile(const std::filesystem::path& dir) {
  // Deep enough that recursion cannot pass by luck: even 64 bytes of stack a level would need 64
  // MB. This applies to reading, walking, copying and freeing alike.
  constexpr size_t kDeep = 1000000;
  // Used where one item costs more bytes or more work than a nesting level. It is meant to expose
  // work that grows with the square of the count: 100,000 squared is ten thousand million.
  constexpr size_t kMany = 100000;

  // Bodies nested a million deep, in a list, in a script and in a packaged sub-script.
  const std::string deep_list = sb::NestedLoops(kDeep, sb::Comment(u"bottom"));
  Write(dir, "event_list_fuzz", "nested_million", deep_list);
  // The script without events supplies the leading fields, and the list is appended behind them at
  // the same level.
  const std::string deep_script = sb::Script({}) + deep_list;
  format::PackageWriter deep_player;
  deep_player.AddScript(u"deep", deep_script);
  deep_player.SetRootScript(sb::Script({sb::PlayScript(u"deep")}));
  Write(dir, "package_fuzz", "nested_million", Player(deep_player));
  Write(dir, "play_fuzz", "nested_million", deep_player.BuildContainer());

  // Huge counts: many events, many random entries, many arguments, many zero-length chunks.
  std::vector<std::string> flat(kMany, sb::Event(7));
  Write(dir, "event_list_fuzz", "many_events", sb::EventChunks(flat));
  std::vector<std::pair<std::u16string, int32_t>> entries;
  // Two of these weights already exceed a signed 32-bit sum, and all of them together come to
  // about 2.1 * 10^14, so a total needs 64 bits.
  for (size_t i = 0; i < kMany; ++i) entries.emplace_back(u"e", 0x7FFFFFFF);
  Write(dir, "event_list_fuzz", "many_entries", sb::EventChunks({sb::PlayRandom(entries)}));
  std::string args = sb::TextField(Tag("FILE"), u"s");
  const std::string one = Num(1);
  for (size_t i = 0; i < kMany; ++i) args += sb::RawField(format::kArgTagBase + static_cast<uint32_t>(i), one);
  Write(dir, "event_list_fuzz", "many_arguments", sb::EventChunks({sb::Event(23, args)}));
  std::string zeros = sb::IntField(Tag("A"), 1);
  // Each of these is only eight bytes long, so a walk must advance by the header even when the
  // length is zero, or it would stay on the same chunk.
  for (size_t i = 0; i < kMany; ++i) zeros += Header(format::kEventTagBase, 0);
  Write(dir, "chunk_walk_fuzz", "many_zero_length", zeros);
  Write(dir, "event_list_fuzz", "many_zero_length", zeros);

  // Lengths past the end at every level: the outer event, its 'SUB', a nested event.
  std::string past = sb::EventChunks({sb::Comment(u"kept")}) + Header(format::kEventTagBase + 1, 0x7FFFFFFF) +
                     sb::Event(8, Header(Tag("SUB"), 0x7FFFFFF0) + sb::EventChunks({sb::Event(7)}));
  Write(dir, "event_list_fuzz", "past_end", past);
  Write(dir, "package_fuzz", "past_end", std::string("exe", 3) + format::PackageWriter().Build() +
                                             Header(format::kScriptTagBase, 0x7FFFFFFF) + "RKV");

  // Trees a million deep: brackets, and a left-leaning operator chain; a call with many arguments.
  {
    const std::string leaf = Num(1);
    std::string tree;
    tree.reserve(kDeep * 20 + leaf.size());
    const std::string type = sb::IntField(Tag("TYPE"), 2048);
    // A level is 20 bytes: a 12-byte TYPE field and an 8-byte header, whose length covers all that
    // is still to come. For a depth of 3 the lengths would be 40, 20 and 0, each plus the leaf.
    // Writing from the outside in keeps this linear, where wrapping from the inside would copy up
    // to 20 MB at each level.
    for (size_t k = 0; k < kDeep; ++k) tree += type + Header(Tag("SUB"), static_cast<uint32_t>((kDeep - k - 1) * 20 + leaf.size()));
    tree += leaf;
    Write(dir, "expr_tree_fuzz", "brackets_million", tree);
    std::string chain;
    chain.reserve(kDeep * 20 + leaf.size());
    const std::string plus = sb::IntField(Tag("TYPE"), 43);
    // Uses the same arithmetic as the brackets. Only the first operand is stored at each level, so
    // these operators also lack their second one.
    for (size_t k = 0; k < kDeep; ++k) chain += plus + Header(Tag("OPR1"), static_cast<uint32_t>((kDeep - k - 1) * 20 + leaf.size()));
    chain += leaf;
    Write(dir, "expr_tree_fuzz", "operators_million", chain);
    std::vector<std::string> many(kMany, leaf);
    Write(dir, "expr_tree_fuzz", "many_arguments", Fun(u"Plugin.Call", many));
  }

  // A package whose scripts play each other in a chain, and one with very many names.
  {
    format::PackageWriter chain;
    chain.SetRootScript(sb::Script({sb::PlayScript(u"s0")}));
    for (size_t i = 0; i < kMany; ++i) {
      std::u16string name = u"s";
      for (char c : std::to_string(i)) name.push_back(static_cast<char16_t>(c));
      std::u16string next = u"s";
      for (char c : std::to_string(i + 1)) next.push_back(static_cast<char16_t>(c));
      // s0 plays s1 and so on up to s99999, which has no steps and ends the chain. Without that
      // case the last script would ask for s100000, which is not packaged.
      chain.AddScript(name, sb::Script(i + 1 < kMany ? std::vector<std::string>{sb::PlayScript(next)}
                                                      : std::vector<std::string>{}));
    }
    Write(dir, "package_fuzz", "chain", Player(chain));
    Write(dir, "play_fuzz", "chain", chain.BuildContainer());
  }
  {
    std::string names = sb::RawField(format::kScriptTagBase, sb::Script({sb::PlayScript(u"last")}));
    // Numbering starts at 1, as the root script uses number 0. The wanted name comes last, after
    // 99,999 equal ones, so a search from the front passes all of them, and no script body is
    // stored under its number.
    for (size_t i = 1; i <= kMany; ++i) names += sb::TextField(format::kEventTagBase + static_cast<uint32_t>(i), i == kMany ? u"last" : u"n");
    Write(dir, "package_fuzz", "many_names", std::string("exe", 3) + format::PackageWriter().Build() + names);
    Write(dir, "play_fuzz", "many_names", names);
  }
  // Source nested deep, as JSON, as bodies and as expression text, and very many steps.
  Write(dir, "script_source_fuzz", "json_million", std::string(kDeep, '['));
  {
    std::string open, close;
    for (size_t i = 0; i < kMany; ++i) {
      // Each level opens both an object and an array, so the 100,000 bodies are 200,000 levels of
      // JSON. All the closings are alike, which is why they can be collected in the same order.
      open += "{\"type\": \"Else\", \"steps\": [";
      close += "]}";
    }
    Write(dir, "script_source_fuzz", "nested_steps", "{\"steps\": [" + open + close + "]}");
  }
  Write(dir, "script_source_fuzz", "brackets_million", std::string(kDeep, '(') + "1" + std::string(kDeep, ')'));
  {
    std::string many = "{\"steps\": [";
    for (size_t i = 0; i < kMany; ++i) many += i ? ", {\"type\": \"Next\"}" : "{\"type\": \"Next\"}";
    Write(dir, "script_source_fuzz", "many_steps", many + "]}");
  }
  {
    // A root of very many zero-delay steps, each adding to a text that doubles: the run is cut
    // short by the time limit long before the steps run out.
    Steps root;
    root.Code<events::SetVarEvent>(Statement(2050, u"$s", Text(u"ab")));
    for (size_t i = 0; i < kMany; ++i)
      root.Code<events::SetVarEvent>(Statement(2050, u"$s", Op(43, Var(u"$s"), Var(u"$s"))));
    // A repeat count of -1 leaves the end to the target's limits. Its bound of 20,000 clock reads
    // alone is well below the 100,001 steps stored here.
    Write(dir, "play_fuzz", "many_steps", Package(root, -1).BuildContainer());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Both arguments are checked before anything is made, so a mistyped mode creates no folders. The
  // usage error returns 2, apart from the 1 that stands for seeds that could not be written.
  if (argc != 3 || (std::string(argv[1]) != "small" && std::string(argv[1]) != "hostile")) {
    std::fprintf(stderr, "usage: runvex_fuzz_seeds small|hostile DIR\n");
    return 2;
  }
  // Calls in the seeds' trees bind by name, as when a script is read: a registry must be there.
  expr::testing::ExprLayer layer;
  // The layer above must outlive this call, since trees are read and functions looked up
  // throughout the building of the seeds.
  if (std::string(argv[1]) == "small")
    Small(argv[2]);
  else
    Hostile(argv[2]);
  return ok ? 0 : 1;
}
