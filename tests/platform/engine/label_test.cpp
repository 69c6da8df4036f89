// Font atlases over FreeType and the labels drawn from them (DejaVu Sans of
// the Debian package fonts-dejavu-core).
#include <algorithm>
#include <filesystem>

#include "platform/engine/label.h"
#include "platform/engine/renderer.h"
#include "platform/engine/texture2d.h"
#include "tests/platform/engine/graphics_fixture.h"
#include "tests/support/fuzz.h"

using namespace vx;

namespace {
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A bitmap font (BDF, which FreeType opens like any other) of one 16-pixel
// strike: its glyphs come out one bit per pixel, two bytes to a row.
zelktest::Bytes bitmapFont() {
  std::string bdf =
      "STARTFONT 2.1\nFONT -zelk-test-medium-r-normal--16-160-75-75-c-160-iso10646-1\nSIZE 16 75 75\n"
      "FONTBOUNDINGBOX 16 16 0 -2\nSTARTPROPERTIES 3\nPIXEL_SIZE 16\nFONT_ASCENT 14\nFONT_DESCENT 2\n"
      "ENDPROPERTIES\nCHARS 2\n";
  for (const char* glyph : {"STARTCHAR A\nENCODING 65\n", "STARTCHAR z\nENCODING 122\n"}) {
    bdf += std::string(glyph) + "SWIDTH 1000 0\nDWIDTH 16 0\nBBX 16 16 0 -2\nBITMAP\n";
    for (int row = 0; row < 16; ++row) bdf += "F00F\n";
    bdf += "ENDCHAR\n";
  }
  return zelktest::bytesOf(bdf + "ENDFONT\n");
}
}  // namespace

class LabelTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  }
  void TearDown() override {
    FontAtlasCache::purgeCachedData();
    FontAtlas::PAGE_SIZE = 512;
    GraphicsTest::TearDown();
  }
};

TEST_F(LabelTest, AtlasRendersGlyphsIntoAlphaPages) {
  TTFConfig config{kFont, 24, 0};
  FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(config);
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(FontAtlasCache::getFontAtlasTTF(config), atlas);
  EXPECT_EQ(FontAtlasCache::getAtlasMap().count(FontAtlasCache::keyFor(config)), 1u);
  device.clearCalls();
  ASSERT_TRUE(atlas->prepareLetterDefinitions(U"Hi i"));
  EXPECT_EQ(atlas->getGlyphCount(), 3u);  // 'i' once; the space too
  FontLetterDefinition h, i, space;
  ASSERT_TRUE(atlas->getLetterDefinitionForChar(U'H', &h));
  ASSERT_TRUE(atlas->getLetterDefinitionForChar(U'i', &i));
  ASSERT_TRUE(atlas->getLetterDefinitionForChar(U' ', &space));
  EXPECT_GT(h.width, 10.0f);
  EXPECT_GT(h.height, 15.0f);
  EXPECT_GT(h.xAdvance, i.xAdvance);
  EXPECT_EQ(space.width, 0.0f);
  EXPECT_GT(space.xAdvance, 0.0f);
  EXPECT_GT(atlas->getLineHeight(), 24.0f);
  // The page went up again with the new glyphs, as 8-bit alpha, and holds
  // the coverage of 'H' at its rectangle.
  const auto uploads = device.callsOf(GlOp::TEX_IMAGE);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0]->args[4], gl::ALPHA);
  EXPECT_EQ(uploads[0]->args[2], 512);
  const auto& px = uploads[0]->pixels;
  int covered = 0;
  for (int y = 0; y < static_cast<int>(h.height); ++y) {
    for (int x = 0; x < static_cast<int>(h.width); ++x) {
      covered += px[static_cast<size_t>(h.V + y) * 512 + static_cast<size_t>(h.U + x)] > 128;
    }
  }
  EXPECT_GT(covered, 40);
  EXPECT_EQ(atlas->getTextures().size(), 1u);
  EXPECT_EQ(atlas->getTexture(0)->getBitsPerPixelForFormat(), 8);
  // An outline is another atlas.
  FontAtlas* outlined = FontAtlasCache::getFontAtlasTTF(TTFConfig{kFont, 24, 2});
  ASSERT_NE(outlined, nullptr);
  EXPECT_NE(outlined, atlas);
  ASSERT_TRUE(outlined->prepareLetterDefinitions(U"H"));
  FontLetterDefinition ho;
  ASSERT_TRUE(outlined->getLetterDefinitionForChar(U'H', &ho));
  EXPECT_GE(ho.width, h.width + 3);
}

TEST_F(LabelTest, GlyphsOverflowIntoNewPages) {
  FontAtlas::PAGE_SIZE = 64;
  FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(TTFConfig{kFont, 20, 0});
  ASSERT_NE(atlas, nullptr);
  ASSERT_TRUE(atlas->prepareLetterDefinitions(U"ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  EXPECT_GE(atlas->getTextures().size(), 2u);
  FontLetterDefinition z;
  ASSERT_TRUE(atlas->getLetterDefinitionForChar(U'Z', &z));
  EXPECT_GE(z.textureID, 1);
  Scene* scene = runScene();
  Label* label = Label::createWithTTF("AZ", kFont, 20);
  ASSERT_NE(label, nullptr);
  label->setPosition(100, 100);
  scene->addChild(label);
  device.clearCalls();
  director->mainLoop(0.016f);
  // One quad command per page used: two draws.
  EXPECT_EQ(device.callsOf(GlOp::DRAW).size(), 2u);
}

TEST_F(LabelTest, LabelLaysOutWrapsAndDrawsWithItsColour) {
  Scene* scene = runScene();
  Label* label = Label::createWithTTF("Hello world", kFont, 20);
  ASSERT_NE(label, nullptr);
  const Size one = label->getContentSize();
  EXPECT_EQ(label->getStringNumLines(), 1);
  EXPECT_GT(one.width, 80.0f);
  EXPECT_EQ(label->getQuads(0).size(), 10u);  // no quad for the space
  label->setMaxLineWidth(one.width * 0.7f);
  EXPECT_EQ(label->getStringNumLines(), 2);
  EXPECT_NEAR(label->getContentSize().height, 2 * label->getFontAtlas()->getLineHeight(), 0.01f);
  // "world" starts the second line at its left edge.
  const auto& quads = label->getQuads(0);
  EXPECT_LT(quads[5].bl.vertices.x, 3.0f);
  EXPECT_LT(quads[5].bl.vertices.y, quads[0].bl.vertices.y);
  label->setString("a\nb\nc");
  EXPECT_EQ(label->getStringNumLines(), 3);

  label->setTextColor(Color4B{255, 0, 0, 255});
  label->setPosition(200, 200);
  scene->addChild(label);
  device.clearCalls();
  director->mainLoop(0.016f);
  const auto d = device.callsOf(GlOp::DRAW);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0]->vertices.size(), 12u);
  EXPECT_EQ(d[0]->texture, label->getFontAtlas()->getTexture(0)->getName());
  bool colour = false;
  for (const GlCall* u : device.callsOf(GlOp::UNIFORM)) {
    if (u->name == "u_textColor") colour = u->uniform.f[0] == 1.0f && u->uniform.f[1] == 0.0f;
  }
  EXPECT_TRUE(colour);
  EXPECT_EQ(label->getLabelEffectType(), LabelEffect::NORMAL);
  label->enableOutline(Color4B{0, 0, 0, 255}, 1);
  EXPECT_EQ(label->getLabelEffectType(), LabelEffect::OUTLINE);
  EXPECT_EQ(label->getOutlineSize(), 1);
  EXPECT_EQ(label->getGLProgram(), GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_LABEL_OUTLINE));
}

TEST_F(LabelTest, MissingOrBrokenFontsGiveNoLabel) {
  EXPECT_EQ(Label::createWithTTF("x", path("none.ttf"), 20), nullptr);
  writeBytes("bad.ttf", std::vector<unsigned char>(300, 0x41));
  EXPECT_EQ(Label::createWithTTF("x", path("bad.ttf"), 20), nullptr);
  EXPECT_EQ(Label::createWithTTF("x", kFont, 0), nullptr);
  EXPECT_TRUE(FontAtlasCache::getAtlasMap().empty());
  // A bitmap font opens, but its one-bit glyphs are no coverage to copy:
  // they are drawn as nothing, not read past the end of their rows.
  const std::string bitmap = writeBytes("bitmap.ttf", bitmapFont());
  FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(TTFConfig{bitmap, 16, 0});
  ASSERT_NE(atlas, nullptr);
  EXPECT_FALSE(atlas->prepareLetterDefinitions(U"Az"));
  FontLetterDefinition a;
  EXPECT_FALSE(atlas->getLetterDefinitionForChar(U'A', &a));
  FontAtlasCache::purgeCachedData();
  Label* system = Label::createWithSystemFont("ok", "Arial", 16);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->getTTFConfig().fontFilePath, Label::getSystemFontFile());
  // Text that is not UTF-8 lays out as nothing.
  system->setString(std::string("\xff\xfe", 2));
  EXPECT_TRUE(system->getQuads(0).empty());
}

// Seeded mutations of a font file from the package: the atlas is made or
// refused, and the glyphs it can give are drawn, without a fault.
TEST_F(LabelTest, FuzzedFontsGiveAnAtlasOrNoneAndNoFault) {
  const char* const mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  if (!std::filesystem::exists(mono)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const zelktest::Bytes font = readBytes(mono);
  // The table directory and the first tables, where sizes and offsets lie.
  const zelktest::Bytes head(font.begin(), font.begin() + std::min<size_t>(font.size(), 4096));
  vx::Scene* scene = runScene();
  int drawn = 0;
  zelktest::fuzzCorpus("fonts", 20261230, 150, {font, head, bitmapFont()}, [&](const zelktest::Bytes& input) {
    const std::string file = writeBytes("fuzzed.ttf", input);
    FontAtlasCache::purgeCachedData();
    FileUtils::getInstance()->purgeCachedEntries();
    for (int outline : {0, 2}) {
      if (FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(TTFConfig{file, 18, outline})) {
        if (atlas->prepareLetterDefinitions(U"Hi ~\u00e9\u6f22")) ++drawn;
      }
    }
    if (Label* label = Label::createWithTTF("fuzz \u00e9", file, 16)) {
      scene->addChild(label);
      director->mainLoop(0.016f);
      label->removeFromParent();
    }
    AutoreleasePool::getInstance().clear();
  });
  EXPECT_GT(drawn, 0) << "no input made an atlas: the fuzz tried nothing";
}
