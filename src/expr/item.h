// ExprItem: every value and every expression-tree node. "Nothing" is an absent item (a null Ref)
// and reads as the empty text, 0 or false.
#pragma once

#include <cstdint>
#include <string>

#include "base/vobj.h"

namespace runvex::format {
class ChunkWriter;
}

namespace runvex::expr {

/// Kind codes: what the stored form writes under 'TYPE' and what descriptors declare.
enum Kind : int32_t {
  kKindVar = 256,
  kKindNum = 257,
  kKindText = 258,
  kKindDateTime = 259,
  kKindHandle = 260,
  kKindBrackets = 2048,
  kKindFun = 2049,
  kKindSetVar = 2050,
  kKindAddValue = 2051,
  kKindBool = 2052,
  kKindArray = 2053,
  kKindNamedData = 2054,
  kKindFileFinder = 2055,
  kKindWorkbook = 2056,
  kKindRemoveVar = 2057,
};

/// Operator codes of ExprItem_Operator2.
enum OperatorCode : int32_t {
  kOpMul = 42,
  kOpAdd = 43,
  kOpSub = 45,
  kOpDiv = 47,
  kOpLess = 60,
  kOpGreater = 62,
  kOpEqual = 1024,
  kOpNotEqual = 1025,
  kOpLessEqual = 1026,
  kOpGreaterEqual = 1027,
};

class ExprItem;
using ItemRef = Ref<ExprItem>;

class ExprItem : public VObj {
 public:
  explicit ExprItem(int32_t kind) : kind_(kind) {}
  int32_t kind() const { return kind_; }

  /// The text shown in event descriptions and status lines.
  virtual std::u16string DisplayText() const = 0;
  /// The display text with markers before numbers, texts, variables and function names.
  virtual std::u16string MarkupText() const { return DisplayText(); }
  virtual std::u16string TextValue() const { return DisplayText(); }
  virtual double NumberValue() const { return 0; }
  /// NumberValue() != 0; a NaN counts as false.
  virtual bool IsTrue() const;
  /// Values evaluate to themselves, shared.
  virtual ItemRef Evaluate();
  /// Appends the item's chunks: 'TYPE' first.
  virtual void Write(format::ChunkWriter& w) const;
  /// Sets the fields from the item's own container.
  virtual void Read(const uint8_t* data, size_t length) {}
  /// Exact equality of the TextValue of both.
  virtual bool Equals(const ExprItem* other) const;
  /// An independent item of the same kind with equal content.
  virtual ItemRef Clone() const = 0;

 protected:
  ExprItem(const ExprItem&) = default;

 private:
  int32_t kind_;
};

/// An empty item of the kind, or nothing for an unlisted kind code.
ItemRef CreateExprItem(int32_t kind);

/// Reads one stored item (a complete container): 'TYPE', then the kind's own chunks. Nesting is
/// bounded; a tree deeper than the bound reads as nothing, like damaged data.
ItemRef ReadExprItem(const uint8_t* data, size_t length);

/// Conversions that tolerate nothing.
std::u16string TextOf(const ExprItem* item);
double NumberOf(const ExprItem* item);
bool TruthOf(const ExprItem* item);
ItemRef ValueOf(ExprItem* item);
ItemRef CopyOf(const ExprItem* item);

}  // namespace runvex::expr
