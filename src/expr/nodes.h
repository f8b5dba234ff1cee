// The nodes of stored expression trees: operators, brackets, variable references, calls and the
// three statements that change variables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "expr/item.h"
#include "expr/variables.h"
#include "runvex/plugin.h"

namespace runvex::expr {

/// The deepest tree that reading accepts; anything nested deeper reads as nothing.
inline constexpr int kMaxTreeDepth = 256;

/// The text of an operator code ("+", "==", ...), or empty for an unlisted code.
std::u16string_view OperatorText(int32_t code);

/// Combines two operand values by an operator's rule (either may be nothing); nothing for an
/// unlisted code.
ItemRef ApplyOperator(int32_t code, ExprItem* left, ExprItem* right);

/// The equality of "==" and "!=": numeric when the deciding operand (the left one, or the right
/// one when the left is nothing) is a number or a boolean, else the texts compared exactly.
bool OperandsEqual(const ExprItem* left, const ExprItem* right);

class ExprItem_Operator2 : public ExprItem {
 public:
  explicit ExprItem_Operator2(int32_t code, ItemRef left = nullptr, ItemRef right = nullptr)
      : ExprItem(code), left_(std::move(left)), right_(std::move(right)) {}
  const ItemRef& left() const { return left_; }
  const ItemRef& right() const { return right_; }

  std::u16string DisplayText() const override;
  std::u16string MarkupText() const override;
  ItemRef Evaluate() override;
  void Write(format::ChunkWriter& w) const override;
  void Read(const uint8_t* data, size_t length) override;
  ItemRef Clone() const override;

 private:
  ItemRef left_, right_;
};

class ExprItem_Brackets : public ExprItem {
 public:
  explicit ExprItem_Brackets(ItemRef inner = nullptr) : ExprItem(kKindBrackets), inner_(std::move(inner)) {}
  const ItemRef& inner() const { return inner_; }

  std::u16string DisplayText() const override;
  std::u16string MarkupText() const override;
  double NumberValue() const override;
  ItemRef Evaluate() override;
  void Write(format::ChunkWriter& w) const override;
  void Read(const uint8_t* data, size_t length) override;
  ItemRef Clone() const override;

 private:
  ItemRef inner_;
};

class ExprItem_Var : public ExprItem {
 public:
  explicit ExprItem_Var(std::u16string stored_name = {}) : ExprItem(kKindVar), name_(std::move(stored_name)) {}
  const std::u16string& stored_name() const { return name_; }
  /// The variable's key, built on first use and kept.
  const std::u16string& Key() const;

  std::u16string DisplayText() const override { return Key(); }
  std::u16string MarkupText() const override;
  double NumberValue() const override;
  ItemRef Evaluate() override;
  void Write(format::ChunkWriter& w) const override;
  void Read(const uint8_t* data, size_t length) override;
  ItemRef Clone() const override;

  /// Where the variable's entry was found last (a step run again reads and writes it there).
  VariableSlot& slot() const { return slot_; }

 private:
  std::u16string name_;
  mutable std::u16string key_;
  mutable bool key_built_ = false;
  mutable VariableSlot slot_;
};

class ExprItem_Fun : public ExprItem {
 public:
  /// A call node with no function yet (filled by Read).
  ExprItem_Fun() : ExprItem(kKindFun) {}
  /// Binds the full name through the current registry (a missing name shows its message once).
  explicit ExprItem_Fun(std::u16string_view full_name, std::vector<ItemRef> args = {});
  /// A call of a known descriptor, shown under `full_name`.
  ExprItem_Fun(const FunctionDesc* desc, std::u16string full_name, std::vector<ItemRef> args = {});

  const FunctionDesc* desc() const { return desc_; }
  const std::u16string& full_name() const { return full_name_; }
  const std::vector<ItemRef>& args() const { return args_; }
  void AddArgument(ItemRef arg) { args_.push_back(std::move(arg)); }

  std::u16string DisplayText() const override;
  std::u16string MarkupText() const override;
  double NumberValue() const override;
  ItemRef Evaluate() override;
  void Write(format::ChunkWriter& w) const override;
  void Read(const uint8_t* data, size_t length) override;
  ItemRef Clone() const override;

 private:
  bool ReturnsNothing() const { return !desc_ || desc_->result_kind == 0; }
  std::u16string ArgumentText(size_t index, bool markup) const;

  const FunctionDesc* desc_ = nullptr;  // owned by the function registry
  std::u16string full_name_;
  std::vector<ItemRef> args_;
};

/// Common ground of the statements: a target variable node and, for two of them, a value.
class VariableStatement : public ExprItem {
 public:
  const ItemRef& target() const { return target_; }
  const ItemRef& value() const { return value_; }
  /// The target's key, or null when the target is not a variable node (damaged data).
  const std::u16string* TargetKey() const;
  /// The target variable node, or null (damaged data).
  const ExprItem_Var* TargetVar() const;

  void Write(format::ChunkWriter& w) const override;
  void Read(const uint8_t* data, size_t length) override;

 protected:
  VariableStatement(int32_t kind, ItemRef target, ItemRef value)
      : ExprItem(kind), target_(std::move(target)), value_(std::move(value)) {}
  std::u16string TargetText(bool markup) const;
  std::u16string ValueText(bool markup) const;

  ItemRef target_, value_;
};

class ExprItem_SetVar : public VariableStatement {
 public:
  explicit ExprItem_SetVar(ItemRef target = nullptr, ItemRef value = nullptr)
      : VariableStatement(kKindSetVar, std::move(target), std::move(value)) {}
  std::u16string DisplayText() const override;
  std::u16string MarkupText() const override;
  ItemRef Evaluate() override;
  ItemRef Clone() const override;
};

class ExprItem_AddValue : public VariableStatement {
 public:
  explicit ExprItem_AddValue(ItemRef target = nullptr, ItemRef value = nullptr)
      : VariableStatement(kKindAddValue, std::move(target), std::move(value)) {}
  std::u16string DisplayText() const override;
  std::u16string MarkupText() const override;
  ItemRef Evaluate() override;
  ItemRef Clone() const override;
};

class ExprItem_RemoveVar : public VariableStatement {
 public:
  explicit ExprItem_RemoveVar(ItemRef target = nullptr)
      : VariableStatement(kKindRemoveVar, std::move(target), nullptr) {}
  std::u16string DisplayText() const override;
  std::u16string MarkupText() const override;
  ItemRef Evaluate() override;
  ItemRef Clone() const override;
  void Write(format::ChunkWriter& w) const override;
};

}  // namespace runvex::expr
