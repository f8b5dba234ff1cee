// runvex-capture's portable half: a cut keeps the screen's pixels exactly as the search will
// compare them, at every screen depth; a rectangle off the screen cuts nothing; the step names
// the picture file it was given and encodes back to a search for the same picture.
#include "tools/capture.h"

#include <gtest/gtest.h>

#include <fstream>

#include "events/input_events.h"
#include "base/temp_dir_test_util.h"
#include "player/session.h"
#include "source/script_source.h"
#include "tools/recording.h"

namespace runvex::tools {
namespace {

TEST(CutPicture, TheSearchSeesTheScreensOwnBytesAtEveryDepth) {
  for (int32_t depth : {32, 16, 8}) {
    const int32_t w = 7, h = 5, bpp = depth / 8;
    std::vector<uint8_t> bytes(size_t(w * h * bpp));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 11);
    if (depth == 32)
      for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 0;  // the byte the search ignores
    const platform::ScreenImage screen{w, h, depth, bytes.data()};
    const platform::Rect rect{2, 1, 6, 4};
    const auto picture = CutPicture(screen, rect);
    ASSERT_TRUE(picture) << depth;
    ASSERT_EQ(picture->width, 4);
    ASSERT_EQ(picture->height, 3);
    // Stored and loaded as a step does, the picture's bytes are the screen's.
    const std::vector<uint8_t> bmp = base::BitmapToBmpBytes(*picture, depth);
    const auto loaded = base::BmpBytesToBitmap(bmp.data(), bmp.size());
    ASSERT_TRUE(loaded) << depth;
    const base::PictureBits bits = base::LoadPictureBits(*loaded, depth);
    ASSERT_EQ(bits.bits_per_pixel, depth);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 4; ++x)
        for (int32_t b = 0; b < bpp; ++b)
          EXPECT_EQ(bits.bits[size_t((y * 4 + x) * bpp + b)], bytes[size_t(((y + 1) * w + x + 2) * bpp + b)])
              << depth << " at " << x << "," << y;
  }
}

TEST(CutPicture, ARectangleNotWhollyOnTheScreenCutsNothing) {
  std::vector<uint8_t> bytes(10 * 10 * 4);
  const platform::ScreenImage screen{10, 10, 32, bytes.data()};
  for (const platform::Rect& r : {platform::Rect{-1, 0, 5, 5}, platform::Rect{5, 5, 11, 6}, platform::Rect{0, 8, 3, 11},
                                  platform::Rect{3, 3, 3, 6}})
    EXPECT_FALSE(CutPicture(screen, r)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  EXPECT_TRUE(CutPicture(screen, {0, 0, 10, 10}));
}

TEST(ParseRect, TakesXYWidthHeight) {
  platform::Rect r;
  ASSERT_TRUE(ParseRect("-5,6,7,8", &r));
  EXPECT_EQ(r, (platform::Rect{-5, 6, 2, 14}));
  for (const char* bad : {"1,2,3", "1,2,0,4", "1,2,3,-4", "1,2,3,4,5", "a,2,3,4", "1,,3,4", "2147483647,0,1,1"})
    EXPECT_FALSE(ParseRect(bad, &r)) << bad;
}

TEST(WritePictureStep, TheSourceNamesThePictureFileAndEncodesToTheSearch) {
  base::testing::TempDir temp;
  ASSERT_TRUE(temp.made());
  std::vector<uint8_t> pixels(4 * 4 * 4, 0x80);
  const platform::ScreenImage screen{4, 4, 32, pixels.data()};
  const std::vector<uint8_t> bmp = base::BitmapToBmpBytes(*CutPicture(screen, {1, 1, 3, 3}), 32);
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(temp / "cut.bmp", std::string(bmp.begin(), bmp.end()), error)) << error;
  const platform::Rect region{10, 20, 110, 220};
  ASSERT_TRUE(WritePictureStep(PictureStep(bmp, 80, &region), temp / "step.json", temp / "cut.bmp", error)) << error;

  std::ifstream in(temp / "step.json");
  const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(document.find("\"picture\": \"cut.bmp\""), std::string::npos) << document;
  std::string script;
  source::PictureReader read = [&](const std::u16string& name, std::vector<uint8_t>& bytes, std::string& why) {
    std::ifstream f(temp / base::Utf16ToUtf8(name), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    why = "missing";
    return bool(f.good() || f.eof()) && !bytes.empty();
  };
  {
    player::Session session;
    ASSERT_TRUE(source::EncodeScript(document, temp / "step.json", read, script, error)) << error;
  }
  events::EventList list;
  // The script's events follow its 'VKR' and 'VER' chunks.
  events::ParseEventList(reinterpret_cast<const uint8_t*>(script.data()), script.size(), list);
  ASSERT_EQ(list.size(), 1u);
  auto* step = dynamic_cast<events::SearchPicEvent*>(list.at(0));
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->BMP.bytes(), bmp);
  EXPECT_EQ(step->SML, 80);
  EXPECT_EQ(step->WHER, u"rg");
  EXPECT_EQ((platform::Rect{step->RGNL, step->RGNT, step->RGNR, step->RGNB}), region);
}

}  // namespace
}  // namespace runvex::tools
