#include "tools/capture.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "base/text.h"
#include "events/input_events.h"
#include "events/script_builder.h"
#include "player/session.h"
#include "source/json.h"
#include "source/script_source.h"
#include "tools/recording.h"

namespace runvex::tools {
namespace {

namespace fs = std::filesystem;

bool ParseInt(const std::string& text, int32_t* value) {
  if (text.empty() || text.size() > 11) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *value = int32_t(v);
  return true;
}

// The stem DecodeScript names the step's picture after; the picture is renamed to the file the
// tool wrote.
constexpr char kPictureStem[] = "runvex-capture-picture";

}  // namespace

bool ParseRect(const std::string& text, platform::Rect* rect) {
  int32_t v[4];
  size_t from = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = i < 3 ? text.find(',', from) : text.size();
    if (comma == std::string::npos) return false;
    if (!ParseInt(text.substr(from, comma - from), &v[i])) return false;
    from = comma + 1;
  }
  if (v[2] <= 0 || v[3] <= 0 || int64_t(v[0]) + v[2] > INT32_MAX || int64_t(v[1]) + v[3] > INT32_MAX) return false;
  *rect = {v[0], v[1], v[0] + v[2], v[1] + v[3]};
  return true;
}

std::optional<base::Bitmap> CutPicture(const platform::ScreenImage& screen, const platform::Rect& rect) {
  if (!screen.bytes || rect.left < 0 || rect.top < 0 || rect.right > screen.width || rect.bottom > screen.height ||
      rect.width() <= 0 || rect.height() <= 0)
    return std::nullopt;
  const int32_t depth = screen.bits_per_pixel == 16 || screen.bits_per_pixel == 8 ? screen.bits_per_pixel : 32;
  const size_t bytes_per_pixel = size_t(depth / 8);
  base::Bitmap picture;
  picture.width = rect.width();
  picture.height = rect.height();
  picture.bgra.resize(size_t(picture.width) * size_t(picture.height) * 4);
  uint8_t* out = picture.bgra.data();
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    const uint8_t* in = screen.bytes + (size_t(y) * size_t(screen.width) + size_t(rect.left)) * bytes_per_pixel;
    for (int32_t x = rect.left; x < rect.right; ++x, in += bytes_per_pixel, out += 4) {
      if (depth == 32) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      } else if (depth == 16) {
        // 5-6-5, each level widened so that narrowing it again gives it back.
        const uint32_t v = uint32_t(in[0]) | (uint32_t(in[1]) << 8);
        const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        out[0] = uint8_t((b << 3) | (b >> 2));
        out[1] = uint8_t((g << 2) | (g >> 4));
        out[2] = uint8_t((r << 3) | (r >> 2));
      } else {
        // The 3-3-2 colour cube.
        const uint32_t i = in[0];
        out[0] = uint8_t((i & 3) * 255 / 3);
        out[1] = uint8_t(((i >> 2) & 7) * 255 / 7);
        out[2] = uint8_t(((i >> 5) & 7) * 255 / 7);
      }
      out[3] = 255;
    }
  }
  return picture;
}

events::EventList PictureStep(const std::vector<uint8_t>& bmp, int32_t similarity, const platform::Rect* region) {
  events::EventList list;
  auto step = events::script_builder::AddStep<events::SearchPicEvent>(list);
  step->BMP = base::StoredPicture::FromBytes(bmp.data(), bmp.size());
  step->SML = similarity;
  if (region) {
    step->WHER = u"rg";
    step->RGNL = region->left;
    step->RGNT = region->top;
    step->RGNR = region->right;
    step->RGNB = region->bottom;
  }
  return list;
}

bool WritePictureStep(const events::EventList& list, const std::string& step_path, const std::string& picture_path,
                      std::string& error) {
  const std::string script = events::script_builder::ScriptFile(list);
  std::string document;
  std::vector<source::PictureFile> pictures;
  {
    player::Session session;
    if (!source::DecodeScript(reinterpret_cast<const uint8_t*>(script.data()), script.size(), kPictureStem, document,
                              pictures, error))
      return false;
  }
  // The picture is the file already written: the source names it instead of a copy.
  std::error_code ec;
  const fs::path folder = fs::absolute(fs::path(step_path), ec).parent_path();
  fs::path name = fs::absolute(fs::path(picture_path), ec);
  const fs::path relative = fs::relative(name, folder, ec);
  if (!ec && !relative.empty()) name = relative;
  // WriteJson ends its text with a line feed.
  auto quoted = [](const std::string& text) {
    std::string json = source::WriteJson(source::Json::String(base::Utf8ToUtf16(text)));
    if (!json.empty() && json.back() == '\n') json.pop_back();
    return json;
  };
  for (const source::PictureFile& p : pictures) {
    const std::string old_name = quoted(p.name);
    const std::string new_name = quoted(name.generic_string());
    for (size_t at = document.find(old_name); at != std::string::npos;
         at = document.find(old_name, at + new_name.size()))
      document.replace(at, old_name.size(), new_name);
  }
  return WriteFileAtomically(step_path, document, error);
}

}  // namespace runvex::tools
