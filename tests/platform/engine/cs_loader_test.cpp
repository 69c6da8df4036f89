// The scene-file loader's additions: its cache with lifetimes refreshed by
// the frame, creation options for one creation, preloads counted each for
// itself, texture listing over nested files, and empty files.
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/engine/action_timeline.h"
#include "platform/engine/cs_loader.h"
#include "tests/platform/engine/graphics_fixture.h"

using namespace vx;

namespace {

class LoaderTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    FileUtils::getInstance()->setSearchPaths({dir});
    loader = CSLoader::getInstance();
  }
  void TearDown() override {
    FileUtils::getInstance()->setSearchPaths({});
    timeline::ActionTimelineCache::destroyInstance();
    CSLoader::destroyInstance();
    GraphicsTest::TearDown();
  }
  std::string scene(const std::string& name, const std::string& json) {
    return writeBytes(name, std::vector<unsigned char>(json.begin(), json.end()));
  }
  // Frames until the condition holds (bounded: the reads run on the I/O thread).
  template <class F>
  bool frameUntil(F done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      director->mainLoop(0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  CSLoader* loader = nullptr;
};

const char* const kAnimated = R"({"root": {"type": "Node", "tag": 1, "children": [
    {"type": "Node", "name": "a", "tag": 2, "customProperty": "same"},
    {"type": "Node", "name": "b", "tag": 3, "customProperty": "same"},
    {"type": "Node", "name": "c", "tag": 4, "customProperty": "other"}]},
  "timeline": {"duration": 10, "timelines": [{"tag": 2, "property": "opacity",
    "frames": [{"frame": 0, "value": 255}, {"frame": 10, "value": 0}]}]}})";

timeline::ActionTimeline* timelineOf(Node* node) {
  return dynamic_cast<timeline::ActionTimeline*>(node->getActionByTag(Action::INVALID_TAG));
}

}  // namespace

TEST_F(LoaderTest, ReadsLiveThreeSecondsAndPreloadsUntilPurged) {
  const std::string file = scene("life.json", R"({"root": {"type": "Node", "name": "first"}})");
  runScene();
  Node* first = CSLoader::createNode(file);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(loader->isCached(file));
  scene("life.json", R"({"root": {"type": "Node", "name": "second"}})");
  director->mainLoop(2.9f);
  EXPECT_EQ(CSLoader::createNode(file)->getName(), "first") << "within 3 s the cached contents are used";
  director->mainLoop(0.2f);  // 3.1 s after the read: the frame drops it
  EXPECT_FALSE(loader->isCached(file));
  EXPECT_EQ(CSLoader::createNode(file)->getName(), "second");

  const std::string kept = scene("kept.json", R"({"root": {}})");
  int reported = 0;
  loader->preload({kept}, [&](int n) { reported = n; });
  ASSERT_TRUE(frameUntil([&] { return reported == 1; }));
  director->mainLoop(100.0f);
  EXPECT_TRUE(loader->isCached(kept)) << "a preloaded file lives until the purge";
  loader->purge();
  EXPECT_EQ(loader->cacheSize(), 0u);
}

TEST_F(LoaderTest, OptionsApplyToOneCreationAndCollectReportsTheLaterNode) {
  const std::string file = scene("anim.json", kAnimated);
  loader->setAutoPlay(true);
  loader->setLoop(true);
  Node* playing = CSLoader::createNode(file);
  ASSERT_NE(playing, nullptr);
  ASSERT_NE(timelineOf(playing), nullptr);
  EXPECT_TRUE(timelineOf(playing)->isPlaying());
  EXPECT_TRUE(timelineOf(playing)->isLoop());
  EXPECT_FALSE(loader->isAutoPlay()) << "reset when the creation returned";
  Node* paused = CSLoader::createNode(file);
  ASSERT_NE(timelineOf(paused), nullptr);
  EXPECT_FALSE(timelineOf(paused)->isPlaying());
  EXPECT_EQ(timelineOf(paused)->getCurrentFrame(), 0);

  std::map<std::string, Node*> collected;
  loader->setBindingDelegate([&](const std::string& property, const std::string&, Node* node) {
    collected[property] = node;
  });
  Node* root = CSLoader::createNode(file);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(collected.size(), 2u);
  EXPECT_EQ(collected["same"]->getName(), "b");
  EXPECT_EQ(collected["other"]->getName(), "c");
  collected.clear();
  CSLoader::createNode(file);
  EXPECT_TRUE(collected.empty()) << "the delegate was for one creation";
}

TEST_F(LoaderTest, EachPreloadCountsItsOwnFilesFailuresIncluded) {
  const std::string a = scene("a.json", R"({"root": {}})");
  const std::string b = scene("b.json", R"({"root": {}})");
  const std::string c = scene("c.json", R"({"root": {}})");
  ASSERT_NE(CSLoader::createNode(a), nullptr);  // a is cached now
  std::vector<int> first;
  std::vector<int> second;
  loader->preload({a, b, c}, [&](int n) { first.push_back(n); });
  EXPECT_EQ(first, std::vector<int>{1}) << "a cached file is reported at once";
  loader->preload({b, "missing.json"}, [&](int n) { second.push_back(n); });
  ASSERT_TRUE(frameUntil([&] { return first.size() == 3 && second.size() == 2; }));
  EXPECT_EQ(first, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(second, (std::vector<int>{1, 2})) << "a second preload does not reset the first; a failure counts";
  EXPECT_TRUE(loader->isCached(c));
  EXPECT_FALSE(loader->isCached(path("missing.json")));
}

TEST_F(LoaderTest, FetchTexturesWalksNestedFilesOnceEach) {
  scene("inner.json", R"({"root": {"type": "Node", "children": [
      {"type": "ProjectNode", "file": "outer.json"},
      {"type": "ImageView", "image": "b.png"}]}})");
  const std::string outer = scene("outer.json", R"({"root": {"type": "Node", "children": [
      {"type": "Sprite", "image": "z.png"},
      {"type": "ProjectNode", "file": "inner.json"},
      {"type": "Node", "customClass": "Sprite", "image": "a.png"},
      {"type": "Sprite", "image": "z.png"},
      {"type": "Text", "image": "ignored.png"},
      {"type": "ProjectNode", "file": "absent.json"}]}})");
  EXPECT_EQ(loader->fetchTextures(outer), (std::vector<std::string>{"a.png", "b.png", "z.png"}));
  EXPECT_TRUE(loader->fetchTextures("absent.json").empty());
}

TEST_F(LoaderTest, AnEmptyFileBuildsNoNode) {
  const std::string empty = path("empty.json");
  std::ofstream(empty).close();
  EXPECT_EQ(CSLoader::createNode(empty), nullptr);
  EXPECT_EQ(CSLoader::createNode("absent.json"), nullptr);
}
