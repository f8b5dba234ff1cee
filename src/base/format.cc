/*
 * Formats UTF-16 text by printf rules from a list of typed arguments. Format copies plain
 * characters and, at each '%', reads flags, width, precision and length modifiers into a
 * Conversion, takes the arguments it needs from the list in order, and builds the digits. Pad then
 * joins sign, fill and digits for the numeric conversions, which is why sign and digits are kept
 * apart until then; characters and strings do their own padding. Missing arguments count as zero
 * or empty text. NumberToText is built on Format and trims its "%f" result.
 */
#include "base/format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace runvex::base {
namespace {

// Bounds on width and precision: far beyond any text of the system, small enough that a
// runaway argument costs nothing.
constexpr int kMaxWidth = 4096;
// FloatBody's buffer depends on this bound: 309 digits, the point and 400 decimals use 710 of its
// 1024 characters.
constexpr int kMaxPrecision = 400;

// A double as the integer conversions see it: truncated toward zero; NaN and values outside
// the 64-bit range give the indefinite value, as the processor's conversion does.
int64_t DoubleToInt64(double d) {
  // NaN fails both comparisons, so the negated test catches it too. The upper bound is excluded
  // because 2^63 itself does not fit in an int64_t.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(d);
}

int64_t IntegerOf(const FmtArg* a) {
  // Null means the argument list has run out.
  if (!a) return 0;
  return a->kind == FmtArg::Kind::kDouble ? DoubleToInt64(a->d) : a->i;
}

// One parsed conversion. A width or precision of -1 means none was written, which differs from 0:
// "%f" prints six decimals and "%.0f" prints none.
struct Conversion {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  int width = -1;
  int precision = -1;
  bool wide64 = false;
  bool short16 = false;
  char conv = 0;
};

// Lays out a converted body with sign and padding as printf does.
void Pad(std::u16string& out, const Conversion& sp, std::string_view sign, std::string body, bool numeric) {
  // The sign or prefix counts toward the width.
  size_t len = sign.size() + body.size();
  size_t width = sp.width > 0 ? static_cast<size_t>(sp.width) : 0;
  if (len >= width) {
    for (char c : sign) out.push_back(static_cast<char16_t>(c));
    for (char c : body) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return;
  }
  size_t fill = width - len;
  if (sp.left) {
    for (char c : sign) out.push_back(static_cast<char16_t>(c));
    for (char c : body) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    out.append(fill, u' ');
  } else if (sp.zero && numeric) {
    // Zeros go between sign and digits, so "%05d" with -42 gives -0042. The left flag is tested
    // first and overrides the zero flag.
    for (char c : sign) out.push_back(static_cast<char16_t>(c));
    out.append(fill, u'0');
    for (char c : body) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  } else {
    out.append(fill, u' ');
    for (char c : sign) out.push_back(static_cast<char16_t>(c));
    for (char c : body) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  }
}

std::string FloatBody(double v, char conv, int precision, bool alt) {
  if (std::isnan(v)) return (conv >= 'A' && conv <= 'Z') ? "NAN" : "nan";
  if (std::isinf(v)) return (conv >= 'A' && conv <= 'Z') ? "INF" : "inf";
  if (precision < 0) precision = 6;
  // Room for the longest fixed form: 309 integer digits, the point and the largest precision.
  char buf[1024];
  std::chars_format f = std::chars_format::fixed;
  // Setting this bit turns an ASCII capital into its small letter, so one test serves both cases.
  char lower = static_cast<char>(conv | 0x20);
  if (lower == 'e') f = std::chars_format::scientific;
  if (lower == 'g') f = std::chars_format::general;
  // As in C, a precision of 0 counts as 1 for the general form, which needs at least one
  // significant digit.
  if (lower == 'g' && precision == 0) precision = 1;
  // Very large fixed values need more room than the buffer; fall back to scientific then.
  auto res = std::to_chars(buf, buf + sizeof(buf), v, f, precision);
  if (res.ec != std::errc()) res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::scientific, precision);
  std::string s(buf, res.ptr);
  if (alt && s.find('.') == std::string::npos && lower != 'g') {
    size_t e = s.find('e');
    // The point goes in front of an exponent: "%#.0e" of 3 gives 3.e+00, and "%#.0f" gives 3.
    if (e == std::string::npos) s += '.'; else s.insert(e, ".");
  }
  if (conv >= 'A' && conv <= 'Z')
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::u16string Format(std::u16string_view fmt, std::initializer_list<FmtArg> args) {
  std::u16string out;
  out.reserve(fmt.size() + 16);
  const FmtArg* next = args.begin();
  // Hands out the arguments in order, then null once they are used up, so a format with too many
  // conversions does not read past the list.
  auto take = [&]() -> const FmtArg* { return next != args.end() ? next++ : nullptr; };
  size_t i = 0;
  while (i < fmt.size()) {
    char16_t c = fmt[i];
    if (c != u'%') {
      out.push_back(c);
      ++i;
      continue;
    }
    // The position of the '%' is kept so that an unknown or cut-off conversion can be printed as
    // written.
    size_t start = i++;
    Conversion sp;
    // A '0' in this place is a flag, so "%05d" means zero fill with width 5.
    for (; i < fmt.size(); ++i) {
      char16_t f = fmt[i];
      if (f == u'-') sp.left = true;
      else if (f == u'+') sp.plus = true;
      else if (f == u' ') sp.space = true;
      else if (f == u'0') sp.zero = true;
      else if (f == u'#') sp.alt = true;
      else break;
    }
    if (i < fmt.size() && fmt[i] == u'*') {
      const FmtArg* a = take();
      int64_t w = IntegerOf(a);
      // A negative star width means left alignment by its magnitude. INT64_MIN has no positive
      // counterpart, so it goes straight to the limit.
      if (w < 0) { sp.left = true; w = w == INT64_MIN ? kMaxWidth : -w; }
      sp.width = static_cast<int>(w > kMaxWidth ? kMaxWidth : w);
      ++i;
    } else {
      while (i < fmt.size() && fmt[i] >= u'0' && fmt[i] <= u'9') {
        sp.width = (sp.width < 0 ? 0 : sp.width) * 10 + (fmt[i] - u'0');
        // Limiting after every digit keeps the next multiplication small, at most 4096 * 10 + 9,
        // however many digits follow.
        if (sp.width > kMaxWidth) sp.width = kMaxWidth;
        ++i;
      }
    }
    if (i < fmt.size() && fmt[i] == u'.') {
      ++i;
      // A point without digits means precision 0.
      sp.precision = 0;
      if (i < fmt.size() && fmt[i] == u'*') {
        const FmtArg* a = take();
        // A negative star precision counts as none, as printf takes it.
        int64_t p = IntegerOf(a);
        sp.precision = p < 0 ? -1 : static_cast<int>(p > kMaxPrecision ? kMaxPrecision : p);
        ++i;
      } else {
        while (i < fmt.size() && fmt[i] >= u'0' && fmt[i] <= u'9') {
          sp.precision = sp.precision * 10 + (fmt[i] - u'0');
          if (sp.precision > kMaxPrecision) sp.precision = kMaxPrecision;
          ++i;
        }
      }
    }
    // Length modifiers.
    while (i < fmt.size()) {
      // Apart from "ll", these letters are skipped without effect, so "%ld" still prints 32 bits.
      if (fmt[i] == u'l' || fmt[i] == u'L' || fmt[i] == u'z' || fmt[i] == u'j' || fmt[i] == u't') {
        if (fmt[i] == u'l' && i + 1 < fmt.size() && fmt[i + 1] == u'l') { sp.wide64 = true; ++i; }
        ++i;
      } else if (fmt[i] == u'h') {
        sp.short16 = true;
        ++i;
      } else if (fmt.substr(i, 3) == u"I64") {
        sp.wide64 = true;
        i += 3;
      } else if (fmt.substr(i, 3) == u"I32") {
        i += 3;
      } else {
        break;
      }
    }
    if (i >= fmt.size()) {
      // The text ended inside a conversion, so everything from the '%' on is copied: "50%" stays
      // as it is.
      out.append(fmt.substr(start));
      break;
    }
    char16_t conv = fmt[i++];
    sp.conv = static_cast<char>(conv);
    switch (conv) {
      case u'%':
        out.push_back(u'%');
        break;
      case u'd':
      case u'i': {
        const FmtArg* a = take();
        int64_t v = IntegerOf(a);
        // Keeps the low 32 bits and reads them as signed: 4294967295 prints as -1, and the
        // indefinite value INT64_MIN prints as 0.
        if (!sp.wide64) v = static_cast<int32_t>(static_cast<uint32_t>(v));
        if (sp.short16) v = static_cast<int16_t>(v);
        bool neg = v < 0;
        // Negating in unsigned arithmetic gives INT64_MIN its true magnitude, 2^63, where signed
        // negation would overflow.
        uint64_t mag = neg ? (0 - static_cast<uint64_t>(v)) : static_cast<uint64_t>(v);
        std::string body = std::to_string(mag);
        if (sp.precision >= 0) {
          // Zero printed with precision 0 has no digits at all.
          if (sp.precision == 0 && mag == 0) body.clear();
          if (body.size() < static_cast<size_t>(sp.precision)) body.insert(0, sp.precision - body.size(), '0');
          // A precision switches zero fill off: "%05.2d" with 7 gives three blanks and 07.
          sp.zero = false;
        }
        Pad(out, sp, neg ? "-" : (sp.plus ? "+" : (sp.space ? " " : "")), body, true);
        break;
      }
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        const FmtArg* a = take();
        int64_t raw = IntegerOf(a);
        uint64_t v = static_cast<uint64_t>(raw);
        // Negative arguments arrive widened to 64 bits; the mask makes -1 print as FFFFFFFF under
        // "%X".
        if (!sp.wide64) v &= 0xFFFFFFFFu;
        if (sp.short16) v &= 0xFFFFu;
        char buf[32];
        int base = conv == u'u' ? 10 : (conv == u'o' ? 8 : 16);
        auto res = std::to_chars(buf, buf + sizeof(buf), v, base);
        std::string body(buf, res.ptr);
        if (conv == u'X')
          for (auto& ch : body) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (sp.precision >= 0) {
          if (sp.precision == 0 && v == 0) body.clear();
          if (body.size() < static_cast<size_t>(sp.precision)) body.insert(0, sp.precision - body.size(), '0');
          sp.zero = false;
        }
        std::string prefix;
        // The prefix travels in the sign's place, so zero fill falls behind it: "%#06x" with 255
        // gives 0x00ff. Zero gets no prefix.
        if (sp.alt && v != 0 && base == 16) prefix = conv == u'X' ? "0X" : "0x";
        // The octal mark is a digit and is added only if no leading zero is there: "%#.3o" with 8
        // gives 010.
        if (sp.alt && base == 8 && (body.empty() || body[0] != '0')) body.insert(0, "0");
        Pad(out, sp, prefix, body, true);
        break;
      }
      case u'c': {
        const FmtArg* a = take();
        // Text gives its first unit and a number is taken as the unit's code. A missing argument
        // or empty text still puts one zero unit into the output.
        char16_t ch = a ? static_cast<char16_t>(a->kind == FmtArg::Kind::kText ? (a->s.empty() ? 0 : a->s[0]) : a->i) : 0;
        std::u16string one(1, ch);
        // The width includes the character itself, and the minimum of 1 keeps width - 1 from
        // wrapping below zero.
        size_t width = sp.width > 1 ? static_cast<size_t>(sp.width) : 1;
        if (!sp.left) out.append(width - 1, u' ');
        out.append(one);
        if (sp.left) out.append(width - 1, u' ');
        break;
      }
      case u's':
      case u'S': {
        const FmtArg* a = take();
        // An argument that is not text prints as empty text, though the width still applies.
        std::u16string_view s = (a && a->kind == FmtArg::Kind::kText) ? a->s : std::u16string_view();
        if (sp.precision >= 0 && s.size() > static_cast<size_t>(sp.precision)) s = s.substr(0, sp.precision);
        size_t width = sp.width > 0 ? static_cast<size_t>(sp.width) : 0;
        size_t fill = s.size() < width ? width - s.size() : 0;
        if (!sp.left) out.append(fill, u' ');
        out.append(s);
        if (sp.left) out.append(fill, u' ');
        break;
      }
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G': {
        const FmtArg* a = take();
        double v = a ? (a->kind == FmtArg::Kind::kDouble ? a->d : static_cast<double>(a->i)) : 0.0;
        // The sign bit also marks negative zero, which prints as -0.000000; NaN gets no minus.
        bool neg = std::signbit(v) && !std::isnan(v);
        std::string body = FloatBody(std::fabs(v), static_cast<char>(conv), sp.precision, sp.alt);
        // Infinity and NaN are passed as not numeric, so they are filled with blanks even under
        // the zero flag.
        Pad(out, sp, neg ? "-" : (sp.plus ? "+" : (sp.space ? " " : "")), body, std::isfinite(v));
        break;
      }
      default:
        // Unknown conversions print as written.
        out.append(fmt.substr(start, i - start));
        break;
    }
  }
  return out;
}

std::u16string NumberToText(double v) {
  std::u16string s = Format(u"%f", {v});
  // Zeros are cut only behind a point, which leaves texts such as inf alone: 10.000000 shrinks to
  // "10." and then to 10.
  if (s.find(u'.') != std::u16string::npos) {
    while (!s.empty() && s.back() == u'0') s.pop_back();
    if (!s.empty() && s.back() == u'.') s.pop_back();
  }
  return s;
}

}  // namespace runvex::base
