#include "tools/pack.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <system_error>

#include "base/text.h"
#include "events/event.h"
#include "format/chunk.h"
#include "format/package.h"
#include "loader/script_loader.h"
#include "player/session.h"
#include "source/script_source.h"
#include "tools/script.h"

namespace runvex::tools {
namespace {

using format::Tag;

bool ParseInt64(const std::string& text, int64_t& value) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  auto [end, ec] = std::from_chars(first, last, value, 10);
  return ec == std::errc() && end == last;
}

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
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  int32_t vk = 0, flags = 0;
  if (!ParseInt32(text.substr(0, colon), vk) || !ParseInt32(text.substr(colon + 1), flags)) return false;
  if (vk < 1 || vk > 255 || flags < 0 || flags > 15) return false;
  key = {vk, flags};
  return true;
}

std::string ErrnoText(int err) { return err ? std::strerror(err) : "input/output error"; }

// Reads a regular file of at most `max_bytes` bytes; a larger one is refused before it is read,
// and so is anything but a regular file (a FIFO would hold the reader for ever).
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error,
                   uint64_t max_bytes = std::numeric_limits<uint64_t>::max()) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) {
    error = "cannot read " + path + ": " +
            (ec ? ec.message() : std::make_error_code(std::errc::no_such_file_or_directory).message());
    return false;
  }
  if (!fs::is_regular_file(status)) {
    error = "cannot read " + path + ": not a regular file";
    return false;
  }
  const uintmax_t size = fs::file_size(path, ec);
  if (!ec && size > max_bytes) {
    error = "cannot pack " + path + ": the package would be larger than 4 GiB";
    return false;
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path + ": " + ErrnoText(errno);
    return false;
  }
  bytes.clear();
  char buffer[1 << 16];
  while (in) {
    in.read(buffer, sizeof buffer);
    bytes.append(buffer, static_cast<size_t>(in.gcount()));
    if (bytes.size() > max_bytes) {  // it grew while being read
      error = "cannot pack " + path + ": the package would be larger than 4 GiB";
      return false;
    }
  }
  if (in.bad()) {
    error = "cannot read " + path + ": " + ErrnoText(errno);
    return false;
  }
  return true;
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
  namespace fs = std::filesystem;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  // A fresh name, made by this program alone: "x" refuses a file that exists already.
  std::random_device random;
  std::string temp;
  std::FILE* file = nullptr;
  int err = 0;
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    // As short for every output, so that an output whose name fits has a temporary name
    // that fits too.
    temp = folder + "/.rvtmp-" + suffix;
    errno = 0;
    file = std::fopen(temp.c_str(), "wbx");
    err = errno;
    if (!file && err != EEXIST) break;
  }
  if (!file) {
    error = "cannot write " + path + ": " + ErrnoText(err);
    return false;
  }
  errno = 0;
  bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size() &&
            std::fwrite(tail.data(), 1, tail.size(), file) == tail.size() && std::fflush(file) == 0;
  err = errno;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    err = errno;
  }
  std::error_code ec;
  if (ok) {
    fs::permissions(temp, fs::perms(0755), ec);
    if (!ec) fs::rename(temp, path, ec);
    if (ec) {
      ok = false;
      err = ec.value();
    }
  }
  if (!ok) {
    fs::remove(temp, ec);
    error = "cannot write " + path + ": " + ErrnoText(err);
  }
  return ok;
}

// A source file becomes the binary script it stands for; binary scripts stay as they are.
bool FromSource(const std::string& path, std::string& bytes, std::string& error, std::string* warnings) {
  if (!source::LooksLikeSource(bytes)) return true;
  std::string script, notes;
  const bool ok = EncodeSourceFile(path, bytes, script, error, notes);
  if (warnings) *warnings += notes;
  if (ok) bytes = std::move(script);
  return ok;
}

}  // namespace

std::string PackUsage() {
  return "usage: runvex-pack -o OUT --player STUB [--rep N] [--rtm MS] [--no-stop-key]\n"
         "                   [--no-pause-key] [--stop-key VK:FLAGS] [--pause-key VK:FLAGS]\n"
         "                   [--hide-progress] [--show-when-paused 0|1] [--root-name NAME]\n"
         "                   [--script NAME SCRIPT ...] ROOT [NAME=SCRIPT ...]\n"
         "\n"
         "Makes the player OUT: the program STUB followed by a package holding the action script\n"
         "ROOT and every sub-script NAME (the path by which play steps refer to it) read from the\n"
         "file SCRIPT. A script file is a binary action script or its source form (see\n"
         "runvex-script), whose pictures are named relative to it. Only the settings given are\n"
         "written; the player uses its defaults for the rest.\n"
         "\n"
         "  -o OUT                  the player to write (made executable)\n"
         "  --player STUB           the player program the package is appended to\n"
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
         "  --help                  this text\n";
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
  if (options.player.empty()) {
    error = "missing --player STUB";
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
  if (bytes.size() <= 4 || !loader::HasScriptMagic(data, bytes.size())) return false;
  // Read the way the player reads it, in a session of its own with the messages dropped, so
  // that nothing is left behind: a missing plug-in function is no reason to refuse.
  player::Session session;
  events::EventList list;
  return loader::LoadScriptData(data, bytes.size(), list) != loader::kLoadInvalid;
}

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
  if (options.rtm) w.SetInt64(Tag("RTM"), *options.rtm);
  if (options.rep) w.SetInt(Tag("REP"), *options.rep);
  w.SetRootScript(root_bytes);
  for (size_t i = 0; i < options.scripts.size() && i < script_bytes.size(); ++i)
    w.AddScript(base::Utf8ToUtf16(options.scripts[i].first), script_bytes[i]);
  return w.Build();
}

bool PackPlayer(const PackOptions& options, std::string& error, std::string* warnings) {
  std::string stub;
  if (!ReadWholeFile(options.player, stub, error)) return false;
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
  std::string root;
  if (!ReadWholeFile(options.root, root, error, kMaxPackageBytes - used)) return false;
  if (!FromSource(options.root, root, error, warnings)) return false;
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
    if (!FromSource(path, bytes, error, warnings)) return false;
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

int RunPack(const std::vector<std::string>& args, std::string& out, std::string& err) {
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
