// The arithmetic calculator behind CalculateExpression: the one place where the player parses
// expression text. 64-bit integers and doubles, C-like operators with their own precedence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace runvex::expr {

/// The one exception type of the program; it never leaves the calculator's caller.
struct ExprErr {
  std::u16string message;
};

/// An operand: an integer (256), a real (257) or none yet (-1).
struct CalcValue {
  int32_t kind = -1;
  int64_t i = 0;
  double d = 0;
  static CalcValue Int(int64_t v) { return {256, v, 0}; }
  static CalcValue Real(double v) { return {257, 0, v}; }
  bool is_real() const { return kind == 257; }
  double AsDouble() const { return is_real() ? d : static_cast<double>(i); }
};

/// The recursive-descent calculator. Each level is a virtual operation so the operator set can
/// be specialised; parentheses are evaluated with a fresh state over their raw text.
template <class Int>
class TCalcExpr {
 public:
  virtual ~TCalcExpr() = default;
  /// Evaluates a whole expression; throws ExprErr.
  CalcValue Evaluate(std::u16string_view text);

 protected:
  virtual CalcValue Primary();
  virtual CalcValue Whole();
  virtual CalcValue SumLevel();
  virtual CalcValue ApplyLowest(int op, const CalcValue& a, const CalcValue& b);
  virtual CalcValue And(const CalcValue& a, const CalcValue& b);
  virtual CalcValue Or(const CalcValue& a, const CalcValue& b);
  virtual CalcValue Power(const CalcValue& a, const CalcValue& b);
  virtual CalcValue Xor(const CalcValue& a, const CalcValue& b);
  virtual CalcValue ProductLevel();
  virtual CalcValue ApplySum(int op, const CalcValue& a, const CalcValue& b);
  virtual CalcValue Operand();
  virtual CalcValue ApplyProduct(int op, const CalcValue& a, const CalcValue& b);
  virtual CalcValue Factor();
  virtual void TokenError();
  virtual CalcValue Add(const CalcValue& a, const CalcValue& b);
  virtual CalcValue Subtract(const CalcValue& a, const CalcValue& b);
  virtual CalcValue ShiftLeft(const CalcValue& a, const CalcValue& b);
  virtual CalcValue ShiftRight(const CalcValue& a, const CalcValue& b);
  virtual CalcValue Multiply(const CalcValue& a, const CalcValue& b);
  virtual CalcValue Divide(const CalcValue& a, const CalcValue& b);
  virtual CalcValue Remainder(const CalcValue& a, const CalcValue& b);

 private:
  static constexpr int kEnd = 0, kInt = 256, kReal = 257, kXor = 258, kShl = 259, kShr = 260;
  void NextToken();
  [[noreturn]] void Fail(std::u16string message);

  std::u16string_view text_;
  size_t pos_ = 0;
  int token_ = -1;
  std::u16string token_text_;
  CalcValue token_value_;
  int depth_ = 0;
};

extern template class TCalcExpr<int64_t>;

/// What CalculateExpression computes from its text argument: commas removed, only the first
/// line, the whole expression evaluated; nothing for an empty text or any error. On an error of
/// the calculator, `error` (when given) receives its message; the message is the caller's, so
/// no text outlives the call.
std::optional<double> CalculateText(std::u16string_view text, std::u16string* error = nullptr);

}  // namespace runvex::expr
