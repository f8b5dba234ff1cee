#include "expr/expr_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "expr/nodes.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "format/chunk.h"
#include "platform/geometry.h"

namespace runvex::expr {
namespace {

const ExprItem_Operator2* AsOperator(const ExprItem* x) { return dynamic_cast<const ExprItem_Operator2*>(x); }

bool IsStatement(const ExprItem* x) {
  return x && (x->kind() == kKindSetVar || x->kind() == kKindAddValue || x->kind() == kKindRemoveVar);
}

bool IsIdentStart(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsIdentPart(char16_t c) { return IsIdentStart(c) || IsDigit(c); }

std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// A number as from_chars reads it; false unless the whole text is one.
bool ReadNumber(std::u16string_view text, double& value) {
  if (text.empty() || text.size() > 400) return false;
  std::string ascii;
  for (char16_t c : text) {
    if (c > 0x7F) return false;
    ascii.push_back(static_cast<char>(c));
  }
  if (ascii == "nan" || ascii == "-nan") {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (ascii == "inf" || ascii == "-inf") {
    value = ascii[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  // from_chars also reads "NaN", "-nAn" and "nan(...)", with their sign and payload: every NaN
  // reads as the one "nan" writes, so that a text reads back as the tree it was read as.
  if (std::isnan(value)) value = std::numeric_limits<double>::quiet_NaN();
  return ec == std::errc() && end == ascii.data() + ascii.size();
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::u16string NumberText(double v) {
  if (std::isnan(v)) return u"nan";
  if (std::isinf(v)) return v < 0 ? u"-inf" : u"inf";
  // The display's six decimals when they read back as the same double.
  std::u16string shown = base::NumberToText(v);
  double back = 0;
  if (ReadNumber(shown, back) && SameBits(back, v)) return shown;
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return Ascii(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

// A quoted text: \" for a quote, \r and \n for the line breaks, and a backslash doubled only
// where it would otherwise begin one of the escapes (before " \ r n, or at the end).
std::u16string Quoted(std::u16string_view text) {
  std::u16string s = u"\"";
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'"') {
      s += u"\\\"";
    } else if (c == u'\r') {
      s += u"\\r";
    } else if (c == u'\n') {
      s += u"\\n";
    } else if (c == u'\\') {
      // What follows is written starting with a backslash, or would read as an escape.
      const char16_t next = i + 1 < text.size() ? text[i + 1] : 0;
      const bool ambiguous = i + 1 == text.size() || next == u'"' || next == u'\\' || next == u'r' ||
                             next == u'n' || next == u'\r' || next == u'\n';
      s += ambiguous ? u"\\\\" : u"\\";
    } else {
      s += c;
    }
  }
  return s + u"\"";
}

// The stored name that a variable key is read as: its scope character and the name, without
// the parentheses around a name that is not a plain identifier (read up to the first ')').
std::optional<std::u16string> StoredNameOfKey(std::u16string_view key) {
  if (key.size() < 2 || key[1] != u'(') return std::u16string(key);
  if (key.find(u')', 2) != key.size() - 1) return std::nullopt;
  return std::u16string(1, key[0]) + std::u16string(key.substr(2, key.size() - 3));
}

bool PlainFunctionName(std::u16string_view name) {
  if (name.empty() || !IsIdentStart(name[0])) return false;
  for (char16_t c : name)
    if (!IsIdentPart(c) && c != u'.') return false;
  return true;
}

// Local date-time fields to seconds, or nothing when no instant shows as those fields.
std::optional<int32_t> LocalSeconds(const DateTimeFields& f) {
  const int64_t t = JoinLocalTime(f);
  if (t < std::numeric_limits<int32_t>::min() || t > std::numeric_limits<int32_t>::max()) return std::nullopt;
  const DateTimeFields back = SplitLocalTime(static_cast<int32_t>(t));
  if (back.year != f.year || back.month != f.month || back.day != f.day || back.hour != f.hour ||
      back.minute != f.minute || back.second != f.second)
    return std::nullopt;
  return static_cast<int32_t>(t);
}

// A literal made through its stored form, for the kinds whose fields only reading sets.
ItemRef FromStoredForm(int32_t kind, uint32_t tag, int32_t value) {
  format::ChunkWriter w;
  w.PutInt(format::Tag("TYPE"), kind);
  w.PutInt(tag, value);
  return ReadExprItem(w.data(), w.size());
}

const char16_t* ObjectLabel(int32_t kind) {
  switch (kind) {
    case kKindArray: return u"Array";
    case kKindNamedData: return u"NamedData";
    case kKindFileFinder: return u"FileFinder";
    case kKindWorkbook: return u"Workbook";
  }
  return nullptr;
}

enum class Place { kRoot, kOther, kOperand };

std::u16string Print(const ExprItem* x, Place place);

std::u16string Bare(const ExprItem* x) {
  if (auto* op = AsOperator(x))
    return Print(op->left().get(), Place::kOperand) + u" " + std::u16string(OperatorText(op->kind())) + u" " +
           Print(op->right().get(), Place::kOperand);
  switch (x->kind()) {
    case kKindSetVar: {
      auto* s = static_cast<const VariableStatement*>(x);
      return u"Set " + Print(s->target().get(), Place::kOther) + u" = " + Print(s->value().get(), Place::kOther);
    }
    case kKindAddValue: {
      auto* s = static_cast<const VariableStatement*>(x);
      return u"Add " + Print(s->value().get(), Place::kOther) + u" to " + Print(s->target().get(), Place::kOther);
    }
    case kKindRemoveVar:
      return u"Remove " + Print(static_cast<const VariableStatement*>(x)->target().get(), Place::kOther);
    case kKindBrackets:
      return u"(" + Print(static_cast<const ExprItem_Brackets*>(x)->inner().get(), Place::kOther) + u")";
    case kKindVar: {
      const auto* var = static_cast<const ExprItem_Var*>(x);
      if (StoredNameOfKey(var->Key()) == var->stored_name()) return var->Key();
      return u"$" + Quoted(var->stored_name());
    }
    case kKindFun: {
      const auto* fun = static_cast<const ExprItem_Fun*>(x);
      std::u16string s = !fun->desc() || fun->desc()->result_kind == 0 ? u"Call " : u"";
      s += PlainFunctionName(fun->full_name()) ? fun->full_name() : Quoted(fun->full_name());
      s += u"(";
      for (size_t i = 0; i < fun->args().size(); ++i) {
        if (i) s += u", ";
        s += Print(fun->args()[i].get(), Place::kOther);
      }
      return s + u")";
    }
    case kKindNum: return NumberText(static_cast<const ExprItem_Num*>(x)->value());
    case kKindText: {
      const std::u16string& t = static_cast<const ExprItem_Text*>(x)->text();
      return t.empty() ? u"Empty" : Quoted(t);
    }
    case kKindBool: return x->DisplayText();
    case kKindDateTime: {
      const int32_t seconds = static_cast<const ExprItem_DateTime*>(x)->seconds();
      std::optional<int32_t> back = LocalSeconds(SplitLocalTime(seconds));
      if (back && *back == seconds) return x->DisplayText();
      return u"{" + Ascii(std::to_string(seconds)) + u"}";
    }
    case kKindHandle: return x->DisplayText();
  }
  if (const char16_t* label = ObjectLabel(x->kind())) return u"[" + std::u16string(label) + u"]";
  return x->DisplayText();
}

std::u16string Print(const ExprItem* x, Place place) {
  if (!x) return u"Nothing";
  if (IsStatement(x)) return place == Place::kRoot ? Bare(x) : u"{" + Bare(x) + u"}";
  if (place != Place::kOperand) return Bare(x);
  // As an operand, an operator node stands in one pair of parentheses of its own, so bracket
  // nodes around one show a pair more than they are.
  size_t layers = 0;
  const ExprItem* core = x;
  while (core && core->kind() == kKindBrackets) {
    core = static_cast<const ExprItem_Brackets*>(core)->inner().get();
    ++layers;
  }
  if (!core || !AsOperator(core)) return Bare(x);
  // An operator operand shows in its own parentheses, and so does one bracket node around it:
  // braces, which hold one node exactly as written, tell the bracket node apart. Two or more
  // bracket nodes show as they are.
  if (layers == 0) return u"(" + Bare(core) + u")";
  if (layers == 1) return u"{" + Bare(x) + u"}";
  return Bare(x);
}

// ---- Reading

// What a primary or an operator expression read as: the innermost node and the parentheses
// around it. Whether those make bracket nodes depends on where it stands: as an operand, one
// pair around an operator node is the operator's own (the display puts it there).
struct Parsed {
  ItemRef core;
  size_t layers = 0;
  bool core_is_operator = false;
};

ItemRef Wrap(ItemRef core, size_t layers) {
  for (size_t i = 0; i < layers; ++i) core = MakeRef<ExprItem_Brackets>(std::move(core));
  return core;
}

ItemRef AsOperand(Parsed p) {
  if (p.core_is_operator && p.layers == 1) return std::move(p.core);
  return Wrap(std::move(p.core), p.layers);
}
ItemRef AsOther(Parsed p) { return Wrap(std::move(p.core), p.layers); }

struct Failure {
  size_t offset;
  std::string message;
};

class Reader {
 public:
  explicit Reader(std::u16string_view text) : s_(text) {}

  ItemRef Root() {
    SkipSpace();
    ItemRef tree;
    if (!Statement(tree)) tree = AsOther(Expression(0));
    SkipSpace();
    if (pos_ < s_.size()) Fail(pos_, "unexpected " + Shown(pos_) + " after the expression");
    return tree;
  }

 private:
  [[noreturn]] void Fail(size_t at, std::string message) { throw Failure{at, std::move(message)}; }

  std::string Shown(size_t at) const {
    if (at >= s_.size()) return "end of the text";
    return "'" + base::Utf16ToUtf8(s_.substr(at, 1)) + "'";
  }

  void SkipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == u' ' || s_[pos_] == u'\t' || s_[pos_] == u'\r' || s_[pos_] == u'\n'))
      ++pos_;
  }
  bool At(char16_t c) const { return pos_ < s_.size() && s_[pos_] == c; }
  void Expect(char16_t c, const char* what) {
    SkipSpace();
    if (!At(c)) Fail(pos_, std::string("expected ") + what + ", found " + Shown(pos_));
    ++pos_;
  }

  // A word of identifier characters at the position (dots too when `dotted`), not consumed.
  std::u16string_view WordAt(size_t at, bool dotted) const {
    size_t end = at;
    if (end < s_.size() && IsIdentStart(s_[end])) {
      ++end;
      while (end < s_.size() && (IsIdentPart(s_[end]) || (dotted && s_[end] == u'.'))) ++end;
    }
    return s_.substr(at, end - at);
  }
  // The keyword at the position when a blank follows it (a word followed by "(" is a call).
  bool KeywordAt(std::u16string_view word) const {
    return WordAt(pos_, true) == word && pos_ + word.size() < s_.size() &&
           (s_[pos_ + word.size()] == u' ' || s_[pos_ + word.size()] == u'\t');
  }

  struct Depth {
    explicit Depth(Reader& r) : r_(&r) {
      if (++r_->depth_ > kMaxTreeDepth) {
        --r_->depth_;
        r_->Fail(r_->pos_, "the expression is nested too deeply");
      }
    }
    Depth(Depth&& other) noexcept : r_(other.r_) { other.r_ = nullptr; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
    Depth& operator=(Depth&&) = delete;
    ~Depth() {
      if (r_) --r_->depth_;
    }
    Reader* r_;
  };

  // Set T = V, Add V to T, Remove T; false (nothing consumed) for anything else.
  bool Statement(ItemRef& tree) {
    if (KeywordAt(u"Set")) {
      pos_ += 3;
      ItemRef target = AsOther(Expression(0));
      Expect(u'=', "'=' after the variable of Set");
      ItemRef value = AsOther(Expression(0));
      tree = MakeRef<ExprItem_SetVar>(std::move(target), std::move(value));
      return true;
    }
    if (KeywordAt(u"Add")) {
      pos_ += 3;
      ItemRef value = AsOther(Expression(0));
      SkipSpace();
      if (!KeywordAt(u"to")) Fail(pos_, "expected 'to' and a variable after the value of Add");
      pos_ += 2;
      ItemRef target = AsOther(Expression(0));
      tree = MakeRef<ExprItem_AddValue>(std::move(target), std::move(value));
      return true;
    }
    if (KeywordAt(u"Remove")) {
      pos_ += 6;
      tree = MakeRef<ExprItem_RemoveVar>(AsOther(Expression(0)));
      return true;
    }
    return false;
  }

  // The operator at the position with its code and precedence, or 0.
  int32_t OperatorAt(size_t& length, int& precedence) const {
    length = 0;
    if (pos_ >= s_.size()) return 0;
    const char16_t c = s_[pos_];
    const char16_t n = pos_ + 1 < s_.size() ? s_[pos_ + 1] : 0;
    length = 2;
    precedence = 0;
    if (c == u'=' && n == u'=') return kOpEqual;
    if (c == u'!' && n == u'=') return kOpNotEqual;
    if (c == u'<' && n == u'=') return kOpLessEqual;
    if (c == u'>' && n == u'=') return kOpGreaterEqual;
    length = 1;
    if (c == u'<') return kOpLess;
    if (c == u'>') return kOpGreater;
    precedence = 1;
    if (c == u'+') return kOpAdd;
    if (c == u'-') return kOpSub;
    precedence = 2;
    if (c == u'*') return kOpMul;
    if (c == u'/') return kOpDiv;
    length = 0;
    return 0;
  }

  // The depth counts levels of the tree being read, however the text writes them: one for each
  // value (Primary), and one for each operator that takes the operand before it as its left
  // side, so that a chain written without brackets counts as deep as the same chain written
  // with them, as the exact text writes it.
  Parsed Expression(int min_precedence) {
    Parsed left = Primary();
    std::vector<Depth> chain;
    for (;;) {
      SkipSpace();
      size_t length = 0;
      int precedence = 0;
      const int32_t code = OperatorAt(length, precedence);
      if (!code || precedence < min_precedence) return left;
      chain.emplace_back(*this);
      pos_ += length;
      Parsed right = Expression(precedence + 1);
      left = Parsed{MakeRef<ExprItem_Operator2>(code, AsOperand(std::move(left)), AsOperand(std::move(right))), 0,
                    true};
    }
  }

  Parsed Primary() {
    Depth depth(*this);
    SkipSpace();
    const size_t start = pos_;
    if (pos_ >= s_.size()) Fail(pos_, "expected a value, found the end of the text");
    const char16_t c = s_[pos_];
    if (c == u'(') {
      ++pos_;
      Parsed inner = Expression(0);
      Expect(u')', "')'");
      return Parsed{std::move(inner.core), inner.layers + 1, inner.core_is_operator};
    }
    if (c == u'{') {
      ++pos_;
      SkipSpace();
      if (At(u'-') || (pos_ < s_.size() && IsDigit(s_[pos_]))) {
        const size_t at = pos_;
        size_t end = pos_ + 1;
        while (end < s_.size() && IsDigit(s_[end])) ++end;
        int64_t seconds = 0;
        std::string digits(s_.begin() + at, s_.begin() + end);
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
        if (ec != std::errc() || p != digits.data() + digits.size() || seconds < INT32_MIN || seconds > INT32_MAX)
          Fail(at, "a date-time in braces is a whole number of seconds from -2147483648 to 2147483647");
        pos_ = end;
        Expect(u'}', "'}'");
        return Parsed{MakeRef<ExprItem_DateTime>(static_cast<int32_t>(seconds))};
      }
      ItemRef node;
      if (!Statement(node)) node = AsOther(Expression(0));
      Expect(u'}', "'}'");
      return Parsed{std::move(node)};
    }
    if (c == u'"') {
      std::u16string text = QuotedText();
      if (At(u'(')) return Parsed{Call(std::move(text))};
      return Parsed{MakeRef<ExprItem_Text>(std::move(text))};
    }
    if (c == u'$' || c == u'@' || c == u'#') return Parsed{Variable()};
    if (c == u'[') return Parsed{Bracketed()};
    if (IsDigit(c) || c == u'.' || (c == u'-' && pos_ + 1 < s_.size() && (IsDigit(s_[pos_ + 1]) || s_[pos_ + 1] == u'.' ||
                                                                          s_[pos_ + 1] == u'n' || s_[pos_ + 1] == u'i'))) {
      if (ItemRef t = DateTime()) return Parsed{std::move(t)};
      return Parsed{Number()};
    }
    if (IsIdentStart(c)) {
      if (KeywordAt(u"Call")) {
        pos_ += 4;
        SkipSpace();
        if (At(u'"')) {
          std::u16string name = QuotedText();
          if (!At(u'(')) Fail(pos_, "expected '(' after the name of the function");
          return Parsed{Call(std::move(name))};
        }
        std::u16string_view name = WordAt(pos_, true);
        if (name.empty() || pos_ + name.size() >= s_.size() || s_[pos_ + name.size()] != u'(')
          Fail(pos_, "expected a function call after Call");
        pos_ += name.size();
        return Parsed{Call(std::u16string(name))};
      }
      std::u16string_view word = WordAt(pos_, true);
      pos_ += word.size();
      if (At(u'(')) return Parsed{Call(std::u16string(word))};
      if (word == u"True" || word == u"False") return Parsed{MakeRef<ExprItem_Bool>(word == u"True")};
      if (word == u"Empty") return Parsed{MakeRef<ExprItem_Text>()};
      if (word == u"Nothing") return Parsed{};
      if (word == u"nan" || word == u"inf") {
        pos_ = start;
        return Parsed{Number()};
      }
      // A long word is cut, with its length, so that the message stays a line one can read.
      const std::string shown = word.size() <= 64 ? base::Utf16ToUtf8(word)
                                                  : base::Utf16ToUtf8(word.substr(0, (word[63] & 0xFC00) == 0xD800 ? 63 : 64)) + "... (" +
                                                        std::to_string(word.size()) + " characters)";
      Fail(start, "unknown word '" + shown +
                      "': a variable starts with $, @ or #, a call has its arguments in parentheses");
    }
    Fail(pos_, "expected a value, found " + Shown(pos_));
  }

  std::u16string QuotedText() {
    const size_t open = pos_++;
    std::u16string text;
    for (;;) {
      if (pos_ >= s_.size()) Fail(open, "the text that starts here has no closing quote");
      char16_t c = s_[pos_++];
      if (c == u'"') return text;
      if (c == u'\\' && pos_ < s_.size()) {
        const char16_t n = s_[pos_];
        if (n == u'"' || n == u'\\') {
          text += n;
          ++pos_;
          continue;
        }
        if (n == u'r' || n == u'n') {
          text += n == u'r' ? u'\r' : u'\n';
          ++pos_;
          continue;
        }
      }
      text += c;
    }
  }

  ItemRef Call(std::u16string name) {
    ++pos_;  // "("
    std::vector<ItemRef> args;
    SkipSpace();
    if (At(u')')) {
      ++pos_;
    } else {
      for (;;) {
        args.push_back(AsOther(Expression(0)));
        SkipSpace();
        if (At(u',')) {
          ++pos_;
          continue;
        }
        Expect(u')', "',' or ')' in the arguments");
        break;
      }
    }
    return MakeRef<ExprItem_Fun>(name, std::move(args));
  }

  ItemRef Variable() {
    const size_t start = pos_;
    const char16_t scope = s_[pos_++];
    if (At(u'"')) return MakeRef<ExprItem_Var>(QuotedText());
    if (At(u'(')) {
      const size_t close = s_.find(u')', pos_);
      if (close == std::u16string_view::npos) Fail(start, "the variable name in parentheses has no ')'");
      std::u16string name(1, scope);
      name += s_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
      return MakeRef<ExprItem_Var>(std::move(name));
    }
    std::u16string_view word = WordAt(pos_, false);
    if (word.empty()) Fail(start, "expected a variable name after " + Shown(start));
    pos_ += word.size();
    return MakeRef<ExprItem_Var>(std::u16string(1, scope) + std::u16string(word));
  }

  // [0xN] a handle, [Array] and the other collections (an identity after a colon is ignored).
  ItemRef Bracketed() {
    const size_t start = pos_;
    const size_t close = s_.find(u']', pos_);
    if (close == std::u16string_view::npos) Fail(start, "'[' without ']'");
    std::u16string_view inside = s_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
    if (inside.size() > 2 && inside[0] == u'0' && (inside[1] == u'x' || inside[1] == u'X')) {
      std::string hex(inside.begin() + 2, inside.end());
      uint32_t value = 0;
      auto [p, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
      if (ec != std::errc() || p != hex.data() + hex.size()) Fail(start, "a handle is [0x] and 1 to 8 hex digits");
      return FromStoredForm(kKindHandle, format::Tag("HDL"), static_cast<int32_t>(value));
    }
    std::u16string_view label = inside.substr(0, inside.find(u':'));
    for (int32_t kind : {kKindArray, kKindNamedData, kKindFileFinder, kKindWorkbook})
      if (label == ObjectLabel(kind)) return CreateExprItem(kind);
    Fail(start, "expected [0xN], [Array], [NamedData], [FileFinder] or [Workbook]");
  }

  // yyyy-mm-dd hh:mm:ss, or nothing (nothing consumed) when the text is not one.
  ItemRef DateTime() {
    size_t p = pos_;
    auto digits = [&](size_t min, size_t max, int32_t& v) {
      size_t n = 0;
      v = 0;
      while (p < s_.size() && IsDigit(s_[p]) && n < max) {
        v = v * 10 + (s_[p] - u'0');
        ++p;
        ++n;
      }
      return n >= min;
    };
    auto sep = [&](char16_t c) { return p < s_.size() && s_[p++] == c; };
    DateTimeFields f;
    if (!(digits(1, 6, f.year) && sep(u'-') && digits(2, 2, f.month) && sep(u'-') && digits(2, 2, f.day) &&
          sep(u' ') && digits(2, 2, f.hour) && sep(u':') && digits(2, 2, f.minute) && sep(u':') &&
          digits(2, 2, f.second)))
      return nullptr;
    std::optional<int32_t> seconds = LocalSeconds(f);
    if (!seconds) Fail(pos_, "no instant shows as this local date-time");
    pos_ = p;
    return MakeRef<ExprItem_DateTime>(*seconds);
  }

  ItemRef Number() {
    const size_t start = pos_;
    size_t end = pos_;
    if (end < s_.size() && s_[end] == u'-') ++end;
    while (end < s_.size() && (IsIdentPart(s_[end]) || s_[end] == u'.' ||
                               ((s_[end] == u'+' || s_[end] == u'-') && (s_[end - 1] == u'e' || s_[end - 1] == u'E'))))
      ++end;
    double value = 0;
    if (!ReadNumber(s_.substr(start, end - start), value)) Fail(start, "not a number");
    pos_ = end;
    return MakeRef<ExprItem_Num>(value);
  }

  std::u16string_view s_;
  size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

std::u16string ExactText(const ExprItem* tree) { return Print(tree, Place::kRoot); }

ItemRef ParseExprText(std::u16string_view text, ExprTextError& error, bool& ok) {
  try {
    Reader reader(text);
    ItemRef tree = reader.Root();
    ok = true;
    return tree;
  } catch (const Failure& f) {
    error.offset = f.offset;
    error.message = f.message;
    ok = false;
    return nullptr;
  }
}

}  // namespace runvex::expr
