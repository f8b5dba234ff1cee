// The file, program-path and library operations of a Windows system, the counterparts of
// platform/posix/files.h: paths are UTF-16 all the way to the wide calls, and errors are the
// system's own codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace runvex::platform::winsys {

/// PathFileExists: a file or a directory (GetFileAttributesW); an empty path is none.
bool PathExists(const std::u16string& path);
/// CopyFileW; on failure false and GetLastError in *error.
bool CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
              uint32_t* error);
/// DeleteFileW; on failure false and GetLastError in *error.
bool DeleteFile(const std::u16string& path, uint32_t* error);

/// GetModuleFileNameW of the program, however long; empty when it cannot be read.
std::u16string ProgramPath();
/// The program's arguments after its name, in UTF-8, from the wide command line: main's argv
/// is in the ANSI code page, which loses every character outside it. `argv` is taken only when
/// the wide command line cannot be had.
std::vector<std::string> ProgramArguments(int argc, char** argv);
/// The roaming application-data folder (CSIDL_APPDATA); empty when the shell has none.
std::u16string AppDataFolder();

/// "*" any run, "?" one unit, everything else itself, without regard to case as Windows names
/// are compared (ASCII letters and the rest by the system's upper-casing).
bool MatchPattern(std::u16string_view pattern, std::u16string_view name);
/// Files (not directories) of `folder` (the current one when empty) whose names match
/// `pattern`, in code-unit order; nothing when the folder cannot be read. The names are
/// matched here, not by FindFirstFile, whose patterns also match the short 8.3 names.
std::vector<std::u16string> ListFiles(const std::u16string& folder, const std::u16string& pattern);

/// LoadLibraryW. A library named by a path (a plug-in) is loaded with its own folder searched
/// first for what it links (LOAD_WITH_ALTERED_SEARCH_PATH); a bare name (sqlite3.dll) is left
/// to the system's search. Null when it cannot be loaded; no error box is shown.
void* LoadLibrary(const std::u16string& path);
/// GetProcAddress; null for a null library or name.
void* LibrarySymbol(void* library, const char* name);
/// FreeLibrary; a null library is ignored.
void FreeLibrary(void* library);

}  // namespace runvex::platform::winsys
