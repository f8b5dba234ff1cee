#include "events/flow_events.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "events/flow_test_util.h"

namespace runvex::events {
namespace {

using namespace testing;  // NOLINT: the stored-form builders
using format::kArgTagBase;
using format::kRandomPathTagBase;
using format::kRandomWeightTagBase;

// Descriptions are compared as UTF-8 so that a mismatch prints as ordinary text in the test
// output.
std::string U8(const std::u16string& s) { return base::Utf16ToUtf8(s); }

TEST(FlowEventFactory, MakesItsOwnIdsOnly) {
  struct Case {
    int32_t type;
    const char16_t* type_name;
    const char16_t* display_name;
  } cases[] = {
      {kElse, u"Else", u"Else"},
      {kEndIf, u"EndIf", u"End If"},
      {kForLoop, u"ForLoop", u"For Loop"},
      {kNext, u"Next", u"Next"},
      {kContinue, u"ContinueFor", u"Continue For"},
      {kExitFor, u"ExitFor", u"Exit For"},
      {kPlayScript, u"PlayScript", u"Play Script"},
      {kWait, u"Wait", u"Wait"},
      {kWaitWindow, u"WaitWin", u"Wait Window"},
      {kResetScript, nullptr, nullptr},
      {kPlayRandom, u"PlayRandom", u"Play Random"},
      {kIfVar, u"IfVar", u"If Variable"},
      {kIfFileExist, nullptr, nullptr},
      {kStopScript, nullptr, nullptr},
      {kExitScript, nullptr, nullptr},
      {kComment, u"Comment", u"Comment"},
  };
  for (const auto& c : cases) {
    EventRef e = CreateEvent(c.type);
    ASSERT_TRUE(e) << c.type;
    EXPECT_EQ(e->TYPE, c.type);
    EXPECT_EQ(e->ref_count(), 1) << "held only by the returned reference";
    EXPECT_EQ(e->DLY, 1000);
    auto same = [](const char16_t* a, const char16_t* b) {
      return (a == nullptr) == (b == nullptr) && (!a || std::u16string(a) == b);
    };
    EXPECT_TRUE(same(e->TypeName(), c.type_name)) << c.type;
    EXPECT_TRUE(same(e->DisplayName(), c.display_name)) << c.type;
  }
  // Ids with no class make nothing.
  const int32_t others[] = {0, 21, 22, 25, 26, 45, 63, -1};
  for (int32_t other : others) EXPECT_FALSE(CreateEvent(other)) << other;
}

// A new event and one read from a container without class chunks must agree: both write the
// same bytes.
TEST(FlowEventDefaults, NewEventEqualsEventReadWithoutChunks) {
  const int32_t types[] = {kElse,        kEndIf,       kForLoop,    kNext,       kContinue,   kExitFor,
                           kIfVar,       kIfFileExist, kWait,       kWaitWindow, kPlayScript, kPlayRandom,
                           kResetScript, kStopScript,  kExitScript, kComment};
  for (int32_t type : types) {
    ReadOne read(EventBody(type));
    ASSERT_TRUE(read.get()) << type;
    EventList fresh;
    fresh.Append(CreateEvent(type));
    EXPECT_EQ(WrittenBytes(*read.list), WrittenBytes(fresh)) << type;
  }
}

// Each container here holds no chunk of the event's own class, so the values seen are the ones a
// reader falls back to.
TEST(FlowEventDefaults, AbsentChunksTakeTheirDefaults) {
  ReadOne loop(EventBody(kForLoop));
  auto* f = loop.as<ForLoopEvent>();
  ASSERT_TRUE(f);
  // Kind 0 is kCount, so a loop stored without any chunk of its own is a count loop of 3 passes.
  EXPECT_EQ(f->LPTP, 0);
  EXPECT_EQ(f->TO, 3);
  EXPECT_EQ(f->TIME, u"");
  EXPECT_FALSE(f->CODE);
  EXPECT_EQ(f->VAR, u"");
  EXPECT_TRUE(f->body.empty());
  // A body is linked to its containing list when it is read from a 'SUB' chunk. Without one it
  // keeps the unlinked state: no parent and index -1.
  EXPECT_EQ(f->body.parent, nullptr);
  EXPECT_EQ(f->body.index, -1);

  ReadOne wait(EventBody(kWait));
  ASSERT_TRUE(wait.as<WaitEvent>());
  EXPECT_EQ(wait.as<WaitEvent>()->WAIT, 1000);
  EXPECT_EQ(wait.as<WaitEvent>()->RAND, 0);

  ReadOne win(EventBody(kWaitWindow));
  auto* ww = win.as<WaitWindowEvent>();
  ASSERT_TRUE(ww);
  EXPECT_EQ(ww->APPR, 1);
  EXPECT_EQ(ww->TOUT, 10);
  EXPECT_EQ(ww->TUNT, u"sec");
  EXPECT_EQ(ww->SWIT, 1);
  EXPECT_EQ(ww->IF, 0);

  ReadOne rnd(EventBody(kPlayRandom));
  ASSERT_TRUE(rnd.as<PlayRandomEvent>());
  EXPECT_TRUE(rnd.as<PlayRandomEvent>()->entries.empty());
  EXPECT_EQ(rnd.as<PlayRandomEvent>()->total_weight, 0);
}

// The stored width decides how WAIT is read. Four bytes are widened without sign, so -1, stored as
// 0xFFFFFFFF, becomes 4294967295 and not a negative wait; eight bytes are taken whole; a 2-byte
// body fits neither width and leaves the default of 1000.
TEST(WaitEventRead, WaitWidths) {
  struct Case {
    const char* what;
    Fields fields;
    int64_t wait;
  } cases[] = {
      {"absent", {}, 1000},
      {"4 bytes", [](ChunkWriter& w) { w.PutInt(Tag("WAIT"), 2500); }, 2500},
      {"4 bytes, zero-extended", [](ChunkWriter& w) { w.PutInt(Tag("WAIT"), -1); }, 4294967295LL},
      {"8 bytes", [](ChunkWriter& w) { w.PutInt64(Tag("WAIT"), 10000000000LL); }, 10000000000LL},
      {"2 bytes: damaged, default", [](ChunkWriter& w) { w.PutRaw(Tag("WAIT"), "\x05\x00", 2); }, 1000},
  };
  for (const auto& c : cases) {
    ReadOne r(EventBody(kWait, c.fields));
    ASSERT_TRUE(r.as<WaitEvent>()) << c.what;
    EXPECT_EQ(r.as<WaitEvent>()->WAIT, c.wait) << c.what;
  }
}

// HasVariable looks at VAR on the event being read, so VAR has to be filled before the bounds are
// considered. That is why it stands ahead of VAL1 and VAL2 in kFields; with the order reversed,
// the second half of this test would find no bounds.
TEST(ForLoopRead, BoundsAreReadOnlyWithAVariable) {
  auto one = NumTree(1), ten = NumTree(10);
  auto stored = [&](std::u16string_view var) {
    return EventBody(kForLoop, [&](ChunkWriter& w) {
      w.PutInt(Tag("LPTP"), 4);
      // An empty name leaves the chunk out altogether. Both bounds are written in either case, so
      // the presence of VAR is the sole difference between the two containers.
      if (!var.empty()) w.PutText(Tag("VAR"), var);
      w.PutContainer(Tag("VAL1"), one);
      w.PutContainer(Tag("VAL2"), ten);
    });
  };
  ReadOne without(stored(u""));
  ASSERT_TRUE(without.as<ForLoopEvent>());
  // The chunks are there but were not read: kind 4 alone does not bring the bounds in, the
  // variable does.
  EXPECT_FALSE(without.as<ForLoopEvent>()->VAL1);
  EXPECT_FALSE(without.as<ForLoopEvent>()->VAL2);

  ReadOne with(stored(u"i"));
  auto* f = with.as<ForLoopEvent>();
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->VAL1);
  ASSERT_TRUE(f->VAL2);
  EXPECT_EQ(f->VAL1->NumberValue(), 1);
  EXPECT_EQ(f->VAL2->NumberValue(), 10);
}

// IfVarEvent::Read looks for 'CODE' first and returns before the common reading when it is absent,
// so a stored body without a condition is ignored.
TEST(IfVarRead, BodyIsReadOnlyWithACondition) {
  auto inner = EventBody(kComment, [](ChunkWriter& w) { w.PutText(Tag("CMT"), u"x"); });
  auto sub = EventChunks({&inner});
  auto cond = OpTree(expr::kOpEqual, VarTree(u"a"), NumTree(1));

  ReadOne without(EventBody(kIfVar, [&](ChunkWriter& w) { w.PutContainer(Tag("SUB"), sub); }));
  auto* a = without.as<IfVarEvent>();
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->CODE);
  EXPECT_TRUE(a->body.empty());
  // The body was never read, so it was never linked to the list either.
  EXPECT_EQ(a->body.parent, nullptr);

  ReadOne with(EventBody(kIfVar, [&](ChunkWriter& w) {
    w.PutContainer(Tag("CODE"), cond);
    w.PutContainer(Tag("SUB"), sub);
  }));
  auto* b = with.as<IfVarEvent>();
  ASSERT_TRUE(b);
  ASSERT_TRUE(b->CODE);
  ASSERT_EQ(b->body.size(), 1u);
  // The link names the list holding the event and the event's position in it, here 0 as the only
  // event.
  EXPECT_EQ(b->body.parent, with.list.get());
  EXPECT_EQ(b->body.index, 0);
}

// GetBody hides the body while IF is 0, yet the field table reads and writes it regardless of IF.
// The test therefore looks at the body member directly as well as through GetBody.
TEST(WaitWindowRead, BodyBelongsToTheConditionFormButIsKept) {
  auto inner = EventBody(kEndIf);
  auto sub = EventChunks({&inner});
  for (int32_t if_flag : {0, 1}) {
    ReadOne r(EventBody(kWaitWindow, [&](ChunkWriter& w) {
      w.PutInt(Tag("IF"), if_flag);
      w.PutContainer(Tag("SUB"), sub);
    }));
    auto* e = r.as<WaitWindowEvent>();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->IsCondition(), if_flag != 0);
    EXPECT_EQ(e->GetBody() != nullptr, if_flag != 0);
    // Stored steps survive while IF is off, so writing the step back loses nothing.
    EXPECT_EQ(e->body.size(), 1u);
    // A second pass through writing and reading shows that the hidden body reaches the stored
    // form, not just memory.
    ChunkWriter again;
    WriteEventList(again, *r.list);
    auto reread = Parse(again);
    ASSERT_EQ(reread->size(), 1u);
    // Casting to a reference throws on a wrong type, so no null check is needed here.
    EXPECT_EQ(dynamic_cast<WaitWindowEvent&>(*reread->at(0)).body.size(), 1u);
  }
}

// ReadArguments indexes the tag family in one walk and then asks for 0, 1, 2 and so on until an
// index is missing. The rows cover that stop, the order of storage, trees that cannot be read,
// repeated tags and the point where the walk itself ends.
TEST(PlayScriptRead, ArgumentsStopAtTheFirstMissingIndex) {
  auto one = NumTree(1), two = NumTree(2), three = NumTree(3);
  ChunkWriter unreadable;  // a kind code that names no item
  unreadable.PutInt(Tag("TYPE"), 9999);
  struct Case {
    const char* what;
    Fields fields;
    std::vector<double> args;
  } cases[] = {
      {"none", {}, {}},
      {"0 and 2: the gap ends the list",
       [&](ChunkWriter& w) {
         w.PutContainer(kArgTagBase + 0, one);
         // Index 1 is missing, so the lookup loop stops there and the tree at index 2 is not
         // reached, although the walk did find it.
         w.PutContainer(kArgTagBase + 2, three);
       },
       {1}},
      {"stored out of order",
       [&](ChunkWriter& w) {
         // The index is taken from the low 24 bits of the tag, not from the position in the
         // container, so storing 1 before 0 still gives the values 1, 2.
         w.PutContainer(kArgTagBase + 1, two);
         w.PutContainer(kArgTagBase + 0, one);
       },
       {1, 2}},
      {"an unreadable tree is passed over and the next moves up",
       [&](ChunkWriter& w) {
         // Index 0 is present, so the loop goes on; its tree yields nothing and is not appended.
         // The tree stored as argument 1 thus ends up at position 0 of the vector.
         w.PutContainer(kArgTagBase + 0, unreadable);
         w.PutContainer(kArgTagBase + 1, two);
       },
       {2}},
      {"the first of two chunks with one index wins",
       [&](ChunkWriter& w) {
         // The family map is filled with try_emplace, which leaves an existing key alone, so the
         // value stays 1 and the later 3 is dropped.
         w.PutContainer(kArgTagBase + 0, one);
         w.PutContainer(kArgTagBase + 0, three);
       },
       {1}},
      {"a chunk of length 0 hides what follows, as for any lookup",
       [&](ChunkWriter& w) {
         w.PutContainer(kArgTagBase + 0, one);
         // A length of 0 ends the walk in IndexFamily at this chunk. Argument 1 behind it never
         // enters the map, and the list ends after argument 0.
         w.PutRaw(Tag("PAD"), nullptr, 0);
         w.PutContainer(kArgTagBase + 1, two);
       },
       {1}},
  };
  for (const auto& c : cases) {
    ReadOne r(EventBody(kPlayScript, [&](ChunkWriter& w) {
      w.PutText(Tag("FILE"), u"sub.rvx");
      // The first row has no builder, so it is tested before being called.
      if (c.fields) c.fields(w);
    }));
    auto* p = r.as<PlayScriptEvent>();
    ASSERT_TRUE(p) << c.what;
    EXPECT_EQ(p->FILE, u"sub.rvx");
    // Reading stores the path alone; the script it names is not looked up at this stage.
    EXPECT_EQ(p->subScript, nullptr);
    // A wrong size has to stop the test here, since the loop below indexes the arguments by the
    // expected count.
    ASSERT_EQ(p->arguments.size(), c.args.size()) << c.what;
    for (size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(p->arguments[i]->NumberValue(), c.args[i]) << c.what;
  }
}

// Paths and weights are two separate tag families joined by index. The path decides whether an
// entry exists; a weight can only adjust an entry that has a path.
TEST(PlayRandomRead, EntriesStopAtTheFirstMissingOrEmptyPath) {
  struct Case {
    const char* what;
    Fields fields;
    std::vector<std::pair<std::u16string, int32_t>> entries;
  } cases[] = {
      {"paths 0, 1 and 3",
       [](ChunkWriter& w) {
         w.PutText(kRandomPathTagBase + 0, u"a.rvx");
         w.PutText(kRandomPathTagBase + 1, u"b.rvx");
         // Index 2 has no path, so reading ends there and d.rvx is left out. Entry 0 has no weight
         // chunk and keeps the default weight of 1.
         w.PutText(kRandomPathTagBase + 3, u"d.rvx");
         w.PutInt(kRandomWeightTagBase + 1, 3);
       },
       {{u"a.rvx", 1}, {u"b.rvx", 3}}},
      {"an empty path ends the entries",
       [](ChunkWriter& w) {
         w.PutText(kRandomPathTagBase + 0, u"a.rvx");
         // An empty path ends the list just as a missing one does, so c.rvx at index 2 is lost.
         // WriteEntries avoids producing this form by skipping such entries and numbering the rest
         // without a gap.
         w.PutText(kRandomPathTagBase + 1, u"");
         w.PutText(kRandomPathTagBase + 2, u"c.rvx");
       },
       {{u"a.rvx", 1}}},
      {"weights of 0 and below are kept; a short weight body counts as absent",
       [](ChunkWriter& w) {
         w.PutText(kRandomPathTagBase + 0, u"a.rvx");
         w.PutInt(kRandomWeightTagBase + 0, 0);
         w.PutText(kRandomPathTagBase + 1, u"b.rvx");
         // Two bytes are fewer than the four a weight needs, so the body is not decoded and b.rvx
         // keeps weight 1.
         w.PutRaw(kRandomWeightTagBase + 1, "\x07\x00", 2);
         w.PutText(kRandomPathTagBase + 2, u"c.rvx");
         // The reader applies no range check, so code that sums or draws by weight has to expect
         // zero and negative values.
         w.PutInt(kRandomWeightTagBase + 2, -2);
       },
       {{u"a.rvx", 0}, {u"b.rvx", 1}, {u"c.rvx", -2}}},
  };
  for (const auto& c : cases) {
    ReadOne r(EventBody(kPlayRandom, c.fields));
    auto* p = r.as<PlayRandomEvent>();
    ASSERT_TRUE(p) << c.what;
    ASSERT_EQ(p->entries.size(), c.entries.size()) << c.what;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(p->entries[i].path, c.entries[i].first) << c.what;
      EXPECT_EQ(p->entries[i].weight, c.entries[i].second) << c.what;
      EXPECT_EQ(p->entries[i].list, nullptr);
    }
    EXPECT_EQ(p->total_weight, 0) << "computed by the loader, not the reader";
  }
}

// Descriptions are checked on events read from stored form, so the rows also show which chunks
// reach the text. Variable names print with a prefix: i as $i, a name with a space as $(my var),
// an empty one as $(), while names that already begin with @ or # stay as they are.
TEST(FlowEventDescription, Texts) {
  auto one = NumTree(1), ten = NumTree(10), x = VarTree(u"x");
  auto less = OpTree(expr::kOpLess, VarTree(u"i"), NumTree(10));
  auto eq = OpTree(expr::kOpEqual, VarTree(u"@a"), TextTree(u"yes"));
  // Builds the chunks of a loop of any kind. TO and TIME are written for all kinds, so a correct
  // text shows that Description picks its field by LPTP and ignores the others: kind 0 prints 5,
  // kind 1 prints 10 second.
  auto loop = [&](int32_t kind, std::u16string_view var, bool with_bounds, const ChunkWriter* code = nullptr) {
    // The bounds are captured by reference and the condition as a copied pointer. Both refer to
    // locals of the test, which outlive the calls made in the loop at its end.
    return [=, &one, &ten](ChunkWriter& w) {
      w.PutInt(Tag("LPTP"), kind);
      w.PutInt(Tag("TO"), 5);
      w.PutText(Tag("TIME"), u"10 second");
      // Without a condition the tree stays null and prints as empty text, which gives "While "
      // with nothing after it.
      if (code) w.PutContainer(Tag("CODE"), *code);
      if (!var.empty()) w.PutText(Tag("VAR"), var);
      // Bounds can be left out, or given without a variable. Both end in empty places, as in "For
      // $() =  to ", because bounds stored without VAR are not read.
      if (with_bounds) {
        w.PutContainer(Tag("VAL1"), one);
        w.PutContainer(Tag("VAL2"), ten);
      }
    };
  };
  // The switch flag changes the wording only when the event is a condition waiting for the window
  // to appear; with appr 0 and if_flag 1 the text is the same whatever swit holds.
  auto window = [](int32_t appr, int32_t swit, int32_t if_flag) {
    return [=](ChunkWriter& w) {
      w.PutInt(Tag("APPR"), appr);
      w.PutText(Tag("TITL"), u"Untitled - Notepad");
      w.PutInt(Tag("SWIT"), swit);
      w.PutInt(Tag("IF"), if_flag);
    };
  };
  struct Case {
    int32_t type;
    Fields fields;
    std::u16string text;
  } cases[] = {
      {kElse, {}, u"Else"},
      {kEndIf, {}, u"End If"},
      {kNext, {}, u"Next"},
      {kContinue, {}, u"Continue Loop"},
      {kExitFor, {}, u"Exit Loop"},
      {kResetScript, {}, u"Reset the script"},
      {kStopScript, {}, u"Stop the script"},
      {kExitScript, {}, u"Exit the script"},
      {kForLoop, loop(0, u"", false), u"For 1 to 5"},
      {kForLoop, loop(1, u"", false), u"For 10 second"},
      {kForLoop, loop(3, u"", false, &less), u"While $i < 10"},
      {kForLoop, loop(3, u"", false), u"While "},
      {kForLoop, loop(4, u"i", true), u"For $i = 1 to 10"},
      {kForLoop, loop(5, u"my var", true), u"For $(my var) = 1 to 10 - 1"},
      {kForLoop, loop(4, u"#n", false), u"For #n =  to "},
      {kForLoop, loop(4, u"", true), u"For $() =  to "},
      {kForLoop, loop(2, u"", false), u"For Infinite"},
      {kForLoop, loop(-7, u"", false), u"For Infinite"},
      {kIfVar, [&](ChunkWriter& w) { w.PutContainer(Tag("CODE"), eq); }, u"If @a == \"yes\", Then"},
      {kIfVar, {}, u""},
      {kIfFileExist, [](ChunkWriter& w) { w.PutText(Tag("FILE"), u"C:\\data\\in.txt"); },
       u"If file \"C:\\data\\in.txt\" exists, Then"},
      {kWait, [](ChunkWriter& w) { w.PutInt64(Tag("WAIT"), 10000000000LL); }, u"Delay 10000000000 ms"},
      {kWait,
       [](ChunkWriter& w) {
         w.PutInt(Tag("WAIT"), 2500);
         // With RAND set, WAIT turns from the exact pause into the upper end of a range, so 2500
         // prints as 0 to 2500.
         w.PutInt(Tag("RAND"), 1);
       },
       u"Delay 0 to 2500 ms"},
      {kWaitWindow, window(1, 1, 0), u"Wait for window \"Untitled - Notepad\" appear"},
      {kWaitWindow, window(0, 1, 0), u"Wait for window \"Untitled - Notepad\" disappear"},
      {kWaitWindow, window(0, 1, 1), u"If window \"Untitled - Notepad\" disappear"},
      {kWaitWindow, window(1, 1, 1), u"If window \"Untitled - Notepad\" appear then switch to it, And Then"},
      {kWaitWindow, window(1, 0, 1), u"If window \"Untitled - Notepad\" appear, Then"},
      {kPlayScript, [](ChunkWriter& w) { w.PutText(Tag("FILE"), u"C:\\s\\sub.rvx"); }, u"Play \"C:\\s\\sub.rvx\""},
      {kPlayScript,
       [&](ChunkWriter& w) {
         // Each argument is put after a space and followed by a comma unless it is the last,
         // giving 1, $x, $i < 10 with no comma between the file name and the first argument.
         w.PutText(Tag("FILE"), u"sub.rvx");
         w.PutContainer(kArgTagBase + 0, one);
         w.PutContainer(kArgTagBase + 1, x);
         w.PutContainer(kArgTagBase + 2, less);
       },
       u"Play \"sub.rvx\" 1, $x, $i < 10"},
      {kPlayRandom, {}, u"Random Play 0 Scripts"},
      {kPlayRandom,
       [](ChunkWriter& w) {
         w.PutText(kRandomPathTagBase + 0, u"a.rvx");
         w.PutText(kRandomPathTagBase + 1, u"b.rvx");
       },
       u"Random Play 2 Scripts"},
      {kComment, [](ChunkWriter& w) { w.PutText(Tag("CMT"), u"log in first"); }, u"/* log in first */"},
      {kComment, {}, u""},
  };
  for (const auto& c : cases) {
    ReadOne r(EventBody(c.type, c.fields));
    ASSERT_TRUE(r.get()) << c.type;
    EXPECT_EQ(U8(r.get()->Description()), U8(c.text)) << c.type;
  }
}

// Stored forms written in the writers' order read back and write out byte for byte the same,
// so every field is read and written, in order.
TEST(FlowEventStoredForm, RoundTripIsByteExact) {
  auto cond = OpTree(expr::kOpLess, VarTree(u"i"), NumTree(3));
  auto one = NumTree(1), ten = NumTree(10), text = TextTree(u"arg");
  // The nested comment carries its own label and delay, so common fields inside a body are covered
  // by the byte comparison too.
  auto note = EventBody(
      kComment, [](ChunkWriter& w) { w.PutText(Tag("CMT"), u"inside"); }, u"label", 250, 1);
  auto brk = EventBody(kExitFor);
  auto body = EventChunks({&note, &brk});
  std::vector<ChunkWriter> events;
  events.push_back(EventBody(
      kForLoop,
      [&](ChunkWriter& w) {
        w.PutInt(Tag("LPTP"), 4);
        // A variable loop uses neither TO, TIME nor CODE, but they are stored for every kind and
        // must come back. Chunks are put in the order of kFields, since the comparison is of bytes
        // and not of values.
        w.PutInt(Tag("TO"), 7);
        w.PutText(Tag("TIME"), u"2 minute");
        w.PutContainer(Tag("CODE"), cond);
        w.PutText(Tag("VAR"), u"@i");
        w.PutContainer(Tag("VAL1"), one);
        w.PutContainer(Tag("VAL2"), ten);
        w.PutContainer(Tag("SUB"), body);
      },
      u"outer loop", 0));
  // The opposite case: with no variable, condition or body, the writer leaves out VAR, VAL1, VAL2,
  // CODE and SUB, while TO at its default and an empty TIME are still written.
  events.push_back(EventBody(kForLoop, [&](ChunkWriter& w) {
    w.PutInt(Tag("LPTP"), 0);
    w.PutInt(Tag("TO"), 3);
    w.PutText(Tag("TIME"), u"");
  }));
  events.push_back(EventBody(kNext));
  events.push_back(EventBody(kIfVar, [&](ChunkWriter& w) {
    w.PutContainer(Tag("CODE"), cond);
    w.PutContainer(Tag("SUB"), body);
  }));
  events.push_back(EventBody(kElse, [&](ChunkWriter& w) { w.PutContainer(Tag("SUB"), body); }));
  events.push_back(EventBody(kEndIf));
  events.push_back(EventBody(kIfFileExist, [&](ChunkWriter& w) {
    w.PutText(Tag("FILE"), u"C:\\x.txt");
    w.PutContainer(Tag("SUB"), body);
  }));
  events.push_back(EventBody(kWait, [](ChunkWriter& w) {
    // The value does not fit in 32 bits, so it survives only if both reading and writing use the
    // full 8 bytes.
    w.PutInt64(Tag("WAIT"), 123456789012LL);
    w.PutInt(Tag("RAND"), 1);
  }));
  events.push_back(EventBody(kWaitWindow, [&](ChunkWriter& w) {
    // None of these values is the field's default. A field that was not read would be written back
    // as its default and change the bytes.
    w.PutInt(Tag("APPR"), 0);
    w.PutText(Tag("TITL"), u"Save*");
    w.PutInt(Tag("TOUT"), 90);
    w.PutText(Tag("TUNT"), u"minute");
    w.PutInt(Tag("SWIT"), 0);
    w.PutInt(Tag("IF"), 1);
    w.PutContainer(Tag("SUB"), body);
  }));
  events.push_back(EventBody(kPlayScript, [&](ChunkWriter& w) {
    w.PutText(Tag("FILE"), u"sub.rvx");
    w.PutContainer(kArgTagBase + 0, one);
    w.PutContainer(kArgTagBase + 1, text);
  }));
  events.push_back(EventBody(kPlayRandom, [](ChunkWriter& w) {
    // WriteEntries puts each path directly before its own weight, so the two families alternate
    // here instead of standing in two runs.
    w.PutText(kRandomPathTagBase + 0, u"a.rvx");
    w.PutInt(kRandomWeightTagBase + 0, 2);
    w.PutText(kRandomPathTagBase + 1, u"b.rvx");
    w.PutInt(kRandomWeightTagBase + 1, 5);
  }));
  events.push_back(EventBody(kContinue));
  events.push_back(EventBody(kResetScript));
  events.push_back(EventBody(kStopScript));
  events.push_back(EventBody(kExitScript));
  events.push_back(EventBody(kComment, [](ChunkWriter& w) { w.PutText(Tag("CMT"), u"end"); }));

  std::vector<const ChunkWriter*> ptrs;
  // The addresses are taken only after the vector has stopped growing; a later push_back could
  // move the elements and leave the pointers dangling.
  for (const auto& e : events) ptrs.push_back(&e);
  ChunkWriter script = EventChunks(ptrs);
  auto list = Parse(script);
  ASSERT_EQ(list->size(), events.size());
  EXPECT_EQ(WrittenBytes(*list), script.bytes());

  // Writing again from a clone keeps the same bytes: clones carry every field.
  EventList copy(*list);
  EXPECT_EQ(WrittenBytes(copy), script.bytes());
}

// Covers the writers' side of the rule that readers stop at a gap: slots which cannot be stored
// are skipped, and the following ones take the next free number.
TEST(FlowEventStoredForm, UnstorableSlotsDoNotHideLaterOnes) {
  PlayScriptEvent p;
  p.FILE = u"s.rvx";
  // The null slot uses up no index, so the value 3 is written as argument 1 and comes back as the
  // second of two.
  p.arguments = {Tree(NumTree(1)), nullptr, Tree(NumTree(3))};
  PlayRandomEvent r;
  // Path and weight are renumbered together: c.rvx is stored at index 1 with its weight 6, and the
  // 4 of the empty entry is not written.
  r.entries = {{u"a.rvx", 2}, {u"", 4}, {u"c.rvx", 6}};

  EventList out;
  // The list holds counted references, while p and r are locals of the test, so clones are
  // appended instead.
  out.Append(p.Clone());
  out.Append(r.Clone());
  ChunkWriter w;
  WriteEventList(w, out);
  auto back = Parse(w);
  ASSERT_EQ(back->size(), 2u);
  auto* p2 = dynamic_cast<PlayScriptEvent*>(back->at(0));
  auto* r2 = dynamic_cast<PlayRandomEvent*>(back->at(1));
  ASSERT_TRUE(p2 && r2);
  ASSERT_EQ(p2->arguments.size(), 2u);
  EXPECT_EQ(p2->arguments[1]->NumberValue(), 3);
  ASSERT_EQ(r2->entries.size(), 2u);
  EXPECT_EQ(r2->entries[1].path, u"c.rvx");
  EXPECT_EQ(r2->entries[1].weight, 6);
}

// Each case changes one thing in a clone of a stored event and says whether the two are still
// equal.
TEST(FlowEventEquals, Rules) {
  auto cond = OpTree(expr::kOpLess, VarTree(u"i"), NumTree(3));
  auto same_cond = OpTree(expr::kOpLess, VarTree(u"$i"), NumTree(3));  // prints the same
  auto other_cond = OpTree(expr::kOpLess, VarTree(u"i"), NumTree(4));
  auto loop = EventBody(
      kForLoop,
      [&](ChunkWriter& w) {
        w.PutInt(Tag("LPTP"), 3);
        w.PutText(Tag("TIME"), u"1 hour");
        w.PutContainer(Tag("CODE"), cond);
        w.PutText(Tag("VAR"), u"i");
        w.PutContainer(Tag("VAL1"), cond);
      },
      u"loop");
  auto ifvar = EventBody(kIfVar, [&](ChunkWriter& w) { w.PutContainer(Tag("CODE"), cond); });
  auto iffile = EventBody(kIfFileExist, [](ChunkWriter& w) { w.PutText(Tag("FILE"), u"C:\\A.txt"); });
  auto wait = EventBody(kWait, [](ChunkWriter& w) { w.PutInt64(Tag("WAIT"), 500); });
  auto win = EventBody(kWaitWindow, [](ChunkWriter& w) { w.PutText(Tag("TITL"), u"Calc"); });
  auto play = EventBody(kPlayScript, [&](ChunkWriter& w) {
    w.PutText(Tag("FILE"), u"Sub.rvx");
    w.PutContainer(kArgTagBase, cond);
  });
  auto rnd = EventBody(kPlayRandom, [](ChunkWriter& w) {
    w.PutText(kRandomPathTagBase + 0, u"A.rvx");
    w.PutText(kRandomPathTagBase + 1, u"B.rvx");
  });
  auto cmt = EventBody(kComment, [](ChunkWriter& w) { w.PutText(Tag("CMT"), u"Note"); });
  auto plain = EventBody(kNext);

  struct Case {
    const char* what;
    const ChunkWriter* stored;
    std::function<void(Event&)> change;
    bool equal;
  };
  Case cases[] = {
      {"unchanged", &loop, [](Event&) {}, true},
      {"DIS differs", &loop, [](Event& e) { e.DIS = 1; }, true},
      {"NAME differs in case", &loop, [](Event& e) { e.NAME = u"LOOP"; }, false},
      {"DLY differs", &plain, [](Event& e) { e.DLY = 999; }, false},
      {"loop kind", &loop, As<ForLoopEvent>([](ForLoopEvent& f) { f.LPTP = 0; }), false},
      {"loop count", &loop, As<ForLoopEvent>([](ForLoopEvent& f) { f.TO = 4; }), false},
      {"loop time", &loop, As<ForLoopEvent>([](ForLoopEvent& f) { f.TIME = u"1 HOUR"; }), false},
      {"loop condition printing the same", &loop, As<ForLoopEvent>([&](ForLoopEvent& f) { f.CODE = Tree(same_cond); }),
       true},
      {"loop condition printing otherwise", &loop,
       As<ForLoopEvent>([&](ForLoopEvent& f) { f.CODE = Tree(other_cond); }), false},
      {"loop condition absent", &loop, As<ForLoopEvent>([](ForLoopEvent& f) { f.CODE = nullptr; }), false},
      {"loop variable and bounds", &loop, As<ForLoopEvent>([&](ForLoopEvent& f) {
         f.VAR = u"j";
         f.VAL1 = nullptr;
         f.VAL2 = Tree(other_cond);
       }),
       true},
      {"loop body", &loop, As<ForLoopEvent>([](ForLoopEvent& f) { f.body.Append(CreateEvent(kNext)); }), true},
      {"if condition", &ifvar, As<IfVarEvent>([&](IfVarEvent& f) { f.CODE = Tree(other_cond); }), false},
      {"if body", &ifvar, As<IfVarEvent>([](IfVarEvent& f) { f.body.Append(CreateEvent(kNext)); }), true},
      {"file in other case", &iffile, As<IfFileExistEvent>([](IfFileExistEvent& f) { f.FILE = u"c:\\a.TXT"; }), true},
      {"other file", &iffile, As<IfFileExistEvent>([](IfFileExistEvent& f) { f.FILE = u"C:\\B.txt"; }), false},
      {"wait time", &wait, As<WaitEvent>([](WaitEvent& f) { f.WAIT = 501; }), false},
      {"wait randomness", &wait, As<WaitEvent>([](WaitEvent& f) { f.RAND = 1; }), true},
      {"window appear", &win, As<WaitWindowEvent>([](WaitWindowEvent& f) { f.APPR = 0; }), false},
      {"window title case", &win, As<WaitWindowEvent>([](WaitWindowEvent& f) { f.TITL = u"calc"; }), false},
      {"window time-out", &win, As<WaitWindowEvent>([](WaitWindowEvent& f) { f.TOUT = 11; }), false},
      {"window unit", &win, As<WaitWindowEvent>([](WaitWindowEvent& f) { f.TUNT = u"ms"; }), false},
      {"window switch", &win, As<WaitWindowEvent>([](WaitWindowEvent& f) { f.SWIT = 0; }), true},
      {"window condition flag", &win, As<WaitWindowEvent>([](WaitWindowEvent& f) { f.IF = 1; }), true},
      {"script in other case", &play, As<PlayScriptEvent>([](PlayScriptEvent& f) { f.FILE = u"SUB.RVX"; }), true},
      {"other script", &play, As<PlayScriptEvent>([](PlayScriptEvent& f) { f.FILE = u"Sub2.rvx"; }), false},
      {"script arguments", &play, As<PlayScriptEvent>([](PlayScriptEvent& f) { f.arguments.clear(); }), true},
      {"random paths in other case", &rnd,
       As<PlayRandomEvent>([](PlayRandomEvent& f) { f.entries[1].path = u"b.RVX"; }), true},
      {"random weights", &rnd, As<PlayRandomEvent>([](PlayRandomEvent& f) { f.entries[0].weight = 9; }), true},
      {"random paths swapped", &rnd,
       As<PlayRandomEvent>([](PlayRandomEvent& f) { std::swap(f.entries[0], f.entries[1]); }), false},
      {"random entry count", &rnd, As<PlayRandomEvent>([](PlayRandomEvent& f) { f.entries.pop_back(); }), false},
      {"comment case", &cmt, As<CommentEvent>([](CommentEvent& f) { f.CMT = u"note"; }), false},
  };
  for (const auto& c : cases) {
    ReadOne r(*c.stored);
    ASSERT_TRUE(r.get()) << c.what;
    EventRef other = r.get()->Clone();
    c.change(*other);
    EXPECT_EQ(r.get()->Equals(*other), c.equal) << c.what;
    EXPECT_EQ(other->Equals(*r.get()), c.equal) << c.what << " (reversed)";
  }
}

TEST(FlowEventEquals, DifferentClassesAreNotEqual) {
  EventRef a = CreateEvent(kNext), b = CreateEvent(kEndIf), c = CreateEvent(kContinue);
  EXPECT_FALSE(a->Equals(*b));
  EXPECT_FALSE(a->Equals(*c));
  EXPECT_TRUE(a->Equals(*CreateEvent(kNext)));
}

// Script: [Comment, IfVar{Comment, ForLoop{ExitFor}}, Else{Next}, EndIf].
TEST(FlowEventBodies, LinkToTheContainingListAndIndex) {
  auto cond = OpTree(expr::kOpGreater, VarTree(u"n"), NumTree(0));
  auto exit_for = EventBody(kExitFor);
  auto loop_sub = EventChunks({&exit_for});
  // No LPTP chunk is needed: the loop takes its default kind, and its body is read for any kind.
  auto loop = EventBody(kForLoop, [&](ChunkWriter& w) { w.PutContainer(Tag("SUB"), loop_sub); });
  auto note = EventBody(kComment);
  auto if_sub = EventChunks({&note, &loop});
  auto ifvar = EventBody(kIfVar, [&](ChunkWriter& w) {
    w.PutContainer(Tag("CODE"), cond);
    w.PutContainer(Tag("SUB"), if_sub);
  });
  auto next = EventBody(kNext);
  auto else_sub = EventChunks({&next});
  auto els = EventBody(kElse, [&](ChunkWriter& w) { w.PutContainer(Tag("SUB"), else_sub); });
  auto end_if = EventBody(kEndIf);
  auto script = EventChunks({&note, &ifvar, &els, &end_if});
  auto list = Parse(script);
  ASSERT_EQ(list->size(), 4u);

  EventList* if_body = list->at(1)->GetBody();
  ASSERT_TRUE(if_body);
  EXPECT_EQ(if_body->parent, list.get());
  // The index is the position of the event that owns the body, so from inside a body it leads back
  // to the If at position 1 of the script.
  EXPECT_EQ(if_body->index, 1);
  ASSERT_EQ(if_body->size(), 2u);
  EventList* loop_body = if_body->at(1)->GetBody();
  ASSERT_TRUE(loop_body);
  // Nested bodies link one level up, to the body that holds the loop, not to the script at the
  // top.
  EXPECT_EQ(loop_body->parent, if_body);
  EXPECT_EQ(loop_body->index, 1);
  ASSERT_EQ(loop_body->size(), 1u);
  EXPECT_EQ(loop_body->at(0)->TYPE, kExitFor);
  EventList* else_body = list->at(2)->GetBody();
  ASSERT_TRUE(else_body);
  EXPECT_EQ(else_body->parent, list.get());
  EXPECT_EQ(else_body->index, 2);

  EXPECT_TRUE(list->at(1)->IsCondition());
  // Owning a body does not make an event a condition: Else and the loop both have one and still
  // answer false.
  EXPECT_FALSE(list->at(2)->IsCondition());
  EXPECT_FALSE(if_body->at(1)->IsCondition());
  EXPECT_EQ(list->at(3)->GetBody(), nullptr);
}

// Cloning treats the two kinds of content differently: body events are cloned at every depth,
// expression trees are shared by reference.
TEST(FlowEventClone, BlockBodiesAreRebuiltAndTreesShared) {
  auto cond = OpTree(expr::kOpLess, VarTree(u"i"), NumTree(3));
  auto note = EventBody(kComment, [](ChunkWriter& w) { w.PutText(Tag("CMT"), u"deep"); });
  auto inner_sub = EventChunks({&note});
  auto inner = EventBody(kIfFileExist, [&](ChunkWriter& w) {
    w.PutText(Tag("FILE"), u"f");
    w.PutContainer(Tag("SUB"), inner_sub);
  });
  auto sub = EventChunks({&inner});
  auto stored = EventBody(
      kForLoop,
      [&](ChunkWriter& w) {
        w.PutInt(Tag("LPTP"), 3);
        w.PutContainer(Tag("CODE"), cond);
        w.PutContainer(Tag("SUB"), sub);
      },
      u"outer", 40);
  ReadOne r(stored);
  auto* src = r.as<ForLoopEvent>();
  ASSERT_TRUE(src);
  // Both members are set to values other than their defaults after reading, so the clone can only
  // have them by copying. Equals ignores DIS, which is why it is also checked by itself below.
  src->reserved = 77;
  src->DIS = 1;

  EventRef copy = src->Clone();
  auto* dst = dynamic_cast<ForLoopEvent*>(copy.get());
  ASSERT_TRUE(dst);
  EXPECT_EQ(copy->ref_count(), 1);
  EXPECT_EQ(dst->NAME, u"outer");
  EXPECT_EQ(dst->DLY, 40);
  EXPECT_EQ(dst->DIS, 1);
  EXPECT_EQ(dst->reserved, 77);
  EXPECT_EQ(dst->CODE.get(), src->CODE.get()) << "trees are shared, not copied";
  EXPECT_TRUE(src->Equals(*dst));

  // Equals does not look at bodies, so the success just above says nothing about them and they are
  // checked here event by event.
  ASSERT_EQ(dst->body.size(), 1u);
  EXPECT_NE(dst->body.at(0), src->body.at(0)) << "body events are cloned";
  // The clone is in no list yet, so its body must not point at the list of the source; a copied
  // link would lead to the wrong parent.
  EXPECT_EQ(dst->body.parent, nullptr);
  EXPECT_EQ(dst->body.index, -1);
  EXPECT_EQ(src->body.parent, r.list.get()) << "the source keeps its link";
  EventList* deep = dst->body.at(0)->GetBody();
  ASSERT_TRUE(deep);
  ASSERT_EQ(deep->size(), 1u);
  // Two levels down the events are still distinct objects, so editing the clone's inner comment
  // leaves the source alone.
  EXPECT_NE(deep->at(0), src->body.at(0)->GetBody()->at(0));
  EXPECT_EQ(deep->at(0)->Description(), u"/* deep */");
}

TEST(FlowEventClone, ResolvedScriptsAreCopiedAsTheyStand) {
  // The lists stay empty, as only their addresses matter: the events point at them without owning
  // them.
  EventList target_a, target_b;
  PlayScriptEvent p;
  p.FILE = u"s.rvx";
  p.subScript = &target_a;
  p.arguments = {Tree(NumTree(5))};
  EventRef pc = p.Clone();
  auto* p2 = dynamic_cast<PlayScriptEvent*>(pc.get());
  ASSERT_TRUE(p2);
  EXPECT_EQ(p2->subScript, &target_a);
  ASSERT_EQ(p2->arguments.size(), 1u);
  EXPECT_EQ(p2->arguments[0].get(), p.arguments[0].get());

  PlayRandomEvent r;
  r.entries = {{u"a", 1, &target_a}, {u"b", 3, &target_b}};
  // Set by hand as the sum 1 + 3. Cloning keeps this total and the resolved lists, whereas reading
  // from stored form starts again with a total of 0 and null lists.
  r.total_weight = 4;
  EventRef rc = r.Clone();
  auto* r2 = dynamic_cast<PlayRandomEvent*>(rc.get());
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->total_weight, 4);
  ASSERT_EQ(r2->entries.size(), 2u);
  EXPECT_EQ(r2->entries[0].list, &target_a);
  EXPECT_EQ(r2->entries[1].list, &target_b);
  EXPECT_EQ(r2->entries[1].weight, 3);
}

}  // namespace
}  // namespace runvex::events
