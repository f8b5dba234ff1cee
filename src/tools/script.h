// runvex-script: between binary action scripts and their source form (source/script_source.h).
//
//   runvex-script decode FILE [-o OUT]   a bare script as source (to OUT, or standard output),
//                                        or every script of a player executable, with the
//                                        package's settings, into the folder OUT
//   runvex-script encode SOURCE -o FILE  the binary script of a source file
//   runvex-script schema                 a JSON Schema of the source form
//   runvex-script check SOURCE [NAME=SOURCE ...]   the author's checks (source/script_check.h)
//   runvex-script functions [NAME]       the reference of the built-in functions
#pragma once

#include <string>
#include <vector>

#include "source/script_check.h"

namespace runvex::tools {

/// The usage text that --help prints.
std::string ScriptUsage();

/// Encodes a source document read from `path`: pictures are named relative to its folder, calls
/// bind to the built-in library (a session is opened for it; none may be open), and the
/// author's checks run with `checks`. Their warnings and the other messages reading shows are
/// appended to `warnings`, one line each ("warning: ..."). False with the reason: one line, or
/// one line per error the checks found, the lines after the first prefixed with `tool` and ": ".
bool EncodeSourceFile(const std::string& path, const std::string& document, std::string& script,
                      std::string& error, std::string& warnings, const source::CheckOptions& checks = {},
                      const std::string& tool = "runvex-script");

/// The plug-in modules in the PLUGIN folder of `folder` (the names of its *.plx files).
std::vector<std::u16string> PluginModulesIn(const std::string& folder);

/// The whole command: 0 done (usage on `out` for --help), 2 with one line on `err` and nothing
/// written.
int RunScript(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace runvex::tools
