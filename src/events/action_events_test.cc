#include "events/action_events.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "events/flow_test_util.h"

namespace runvex::events {
namespace {

using namespace testing;  // NOLINT: the stored-form builders

// Descriptions are compared as UTF-8 so that a failure prints readable text.
std::string U8(const std::u16string& s) { return base::Utf16ToUtf8(s); }

// The same twelve ids that CreateActionEvent switches on; an id added there belongs here too, or
// the defaults test passes it by.
const std::initializer_list<int32_t> kActionIds = {kOpenFile,     kOpenWeb,  kMsgBox,    kCloseWindow,
                                                   kSwitchWindow, kCopyFile, kDelFile,   kShutdown,
                                                   kSetVar,       kAddValue, kRemoveVar, kCallFun};

TEST(ActionEventFactory, MakesItsOwnIdsOnly) {
  struct Case {
    int32_t type;
    const char16_t* type_name;
    const char16_t* display_name;
  } cases[] = {
      {kOpenFile, u"OpenFile", u"Open File"},
      {kMsgBox, u"MsgBox", u"MsgBox"},
      {kShutdown, u"Shutdown", u"Shutdown"},
      {kCloseWindow, u"CloseWin", u"Close Window"},
      {kSwitchWindow, u"SwitchWin", u"Switch Window"},
      {kSetVar, u"SetVar", u"Set Variable"},
      {kCallFun, u"CallFun", u"Call Function"},
      {kAddValue, u"AddValue", u"Add Value"},
      {kOpenWeb, nullptr, nullptr},
      {kCopyFile, nullptr, nullptr},
      {kDelFile, nullptr, nullptr},
      {kRemoveVar, u"RemoveVar", u"Remove Variable"},
  };
  for (const auto& c : cases) {
    EventRef e = CreateEvent(c.type);
    ASSERT_TRUE(e) << c.type;
    EXPECT_EQ(e->TYPE, c.type);
    auto same = [](const char16_t* a, const char16_t* b) {
      return (a == nullptr) == (b == nullptr) && (!a || std::u16string(a) == b);
    };
    EXPECT_TRUE(same(e->TypeName(), c.type_name)) << c.type;
    EXPECT_TRUE(same(e->DisplayName(), c.display_name)) << c.type;
    EXPECT_FALSE(e->IsCondition());
    EXPECT_EQ(e->GetBody(), nullptr);
  }
  // Ids with no class make nothing.
  for (int32_t other : std::initializer_list<int32_t>{0, 21, 45, 64, -3}) EXPECT_FALSE(CreateEvent(other)) << other;
}

TEST(ActionEventDefaults, NewEventEqualsEventReadWithoutChunks) {
  for (int32_t type : kActionIds) {
    ReadOne read(EventBody(type));
    ASSERT_TRUE(read.get()) << type;
    EventList fresh;
    fresh.Append(CreateEvent(type));
    EXPECT_EQ(WrittenBytes(*read.list), WrittenBytes(fresh)) << type;
  }
}

TEST(ShutdownEventRead, DefaultsWithoutChunks) {
  // s points at the event that r read, so r has to stay in scope as long as s is used.
  ReadOne r(EventBody(kShutdown));
  auto* s = r.as<ShutdownEvent>();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->DO, u"Shutdown");
  EXPECT_EQ(s->TIP, 1);
  EXPECT_EQ(s->WAIT, 60);
  EXPECT_EQ(s->Description(), u"Shutdown the computer in 60 seconds");
}

TEST(CodeEventRead, TreeOrNothing) {
  auto five = NumTree(5);
  auto set = StatementTree(expr::kKindSetVar, u"a", &five);
  // The same assignment tree goes into all four step types: reading does not check that the kind
  // of the tree suits the step.
  for (int32_t type : {kSetVar, kAddValue, kRemoveVar, kCallFun}) {
    ReadOne without(EventBody(type));
    // The common base class is enough here, since CODE and Description belong to CodeEvent and the
    // four steps add no fields.
    auto* a = without.as<CodeEvent>();
    ASSERT_TRUE(a) << type;
    // Without a tree the step still loads, and its description is empty instead of a crash on a
    // null CODE.
    EXPECT_FALSE(a->CODE);
    EXPECT_EQ(a->Description(), u"");

    ReadOne with(EventBody(type, [&](ChunkWriter& w) { w.PutContainer(Tag("CODE"), set); }));
    auto* b = with.as<CodeEvent>();
    ASSERT_TRUE(b) << type;
    ASSERT_TRUE(b->CODE);
    EXPECT_EQ(b->CODE->kind(), expr::kKindSetVar);
  }
}

TEST(ActionEventDescription, Texts) {
  // The inner lambda runs after open has returned, so it copies its parameters. A copied
  // string_view still points at the caller's characters, which is fine for the string literals
  // passed below.
  auto open = [](int32_t adv, std::u16string_view para) {
    return [=](ChunkWriter& w) {
      w.PutText(Tag("FILE"), u"C:\\Tools\\app.exe");
      w.PutInt(Tag("ADV"), adv);
      w.PutText(Tag("PARA"), para);
      w.PutText(Tag("STYL"), u"max");
    };
  };
  auto shutdown = [](std::u16string_view what, int32_t tip, int32_t wait) {
    return [=](ChunkWriter& w) {
      w.PutText(Tag("DO"), what);
      w.PutInt(Tag("TIP"), tip);
      w.PutInt(Tag("WAIT"), wait);
    };
  };
  auto five = NumTree(5), one = NumTree(1);
  // The three names show how variables print: "a" gets a "$", "@total" keeps its own prefix, and
  // "my list" is wrapped in parentheses because of the blank.
  auto set = StatementTree(expr::kKindSetVar, u"a", &five);
  auto add = StatementTree(expr::kKindAddValue, u"@total", &one);
  auto remove = StatementTree(expr::kKindRemoveVar, u"my list", nullptr);
  // Holds the tree by reference, so the writers passed in must be named variables that outlive the
  // table, not temporaries.
  auto code = [](const ChunkWriter& tree) { return [&tree](ChunkWriter& w) { w.PutContainer(Tag("CODE"), tree); }; };
  // Some rows guard edge cases: empty parameters drop the quotes around the path, "%d" in an
  // address must come through unformatted, and a lone line feed or carriage return stays while CR
  // LF becomes a blank.
  struct Case {
    int32_t type;
    Fields fields;
    std::u16string text;
  } cases[] = {
      {kOpenFile, open(1, u"-x \"a b\""), u"Open \"C:\\Tools\\app.exe\" -x \"a b\""},
      {kOpenFile, open(1, u""), u"Open C:\\Tools\\app.exe"},
      {kOpenFile, open(0, u"-x"), u"Open C:\\Tools\\app.exe"},
      {kOpenWeb, [](ChunkWriter& w) { w.PutText(Tag("URL"), u"https://example.org/?q=%d"); },
       u"Open https://example.org/?q=%d"},
      {kMsgBox, [](ChunkWriter& w) { w.PutText(Tag("MSG"), u"Line one\r\nLine two\r\n"); },
       u"MsgBox \"Line one Line two \""},
      {kMsgBox, [](ChunkWriter& w) { w.PutText(Tag("MSG"), u"lone\nfeed\rreturn"); }, u"MsgBox \"lone\nfeed\rreturn\""},
      {kCloseWindow, [](ChunkWriter& w) { w.PutText(Tag("TITL"), u"*Notepad"); }, u"Close Window \"*Notepad\""},
      {kSwitchWindow, [](ChunkWriter& w) { w.PutText(Tag("TITL"), u"Calc"); }, u"Switch to Window \"Calc\""},
      {kCopyFile,
       [](ChunkWriter& w) {
         w.PutText(Tag("SRC"), u"a.txt");
         w.PutText(Tag("DEST"), u"D:\\b.txt");
       },
       u"Copy \"a.txt\" to \"D:\\b.txt\""},
      {kDelFile, [](ChunkWriter& w) { w.PutText(Tag("FILE"), u"old.log"); }, u"Delete old.log"},
      {kShutdown, shutdown(u"Reboot", 1, 15), u"Reboot the computer in 15 seconds"},
      {kShutdown, shutdown(u"Logoff", 0, 15), u"Logoff the computer"},
      {kSetVar, code(set), u"Set $a = 5"},
      {kAddValue, code(add), u"Add 1 to @total"},
      {kRemoveVar, code(remove), u"Remove $(my list)"},
  };
  for (const auto& c : cases) {
    ReadOne r(EventBody(c.type, c.fields));
    ASSERT_TRUE(r.get()) << c.type;
    EXPECT_EQ(U8(r.get()->Description()), U8(c.text)) << c.type;
  }
}

TEST(ActionEventStoredForm, RoundTripIsByteExact) {
  auto five = NumTree(5);
  auto set = StatementTree(expr::kKindSetVar, u"#count", &five);
  auto add = StatementTree(expr::kKindAddValue, u"x", &five);
  auto remove = StatementTree(expr::kKindRemoveVar, u"x", nullptr);
  std::vector<ChunkWriter> events;
  // The last three arguments are the name, the delay and the disabled flag. They are set on this
  // event so that the common fields are part of the round trip as well.
  events.push_back(EventBody(
      kOpenFile,
      [](ChunkWriter& w) {
        w.PutText(Tag("FILE"), u"notepad.exe");
        w.PutInt(Tag("ADV"), 1);
        w.PutText(Tag("PARA"), u"C:\\a.txt");
        w.PutText(Tag("STYL"), u"hidden");
      },
      u"open it", 300, 1));
  events.push_back(EventBody(kOpenWeb, [](ChunkWriter& w) { w.PutText(Tag("URL"), u"http://x.test/"); }));
  // The stored message keeps its CR LF, unlike the description, and the accented letter takes the
  // text beyond ASCII.
  events.push_back(EventBody(kMsgBox, [](ChunkWriter& w) { w.PutText(Tag("MSG"), u"Hi\r\nthere \u00e9"); }));
  events.push_back(EventBody(kCloseWindow, [](ChunkWriter& w) { w.PutText(Tag("TITL"), u"A*"); }));
  events.push_back(EventBody(kSwitchWindow, [](ChunkWriter& w) { w.PutText(Tag("TITL"), u"B?"); }));
  events.push_back(EventBody(kCopyFile, [](ChunkWriter& w) {
    w.PutText(Tag("SRC"), u"s");
    w.PutText(Tag("DEST"), u"d");
  }));
  events.push_back(EventBody(kDelFile, [](ChunkWriter& w) { w.PutText(Tag("FILE"), u"gone.tmp"); }));
  // All three values differ from the defaults, so a field lost on the way would come back as
  // "Shutdown", 1 or 60 and change the bytes.
  events.push_back(EventBody(kShutdown, [](ChunkWriter& w) {
    w.PutText(Tag("DO"), u"Logoff");
    w.PutInt(Tag("TIP"), 0);
    w.PutInt(Tag("WAIT"), 5);
  }));
  events.push_back(EventBody(kSetVar, [&](ChunkWriter& w) { w.PutContainer(Tag("CODE"), set); }));
  events.push_back(EventBody(kAddValue, [&](ChunkWriter& w) { w.PutContainer(Tag("CODE"), add); }));
  events.push_back(EventBody(kRemoveVar, [&](ChunkWriter& w) { w.PutContainer(Tag("CODE"), remove); }));
  // No tree at all: the writer must leave the chunk out and not write an empty container.
  events.push_back(EventBody(kCallFun));

  std::vector<const ChunkWriter*> ptrs;
  // The pointers are taken only once events is complete, because a push_back may move the elements
  // and leave earlier pointers dangling.
  for (const auto& e : events) ptrs.push_back(&e);
  ChunkWriter script = EventChunks(ptrs);
  auto list = Parse(script);
  // Stops here when an event was dropped, before the byte comparison reports a less telling
  // difference.
  ASSERT_EQ(list->size(), events.size());
  EXPECT_EQ(WrittenBytes(*list), script.bytes());
  // A copied list must write the same bytes too, so copying may not lose a field.
  EventList copy(*list);
  EXPECT_EQ(WrittenBytes(copy), script.bytes());
}

TEST(ActionEventEquals, Rules) {
  auto five = NumTree(5), six = NumTree(6);
  auto set = StatementTree(expr::kKindSetVar, u"a", &five);
  // "$a" and "a" name the same variable and print alike; the trees are separate objects, so
  // comparing pointers would call them different.
  auto set_same = StatementTree(expr::kKindSetVar, u"$a", &five);
  auto set_other = StatementTree(expr::kKindSetVar, u"a", &six);
  auto open = EventBody(kOpenFile, [](ChunkWriter& w) {
    w.PutText(Tag("FILE"), u"App.exe");
    w.PutInt(Tag("ADV"), 1);
    w.PutText(Tag("PARA"), u"-Go");
    w.PutText(Tag("STYL"), u"max");
  });
  auto web = EventBody(kOpenWeb, [](ChunkWriter& w) { w.PutText(Tag("URL"), u"http://A.test"); });
  auto msg = EventBody(kMsgBox, [](ChunkWriter& w) { w.PutText(Tag("MSG"), u"Hello"); });
  auto close = EventBody(kCloseWindow, [](ChunkWriter& w) { w.PutText(Tag("TITL"), u"Calc"); });
  auto sw = EventBody(kSwitchWindow, [](ChunkWriter& w) { w.PutText(Tag("TITL"), u"Calc"); });
  auto copy = EventBody(kCopyFile, [](ChunkWriter& w) {
    w.PutText(Tag("SRC"), u"A.txt");
    w.PutText(Tag("DEST"), u"B.txt");
  });
  auto del = EventBody(kDelFile, [](ChunkWriter& w) { w.PutText(Tag("FILE"), u"A.txt"); });
  auto down = EventBody(kShutdown);
  // The name "step" is there for the row that changes it to "Step": names are compared with case.
  auto setvar = EventBody(
      kSetVar, [&](ChunkWriter& w) { w.PutContainer(Tag("CODE"), set); }, u"step");
  auto empty_code = EventBody(kCallFun);
  // Each row applies one change to a clone and says whether the two still count as equal. Case is
  // ignored only for the fields marked kComparedNoCase (FILE, URL, SRC, DEST); the parameters,
  // style, titles, message and shutdown word are compared exactly. A change of DIS alone does not
  // make two events different.
  struct Case {
    const char* what;
    const ChunkWriter* stored;
    std::function<void(Event&)> change;
    bool equal;
  } cases[] = {
      {"file case", &open, As<OpenFileEvent>([](OpenFileEvent& e) { e.FILE = u"APP.EXE"; }), true},
      {"advanced flag", &open, As<OpenFileEvent>([](OpenFileEvent& e) { e.ADV = 0; }), false},
      {"parameters case", &open, As<OpenFileEvent>([](OpenFileEvent& e) { e.PARA = u"-go"; }), false},
      {"style case", &open, As<OpenFileEvent>([](OpenFileEvent& e) { e.STYL = u"MAX"; }), false},
      {"address case", &web, As<OpenWebEvent>([](OpenWebEvent& e) { e.URL = u"HTTP://a.TEST"; }), true},
      {"other address", &web, As<OpenWebEvent>([](OpenWebEvent& e) { e.URL = u"http://b.test"; }), false},
      {"message case", &msg, As<MsgBoxEvent>([](MsgBoxEvent& e) { e.MSG = u"hello"; }), false},
      {"close title case", &close, As<CloseWindowEvent>([](CloseWindowEvent& e) { e.TITL = u"calc"; }), false},
      {"switch title case", &sw, As<SwitchWindowEvent>([](SwitchWindowEvent& e) { e.TITL = u"CALC"; }), false},
      {"copy paths case", &copy, As<CopyFileEvent>([](CopyFileEvent& e) {
         e.SRC = u"a.TXT";
         e.DEST = u"b.txt";
       }),
       true},
      {"copy destination", &copy, As<CopyFileEvent>([](CopyFileEvent& e) { e.DEST = u"C.txt"; }), false},
      {"delete case", &del, As<DelFileEvent>([](DelFileEvent& e) { e.FILE = u"a.txt"; }), true},
      {"shutdown action case", &down, As<ShutdownEvent>([](ShutdownEvent& e) { e.DO = u"shutdown"; }), false},
      {"shutdown dialog", &down, As<ShutdownEvent>([](ShutdownEvent& e) { e.TIP = 0; }), false},
      {"shutdown countdown", &down, As<ShutdownEvent>([](ShutdownEvent& e) { e.WAIT = 61; }), false},
      {"tree printing the same", &setvar, As<SetVarEvent>([&](SetVarEvent& e) { e.CODE = Tree(set_same); }), true},
      {"tree printing otherwise", &setvar, As<SetVarEvent>([&](SetVarEvent& e) { e.CODE = Tree(set_other); }), false},
      {"tree absent on one side", &setvar, As<SetVarEvent>([](SetVarEvent& e) { e.CODE = nullptr; }), false},
      {"disabled", &setvar, [](Event& e) { e.DIS = 1; }, true},
      {"name", &setvar, [](Event& e) { e.NAME = u"Step"; }, false},
      {"both trees absent", &empty_code, [](Event&) {}, true},
  };
  for (const auto& c : cases) {
    ReadOne r(*c.stored);
    ASSERT_TRUE(r.get()) << c.what;
    // The clone starts out equal, so the change alone decides the result. Rows that alter CODE put
    // another tree in its place; editing the tree itself would reach the original, which shares
    // it.
    EventRef other = r.get()->Clone();
    c.change(*other);
    EXPECT_EQ(r.get()->Equals(*other), c.equal) << c.what;
    // Equals is called on one side and given the other, so both directions are tried. With a tree
    // missing on one side, either object may be the one with the null.
    EXPECT_EQ(other->Equals(*r.get()), c.equal) << c.what << " (reversed)";
  }
}

TEST(ActionEventEquals, StatementKindsDoNotMix) {
  auto five = NumTree(5);
  auto set = StatementTree(expr::kKindSetVar, u"a", &five);
  ReadOne a(EventBody(kSetVar, [&](ChunkWriter& w) { w.PutContainer(Tag("CODE"), set); }));
  // The same stored tree under another step type, so only the type can tell the two events apart.
  ReadOne b(EventBody(kAddValue, [&](ChunkWriter& w) { w.PutContainer(Tag("CODE"), set); }));
  ASSERT_TRUE(a.get() && b.get());
  EXPECT_FALSE(a.get()->Equals(*b.get()));
  EXPECT_FALSE(b.get()->Equals(*a.get()));
}

TEST(ActionEventClone, SharesTheTree) {
  auto five = NumTree(5);
  auto set = StatementTree(expr::kKindSetVar, u"a", &five);
  // Name, delay and disabled flag get values of their own, so that the checks at the end can tell
  // copied fields from fresh ones.
  ReadOne r(EventBody(
      kSetVar, [&](ChunkWriter& w) { w.PutContainer(Tag("CODE"), set); }, u"n", 20, 1));
  auto* src = r.as<SetVarEvent>();
  ASSERT_TRUE(src);
  EventRef c = src->Clone();
  // The cast proves that Clone makes the concrete class and not just some Event. c owns the clone,
  // so dst is valid only while c lives.
  auto* dst = dynamic_cast<SetVarEvent*>(c.get());
  ASSERT_TRUE(dst);
  // The clone copies the reference and not the tree, so a tree must not be modified in place for
  // one step only.
  EXPECT_EQ(dst->CODE.get(), src->CODE.get());
  // Exactly the source and the clone hold the tree; a higher count would mean that reading or
  // cloning kept a reference.
  EXPECT_EQ(src->CODE->ref_count(), 2);
  EXPECT_EQ(dst->NAME, u"n");
  EXPECT_EQ(dst->DLY, 20);
  EXPECT_EQ(dst->DIS, 1);
}

}  // namespace
}  // namespace runvex::events
