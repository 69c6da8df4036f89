// Half-size textures: which files are chosen (the key, full matches, the
// ignore keys, the switch, refused patterns) and what goes up - every
// format's recorded upload against a CPU reference of the 2x2 average,
// while the texture reports its full size.
#include <random>
#include <string>

#include "platform/engine/texture2d.h"
#include "platform/engine/texture_cache.h"
#include "platform/engine/texture_half_size.h"
#include "tests/platform/engine/graphics_fixture.h"

using namespace vx;

namespace {

// A format as channels of bit fields inside one little-endian pixel word:
// the reference knows nothing of the engine's code.
struct Field {
  int shift;
  int bits;
};
struct FormatLayout {
  PixelFormat format;
  int bytes;
  std::vector<Field> fields;
};

const FormatLayout kLayouts[] = {
    {PixelFormat::RGBA8888, 4, {{0, 8}, {8, 8}, {16, 8}, {24, 8}}},
    {PixelFormat::BGRA8888, 4, {{0, 8}, {8, 8}, {16, 8}, {24, 8}}},
    {PixelFormat::RGB888, 3, {{0, 8}, {8, 8}, {16, 8}}},
    {PixelFormat::RGB565, 2, {{0, 5}, {5, 6}, {11, 5}}},
    {PixelFormat::RGBA4444, 2, {{0, 4}, {4, 4}, {8, 4}, {12, 4}}},
    {PixelFormat::RGB5A1, 2, {{0, 1}, {1, 5}, {6, 5}, {11, 5}}},
};

uint32_t pixelAt(const std::vector<unsigned char>& px, size_t index, int bytes) {
  uint32_t v = 0;
  for (int b = 0; b < bytes; ++b) v |= static_cast<uint32_t>(px[index * bytes + b]) << (8 * b);
  return v;
}

std::vector<unsigned char> reference(const FormatLayout& f, const std::vector<unsigned char>& src, int w, int h) {
  std::vector<unsigned char> out;
  for (int y = 0; y < h / 2; ++y) {
    for (int x = 0; x < w / 2; ++x) {
      const size_t i[4] = {static_cast<size_t>(2 * y * w + 2 * x), static_cast<size_t>(2 * y * w + 2 * x + 1),
                           static_cast<size_t>((2 * y + 1) * w + 2 * x),
                           static_cast<size_t>((2 * y + 1) * w + 2 * x + 1)};
      uint32_t result = 0;
      for (const Field& field : f.fields) {
        const uint32_t mask = (1u << field.bits) - 1;
        uint32_t sum = 0;
        for (size_t k : i) sum += (pixelAt(src, k, f.bytes) >> field.shift) & mask;
        result |= (sum / 4) << field.shift;
      }
      for (int b = 0; b < f.bytes; ++b) out.push_back(static_cast<unsigned char>(result >> (8 * b)));
    }
  }
  return out;
}

class HalfSizeTest : public GraphicsTest {
 protected:
  // A texture from raw pixels with a file path, as an image would give it.
  Texture2D* upload(const std::string& filePath, PixelFormat format, const std::vector<unsigned char>& px, int w,
                    int h) {
    auto* t = new Texture2D();
    t->setFilePath(filePath);
    device.clearCalls();
    if (!t->initWithData(px.data(), px.size(), format, w, h, Size(static_cast<float>(w), static_cast<float>(h)))) {
      t->release();
      return nullptr;
    }
    return t;
  }
  const GlCall& lastUpload() const { return *device.callsOf(GlOp::TEX_IMAGE).back(); }
  int lastAlignment() const { return device.callsOf(GlOp::PIXEL_STORE).back()->args[0]; }
};

}  // namespace

TEST_F(HalfSizeTest, TheKeyStartsAtTheLastResAndOnlyAFullMatchSelects) {
  struct Case {
    const char* path;
    const char* key;
  };
  const Case keys[] = {
      {"some/dir/res/ui/bag/icon_01.png", "res/ui/bag/icon_01.png"},
      {"C:\\game\\res\\ui\\a.png", "res/ui/a.png"},
      {"/a/res/b/res/k1/c.png", "res/k1/c.png"},
      {"/no/resources/here.png", ""},
  };
  for (const Case& c : keys) EXPECT_EQ(textureHalfSizeKey(c.path), c.key) << c.path;

  EXPECT_FALSE(isHalfSizeTexture("/pkg/res/k1/a.png")) << "no pattern, nothing halved";
  ASSERT_TRUE(addTextureHalfFilterRegex("k1/.*"));
  EXPECT_FALSE(isHalfSizeTexture("/pkg/res/k1/a.png")) << "a match of part of the key does not count";
  ASSERT_TRUE(addTextureHalfFilterRegex("res/k1/.*"));
  EXPECT_TRUE(isHalfSizeTexture("/pkg/res/k1/a.png"));
  EXPECT_TRUE(isHalfSizeTexture("C:\\pkg\\res\\k1\\b.png"));
  EXPECT_FALSE(isHalfSizeTexture("/pkg/k1/a.png")) << "no res/";
  addTextureHalfIgnoreFilter("res/k1/keep.png");
  EXPECT_FALSE(isHalfSizeTexture("/pkg/res/k1/keep.png")) << "an ignore key wins over a pattern";
  EXPECT_TRUE(isHalfSizeTexture("/pkg/res/k1/keep.png.bak"));

  setTextureHalfSizeEnable(false);
  const std::vector<unsigned char> px(4 * 4 * 4, 9);
  Texture2D* t = upload("/pkg/res/k1/a.png", PixelFormat::RGBA8888, px, 4, 4);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(lastUpload().args[2], 4) << "the switch off halves nothing";
  t->release();
  setTextureHalfSizeEnable(true);
}

TEST_F(HalfSizeTest, AnInvalidPatternIsRefusedWhenAdded) {
  EXPECT_FALSE(addTextureHalfFilterRegex("res/bad/(["));
  EXPECT_FALSE(isHalfSizeTexture("/pkg/res/bad/(["));  // decisions still run, without it
  ASSERT_TRUE(addTextureHalfFilterRegex("res/bad/.*"));
  EXPECT_TRUE(isHalfSizeTexture("/pkg/res/bad/a.png"));
}

// A script's careless pattern: nested repeats that a backtracking matcher
// takes exponential time over (minutes at this path's length), and a
// back-reference, which a matcher in linear time cannot take, refused.
TEST_F(HalfSizeTest, APatternThatWouldBacktrackDecidesAtOnce) {
  ASSERT_TRUE(addTextureHalfFilterRegex("res/(.+)+x"));
  EXPECT_FALSE(isHalfSizeTexture("/pkg/res/" + std::string(40, 'a') + ".png"));
  EXPECT_TRUE(isHalfSizeTexture("/pkg/res/" + std::string(40, 'a') + "x"));
  EXPECT_FALSE(addTextureHalfFilterRegex("res/(a)\\1"));
}

TEST_F(HalfSizeTest, EveryFormatUploadsTheTwoByTwoAverageAndReportsItsFullSize) {
  ASSERT_TRUE(addTextureHalfFilterRegex("res/half/.*"));
  std::mt19937 rng(7);
  struct Size2 {
    int w, h;
  };
  for (const FormatLayout& f : kLayouts) {
    for (Size2 s : {Size2{6, 4}, Size2{5, 3}, Size2{8, 7}}) {
      if (f.bytes == 3 && s.w % 2 != 0) continue;  // odd 24-bit rows are not halved (below)
      std::vector<unsigned char> px(static_cast<size_t>(s.w * s.h * f.bytes));
      for (auto& b : px) b = static_cast<unsigned char>(rng());
      Texture2D* t = upload("/pkg/res/half/t.png", f.format, px, s.w, s.h);
      ASSERT_NE(t, nullptr) << pixelFormatName(f.format);
      const GlCall& up = lastUpload();
      EXPECT_EQ(up.args[2], s.w / 2) << pixelFormatName(f.format);
      EXPECT_EQ(up.args[3], s.h / 2);
      EXPECT_EQ(up.pixels, reference(f, px, s.w, s.h)) << pixelFormatName(f.format) << " " << s.w << "x" << s.h;
      EXPECT_EQ(t->getPixelsWide(), s.w);
      EXPECT_EQ(t->getPixelsHigh(), s.h);
      EXPECT_EQ(t->getContentSize(), Size(static_cast<float>(s.w), static_cast<float>(s.h)));
      EXPECT_EQ(t->getMaxS(), 1.0f);
      // The unpack alignment follows the halved row.
      EXPECT_EQ(lastAlignment(), Texture2D::alignmentForRow(static_cast<size_t>(s.w) * f.bytes / 2));
      t->release();
    }
  }
}

TEST_F(HalfSizeTest, EdgeCasesOfTheReduction) {
  ASSERT_TRUE(addTextureHalfFilterRegex("res/edge/.*"));
  // 5-5-5-1: the alpha bit survives only when all four have it.
  const std::vector<uint16_t> alpha = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFE};
  std::vector<unsigned char> px(8);
  std::memcpy(px.data(), alpha.data(), 8);
  Texture2D* t = upload("/pkg/res/edge/a.png", PixelFormat::RGB5A1, px, 2, 2);
  ASSERT_NE(t, nullptr);
  uint16_t out;
  std::memcpy(&out, lastUpload().pixels.data(), 2);
  EXPECT_EQ(out & 1, 0);
  EXPECT_EQ(out >> 1, 0x7FFF);
  t->release();

  // 24-bit of odd width: W x 24 is no multiple of 16, so full size.
  t = upload("/pkg/res/edge/b.png", PixelFormat::RGB888, std::vector<unsigned char>(5 * 2 * 3, 1), 5, 2);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(lastUpload().args[2], 5);
  t->release();

  // An 8-bit alpha image that is selected still goes up whole, with the
  // alignment of the halved row.
  t = upload("/pkg/res/edge/c.png", PixelFormat::A8, std::vector<unsigned char>(6 * 2, 3), 6, 2);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(lastUpload().args[2], 6);
  EXPECT_EQ(lastUpload().pixels.size(), 12u);
  EXPECT_EQ(lastAlignment(), 1);  // 6 * 8 / 16 = 3 bytes
  t->release();

  // A GL error after the reduced upload fails the texture.
  auto* failing = new Texture2D();
  failing->setFilePath("/pkg/res/edge/d.png");
  const std::vector<unsigned char> rgba(4 * 4 * 4, 5);
  device.injectError(gl::OUT_OF_MEMORY);
  EXPECT_FALSE(failing->initWithData(rgba.data(), rgba.size(), PixelFormat::RGBA8888, 4, 4, Size(4, 4)));
  EXPECT_EQ(failing->getName(), 0u);
  failing->release();
}

TEST_F(HalfSizeTest, AnImageFileIsHalvedByItsOwnPath) {
  std::filesystem::create_directories(path("res/file"));
  ASSERT_TRUE(addTextureHalfFilterRegex("res/file/.*\\.png"));
  const std::string file = writePng("res/file/p.png", 4, 2, 4, solid(4, 2, {10, 20, 30, 255}));
  Texture2D* t = TextureCache::getInstance()->addImage(file);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(lastUpload().args[2], 2);
  EXPECT_EQ(lastUpload().args[3], 1);
  EXPECT_EQ(t->getPixelsWide(), 4);
  EXPECT_EQ(t->getFilePath(), file);
}
