#include "tools/script.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "base/paths.h"
#include "base/text.h"
#include "format/chunk.h"
#include "format/package.h"
#include "platform/services.h"
#include "player/session.h"
#include "source/json.h"
#include "source/script_check.h"
#include "source/script_source.h"
#include "expr/functions.h"
#include "tools/function_reference.h"
#include "tools/png_picture.h"
#include "tools/version.h"
#include "tools/describe.h"

namespace runvex::tools {
namespace {

using source::Json;

// Stems are cut to this, so that a stem with a picture's number and extension still makes a
// name every file system takes.
constexpr size_t kMaxStemBytes = 120;

// Pictures and sources are small; anything past this is not one.
constexpr uint64_t kMaxInputBytes = uint64_t(1) << 30;

bool ReadFile(const std::string& path, std::string& bytes, std::string& error) {
  platform::FileError failure;
  if (platform::CurrentFiles().ReadFile(base::Utf8ToUtf16(path), kMaxInputBytes, &bytes, &failure)) return true;
  error = "cannot read " + path + ": " +
          (failure.kind == platform::FileError::Kind::kTooLarge ? std::string("larger than 1 GiB") : failure.text);
  return false;
}

// Paths are the UTF-8 of the arguments and travel to the file system as UTF-16 (std::filesystem
// would take a narrow path in the ANSI code page on Windows, which loses what it cannot hold).
// '/' and '\' both separate, as base/paths.h has it.

std::string FileName(const std::string& path) {
  const size_t slash = base::LastPathSeparator(std::string_view(path));
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name without its extension; a name that starts with its only dot keeps it.
std::string Stem(const std::string& path) {
  const std::string name = FileName(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 || name == ".." ? name : name.substr(0, dot);
}

// `name` in `folder`; in the current folder when that is empty.
std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : base::JoinPath(folder, name);
}

bool IsAbsolute(const std::string& path) {
  return (!path.empty() && base::IsPathSeparator(path[0])) ||
         (path.size() > 2 && path[1] == ':' && base::IsPathSeparator(path[2]));
}

// The files of one decode are written in two passes: every file to a temporary name beside its
// target first, then each renamed into place. A failure in the first pass removes what it
// wrote, and the folders it made, so that nothing of a failed decode is left behind.
class FileSet {
 public:
  ~FileSet() { Discard(); }

  // Makes the folder and those above it; the ones made are removed again by Discard.
  bool MakeFolder(const std::string& folder, std::string& error) {
    if (folder.empty() || Files().Stat(base::Utf8ToUtf16(folder)).kind == platform::FileKind::kDirectory) return true;
    const std::string parent = base::NamedFolder(folder);
    if (!parent.empty() && parent != folder && !MakeFolder(parent, error)) return false;
    platform::FileError failure;
    if (!Files().MakeFolder(base::Utf8ToUtf16(folder), &failure)) {
      error = "cannot make the folder " + folder + ": " + failure.text;
      return false;
    }
    made_.push_back(folder);
    return true;
  }

  bool Stage(const std::string& path, std::string_view bytes, std::string& error) {
    // Refused here, before anything is renamed, rather than when the rename finds it.
    if (FileName(path).size() > 255) {
      error = "cannot write " + path + ": " + std::strerror(ENAMETOOLONG);
      return false;
    }
    const platform::FileKind kind = Files().Stat(base::Utf8ToUtf16(path)).kind;
    if (kind != platform::FileKind::kNone && kind != platform::FileKind::kRegular) {
      error = "cannot write " + path + ": it is there and not a file";
      return false;
    }
    const std::string folder = base::NamedFolder(path);
    std::u16string temp;
    platform::FileError failure;
    if (!platform::WriteFreshFileIn(Files(), base::Utf8ToUtf16(folder.empty() ? std::string(".") : folder), bytes,
                                    &temp, &failure)) {
      error = "cannot write " + path + ": " + failure.text;
      return false;
    }
    staged_.push_back({temp, path});
    return true;
  }

  bool Commit(std::string& error) {
    for (size_t i = 0; i < staged_.size(); ++i) {
      platform::FileError failure;
      if (!Files().RenameFile(staged_[i].first, base::Utf8ToUtf16(staged_[i].second), &failure)) {
        error = "cannot write " + staged_[i].second + ": " + failure.text;
        staged_.erase(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(i));
        return false;
      }
    }
    staged_.clear();
    made_.clear();
    return true;
  }

 private:
  static platform::Files& Files() { return platform::CurrentFiles(); }

  void Discard() {
    for (const auto& s : staged_) Files().DeleteFile(s.first, nullptr);
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) Files().RemoveFolder(base::Utf8ToUtf16(*it));
    staged_.clear();
    made_.clear();
  }

  std::vector<std::pair<std::u16string, std::string>> staged_;  // temporary name, target
  std::vector<std::string> made_;
};

// Writes one file through a temporary name renamed into place.
bool WriteFile(const std::string& path, std::string_view bytes, std::string& error) {
  FileSet set;
  return set.Stage(path, bytes, error) && set.Commit(error);
}

// Application messages shown while scripts are read, kept as warning lines.
player::SessionParts Warnings(std::string& warnings) {
  player::SessionParts parts;
  parts.messages = [&warnings](std::u16string_view text) {
    // A message's own line breaks become blanks; the rest may come from a package and is
    // escaped as runvex-describe escapes it, so that no control code reaches the terminal.
    std::u16string line(text);
    for (char16_t& c : line)
      if (c == u'\r' || c == u'\n') c = u' ';
    warnings += "warning: " + EscapeField(line) + "\n";
  };
  return parts;
}

// A finished file that waits in memory until all conversions have succeeded.
struct Output {
  std::string path;
  std::string bytes;
};

// The source of one script and its pictures, as files in `folder` (empty: the document alone).
bool DecodeInto(const std::string& bytes, const std::string& folder, const std::string& stem,
                std::vector<Output>& files, std::string& document, std::string& error) {
  std::vector<source::PictureFile> pictures;
  if (!source::DecodeScript(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), stem, document, pictures,
                            error)) {
    error = EscapeField(base::Utf8ToUtf16(error));  // it may quote the script's texts
    return false;
  }
  for (auto& p : pictures)
    files.push_back({Join(folder, p.name), std::string(p.bytes.begin(), p.bytes.end())});
  return true;
}

// A file stem from a package name: its last path part without the extension, in characters that
// every file system takes, not starting with '-' (it would read as an option), cut to a length
// that leaves room for what follows it, and different from those already used, and from
// "package", without regard to case: a Windows or macOS volume holds one file for Orders and
// orders.
std::string StemFor(const std::u16string& name, std::set<std::string>& used) {
  std::string base = FileName(base::Utf16ToUtf8(name));
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  for (char& c : base)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      c = '_';
  if (base.size() > kMaxStemBytes) base.resize(kMaxStemBytes);
  if (!base.empty() && base[0] == '-') base[0] = '_';
  if (base.empty()) base = "script";
  auto folded = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  std::string stem = base;
  for (int n = 2; folded(stem) == "package" || used.count(folded(stem)); ++n) stem = base + "-" + std::to_string(n);
  used.insert(folded(stem));
  return stem;
}

int Decode(const std::string& input, const std::string& output, std::string& out, std::string& err) {
  std::string bytes, error, warnings;
  if (!ReadFile(input, bytes, error)) {
    err = "runvex-script: " + error + "\n";
    return 2;
  }
  std::vector<Output> files;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto start = format::FindPackageStart(data, bytes.size());
  {
    player::Session session(Warnings(warnings));
    if (!start) {
      const std::string stem = Stem(output.empty() ? input : output);
      const std::string folder = output.empty() ? "." : base::NamedFolder(output);
      std::string document;
      if (!DecodeInto(bytes, folder, stem, files, document, error)) {
        err = warnings + "runvex-script: " + input + ": " + error + "\n";
        return 2;
      }
      if (output.empty() && !files.empty()) {
        err = warnings + "runvex-script: " + input + " holds pictures: give -o OUT to write them beside the source\n";
        return 2;
      }
      if (output.empty())
        out = document;
      else
        files.push_back({output, document});
    } else {
      if (output.empty()) {
        err = "runvex-script: " + input + " is a player: give -o FOLDER for its scripts\n";
        return 2;
      }
      const format::Package package(data + *start, bytes.size() - *start);
      const format::PackageSettings s = package.ReadSettings();
      std::set<std::string> used;
      Json pack = Json::Array();
      Json scripts = Json::Array();
      auto add = [&](const std::u16string& name, const format::Body& body, bool root) {
        const std::string stem = StemFor(root && name.empty() ? u"root" : name, used);
        std::string document;
        if (!DecodeInto(std::string(reinterpret_cast<const char*>(body.data), body.length), output, stem, files,
                        document, error)) {
          error = (root ? std::string("the root script") : "the script " + EscapeField(name)) + ": " + error;
          return false;
        }
        files.push_back({Join(output, stem + ".json"), document});
        if (root) {
          pack.Push(Json::String(base::Utf8ToUtf16(stem + ".json")));
        } else if (name[0] == u'-' || name.find(u'=') != std::u16string::npos) {
          // NAME=SCRIPT cannot say it: the name and its file as the two values of --script.
          pack.Push(Json::String(u"--script"));
          pack.Push(Json::String(name));
          pack.Push(Json::String(base::Utf8ToUtf16(stem + ".json")));
        } else {
          pack.Push(Json::String(name + u"=" + base::Utf8ToUtf16(stem + ".json")));
          Json entry = Json::Object();
          entry.Add(u"name", Json::String(name));
          entry.Add(u"source", Json::String(base::Utf8ToUtf16(stem + ".json")));
          scripts.Push(std::move(entry));
        }
        return true;
      };
      auto root = package.RootScript();
      if (!root) {
        err = "runvex-script: " + input + ": the package holds no root script\n";
        return 2;
      }
      Json options = Json::Array();
      auto option = [&](const char16_t* name, std::u16string value = {}) {
        options.Push(Json::String(name));
        if (!value.empty()) options.Push(Json::String(std::move(value)));
      };
      auto num = [](int64_t v) { return base::Utf8ToUtf16(std::to_string(v)); };
      if (s.REP != 1) option(u"--rep", num(s.REP));
      if (s.RTM != 0) option(u"--rtm", num(s.RTM));
      if (s.NOSK) option(u"--no-stop-key");
      if (s.NOPK) option(u"--no-pause-key");
      if (s.HKSK != 113 || s.HKSM != 1) option(u"--stop-key", num(s.HKSK) + u":" + num(s.HKSM));
      if (s.HKPK != 80 || s.HKPM != 2) option(u"--pause-key", num(s.HKPK) + u":" + num(s.HKPM));
      if (s.NSTS) option(u"--hide-progress");
      if (s.SHWP != 1) option(u"--show-when-paused", num(s.SHWP));
      if (!s.ROOT.empty()) option(u"--root-name", s.ROOT);
      if (!add(s.ROOT, *root, true)) {
        err = warnings + "runvex-script: " + input + ": " + error + "\n";
        return 2;
      }
      for (uint32_t i = 1; i <= 0x00FFFFFFu; ++i) {
        const std::u16string name = format::GetString(package.data(), package.length(), format::kEventTagBase + i);
        if (name.empty()) break;
        auto body = package.FindPackagedScript(name);
        if (!body) continue;
        if (!add(name, *body, false)) {
          err = warnings + "runvex-script: " + input + ": " + error + "\n";
          return 2;
        }
      }
      Json settings = Json::Object();
      settings.Add(u"REP", Json::Int(s.REP));
      settings.Add(u"RTM", Json::Int(s.RTM));
      settings.Add(u"NOSK", Json::Int(s.NOSK));
      settings.Add(u"NOPK", Json::Int(s.NOPK));
      settings.Add(u"HKSK", Json::Int(s.HKSK));
      settings.Add(u"HKSM", Json::Int(s.HKSM));
      settings.Add(u"HKPK", Json::Int(s.HKPK));
      settings.Add(u"HKPM", Json::Int(s.HKPM));
      settings.Add(u"NSTS", Json::Int(s.NSTS));
      settings.Add(u"SHWP", Json::Int(s.SHWP));
      settings.Add(u"ROOT", Json::String(s.ROOT));
      Json doc = Json::Object();
      doc.Add(u"settings", std::move(settings));
      doc.Add(u"root", pack.items.front());
      doc.Add(u"scripts", std::move(scripts));
      for (Json& arg : pack.items) options.Push(std::move(arg));
      doc.Add(u"pack", std::move(options));
      files.push_back({Join(output, "package.json"), source::WriteJson(doc)});
    }
  }
  // Two outputs that a file system without case would make one are a fault of the names made
  // above; refused rather than one lost.
  std::set<std::string> names;
  for (const Output& f : files) {
    std::string folded = f.path;
    for (char& c : folded)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!names.insert(folded).second) {
      err = warnings + "runvex-script: two outputs would be one file: " + f.path + "\n";
      return 2;
    }
  }
  FileSet set;
  const std::string folder = start ? output : base::NamedFolder(output);
  bool ok = set.MakeFolder(folder, error);
  for (size_t i = 0; ok && i < files.size(); ++i) ok = set.Stage(files[i].path, files[i].bytes, error);
  if (!ok || !set.Commit(error)) {
    err = warnings + "runvex-script: " + error + "\n";
    return 2;
  }
  err = warnings;
  return 0;
}


int Encode(const std::string& input, const std::string& output, std::string& err) {
  std::string document, error, script, warnings;
  source::CheckOptions checks;
  checks.plugin_modules = PluginModulesIn(base::FolderToOpen(output));
  if (!ReadFile(input, document, error) || !EncodeSourceFile(input, document, script, error, warnings, checks) ||
      !WriteFile(output, script, error)) {
    err = warnings + "runvex-script: " + error + "\n";
    return 2;
  }
  err = warnings;
  return 0;
}

// Each source through the encoder and the author's checks; the package is the one these
// sources would make when NAME=SOURCE arguments are given.
int Check(const std::vector<std::string>& files, std::string& out, std::string& err) {
  std::vector<std::string> paths{files[0]};
  source::CheckOptions checks;
  checks.plugin_modules = PluginModulesIn(base::FolderToOpen(files[0]));
  if (files.size() > 1) checks.package_scripts.emplace();
  for (size_t i = 1; i < files.size(); ++i) {
    const size_t eq = files[i].find('=');
    if (eq == std::string::npos || eq == 0) {
      err = "runvex-script: check takes NAME=SOURCE after the root, not " + files[i] + " (see runvex-script --help)\n";
      return 2;
    }
    checks.package_scripts->push_back(base::Utf8ToUtf16(files[i].substr(0, eq)));
    paths.push_back(files[i].substr(eq + 1));
  }
  bool failed = false;
  for (const std::string& path : paths) {
    std::string document, error, script, warnings;
    if (!ReadFile(path, document, error)) {
      err += "runvex-script: " + error + "\n";
      failed = true;
      continue;
    }
    if (!source::LooksLikeSource(document)) {
      err += "runvex-script: " + path + " is not a source document (a binary script is checked when it is decoded)\n";
      failed = true;
      continue;
    }
    const bool ok = EncodeSourceFile(path, document, script, error, warnings, checks);
    err += warnings;
    if (!ok) {
      err += "runvex-script: " + error + "\n";
      failed = true;
    }
  }
  if (!failed) out = "runvex-script: no mistakes found" + std::string(err.empty() ? "" : " (see the warnings)") + "\n";
  return failed ? 2 : 0;
}

}  // namespace

std::vector<std::u16string> PluginModulesIn(const std::string& folder) {
  std::vector<std::u16string> modules;
  const std::u16string plugins = base::Utf8ToUtf16(Join(folder, "PLUGIN"));
  std::vector<platform::FolderEntry> entries;
  if (!platform::CurrentFiles().ListFolder(plugins, &entries)) return modules;
  for (const platform::FolderEntry& entry : entries) {
    const std::u16string& name = entry.name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, u".plx") == 0)
      modules.push_back(expr::PluginModuleName(base::JoinPath(plugins, name)));
  }
  return modules;
}

std::string ScriptUsage() {
  return "usage: runvex-script decode FILE [-o OUT]\n"
         "       runvex-script encode SOURCE -o FILE\n"
         "       runvex-script schema\n"
         "       runvex-script check SOURCE [NAME=SOURCE ...]\n"
         "       runvex-script functions [NAME]\n"
         "       runvex-script --help | --version\n"
         "\n"
         "decode  writes the action script FILE as source: to OUT, or to standard output when it\n"
         "        holds no pictures; pictures go beside OUT as BMP files. When FILE is a player,\n"
         "        OUT is a folder that receives every packaged script as source and package.json\n"
         "        with the package's settings and the runvex-pack arguments that pack it again.\n"
         "encode  writes the binary action script of the source file SOURCE to FILE.\n"
         "schema  prints a JSON Schema of the source form, for editors.\n"
         "check   reads the source SOURCE as encode does and reports, with file, line and column,\n"
         "        what would make the player do something else than the script says (errors) or\n"
         "        only show a message (warnings). With NAME=SOURCE arguments, as runvex-pack takes\n"
         "        them, those are checked too and play steps must name one of the NAMEs. Plug-ins\n"
         "        are looked for in the PLUGIN folder beside SOURCE. encode and runvex-pack run the\n"
         "        same checks (plug-ins beside their output): an error writes nothing.\n"
         "functions  prints the reference of the built-in functions (docs/functions.md), or the\n"
         "        entry of the function NAME.\n"
         "\n"
         "  -o OUT     where decode and encode write\n"
         "  --help     this text\n"
         "  --version  the version\n"
         "\n"
         "On a mistake nothing is written, and the one line on standard error names the file, the\n"
         "line, the column and the field; the exit status is then 2.\n";
}

bool EncodeSourceFile(const std::string& path, const std::string& document, std::string& script,
                      std::string& error, std::string& warnings, const source::CheckOptions& checks,
                      const std::string& tool) {
  const std::string folder = base::NamedFolder(path);
  source::PictureReader pictures = [&folder](const std::u16string& name, std::vector<uint8_t>& bytes,
                                             std::string& why) {
    const std::string file = base::Utf16ToUtf8(name);
    std::string content;
    if (!ReadFile(IsAbsolute(file) ? file : Join(folder, file), content, why)) return false;
    bytes.assign(content.begin(), content.end());
    // A PNG (a screenshot) is stored as the BMP the player reads.
    if (IsPng(bytes)) {
      std::vector<uint8_t> bmp;
      if (!PngToBmp(bytes, bmp, why)) return false;
      bytes = std::move(bmp);
    }
    return true;
  };
  std::string messages;
  player::Session session(Warnings(messages));
  if (!source::EncodeScript(document, path, pictures, script, error)) {
    warnings += messages;
    return false;
  }
  // The checks name every call of a missing function with its place: the message the binding
  // showed for it says less.
  const std::string missing = "warning: " + base::Utf16ToUtf8(expr::kMissingFunctionMessage.substr(0, 22));
  for (size_t at = 0; at < messages.size();) {
    const size_t end = messages.find('\n', at);
    const std::string line = messages.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    if (line.compare(0, missing.size(), missing) != 0) warnings += line;
    at = end == std::string::npos ? messages.size() : end + 1;
  }
  std::string errors;
  for (const source::CheckFinding& f : source::CheckScriptSource(document, path, checks)) {
    if (f.error)
      errors += (errors.empty() ? "" : "\n" + tool + ": ") + f.text;
    else
      warnings += "warning: " + f.text + "\n";
  }
  if (!errors.empty()) {
    error = errors;
    script.clear();
    return false;
  }
  return true;
}

int RunScript(const std::vector<std::string>& args, std::string& out, std::string& err) {
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      out = ScriptUsage();
      return 0;
    }
  if (AsksVersion(args)) {
    out = VersionLine("runvex-script");
    return 0;
  }
  std::vector<std::string> plain;
  std::string output;
  bool have_output = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        err = "runvex-script: option -o needs a file name (see runvex-script --help)\n";
        return 2;
      }
      output = args[++i];
      have_output = true;
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      err = "runvex-script: unknown option " + args[i] + " (see runvex-script --help)\n";
      return 2;
    } else {
      plain.push_back(args[i]);
    }
  }
  const std::string command = plain.empty() ? "" : plain[0];
  if (command == "schema" && plain.size() == 1 && !have_output) {
    out = source::SourceSchema();
    return 0;
  }
  if (command == "decode" && plain.size() == 2) return Decode(plain[1], output, out, err);
  if (command == "check" && plain.size() >= 2 && !have_output)
    return Check(std::vector<std::string>(plain.begin() + 1, plain.end()), out, err);
  if (command == "functions" && plain.size() <= 2 && !have_output) {
    if (plain.size() == 1) {
      out = FunctionReference();
      return 0;
    }
    if (auto entry = FunctionReferenceEntry(plain[1])) {
      out = *entry;
      return 0;
    }
    err = "runvex-script: no built-in function " + plain[1] + " (runvex-script functions lists them)\n";
    return 2;
  }
  if (command == "encode" && plain.size() == 2) {
    if (!have_output) {
      err = "runvex-script: encode needs -o FILE (see runvex-script --help)\n";
      return 2;
    }
    return Encode(plain[1], output, err);
  }
  err = "runvex-script: " + std::string(command.empty() ? "no command" : "wrong use of " + command) +
        " (see runvex-script --help)\n";
  return 2;
}

}  // namespace runvex::tools
