#include "tools/describe.h"

#include <string>

#include "base/app_message.h"
#include "base/format.h"
#include "base/text.h"
#include "events/walk.h"
#include "expr/secrets.h"
#include "format/package.h"
#include "loader/script_loader.h"
#include "platform/services.h"
#include "player/session.h"

namespace runvex::tools {
namespace {

// Codes that make a terminal act instead of print (C0, DEL, C1: ESC starts a control sequence,
// BEL rings), and the direction controls that reorder what follows them, so that a step could
// otherwise show as something it is not.
bool NeedsCodeEscape(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void AppendLine(std::string& out, std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (std::string_view f : fields) {
    if (!first) out.push_back('\t');
    out.append(f);
    first = false;
  }
  out.push_back('\n');
}

void DescribeSettings(const format::PackageSettings& s, std::string& out) {
  AppendLine(out, {"setting", "ROOT", EscapeField(s.ROOT)});
  const std::pair<const char*, int64_t> numbers[] = {
      {"NOSK", s.NOSK}, {"NOPK", s.NOPK}, {"HKSK", s.HKSK}, {"HKSM", s.HKSM}, {"HKPK", s.HKPK},
      {"HKPM", s.HKPM}, {"NSTS", s.NSTS}, {"SHWP", s.SHWP}, {"RTM", s.RTM},   {"REP", s.REP},
  };
  for (const auto& [tag, value] : numbers) AppendLine(out, {"setting", tag, std::to_string(value)});
}

int DescribeBareScript(const uint8_t* data, size_t length, std::u16string_view path, std::string& out) {
  // Read as a script taken by name would be, so a damaged file shows the same message.
  events::EventList list;
  int result = loader::kLoadInvalid;
  if (length > 4) result = loader::LoadScriptData(data, length, list);
  if (result == loader::kLoadInvalid) base::ShowAppMessage(base::Format(loader::kInvalidFormatMessage, {path}));
  DescribeEvents(list, out);
  return kDescribed;
}

int DescribePlayer(const format::Package& package, std::string& out) {
  DescribeSettings(package.ReadSettings(), out);
  // Without a root script the player ends silently: the settings are all there is to show.
  auto root_bytes = package.RootScript();
  if (!root_bytes) return kDescribed;
  loader::ScriptLoader& loader = loader::ScriptLoader::Current();
  loader.SetPackage(package);
  events::EventList root;
  // As the player does: the result is not tested, a script that cannot be read stays empty.
  loader::LoadScriptData(root_bytes->data, root_bytes->length, root);
  DescribeEvents(root, out);
  loader.on_script_entered = [&out](const events::EventList&, std::u16string_view long_path) {
    AppendLine(out, {"script", EscapeField(long_path)});
  };
  loader.on_script_loaded = [&out](const events::EventList& list, std::u16string_view, bool) {
    DescribeEvents(list, out);
  };
  loader.ResolveSubScripts(root);
  return kDescribed;
}

}  // namespace

std::string EscapeField(std::u16string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::u16string escaped;
  escaped.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'\r': escaped += u"\\r"; break;
      case u'\n': escaped += u"\\n"; break;
      case u'\t': escaped += u"\\t"; break;
      case u'\\': escaped += u"\\\\"; break;
      default:
        if (!NeedsCodeEscape(c)) {
          escaped.push_back(c);
        } else if (c < 0x100) {
          escaped += u"\\x";
          escaped.push_back(kHex[c >> 4]);
          escaped.push_back(kHex[c & 0xF]);
        } else {
          escaped += u"\\u";
          for (int shift = 12; shift >= 0; shift -= 4) escaped.push_back(kHex[(c >> shift) & 0xF]);
        }
    }
  }
  return base::Utf16ToUtf8(escaped);
}

void DescribeEvents(const events::EventList& list, std::string& out) {
  expr::ScopedSecretMask mask;
  for (events::EventWalk walk(list); !walk.done(); walk.Next()) {
    const events::Event& e = *walk.event();
    AppendLine(out, {base::Utf16ToUtf8(events::StepNumberText(walk.path())), std::to_string(e.TYPE),
                     EscapeField(e.Description()), EscapeField(e.NAME), std::to_string(e.DIS)});
  }
}

int DescribeImage(const uint8_t* data, size_t length, std::u16string_view path, std::string& out,
                  std::string& error) {
  // Each description stands alone, read as a fresh player would read it: in a session of its
  // own, so with its own function map (a missing function is reported in every file that calls
  // it) and its own script cache. Without a desktop there are no plug-ins to find; calls of
  // built-in functions bind without the missing-function message.
  player::Session session(player::SessionParts{nullptr, {}, [&out](std::u16string_view text) {
    AppendLine(out, {"message", EscapeField(text)});
  }});
  if (loader::HasScriptMagic(data, length)) return DescribeBareScript(data, length, path, out);
  if (auto start = format::FindPackageStart(data, length))
    return DescribePlayer(format::Package(data + *start, length - *start), out);
  error = "holds neither a player package nor an action script";
  return kNotDescribable;
}

int DescribeFile(const std::string& path, std::string& out, std::string& error) {
  auto image = format::ReadFileImage(path);
  if (!image) {
    const platform::FileStatus status = platform::CurrentFiles().Stat(base::Utf8ToUtf16(path));
    const bool empty = status.kind == platform::FileKind::kRegular && status.size == 0;
    error = empty ? "holds neither a player package nor an action script" : "cannot open the file";
    return kNotDescribable;
  }
  return DescribeImage(image->bytes.data(), image->bytes.size(), base::Utf8ToUtf16(path), out, error);
}

}  // namespace runvex::tools
