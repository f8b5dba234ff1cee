// The ten binary operators over every combination of value kinds.
#include <cstdint>

#include "expr/nodes.h"
#include "expr/values.h"

namespace runvex::expr {
namespace {

bool IsNumeric(const ExprItem* v) { return v && (v->kind() == kKindNum || v->kind() == kKindBool); }

ItemRef Number(double v) { return MakeRef<ExprItem_Num>(v); }

// The order of the tests decides the result. A missing operand hands back the other one itself,
// not a copy, and null when both are missing. A date counts only on the left: 1 + date falls
// through to the joining of texts.
ItemRef Plus(ExprItem* l, ExprItem* r) {
  if (!l) return ItemRef(r);
  if (!r) return ItemRef(l);
  if (IsNumeric(l) && IsNumeric(r)) return Number(l->NumberValue() + r->NumberValue());
  if (auto* date = dynamic_cast<const ExprItem_DateTime*>(l)) {
    // Whole days only, in 32-bit arithmetic as stored date-times are.
    uint32_t days = static_cast<uint32_t>(TruncToInt32(r->NumberValue()));
    // Unsigned, because signed overflow is undefined while this wraps. A negative count still
    // works: -1.9 truncates to -1, and adding its wrapped product takes off one day.
    uint32_t seconds = static_cast<uint32_t>(date->seconds()) + days * 86400u;
    return MakeRef<ExprItem_DateTime>(static_cast<int32_t>(seconds));
  }
  std::u16string left = l->TextValue();
  std::u16string right = r->TextValue();
  if (left.size() + right.size() > kMaxTextLength) return nullptr;
  return MakeRef<ExprItem_Text>(left + right);
}

}  // namespace

std::u16string_view OperatorText(int32_t code) {
  switch (code) {
    case kOpMul: return u"*";
    case kOpAdd: return u"+";
    case kOpSub: return u"-";
    case kOpDiv: return u"/";
    case kOpLess: return u"<";
    case kOpGreater: return u">";
    case kOpEqual: return u"==";
    case kOpNotEqual: return u"!=";
    case kOpLessEqual: return u"<=";
    case kOpGreaterEqual: return u">=";
    default: return {};
  }
}

bool OperandsEqual(const ExprItem* left, const ExprItem* right) {
  // The left operand picks the comparison, the right one only when the left is missing, so
  // equality is not symmetric: 5 == "5.0" compares numbers and holds, "5.0" == 5 compares texts
  // and does not.
  const ExprItem* deciding = left ? left : right;
  if (IsNumeric(deciding)) return NumberOf(left) == NumberOf(right);
  return TextOf(left) == TextOf(right);
}

ItemRef ApplyOperator(int32_t code, ExprItem* l, ExprItem* r) {
  switch (code) {
    case kOpMul: return Number(NumberOf(l) * NumberOf(r));
    case kOpAdd: return Plus(l, r);
    case kOpSub: return Number(NumberOf(l) - NumberOf(r));
    case kOpDiv: {
      if (!l || !r) return Number(0);
      double divisor = r->NumberValue();
      // Division by zero gives 0, also for -0.0, which equals 0; a NaN divisor passes and gives
      // NaN.
      if (divisor == 0) return Number(0);
      return Number(l->NumberValue() / divisor);
    }
    // Plain IEEE comparisons: a NaN operand orders neither way and equals nothing.
    case kOpLess: return Number(NumberOf(l) < NumberOf(r) ? 1 : 0);
    case kOpGreater: return Number(NumberOf(l) > NumberOf(r) ? 1 : 0);
    case kOpLessEqual: return Number(NumberOf(l) <= NumberOf(r) ? 1 : 0);
    case kOpGreaterEqual: return Number(NumberOf(l) >= NumberOf(r) ? 1 : 0);
    case kOpEqual: return Number(OperandsEqual(l, r) ? 1 : 0);
    // Negates the shared test, so != stays the exact opposite of == for NaN and mixed kinds too.
    case kOpNotEqual: return Number(OperandsEqual(l, r) ? 0 : 1);
    default: return nullptr;
  }
}

}  // namespace runvex::expr
