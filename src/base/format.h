// The printf-style formatter of the system's texts, producing UTF-16 and always printing
// numbers with '.', whatever the locale.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace runvex::base {

/// One argument of Format: a whole number, a double or a text.
struct FmtArg {
  enum class Kind { kInt, kDouble, kText };
  Kind kind;
  int64_t i = 0;
  double d = 0;
  std::u16string_view s;

  FmtArg(int v) : kind(Kind::kInt), i(v) {}
  FmtArg(unsigned v) : kind(Kind::kInt), i(v) {}
  FmtArg(long v) : kind(Kind::kInt), i(v) {}
  FmtArg(unsigned long v) : kind(Kind::kInt), i(static_cast<int64_t>(v)) {}
  FmtArg(long long v) : kind(Kind::kInt), i(v) {}
  FmtArg(unsigned long long v) : kind(Kind::kInt), i(static_cast<int64_t>(v)) {}
  FmtArg(char16_t v) : kind(Kind::kInt), i(v) {}
  FmtArg(double v) : kind(Kind::kDouble), d(v) {}
  FmtArg(std::u16string_view v) : kind(Kind::kText), s(v) {}
  FmtArg(const std::u16string& v) : kind(Kind::kText), s(v) {}
  FmtArg(const char16_t* v) : kind(Kind::kText), s(v ? std::u16string_view(v) : std::u16string_view()) {}
};

/// Formats like printf: flags "-+ 0#", width, precision, the length modifiers h, l, ll and I64,
/// and the conversions d i u x X o c s f F e E g G %. "%d" prints the argument truncated to 32
/// bits, "%I64d" and "%lld" the full 64 bits, "%X" and "%u" the low 32 bits as unsigned.
/// Missing arguments print as 0 or the empty text.
std::u16string Format(std::u16string_view fmt, std::initializer_list<FmtArg> args);

/// A number printed with "%f", then trailing '0' characters removed, then one trailing '.'.
std::u16string NumberToText(double v);

}  // namespace runvex::base
