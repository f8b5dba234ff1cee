#include "base/connection_string.h"

#include "base/text.h"

namespace runvex::base {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

std::u16string TrimConnectionBlanks(std::u16string_view s) {
  // The kept part is [begin, end); for text made of blanks alone the two meet and the result is
  // empty.
  size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return std::u16string(s.substr(begin, end - begin));
}

bool ConnectionValueNeedsBraces(std::u16string_view value) {
  if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                         value.front() == u'"' || value.front() == u'\'')) {
    return true;
  }
  // An '=' needs no braces, because the key ends at the first one and later ones belong to the
  // value: "a=x=y" gives x=y.
  for (char16_t c : value)
    if (c == u';' || c == u'{' || c == u'}') return true;
  return false;
}

std::vector<ConnectionAttribute> ParseConnectionString(std::u16string_view s) {
  std::vector<ConnectionAttribute> out;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    while (i < n && (s[i] == u';' || IsBlank(s[i]))) ++i;
    if (i >= n) break;
    size_t key_begin = i;
    while (i < n && s[i] != u'=' && s[i] != u';') ++i;
    // The index stays on the ';', which the skip at the top of the loop consumes.
    if (i >= n || s[i] == u';') continue;  // a word without '=' names nothing
    ConnectionAttribute a;
    a.key = TrimConnectionBlanks(s.substr(key_begin, i - key_begin));
    ++i;  // '='
    while (i < n && IsBlank(s[i])) ++i;
    if (i < n && (s[i] == u'{' || s[i] == u'"' || s[i] == u'\'')) {
      // Quoted value: braces end at a '}' that is not doubled; the provider strings' quotes
      // end at the same quote not doubled. An unclosed quote takes the rest of the string.
      const char16_t close = s[i] == u'{' ? u'}' : s[i];
      ++i;
      while (i < n) {
        if (s[i] == close) {
          // A doubled closer stands for one character: "{a;b}}c}" reads as a;b}c.
          if (i + 1 < n && s[i + 1] == close) {
            a.value += close;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        a.value += s[i++];
      }
      while (i < n && s[i] != u';') ++i;  // anything between the closing quote and ';'
    } else {
      size_t value_begin = i;
      while (i < n && s[i] != u';') ++i;
      a.value = TrimConnectionBlanks(s.substr(value_begin, i - value_begin));
    }
    // A pair such as "=nokey" is dropped only here, after its value has been consumed, so the next
    // pass starts behind it.
    if (!a.key.empty()) out.push_back(std::move(a));
  }
  return out;
}

std::u16string QuoteConnectionValue(std::u16string_view value) {
  if (!ConnectionValueNeedsBraces(value)) return std::u16string(value);
  std::u16string out = u"{";
  for (char16_t c : value) {
    out += c;
    // Only '}' is doubled, since '{' has no meaning inside braces.
    if (c == u'}') out += u'}';
  }
  out += u'}';
  return out;
}

std::u16string QuoteOleDbValue(std::u16string_view value) {
  bool quote = ConnectionValueNeedsBraces(value);
  for (char16_t c : value)
    if (c == u'"' || c == u'\'') quote = true;
  if (!quote) return std::u16string(value);
  std::u16string out = u"\"";
  for (char16_t c : value) {
    out += c;
    if (c == u'"') out += u'"';
  }
  out += u'"';
  return out;
}

bool IsSqlServerProvider(std::u16string_view p) {
  auto starts = [&](std::u16string_view prefix) {
    return p.size() >= prefix.size() && EqualsNoCase(p.substr(0, prefix.size()), prefix);
  };
  return EqualsNoCase(p, u"SQLOLEDB") || starts(u"SQLOLEDB.") || starts(u"SQLNCLI") || starts(u"MSOLEDBSQL");
}

std::u16string AdoConnectionString(std::u16string_view connection_string) {
  const std::vector<ConnectionAttribute> attributes = ParseConnectionString(connection_string);
  const std::u16string* provider = nullptr;
  for (const ConnectionAttribute& a : attributes)
    if (EqualsNoCase(a.key, u"Provider")) provider = &a.value;
  if (!provider || !IsSqlServerProvider(*provider)) return std::u16string(connection_string);
  std::u16string out;
  for (const ConnectionAttribute& a : attributes) {
    if (!out.empty()) out += u';';
    out += a.key + u"=" + QuoteOleDbValue(a.value);
  }
  return out;
}

}  // namespace runvex::base
