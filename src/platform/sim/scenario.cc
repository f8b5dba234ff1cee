// The scenario file: a JSON object whose keys are all optional. Every value is checked for its
// type and range before it is used, so a damaged scenario is reported, never half-applied.
#include "platform/sim/scenario.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/paths.h"
#include "base/picture.h"
#include "base/text.h"

namespace runvex::platform::sim {
namespace {

using nlohmann::json;

// Screens beyond this are not desktops but mistakes; the limit keeps the framebuffer bounded.
constexpr int64_t kMaxScreenSide = 16384;
// Calendar start times beyond +-2^53 s would overflow once virtual seconds are added.
constexpr int64_t kMaxStartTime = int64_t(1) << 53;
// Scenario and picture files are read whole; larger ones are refused.
constexpr std::streamoff kMaxFileBytes = std::streamoff(256) << 20;

// Loads the whole file in binary mode, so no line ends are translated. It returns false when the
// file cannot be opened, has no usable size, is over kMaxFileBytes or comes up short. After false
// the content of *out must not be used, because it may already have been resized and partly
// filled.
bool ReadWholeFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The size comes from seeking to the end and asking for the position; tellg gives -1 when the
  // stream has failed, hence the test for a negative size. The check stands before resize, so an
  // oversized file never causes an allocation of its size.
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxFileBytes) return false;
  in.seekg(0, std::ios::beg);
  out->resize(size_t(size));
  // An empty file skips the read and succeeds with an empty string. For others, a read that ends
  // early sets the stream's fail bit, which turns the result below into false.
  if (size > 0) in.read(out->data(), size);
  return bool(in);
}


// Turns one scenario text into a Scenario. Run parses the JSON and calls one reader per top-level
// key; the readers find members with Member and check them with the small typed helpers. All of
// them follow one contract: true means the value was stored or the key was absent and the default
// stays, false means the reason has already gone to *error_ through Fail.
class Parser {
 public:
  Parser(std::string base_dir, std::string* error) : base_dir_(std::move(base_dir)), error_(error) {}

  std::optional<Scenario> Run(const std::string& text) {
    // With exceptions turned off a syntax error gives a discarded value, which has to be tested
    // before anything else is asked of root.
    json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) return Fail("", "is not valid JSON");
    if (!root.is_object()) return Fail("", "must be an object");
    Scenario s;
    // The chain stops at the first reader that returns false, so *error_ holds the reason for the
    // first problem only. s is local and is dropped on failure, so what earlier readers stored
    // never reaches the caller. ReadFileFolder must stay ahead of ReadFiles, or the folder's files
    // would replace the texts given in the scenario.
    if (!ReadScreen(root, &s) || !ReadWorkArea(root, &s) || !ReadCursor(root, &s) ||
        !Bool(root, "swapped_buttons", "swapped_buttons", &s.swapped_buttons) ||
        !ReadStartTime(root, &s) || !ReadPictures(root, &s) || !ReadWindows(root, &s) ||
        !ReadHotkeys(root, &s) || !ReadTakenHotkeys(root, &s) ||
        !Text(root, "clipboard", "clipboard", &s.clipboard) || !ReadAnswers(root, &s) ||
        !ReadFileFolder(root, &s) || !ReadFiles(root, &s)) {
      return std::nullopt;
    }
    return s;
  }

 private:
  // Builds the message and returns nullopt so that Run can return the call directly. An empty
  // `where` stands for the whole document: "scenario must be an object", against "scenario:
  // screen.width is out of range" for a single value.
  std::nullopt_t Fail(const std::string& where, const std::string& what) {
    if (error_) *error_ = where.empty() ? "scenario " + what : "scenario: " + where + " " + what;
    return std::nullopt;
  }
  // The same for the readers, which return bool.
  bool FailB(const std::string& where, const std::string& what) {
    Fail(where, what);
    return false;
  }

  // Gives null only for an absent key. A key set to JSON null is present, so it goes on to the
  // type check and is refused there. The pointer points into the parsed tree and is good only
  // while that tree lives.
  static const json* Member(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
  }

  // Accepts integers in lo..hi, both ends included. Numbers written with a fraction, such as 1.5
  // or 1.0, are floating point to the JSON library and are refused. *out is written before the
  // last range test, so it counts only when the result is true.
  bool Int64(const json& v, const std::string& where, int64_t lo, int64_t hi, int64_t* out) {
    if (!v.is_number_integer()) return FailB(where, "must be an integer");
    // The library keeps non-negative literals as unsigned 64-bit. They are compared as unsigned
    // first, because 18446744073709551615 cast straight to int64_t would become -1 and could pass
    // as in range.
    if (v.is_number_unsigned()) {
      uint64_t u = v.get<uint64_t>();
      if (u > uint64_t(std::numeric_limits<int64_t>::max()) || int64_t(u) > hi) {
        return FailB(where, "is out of range");
      }
      *out = int64_t(u);
    } else {
      *out = v.get<int64_t>();
    }
    if (*out < lo || *out > hi) return FailB(where, "is out of range");
    return true;
  }
  // Reads through a 64-bit value, so the narrowing happens only after the range is known to fit;
  // *out is untouched on failure.
  bool Int32(const json& v, const std::string& where, int32_t* out) {
    int64_t w;
    if (!Int64(v, where, INT32_MIN, INT32_MAX, &w)) return false;
    *out = int32_t(w);
    return true;
  }
  // Optional member readers: absent keeps the default.
  bool OptInt32(const json& obj, const char* key, const std::string& where, int32_t* out) {
    const json* v = Member(obj, key);
    return !v || Int32(*v, where, out);
  }
  // Allows the full signed 64-bit range, negative times included; only a wrong type or an unsigned
  // value above INT64_MAX is refused.
  bool OptMs(const json& obj, const char* key, const std::string& where, int64_t* out) {
    const json* v = Member(obj, key);
    return !v || Int64(*v, where, INT64_MIN, INT64_MAX, out);
  }
  // Only the JSON literals true and false count; 0 and 1 are numbers and are refused.
  bool Bool(const json& obj, const char* key, const std::string& where, bool* out) {
    const json* v = Member(obj, key);
    if (!v) return true;
    if (!v->is_boolean()) return FailB(where, "must be true or false");
    *out = v->get<bool>();
    return true;
  }
  // The JSON parser has already refused malformed UTF-8, so the conversion gets well-formed text.
  // get_ref reads the string in place instead of copying it first.
  bool Text(const json& obj, const char* key, const std::string& where, std::u16string* out) {
    const json* v = Member(obj, key);
    if (!v) return true;
    if (!v->is_string()) return FailB(where, "must be a text");
    *out = base::Utf8ToUtf16(v->get_ref<const std::string&>());
    return true;
  }
  // Needs exactly n integers, and `out` must have room for n. Elements ahead of a bad one are
  // already written when it fails, so callers pass a local array and store the result only on
  // true. The message names the element, for example "cursor[0]".
  bool IntArray(const json& v, const std::string& where, size_t n, int32_t* out) {
    if (!v.is_array() || v.size() != n) {
      return FailB(where, "must be an array of " + std::to_string(n) + " integers");
    }
    for (size_t i = 0; i < n; ++i) {
      if (!Int32(v[i], where + "[" + std::to_string(i) + "]", &out[i])) return false;
    }
    return true;
  }
  // Leaves *out without a value when the key is absent, so "not given" stays distinct from a
  // rectangle of zeros.
  bool OptRect(const json& obj, const char* key, const std::string& where,
               std::optional<Rect>* out) {
    const json* v = Member(obj, key);
    if (!v) return true;
    int32_t r[4];
    if (!IntArray(*v, where, 4, r)) return false;
    *out = Rect{r[0], r[1], r[2], r[3]};
    return true;
  }
  // True has two meanings here: *out points to the array, or is null because the key is absent.
  // Callers must test for null before they use the list.
  bool ArrayOf(const json& obj, const char* key, const json** out) {
    *out = Member(obj, key);
    if (*out && !(*out)->is_array()) return FailB(key, "must be an array");
    return true;
  }

  bool ReadScreen(const json& root, Scenario* s) {
    const json* screen = Member(root, "screen");
    if (!screen) return true;
    if (!screen->is_object()) return FailB("screen", "must be an object");
    // The locals start from the defaults, so a screen object with only a width keeps the default
    // height and depth.
    int64_t w = s->width, h = s->height, bpp = s->bpp;
    if (const json* v = Member(*screen, "width"); v && !Int64(*v, "screen.width", 1, kMaxScreenSide, &w)) return false;
    if (const json* v = Member(*screen, "height"); v && !Int64(*v, "screen.height", 1, kMaxScreenSide, &h)) return false;
    if (const json* v = Member(*screen, "bpp")) {
      // The range test comes first, then the exact list: 24 lies within 0..64 but is refused by
      // the next line.
      if (!Int64(*v, "screen.bpp", 0, 64, &bpp)) return false;
      if (bpp != 8 && bpp != 16 && bpp != 32) return FailB("screen.bpp", "must be 8, 16 or 32");
    }
    s->width = int32_t(w);
    s->height = int32_t(h);
    s->bpp = int32_t(bpp);
    if (const json* v = Member(*screen, "fill")) {
      if (!v->is_string()) return FailB("screen.fill", "must be a text");
      const std::string& f = v->get_ref<const std::string&>();
      uint32_t rgb = 0;
      // Exactly '#' and six hex digits. The loop stops at the first bad character, so a wrong
      // length never reaches the indexing.
      bool ok = f.size() == 7 && f[0] == '#';
      for (size_t i = 1; ok && i < 7; ++i) {
        char c = f[i];
        int d = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        ok = d >= 0;
        // Each digit shifts the value by four bits: "#10a0Ff" goes 0x1, 0x10, 0x10A and ends as
        // 0x10A0FF. For a bad digit d is -1 and the result is meaningless, but ok is already
        // false, so it is never stored.
        rgb = rgb * 16 + uint32_t(d);
      }
      if (!ok) return FailB("screen.fill", "must be a colour \"#RRGGBB\"");
      s->fill = rgb;
    }
    return true;
  }

  bool ReadWorkArea(const json& root, Scenario* s) {
    return OptRect(root, "work_area", "work_area", &s->work_area);
  }

  // The point is not compared with the screen size; only the count and type of the numbers are
  // checked.
  bool ReadCursor(const json& root, Scenario* s) {
    const json* v = Member(root, "cursor");
    if (!v) return true;
    int32_t p[2];
    if (!IntArray(*v, "cursor", 2, p)) return false;
    s->cursor = Point{p[0], p[1]};
    return true;
  }

  bool ReadStartTime(const json& root, Scenario* s) {
    const json* v = Member(root, "start_time");
    return !v || Int64(*v, "start_time", -kMaxStartTime, kMaxStartTime, &s->start_time);
  }

  // Joins a relative path to the scenario's folder: "pics/a.bmp" with the folder "/s" becomes
  // "/s/pics/a.bmp". Absolute paths stay as they are, and so does every path when there is no
  // folder, which leaves them relative to the process's current folder.
  std::string ResolvePath(const std::string& p) const {
    if (p.empty() || p[0] == '/' || base_dir_.empty()) return p;
    return base_dir_ + "/" + p;
  }

  // Every regular file under the folder, by its path inside it, read now: the run itself reads
  // nothing of the real system.
  bool ReadFileFolder(const json& root, Scenario* s) {
    const json* v = Member(root, "file_folder");
    if (!v) return true;
    if (!v->is_string()) return FailB("file_folder", "must be a string");
    namespace fs = std::filesystem;
    const fs::path folder(ResolvePath(v->get<std::string>()));
    std::error_code ec;
    // The error_code overload reports a missing path as false instead of throwing, so a missing
    // folder and a plain file give the same message.
    if (!fs::is_directory(folder, ec)) return FailB("file_folder", "is not a folder: " + folder.string());
    // The map is created even if the folder turns out empty, since an empty map differs from no
    // map: without one the run uses the installed file system.
    if (!s->files) s->files.emplace();
    // A failed step sets ec and ends the walk, which would look like a normal end; the test of ec
    // after the loop tells the two apart.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      // A separate code for each entry keeps a failed status query, such as a dangling link, from
      // ending the walk through ec. Such entries and folders are skipped, but a regular file that
      // cannot be read refuses the scenario.
      std::error_code file_ec;
      if (!it->is_regular_file(file_ec)) continue;
      std::string bytes;
      if (!ReadWholeFile(it->path().string(), &bytes))
        return FailB("file_folder", "file cannot be read: " + it->path().string());
      (*s->files)[base::Utf8ToUtf16(it->path().lexically_relative(folder).string())] = std::move(bytes);
    }
    if (ec) return FailB("file_folder", "cannot be listed: " + folder.string());
    return true;
  }

  // Texts by path, stored as their UTF-8 bytes; they replace a folder's file of the same path.
  bool ReadFiles(const json& root, Scenario* s) {
    const json* v = Member(root, "files");
    if (!v) return true;
    if (!v->is_object()) return FailB("files", "must be an object");
    // Creates the map only if file_folder has not, since emplace on a filled one would discard the
    // folder's files.
    if (!s->files) s->files.emplace();
    for (const auto& [path, text] : v->items()) {
      if (!text.is_string()) return FailB("files." + path, "must be a string");
      (*s->files)[base::Utf8ToUtf16(path)] = text.get<std::string>();
    }
    return true;
  }

  // Loads and decodes each picture while the scenario is read, so a bad file is found before the
  // run starts. The order of the list is kept because later pictures are drawn over earlier ones.
  bool ReadPictures(const json& root, Scenario* s) {
    const json* list;
    if (!ArrayOf(root, "pictures", &list)) return false;
    if (!list) return true;
    for (size_t i = 0; i < list->size(); ++i) {
      const json& e = (*list)[i];
      std::string where = "pictures[" + std::to_string(i) + "]";
      if (!e.is_object()) return FailB(where, "must be an object");
      Scenario::Picture pic;
      const json* bmp = Member(e, "bmp");
      // `bmp` is the one key an entry must have; position and times fall back to their defaults.
      if (!bmp || !bmp->is_string()) return FailB(where + ".bmp", "must be a file path");
      std::string path = ResolvePath(bmp->get<std::string>());
      std::string bytes;
      if (!ReadWholeFile(path, &bytes)) return FailB(where + ".bmp", "cannot be read: " + path);
      auto bitmap = base::BmpBytesToBitmap(reinterpret_cast<const uint8_t*>(bytes.data()),
                                             bytes.size());
      if (!bitmap || bitmap->empty()) return FailB(where + ".bmp", "is not a BMP picture: " + path);
      pic.width = bitmap->width;
      pic.height = bitmap->height;
      pic.bgra = std::move(bitmap->bgra);
      if (!OptInt32(e, "x", where + ".x", &pic.x) || !OptInt32(e, "y", where + ".y", &pic.y) ||
          !OptMs(e, "from", where + ".from", &pic.from) ||
          !OptMs(e, "until", where + ".until", &pic.until)) {
        return false;
      }
      s->pictures.push_back(std::move(pic));
    }
    return true;
  }

  // Every key of an entry is optional, so {} gives a visible, untitled window that is there from 0
  // on. File order is kept, as it is the Z order.
  bool ReadWindows(const json& root, Scenario* s) {
    const json* list;
    if (!ArrayOf(root, "windows", &list)) return false;
    if (!list) return true;
    for (size_t i = 0; i < list->size(); ++i) {
      const json& e = (*list)[i];
      std::string where = "windows[" + std::to_string(i) + "]";
      if (!e.is_object()) return FailB(where, "must be an object");
      Scenario::Window w;
      if (!Text(e, "title", where + ".title", &w.title) ||
          !Text(e, "class", where + ".class", &w.class_name) ||
          !Bool(e, "visible", where + ".visible", &w.visible) ||
          !Bool(e, "minimized", where + ".minimized", &w.minimized) ||
          !OptMs(e, "from", where + ".from", &w.from) ||
          !OptMs(e, "until", where + ".until", &w.until) ||
          !OptRect(e, "rect", where + ".rect", &w.rect)) {
        return false;
      }
      s->windows.push_back(std::move(w));
    }
    return true;
  }

  bool ReadHotkeys(const json& root, Scenario* s) {
    const json* list;
    if (!ArrayOf(root, "hotkeys", &list)) return false;
    if (!list) return true;
    for (size_t i = 0; i < list->size(); ++i) {
      const json& e = (*list)[i];
      std::string where = "hotkeys[" + std::to_string(i) + "]";
      if (!e.is_object()) return FailB(where, "must be an object");
      Scenario::Hotkey h;
      if (!OptMs(e, "at", where + ".at", &h.at)) return false;
      const json* which = Member(e, "hotkey");
      // The type is tested before the text is compared, and a missing key is an error, so the
      // default of `stop` is never taken silently.
      if (!which || !which->is_string() ||
          (*which != "stop" && *which != "pause")) {
        return FailB(where + ".hotkey", "must be \"stop\" or \"pause\"");
      }
      h.stop = *which == "stop";
      s->hotkeys.push_back(h);
    }
    return true;
  }

  // Each entry must itself be an array of two integers: [[113, 1]] is read, while the flat [113,
  // 1] is refused at its first element.
  bool ReadTakenHotkeys(const json& root, Scenario* s) {
    const json* list;
    if (!ArrayOf(root, "taken_hotkeys", &list)) return false;
    if (!list) return true;
    for (size_t i = 0; i < list->size(); ++i) {
      int32_t pair[2];
      if (!IntArray((*list)[i], "taken_hotkeys[" + std::to_string(i) + "]", 2, pair)) return false;
      s->taken_hotkeys.emplace_back(uint32_t(pair[0]), uint32_t(pair[1]));
    }
    return true;
  }

  bool ReadAnswers(const json& root, Scenario* s) {
    const json* answers = Member(root, "answers");
    if (!answers) return true;
    if (!answers->is_object()) return FailB("answers", "must be an object");
    // One pointer serves the three lists in turn; ArrayOf sets it anew each time, to null if that
    // list is absent.
    const json* list;
    if (!ArrayOf(*answers, "message_box", &list)) return false;
    if (list) {
      for (size_t i = 0; i < list->size(); ++i) {
        int32_t id;
        if (!Int32((*list)[i], "answers.message_box[" + std::to_string(i) + "]", &id)) return false;
        s->message_box_answers.push_back(id);
      }
    }
    if (!ArrayOf(*answers, "input_box", &list)) return false;
    if (list) {
      for (size_t i = 0; i < list->size(); ++i) {
        const json& v = (*list)[i];
        // null and "" are different answers: null is stored as nullopt, Cancel, while "" is an
        // entered text that happens to be empty.
        if (v.is_null()) {
          s->input_box_answers.emplace_back(std::nullopt);
        } else if (v.is_string()) {
          s->input_box_answers.emplace_back(base::Utf8ToUtf16(v.get_ref<const std::string&>()));
        } else {
          return FailB("answers.input_box[" + std::to_string(i) + "]", "must be a text or null");
        }
      }
    }
    if (!ArrayOf(*answers, "shutdown_dialog", &list)) return false;
    if (list) {
      for (size_t i = 0; i < list->size(); ++i) {
        const json& v = (*list)[i];
        if (!v.is_string() || (v != "cancel" && v != "immediate" && v != "wait")) {
          return FailB("answers.shutdown_dialog[" + std::to_string(i) + "]",
                       "must be \"cancel\", \"immediate\" or \"wait\"");
        }
        s->shutdown_dialog_answers.push_back(v.get<std::string>());
      }
    }
    return true;
  }

  std::string base_dir_;
  // Not owned and may be null, in which case the reasons are dropped. It is written only on
  // failure, so after success the caller's string still holds what it held before.
  std::string* error_;
};

}  // namespace

std::optional<Scenario> ParseScenario(const std::string& json_text, std::string* error) {
  try {
    // The empty folder makes ResolvePath return every path unchanged.
    return Parser("", error).Run(json_text);
  } catch (const std::exception& e) {
    // The readers check every type before reading it; this only keeps a library exception from
    // leaving the backend.
    if (error) *error = std::string("scenario cannot be read: ") + e.what();
    return std::nullopt;
  }
}

std::optional<Scenario> LoadScenarioFile(const std::string& path, std::string* error) {
  std::string text;
  // A read failure is reported here, before any Parser exists; all later reasons come from the
  // Parser or from the catch below.
  if (!ReadWholeFile(path, &text)) {
    if (error) *error = "scenario file cannot be read: " + path;
    return std::nullopt;
  }
  const std::string dir = base::NamedFolder(path);
  try {
    return Parser(dir, error).Run(text);
  } catch (const std::exception& e) {
    if (error) *error = std::string("scenario cannot be read: ") + e.what();
    return std::nullopt;
  }
}

}  // namespace runvex::platform::sim
