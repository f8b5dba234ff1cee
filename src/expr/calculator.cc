#include "expr/calculator.h"

#include <cmath>
#include <limits>

#include "base/format.h"
#include "base/scan.h"

namespace runvex::expr {
namespace {

// Parentheses and unary operators recurse; deeper input is an expression error rather than a
// stack overflow.
constexpr int kMaxDepth = 200;

bool IsHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsWordStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool IsWordChar(char16_t c) { return IsWordStart(c) || IsDigit(c); }

uint64_t HexValue(std::u16string_view digits) {
  uint64_t v = 0;
  for (char16_t c : digits) {
    // Expects hex digits only. Setting bit 0x20 lowers a letter, so 'F' is read as 'f' and gives 5
    // + 10 = 15.
    int d = c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  return v;
}

uint64_t DecimalValue(std::u16string_view digits) {
  uint64_t v = 0;
  for (char16_t c : digits) v = v * 10 + static_cast<uint64_t>(c - u'0');
  return v;
}

// Reals become integers by truncation toward zero; out-of-range values saturate instead of
// being undefined.
int64_t ToInt(const CalcValue& v) {
  if (!v.is_real()) return v.i;
  double d = v.d;
  if (std::isnan(d)) return 0;
  // As a double this literal rounds to 2^63, one past the largest int64_t, so the test has to be
  // >= to keep the cast below in range.
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// Integer arithmetic is done unsigned and brought back here, since signed overflow is undefined:
// the largest value plus 1 comes out as the smallest.
int64_t Wrap(uint64_t v) { return static_cast<int64_t>(v); }

}  // namespace

template <class Int>
void TCalcExpr<Int>::Fail(std::u16string message) {
  throw ExprErr{std::move(message)};
}

template <class Int>
CalcValue TCalcExpr<Int>::Evaluate(std::u16string_view text) {
  // depth_ is not reset here: Primary sets it on a nested calculator before this call, so that
  // nesting adds up across calculators.
  text_ = text;
  pos_ = 0;
  token_ = -1;
  NextToken();
  return Whole();
}

// Leaves the kind in token_, a literal's value in token_value_, and pos_ just past the token.
template <class Int>
void TCalcExpr<Int>::NextToken() {
  while (pos_ < text_.size() && (text_[pos_] == u' ' || text_[pos_] == u'\t')) ++pos_;
  token_text_.clear();
  if (pos_ >= text_.size()) {
    token_ = kEnd;
    return;
  }
  char16_t c = text_[pos_];
  if (IsDigit(c)) {
    if (c == u'0' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == u'x' || text_[pos_ + 1] == u'X')) {
      size_t start = pos_ + 2, end = start;
      while (end < text_.size() && IsHex(text_[end])) ++end;
      if (end == start) Fail(u"Expression Error");
      token_text_ = std::u16string(text_.substr(pos_, end - pos_));
      token_value_ = CalcValue::Int(Wrap(HexValue(text_.substr(start, end - start))));
      token_ = kInt;
      pos_ = end;
      return;
    }
    size_t start = pos_, end = pos_;
    bool letters = false;
    // Hex digits are taken together because only a closing h tells how to read them: "10h" is 16,
    // "10" is 10, and "1F" without the h is an error. "FFh" starts with a letter and is read as a
    // word, so it has to be written "0FFh".
    while (end < text_.size() && IsHex(text_[end])) {
      if (!IsDigit(text_[end])) letters = true;
      ++end;
    }
    std::u16string_view run = text_.substr(start, end - start);
    if (!letters && end < text_.size() && text_[end] == u'.') {
      size_t frac = end + 1, fend = frac;
      while (fend < text_.size() && IsDigit(text_[fend])) ++fend;
      // A point needs a digit after it, so "1." is refused.
      if (fend == frac) Fail(u"Expression Error");
      token_text_ = std::u16string(text_.substr(start, fend - start));
      token_value_ = CalcValue::Real(base::ScanDouble(token_text_).value_or(0));
      token_ = kReal;
      pos_ = fend;
      return;
    }
    if (end < text_.size() && (text_[end] == u'h' || text_[end] == u'H')) {
      token_text_ = std::u16string(text_.substr(start, end + 1 - start));
      token_value_ = CalcValue::Int(Wrap(HexValue(run)));
      token_ = kInt;
      pos_ = end + 1;
      return;
    }
    if (letters) Fail(u"Expression Error");
    token_text_ = std::u16string(run);
    token_value_ = CalcValue::Int(Wrap(DecimalValue(run)));
    token_ = kInt;
    pos_ = end;
    return;
  }
  if (IsWordStart(c)) {
    size_t end = pos_;
    while (end < text_.size() && IsWordChar(text_[end])) ++end;
    token_text_ = std::u16string(text_.substr(pos_, end - pos_));
    pos_ = end;
    // xor, in any letter case, is the only word accepted.
    if (token_text_.size() == 3 && (token_text_[0] | 0x20) == u'x' && (token_text_[1] | 0x20) == u'o' &&
        (token_text_[2] | 0x20) == u'r') {
      token_ = kXor;
      return;
    }
    Fail(base::Format(u"Unknown Identifier: %s", {token_text_}));
  }
  if (c == u'<' || c == u'>') {
    if (pos_ + 1 >= text_.size() || text_[pos_ + 1] != c) Fail(u"Expression Error");
    token_ = c == u'<' ? kShl : kShr;
    pos_ += 2;
    return;
  }
  // Any other character is its own token code, even one that no level knows; Primary or Whole
  // refuses it later.
  token_ = c;
  token_text_ = std::u16string(1, c);
  ++pos_;
}

template <class Int>
void TCalcExpr<Int>::TokenError() {
  NextToken();
  Fail(u"Expression Error");
}

// The lowest level: '&', '|', '^' and xor rank equally. '^' is power, so 2+3^2 is (2+3)^2 = 25.
template <class Int>
CalcValue TCalcExpr<Int>::Whole() {
  CalcValue v = SumLevel();
  while (token_ == u'&' || token_ == u'|' || token_ == u'^' || token_ == kXor) {
    int op = token_;
    NextToken();
    CalcValue rhs = SumLevel();
    v = ApplyLowest(op, v, rhs);
  }
  // A token left over, as in "1 2" or after a stray ')', means the text was not one whole
  // expression.
  if (token_ != kEnd) Fail(u"Expression Error");
  return v;
}

template <class Int>
CalcValue TCalcExpr<Int>::ApplyLowest(int op, const CalcValue& a, const CalcValue& b) {
  switch (op) {
    case u'&': return And(a, b);
    case u'|': return Or(a, b);
    case u'^': return Power(a, b);
    default: return Xor(a, b);
  }
}

// Shifts rank equally with + and -, so 1<<2+1 is (1<<2)+1 = 5.
template <class Int>
CalcValue TCalcExpr<Int>::SumLevel() {
  CalcValue v = ProductLevel();
  while (token_ == u'+' || token_ == u'-' || token_ == kShl || token_ == kShr) {
    int op = token_;
    NextToken();
    CalcValue rhs = ProductLevel();
    v = ApplySum(op, v, rhs);
  }
  return v;
}

template <class Int>
CalcValue TCalcExpr<Int>::ApplySum(int op, const CalcValue& a, const CalcValue& b) {
  switch (op) {
    case u'+': return Add(a, b);
    case u'-': return Subtract(a, b);
    case kShl: return ShiftLeft(a, b);
    default: return ShiftRight(a, b);
  }
}

template <class Int>
CalcValue TCalcExpr<Int>::ProductLevel() {
  CalcValue v = Operand();
  while (token_ == u'*' || token_ == u'/' || token_ == u'%') {
    int op = token_;
    NextToken();
    CalcValue rhs = Operand();
    v = ApplyProduct(op, v, rhs);
  }
  return v;
}

template <class Int>
CalcValue TCalcExpr<Int>::ApplyProduct(int op, const CalcValue& a, const CalcValue& b) {
  switch (op) {
    case u'*': return Multiply(a, b);
    case u'/': return Divide(a, b);
    default: return Remainder(a, b);
  }
}

template <class Int>
CalcValue TCalcExpr<Int>::Operand() {
  return Factor();
}

// Primary stops on the last token of the operand, whatever its form; the single step past it is
// taken here.
template <class Int>
CalcValue TCalcExpr<Int>::Factor() {
  CalcValue v = Primary();
  NextToken();
  return v;
}

template <class Int>
CalcValue TCalcExpr<Int>::Primary() {
  if (++depth_ > kMaxDepth) Fail(u"Expression Error");
  // Gives the level back on every way out, by return or by exception.
  struct Leave {
    int& d;
    ~Leave() { --d; }
  } leave{depth_};
  switch (token_) {
    case u'(': {
      // The raw text up to the matching ')' is a whole expression of its own. Nesting deeper than
      // the remaining depth budget is refused during the scan, so hostile input costs one pass.
      int nesting = 1;
      size_t end = pos_;
      for (; end < text_.size(); ++end) {
        if (text_[end] == u'(') {
          // An operand inside n levels sits at depth_ + n, so from depth 1 a nest of 199 passes
          // and the 200th '(' fails.
          if (++nesting + depth_ > kMaxDepth) Fail(u"Expression Error");
        } else if (text_[end] == u')' && --nesting == 0) {
          break;
        }
      }
      if (end >= text_.size()) Fail(base::Format(u"\u7f3a\u5c11'%c'", {u')'}));
      TCalcExpr<Int> inner;
      inner.depth_ = depth_;
      CalcValue v = inner.Evaluate(text_.substr(pos_, end - pos_));
      // Stands just past the ')', so that the NextToken in Factor reads what follows the group.
      pos_ = end + 1;
      return v;
    }
    case u'+':
      NextToken();
      // Recurses into Primary, not Factor: Factor would step past the operand here and again in
      // the caller, losing a token.
      return Primary();
    case u'-': {
      NextToken();
      CalcValue v = Primary();
      // Subtracting from an unsigned 0 keeps the smallest integer defined: it negates to itself.
      return v.is_real() ? CalcValue::Real(-v.d) : CalcValue::Int(Wrap(0 - static_cast<uint64_t>(v.i)));
    }
    case u'~': {
      NextToken();
      CalcValue v = Primary();
      // A real operand is truncated first: ~2.9 is ~2 = -3.
      return CalcValue::Int(~ToInt(v));
    }
    case kInt:
    case kReal:
      return token_value_;
    default:
      Fail(u"Expression Error");
  }
}

template <class Int>
CalcValue TCalcExpr<Int>::Add(const CalcValue& a, const CalcValue& b) {
  if (a.is_real() || b.is_real()) return CalcValue::Real(a.AsDouble() + b.AsDouble());
  return CalcValue::Int(Wrap(static_cast<uint64_t>(a.i) + static_cast<uint64_t>(b.i)));
}

template <class Int>
CalcValue TCalcExpr<Int>::Subtract(const CalcValue& a, const CalcValue& b) {
  if (a.is_real() || b.is_real()) return CalcValue::Real(a.AsDouble() - b.AsDouble());
  return CalcValue::Int(Wrap(static_cast<uint64_t>(a.i) - static_cast<uint64_t>(b.i)));
}

template <class Int>
CalcValue TCalcExpr<Int>::Multiply(const CalcValue& a, const CalcValue& b) {
  if (a.is_real() || b.is_real()) return CalcValue::Real(a.AsDouble() * b.AsDouble());
  return CalcValue::Int(Wrap(static_cast<uint64_t>(a.i) * static_cast<uint64_t>(b.i)));
}

template <class Int>
CalcValue TCalcExpr<Int>::Divide(const CalcValue& a, const CalcValue& b) {
  if (b.AsDouble() == 0.0) Fail(u"Divide By Zero Error");
  double q = a.AsDouble() / b.AsDouble();
  if (a.is_real() || b.is_real()) return CalcValue::Real(q);
  // Two integers give an integer only when the quotient is whole: 6/3 is 2, 7/2 is the real 3.5.
  // The smallest integer divided by -1 saturates to the largest.
  if (q == std::trunc(q)) return CalcValue::Int(ToInt(CalcValue::Real(q)));
  return CalcValue::Real(q);
}

template <class Int>
CalcValue TCalcExpr<Int>::Remainder(const CalcValue& a, const CalcValue& b) {
  if (b.AsDouble() == 0.0) Fail(u"Modulo By Zero Error ");
  if (a.is_real() || b.is_real()) return CalcValue::Real(std::fmod(a.AsDouble(), b.AsDouble()));
  // The one quotient that overflows has remainder 0; computing it would trap.
  if (b.i == -1) return CalcValue::Int(0);
  // The sign follows the left operand, as with fmod above: -7 % 3 is -1.
  return CalcValue::Int(a.i % b.i);
}

template <class Int>
CalcValue TCalcExpr<Int>::Power(const CalcValue& a, const CalcValue& b) {
  if (a.is_real() || b.is_real()) return CalcValue::Real(std::pow(a.AsDouble(), b.AsDouble()));
  // An exponent of 0 or less goes through pow and is cut to an integer: 2^0 is 1, 2^-1 is 0.5 cut
  // to 0, and 0^-1 is infinity, which saturates.
  if (b.i <= 0) return CalcValue::Int(ToInt(CalcValue::Real(std::pow(static_cast<double>(a.i), static_cast<double>(b.i)))));
  // Square-and-multiply gives the same wrapped product as repeated multiplication, in log time.
  uint64_t base = static_cast<uint64_t>(a.i), result = 1;
  // For 3^5 the bits of 5 are 101: result becomes 3, base goes through 9 to 81, and result ends as
  // 3 * 81 = 243.
  for (uint64_t e = static_cast<uint64_t>(b.i); e; e >>= 1) {
    if (e & 1) result *= base;
    base *= base;
  }
  return CalcValue::Int(Wrap(result));
}

template <class Int>
CalcValue TCalcExpr<Int>::And(const CalcValue& a, const CalcValue& b) {
  return CalcValue::Int(ToInt(a) & ToInt(b));
}

template <class Int>
CalcValue TCalcExpr<Int>::Or(const CalcValue& a, const CalcValue& b) {
  return CalcValue::Int(ToInt(a) | ToInt(b));
}

template <class Int>
CalcValue TCalcExpr<Int>::Xor(const CalcValue& a, const CalcValue& b) {
  return CalcValue::Int(ToInt(a) ^ ToInt(b));
}

template <class Int>
CalcValue TCalcExpr<Int>::ShiftLeft(const CalcValue& a, const CalcValue& b) {
  // Only the low 8 bits count: a shift by 256 changes nothing, and one by -1 is 255, which gives
  // 0. Counts of 64 and up are handled apart because the language leaves them undefined.
  unsigned count = static_cast<unsigned>(ToInt(b) & 0xFF);
  if (count >= 64) return CalcValue::Int(0);
  return CalcValue::Int(Wrap(static_cast<uint64_t>(ToInt(a)) << count));
}

template <class Int>
CalcValue TCalcExpr<Int>::ShiftRight(const CalcValue& a, const CalcValue& b) {
  unsigned count = static_cast<unsigned>(ToInt(b) & 0xFF);
  int64_t v = ToInt(a);
  // Shifting out all the bits leaves copies of the sign, in line with -8 >> 1 giving -4.
  if (count >= 64) return CalcValue::Int(v < 0 ? -1 : 0);
  return CalcValue::Int(v >> count);
}

template class TCalcExpr<int64_t>;

std::optional<double> CalculateText(std::u16string_view text, std::u16string* error) {
  if (text.empty()) return std::nullopt;
  std::u16string cleaned;
  cleaned.reserve(text.size());
  for (char16_t c : text)
    if (c != u',') cleaned.push_back(c);
  if (cleaned.empty()) return std::nullopt;
  size_t crlf = cleaned.find(u"\r\n");
  if (crlf != std::u16string::npos) cleaned.resize(crlf);
  try {
    TCalcExpr<int64_t> calc;
    CalcValue v = calc.Evaluate(cleaned);
    return v.AsDouble();
  } catch (const ExprErr& e) {
    if (error) *error = e.message;
    return std::nullopt;
  }
}

}  // namespace runvex::expr
