// The source form: scripts of every step class, the committed fuzz corpora and damaged pictures
// decoded and encoded back; mistakes in a source refused with their place; the JSON reader's
// positions.
#include "source/script_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "base/picture.h"
#include "base/text.h"
#include "events/action_events.h"
#include "events/flow_events.h"
#include "events/input_events.h"
#include "events/script_builder.h"
#include "events/step_types.h"
#include "expr/expr_layer_test_util.h"
#include "expr/nodes.h"
#include "expr/values.h"
#include "format/chunk.h"
#include "format/package.h"
#include "format/script_bytes.h"
#include "source/json.h"

namespace runvex::source {
namespace {

namespace fs = std::filesystem;
using namespace events;
using namespace events::script_builder;

// Views the string's bytes without copying them, so the pointer is good only while that string
// lives and stays unchanged.
const uint8_t* Data(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Equal bytes, or where they first differ (scripts are too long to print whole).
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  // If one string is the start of the other, the loop stops at the shorter length: "ab" against
  // "abc" reports lengths 2 and 3 and byte 2.
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return ::testing::AssertionFailure() << "lengths " << got.size() << " and " << want.size() << ", first difference at byte "
                                       << i;
}

// Shared helpers for the tests that go through binary scripts. RoundTrip() decodes and hands the
// result to Encode(), and EncodeError() runs Encode() on sources that must fail. Pictures live in
// a map from file name to bytes, so no test here writes a file.
class Source : public ::testing::Test {
 public:
  // Decodes the script, then encodes the source with the pictures decoding made.
  std::string RoundTrip(const std::string& script, std::string* document = nullptr) {
    std::string doc, error;
    std::vector<PictureFile> pictures;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value. After a failure the helper goes on, and the caller's byte comparison will
    // usually fail as well. The stem "s" is what makes the picture names "s-1.bmp", "s-2.bmp".
    EXPECT_TRUE(DecodeScript(Data(script), script.size(), "s", doc, pictures, error)) << error;
    std::map<std::u16string, std::vector<uint8_t>> files;
    // Decoding gives picture names in UTF-8 but the reader is asked for them in UTF-16, so the
    // keys are converted here; otherwise no lookup would match.
    for (auto& p : pictures) files[base::Utf8ToUtf16(p.name)] = p.bytes;
    std::string back;
    // The document is printed along with the error because the line and column in the message
    // point into it.
    EXPECT_TRUE(Encode(doc, files, back, error)) << error << "\n" << doc;
    if (document) *document = doc;
    return back;
  }
  static bool Encode(const std::string& doc, const std::map<std::u16string, std::vector<uint8_t>>& files,
                     std::string& script, std::string& error) {
    // Stands in for the disk. It holds the map by reference, which is enough because the reader is
    // used only for the call below. The text put in `why` turns up at the end of the encoder's
    // error, as the "none.bmp" case expects.
    PictureReader reader = [&files](const std::u16string& name, std::vector<uint8_t>& bytes, std::string& why) {
      auto it = files.find(name);
      if (it == files.end()) {
        why = "no such file";
        return false;
      }
      bytes = it->second;
      return true;
    };
    // The "t.json" given here is the file name that the expected messages in the mistake cases
    // start with.
    return EncodeScript(doc, "t.json", reader, script, error);
  }
  static std::string EncodeError(const std::string& doc) {
    // The output starts with a marker text, so the check below proves that a refused document
    // leaves the caller's script as it was. The picture map also holds "text.bmp", two bytes that
    // are no BMP, to tell an unreadable picture from a missing one.
    std::string script = "untouched", error;
    EXPECT_FALSE(Encode(doc, {{u"p.bmp", Picture()}, {u"text.bmp", {'h', 'i'}}}, script, error)) << doc;
    EXPECT_EQ(script, "untouched");
    return error;
  }
  // Makes a 3 by 2 BMP with every channel set to the shade: 3 * 2 * 4 = 24 bytes of pixels before
  // conversion to 24 bits. Equal shades give equal file bytes, which the test of shared picture
  // files depends on.
  static std::vector<uint8_t> Picture(uint8_t shade = 90) {
    base::Bitmap b;
    b.width = 3;
    b.height = 2;
    b.bgra.assign(size_t(b.width) * b.height * 4, shade);
    return base::BitmapToBmpBytes(b, 24);
  }
  static base::StoredPicture Stored(uint8_t shade) {
    auto bytes = Picture(shade);
    return base::StoredPicture::FromBytes(bytes.data(), bytes.size());
  }

  // A new fixture, and so a new layer, is made for each test; functions loaded into it by one test
  // are not carried to the next.
  expr::testing::ExprLayer layer_;
};

// One step of every class with each of its fields away from the default, and one as new.
EventList EveryClass() {
  EventList list;
  auto open = AddStep<OpenFileEvent>(list, 10, u"open");
  open->FILE = u"C:\\a.txt";
  open->ADV = 1;
  open->PARA = u"-x";
  open->STYL = u"max";
  auto search = AddStep<SearchPicEvent>(list, 0);
  search->BMP = Source::Stored(10);
  search->SML = 80;
  search->CMT = u"note";
  search->alternatives = {{Source::Stored(20), 70, u"alt one"}, {Source::Stored(10), 95, u""}};
  search->TOUT = 3;
  search->TUNT = u"minute";
  search->FDO = u"move";
  search->TDO = u"continue";
  search->IF = 1;
  search->ATM = 0;
  search->WHER = u"rg";
  search->RGNL = 1, search->RGNT = 2, search->RGNR = 30, search->RGNB = 40;
  AddStep<MouseClickEvent>(search->body)->MBTN = 2;
  AddStep<DragMouseEvent>(list)->OFSX = -5;
  AddStep<MoveMouseEvent>(list)->OFSY = 7;
  auto click = AddStep<MouseClickEvent>(list);
  click->MBTN = 1;
  click->CLKT = 1;
  AddStep<ElseEvent>(list);
  AddStep<CommentEvent>(AddStep<ElseEvent>(list)->body)->CMT = u"in else";
  AddStep<EndIfEvent>(list);
  auto loop = AddStep<ForLoopEvent>(list);
  loop->LPTP = ForLoopEvent::kVarExclusive;
  loop->TO = 9;
  loop->TIME = u"5 sec";
  loop->CODE = Op(expr::kOpLess, Var(u"$i"), Num(3));
  loop->VAR = u"$i";
  loop->VAL1 = Num(1);
  loop->VAL2 = MakeRef<expr::ExprItem_Brackets>(Op(expr::kOpAdd, Var(u"@n"), Num(0.1)));
  AddStep<ContinueEvent>(loop->body);
  AddStep<ExitForEvent>(loop->body);
  AddStep<NextEvent>(list);
  auto pos = AddStep<MousePosEvent>(list);
  pos->X = 640, pos->Y = -1;
  AddStep<MsgBoxEvent>(list)->MSG = u"two\r\nlines \"quoted\"";
  auto mouse = AddStep<MouseEvent>(list);
  mouse->EVT = MouseEvent::kScrollUp;
  mouse->SCRL = 3;
  auto keys = AddStep<KeystrokeEvent>(list);
  keys->CTRL = 1, keys->SHFT = 2, keys->ALT = 1, keys->WIN = 1;
  keys->NKEY = 2;
  keys->KEY[0] = 'S', keys->KEY[1] = 0x70;
  auto odd_keys = AddStep<KeystrokeEvent>(list);  // more codes counted than stored
  odd_keys->NKEY = 20;
  auto text = AddStep<InputTextEvent>(list);
  text->TEXT = u"R\u00f6sti \U0001F600 \xD800 lone";
  text->PST = 0;
  AddStep<KeyDownEvent>(list)->KEY = 17;
  AddStep<KeyUpEvent>(list)->KEY = 17;
  auto record = AddStep<PlayRecordEvent>(list);
  for (uint8_t b : {1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 50, 0, 0, 0, 7, 0, 10, 0, 20, 0, 0x88, 0xFF, 0, 0, 1, 0})
    record->REC.push_back(b);
  record->REL = 1;
  record->SPD = 1.0 / 3;
  auto shutdown = AddStep<ShutdownEvent>(list);
  shutdown->DO = u"Reboot", shutdown->TIP = 0, shutdown->WAIT = 5;
  auto play = AddStep<PlayScriptEvent>(list);
  play->FILE = u"sub.rvs";
  play->arguments = {Num(1), Text(u"a text longer than twenty characters"), Var(u"#k")};
  auto wait = AddStep<WaitEvent>(list);
  wait->WAIT = 5000000000;
  wait->RAND = 1;
  AddStep<CloseWindowEvent>(list)->TITL = u"Untitled*";
  AddStep<SwitchWindowEvent>(list)->TITL = u"Editor";
  auto ww = AddStep<WaitWindowEvent>(list);
  ww->APPR = 0, ww->TITL = u"Gone", ww->TOUT = 2, ww->TUNT = u"ms", ww->SWIT = 0, ww->IF = 1;
  AddStep<ResetScriptEvent>(ww->body);
  AddStep<ResetScriptEvent>(list);
  auto random = AddStep<PlayRandomEvent>(list);
  random->entries = {{u"a.rvs", 1, nullptr}, {u"b.rvs", 3, nullptr}, {u"c.rvs", 0, nullptr}};
  auto region = AddStep<PosRandomEvent>(list);
  region->RGNL = 5, region->RGNT = 6, region->RGNR = 50, region->RGNB = 60;
  AddStep<SetVarEvent>(list)->CODE = MakeRef<expr::ExprItem_SetVar>(Var(u"$a"), Op(expr::kOpMul, Num(2), Var(u"b")));
  AddStep<CallFunEvent>(list)->CODE = Fun(u"Some.Function", {Num(1), nullptr});
  AddStep<AddValueEvent>(list)->CODE = MakeRef<expr::ExprItem_AddValue>(Var(u"#n"), Text(u""));
  auto if_var = AddStep<IfVarEvent>(list);
  if_var->CODE = Op(expr::kOpNotEqual, MakeRef<expr::ExprItem_DateTime>(1706688000), MakeRef<expr::ExprItem_Bool>(true));
  AddStep<StopScriptEvent>(if_var->body);
  AddStep<OpenWebEvent>(list)->URL = u"https://example.org/";
  auto copy = AddStep<CopyFileEvent>(list);
  copy->SRC = u"a", copy->DEST = u"b";
  AddStep<DelFileEvent>(list)->FILE = u"x.tmp";
  auto exists = AddStep<IfFileExistEvent>(list);
  exists->FILE = u"x.tmp";
  AddStep<ExitScriptEvent>(exists->body);
  AddStep<StopScriptEvent>(list);
  AddStep<ExitScriptEvent>(list);
  AddStep<CommentEvent>(list)->CMT = u"the end";
  AddStep<RemoveVarEvent>(list)->CODE = MakeRef<expr::ExprItem_RemoveVar>(Var(u"$(a b)"));
  // And each class as new, disabled.
  for (const events::StepType* t : events::StepTypeTable()) {
    EventRef e = CreateEvent(t->id);
    e->DIS = 1;
    // A new one's empty rectangle reads back as 10 by 10: give it the rectangle it reads as.
    if (auto* p = dynamic_cast<PosRandomEvent*>(e.get())) p->RGNR = p->RGNB = 10;
    list.Append(e);
  }
  return list;
}

TEST_F(Source, EveryStepClassComesBackByteForByte) {
  const EventList list = EveryClass();
  std::set<int32_t> types;
  for (const auto& e : list.events()) types.insert(e->TYPE);
  for (const events::StepType* t : events::StepTypeTable()) EXPECT_TRUE(types.count(t->id)) << t->name;
  EXPECT_EQ(types.size(), 40u);

  const std::string script = ScriptFile(list);
  std::string document;
  EXPECT_TRUE(SameBytes(RoundTrip(script, &document), script)) << document;
  // Two pictures with the same bytes are one file; defaults are left out.
  EXPECT_NE(document.find("\"picture\": \"s-1.bmp\""), std::string::npos) << document;
  EXPECT_NE(document.find("\"picture\": \"s-2.bmp\""), std::string::npos);
  EXPECT_EQ(document.find("s-3.bmp"), std::string::npos);
  EXPECT_NE(document.find("\"count\": 20"), std::string::npos);
  EXPECT_NE(document.find("\"code\": \"Set $a = 2 * $\\\"b\\\"\""), std::string::npos);
}

TEST_F(Source, TypeNamesAreTheClassesOwn) {
  for (const events::StepType* t : events::StepTypeTable()) {
    EventRef e = CreateEvent(t->id);
    ASSERT_TRUE(e) << t->name;
    if (e->TypeName()) {
      EXPECT_EQ(base::Utf16ToUtf8(e->TypeName()), t->name);
    }
  }
}

TEST_F(Source, OlderVersionsKeepTheirVersion) {
  // Built chunk by chunk so that the version can be 40. The result is compared byte for byte, so
  // the encoder must write these chunks in the same order and must not raise the version to the
  // current one.
  format::ChunkWriter w;
  w.PutRaw(format::Tag("VKR"), "\x01", 1);
  w.PutInt(format::Tag("VER"), 40);
  EventList list;
  AddStep<WaitEvent>(list)->WAIT = 2;
  WriteEventList(w, list);
  std::string document;
  EXPECT_TRUE(SameBytes(RoundTrip(w.bytes(), &document), w.bytes()));
  EXPECT_NE(document.find("\"version\": 40"), std::string::npos);
}

// Every list of the committed corpora, as the loader reads it and writes it back: its source
// encodes to that same script.
TEST_F(Source, CorporaComeBackFieldForField) {
  // Function calls in expressions bind through the registry, so the modules are loaded before any
  // corpus script is read.
  layer_.functions().LoadModules();
  size_t checked = 0;
  for (const char* corpus : {"event_list_fuzz", "package_fuzz", "play_fuzz"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(RUNVEX_FUZZ_CORPUS) / corpus)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::vector<std::string> lists;
      std::string container = file;
      // A package may start some way into the file. Everything before it is cut off so that the
      // chunk walk begins at its first chunk; with no package found, the walk tries the whole
      // file.
      if (auto start = format::FindPackageStart(Data(file), file.size())) container = file.substr(*start);
      // Picks the chunks whose top tag byte marks a script, whatever the lower 24 bits are. A
      // damaged chunk can have a negative length, which is taken as 0, since a cast to size_t
      // would turn it into a huge size.
      for (auto c = format::FirstChunk(Data(container), container.size()); c;
           c = format::NextChunk(Data(container), container.size(), *c))
        if ((c->tag & 0xFF000000u) == format::kScriptTagBase)
          lists.emplace_back(reinterpret_cast<const char*>(c->body()), static_cast<size_t>(std::max(c->length, 0)));
      // With no script chunk found, the file itself is taken as one bare event list.
      if (lists.empty()) lists.push_back(file);
      for (const std::string& stored : lists) {
        SCOPED_TRACE(entry.path().filename().string());
        // The script as written from what is read, and read again: what the source must give.
        auto written = [](const std::string& bytes) {
          EventList read;
          ParseEventList(Data(bytes), bytes.size(), read);
          return ScriptFile(read);
        };
        // Fuzz input may be damaged, so its own bytes are no fair reference. Reading and writing
        // it twice gives a settled script, and that is what the source must reproduce.
        const std::string script = written(written(stored));
        ++checked;
        EXPECT_TRUE(SameBytes(RoundTrip(script), script));
      }
    }
  }
  // Keeps the test from passing without doing its work if the corpora are empty or hardly any
  // lists are found.
  EXPECT_GE(checked, 40u);
}

TEST_F(Source, MistakesAreRefusedWithTheirPlace) {
  struct Case {
    const char* document;
    const char* error;
  } cases[] = {
      {"{\"steps\": [\n  {\"type\": \"Wait\", \"ms\": 1.5}]}", "t.json:2:26: steps[0].ms: wanted a whole number"},
      {"{\"steps\": [{\"type\": \"Wait\",\n \"ms\": \"x\"}]}", "t.json:2:8: steps[0].ms: wanted a whole number"},
      {"{\"steps\": [\n\n   {\"type\": \"Waitt\"}]}", "t.json:3:13: steps[0].type: unknown step type 'Waitt'"},
      {"{\"steps\": [{\"type\": \"Wait\", \"mss\": 1}]}", "t.json:1:29: steps[0]: unknown field 'mss' of a Wait step"},
      {"{\"steps\": [{}]}", "t.json:1:12: steps[0]: the step has no \"type\""},
      {"{\"steps\": [{\"type\": \"Wait\",]}", "t.json:1:28: expected a key in quotes, found ']'"},
      {"{\"steps\": [{\"type\": \"IfVar\", \"steps\": [{\"type\": \"SetVar\", \"code\": \"Set $a = 1 +\"}]}]}",
       "t.json:1:80: steps[0].steps[0].code: expression: expected a value"},
      // The column counts characters, and escapes as written.
      {"{\"steps\": [{\"type\": \"SetVar\", \"code\": \"\\\"\\u00e9\\\" + + 1\"}]}",
       "t.json:1:53: steps[0].code: expression: expected a value, found '+'"},
      {"{\"steps\": [{\"type\": \"SearchPic\", \"picture\": \"none.bmp\"}]}",
       "t.json:1:45: steps[0].picture: cannot read the picture none.bmp: no such file"},
      {"{\"steps\": [{\"type\": \"SearchPic\", \"picture\": \"text.bmp\"}]}",
       "steps[0].picture: the picture text.bmp is not a BMP image this program reads: not a BMP file"},
      {"{\"steps\": [{\"type\": \"ForLoop\", \"from\": \"1\"}]}",
       "steps[0].from: the bounds of a loop belong to its \"variable\""},
      {"{\"steps\": [{\"type\": \"Keystroke\", \"ctrl\": 256}]}", "steps[0].ctrl: wanted a whole number from 0 to 255"},
      {"{\"steps\": [{\"type\": \"Keystroke\", \"keys\": [17, 83], \"count\": 1}]}",
       "t.json:1:61: steps[0].count: a keystroke with keys counts as many as it has, up to 15"},
      {"{\"steps\": [{\"type\": \"Keystroke\", \"keys\": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]}]}",
       "steps[0].keys: at most 15 keys"},
      {"{\"steps\": [{\"type\": \"IfVar\", \"steps\": [{\"type\": \"Next\"}]}]}",
       "t.json:1:12: steps[0]: an IfVar step without a condition keeps no steps"},
      {"{\"steps\": [{\"type\": \"PlayRecord\", \"records\": [[1, 2, 3]]}]}",
       "steps[0].records[0]: a record is [kind, x, y, wheel, delay]"},
      {"{\"steps\": [{\"type\": \"PlayRandom\", \"scripts\": [{\"file\": \"\"}]}]}",
       "steps[0].scripts[0].file: the file is empty"},
      {"{\"steps\": [], \"steps\": []}", "t.json:1:15: this key is given twice"},
      {"{\"step\": []}", "t.json:1:2: unknown field 'step' of a script"},
      {"{\"version\": 52}", "t.json:1:13: version: wanted a whole number from -2147483648 to 51"},
      // The player calls a script of version 0 no script.
      {"{\"version\": 0, \"steps\": []}", "t.json:1:13: version: version 0 is not a script the player reads"},
      {"[]", "t.json:1:1: wanted a script"},
      {"{\"steps\": [{\"type\": \"Comment\", \"text\": \"\xff\"}]}", "t.json:1:41: not UTF-8"},
  };
  for (const Case& c : cases) {
    const std::string error = EncodeError(c.document);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.document << "\n  gave: " << error;
  }
}

// A random-position step's empty rectangle is written as the one the player reads it as, so
// the script decodes to what encodes it again.
TEST_F(Source, AnEmptyRectangleIsStoredAsItReads) {
  std::string script, error;
  // No right or bottom is given, so the rectangle is empty. It must be stored as 10 by 10 from its
  // corner: 5 + 10 = 15 and 7 + 10 = 17, the values checked below.
  ASSERT_TRUE(Encode(R"({"steps": [{"type": "PosRandom", "left": 5, "top": 7}]})", {}, script, error)) << error;
  std::string document;
  EXPECT_TRUE(SameBytes(RoundTrip(script, &document), script));
  EXPECT_NE(document.find("\"right\": 15"), std::string::npos) << document;
  EXPECT_NE(document.find("\"bottom\": 17"), std::string::npos) << document;
}

// A value too long to quote is cut, with its length, so that the line stays one to read.
TEST_F(Source, LongValuesAreCutInMessages) {
  const std::string digits(1 << 20, '7');
  const std::string name(100000, 'x');
  struct Case {
    std::string document;
    std::string error;
  } cases[] = {
      {"{\"steps\": [{\"type\": \"Wait\", \"ms\": " + digits + "}]}",
       "found " + digits.substr(0, 64) + "... (1048576 bytes)"},
      {"{\"steps\": [{\"type\": \"Wait\", \"" + name + "\": 1}]}",
       "unknown field '" + name.substr(0, 64) + "... (100000 bytes)' of a Wait step"},
      {"{\"steps\": [{\"type\": \"" + name + "\"}]}", "unknown step type '" + name.substr(0, 64) + "... (100000 bytes)'"},
      {"{\"steps\": [{\"type\": \"SearchPic\", \"picture\": \"" + name + "\"}]}",
       "cannot read the picture " + name.substr(0, 64) + "... (100000 bytes): no such file"},
      {"{\"steps\": [{\"type\": \"SetVar\", \"code\": \"" + name + "\"}]}",
       "unknown word '" + name.substr(0, 64) + "... (100000 characters)'"},
  };
  for (const Case& c : cases) {
    const std::string error = EncodeError(c.document);
    EXPECT_NE(error.find(c.error), std::string::npos) << error.substr(0, 300);
    EXPECT_LT(error.size(), 400u);
  }
}

// Decoding and encoding keep one rule: every script the player reads and decoding writes
// encodes back, and one whose source would not is refused by decoding with encoding's reason.
TEST_F(Source, DecodeWritesWhatEncodeTakes) {
  namespace sb = format::script_bytes;
  // A negative version is one the player reads: it decodes and encodes back as it was.
  for (int32_t version : {-1, -7, INT32_MIN}) {
    format::ChunkWriter w;
    w.PutRaw(format::Tag("VKR"), "\x01", 1);
    w.PutInt(format::Tag("VER"), version);
    EventList list;
    AddStep<WaitEvent>(list)->WAIT = 5;
    WriteEventList(w, list);
    const std::string script = w.bytes();
    std::string document;
    EXPECT_TRUE(SameBytes(RoundTrip(script, &document), script)) << version;
    EXPECT_NE(document.find("\"version\": " + std::to_string(version)), std::string::npos) << document;
  }
  // A condition stored as nothing, with steps under it: its source would hold an IfVar without
  // a condition that keeps steps, which encoding refuses; so decoding refuses it.
  const std::string if_nothing =
      sb::Script({sb::Event(kIfVar, sb::RawField(format::Tag("CODE"), sb::IntField(format::Tag("TYPE"), 0)) +
                                        sb::Body({sb::Wait(5)}))});
  std::string document = "untouched", error;
  std::vector<PictureFile> pictures;
  EXPECT_FALSE(DecodeScript(Data(if_nothing), if_nothing.size(), "s", document, pictures, error));
  EXPECT_NE(error.find("its source would not encode back: s.json:"), std::string::npos) << error;
  EXPECT_NE(error.find("an IfVar step without a condition keeps no steps"), std::string::npos) << error;
  EXPECT_EQ(document, "");
}

// Decoding checks the tree it writes as encoding would check the text, which holds while the
// text reads back as that tree: a step's keys are distinct ("type", the common fields and its
// class's own), and written texts and numbers read back as themselves.
TEST(Json, TreesDecodingMakesReadBackFromTheirText) {
  for (const StepType* row : StepTypeTable()) {
    std::set<std::string> keys = {"type"};
    for (const std::vector<SourceField>* fields : {&CommonSourceFields(), &row->fields})
      for (const SourceField& f : *fields) EXPECT_TRUE(keys.insert(f.name).second) << row->name << "." << f.name;
  }
  Json tree = Json::Object();
  Json texts = Json::Array();
  for (std::u16string t : {std::u16string(u"plain"), std::u16string(u"\"quote\\ \n\r\t"), std::u16string(1, u'\0'),
                           std::u16string(u"\x001F\x007F\x0085\x009F"), std::u16string(u"\xD800 lone \xDC00"),
                           std::u16string(u"\U0001F600 pair"), std::u16string(u"\x061C\x200E\x202A\x2066\x2028"),
                           std::u16string(u"\u20ac caf\u00e9")})
    texts.Push(Json::String(t));
  tree.Add(u"texts", std::move(texts));
  Json numbers = Json::Array();
  for (int64_t n : {int64_t(0), int64_t(-1), int64_t(INT32_MIN), INT64_MAX, INT64_MIN}) numbers.Push(Json::Int(n));
  for (const char* d : {"0.1", "-0", "1e+300", "5e-324", "-2.5e-07"}) numbers.Push(Json::Number(d));
  tree.Add(u"numbers", std::move(numbers));
  tree.Add(u"empty", Json::Object());
  Json back;
  JsonError error;
  ASSERT_TRUE(ParseJson(WriteJson(tree), back, error)) << error.message;
  EXPECT_TRUE(back == tree);
}

TEST_F(Source, LooksLikeSource) {
  // A UTF-8 byte order mark before the blanks must be skipped too, as some editors write one.
  EXPECT_TRUE(LooksLikeSource("\xEF\xBB\xBF \n {\"steps\": []}"));
  EXPECT_FALSE(LooksLikeSource(ScriptFile(EventList())));
  EXPECT_FALSE(LooksLikeSource("  "));
}

TEST(Json, WritesWhatItReads) {
  const char* text = "{\n  \"a\": [1, -2.5e3, true, null],\n  \"b\": {\n    \"c\": \"\\u0001\\uD800 \xe2\x82\xac\"\n  }\n}\n";
  Json v;
  JsonError error;
  ASSERT_TRUE(ParseJson(text, v, error)) << error.message;
  EXPECT_EQ(WriteJson(v), text);
  EXPECT_EQ(v.Find(u"b")->Find(u"c")->text, u"\x0001\xD800 \u20ac");
  EXPECT_EQ(v.Find(u"b")->at.line, 3);
  EXPECT_EQ(v.Find(u"b")->at.column, 8);
  // A repeated key is refused wherever it comes, among few keys or many, and keys that differ
  // only in how they are written are the same key.
  struct Case {
    int keys;      // distinct keys before the repeat
    int repeated;  // which of them comes again
  };
  for (Case c : {Case{2, 0}, Case{15, 14}, Case{16, 0}, Case{17, 16}, Case{5000, 0}, Case{5000, 4321}}) {
    std::string object = "{";
    for (int k = 0; k < c.keys; ++k) object += "\"key" + std::to_string(k) + "\": " + std::to_string(k) + ", ";
    std::string unique = object + "\"last\": 0}";
    ASSERT_TRUE(ParseJson(unique, v, error)) << c.keys << ": " << error.message;
    EXPECT_EQ(v.members.size(), size_t(c.keys) + 1);
    // The repeat spells its first letter as an escape.
    const std::string again = "\"\\u006bey" + std::to_string(c.repeated) + "\"";
    const std::string twice = object + again + ": 1}";
    EXPECT_FALSE(ParseJson(twice, v, error)) << c.keys;
    EXPECT_NE(error.message.find("given twice"), std::string::npos) << error.message;
    EXPECT_EQ(error.at.offset, object.size()) << c.keys;
  }
  // Nesting past the bound is refused, not followed.
  std::string deep(100000, '[');
  EXPECT_FALSE(ParseJson(deep, v, error));
  EXPECT_NE(error.message.find("nested"), std::string::npos);
}

}  // namespace
}  // namespace runvex::source
