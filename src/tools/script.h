// runvex-script: between binary action scripts and their source form (source/script_source.h).
//
//   runvex-script decode FILE [-o OUT]   a bare script as source (to OUT, or standard output),
//                                        or every script of a player executable, with the
//                                        package's settings, into the folder OUT
//   runvex-script encode SOURCE -o FILE  the binary script of a source file
//   runvex-script schema                 a JSON Schema of the source form
#pragma once

#include <string>
#include <vector>

namespace runvex::tools {

/// The usage text that --help prints.
std::string ScriptUsage();

/// Encodes a source document read from `path`: pictures are named relative to its folder, calls
/// bind to the built-in library (a session is opened for it; none may be open). Messages that
/// reading shows (a missing function) are appended to `warnings`, one line each. False with
/// the reason in one line.
bool EncodeSourceFile(const std::string& path, const std::string& document, std::string& script,
                      std::string& error, std::string& warnings);

/// The whole command: 0 done (usage on `out` for --help), 2 with one line on `err` and nothing
/// written.
int RunScript(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace runvex::tools
