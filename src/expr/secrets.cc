#include "expr/secrets.h"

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

bool IsPasswordKey(std::u16string_view key) {
  const std::u16string k = base::ToLowerAscii(TrimBlanks(key));
  return k == u"pwd" || k == u"password" || std::u16string_view(k).ends_with(u" password");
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
    if (eq == std::u16string_view::npos || !IsPasswordKey(segment.substr(0, eq))) {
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

ScopedSecretMask::ScopedSecretMask() { ++g_mask_depth; }
ScopedSecretMask::~ScopedSecretMask() { --g_mask_depth; }
bool ScopedSecretMask::active() { return g_mask_depth > 0; }

bool IsSecretArgument(std::u16string_view full_name, size_t index) {
  return index == 3 && full_name == u"Database_ConnectSQL";
}

}  // namespace runvex::expr
