// The built-in streak texture and the sprite's texture repeat switch.
#include "platform/engine/image.h"
#include "platform/engine/motion_streak.h"
#include "platform/engine/sprite.h"
#include "platform/engine/texture2d.h"
#include "tests/platform/engine/graphics_fixture.h"

using namespace vx;

// Checks, on the fixture's recorded GL calls, that streaks made without a texture draw on a single
// cached upload, then decodes the same embedded PNG again to look at its pixels. The second test
// switches one sprite between repeating and clamped wrapping and reads the texture's parameters
// back.
TEST_F(GraphicsTest, StreaksWithoutATextureShareTheBuiltInOne) {
  EXPECT_EQ(kBuiltinStreakPngSize, 3182u);
  MotionStreak* a = MotionStreak::create(0.5f, 1, 8, Color3B{255, 0, 0});
  MotionStreak* b = MotionStreak::create(1.0f, 2, 4, Color3B{0, 255, 0});
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->getTexture(), b->getTexture());
  Texture2D* t = TextureCache::getInstance()->getTextureForKey(MotionStreak::kBuiltinStreakKey);
  ASSERT_EQ(t, a->getTexture());
  EXPECT_EQ(t->getPixelsWide(), 64);
  EXPECT_EQ(t->getPixelsHigh(), 64);
  EXPECT_EQ(device.callsOf(GlOp::TEX_IMAGE).size(), 1u) << "decoded and uploaded once";
  // White, transparent at the top centre, opaque at the bottom centre.
  auto* image = new Image();
  ASSERT_TRUE(image->initWithImageData(kBuiltinStreakPng, kBuiltinStreakPngSize));
  ASSERT_EQ(image->getPixelFormat(), PixelFormat::RGBA8888);
  const unsigned char* px = image->getData();
  // Rows are 64 pixels of 4 bytes, with alpha at index 3. The bottom centre, at(32, 63), starts at
  // byte (63 * 64 + 32) * 4 = 16256.
  auto at = [&](int x, int y) { return px + (static_cast<size_t>(y) * 64 + x) * 4; };
  EXPECT_EQ(at(32, 63)[0], 255);
  EXPECT_GT(at(32, 63)[3], 240);
  EXPECT_EQ(at(32, 0)[3], 0);
  // Alpha also falls off sideways: the left edge of the bottom row is fainter than its centre.
  EXPECT_LT(at(1, 63)[3], at(32, 63)[3]);
  image->release();
}

TEST_F(GraphicsTest, TextureRepeatSwitchesWrapping) {
  // A file of its own gives the sprite a texture whose parameters no other sprite here shares.
  Sprite* s = Sprite::create(writePng("r.png", 4, 4, 4, solid(4, 4, {1, 2, 3, 255})));
  ASSERT_NE(s, nullptr);
  s->enableTextureRepeated(true);
  EXPECT_EQ(s->getTexture()->getTexParameters().wrapS, gl::REPEAT);
  EXPECT_EQ(s->getTexture()->getTexParameters().wrapT, gl::REPEAT);
  EXPECT_EQ(s->getTexture()->getTexParameters().minFilter, gl::LINEAR);
  s->enableTextureRepeated(false);
  EXPECT_EQ(s->getTexture()->getTexParameters().wrapS, gl::CLAMP_TO_EDGE);
  Sprite::create()->enableTextureRepeated(true);  // no texture: nothing to do
}
