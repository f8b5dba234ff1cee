// UTF-16 texts of the boundary as the wide strings of the Windows calls: on Windows wchar_t is
// one UTF-16 unit, so the conversion is a copy.
#pragma once

#include <string>
#include <string_view>

namespace runvex::platform::winsys {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide strings are UTF-16");

inline std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
inline std::u16string Narrow16(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}
/// A UTF-8 path (the form the file mapper is given) as a wide path.
std::wstring WideFromUtf8(std::string_view text);

}  // namespace runvex::platform::winsys
