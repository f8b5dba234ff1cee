#include "expr/secrets.h"

#include <algorithm>

#include "base/text.h"

namespace runvex::expr {
namespace {

thread_local int g_mask_depth = 0;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view TrimBlanks(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// "PWD", "Password", "... Password" and a numbered password ("PASSWORD1", as psqlODBC and
// Oracle's drivers take a second one).
bool IsPasswordKey(std::u16string_view key) {
  const std::u16string k = base::ToLowerAscii(TrimBlanks(key));
  std::u16string_view name(k);
  while (!name.empty() && IsDigit(name.back())) name.remove_suffix(1);
  return name == u"pwd" || name == u"password" || name.ends_with(u" password");
}

// psqlODBC's Pqopt holds libpq options, the password among them.
bool IsLibpqOptionsKey(std::u16string_view key) { return base::ToLowerAscii(TrimBlanks(key)) == u"pqopt"; }

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The libpq options `text` with the value of each "password" option replaced by the mask: a
// value runs to the next blank or '}', or to its closing quote when it is quoted.
void AppendMaskedLibpqOptions(std::u16string_view text, std::u16string& out) {
  size_t i = 0;
  while (i < text.size()) {
    const bool word_start = i == 0 || IsSpace(text[i - 1]) || text[i - 1] == u'{';
    if (!word_start || i + 8 > text.size() || base::ToLowerAscii(text.substr(i, 8)) != u"password") {
      out.push_back(text[i++]);
      continue;
    }
    size_t j = i + 8;
    while (j < text.size() && IsSpace(text[j])) ++j;
    if (j >= text.size() || text[j] != u'=') {
      out.push_back(text[i++]);
      continue;
    }
    ++j;
    while (j < text.size() && IsSpace(text[j])) ++j;
    out.append(text.substr(i, j - i));
    size_t end = j;
    if (end < text.size() && text[end] == u'\'') {
      for (++end; end < text.size() && text[end] != u'\''; ++end)
        if (text[end] == u'\\') ++end;
      end = std::min(text.size(), end + 1);
    } else {
      while (end < text.size() && !IsSpace(text[end]) && text[end] != u'}') ++end;
    }
    if (end > j) out.append(kSecretMask);
    i = end;
  }
}

// One past the end of a value that starts at `v`: a braced or quoted value first runs to its
// closing mark, so a ';' inside it does not end it; then to the next ';'.
size_t ValueEnd(std::u16string_view t, size_t v) {
  size_t i = v;
  if (i < t.size() && (t[i] == u'{' || t[i] == u'"' || t[i] == u'\'')) {
    const char16_t close = t[i] == u'{' ? u'}' : t[i];
    for (++i; i < t.size(); ++i) {
      if (t[i] != close) continue;
      if (i + 1 < t.size() && t[i + 1] == close) {
        ++i;  // a doubled closing mark stands for itself
        continue;
      }
      ++i;
      break;
    }
  }
  const size_t semi = t.find(u';', i);
  return semi == std::u16string_view::npos ? t.size() : semi;
}

}  // namespace

std::u16string MaskConnectionSecrets(std::u16string_view t) {
  if (t.find(u'=') == std::u16string_view::npos) return std::u16string(t);
  std::u16string out;
  out.reserve(t.size());
  // Each pass takes one key and its value, up to the ';' that ends them, in linear time.
  size_t seg = 0;
  while (seg < t.size()) {
    const size_t semi = t.find(u';', seg);
    const size_t seg_end = semi == std::u16string_view::npos ? t.size() : semi;
    const std::u16string_view segment = t.substr(seg, seg_end - seg);
    const size_t eq = segment.find(u'=');
    size_t end = seg_end;
    if (eq != std::u16string_view::npos && IsLibpqOptionsKey(segment.substr(0, eq))) {
      const size_t v = seg + eq + 1;
      out.append(t.substr(seg, v - seg));
      end = ValueEnd(t, v);
      AppendMaskedLibpqOptions(t.substr(v, end - v), out);
    } else if (eq == std::u16string_view::npos || !IsPasswordKey(segment.substr(0, eq))) {
      out.append(segment);
    } else {
      size_t v = seg + eq + 1;
      out.append(t.substr(seg, v - seg));
      while (v < t.size() && IsBlank(t[v])) out.push_back(t[v++]);
      end = ValueEnd(t, v);
      if (end > v) out.append(kSecretMask);
    }
    if (end >= t.size()) break;
    out.push_back(u';');
    seg = end + 1;
  }
  return out;
}

bool EndsInSecretValue(std::u16string_view text) {
  // A mark after the text that the masking hides belongs to a value that the text leaves open.
  constexpr char16_t kMark = u'\uFFFF';
  std::u16string probe(text);
  probe.push_back(kMark);
  const std::u16string masked = MaskConnectionSecrets(probe);
  return masked.empty() || masked.back() != kMark;
}

ScopedSecretMask::ScopedSecretMask() { ++g_mask_depth; }
ScopedSecretMask::~ScopedSecretMask() { --g_mask_depth; }
bool ScopedSecretMask::active() { return g_mask_depth > 0; }

bool IsSecretArgument(std::u16string_view full_name, size_t index) {
  return index == 3 && full_name == u"Database_ConnectSQL";
}

}  // namespace runvex::expr
