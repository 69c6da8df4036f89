// Texture kilobytes of atlases and of the texture cache, and atlas pages
// written out as PNG files.
#include "platform/engine/font_atlas.h"
#include "platform/engine/font_atlas_diagnostics.h"
#include "platform/engine/image.h"
#include "platform/engine/texture2d.h"
#include "tests/platform/engine/graphics_fixture.h"

using namespace vx;

namespace {

// Checks the reported texture sizes and the PNG dump of font atlas pages. One test fills the
// texture cache with raw images of known size, the other builds a TTF atlas with very small pages
// and reads the dumped files back. The second needs the font at this path and is skipped without
// it. Page size, search paths and cached atlases are shared by the whole process, so TearDown
// resets them.
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontDiagnosticsTest : public GraphicsTest {
 protected:
  void TearDown() override {
    // Cached atlases are engine objects, so they must go before the base TearDown compares the
    // live count.
    FontAtlasCache::purgeCachedData();
    FontAtlas::PAGE_SIZE = 512;
    FileUtils::getInstance()->setSearchPaths({});
    GraphicsTest::TearDown();
  }
};

}  // namespace

TEST_F(FontDiagnosticsTest, KilobytesAreBitsTimesPixelsOver8192) {
  struct Case {
    PixelFormat format;
    int side;
    uint32_t kb;
  };
  // 32 * 1024 * 1024 / 8192 = 4096 and 8 * 512 * 512 / 8192 = 256. The last case, 24 * 30 * 30 /
  // 8192, is about 2.6 and is rounded down to 2.
  const Case cases[] = {{PixelFormat::RGBA8888, 1024, 4096}, {PixelFormat::A8, 512, 256}, {PixelFormat::RGB888, 30, 2}};
  uint32_t total = 0;
  for (const Case& c : cases) {
    const size_t bytes = static_cast<size_t>(c.side) * c.side * pixelFormatInfo(c.format)->bpp / 8;
    std::vector<unsigned char> px(bytes, 0);
    auto* image = new Image();
    ASSERT_TRUE(image->initWithRawData(px.data(), px.size(), c.side, c.side, c.format));
    // The sides differ between the cases, so each image gets its own key and its own texture.
    Texture2D* t = TextureCache::getInstance()->addImage(image, "kb" + std::to_string(c.side));
    image->release();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(textureKilobytes(t), c.kb) << pixelFormatName(c.format);
    total += c.kb;
  }
  // The total is the sum of the rounded figures: 4096 + 256 + 2 = 4354.
  EXPECT_EQ(TextureCache::getInstance()->getCachedTextureSize(), total);
  EXPECT_EQ(getTotalTextureSize(), 0u) << "no atlases";
}

TEST_F(FontDiagnosticsTest, EveryPageOfAnAtlasIsSavedUnderItsNameWithoutSlashes) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  std::filesystem::create_directories(path("fonts"));
  std::filesystem::copy_file(kFont, path("fonts/arial.ttf"));
  FileUtils::getInstance()->setSearchPaths({dir});
  FileUtils::getInstance()->setWritablePath(dir);
  dumpFontAtlasImages();  // nothing cached: nothing written
  EXPECT_FALSE(std::filesystem::exists(path("fontsarial.ttf@24_0.png")));

  // Set before the atlas is created, so that its pages are 32 pixels wide.
  FontAtlas::PAGE_SIZE = 32;  // a few glyphs fill a page
  FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(TTFConfig{"fonts/arial.ttf", 24, 0});
  ASSERT_NE(atlas, nullptr);
  ASSERT_TRUE(atlas->prepareLetterDefinitions(U"ABCDEFGH"));
  ASSERT_GE(atlas->getTextures().size(), 2u);
  const size_t pages = atlas->getTextures().size();
  // Each A8 page takes 8 * 32 * 32 / 8192 = 1 kilobyte, so the figure equals the number of pages.
  EXPECT_EQ(getTextureKilobytes(atlas), pages * (8u * 32 * 32 / 8192));
  EXPECT_EQ(getTotalTextureSize(), getTextureKilobytes(atlas));

  dumpFontAtlasImages();
  for (size_t n = 0; n < pages; ++n) {
    // The slash is dropped from "fonts/arial.ttf", then the font size and the page index, counted
    // from 0, are added.
    const std::string file = path("fontsarial.ttf@24_" + std::to_string(n) + ".png");
    auto* saved = new Image();
    EXPECT_TRUE(saved->initWithImageFile(file)) << file;
    EXPECT_EQ(saved->getWidth(), 32);
    saved->release();
  }
  // The index just past the last page must have no file.
  EXPECT_FALSE(std::filesystem::exists(path("fontsarial.ttf@24_" + std::to_string(pages) + ".png")));
  dumpFontAtlasInfo();  // a line per page, and nothing else to see
}
