#include "platform/winsys/files.h"

#include "platform/winsys/windows_api.h"
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

#include "base/text.h"
#include "platform/services.h"
#include "platform/winsys/wide.h"

namespace runvex::platform::winsys {

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

bool PathExists(const std::u16string& path) {
  if (path.empty()) return false;
  return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
              uint32_t* error) {
  if (::CopyFileW(Wide(from).c_str(), Wide(to).c_str(), overwrite ? FALSE : TRUE)) return true;
  if (error) *error = uint32_t(::GetLastError());
  return false;
}

bool DeleteFile(const std::u16string& path, uint32_t* error) {
  if (::DeleteFileW(Wide(path).c_str())) return true;
  if (error) *error = uint32_t(::GetLastError());
  return false;
}

std::u16string ProgramPath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return std::u16string();
    // A path that fills the buffer exactly may have been cut: try again with more room.
    if (n < buffer.size()) return Narrow16(std::wstring_view(buffer.data(), n));
    if (buffer.size() >= 32768) return std::u16string();
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(base::Utf16ToUtf8(Narrow16(wide[i])));
  ::LocalFree(wide);
  return args;
}

std::u16string AppDataFolder() {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)))
    return std::u16string();
  return Narrow16(path);
}

namespace {

char16_t Upper(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  return char16_t(uintptr_t(::CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t(c)))));
}

}  // namespace

bool MatchPattern(std::u16string_view pattern, std::u16string_view name) {
  return platform::MatchFilePattern(pattern, name, &Upper);
}

std::vector<std::u16string> ListFiles(const std::u16string& folder, const std::u16string& pattern) {
  std::vector<std::u16string> names;
  std::wstring query = Wide(folder);
  if (!query.empty() && query.back() != L'\\' && query.back() != L'/') query += L'\\';
  query += L'*';
  WIN32_FIND_DATAW found;
  HANDLE find = ::FindFirstFileW(query.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::u16string name = Narrow16(found.cFileName);
    if (MatchPattern(pattern, name)) names.push_back(std::move(name));
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

void* LoadLibrary(const std::u16string& path) {
  if (path.empty()) return nullptr;
  const bool named_by_path = path.find_first_of(u"\\/") != std::u16string::npos;
  // The altered search path takes backslashes only.
  std::wstring wide = Wide(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  // A library that cannot be found or loaded answers null; no dialog stops the player.
  const UINT old_mode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = ::LoadLibraryExW(wide.c_str(), nullptr,
                                    named_by_path ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
  ::SetErrorMode(old_mode);
  return reinterpret_cast<void*>(module);
}

void* LibrarySymbol(void* library, const char* name) {
  if (!library || !name) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void FreeLibrary(void* library) {
  if (library) ::FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace runvex::platform::winsys
