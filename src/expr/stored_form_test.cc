/*
 * Pins down the bytes that expression trees are stored as, and what reading makes of bytes that
 * are incomplete or too deep. An item is a run of chunks, each a four-byte tag, a four-byte length
 * and a body, with the kind first and child items nested as bodies. The first tests fix exact
 * bytes and then send items through Stored and ReadBack. The later ones assemble input by hand,
 * with ChunkWriter or NestedBrackets, to reach shapes such as gaps, unlisted kinds and extreme
 * nesting.
 */
#include "expr/expr_test_util.h"

namespace runvex::expr::testing {
namespace {

class StoredForm : public ExprTest {};

TEST_F(StoredForm, NumberBytesAreExact) {
  EXPECT_EQ(Stored(*Num(5)), Hex("45505954 04000000 01010000  4D554E00 08000000 0000000000001440"));
}

TEST_F(StoredForm, TextBytesAreExact) {
  // The length is 6 for two characters: the text is stored as 16-bit units and its closing zero
  // unit is counted.
  EXPECT_EQ(Stored(*Text(u"ab")), Hex("45505954 04000000 02010000  54584554 06000000 610062000000"));
}

TEST_F(StoredForm, DateTimeIsWrittenSignExtended) {
  // The 32-bit seconds fill an eight-byte body. Without sign extension the upper half would be
  // zero and the body would read as 4294967294 instead of -2.
  EXPECT_EQ(Stored(*Date(-2)), Hex("45505954 04000000 03010000  454D4954 08000000 FEFFFFFFFFFFFFFF"));
}

TEST_F(StoredForm, SetVarNestsTheVariableAndTheValue) {
  ItemRef tree = Set(u"a", Num(1));
  std::string var = Hex("45505954 04000000 00010000  52415600 04000000 61000000");
  std::string val = Hex("45505954 04000000 01010000  4D554E00 08000000 000000000000F03F");
  // A container's length covers the whole nested item. The variable takes 12 bytes for its kind
  // and 8 + 4 for its name, 24 or 0x18; the number takes 12 + 8 + 8, 28 or 0x1C.
  std::string expected = Hex("45505954 04000000 02080000") + Hex("52415600 18000000") + var +
                         Hex("4C415600 1C000000") + val;
  EXPECT_EQ(Stored(*tree), expected);
}

TEST_F(StoredForm, CallArgumentsUseIndexedTags) {
  auto call = MakeRef<ExprItem_Fun>(u"F", std::vector<ItemRef>{Num(1), Bool(true)});
  std::string bytes = Stored(*call);
  // The argument's index is added to the tag's base value, and as the tag is little-endian the
  // index shows in its first byte: 00000041, then 01000041.
  std::string expected = Hex("45505954 04000000 01080000  4E554600 04000000 46000000") +
                         Hex("00000041 1C000000") + Stored(*Num(1)) +
                         Hex("01000041 18000000") + Stored(*Bool(true));
  EXPECT_EQ(bytes, expected);
}

TEST_F(StoredForm, EveryKindRoundTrips) {
  auto array = MakeRef<AnyArray>();
  array->items().push_back(Num(1));  // contents are not stored
  ItemRef call = MakeRef<ExprItem_Fun>(u"Mod.F", std::vector<ItemRef>{Var(u"x"), Text(u"t")});
  const ItemRef items[] = {
      Num(-12.25), Text(u"line\r\nnext"), Text(u""), Bool(true), Date(1700000000),
      MakeRef<ExprItem_Handle>(), array, MakeRef<ExprItem_NamedData>(), MakeRef<ExprItem_FileFinder>(),
      MakeRef<ExprItem_Workbook>(), Var(u"my var"), Var(u"@total"),
      Op(kOpMul, Op(kOpAdd, Num(1), Num(2)), MakeRef<ExprItem_Brackets>(Num(3))),
      call, Set(u"a", Op(kOpEqual, Var(u"b"), Text(u"c"))), Add(u"#n", Num(2)),
      MakeRef<ExprItem_RemoveVar>(Var(u"gone")),
  };
  for (const auto& item : items) {
    std::string bytes = Stored(*item);
    ItemRef back = ReadBack(bytes);
    ASSERT_TRUE(back) << Shown(item);
    EXPECT_EQ(back->kind(), item->kind());
    // Comparing the bytes again catches a field lost in reading even where the display text would
    // not show it.
    EXPECT_EQ(Stored(*back), bytes) << Shown(item);
    if (!dynamic_cast<ObjectValue*>(item.get())) {  // object values show their own identity
      EXPECT_EQ(Shown(back), Shown(item));
    }
  }
  auto back = ReadBack(Stored(*array));
  EXPECT_TRUE(static_cast<AnyArray*>(back.get())->items().empty());
  // Reading all these items may leave just one message, the one that names the call's function.
  EXPECT_TRUE(messages_.size() == 1 && messages_[0].find(u"\"Mod.F\"") != std::u16string::npos);
}

TEST_F(StoredForm, MissingTagsLeaveDefaults) {
  format::ChunkWriter num;
  num.PutInt(format::Tag("TYPE"), kKindNum);
  EXPECT_EQ(ReadBack(num.bytes())->NumberValue(), 0);
  format::ChunkWriter text;
  text.PutInt(format::Tag("TYPE"), kKindText);
  EXPECT_EQ(ReadBack(text.bytes())->TextValue(), u"");
  format::ChunkWriter flag;
  flag.PutInt(format::Tag("TYPE"), kKindBool);
  EXPECT_FALSE(ReadBack(flag.bytes())->IsTrue());
  // Without a kind there is no item to give defaults to, so empty input reads as null, as does a
  // kind that is not listed.
  EXPECT_FALSE(ReadBack(""));
  EXPECT_FALSE(ReadBack(Hex("45505954 04000000 39300000")));  // kind 12345
}

TEST_F(StoredForm, TimeAcceptsFourByteBodiesAndUsesLowBits) {
  format::ChunkWriter four;
  four.PutInt(format::Tag("TYPE"), kKindDateTime);
  four.PutInt(format::Tag("TIME"), 1234);
  EXPECT_EQ(static_cast<ExprItem_DateTime*>(ReadBack(four.bytes()).get())->seconds(), 1234);
  format::ChunkWriter eight;
  eight.PutInt(format::Tag("TYPE"), kKindDateTime);
  // Only the low half, 5, may count; the upper half is filled with other bits to show that it is
  // dropped.
  eight.PutInt64(format::Tag("TIME"), 0x7FFFFFFF00000005ll);
  EXPECT_EQ(static_cast<ExprItem_DateTime*>(ReadBack(eight.bytes()).get())->seconds(), 5);
}

TEST_F(StoredForm, MissingChildrenReadAsNothingAndStayMissing) {
  format::ChunkWriter w;
  w.PutInt(format::Tag("TYPE"), kOpAdd);
  format::ChunkWriter right;
  Num(1)->Write(right);
  w.PutContainer(format::Tag("OPR2"), right);
  ItemRef op = ReadBack(w.bytes());
  ASSERT_TRUE(op);
  EXPECT_EQ(Shown(op->Evaluate()), "1");  // + with a missing left side passes the right through
  // The absent left side must not be written as an empty chunk, or the bytes would differ from the
  // input.
  EXPECT_EQ(Stored(*op), w.bytes());
}

TEST_F(StoredForm, UnlistedKindInsideATreeIsAMissingOperand) {
  format::ChunkWriter junk;
  junk.PutInt(format::Tag("TYPE"), 777);
  format::ChunkWriter w;
  w.PutInt(format::Tag("TYPE"), kOpMul);
  w.PutContainer(format::Tag("OPR1"), junk);
  format::ChunkWriter right;
  Num(3)->Write(right);
  w.PutContainer(format::Tag("OPR2"), right);
  ItemRef op = ReadBack(w.bytes());
  EXPECT_EQ(Shown(op), " * 3");
  // The operator itself survives and only its operand is lost; a missing factor counts as 0, so 0
  // * 3 gives 0.
  EXPECT_EQ(Shown(op->Evaluate()), "0");
}

TEST_F(StoredForm, ArgumentsEndAtTheFirstMissingIndex) {
  format::ChunkWriter w;
  w.PutInt(format::Tag("TYPE"), kKindFun);
  w.PutText(format::Tag("FUN"), u"F");
  // Index 2 is left out, so reading stops there and the argument stored under 3 is dropped.
  for (uint32_t i : {0u, 1u, 3u}) {
    format::ChunkWriter arg;
    Num(i)->Write(arg);
    w.PutContainer(format::kArgTagBase + i, arg);
  }
  // Keeps the tree alive while the raw pointer below is in use.
  ItemRef read = ReadBack(w.bytes());
  auto* call = static_cast<ExprItem_Fun*>(read.get());
  ASSERT_EQ(call->args().size(), 2u);
  EXPECT_EQ(Shown(call->args()[1]), "1");
}

TEST_F(StoredForm, AnArgumentThatReadsAsNothingKeepsItsPlace) {
  format::ChunkWriter w;
  w.PutInt(format::Tag("TYPE"), kKindFun);
  w.PutText(format::Tag("FUN"), u"F");
  format::ChunkWriter junk, one;
  junk.PutInt(format::Tag("TYPE"), 5);
  Num(1)->Write(one);
  w.PutContainer(format::kArgTagBase + 0, junk);
  w.PutContainer(format::kArgTagBase + 1, one);
  ItemRef call = ReadBack(w.bytes());
  ASSERT_EQ(static_cast<ExprItem_Fun*>(call.get())->args().size(), 2u);
  // Writing must emit a chunk for the null argument as well. If index 0 were skipped, reading
  // would end at once and lose argument 1 too.
  ItemRef again = ReadBack(Stored(*call));
  ASSERT_EQ(static_cast<ExprItem_Fun*>(again.get())->args().size(), 2u);
  EXPECT_FALSE(static_cast<ExprItem_Fun*>(again.get())->args()[0]);
}

TEST_F(StoredForm, ManyArgumentsReadInLinearTime) {
  // Built directly: 200000 arguments, one container each.
  std::string arg = Stored(*Num(7));
  format::ChunkWriter w;
  w.PutInt(format::Tag("TYPE"), kKindFun);
  w.PutText(format::Tag("FUN"), u"F");
  // A search from the start for every index would take some 20 billion steps here. No time is
  // asserted, so such a slowdown shows only as a very long run.
  for (uint32_t i = 0; i < 200000; ++i) w.PutRaw(format::kArgTagBase + i, arg.data(), arg.size());
  ItemRef call = ReadBack(w.bytes());
  EXPECT_EQ(static_cast<ExprItem_Fun*>(call.get())->args().size(), 200000u);
}

// Brackets nested `levels` deep around a number, built in one pass.
std::string NestedBrackets(size_t levels) {
  std::string inner = Stored(*Num(42));
  const size_t per_level = 20;  // 'TYPE' chunk (12) and the 'SUB' header (8)
  std::string out(levels * per_level + inner.size(), '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  for (size_t k = 0; k < levels; ++k) {
    uint8_t* at = p + k * per_level;
    format::WriteU32(at, format::Tag("TYPE"));
    format::WriteU32(at + 4, 4);
    format::WriteU32(at + 8, kKindBrackets);
    format::WriteU32(at + 12, format::Tag("SUB"));
    // The length is all that follows this header. With two levels around the 28-byte number the
    // total is 68, so the outer header holds 48 and the inner one 28.
    format::WriteU32(at + 16, static_cast<uint32_t>(out.size() - (k + 1) * per_level));
  }
  std::copy(inner.begin(), inner.end(), out.begin() + levels * per_level);
  return out;
}

TEST_F(StoredForm, TreesUpToTheDepthBoundReadWhole) {
  // The number is a node too: kMaxTreeDepth - 1 brackets put it on the last level that is still
  // read.
  ItemRef tree = ReadBack(NestedBrackets(kMaxTreeDepth - 1));
  ASSERT_TRUE(tree);
  EXPECT_EQ(Shown(tree->Evaluate()), "42");
  EXPECT_EQ(Stored(*tree->Clone()), NestedBrackets(kMaxTreeDepth - 1));
}

TEST_F(StoredForm, DeeperTreesLoseWhatLiesBelowTheBound) {
  // One bracket more pushes the number past the bound. The brackets all remain, the innermost one
  // empty, so evaluation gives nothing.
  ItemRef tree = ReadBack(NestedBrackets(kMaxTreeDepth));
  ASSERT_TRUE(tree);
  EXPECT_FALSE(tree->Evaluate());
  EXPECT_EQ(tree->DisplayText(), std::u16string(kMaxTreeDepth, u'(') + std::u16string(kMaxTreeDepth, u')'));
}

TEST_F(StoredForm, HostileNestingIsSafe) {
  // Far more levels than are kept, so reading, evaluating, cloning, comparing and writing must all
  // cope with a tree cut at the bound.
  std::string bytes = NestedBrackets(1000000);
  ItemRef tree = ReadBack(bytes);
  ASSERT_TRUE(tree);
  EXPECT_FALSE(tree->Evaluate());
  EXPECT_EQ(tree->NumberValue(), 0);
  EXPECT_EQ(tree->DisplayText().size(), 2u * kMaxTreeDepth);
  EXPECT_EQ(tree->MarkupText().size(), 2u * kMaxTreeDepth);
  ItemRef copy = tree->Clone();
  EXPECT_TRUE(copy->Equals(tree.get()));
  format::ChunkWriter w;
  copy->Write(w);
  // Each outer node writes 12 bytes of kind and an 8-byte child header; the innermost writes its
  // kind alone.
  EXPECT_EQ(w.size(), 20u * (kMaxTreeDepth - 1) + 12);  // the innermost node lost its child
}

}  // namespace
}  // namespace runvex::expr::testing
