#include "base/scan.h"

#include <charconv>
#include <cmath>
#include <string>

namespace runvex::base {

std::optional<double> ScanDouble(std::u16string_view s, size_t* consumed) {
  size_t i = 0;
  while (i < s.size() && IsScanBlank(s[i])) ++i;
  std::string ascii;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ascii.push_back(static_cast<char>(s[i++]));
  size_t digits = 0;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') { ascii.push_back(static_cast<char>(s[i++])); ++digits; }
  if (i < s.size() && s[i] == u'.') {
    ascii.push_back('.');
    ++i;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') { ascii.push_back(static_cast<char>(s[i++])); ++digits; }
  }
  if (digits == 0) return std::nullopt;
  // An exponent counts only when at least one digit follows it.
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    size_t j = i + 1;
    std::string exp = "e";
    if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) exp.push_back(static_cast<char>(s[j++]));
    size_t ed = 0;
    while (j < s.size() && s[j] >= u'0' && s[j] <= u'9') {
      if (exp.size() < 12) exp.push_back(static_cast<char>(s[j]));
      ++j;
      ++ed;
    }
    if (ed > 0) {
      ascii += exp;
      i = j;
    }
  }
  if (consumed) *consumed = i;
  const char* b = ascii.data();
  if (*b == '+') ++b;
  double v = 0;
  auto res = std::from_chars(b, ascii.data() + ascii.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity, underflow as zero, as strtod does.
    bool neg = ascii[0] == '-';
    size_t e = ascii.find('e');
    bool big = e != std::string::npos && ascii[e + 1] != '-';
    if (e == std::string::npos) big = true;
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
