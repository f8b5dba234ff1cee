// Paths as programs name them: the folder of a file and a name joined to a folder. Windows takes
// '/' and '\' alike as separators, and so do these, so a Windows path ("C:\Apps\player.exe")
// finds its folder as a Linux one does. A drive's root keeps its separator ("C:\").
#pragma once

#include <string>
#include <string_view>

namespace runvex::base {

template <typename Char>
constexpr bool IsPathSeparator(Char c) {
  return c == Char('/') || c == Char('\\');
}

/// Where the last separator stands; npos for none.
template <typename Char>
size_t LastPathSeparator(std::basic_string_view<Char> path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsPathSeparator(path[i - 1])) return i - 1;
  return std::basic_string_view<Char>::npos;
}

/// The text before the last separator, as a program keeps its folder to join names to: empty
/// for a bare name and for a file in the root ("/player", "\player").
template <typename Char>
std::basic_string<Char> FolderPart(std::basic_string_view<Char> path) {
  const size_t slash = LastPathSeparator(path);
  return slash == std::basic_string_view<Char>::npos ? std::basic_string<Char>()
                                                     : std::basic_string<Char>(path.substr(0, slash));
}

/// The folder that holds a file, as a path to open: "." for a bare name, the root with its
/// separator for a file in a root ("/", "C:\").
template <typename Char>
std::basic_string<Char> FolderToOpen(std::basic_string_view<Char> path) {
  const size_t slash = LastPathSeparator(path);
  if (slash == std::basic_string_view<Char>::npos) return std::basic_string<Char>(1, Char('.'));
  const bool root = slash == 0 || (slash == 2 && path[1] == Char(':'));
  return std::basic_string<Char>(path.substr(0, root ? slash + 1 : slash));
}

/// The folder a path names, as FolderToOpen gives it, but empty for a bare name, for callers that
/// keep the names beside a bare name bare too.
template <typename Char>
std::basic_string<Char> NamedFolder(std::basic_string_view<Char> path) {
  return LastPathSeparator(path) == std::basic_string_view<Char>::npos ? std::basic_string<Char>()
                                                                        : FolderToOpen(path);
}

/// `name` inside `folder`, joined by the separator the folder itself uses ('\' when its last
/// one is a backslash or it is a bare drive "C:", else '/'); a folder that ends with a
/// separator gets no second one. An empty folder is the root, as FolderPart gives it.
template <typename Char>
std::basic_string<Char> JoinPath(std::basic_string_view<Char> folder, std::basic_string_view<Char> name) {
  std::basic_string<Char> out(folder);
  if (out.empty() || !IsPathSeparator(out.back())) {
    const size_t slash = LastPathSeparator(folder);
    const bool backslash = slash != std::basic_string_view<Char>::npos
                               ? folder[slash] == Char('\\')
                               : folder.size() == 2 && folder[1] == Char(':');
    out.push_back(backslash ? Char('\\') : Char('/'));
  }
  out.append(name);
  return out;
}

inline std::u16string FolderPart(const std::u16string& path) { return FolderPart(std::u16string_view(path)); }
inline std::string FolderPart(const std::string& path) { return FolderPart(std::string_view(path)); }
inline std::u16string FolderToOpen(const std::u16string& path) { return FolderToOpen(std::u16string_view(path)); }
inline std::string FolderToOpen(const std::string& path) { return FolderToOpen(std::string_view(path)); }
inline std::string NamedFolder(const std::string& path) { return NamedFolder(std::string_view(path)); }
inline std::u16string JoinPath(std::u16string_view folder, std::u16string_view name) {
  return JoinPath<char16_t>(folder, name);
}
inline std::string JoinPath(std::string_view folder, std::string_view name) { return JoinPath<char>(folder, name); }

}  // namespace runvex::base
