#include "platform/posix/encoding.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "base/text.h"

namespace runvex::platform::posix {
namespace {

bool IsUtf8Name(const std::string& codeset) {
  std::string lower;
  for (char c : codeset) {
    if (c == '-' || c == '_') continue;
    lower.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
  }
  return lower == "utf8";
}

// One iconv descriptor for the length of a conversion.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of `in`; `on_bad` is called for input that cannot be converted and gives how
  // many input bytes to skip (at least 1). Output goes to `out` as it is produced.
  template <class OnBad>
  void Run(std::string_view in, std::string* out, OnBad on_bad) {
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char buffer[4096];
    while (src_left > 0) {
      char* dst = buffer;
      size_t dst_left = sizeof(buffer);
      size_t r = iconv(cd_, &src, &src_left, &dst, &dst_left);
      out->append(buffer, size_t(dst - buffer));
      if (r != size_t(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (input cut short), or anything else: skip what cannot be read.
      size_t skip = on_bad(std::string_view(src, src_left), out);
      if (skip == 0 || skip > src_left) skip = src_left;
      src += skip;
      src_left -= skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    // Flushes the shift state of stateful character sets.
    char* dst = buffer;
    size_t dst_left = sizeof(buffer);
    iconv(cd_, nullptr, nullptr, &dst, &dst_left);
    out->append(buffer, size_t(dst - buffer));
  }

 private:
  iconv_t cd_;
};

void AppendUnitLe(std::string* out, char16_t unit) {
  out->push_back(char(unit & 0xFF));
  out->push_back(char(unit >> 8));
}

// The CODESET of the locale the environment names. Asked again only when the variables that
// choose it change: with LOCPATH set, the C library keeps a little memory for every locale
// opened, which a player reading many files must not accumulate.
std::string EnvironmentCodeset() {
  std::string key;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG", "LOCPATH"}) {
    const char* value = std::getenv(variable);
    key += value ? value : "";
    key += '\0';
  }
  static std::string cached_key, cached_codeset;
  static bool cached = false;
  if (cached && key == cached_key) return cached_codeset;
  std::string codeset;
  if (locale_t user = newlocale(LC_CTYPE_MASK, "", locale_t(0))) {
    if (const char* name = nl_langinfo_l(CODESET, user)) codeset = name;
    freelocale(user);
  }
  cached = true;
  cached_key = std::move(key);
  cached_codeset = codeset;
  return codeset;
}

}  // namespace

std::string AnsiCodeset() {
  // The program itself stays in the "C" locale (numbers must not follow the user's), so its own
  // LC_CTYPE says nothing about the user's files unless something chose one; then the locale the
  // environment names (LC_ALL, LC_CTYPE, LANG) is asked directly, without changing the program's.
  std::string codeset;
  const char* current = setlocale(LC_CTYPE, nullptr);
  std::string current_name = current ? current : "C";
  if (current_name != "C" && current_name != "POSIX") {
    if (const char* name = nl_langinfo(CODESET)) codeset = name;
  } else {
    codeset = EnvironmentCodeset();
  }
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") return "UTF-8";
  return codeset;
}

std::u16string BytesToUtf16(std::string_view bytes, const std::string& codeset) {
  if (bytes.empty()) return std::u16string();
  if (IsUtf8Name(codeset)) return base::Utf8ToUtf16(bytes);
  Converter converter("UTF-16LE", codeset.c_str());
  if (!converter.ok()) return base::Utf8ToUtf16(bytes);
  std::string le;
  converter.Run(bytes, &le, [](std::string_view, std::string* out) {
    AppendUnitLe(out, 0xFFFD);
    return size_t(1);
  });
  std::u16string text;
  text.reserve(le.size() / 2);
  for (size_t i = 0; i + 1 < le.size(); i += 2)
    text.push_back(char16_t(uint8_t(le[i]) | (uint8_t(le[i + 1]) << 8)));
  return text;
}

bool Utf16ToBytes(std::u16string_view text, const std::string& codeset, std::string* bytes) {
  bytes->clear();
  if (IsUtf8Name(codeset)) {
    *bytes = base::Utf16ToUtf8(text);
    return true;
  }
  Converter converter(codeset.c_str(), "UTF-16LE");
  if (!converter.ok()) return false;
  std::string le;
  le.reserve(text.size() * 2);
  for (char16_t unit : text) AppendUnitLe(&le, unit);
  converter.Run(le, bytes, [](std::string_view rest, std::string* out) {
    out->push_back('?');
    // A surrogate pair is one character: skip both halves.
    if (rest.size() >= 4) {
      char16_t first = char16_t(uint8_t(rest[0]) | (uint8_t(rest[1]) << 8));
      char16_t second = char16_t(uint8_t(rest[2]) | (uint8_t(rest[3]) << 8));
      if (first >= 0xD800 && first < 0xDC00 && second >= 0xDC00 && second < 0xE000) return size_t(4);
    }
    return size_t(2);
  });
  return true;
}

std::u16string AnsiToUtf16(std::string_view bytes) { return BytesToUtf16(bytes, AnsiCodeset()); }

bool Utf16ToAnsi(std::u16string_view text, std::string* bytes) {
  return Utf16ToBytes(text, AnsiCodeset(), bytes);
}

}  // namespace runvex::platform::posix
