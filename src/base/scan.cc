#include "base/scan.h"

#include <charconv>
#include <cmath>
#include <string>

namespace runvex::base {

std::optional<double> ScanDouble(std::u16string_view s, size_t* consumed) {
  size_t i = 0;
  while (i < s.size() && IsScanBlank(s[i])) ++i;
  std::string ascii;
  bool neg = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';
  if (neg) ascii.push_back('-');
  size_t digits = 0;
  // The decimal order of the first significant digit (its power of ten without the exponent);
  // it tells an overflow from an underflow when the value is out of range.
  int64_t order = 0;
  bool significant = false;
  size_t int_digits = 0;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
    if (s[i] != u'0' && !significant) significant = true;
    if (significant) ++int_digits;
    ascii.push_back(static_cast<char>(s[i++]));
    ++digits;
  }
  if (significant) order = static_cast<int64_t>(int_digits) - 1;
  if (i < s.size() && s[i] == u'.') {
    ascii.push_back('.');
    ++i;
    int64_t place = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
      --place;
      if (s[i] != u'0' && !significant) {
        significant = true;
        order = place;
      }
      ascii.push_back(static_cast<char>(s[i++]));
      ++digits;
    }
  }
  if (digits == 0) return std::nullopt;
  // An exponent counts only when at least one digit follows it. Its value saturates far beyond
  // the range of a double, so leading zeros and runaway digits cost nothing and change nothing.
  constexpr int64_t kExponentCap = 100000000000LL;
  int64_t exponent = 0;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    size_t j = i + 1;
    bool exp_neg = false;
    if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) exp_neg = s[j++] == u'-';
    size_t ed = 0;
    while (j < s.size() && s[j] >= u'0' && s[j] <= u'9') {
      if (exponent < kExponentCap) exponent = exponent * 10 + (s[j] - u'0');
      ++j;
      ++ed;
    }
    if (ed > 0) {
      if (exponent > kExponentCap) exponent = kExponentCap;
      if (exp_neg) exponent = -exponent;
      ascii += 'e';
      ascii += std::to_string(exponent);
      i = j;
    } else {
      exponent = 0;
    }
  }
  if (consumed) *consumed = i;
  double v = 0;
  auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity, underflow as zero, as strtod does.
    bool big = order + exponent > 0;
    v = big ? (neg ? -HUGE_VAL : HUGE_VAL) : (neg ? -0.0 : 0.0);
  }
  return v;
}

std::optional<int32_t> ScanInt(std::u16string_view s, size_t* consumed) {
  size_t i = 0;
  while (i < s.size() && IsScanBlank(s[i])) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';
  uint64_t v = 0;
  size_t digits = 0;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
    v = v * 10 + (s[i++] - u'0');
    v &= 0xFFFFFFFFFFFFull;  // keep bounded; only the low 32 bits matter
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (consumed) *consumed = i;
  uint32_t low = static_cast<uint32_t>(v);
  if (neg) low = 0u - low;
  return static_cast<int32_t>(low);
}

}  // namespace runvex::base
