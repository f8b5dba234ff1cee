/*
 * Turns stored containers into live expression items and supplies the default behaviour that nodes
 * inherit. ReadExprItem checks the nesting depth, lets CreateExprItem pick an empty object by type
 * code, then calls its Read, which can come back here for children. The free functions at the end
 * accept null, so callers can pass on a missing child untested.
 */
#include "expr/item.h"

#include <cmath>

#include "expr/nodes.h"
#include "expr/values.h"
#include "format/chunk.h"

namespace runvex::expr {
namespace {

// How deep the reader currently is inside a tree. Reading is single-threaded; the count keeps a
// hostile file of a million nested bodies from exhausting the stack.
int g_read_depth = 0;

class DepthGuard {
 public:
  DepthGuard() { ++g_read_depth; }
  ~DepthGuard() { --g_read_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

}  // namespace

bool ExprItem::IsTrue() const {
  double v = NumberValue();
  // NaN compares unequal to 0, so the first test alone would call it true.
  return v != 0 && !std::isnan(v);
}

ItemRef ExprItem::Evaluate() { return ItemRef(this); }

void ExprItem::Write(format::ChunkWriter& w) const { w.PutInt(format::Tag("TYPE"), kind_); }

// Kinds are not compared: items of different kinds are equal when their texts match.
bool ExprItem::Equals(const ExprItem* other) const { return other && TextValue() == other->TextValue(); }

ItemRef CreateExprItem(int32_t kind) {
  switch (kind) {
    case kKindVar: return MakeRef<ExprItem_Var>();
    case kKindNum: return MakeRef<ExprItem_Num>();
    case kKindText: return MakeRef<ExprItem_Text>();
    case kKindDateTime: return MakeRef<ExprItem_DateTime>();
    case kKindHandle: return MakeRef<ExprItem_Handle>();
    case kKindBrackets: return MakeRef<ExprItem_Brackets>();
    case kKindFun: return MakeRef<ExprItem_Fun>();
    case kKindSetVar: return MakeRef<ExprItem_SetVar>();
    case kKindAddValue: return MakeRef<ExprItem_AddValue>();
    case kKindBool: return MakeRef<ExprItem_Bool>();
    case kKindArray: return MakeRef<AnyArray>();
    case kKindNamedData: return MakeRef<ExprItem_NamedData>();
    case kKindFileFinder: return MakeRef<ExprItem_FileFinder>();
    case kKindWorkbook: return MakeRef<ExprItem_Workbook>();
    case kKindRemoveVar: return MakeRef<ExprItem_RemoveVar>();
    case kOpMul: case kOpAdd: case kOpSub: case kOpDiv: case kOpLess: case kOpGreater:
    case kOpEqual: case kOpNotEqual: case kOpLessEqual: case kOpGreaterEqual:
      // One class serves all these codes, so the code must be passed on to keep the operator.
      return MakeRef<ExprItem_Operator2>(kind);
    default: return nullptr;
  }
}

ItemRef ReadExprItem(const uint8_t* data, size_t length) {
  // The root is read at depth 0, so with a bound of 256 items at depths 0 to 255 are read and
  // anything below them becomes null.
  if (g_read_depth >= kMaxTreeDepth) return nullptr;
  ItemRef item = CreateExprItem(format::GetInt(data, length, format::Tag("TYPE"), 0));
  if (!item) return nullptr;
  // Must live across Read, because children are read inside that call.
  DepthGuard guard;
  item->Read(data, length);
  return item;
}

std::u16string TextOf(const ExprItem* item) { return item ? item->TextValue() : std::u16string(); }
double NumberOf(const ExprItem* item) { return item ? item->NumberValue() : 0; }
bool TruthOf(const ExprItem* item) { return item && item->IsTrue(); }
ItemRef ValueOf(ExprItem* item) { return item ? item->Evaluate() : nullptr; }
ItemRef CopyOf(const ExprItem* item) { return item ? item->Clone() : nullptr; }

}  // namespace runvex::expr
