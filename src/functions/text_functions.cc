// Text, number and date functions of the built-in module. Positions and lengths count UTF-16
// units from 0; unusable input gives each function's fallback value, never an error.
#include <cstdint>
#include <string>

#include "base/scan.h"
#include "desktop/random.h"
#include "expr/values.h"
#include "functions/builtins.h"
#include "functions/host.h"
#include "functions/module.h"
#include "platform/services.h"

namespace runvex::functions {
namespace {

// Turns script arguments into text, numbers and dates and hands the answers back as values made
// through the host table. The functions that take arguments check argc before they touch argv,
// because a declared default is not filled in for an argument left out. They then convert with
// ArgText or ArgNum, settle the edge cases early, and finish through one of the Return helpers.
// The date functions pass local calendar fields to and from the host.
Value_Obj** ReturnNumber(Value_Obj** result, double v) { return Return(result, Host().NewNumber(v)); }
// The host receives only a pointer, without a length.
Value_Obj** ReturnText(Value_Obj** result, const std::u16string& text) {
  return Return(result, Host().NewText(text.c_str()));
}

// RandomString draws from these 62 characters when its own set is empty.
constexpr char16_t kDefaultCharset[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Longest text RandomString builds: a script asking for billions of characters gets nothing
// instead of exhausting memory.
constexpr int32_t kMaxRandomStringLength = 1 << 24;

// The unsigned 32-bit reading of StringToNumber for a base other than 10.
double ReadInBase(std::u16string_view s, uint32_t base) {
  size_t pos = 0;
  while (pos < s.size() && base::IsScanBlank(s[pos])) ++pos;
  bool negative = false;
  if (pos < s.size() && (s[pos] == u'+' || s[pos] == u'-')) negative = s[pos++] == u'-';
  // The prefix counts only in base 16: "0x1F" gives 31, while "0x" alone leaves no digit and gives
  // 0.
  if (base == 16 && pos + 1 < s.size() && s[pos] == u'0' && (s[pos + 1] == u'x' || s[pos + 1] == u'X')) pos += 2;
  uint32_t value = 0;
  bool overflow = false, any = false;
  for (; pos < s.size(); ++pos) {
    char16_t c = s[pos];
    uint32_t digit;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (c >= u'A' && c <= u'Z') {
      digit = c - u'A' + 10;
    } else if (c >= u'a' && c <= u'z') {
      digit = c - u'a' + 10;
    } else {
      break;
    }
    // Reading ends at the first character that is no digit of the base, keeping what came before:
    // "129" in base 8 gives 10.
    if (digit >= base) break;
    any = true;
    // The product is formed in 64 bits so that passing the 32-bit limit can be seen before the
    // value is narrowed.
    uint64_t next = uint64_t{value} * base + digit;
    if (next > UINT32_MAX) overflow = true;
    if (!overflow) value = static_cast<uint32_t>(next);
  }
  if (!any) return 0;
  // Overflow is settled before the sign, so a negative text that is too large also gives
  // 4294967295.
  if (overflow) return UINT32_MAX;
  // A minus sign wraps modulo 2^32: "-2" in base 16 gives 4294967294.
  if (negative) value = 0u - value;
  return value;
}

// DateTimeGet*: one field of GetDateTime, nothing when it fails.
Value_Obj** DateField(Value_Obj** result, int32_t argc, Value_Obj** argv, int field) {
  if (argc < 1) return ReturnNothing(result);
  int32_t f[6] = {};
  // The host fills all six fields in one call; field is an index from 0 for the year to 5 for the
  // second.
  if (!Host().GetDateTime(argv[0], &f[0], &f[1], &f[2], &f[3], &f[4], &f[5])) return ReturnNothing(result);
  return ReturnNumber(result, f[field]);
}

// Shifts only the 26 letters that begin at from; accented letters and all other units stay as they
// are.
std::u16string MapAscii(std::u16string s, char16_t from, char16_t to) {
  for (char16_t& c : s)
    if (c >= from && c <= from + 25) c = static_cast<char16_t>(c - from + to);
  return s;
}

}  // namespace

RUNVEX_BUILTIN(SubString) {
  if (argc < 3) return ReturnText(result, u"");
  std::u16string s = ArgText(argv[0]);
  int32_t start = ArgNum(argv[1]);
  int32_t n = ArgNum(argv[2]);
  if (start < 0) start = 0;
  // A start at or past the end gives empty text; substr would throw for a start beyond the size.
  if (static_cast<size_t>(start) >= s.size()) return ReturnText(result, u"");
  // A length of 0 or less means the rest of the text: "Hello" from 1 gives "el" for length 2 and
  // "ello" for length 0.
  return ReturnText(result, n > 0 ? s.substr(start, n) : s.substr(start));
}

RUNVEX_BUILTIN(FindSubString) {
  if (argc < 3) return ReturnNumber(result, -1);
  std::u16string s = ArgText(argv[0]);
  std::u16string sub = ArgText(argv[1]);
  int32_t start = ArgNum(argv[2]);
  if (s.empty() || sub.empty()) return ReturnNumber(result, -1);
  if (start < 0) start = 0;
  // A start equal to the size passes this check, but finds nothing because sub is not empty.
  if (static_cast<size_t>(start) > s.size()) return ReturnNumber(result, -1);
  size_t at = s.find(sub, start);
  return ReturnNumber(result, at == std::u16string::npos ? -1 : static_cast<double>(at));
}

RUNVEX_BUILTIN(ReverseFindSubString) {
  if (argc < 2) return ReturnNumber(result, -1);
  std::u16string s = ArgText(argv[0]);
  std::u16string sub = ArgText(argv[1]);
  if (s.empty() || sub.empty()) return ReturnNumber(result, -1);
  // The first match in the reversed texts is the match that begins last.
  size_t at = s.rfind(sub);
  // Overlapping matches count: "aa" in "aaa" is found at 1.
  return ReturnNumber(result, at == std::u16string::npos ? -1 : static_cast<double>(at));
}

RUNVEX_BUILTIN(StringLength) {
  if (argc < 1) return ReturnNumber(result, 0);
  return ReturnNumber(result, static_cast<double>(ArgText(argv[0]).size()));
}

RUNVEX_BUILTIN(Lowercase) {
  if (argc < 1) return ReturnNothing(result);
  return ReturnText(result, MapAscii(ArgText(argv[0]), u'A', u'a'));
}

RUNVEX_BUILTIN(Uppercase) {
  if (argc < 1) return ReturnNothing(result);
  return ReturnText(result, MapAscii(ArgText(argv[0]), u'a', u'A'));
}

RUNVEX_BUILTIN(CharToNumber) {
  if (argc < 1) return ReturnNumber(result, 0);
  std::u16string s = ArgText(argv[0]);
  // Only the first UTF-16 unit is read, so a character outside the basic plane gives its high
  // surrogate.
  return ReturnNumber(result, s.empty() ? 0 : s[0]);
}

RUNVEX_BUILTIN(NumberToChar) {
  if (argc < 1) return ReturnNothing(result);
  int32_t n = ArgNum(argv[0]);
  if (n == 0) return ReturnNothing(result);
  char16_t unit = static_cast<char16_t>(static_cast<uint32_t>(n) & 0xFFFF);
  // Only the low 16 bits count: 65601 gives "A", and 65536 gives empty text where 0 gives nothing.
  return ReturnText(result, unit ? std::u16string(1, unit) : std::u16string());
}

RUNVEX_BUILTIN(VariableToString) {
  if (argc < 1) return ReturnText(result, u"");
  return ReturnText(result, ArgText(argv[0]));
}

RUNVEX_BUILTIN(StringToNumber) {
  if (argc < 2) return ReturnNumber(result, 0);
  std::u16string s = ArgText(argv[0]);
  if (s.empty()) return ReturnNumber(result, 0);
  int32_t base = ArgNum(argv[1]);
  // This also keeps negative bases from becoming huge in the unsigned cast below.
  if (base <= 1) return ReturnNumber(result, 0);
  // Base 10 is read as a double, so it is not bound to the 32-bit range of ReadInBase.
  if (base == 10) return ReturnNumber(result, base::ScanDouble(s).value_or(0));
  return ReturnNumber(result, ReadInBase(s, static_cast<uint32_t>(base)));
}

RUNVEX_BUILTIN(RandomNumber) {
  if (argc < 2) return ReturnNumber(result, 0);
  int32_t lo = ArgNum(argv[0]);
  int32_t hi = ArgNum(argv[1]);
  if (hi < lo) return ReturnNumber(result, 0);
  if (hi == lo) return ReturnNumber(result, lo);
  // Unsigned arithmetic keeps wide ranges from overflowing, and both ends are included: -5 to 5
  // spans 11 values.
  uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u;
  uint32_t r = desktop::Random32();
  // A span that wraps to 0 covers every 32-bit value: any draw is in range.
  uint32_t offset = span == 0 ? r : r % span;
  // The sum wraps back into the signed range: from -5, an offset of 7 gives 2.
  return ReturnNumber(result, static_cast<int32_t>(static_cast<uint32_t>(lo) + offset));
}

RUNVEX_BUILTIN(RandomString) {
  if (argc < 2) return ReturnNumber(result, 0);
  int32_t n = ArgNum(argv[0]);
  if (n <= 0 || n > kMaxRandomStringLength) return ReturnNothing(result);
  std::u16string set = ArgText(argv[1]);
  // The replacement also keeps the modulo below from dividing by zero.
  if (set.empty()) set = kDefaultCharset;
  std::u16string text(static_cast<size_t>(n), u' ');
  // The unsigned cast keeps the index from being negative. A character repeated in the set is
  // drawn more often: "AAB" gives A for two of its three positions.
  for (char16_t& c : text) c = set[static_cast<uint32_t>(desktop::NextRandom()) % set.size()];
  return ReturnText(result, text);
}

RUNVEX_BUILTIN(StringToDateTime) {
  if (argc < 1) return ReturnNothing(result);
  std::u16string s = ArgText(argv[0]);
  if (s.empty()) return ReturnNothing(result);
  expr::DateTimeFields f;
  int read = expr::ScanDateTimeText(s, f);
  // Only the counts 6 and 3 are accepted; a text that yields 4 or 5 gives nothing.
  if (read != 6 && read != 3) return ReturnNothing(result);
  return Return(result, Host().NewDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second));
}

// The index here and in the five functions below must match the order in which DateField receives
// the fields.
RUNVEX_BUILTIN(DateTimeGetYear) { return DateField(result, argc, argv, 0); }
RUNVEX_BUILTIN(DateTimeGetMonth) { return DateField(result, argc, argv, 1); }
RUNVEX_BUILTIN(DateTimeGetDay) { return DateField(result, argc, argv, 2); }
RUNVEX_BUILTIN(DateTimeGetHour) { return DateField(result, argc, argv, 3); }
RUNVEX_BUILTIN(DateTimeGetMinute) { return DateField(result, argc, argv, 4); }
RUNVEX_BUILTIN(DateTimeGetSecond) { return DateField(result, argc, argv, 5); }

RUNVEX_BUILTIN(GetCurrentDateTime) {
  const int64_t now = platform::CurrentClock().CalendarTime();
  // The clock's 64-bit time is cut to the 32 bits of stored seconds, then split into local fields
  // for the host.
  expr::DateTimeFields f = SecondsToLocalTime(static_cast<int32_t>(now));
  return Return(result, Host().NewDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second));
}

}  // namespace runvex::functions
