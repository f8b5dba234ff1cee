#include "events/step_types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <typeinfo>

#include "base/text.h"
#include "events/event.h"
#include "format/chunk.h"

namespace runvex::events {
namespace {

TEST(StepTypeTable, EachRowMakesItsOwnClassAndIsFoundByIdAndName) {
  std::set<int32_t> ids;
  std::set<std::string> names;
  int32_t last = 0;
  for (const StepType* row : StepTypeTable()) {
    ASSERT_TRUE(row);
    EXPECT_GT(row->id, last) << "rows in the order of ids, each id once";
    last = row->id;
    ids.insert(row->id);
    names.insert(row->name);
    EventRef e = row->create();
    ASSERT_TRUE(e) << row->name;
    EXPECT_EQ(e->TYPE, row->id) << row->name;
    const Event& made_by_row = *e;
    EXPECT_TRUE(typeid(made_by_row) == *row->cls) << row->name;
    EXPECT_EQ(FindStepType(row->id), row);
    EXPECT_EQ(FindStepType(base::Utf8ToUtf16(row->name)), row);
    EventRef made = CreateEvent(row->id);
    ASSERT_TRUE(made);
    const Event& made_by_id = *made;
    EXPECT_TRUE(typeid(made_by_id) == *row->cls) << row->name;
    // A class with a type name of its own is known by it in the source form too.
    if (e->TypeName()) {
      EXPECT_EQ(base::Utf16ToUtf8(e->TypeName()), row->name);
    }
  }
  EXPECT_EQ(ids.size(), 40u);
  EXPECT_EQ(names.size(), 40u);
}

TEST(StepTypeTable, IdsAndNamesWithoutAClassFindNothing) {
  for (int32_t id : {0, 21, 22, 25, 26, 45, 63, 64, 1000, -1, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(FindStepType(id), nullptr) << id;
    EXPECT_FALSE(CreateEvent(id)) << id;
  }
  for (const char16_t* name : {u"", u"mouseclick", u"MouseClick ", u"If", u"CloseWindow"})
    EXPECT_EQ(FindStepType(std::u16string_view(name)), nullptr);
}

TEST(StepTypeTable, BlockColumnAgreesWithTheClasses) {
  for (const StepType* row : StepTypeTable()) {
    EventRef e = row->create();
    // Only the loop opens a loop, only Next closes one.
    EXPECT_EQ(row->block == Block::kOpensLoop, row->id == kForLoop) << row->name;
    EXPECT_EQ(row->block == Block::kClosesLoop, row->id == kNext) << row->name;
    // A step that is a condition when new is one that opens a condition; every step that may
    // open one lists its steps.
    if (e->IsCondition()) {
      EXPECT_EQ(row->block, Block::kOpensCondition) << row->name;
    }
    bool has_steps = false;
    for (const SourceField& f : row->fields) has_steps = has_steps || f.kind == FieldKind::kSteps;
    const bool owns_body =
        row->block == Block::kOpensCondition || row->block == Block::kOpensLoop || row->block == Block::kBranch;
    EXPECT_EQ(has_steps, owns_body) << row->name;
  }
}

// The stored tag a field names: its letters as a character constant.
uint32_t TagOf(const char* letters) {
  uint32_t tag = 0;
  for (const char* c = letters; *c; ++c) tag = (tag << 8) | uint8_t(*c);
  return tag;
}

TEST(StepTypeTable, SourceFieldsReachTheMembersStoredUnderTheirTags) {
  // Every number and text field of a step set to a value of its own (increasing, so that a
  // region is not empty): each comes back from the stored bytes under the field's tag.
  for (const StepType* row : StepTypeTable()) {
    EventRef e = row->create();
    int32_t value = 1000;
    for (const SourceField& f : row->fields) {
      switch (f.kind) {
        case FieldKind::kInt:
        case FieldKind::kFlag: f.Of<FieldKind::kInt>(*e) = value += 1000; break;
        case FieldKind::kByteFlag: f.Of<FieldKind::kByteFlag>(*e) = uint8_t(value += 7); break;
        case FieldKind::kInt64: f.Of<FieldKind::kInt64>(*e) = value += 1000; break;
        case FieldKind::kDouble: f.Of<FieldKind::kDouble>(*e) = value += 1000; break;
        case FieldKind::kText: f.Of<FieldKind::kText>(*e) = base::Utf8ToUtf16(f.name); break;
        default: break;  // lists, trees and pictures: the source form's round trips cover them
      }
    }
    format::ChunkWriter w;
    WriteEventBody(w, *e);
    const std::string bytes = w.bytes();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t length = bytes.size();
    for (const SourceField& f : row->fields) {
      const uint32_t tag = TagOf(f.tag);
      const std::string what = std::string(row->name) + "." + f.name;
      switch (f.kind) {
        case FieldKind::kInt:
        case FieldKind::kFlag:
          EXPECT_EQ(format::GetInt(data, length, tag, -1), f.Of<FieldKind::kInt>(*e)) << what;
          break;
        case FieldKind::kByteFlag:
          EXPECT_EQ(format::GetInt(data, length, tag, -1), f.Of<FieldKind::kByteFlag>(*e)) << what;
          break;
        case FieldKind::kInt64:
          EXPECT_EQ(format::GetInt64(data, length, tag, -1), f.Of<FieldKind::kInt64>(*e)) << what;
          break;
        case FieldKind::kDouble:
          EXPECT_EQ(format::GetDouble(data, length, tag, -1), f.Of<FieldKind::kDouble>(*e)) << what;
          break;
        case FieldKind::kText:
          EXPECT_EQ(format::GetString(data, length, tag), base::Utf8ToUtf16(f.name)) << what;
          break;
        default: break;
      }
    }
  }
}

TEST(StepTypeTable, AnExecutorForAnotherClassIsRefused) {
  auto never = [](Event&, StepFrame&) -> int32_t { return 0; };
  const StepExecutor before = FindStepType(kWait)->executor;
  EXPECT_FALSE(RegisterExecutor(kWait, typeid(CommentEvent), never));
  EXPECT_FALSE(RegisterExecutor(21, typeid(WaitEvent), never));
  EXPECT_FALSE(RegisterExecutor(-1, typeid(WaitEvent), never));
  EXPECT_EQ(FindStepType(kWait)->executor, before);
}

}  // namespace
}  // namespace runvex::events
