/*
 * Converts text between UTF-8, UTF-16 and little-endian bytes, and compares, replaces, cuts and
 * builds UTF-16 strings. The functions share no state and can be called in any order. The two UTF
 * converters walk their input once and put U+FFFD where it is malformed, so a caller gets text
 * back but no error. Case-blind comparison rests on FoldCase, which maps one unit to one unit and
 * so never changes a length.
 */
#include "base/text.h"

namespace runvex::base {

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  // Enough for the whole result: one to three bytes give one unit, four bytes give at most two.
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  // The bounds test comes first, so a sequence cut off by the end of the input fails here and
  // falls to the one-byte branch below.
  auto cont = [&](size_t k) { return k < n && (static_cast<uint8_t>(s[k]) & 0xC0) == 0x80; };
  while (i < n) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    uint32_t cp;
    size_t len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0 && cont(i + 1)) {
      cp = ((c & 0x1F) << 6) | (static_cast<uint8_t>(s[i + 1]) & 0x3F);
      len = 2;
      // An overlong form, such as C0 80 for zero, becomes one U+FFFD for both bytes.
      if (cp < 0x80) cp = 0xFFFD;
    } else if ((c & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
      cp = ((c & 0x0F) << 12) | ((static_cast<uint8_t>(s[i + 1]) & 0x3F) << 6) |
           (static_cast<uint8_t>(s[i + 2]) & 0x3F);
      len = 3;
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    } else if ((c & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      cp = ((c & 0x07) << 18) | ((static_cast<uint8_t>(s[i + 1]) & 0x3F) << 12) |
           ((static_cast<uint8_t>(s[i + 2]) & 0x3F) << 6) | (static_cast<uint8_t>(s[i + 3]) & 0x3F);
      len = 4;
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    } else {
      // Skipping a single byte lets decoding resume at the next one: E2 82 41 gives U+FFFD,
      // U+FFFD, 'A'.
      cp = 0xFFFD;
      len = 1;
    }
    i += len;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper ten bits give D83D, the lower ten DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (IsSurrogatePairAt(s, i)) {
      cp = SurrogatePairAt(s, i);
      // Steps over the low surrogate, which would otherwise be read again as unpaired.
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::u16string ToLowerAscii(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  // Latin-1: À..Þ except ×.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  // Latin Extended-A: pairs of upper/lower case at even/odd positions.
  if (c >= 0x100 && c <= 0x137) return static_cast<char16_t>(c | 1);
  // In this stretch capitals are odd, so 0x139 becomes 0x13A; setting the low bit would be wrong
  // here.
  if (c >= 0x139 && c <= 0x148) return (c & 1) ? static_cast<char16_t>(c + 1) : c;
  if (c >= 0x14A && c <= 0x177) return static_cast<char16_t>(c | 1);
  // Greek capitals.
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);
  // Cyrillic.
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  // These capitals lie 80 below their small letters: 0x401 becomes 0x451.
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  return c;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

std::u16string ReplaceAll(std::u16string_view s, std::u16string_view from, std::u16string_view to) {
  std::u16string out;
  // An empty pattern is found at every position without advancing, so the loop would never end.
  if (from.empty()) return std::u16string(s);
  size_t pos = 0;
  while (true) {
    size_t hit = s.find(from, pos);
    if (hit == std::u16string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    // Inserted text is not searched again, and matches don't overlap: "aaa" with "aa" to "b" gives
    // "ba".
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

std::u16string_view CutAtNul(std::u16string_view s) {
  size_t z = s.find(u'\0');
  return z == std::u16string_view::npos ? s : s.substr(0, z);
}

std::u16string FromUtf16LeBytes(const uint8_t* data, size_t length) {
  // The units up to the first zero, counted first so that the text is made at its size at once
  // (every name and text field of a script comes through here).
  size_t n = 0;
  while (2 * n + 1 < length && (data[2 * n] | data[2 * n + 1]) != 0) ++n;
  // A trailing odd byte is dropped: five bytes give at most two units.
  std::u16string out(n, u'\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  return out;
}

void AppendDecimal(std::u16string& out, int32_t v) {
  char16_t digits[12];
  int n = 0;
  // Negating as unsigned keeps INT32_MIN defined: it yields 2147483648.
  uint32_t u = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
  // Runs at least once so that zero gives "0"; digits come out lowest first.
  do {
    digits[n++] = char16_t(u'0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) out.push_back(u'-');
  while (n > 0) out.push_back(digits[--n]);
}

std::u16string FileStem(std::u16string_view path) {
  size_t slash = path.find_last_of(u"/\\");
  std::u16string_view file = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  // Searched after the directory is removed, so "/a.b/job" stays "job".
  size_t dot = file.rfind(u'.');
  return std::u16string(dot == std::u16string_view::npos ? file : file.substr(0, dot));
}

}  // namespace runvex::base
