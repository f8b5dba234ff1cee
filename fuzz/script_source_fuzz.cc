// Source documents from arbitrary bytes: read as a script's source (every picture name reads a
// small BMP), and what encodes decodes and encodes back to the same bytes; the same bytes read
// as expression text, and a tree that reads writes as text that reads back to the same tree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/picture.h"
#include "base/text.h"
#include "expr/expr_layer_test_util.h"
#include "expr/expr_text.h"
#include "format/chunk.h"
#include "fuzz_check.h"
#include "source/script_source.h"

using namespace runvex;

namespace {

std::vector<uint8_t> SmallPicture() {
  base::Bitmap b;
  b.width = 2;
  b.height = 2;
  b.bgra.assign(16, 200);
  return base::BitmapToBmpBytes(b, 24);
}

std::string Stored(const expr::ExprItem* tree) {
  if (!tree) return {};
  format::ChunkWriter w;
  tree->Write(w);
  return w.bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  expr::testing::ExprLayer layer;
  layer.functions().LoadModules();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::vector<uint8_t> picture = SmallPicture();
  std::vector<source::PictureFile> written;
  source::PictureReader reader = [&written](const std::u16string& name, std::vector<uint8_t>& bytes, std::string&) {
    for (const auto& p : written)
      if (base::Utf8ToUtf16(p.name) == name) {
        bytes = p.bytes;
        return true;
      }
    bytes = picture;
    return true;
  };

  std::string script, error;
  if (source::EncodeScript(text, "fuzz.json", reader, script, error)) {
    std::string document;
    FUZZ_CHECK(source::DecodeScript(reinterpret_cast<const uint8_t*>(script.data()), script.size(), "f", document,
                                    written, error));
    std::string again;
    FUZZ_CHECK(source::EncodeScript(document, "decoded.json", reader, again, error));
    FUZZ_CHECK(again == script);
  } else {
    FUZZ_CHECK(!error.empty());
  }

  expr::ExprTextError text_error;
  bool ok = false;
  expr::ItemRef tree = expr::ParseExprText(base::Utf8ToUtf16(text), text_error, ok);
  if (ok) {
    if (tree) (void)tree->DisplayText();
    const std::u16string exact = expr::ExactText(tree.get());
    bool again_ok = false;
    expr::ItemRef back = expr::ParseExprText(exact, text_error, again_ok);
    FUZZ_CHECK(again_ok);
    FUZZ_CHECK(Stored(back.get()) == Stored(tree.get()));
  }
  return 0;
}
