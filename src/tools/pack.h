// runvex-pack: makes a player executable from a player program and action scripts: the
// program's bytes, then the package marker and a package with the settings given, the root
// script and the named sub-scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace runvex::tools {

/// What the command line asks for. Settings left unset are not written, so the player reads
/// their defaults.
struct PackOptions {
  std::string output;
  std::string player;
  std::string root;
  /// Sub-scripts in the order given: package name (UTF-8) and file.
  std::vector<std::pair<std::string, std::string>> scripts;
  std::optional<int32_t> rep;
  std::optional<int64_t> rtm;
  bool no_stop_key = false;
  bool no_pause_key = false;
  std::optional<std::pair<int32_t, int32_t>> stop_key;   ///< VK, flags
  std::optional<std::pair<int32_t, int32_t>> pause_key;  ///< VK, flags
  bool hide_progress = false;
  std::optional<int32_t> show_when_paused;
  std::optional<std::string> root_name;
  bool help = false;
  bool version = false;
};

/// What --player names runvex-sim by, and the programs runvex-pack finds by itself.
inline constexpr char kSimPlayerWord[] = "sim";
inline constexpr char kX11PlayerProgram[] = "runvex";
inline constexpr char kSimPlayerProgram[] = "runvex-sim";

/// The files the player program `program` is looked for at, in order, for the runvex-pack whose
/// own file is `tool_path`: beside it (a build folder), then in the player folder of the
/// installation it belongs to, found relative to it (bin/../lib/runvex), so a moved
/// installation works too. None for an empty tool path.
std::vector<std::string> PlayerCandidates(const std::string& tool_path, const std::string& program);

/// The usage text that --help prints.
std::string PackUsage();

/// Parses the arguments (without the program name). False with the reason for an unknown
/// option, a missing value, a bad number, a missing -o or ROOT, and a NAME=SCRIPT with an empty
/// or repeated name. --help and --version make every other check moot. Without --player,
/// `player` stays empty.
bool ParsePackArgs(const std::vector<std::string>& args, PackOptions& options, std::string& error);

/// True when the bytes are an action script as the player's loader reads one: the magic chunk
/// first and a readable version.
bool IsActionScript(const std::string& bytes);

/// The bytes to append to the player program: the marker and the package.
std::string BuildPackage(const PackOptions& options, const std::string& root_bytes,
                         const std::vector<std::string>& script_bytes);

/// Reads and checks every input, then writes the output through a temporary file in the same
/// folder that is renamed into place, executable (0755). On failure nothing is left at the
/// output path and the reason is in `error`.
/// A script file that is a source document is packed as the binary script it stands for; the
/// messages its reading shows (a missing function) are appended to `warnings` when given.
bool PackPlayer(const PackOptions& options, std::string& error, std::string* warnings = nullptr);

/// The whole command: 0 packed (or --help, usage on `out`; --version), 2 with one line on `err`.
/// Without --player the X player is packed onto, with --player sim runvex-sim, each the first of
/// PlayerCandidates(tool_path, ...) that exists.
int RunPack(const std::vector<std::string>& args, std::string& out, std::string& err,
            const std::string& tool_path = "");

}  // namespace runvex::tools
