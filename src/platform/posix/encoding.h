// The "ANSI" character set of text files written without a byte-order mark: on Linux the
// locale's character set, UTF-8 when the locale names plain ASCII (the "C" locale).
#pragma once

#include <string>
#include <string_view>

namespace runvex::platform::posix {

/// The character-set name the conversions below use: the CODESET of the program's LC_CTYPE when
/// it was set to other than "C", else of the locale the environment names; "ANSI_X3.4-1968" and
/// "ASCII" (and a locale that cannot be read) are taken as "UTF-8".
std::string AnsiCodeset();

/// Bytes of the character set to UTF-16. Bytes that form no character become U+FFFD each; an
/// unknown character set converts as UTF-8.
std::u16string BytesToUtf16(std::string_view bytes, const std::string& codeset);
/// UTF-16 to bytes of the character set. Characters the set cannot hold become '?'. False
/// (and no bytes) only when the character set is unknown.
bool Utf16ToBytes(std::u16string_view text, const std::string& codeset, std::string* bytes);

/// The same in the ANSI character set.
std::u16string AnsiToUtf16(std::string_view bytes);
bool Utf16ToAnsi(std::u16string_view text, std::string* bytes);

}  // namespace runvex::platform::posix
