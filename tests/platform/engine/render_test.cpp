// What a frame records on the GL device: commands in z order, batching,
// culling, uniforms, offscreen targets; sprite sheets with rotated and
// trimmed frames; menus and motion streaks.
#include "platform/engine/image.h"
#include "platform/engine/layer.h"
#include "platform/engine/motion_streak.h"
#include "platform/engine/render_texture.h"
#include "platform/engine/renderer.h"
#include "platform/engine/sprite.h"
#include "platform/engine/sprite_frame.h"
#include "platform/engine/texture2d.h"
#include "tests/platform/engine/graphics_fixture.h"

using namespace vx;

namespace {

std::vector<const GlCall*> draws(const RecordingGlDevice& d) { return d.callsOf(GlOp::DRAW); }

// The x of a draw's first world vertex (its bottom-left corner for a quad).
float firstX(const GlCall* draw) { return draw->vertices.at(1).vertices.x; }

}  // namespace

class RenderTest : public GraphicsTest {
 protected:
  void touch(EventTouch::EventCode code, const Vec2& at) {
    director->queueTouch(code, 1, at);
    director->pollInputEvents();
  }
  void SetUp() override {
    GraphicsTest::SetUp();
    red = writePng("red.png", 4, 4, 4, solid(4, 4, {255, 0, 0, 255}));
    blue = writePng("blue.png", 2, 2, 3, solid(2, 2, {0, 0, 255}));
  }
  std::string red;
  std::string blue;
};

TEST_F(RenderTest, SmallSceneRecordsOrderBatchesCullingAndUniforms) {
  Scene* scene = runScene();
  auto* back = Sprite::create(red);
  auto* front = Sprite::create(red);
  auto* middle = Sprite::create(blue);
  auto* culled = Sprite::create(red);
  auto* sameAsBack = Sprite::create(red);
  back->setPosition(100, 100);
  front->setPosition(300, 100);
  middle->setPosition(200, 100);
  culled->setPosition(-500, 100);
  sameAsBack->setPosition(110, 100);
  scene->addChild(front, 5);
  scene->addChild(middle, 1);
  scene->addChild(back, -1);
  scene->addChild(sameAsBack, -1);
  scene->addChild(culled, 0);
  device.clearCalls();
  director->mainLoop(0.016f);

  // back and sameAsBack batch (same texture, state and blend); culled is skipped.
  const auto d = draws(device);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0]->vertices.size(), 8u);
  EXPECT_EQ(d[0]->indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
  EXPECT_FLOAT_EQ(firstX(d[0]), 98.0f);  // 100 minus half of 4
  EXPECT_EQ(d[1]->texture, middle->getTexture()->getName());
  EXPECT_FLOAT_EQ(firstX(d[1]), 199.0f);
  EXPECT_FLOAT_EQ(firstX(d[2]), 298.0f);
  EXPECT_EQ(director->getRenderer()->getDrawnNodes(), 4u);
  EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 3u);
  // The draws' program takes the projection of the visible size.
  GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
  EXPECT_EQ(d[0]->program, program->getProgram());
  const auto uniforms = device.callsOf(GlOp::UNIFORM);
  ASSERT_FALSE(uniforms.empty());
  EXPECT_EQ(uniforms[0]->name, "u_PMatrix");
  EXPECT_FLOAT_EQ(uniforms[0]->uniform.f[0], 2.0f / 1136.0f);
  EXPECT_EQ(device.callsOf(GlOp::USE_PROGRAM).size(), 3u);

  // Global z order beats the tree; ignoring culling draws the far sprite
  // too. front now comes first and joins the red batch: front, back,
  // sameAsBack, culled; then blue.
  front->setGlobalZOrder(-10);
  director->getRenderer()->setIgnoreCull(true);
  device.clearCalls();
  director->mainLoop(0.016f);
  const auto d2 = draws(device);
  ASSERT_EQ(d2.size(), 2u);
  ASSERT_EQ(d2[0]->vertices.size(), 16u);
  EXPECT_FLOAT_EQ(firstX(d2[0]), 298.0f);
  EXPECT_FLOAT_EQ(d2[0]->vertices[13].vertices.x, -502.0f);
  EXPECT_EQ(d2[1]->texture, middle->getTexture()->getName());
  director->getRenderer()->setIgnoreCull(false);
}

TEST_F(RenderTest, TexturePixelsReachTheDevice) {
  Texture2D* t = TextureCache::getInstance()->addImage(blue);
  ASSERT_NE(t, nullptr);
  Texture2D* kept = TextureCache::getInstance()->addImage(red);
  ASSERT_NE(kept, nullptr);
  const auto uploads = device.callsOf(GlOp::TEX_IMAGE);
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0]->pixels, solid(2, 2, {0, 0, 255}));
  EXPECT_EQ(uploads[0]->args[4], gl::RGB);
  EXPECT_EQ(device.heldPixelBytes(), 12u + 64u);
  // The storage goes with the texture; the call and the other texture's pixels stay.
  TextureCache::getInstance()->removeTexture(t);
  EXPECT_TRUE(uploads[0]->pixels.empty());
  EXPECT_EQ(uploads[0]->args[2], 2);
  EXPECT_EQ(uploads[1]->pixels, solid(4, 4, {255, 0, 0, 255}));
  EXPECT_EQ(device.heldPixelBytes(), 64u);
  device.clearCalls();
  EXPECT_EQ(device.heldPixelBytes(), 0u);
  TextureCache::getInstance()->removeTexture(kept);  // its uploads were forgotten with the list
  EXPECT_EQ(device.heldPixelBytes(), 0u);
}

// A long headless run (the tools) keeps no call: frames are drawn and
// counted, textures made and deleted, and the list and the held pixels stay
// as they were, however many frames go by.
TEST_F(RenderTest, ADeviceThatKeepsNoCallsStaysItsSizeAndStillAnswers) {
  Scene* scene = runScene();
  Sprite* sprite = Sprite::create(red);
  ASSERT_NE(sprite, nullptr);
  scene->addChild(sprite);
  director->mainLoop(0.016f);
  ASSERT_FALSE(draws(device).empty());
  device.clearCalls();
  device.setKeepCalls(false);
  const size_t drawsBefore = device.drawCount();
  for (int frame = 0; frame < 50; ++frame) {
    Texture2D* t = TextureCache::getInstance()->addImage(blue);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(device.hasTexture(t->getName()));
    director->mainLoop(0.016f);
    TextureCache::getInstance()->removeTexture(t);
  }
  EXPECT_TRUE(device.calls().empty());
  EXPECT_EQ(device.heldPixelBytes(), 0u);
  EXPECT_GE(device.drawCount(), drawsBefore + 50);
  device.setKeepCalls(true);
  director->mainLoop(0.016f);
  EXPECT_FALSE(draws(device).empty()) << "kept again once asked";
}

TEST_F(RenderTest, ColourLayerAndCustomAndGroupCommands) {
  Scene* scene = runScene();
  auto* layer = LayerColor::create(Color4B{10, 20, 30, 128}, 50, 40);
  scene->addChild(layer);
  struct Drawer : Node {
    CustomCommand command;
    std::vector<std::string>* log;
    void draw(Renderer* r, const Mat4& t) override {
      command.init(getGlobalZOrder(), t);
      command.func = [this] { log->push_back("custom"); };
      r->addCommand(&command);
    }
  };
  std::vector<std::string> log;
  auto* drawer = new Drawer();
  drawer->log = &log;
  scene->addChild(drawer);
  drawer->release();
  device.clearCalls();
  director->mainLoop(0.016f);
  EXPECT_EQ(log, std::vector<std::string>{"custom"});
  const auto d = draws(device);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0]->texture, 0u);
  EXPECT_EQ(d[0]->vertices[0].colors, (Color4B{10, 20, 30, 128}));
  EXPECT_EQ(d[0]->vertices[3].vertices.x, 50.0f);
}

TEST_F(RenderTest, RenderTextureDrawsIntoItsFramebufferAndSavesWhenTheFrameRenders) {
  Scene* scene = runScene();
  FileUtils::getInstance()->setWritablePath(dir);
  auto* target = RenderTexture::create(8, 4);
  ASSERT_NE(target, nullptr);
  target->retain();
  auto* sprite = Sprite::create(red);
  sprite->setPosition(4, 2);
  sprite->retain();
  // The frame's visit: a plain sprite, then one into the target.
  struct Painter : Node {
    RenderTexture* target;
    Sprite* sprite;
    void draw(Renderer* r, const Mat4&) override {
      target->beginWithClear(0, 0, 0, 1);
      sprite->visit(r, Mat4::IDENTITY, true);
      target->end();
      target->saveToFile("shot.png", true);
    }
  };
  auto* painter = new Painter();
  painter->target = target;
  painter->sprite = sprite;
  scene->addChild(painter);
  painter->release();
  // What the target will read back: a test fills its buffer.
  std::vector<unsigned char>* fb = device.framebufferPixels(target->getFramebuffer());
  ASSERT_NE(fb, nullptr);
  device.clearCalls();
  director->mainLoop(0.016f);
  const auto d = draws(device);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0]->framebuffer, target->getFramebuffer());
  EXPECT_EQ(device.getBoundFramebuffer(), 0u);
  // The clear ran in the target; the saved file holds what readPixels gave.
  auto* saved = new Image();
  ASSERT_TRUE(saved->initWithImageFile(dir + "shot.png"));
  EXPECT_EQ(saved->getWidth(), 8);
  EXPECT_EQ(saved->getData()[3], 255);
  saved->release();
  (*fb)[0] = 77;  // bottom-left pixel: the last row of an image
  Image* now = target->newImage();
  EXPECT_EQ(now->getData()[(3 * 8) * 4], 77);
  now->release();
  sprite->release();
  target->release();
}

TEST_F(RenderTest, SheetsWithRotatedAndTrimmedFrames) {
  // A 64 x 32 sheet: "plain" at (0,0) 10x20; "rot" rotated, 12 wide and 6
  // high as shown, lying 6 x 12 at (20,0); "trim" 8x8 cut from 16x16,
  // offset (2,-1); "old" in format 0.
  writePng("sheet.png", 64, 32, 4, solid(64, 32, {1, 2, 3, 255}));
  const std::string plist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>frames</key><dict>
  <key>plain</key><dict><key>frame</key><string>{{0,0},{10,20}}</string><key>offset</key><string>{0,0}</string>
    <key>rotated</key><false/><key>sourceSize</key><string>{10,20}</string></dict>
  <key>rot</key><dict><key>frame</key><string>{{20,0},{12,6}}</string><key>offset</key><string>{0,0}</string>
    <key>rotated</key><true/><key>sourceSize</key><string>{12,6}</string></dict>
  <key>trim</key><dict><key>frame</key><string>{{40,0},{8,8}}</string><key>offset</key><string>{2,-1}</string>
    <key>rotated</key><false/><key>sourceSize</key><string>{16,16}</string></dict>
</dict>
<key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key><string>sheet.png</string></dict>
</dict></plist>)";
  writeBytes("sheet.plist", std::vector<unsigned char>(plist.begin(), plist.end()));
  SpriteFrameCache* frames = SpriteFrameCache::getInstance();
  std::vector<std::string> listed;
  frames->setSheetListener([&](Texture2D*, const std::vector<std::string>& names) { listed = names; });
  frames->addSpriteFramesWithFile(path("sheet.plist"));
  EXPECT_TRUE(frames->isSpriteFramesWithFileLoaded(path("sheet.plist")));
  EXPECT_EQ(listed, (std::vector<std::string>{"plain", "rot", "trim"}));

  Sprite* plain = Sprite::createWithSpriteFrameName("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->getContentSize(), Size(10, 20));
  EXPECT_FLOAT_EQ(plain->getQuad().tr.texCoords.u, 10.0f / 64.0f);
  EXPECT_FLOAT_EQ(plain->getQuad().bl.texCoords.v, 20.0f / 32.0f);

  Sprite* rot = Sprite::createWithSpriteFrameName("rot");
  ASSERT_NE(rot, nullptr);
  EXPECT_TRUE(rot->isTextureRectRotated());
  EXPECT_EQ(rot->getContentSize(), Size(12, 6));
  // The shown bottom-left corner is the texture's top-left of the region;
  // the shown top-right its bottom-right (6 across, 12 down).
  EXPECT_FLOAT_EQ(rot->getQuad().bl.texCoords.u, 20.0f / 64.0f);
  EXPECT_FLOAT_EQ(rot->getQuad().bl.texCoords.v, 0.0f);
  EXPECT_FLOAT_EQ(rot->getQuad().tr.texCoords.u, 26.0f / 64.0f);
  EXPECT_FLOAT_EQ(rot->getQuad().tr.texCoords.v, 12.0f / 32.0f);
  EXPECT_FLOAT_EQ(rot->getQuad().tr.vertices.x, 12.0f);

  Sprite* trim = Sprite::createWithSpriteFrameName("trim");
  ASSERT_NE(trim, nullptr);
  EXPECT_EQ(trim->getContentSize(), Size(16, 16));
  // Centred in 16 x 16, moved by the offset: (4 + 2, 4 - 1).
  EXPECT_FLOAT_EQ(trim->getQuad().bl.vertices.x, 6.0f);
  EXPECT_FLOAT_EQ(trim->getQuad().bl.vertices.y, 3.0f);
  EXPECT_FLOAT_EQ(trim->getQuad().tr.vertices.x, 14.0f);
  trim->setFlippedX(true);
  EXPECT_FLOAT_EQ(trim->getQuad().bl.vertices.x, 2.0f);

  // Removal of unused frames is sheet-wise: one frame in use keeps the
  // whole sheet; once none is, the sheet goes and is forgotten as loaded.
  trim->retain();
  frames->removeUnusedSpriteFrames();
  EXPECT_NE(frames->getSpriteFrameByName("trim"), nullptr);
  director->mainLoop(0.0f);  // the other sprites' autorelease
  frames->removeUnusedSpriteFrames();
  EXPECT_NE(frames->getSpriteFrameByName("trim"), nullptr);
  EXPECT_NE(frames->getSpriteFrameByName("plain"), nullptr);
  EXPECT_TRUE(frames->isSpriteFramesWithFileLoaded(path("sheet.plist")));
  trim->release();
  director->mainLoop(0.0f);
  frames->removeUnusedSpriteFrames();
  EXPECT_EQ(frames->getSpriteFrameByName("trim"), nullptr);
  EXPECT_EQ(frames->getSpriteFrameByName("plain"), nullptr);
  EXPECT_FALSE(frames->isSpriteFramesWithFileLoaded(path("sheet.plist")));
  frames->setSheetListener(nullptr);
}

TEST_F(RenderTest, SheetFormatThreeAliasesAndBadSheets) {
  writePng("s3.png", 16, 16, 4, solid(16, 16, {1, 2, 3, 255}));
  const std::string plist = R"(<plist><dict><key>frames</key><dict>
  <key>a.png</key><dict><key>aliases</key><array><string>alias_a</string></array>
    <key>spriteOffset</key><string>{0,0}</string><key>spriteSize</key><string>{4,5}</string>
    <key>spriteSourceSize</key><string>{4,5}</string><key>textureRect</key><string>{{1,2},{4,5}}</string>
    <key>textureRotated</key><false/></dict>
</dict><key>metadata</key><dict><key>format</key><integer>3</integer></dict></dict></plist>)";
  writeBytes("s3.plist", std::vector<unsigned char>(plist.begin(), plist.end()));
  writeBytes("bad.plist", {'<', 'p', 'l'});
  const std::string wrong = "<plist><dict><key>frames</key><dict><key>x</key><dict/></dict>"
                            "<key>metadata</key><dict><key>format</key><integer>9</integer></dict></dict></plist>";
  writeBytes("wrong.plist", std::vector<unsigned char>(wrong.begin(), wrong.end()));
  SpriteFrameCache* frames = SpriteFrameCache::getInstance();
  frames->addSpriteFramesWithFile(path("s3.plist"));  // texture: the sheet's name with .png
  SpriteFrame* a = frames->getSpriteFrameByName("alias_a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, frames->getSpriteFrameByName("a.png"));
  EXPECT_EQ(a->getRect(), Rect(1, 2, 4, 5));
  frames->addSpriteFramesWithFile(path("bad.plist"));
  frames->addSpriteFramesWithFile(path("wrong.plist"), TextureCache::getInstance()->addImage(path("s3.png")));
  frames->addSpriteFramesWithFile(path("missing.plist"));
  EXPECT_EQ(frames->getSpriteFrames().size(), 1u);
  EXPECT_FALSE(frames->isSpriteFramesWithFileLoaded(path("wrong.plist")));
}

TEST_F(RenderTest, MenuActivatesTheItemATouchEndsOn) {
  Scene* scene = runScene();
  int clicks = 0;
  auto* item = MenuItemSprite::create(Sprite::create(red), Sprite::create(blue), nullptr, [&](Ref*) { ++clicks; });
  auto* menu = Menu::createWithArray({item});
  menu->setPosition(100, 100);
  scene->addChild(menu);
  director->mainLoop(0.0f);
  touch(EventTouch::EventCode::BEGAN, Vec2(101, 101));
  EXPECT_TRUE(item->isSelected());
  EXPECT_TRUE(item->getSelectedImage()->isVisible());
  EXPECT_FALSE(item->getNormalImage()->isVisible());
  touch(EventTouch::EventCode::ENDED, Vec2(101, 101));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(item->isSelected());
  // Ending elsewhere, or on a disabled item, does nothing.
  touch(EventTouch::EventCode::BEGAN, Vec2(101, 101));
  touch(EventTouch::EventCode::ENDED, Vec2(300, 300));
  item->setEnabled(false);
  touch(EventTouch::EventCode::BEGAN, Vec2(101, 101));
  touch(EventTouch::EventCode::ENDED, Vec2(101, 101));
  EXPECT_EQ(clicks, 1);
}

TEST_F(RenderTest, MotionStreakFollowsAndFades) {
  Scene* scene = runScene();
  Texture2D* t = TextureCache::getInstance()->addImage(red);
  auto* streak = MotionStreak::create(0.5f, 1.0f, 10.0f, Color3B{255, 255, 255}, t);
  ASSERT_NE(streak, nullptr);
  EXPECT_EQ(MotionStreak::create(0.0f, 1.0f, 10.0f, Color3B{}, t), nullptr);
  scene->addChild(streak);
  for (int i = 0; i < 5; ++i) {
    streak->setPosition(Vec2(10.0f * i, 100));
    director->mainLoop(0.1f);
  }
  EXPECT_EQ(streak->getPointCount(), 5u);
  ASSERT_EQ(streak->getVertices().size(), 10u);
  // A horizontal path: the two sides are 10 apart vertically.
  EXPECT_FLOAT_EQ(streak->getVertices()[8].vertices.y - streak->getVertices()[9].vertices.y, 10.0f);
  EXPECT_LT(streak->getVertices()[0].colors.a, streak->getVertices()[8].colors.a);
  device.clearCalls();
  director->mainLoop(0.1f);  // no move: the oldest point has faded out
  EXPECT_EQ(streak->getPointCount(), 4u);
  ASSERT_EQ(draws(device).size(), 1u);
  EXPECT_EQ(draws(device)[0]->texture, t->getName());
}
