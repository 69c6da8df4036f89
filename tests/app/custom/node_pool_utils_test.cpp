/*
 * Checks how pooled nodes are queued, counted and released, then two small utilities, and last the
 * capture of the screen into a texture. The pool tests share one singleton, which their fixture
 * destroys after each test. Reference counts read after a frame show who still holds a node, since
 * the frame drains the autorelease pool. Capture requests wait in a queue until a frame renders,
 * so those tests ask first, run the main loop and then count the callbacks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/custom/custom_utils.h"
#include "app/custom/node_pool.h"
#include "platform/engine/action_interval.h"
#include "platform/engine/message_box.h"
#include "platform/engine/sprite.h"
#include "platform/engine/texture2d.h"
#include "tests/platform/engine/graphics_fixture.h"

using custom::NodePool;

namespace {
// A node type of its own, so that its type name, used as the key, can't be shared with engine
// nodes.
class PooledThing : public vx::Node {
 public:
  // The caller owns no reference: unless something retains the node, it goes when the autorelease
  // pool drains.
  static PooledThing* create() { return vx::autoreleased(new PooledThing()); }
};
}  // namespace

using custom::Utils;

namespace {

class NodePoolTest : public EngineTest {
 protected:
  // The pool lets go of its nodes while the engine is still up.
  void TearDown() override {
    NodePool::destroyInstance();
    EngineTest::TearDown();
  }
};

}  // namespace

TEST_F(NodePoolTest, FirstInFirstOutPerKey) {
  NodePool* pool = NodePool::getInstance();
  vx::Node* a = vx::Node::create();
  vx::Node* b = vx::Node::create();
  pool->put(a, "k");
  pool->put(b, "k");
  // Null is ignored: the size stays 2.
  pool->put(nullptr, "k");
  EXPECT_EQ(pool->size("k"), 2u);
  EXPECT_EQ(pool->getByKey("k"), a);
  EXPECT_EQ(pool->size("k"), 1u);
  EXPECT_EQ(pool->getByKey("k"), b);
  EXPECT_EQ(pool->size("k"), 0u);
  EXPECT_EQ(pool->getByKey("k"), nullptr);
}

TEST_F(NodePoolTest, UnknownKeysAndTypeNames) {
  NodePool* pool = NodePool::getInstance();
  EXPECT_EQ(pool->size("unknown"), 0u);
  // Asking for the size of an unknown key adds no queue.
  EXPECT_EQ(pool->keyCount(), 0u);
  EXPECT_EQ(pool->getByKey("unknown"), nullptr);
  EXPECT_EQ(pool->keyCount(), 1u);  // getByKey makes the empty queue

  PooledThing* s = PooledThing::create();
  pool->put(s);
  const std::string key = NodePool::runtimeTypeName(s);
  // A leading '*' in the typeid name isn't part of the key: "*X" would be filed as "X".
  EXPECT_EQ(key, std::string(typeid(PooledThing).name()).substr(typeid(PooledThing).name()[0] == '*' ? 1 : 0));
  EXPECT_EQ(pool->size(key), 1u);
  EXPECT_EQ(pool->getByKey(key), s);
}

TEST_F(NodePoolTest, PooledNodesOutliveTheFrameAndClearReleasesOnce) {
  NodePool* pool = NodePool::getInstance();
  vx::Scene* scene = runScene();
  vx::Node* loose = vx::Node::create();
  vx::Node* held = vx::Node::create();
  scene->addChild(held);
  pool->put(loose, "k");
  pool->put(held, "k");
  director->mainLoop(0.0f);  // the autorelease pool drains: the pool's reference keeps them
  // The 1 is the pool's reference; held has 2, the pool's and its parent's.
  EXPECT_EQ(loose->getReferenceCount(), 1u);
  EXPECT_EQ(held->getReferenceCount(), 2u);
  held->runAction(vx::DelayTime::create(5.0f));
  // loose had only the pool's reference, so its pointer is dead from here on and only held may be
  // read.
  pool->clear();
  EXPECT_EQ(pool->size("k"), 0u);
  EXPECT_EQ(held->getReferenceCount(), 1u);  // its parent's: it survives
  EXPECT_EQ(held->getNumberOfRunningActions(), 0u);  // cleaned up
  // A node taken out goes with the frame unless someone keeps it.
  vx::Node* taken = vx::Node::create();
  pool->put(taken, "t");
  director->mainLoop(0.0f);
  EXPECT_EQ(pool->getByKey("t"), taken);
  EXPECT_EQ(taken->getReferenceCount(), 1u);
}

TEST(CustomUtils, EndsWithAndCommandLine) {
  struct Case {
    const char* text;
    const char* suffix;
    bool ends;
  };
  // A suffix longer than the text is no match, and an empty one matches any text.
  const Case cases[] = {{"abc", "bc", true}, {"abc", "abc", true}, {"bc", "abc", false},
                        {"abc", "", true},   {"abc", "ab", false}, {"", "", true}};
  for (const Case& c : cases) EXPECT_EQ(Utils::endsWith(c.text, c.suffix), c.ends) << c.text << " " << c.suffix;
  EXPECT_TRUE(Utils::getCommandLineParam().empty());
  std::string shown;
  vx::setMessageBoxObserver([&](const std::string& m, const std::string& t) { shown = t + ":" + m; });
  Utils::showMessageBox("hello", "title");
  // The observer refers to the local variable shown, so it must be removed before the test
  // returns.
  vx::setMessageBoxObserver(nullptr);
  EXPECT_EQ(shown, "title:hello");
}

TEST_F(GraphicsTest, ScreenCaptureCallsEveryRequestOnceWithTheFlippedFrame) {
  runScene();
  director->setFrameSize(vx::Size(2, 2));
  device.setFramebufferSize(0, 2, 2);
  // Rows bottom-up, as GL keeps them: bottom row red, top row blue.
  *device.framebufferPixels(0) = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  std::vector<std::pair<bool, int>> got;  // success, texture width
  std::vector<unsigned char> px;          // the last upload, read while its texture lives (the frame drops it)
  // The width is -1 when no texture is passed. The ASSERT leaves only the lambda, not the test.
  auto record = [&](bool ok, vx::Texture2D* t) {
    got.emplace_back(ok, t != nullptr ? t->getPixelsWide() : -1);
    const auto uploads = device.callsOf(vx::GlOp::TEX_IMAGE);
    ASSERT_FALSE(uploads.empty());
    px = uploads.back()->pixels;
  };
  custom::captureScreenToTexture(record);
  custom::captureScreenToTexture(record);
  EXPECT_EQ(custom::pendingScreenCaptures(), 2u);
  EXPECT_TRUE(got.empty());
  director->mainLoop(0.0f);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].first && got[1].first);
  EXPECT_EQ(got[0].second, 2);
  EXPECT_EQ(got[1].second, 2);
  // 2 x 2 pixels of 4 bytes. Byte 2 is the blue of the first pixel, and byte 8 the red of the
  // first pixel in the second row.
  ASSERT_EQ(px.size(), 16u);
  EXPECT_EQ(px[2], 255);  // top row first: blue
  EXPECT_EQ(px[8], 255);  // then red
  director->mainLoop(0.0f);
  EXPECT_EQ(got.size(), 2u);  // once each
  EXPECT_EQ(custom::pendingScreenCaptures(), 0u);

  // A callback that asks again is served in the same render pass, once.
  int again = 0;
  // The inner request is made while the queue is being served, and one frame must be enough for
  // both.
  custom::captureScreenToTexture([&](bool, vx::Texture2D*) {
    custom::captureScreenToTexture([&](bool ok, vx::Texture2D*) { again += ok ? 1 : 100; });
  });
  director->mainLoop(0.0f);
  EXPECT_EQ(again, 1);

  // No frame to read: failure, still once.
  director->setFrameSize(vx::Size(0.5f, 0.5f));
  int failed = 0;
  // A proper failure adds 1 and anything else 100, so after two frames the sum 1 rules out both a
  // repeat and a false success.
  custom::captureScreenToTexture([&](bool ok, vx::Texture2D* t) { failed += (!ok && t == nullptr) ? 1 : 100; });
  director->mainLoop(0.0f);
  director->mainLoop(0.0f);
  EXPECT_EQ(failed, 1);
}
