// Retained sprite sheets, the sheet index, the sheet-wise removal of unused
// frames and the director's two purges in their orders.
#include "platform/engine/action_timeline.h"
#include "platform/engine/configuration.h"
#include "platform/engine/cs_loader.h"
#include "platform/engine/polygon_cache.h"
#include "platform/engine/sprite.h"
#include "platform/engine/sprite_frame.h"
#include "platform/engine/texture2d.h"
#include "tests/platform/engine/graphics_fixture.h"
#include "tests/support/fuzz.h"

using namespace vx;

namespace {

// Loads small generated sprite sheets and checks which frames, textures and index entries survive
// the removal of unused frames and the director's two purges. A sheet stays while it is retained
// by file or while any of its frames is in use, and otherwise goes as a whole. New frames are also
// held by the autorelease pool, so tests run one director loop after loading, before they ask what
// is unused. The search path points at the test's directory, which lets relative and full names
// mean the same sheet.
class SheetTest : public GraphicsTest {
 protected:
  // name.plist beside name.<ext> with frames <name>_a and <name>_b.
  std::string writeSheet(const std::string& name, const std::string& ext = "png") {
    // The 16 x 8 image holds two 8 x 8 frames side by side, _a at x 0 and _b at x 8.
    writePng(name + "." + ext, 16, 8, 4, solid(16, 8, {1, 2, 3, 255}));
    // The texture is named without a directory, and its extension follows ext, so the plist and
    // image names can differ by more than ".png".
    const std::string plist = "<plist><dict><key>frames</key><dict>"
                              "<key>" + name + "_a</key><dict><key>frame</key><string>{{0,0},{8,8}}</string>"
                              "<key>offset</key><string>{0,0}</string><key>sourceSize</key><string>{8,8}</string></dict>"
                              "<key>" + name + "_b</key><dict><key>frame</key><string>{{8,0},{8,8}}</string>"
                              "<key>offset</key><string>{0,0}</string><key>sourceSize</key><string>{8,8}</string></dict>"
                              "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
                              "<key>textureFileName</key><string>" + name + "." + ext + "</string></dict></dict></plist>";
    return writeBytes(name + ".plist", std::vector<unsigned char>(plist.begin(), plist.end()));
  }
  SpriteFrameCache* frames = nullptr;
  void SetUp() override {
    GraphicsTest::SetUp();
    // Fetched after the base SetUp, so the pointer belongs to the state this test runs with.
    frames = SpriteFrameCache::getInstance();
    FileUtils::getInstance()->setSearchPaths({dir});
  }
  void TearDown() override {
    FileUtils::getInstance()->setSearchPaths({});
    GraphicsTest::TearDown();
  }
};

}  // namespace

TEST_F(SheetTest, TheSheetIndexIsKeyedByTheTexturePathAsAPlist) {
  const std::string sheet = writeSheet("x");
  const std::string jpegSheet = writeSheet("j", "jpeg");
  frames->addSpriteFramesWithFile(sheet);
  frames->addSpriteFramesWithFile(jpegSheet);
  director->mainLoop(0.0f);  // the frames' autorelease: only the cache holds them
  const auto& index = frames->getSheetIndex();
  // Asserted first because at() throws on a missing key.
  ASSERT_EQ(index.count(sheet), 1u);
  EXPECT_EQ(index.at(sheet), (std::vector<std::string>{"x_a", "x_b"}));
  // A four-letter extension gives a key that names no sheet (j..plist).
  EXPECT_EQ(index.count(jpegSheet), 0u);
  // The key is the texture path with its last four characters replaced by ".plist". "x.png"
  // becomes "x.plist", the real sheet, but "j.jpeg" loses only "jpeg" and becomes "j..plist".
  EXPECT_EQ(index.count(path("j..plist")), 1u);

  // Retention by a relative name, release by another that resolves alike.
  frames->retainSpriteFramesFromFile("x.plist");
  // This retains j.plist, while the index knows the sheet as j..plist, so the two never meet and
  // the removal below takes its frames.
  frames->retainSpriteFramesFromFile(jpegSheet);
  frames->removeUnusedSpriteFrames();
  EXPECT_NE(frames->getSpriteFrameByName("x_a"), nullptr) << "a retained sheet is kept";
  EXPECT_EQ(frames->getSpriteFrameByName("j_a"), nullptr) << "its retention never matches the jpeg sheet's key";
  // Retained as "x.plist" and released by full path: both resolve to one file, so the retention
  // ends here.
  frames->releaseSpriteFramesFromFile(sheet);
  frames->releaseSpriteFramesFromFile("not_retained.plist");  // nothing happens
  frames->removeUnusedSpriteFrames();
  EXPECT_EQ(frames->getSpriteFrameByName("x_a"), nullptr);
  EXPECT_FALSE(frames->isSpriteFramesWithFileLoaded(sheet));
  // The index entries of both sheets went along with their frames.
  EXPECT_TRUE(frames->getSheetIndex().empty());
}

TEST_F(SheetTest, OneFrameInUseKeepsTheWholeSheetAndLooseFramesStay) {
  const std::string sheet = writeSheet("y");
  frames->addSpriteFramesWithFile(sheet);
  Texture2D* texture = frames->getSpriteFrameByName("y_a")->getTexture();
  // It shares the sheet's texture but is added by hand under its own name, so no sheet lists it.
  SpriteFrame* loose = SpriteFrame::createWithTexture(texture, Rect(0, 0, 2, 2), false, Vec2(), Size(2, 2));
  frames->addSpriteFrame(loose, "loose");
  SpriteFrame* b = frames->getSpriteFrameByName("y_b");
  // The inset is stored on the texture with the frame as its key, so removing the frame has to
  // clear it there too.
  texture->addSpriteFrameCapInset(b, Rect(1, 1, 2, 2));
  Sprite* shown = Sprite::createWithSpriteFrameName("y_a");
  // Keeps the sprite, and through it y_a, alive when the loop below drains the pool.
  shown->retain();
  director->mainLoop(0.0f);
  frames->removeUnusedSpriteFrames();
  // Nothing uses y_b itself; it stays because y_a of the same sheet is in use.
  EXPECT_NE(frames->getSpriteFrameByName("y_b"), nullptr);
  EXPECT_TRUE(frames->isSpriteFramesWithFileLoaded(sheet));
  // Drops the last reference to the sprite, which frees y_a and leaves the whole sheet unused.
  shown->release();
  frames->removeUnusedSpriteFrames();
  EXPECT_EQ(frames->getSpriteFrameByName("y_a"), nullptr);
  EXPECT_EQ(frames->getSpriteFrameByName("y_b"), nullptr);
  EXPECT_FALSE(texture->hasSpriteFrameCapInset(b)) << "the frame's cap insets go with it";
  EXPECT_NE(frames->getSpriteFrameByName("loose"), nullptr) << "frames of no sheet are never removed";
  // Loading it again parses it again.
  frames->addSpriteFramesWithFile(sheet);
  EXPECT_NE(frames->getSpriteFrameByName("y_a"), nullptr);
}

TEST_F(SheetTest, TheMemoryWarningPurgeFreesWhatFramesHeldInItsOrder) {
  const std::string kept = writeSheet("k");
  const std::string gone = writeSheet("g");
  frames->addSpriteFramesWithFile(kept);
  frames->addSpriteFramesWithFile(gone);
  // Only this sheet is retained, so the two differ in nothing else when the purge comes.
  frames->retainSpriteFramesFromFile(kept);
  director->mainLoop(0.0f);
  TextureCache* textures = TextureCache::getInstance();
  // Shows the texture is cached beforehand, so its absence after the purge means something.
  ASSERT_NE(textures->getTextureForKey(path("g.png")), nullptr);
  director->purgeCachedData();
  // Frames go before textures, so the texture only the frames held goes too.
  EXPECT_EQ(frames->getSpriteFrameByName("g_a"), nullptr);
  EXPECT_EQ(textures->getTextureForKey(path("g.png")), nullptr);
  EXPECT_NE(frames->getSpriteFrameByName("k_a"), nullptr);
  // The retained sheet's frames still hold this texture, so it counts as used.
  EXPECT_NE(textures->getTextureForKey(path("k.png")), nullptr);

  // Without a GL view the frames and textures stay.
  director->setGLViewPresent(false);
  // With its retention gone, nothing but the missing view can be what keeps the sheet through this
  // purge.
  frames->releaseSpriteFramesFromFile(kept);
  director->purgeCachedData();
  EXPECT_NE(frames->getSpriteFrameByName("k_a"), nullptr);
  director->setGLViewPresent(true);
}

TEST_F(SheetTest, TheFullPurgeEmptiesEveryCacheAndTheRetainedSheets) {
  const std::string sheet = writeSheet("f");
  frames->addSpriteFramesWithFile(sheet);
  // Retained on purpose: the full purge must drop a sheet that the removal of unused frames would
  // keep.
  frames->retainSpriteFramesFromFile(sheet);
  const std::string image = writePng("poly.png", 4, 4, 4, solid(4, 4, {9, 9, 9, 255}));
  // The texture size equals the image size, so UVs match the vertices. The entry has no
  // spriteOffset or textureRect and still gives a mesh.
  const std::string pg = "<plist><dict><key>metadata</key><dict><key>size</key><string>{4,4}</string></dict>"
                         "<key>frames</key><dict><key>poly.png</key><dict><key>spriteSourceSize</key>"
                         "<string>{4,4}</string><key>vertices</key><string>0 0 4 0 4 4</string>"
                         "<key>verticesUV</key><string>0 0 4 0 4 4</string><key>triangles</key>"
                         "<string>0 1 2</string></dict></dict></dict></plist>";
  writeBytes("poly.png.pg", std::vector<unsigned char>(pg.begin(), pg.end()));
  // This and the two scene checks below prove the caches are filled, since an empty cache would
  // pass the checks after the purge without it doing anything.
  ASSERT_NE(PolygonCache::getInstance()->getPolygonInfo(image), nullptr);
  const std::string scene = writeBytes("s.json", {'{', '"', 'r', 'o', 'o', 't', '"', ':', '{', '}', '}'});
  ASSERT_NE(CSLoader::createNode(scene), nullptr);
  ASSERT_TRUE(CSLoader::getInstance()->isCached(scene));
  // From here the device's list holds only what the purge itself issues.
  device.clearCalls();

  director->purgeAllCachedData();
  EXPECT_TRUE(frames->getSpriteFrames().empty());
  EXPECT_TRUE(frames->getRetainedSheets().empty());
  EXPECT_TRUE(frames->getSheetIndex().empty());
  EXPECT_TRUE(TextureCache::getInstance()->getTextures().empty());
  EXPECT_EQ(PolygonCache::getInstance()->size(), 0u);
  EXPECT_FALSE(CSLoader::getInstance()->isCached(scene));
  const auto blends = device.callsOf(GlOp::BLEND_FUNC);
  // Guards back(), which must not be called on an empty list.
  ASSERT_FALSE(blends.empty());
  // The last blend set is the one left in force: source ONE with ONE_MINUS_SRC_ALPHA, the usual
  // pair for premultiplied alpha.
  EXPECT_EQ(blends.back()->args[0], gl::ONE);
  EXPECT_EQ(blends.back()->args[1], gl::ONE_MINUS_SRC_ALPHA);
}

// Seeded mutations of plists from the package (sprite sheets, settings):
// each reads as a dictionary or not at all, and a sheet read from one gives
// frames or none, without a fault.
TEST_F(SheetTest, FuzzedPlistsGiveADictionaryOrNoneAndNoFault) {
  using zelktest::bytesOf;
  const std::string sheet = writeSheet("s");
  std::string nested = "<plist><dict>";
  // Two hundred dictionaries opened and never closed, to try deep nesting together with a cut-off
  // end.
  for (int i = 0; i < 200; ++i) nested += "<key>k</key><dict>";
  // Beside the valid sheet stand hand-made extremes: nan and negative sizes, integers beyond 64
  // bits, a real too large for a double, a string of open braces, and keys with no value after
  // them.
  const std::vector<zelktest::Bytes> corpus = {
      readBytes(sheet),
      bytesOf("<plist><dict><key>frames</key><dict><key>r</key><dict><key>frame</key><string>{{-1e30,4},{1e30,nan}}</string>"
              "<key>rotated</key><true/><key>offset</key><string>{{{{</string><key>sourceSize</key><string>{-8,-8}</string>"
              "</dict></dict><key>metadata</key><dict><key>format</key><integer>99999999999999999999</integer>"
              "<key>textureFileName</key><string>../../s.png</string></dict></dict></plist>"),
      bytesOf("<plist><dict><key>a</key><array><integer>1</integer><real>1e400</real><false/><string/></array>"
              "<key>b</key><dict><key>c</key><integer>-9223372036854775809</integer></dict></dict></plist>"),
      bytesOf(nested),
      bytesOf("<plist><dict><key>frames</key><dict><key>alone</key></dict><key>last</key></dict></plist>"),
  };
  Texture2D* texture = nullptr;
  frames->addSpriteFramesWithFile(sheet);
  // A valid sheet supplies a real texture for the dictionaries; if the frame is missing, texture
  // stays null and the ASSERT ends the test.
  if (SpriteFrame* f = frames->getSpriteFrameByName("s_a")) texture = f->getTexture();
  ASSERT_NE(texture, nullptr);
  // Held by the test itself, so the pointer stays valid in every round whatever happens to the
  // frames that use it.
  texture->retain();
  zelktest::fuzzCorpus("plists", 20261229, 400, corpus, [&](const zelktest::Bytes& input) {
    ValueMap map;
    // Each input takes two routes: parsed here and added with a known texture, then loaded below
    // as a file, where the sheet's own texture name is followed.
    if (parsePlistDictionary(zelktest::textOf(input), &map)) frames->addSpriteFramesWithDictionary(map, texture);
    writeBytes("fuzzed.plist", input);
    frames->addSpriteFramesWithFile(path("fuzzed.plist"));
    // Takes the sheet back before the next round writes another input under the same name.
    frames->removeSpriteFramesFromFile(path("fuzzed.plist"));
    AutoreleasePool::getInstance().clear();
  });
  // Balances the retain above the loop.
  texture->release();
}
