// UTF-16 text helpers: conversions, case rules and small utilities.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runvex::base {

/// UTF-8 to UTF-16; malformed sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);
/// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view s);
/// Whether `s[i]` starts a surrogate pair (a high surrogate with a low one after it).
inline bool IsSurrogatePairAt(std::u16string_view s, size_t i) {
  return i + 1 < s.size() && s[i] >= 0xD800 && s[i] <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
}
/// The code point of the surrogate pair starting at `s[i]` (IsSurrogatePairAt holds).
inline char32_t SurrogatePairAt(std::u16string_view s, size_t i) {
  return 0x10000 + ((char32_t(s[i]) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
}

/// Letters A to Z become a to z; every other unit is left unchanged (script cache keys).
std::u16string ToLowerAscii(std::u16string_view s);
/// Simple case folding of one UTF-16 unit (ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic).
char16_t FoldCase(char16_t c);
/// Compares two texts without regard to letter case.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

/// Replaces every occurrence of `from` by `to`.
std::u16string ReplaceAll(std::u16string_view s, std::u16string_view from, std::u16string_view to);

/// Texts that cross a C boundary end at their first 0 unit.
std::u16string_view CutAtNul(std::u16string_view s);

/// The file name of a path (after its last '/' or '\\') without the text from its last '.':
/// "C:\\Tools\\job.exe" and "/opt/job.exe" give "job", ".plx" gives "".
std::u16string FileStem(std::u16string_view path);

/// Appends the decimal digits of `v`, with '-' when negative; allocates nothing beyond the
/// digits (step lines and loop keys are built on every step).
void AppendDecimal(std::u16string& out, int32_t v);

/// Reads UTF-16LE units from bytes up to the first 0x0000 unit or the end of the bytes.
std::u16string FromUtf16LeBytes(const uint8_t* data, size_t length);

}  // namespace runvex::base
