// Polygon files: the vertex rule, the cache's identity and emptying, the
// sprite reader's use, and files refused rather than read out of bounds.
#include "platform/engine/cs_loader.h"
#include "platform/engine/polygon_cache.h"
#include "platform/engine/sprite.h"
#include "tests/platform/engine/graphics_fixture.h"
#include "tests/support/fuzz.h"

using namespace vx;

namespace {

// Writes an image and a hand-made polygon plist beside it, then checks the mesh the polygon cache
// builds from the pair, or that it builds none. Lookups go by image name through the search path
// set here, so relative names resolve in the test's directory. The cache is a singleton that keeps
// each mesh under the name asked for, so a test that rewrites a .pg file it has already read
// successfully must empty the cache first. CSLoader, used to reach the cache through a sprite, is
// destroyed after each test.
class PolygonTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    FileUtils::getInstance()->setSearchPaths({dir});
    writePng("p.png", 100, 50, 4, solid(100, 50, {1, 1, 1, 255}));
  }
  void TearDown() override {
    FileUtils::getInstance()->setSearchPaths({});
    CSLoader::destroyInstance();
    GraphicsTest::TearDown();
  }
  // The default size is twice the 100 x 50 image on both axes, so positions and texture
  // coordinates cannot be mixed up unnoticed: a UV of 200 gives 1.0, while the matching x is 100.
  void writePg(const std::string& name, const std::string& vertices, const std::string& uv, const std::string& tris,
               const std::string& size = "{200,100}") {
    // An empty size leaves out the whole metadata entry, not just its value.
    std::string meta = size.empty() ? "" : "<key>metadata</key><dict><key>size</key><string>" + size + "</string></dict>";
    const std::string pg = "<plist><dict>" + meta + "<key>frames</key><dict><key>" + name +
                           "</key><dict><key>spriteSourceSize</key><string>{100,50}</string>"
                           "<key>spriteOffset</key><string>{0,0}</string><key>textureRect</key>"
                           "<string>{{0,0},{100,50}}</string><key>vertices</key><string>" + vertices +
                           "</string><key>verticesUV</key><string>" + uv + "</string><key>triangles</key><string>" +
                           tris + "</string></dict></dict></dict></plist>";
    writeBytes(name + ".pg", std::vector<unsigned char>(pg.begin(), pg.end()));
  }
};

}  // namespace

TEST_F(PolygonTest, IntegerListsFollowTheBlanks) {
  using V = std::vector<long>;
  // Each blank ends a value, and a value without digits reads as 0. The empty string is therefore
  // one empty value, not an empty list.
  EXPECT_EQ(PolygonCache::parseIntegerList(""), V{0});
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
  EXPECT_EQ(PolygonCache::parseIntegerList("1 -2 +3"), (V{1, -2, 3}));
  EXPECT_EQ(PolygonCache::parseIntegerList("4  5"), (V{4, 0, 5}));
  // The leading blank gives the first 0, and reading of "7x" stops at the x.
  EXPECT_EQ(PolygonCache::parseIntegerList(" 7x 9"), (V{0, 7, 9}));
}

TEST_F(PolygonTest, VerticesFlipYAndDivideTexCoordsByTheTextureSize) {
  // Seven numbers make three pairs and a lone 7. File y runs downwards and mesh y upwards, so y
  // becomes 50 - y: 0 gives 50 and 50 gives 0.
  writePg("p.png", "0 0 100 0 100 50 7", "0 0 200 0 200 100", "0 1 2");
  PolygonCache* cache = PolygonCache::getInstance();
  const PolygonInfo* info = cache->getPolygonInfo("p.png");
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->verts.size(), 3u) << "the odd last value is dropped";
  EXPECT_EQ(info->verts[0].vertices.x, 0.0f);
  EXPECT_EQ(info->verts[0].vertices.y, 50.0f) << "(0, 0) is the image's top-left";
  EXPECT_EQ(info->verts[2].vertices.y, 0.0f);
  EXPECT_EQ(info->verts[1].texCoords.u, 1.0f);
  EXPECT_EQ(info->verts[2].texCoords.v, 1.0f);
  EXPECT_EQ(info->verts[1].colors.a, 255);
  EXPECT_EQ(info->indices, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(info->rect.size, Size(100, 50));
  EXPECT_EQ(cache->getPolygonInfo("p.png"), info) << "cached by name";
  EXPECT_NE(cache->getPolygonInfo(dir + "p.png"), info) << "another name of the same image is its own entry";
  // A refused file leaves no entry, so two entries show that both names gave a mesh.
  EXPECT_EQ(cache->size(), 2u);
  // info points into the cache and is not used after this.
  cache->removePolygons();
  EXPECT_EQ(cache->size(), 0u);
  // The triangle is listed backwards, so a first index of 2 can only come from the new file; the
  // old mesh began with 0.
  writePg("p.png", "0 0 100 0 0 50", "0 0 200 0 0 100", "2 1 0");
  ASSERT_NE(cache->getPolygonInfo("p.png"), nullptr);
  EXPECT_EQ(cache->getPolygonInfo("p.png")->indices[0], 2) << "read again after the purge";
}

TEST_F(PolygonTest, MalformedFilesAreRefused) {
  struct Case {
    const char* what;
    std::string vertices, uv, tris, size;
  };
  // Each case breaks one thing and keeps the rest valid. Three vertices need six UV numbers and
  // allow indices 0 to 2, so 3 is the first index out of range.
  const Case cases[] = {
      {"short UV list", "0 0 10 0 10 10", "0 0 10 0", "0 1 2", "{200,100}"},
      {"index past the vertices", "0 0 10 0 10 10", "0 0 10 0 10 10", "0 1 3", "{200,100}"},
      {"negative index", "0 0 10 0 10 10", "0 0 10 0 10 10", "0 -1 2", "{200,100}"},
      {"no texture size", "0 0 10 0 10 10", "0 0 10 0 10 10", "0 1 2", ""},
  };
  for (const Case& c : cases) {
    writePg("p.png", c.vertices, c.uv, c.tris, c.size);
    EXPECT_EQ(PolygonCache::getInstance()->getPolygonInfo("p.png"), nullptr) << c.what;
  }
  // writePg always writes a frames entry, so this plist with an empty dictionary is spelled out by
  // hand.
  writeBytes("q.png.pg", {'<', 'p', 'l', 'i', 's', 't', '>', '<', 'd', 'i', 'c', 't', '/', '>', '<', '/', 'p', 'l',
                          'i', 's', 't', '>'});
  EXPECT_EQ(PolygonCache::getInstance()->getPolygonInfo("q.png"), nullptr) << "no frames";
  EXPECT_EQ(PolygonCache::getInstance()->getPolygonInfo("none.png"), nullptr) << "no file";
  // Refusals are not remembered as entries, which also lets every case above reuse the name p.png.
  EXPECT_EQ(PolygonCache::getInstance()->size(), 0u);
}

TEST_F(PolygonTest, TheSceneReaderGivesASpriteTheMeshOfItsImage) {
  writePg("p.png", "0 0 100 0 100 50", "0 0 200 0 200 100", "0 1 2");
  const std::string scene = R"({"root": {"type": "Node", "children": [
      {"type": "Sprite", "name": "poly", "image": "p.png"},
      {"type": "Sprite", "name": "plain", "image": "w.png"}]}})";
  // w.png gets no .pg file, so its sprite falls back to the two triangles of a quad, six indices
  // against the mesh's three.
  writePng("w.png", 4, 4, 4, solid(4, 4, {1, 1, 1, 255}));
  const std::string file = writeBytes("poly.json", std::vector<unsigned char>(scene.begin(), scene.end()));
  Node* root = CSLoader::createNode(file);
  ASSERT_NE(root, nullptr);
  auto* poly = dynamic_cast<Sprite*>(root->getChildByName("poly"));
  auto* plain = dynamic_cast<Sprite*>(root->getChildByName("plain"));
  ASSERT_NE(poly, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(poly->getPolygonInfo().indices.size(), 3u);
  EXPECT_EQ(plain->getPolygonInfo().indices.size(), 6u) << "a quad";
}

// Seeded mutations of polygon files, read by the cache and through a
// layout's sprite.
TEST_F(PolygonTest, FuzzedPolygonFilesGiveAMeshOrNoneAndNoFault) {
  writePg("p.png", "0 0 100 0 100 50 0 50", "0 0 200 0 200 100 0 100", "0 1 2 2 3 0");
  // Read back now, because the next writePg overwrites the same file.
  const zelktest::Bytes good = readBytes(path("p.png.pg"));
  // Numbers past the 32-bit, 64-bit and float ranges, to reach the conversions rather than the
  // plist syntax.
  writePg("p.png", "-2147483649 99999999999999999999 1e39 -0", "1e39 -1e39 7 7", "0 0 0", "{1e39,-1e39}");
  const zelktest::Bytes extreme = readBytes(path("p.png.pg"));
  const std::string layout = R"({"root": {"type": "Sprite", "image": "p.png"}})";
  int meshes = 0;
  zelktest::fuzzCorpus("polygon files", 20260106, 600, {good, extreme}, [&](const zelktest::Bytes& input) {
    writeBytes("p.png.pg", input);
    // Without this the lookup could return the mesh that the previous round's sprite left under
    // the same name.
    PolygonCache::getInstance()->removePolygons();
    if (const PolygonInfo* info = PolygonCache::getInstance()->getPolygonInfo("p.png")) {
      ++meshes;
      // The rule a renderer relies on: no index reaches past the vertices, whatever the file said.
      for (uint16_t i : info->indices) EXPECT_LT(i, info->verts.size());
    }
    // Emptied again so that the sprite below reads the file itself instead of finding the mesh
    // just cached.
    PolygonCache::getInstance()->removePolygons();
    CSLoader::getInstance()->createNodeFromContent(layout);
    // Drains the pool each round, so autoreleased objects do not pile up over the run.
    AutoreleasePool::getInstance().clear();
  });
  // With no mesh at all, the index check above would never have run.
  EXPECT_GT(meshes, 0);
}

// Positions are in points: pixels over the director's content scale factor;
// the bounding rectangle stays in pixels.
TEST_F(PolygonTest, PositionsFollowTheDirectorsContentScaleFactor) {
  writePg("p.png", "0 10 100 0 100 50", "0 0 200 0 200 100", "0 1 2");
  Director::getInstance()->setContentScaleFactor(2.0f);
  const PolygonInfo* info = PolygonCache::getInstance()->getPolygonInfo("p.png");
  // Put back before the ASSERT, which leaves the test on failure and would skip this. The values
  // checked below are still halved, so scaling happens when the mesh is built, not when it is
  // read.
  Director::getInstance()->setContentScaleFactor(1.0f);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->verts[1].vertices.x, 50.0f);
  EXPECT_EQ(info->verts[0].vertices.y, 20.0f) << "(50 - 10) / 2";
  EXPECT_EQ(info->verts[1].texCoords.u, 1.0f) << "texture coordinates do not scale";
  EXPECT_EQ(info->rect.size, Size(100, 50));
}
