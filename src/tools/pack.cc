#include "tools/pack.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>

#include "base/paths.h"
#include "base/text.h"
#include "events/event.h"
#include "events/flow_events.h"
#include "events/walk.h"
#include "format/chunk.h"
#include "format/package.h"
#include "loader/script_loader.h"
#include "player/session.h"
#include "source/script_source.h"
#include "platform/services.h"
#include "tools/script.h"
#include "tools/version.h"

#ifndef RUNVEX_PLAYERS_FROM_TOOLS
#define RUNVEX_PLAYERS_FROM_TOOLS "../lib/runvex"
#endif

namespace runvex::tools {
namespace {

using format::Tag;

// The whole text must be a decimal number: from_chars takes a leading minus but no plus sign or
// space, and "12x" fails because parsing stops before the end. A value too large for 64 bits fails
// through ec. Use value only when the result is true, as "12x" still stores 12.
bool ParseInt64(const std::string& text, int64_t& value) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  auto [end, ec] = std::from_chars(first, last, value, 10);
  return ec == std::errc() && end == last;
}

// Parsing in 64 bits first lets 3000000000 be refused by the range test instead of being cut to 32
// bits. On failure value is left as it was.
bool ParseInt32(const std::string& text, int32_t& value) {
  int64_t wide = 0;
  if (!ParseInt64(text, wide) || wide < std::numeric_limits<int32_t>::min() ||
      wide > std::numeric_limits<int32_t>::max())
    return false;
  value = static_cast<int32_t>(wide);
  return true;
}

// "VK:FLAGS" with VK 1 to 255 and FLAGS 0 to 15 (1 Shift, 2 Ctrl, 4 Alt, 8 extended).
bool ParseHotkey(const std::string& text, std::pair<int32_t, int32_t>& key) {
  // Splits at the first colon, so "113:1" gives 113 and 1, while "113:1:2" fails because "1:2" is
  // not a number. An empty half fails too, and key changes only on success.
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  int32_t vk = 0, flags = 0;
  if (!ParseInt32(text.substr(0, colon), vk) || !ParseInt32(text.substr(colon + 1), flags)) return false;
  if (vk < 1 || vk > 255 || flags < 0 || flags > 15) return false;
  key = {vk, flags};
  return true;
}

// Reads a regular file of at most `max_bytes` bytes; a larger one is refused before it is read,
// and so is anything but a regular file (a FIFO would hold the reader for ever).
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error,
                   uint64_t max_bytes = std::numeric_limits<uint64_t>::max()) {
  platform::FileError failure;
  if (platform::CurrentFiles().ReadFile(base::Utf8ToUtf16(path), max_bytes, &bytes, &failure)) return true;
  error = failure.kind == platform::FileError::Kind::kTooLarge
              ? "cannot pack " + path + ": the package would be larger than 4 GiB"
              : "cannot read " + path + ": " + failure.text;
  return false;
}

// The package is found after the first marker in the file, so a program that already holds one
// (anywhere, even at its very end) would hide the package appended after it. So would a program
// that ends with the marker's first 14 or 15 bytes: the marker ends with the two bytes it
// starts with, so those bytes and the appended marker together read as an earlier one. The
// stub is therefore searched as the player will search the whole file.
bool HidesAppendedPackage(const std::string& stub) {
  const auto marker = format::PackageMarker();
  std::string probe = stub;
  probe.append(reinterpret_cast<const char*>(marker.data()), marker.size());
  probe.push_back('\0');  // the player wants a byte after the marker
  const auto start = format::FindPackageStart(reinterpret_cast<const uint8_t*>(probe.data()),
                                              probe.size());
  // The search returns the position just after the marker. With a stub of 1000 bytes and the
  // 16-byte marker it must be 1016; a smaller value means an earlier match. An empty result
  // differs as well and is refused.
  return start != stub.size() + marker.size();
}

// Chunk lengths and the container's own length are 32-bit: a package is at most 4 GiB.
constexpr uint64_t kMaxPackageBytes = 0xFFFFFFFFull;
// Bytes of a text chunk holding a UTF-8 name: UTF-16 never needs more units than UTF-8 bytes.
uint64_t TextChunkBytes(const std::string& utf8) { return 8 + 2 * uint64_t(utf8.size()) + 2; }

// Writes through a temporary file beside the output and renames it into place, so a failure
// never leaves a partial player behind.
bool WriteExecutable(const std::string& path, const std::string& head, const std::string& tail,
                     std::string& error) {
  platform::FileError failure;
  if (platform::CurrentFiles().WriteFile(base::Utf8ToUtf16(path), head + tail,
                                         platform::WriteMode::kAtomicExecutable, &failure))
    return true;
  error = "cannot write " + path + ": " + failure.text;
  return false;
}

// The play steps of a binary script that name a script the package does not hold, one warning
// line each: the player would refuse to start. (A source's steps are checked with their places.)
void WarnMissingPlayed(const std::string& path, const std::string& bytes, const std::vector<std::u16string>& names,
                       std::string* warnings) {
  if (!warnings) return;
  player::Session session;
  events::EventList list;
  loader::LoadScriptData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), list);
  for (events::EventWalk walk(list); !walk.done(); walk.Next()) {
    std::vector<std::u16string> played;
    if (walk.event()->TYPE == events::kPlayScript) {
      played.push_back(static_cast<const events::PlayScriptEvent*>(walk.event())->FILE);
    } else if (walk.event()->TYPE == events::kPlayRandom) {
      for (const auto& e : static_cast<const events::PlayRandomEvent*>(walk.event())->entries) played.push_back(e.path);
    }
    for (const std::u16string& name : played)
      if (std::find(names.begin(), names.end(), name) == names.end())
        *warnings += "warning: " + path + ": step " + base::Utf16ToUtf8(events::StepNumberText(walk.path())) +
                     " plays \"" + base::Utf16ToUtf8(name) +
                     "\", which the package does not hold: the player would say \"Can not open file\" and play "
                     "nothing\n";
  }
}

// A source file becomes the binary script it stands for; binary scripts stay as they are.
bool FromSource(const std::string& path, std::string& bytes, std::string& error, std::string* warnings,
                const source::CheckOptions& checks) {
  if (!source::LooksLikeSource(bytes)) {
    if (IsActionScript(bytes) && checks.package_scripts) WarnMissingPlayed(path, bytes, *checks.package_scripts, warnings);
    return true;
  }
  std::string script, notes;
  const bool ok = EncodeSourceFile(path, bytes, script, error, notes, checks, "runvex-pack");
  if (warnings) *warnings += notes;
  if (ok) bytes = std::move(script);
  return ok;
}

}  // namespace

std::string PackUsage() {
  return "usage: runvex-pack -o OUT [--player STUB|sim] [--rep N] [--rtm MS] [--no-stop-key]\n"
         "                   [--no-pause-key] [--stop-key VK:FLAGS] [--pause-key VK:FLAGS]\n"
         "                   [--hide-progress] [--show-when-paused 0|1] [--root-name NAME]\n"
         "                   [--script NAME SCRIPT ...] ROOT [NAME=SCRIPT ...]\n"
         "       runvex-pack --help | --version\n"
         "\n"
         "Makes the player OUT: the program STUB followed by a package holding the action script\n"
         "ROOT and every sub-script NAME (the path by which play steps refer to it) read from the\n"
         "file SCRIPT. A script file is a binary action script or its source form (see\n"
         "runvex-script), whose pictures are named relative to it. Only the settings given are\n"
         "written; the player uses its defaults for the rest.\n"
         "\n"
         "  -o OUT                  the player to write (made executable)\n"
         "  --player STUB|sim       the player program the package is appended to: the file\n"
         "                          STUB, or sim for runvex-sim, the player on a simulated\n"
         "                          desktop; without it runvex, the player on the X desktop.\n"
         "                          runvex and runvex-sim are taken from beside runvex-pack or\n"
         "                          from its installation's player folder (" RUNVEX_PLAYERS_FROM_TOOLS ")\n"
         "  --rep N                 repetitions of the root script (REP, default 1; -1: until\n"
         "                          the run time has passed)\n"
         "  --rtm MS                run time in milliseconds when N is -1 (RTM, default 0)\n"
         "  --no-stop-key           no stop hotkey (NOSK)\n"
         "  --no-pause-key          no pause hotkey (NOPK)\n"
         "  --stop-key VK:FLAGS     stop hotkey (HKSK, HKSM; default 113:1, Shift + F2)\n"
         "  --pause-key VK:FLAGS    pause hotkey (HKPK, HKPM; default 80:2, Ctrl + P)\n"
         "                          VK is a virtual-key code 1 to 255, FLAGS 0 to 15:\n"
         "                          1 Shift, 2 Ctrl, 4 Alt, 8 extended key\n"
         "  --hide-progress         keep the progress window hidden (NSTS)\n"
         "  --show-when-paused 0|1  with --hide-progress: show it while paused (SHWP, default 1)\n"
         "  --root-name NAME        the root script's name (ROOT)\n"
         "  --script NAME SCRIPT    a sub-script, as NAME=SCRIPT, for any NAME (one holding '=')\n"
         "  --help                  this text\n"
         "  --version               the version\n";
}

bool ParsePackArgs(const std::vector<std::string>& args, PackOptions& options, std::string& error) {
  options = PackOptions();
  bool have_root = false;
  bool options_ended = false;
  std::set<std::string> names;
  auto AddScript = [&](std::string name, std::string file, const std::string& given) {
    if (name.empty()) {
      error = "sub-script " + given + ": the name is empty";
      return false;
    }
    if (!names.insert(name).second) {
      error = "sub-script " + given + ": the name " + name + " is given twice";
      return false;
    }
    options.scripts.emplace_back(std::move(name), std::move(file));
    return true;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      return true;
    }
  }
  if (AsksVersion(args)) {
    options.version = true;
    return true;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_ended && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_ended = true;
        continue;
      }
      auto value = [&](std::string& out) {
        if (i + 1 >= args.size()) {
          error = "option " + arg + " needs a value";
          return false;
        }
        out = args[++i];
        return true;
      };
      std::string v;
      if (arg == "-o") {
        if (!value(options.output)) return false;
        if (options.output.empty()) {
          error = "option -o needs a file name";
          return false;
        }
      } else if (arg == "--player") {
        if (!value(options.player)) return false;
      } else if (arg == "--rep") {
        int32_t n = 0;
        if (!value(v)) return false;
        if (!ParseInt32(v, n)) {
          error = "--rep " + v + ": not a whole number from -2147483648 to 2147483647";
          return false;
        }
        options.rep = n;
      } else if (arg == "--rtm") {
        int64_t n = 0;
        if (!value(v)) return false;
        if (!ParseInt64(v, n) || n < 0) {
          error = "--rtm " + v + ": not a whole number of milliseconds from 0 to 9223372036854775807";
          return false;
        }
        options.rtm = n;
      } else if (arg == "--no-stop-key") {
        options.no_stop_key = true;
      } else if (arg == "--no-pause-key") {
        options.no_pause_key = true;
      } else if (arg == "--stop-key" || arg == "--pause-key") {
        std::pair<int32_t, int32_t> key;
        if (!value(v)) return false;
        if (!ParseHotkey(v, key)) {
          error = arg + " " + v + ": wanted VK:FLAGS with VK 1 to 255 and FLAGS 0 to 15";
          return false;
        }
        (arg == "--stop-key" ? options.stop_key : options.pause_key) = key;
      } else if (arg == "--hide-progress") {
        options.hide_progress = true;
      } else if (arg == "--show-when-paused") {
        if (!value(v)) return false;
        if (v != "0" && v != "1") {
          error = "--show-when-paused " + v + ": wanted 0 or 1";
          return false;
        }
        options.show_when_paused = v == "1" ? 1 : 0;
      } else if (arg == "--root-name") {
        if (!value(v)) return false;
        options.root_name = v;
      } else if (arg == "--script") {
        // A sub-script whose name NAME=SCRIPT cannot carry (one that holds '=').
        std::string name, file;
        if (!value(name) || !value(file)) return false;
        if (!AddScript(name, file, "--script " + name + " " + file)) return false;
      } else {
        error = "unknown option " + arg;
        return false;
      }
      continue;
    }
    if (!have_root) {
      options.root = arg;
      have_root = true;
      continue;
    }
    const size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      error = "sub-script " + arg + ": wanted NAME=SCRIPT";
      return false;
    }
    if (!AddScript(arg.substr(0, eq), arg.substr(eq + 1), arg)) return false;
  }
  if (options.output.empty()) {
    error = "missing -o OUT";
    return false;
  }
  if (!have_root) {
    error = "missing ROOT script";
    return false;
  }
  return true;
}

bool IsActionScript(const std::string& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  // The length is tested first, matching DescribeBareScript, which treats a file of only the four
  // magic bytes as invalid.
  if (bytes.size() <= 4 || !loader::HasScriptMagic(data, bytes.size())) return false;
  // Read the way the player reads it, in a session of its own with the messages dropped, so
  // that nothing is left behind: a missing plug-in function is no reason to refuse.
  player::Session session;
  events::EventList list;
  // Only kLoadInvalid refuses the file. Any other result counts as an action script, even one that
  // reports a problem of another kind.
  return loader::LoadScriptData(data, bytes.size(), list) != loader::kLoadInvalid;
}

// Settings that were not given are left out, so the player's defaults apply. Script bytes are
// matched to names by index, so script_bytes must keep the order of options.scripts.
std::string BuildPackage(const PackOptions& options, const std::string& root_bytes,
                         const std::vector<std::string>& script_bytes) {
  format::PackageWriter w;
  if (options.root_name) w.SetRootName(base::Utf8ToUtf16(*options.root_name));
  if (options.no_stop_key) w.SetInt(Tag("NOSK"), 1);
  if (options.no_pause_key) w.SetInt(Tag("NOPK"), 1);
  if (options.stop_key) {
    w.SetInt(Tag("HKSK"), options.stop_key->first);
    w.SetInt(Tag("HKSM"), options.stop_key->second);
  }
  if (options.pause_key) {
    w.SetInt(Tag("HKPK"), options.pause_key->first);
    w.SetInt(Tag("HKPM"), options.pause_key->second);
  }
  if (options.hide_progress) w.SetInt(Tag("NSTS"), 1);
  if (options.show_when_paused) w.SetInt(Tag("SHWP"), *options.show_when_paused);
  // The run time may be as large as a signed 64-bit number, so it needs the wider setter.
  if (options.rtm) w.SetInt64(Tag("RTM"), *options.rtm);
  if (options.rep) w.SetInt(Tag("REP"), *options.rep);
  w.SetRootScript(root_bytes);
  for (size_t i = 0; i < options.scripts.size() && i < script_bytes.size(); ++i)
    w.AddScript(base::Utf8ToUtf16(options.scripts[i].first), script_bytes[i]);
  return w.Build();
}

namespace {

// Whether two paths name the same file: the same file when both exist, else the same path once
// made absolute and normal.
bool SameFile(const std::string& utf8_a, const std::string& utf8_b) {
  namespace fs = std::filesystem;
  // A narrow path would be taken in the ANSI code page on Windows, which loses characters.
#ifdef _WIN32
  const fs::path a(base::Utf8ToUtf16(utf8_a)), b(base::Utf8ToUtf16(utf8_b));
#else
  const fs::path a(utf8_a), b(utf8_b);
#endif
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec) && !ec;
  const fs::path pa = fs::weakly_canonical(a, ec), pb = fs::weakly_canonical(b, ec);
  return !ec && pa == pb;
}

}  // namespace

bool PackPlayer(const PackOptions& options, std::string& error, std::string* warnings) {
  // The output is written over last: were it one of the inputs, the input would be lost.
  std::vector<std::pair<std::string, std::string>> inputs = {{"the player", options.player},
                                                             {"the root script", options.root}};
  for (const auto& [name, path] : options.scripts) inputs.push_back({"the script " + name, path});
  for (const auto& [what, path] : inputs)
    if (SameFile(options.output, path)) {
      error = "the output " + options.output + " is " + what + " " + path + ": give another -o";
      return false;
    }
  std::string stub;
  if (!ReadWholeFile(options.player, stub, error)) return false;
  if (!format::HoldsPlayerSignature(stub)) {
    error = "player " + options.player + " is not a Runvex player program (runvex or runvex-sim)";
    return false;
  }
  if (HidesAppendedPackage(stub)) {
    error = "player " + options.player +
            " already holds a package marker: the package appended to it would not be found";
    return false;
  }
  // What the package holds besides the scripts' bytes: every setting, the root name twice, the
  // script chunks' headers and the sub-scripts' names.
  uint64_t used = 16 * 11 + 8;
  if (options.root_name) used += 2 * TextChunkBytes(*options.root_name);
  for (const auto& [name, path] : options.scripts) used += TextChunkBytes(name) + 8;
  if (used > kMaxPackageBytes) {
    error = "cannot pack the sub-scripts: the package would be larger than 4 GiB";
    return false;
  }
  // A source's play steps must name a script of this package, and its plug-in calls a plug-in
  // beside the player.
  source::CheckOptions checks;
  checks.package_scripts.emplace();
  for (const auto& [name, path] : options.scripts) checks.package_scripts->push_back(base::Utf8ToUtf16(name));
  checks.plugin_modules = PluginModulesIn(base::FolderToOpen(options.output));
  std::string root;
  if (!ReadWholeFile(options.root, root, error, kMaxPackageBytes - used)) return false;
  if (!FromSource(options.root, root, error, warnings, checks)) return false;
  if (root.size() > kMaxPackageBytes - used) {
    error = "cannot pack " + options.root + ": the package would be larger than 4 GiB";
    return false;
  }
  used += root.size();
  if (!IsActionScript(root)) {
    error = "root script " + options.root + " is not an action script";
    return false;
  }
  std::vector<std::string> scripts;
  for (const auto& [name, path] : options.scripts) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes, error, kMaxPackageBytes - used)) return false;
    if (!FromSource(path, bytes, error, warnings, checks)) return false;
    if (bytes.size() > kMaxPackageBytes - used) {
      error = "cannot pack " + path + ": the package would be larger than 4 GiB";
      return false;
    }
    used += bytes.size();
    if (!IsActionScript(bytes)) {
      error = "sub-script " + name + "=" + path + " is not an action script";
      return false;
    }
    scripts.push_back(std::move(bytes));
  }
  return WriteExecutable(options.output, stub, BuildPackage(options, root, scripts), error);
}

std::vector<std::string> PlayerCandidates(const std::string& tool_path, const std::string& program) {
  if (tool_path.empty()) return {};
  const std::filesystem::path folder = std::filesystem::path(tool_path).parent_path();
  return {(folder / program).string(), (folder / RUNVEX_PLAYERS_FROM_TOOLS / program).lexically_normal().string()};
}

int RunPack(const std::vector<std::string>& args, std::string& out, std::string& err,
            const std::string& tool_path) {
  PackOptions options;
  std::string error;
  if (!ParsePackArgs(args, options, error)) {
    err = "runvex-pack: " + error + " (see runvex-pack --help)\n";
    return 2;
  }
  if (options.help) {
    out = PackUsage();
    return 0;
  }
  if (options.version) {
    out = VersionLine("runvex-pack");
    return 0;
  }
  // "sim" is the word for runvex-sim; a file of that name is given as ./sim.
  if (options.player.empty() || options.player == kSimPlayerWord) {
    const std::string program = options.player.empty() ? kX11PlayerProgram : kSimPlayerProgram;
    const std::vector<std::string> candidates = PlayerCandidates(tool_path, program);
    std::error_code ec;
    for (const std::string& candidate : candidates) {
      if (std::filesystem::exists(candidate, ec)) {
        options.player = candidate;
        break;
      }
    }
    if (options.player.empty() || options.player == kSimPlayerWord) {
      err = "runvex-pack: no player program " + program +
            (candidates.empty() ? std::string(" found") : " at " + candidates[0] + " or " + candidates[1]) +
            " (give --player STUB)\n";
      return 2;
    }
  }
  std::string warnings;
  const bool packed = PackPlayer(options, error, &warnings);
  err = warnings;
  if (!packed) {
    err += "runvex-pack: " + error + "\n";
    return 2;
  }
  return 0;
}

}  // namespace runvex::tools
