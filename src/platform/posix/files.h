// The file, program-path and library operations every Linux backend shares. They act on the real
// system and give system errors as the Windows error codes the core expects, so the sim's dry
// run and the real player read the same plug-ins and files the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace runvex::platform::posix {

/// Windows error codes beyond the three of the boundary.
inline constexpr uint32_t kErrorSharingViolation = 32;
inline constexpr uint32_t kErrorFileExists = 80;
inline constexpr uint32_t kErrorDiskFull = 112;
inline constexpr uint32_t kErrorFilenameTooLong = 206;

/// errno as a Windows error code for an operation on `path`: a missing file whose folder is
/// missing too is a missing path (3), a missing file alone 2, and what is not otherwise named
/// (EACCES, EPERM, EROFS, EISDIR...) access denied (5).
uint32_t WindowsError(int errno_value, const std::string& path);

/// True when the folder part of `path` (before its last '/') is a directory; a bare name's
/// folder is the current one.
bool FolderOfExists(const std::string& path);

/// PathFileExists: a file or a directory; an empty path is none.
bool PathExists(const std::u16string& path);
/// CopyFile of regular files only; on failure false and the Windows error code in *error.
bool CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
              uint32_t* error);
/// DeleteFile; on failure false and the Windows error code in *error.
bool DeleteFile(const std::u16string& path, uint32_t* error);

/// The target of /proc/self/exe; empty when it cannot be read.
std::u16string ProgramPath();
/// The program's arguments after its name, as the system gave them (UTF-8 in a UTF-8 locale).
std::vector<std::string> ProgramArguments(int argc, char** argv);
/// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config (the home folder from the
/// user database when HOME is unset or empty); empty when there is no home at all.
std::u16string AppDataFolder();

/// Regular files (after links) of `folder` (the current one when empty) whose names match
/// `pattern` (platform::MatchFilePattern), in code-unit order; nothing when the folder cannot be read.
std::vector<std::u16string> ListFiles(const std::u16string& folder,
                                      const std::u16string& pattern);

/// dlopen(RTLD_NOW | RTLD_LOCAL); null for an empty path or a library that cannot be loaded. A
/// bare name (a system library such as libsqlite3.so.0) is left to the dynamic linker's search.
/// A path names a plug-in: it is loaded by LoadTrustedLibrary with the program's folder as the
/// trusted root, and a refused file is named once on stderr with the reason
/// ("runvex: plug-in PATH not loaded: REASON").
void* LoadLibrary(const std::u16string& path);
/// dlsym; null for a null library or name.
void* LibrarySymbol(void* library, const char* name);
/// dlclose; a null library is ignored.
void FreeLibrary(void* library);

/// Loads the library at `path` only from places the user controls, since loading runs its code
/// with the user's rights: the file and every folder from it up to `trusted_root` (both
/// included; from "/" when the path does not lie inside `trusted_root`, from "." when it is
/// relative) must be owned by the effective user or root and writable by neither group nor
/// others, and none of them below the root may be a symbolic link. Each step is opened without
/// following links and checked on what was opened; the library is then loaded through its
/// descriptor (/proc/self/fd/N), so nothing can be swapped in between the check and the load.
/// On refusal: null and the reason in *refusal (for example "writable by others", "folder
/// /opt/x/PLUGIN is a symbolic link"). A file that does not exist or does not load as a library
/// gives null with *refusal empty.
void* LoadTrustedLibrary(const std::string& path, const std::string& trusted_root, std::string* refusal);

}  // namespace runvex::platform::posix
