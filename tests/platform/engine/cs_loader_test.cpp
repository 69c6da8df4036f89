// The scene-file loader's additions: its cache with lifetimes refreshed by
// the frame, creation options for one creation, preloads counted each for
// itself, texture listing over nested files, and empty files.
#include <chrono>
#include <cstdint>
#include <fstream>
#include <limits>
#include <thread>

#include "platform/engine/action_timeline.h"
#include "platform/engine/cs_loader.h"
#include "platform/engine/reader_limits.h"
#include "tests/platform/engine/graphics_fixture.h"
#include "tests/support/fuzz.h"

using namespace vx;

namespace {

// Writes small JSON layouts to disk and checks the nodes, timelines, texture lists and cache
// entries the scene loader makes of them. The fixture puts its directory on the search path, so
// layouts can include each other by bare name, and destroys the loader and the timeline cache
// after each test, so that neither options nor cached files carry over. Cache lifetimes follow the
// time given to mainLoop, while preloads finish on another thread and are polled for in real time.
// The later tests feed deep, cyclic, very wide and out-of-range layouts and expect null, a bounded
// tree or clamped values.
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
  // Writing a name again replaces the file on disk without telling the loader, which is how the
  // tests tell cached contents from fresh ones.
  std::string scene(const std::string& name, const std::string& json) {
    return writeBytes(name, std::vector<unsigned char>(json.begin(), json.end()));
  }
  // Frames until the condition holds (bounded: the reads run on the I/O thread).
  template <class F>
  bool frameUntil(F done) {
    // Frames take zero virtual time, so waiting does not age the cache; the sleep gives the
    // reading thread real time, at least 500 * 2 ms = 1 s in all. On a timeout the last done()
    // returns false and the caller's assertion fails.
    for (int i = 0; i < 500 && !done(); ++i) {
      director->mainLoop(0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  CSLoader* loader = nullptr;
};

// Nodes a and b share one customProperty on purpose: the binding test needs two nodes competing
// for the same key. The timeline fades the node with tag 2 from 255 to 0 over ten frames.
const char* const kAnimated = R"({"root": {"type": "Node", "tag": 1, "children": [
    {"type": "Node", "name": "a", "tag": 2, "customProperty": "same"},
    {"type": "Node", "name": "b", "tag": 3, "customProperty": "same"},
    {"type": "Node", "name": "c", "tag": 4, "customProperty": "other"}]},
  "timeline": {"duration": 10, "timelines": [{"tag": 2, "property": "opacity",
    "frames": [{"frame": 0, "value": 255}, {"frame": 10, "value": 0}]}]}})";

// Finds the timeline by the tag of an untagged action, which fits kAnimated because its timeline
// sets no tag. Gives null when there is no such action or it is of another kind.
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
  // The file changes behind the loader's back, so the node's name now shows whether a creation
  // read the cache or the disk.
  scene("life.json", R"({"root": {"type": "Node", "name": "second"}})");
  director->mainLoop(2.9f);
  // This hit does not extend the lifetime: were the three seconds counted anew from here, the
  // entry would still be there at 3.1 s.
  EXPECT_EQ(CSLoader::createNode(file)->getName(), "first") << "within 3 s the cached contents are used";
  director->mainLoop(0.2f);  // 3.1 s after the read: the frame drops it
  EXPECT_FALSE(loader->isCached(file));
  EXPECT_EQ(CSLoader::createNode(file)->getName(), "second");

  const std::string kept = scene("kept.json", R"({"root": {}})");
  int reported = 0;
  loader->preload({kept}, [&](int n) { reported = n; });
  ASSERT_TRUE(frameUntil([&] { return reported == 1; }));
  // Far beyond the three seconds an ordinary read is kept.
  director->mainLoop(100.0f);
  EXPECT_TRUE(loader->isCached(kept)) << "a preloaded file lives until the purge";
  loader->purge();
  EXPECT_EQ(loader->cacheSize(), 0u);
}

TEST_F(LoaderTest, OptionsApplyToOneCreationAndCollectReportsTheLaterNode) {
  const std::string file = scene("anim.json", kAnimated);
  // Both options are set before the creation they are meant for and are used up by it.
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
  // The second creation still gets its timeline, but it stays at frame 0 because nobody asked for
  // auto play this time.
  EXPECT_FALSE(timelineOf(paused)->isPlaying());
  EXPECT_EQ(timelineOf(paused)->getCurrentFrame(), 0);

  std::map<std::string, Node*> collected;
  // The map keeps the last node reported for each property. Three nodes carry one, but a and b
  // share a key, so two entries remain and b, the later one, replaces a.
  loader->setBindingDelegate([&](const std::string& property, const std::string&, Node* node) {
    collected[property] = node;
  });
  Node* root = CSLoader::createNode(file);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(collected.size(), 2u);
  EXPECT_EQ(collected["same"]->getName(), "b");
  EXPECT_EQ(collected["other"]->getName(), "c");
  // Emptied first, so that any entry found after the next creation could only come from a delegate
  // that was kept.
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
  // The callback receives a running count of this call's own files. Only a is cached, so exactly
  // one report arrives before preload returns; b and c need frames.
  loader->preload({a, b, c}, [&](int n) { first.push_back(n); });
  EXPECT_EQ(first, std::vector<int>{1}) << "a cached file is reported at once";
  // Asks for b while the first preload may still be reading it. Both callers must be told about
  // it, each in its own count.
  loader->preload({b, "missing.json"}, [&](int n) { second.push_back(n); });
  // Waits for both lists together, since nothing fixes which preload finishes first.
  ASSERT_TRUE(frameUntil([&] { return first.size() == 3 && second.size() == 2; }));
  EXPECT_EQ(first, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(second, (std::vector<int>{1, 2})) << "a second preload does not reset the first; a failure counts";
  EXPECT_TRUE(loader->isCached(c));
  // A failed read counts as done but leaves no cache entry.
  EXPECT_FALSE(loader->isCached(path("missing.json")));
}

TEST_F(LoaderTest, FetchTexturesWalksNestedFilesOnceEach) {
  // This file includes outer.json, which includes it in turn, so the walk ends only if each file
  // is visited once.
  scene("inner.json", R"({"root": {"type": "Node", "children": [
      {"type": "ProjectNode", "file": "outer.json"},
      {"type": "ImageView", "image": "b.png"}]}})");
  // Covers the cases of the listing: z.png is used twice, a plain Node counts as a sprite through
  // its customClass, the image of a Text does not count, and an include that does not exist is
  // passed over.
  const std::string outer = scene("outer.json", R"({"root": {"type": "Node", "children": [
      {"type": "Sprite", "image": "z.png"},
      {"type": "ProjectNode", "file": "inner.json"},
      {"type": "Node", "customClass": "Sprite", "image": "a.png"},
      {"type": "Sprite", "image": "z.png"},
      {"type": "Text", "image": "ignored.png"},
      {"type": "ProjectNode", "file": "absent.json"}]}})");
  // Each name appears once and in sorted order, not in the order of the layouts.
  EXPECT_EQ(loader->fetchTextures(outer), (std::vector<std::string>{"a.png", "b.png", "z.png"}));
  EXPECT_TRUE(loader->fetchTextures("absent.json").empty());
}

TEST_F(LoaderTest, AnEmptyFileBuildsNoNode) {
  const std::string empty = path("empty.json");
  // Opening and closing the stream creates a file of zero bytes, which must give the same null as
  // a file that does not exist.
  std::ofstream(empty).close();
  EXPECT_EQ(CSLoader::createNode(empty), nullptr);
  EXPECT_EQ(CSLoader::createNode("absent.json"), nullptr);
}

namespace {

// Counts the node itself too, so a single node gives 1.
size_t treeSize(const Node* node) {
  size_t n = 1;
  for (const Node* c : node->getChildren()) n += treeSize(c);
  return n;
}

// Joins with commas and leaves none at the end, so the result fits between JSON brackets: "x"
// three times gives "x,x,x", and zero times gives an empty string.
std::string repeated(const std::string& item, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += (i == 0 ? "" : ",") + item;
  return out;
}

}  // namespace

// Hostile layouts: small files that would take the stack, the time or the
// memory of the client.
TEST_F(LoaderTest, NestedBracketsGiveNoNodeAndNoStackOverflow) {
  // Arrays and objects are tried separately, because a reader may descend into each by its own
  // path. Half a million levels would exhaust the stack of one that recursed without a limit.
  for (const char* open : {"[", "{\"a\":"}) {
    std::string content = "{\"root\": ";
    for (int i = 0; i < 500000; ++i) content += open;
    EXPECT_EQ(loader->createNodeFromContent(content), nullptr) << open;
    EXPECT_EQ(loader->createTimelineFromContent(content), nullptr) << open;
  }
  // Closed and valid, as deep: refused as well, deeper than any layout.
  const std::string deep = "{\"root\": {\"position\": " + std::string(200000, '[') + std::string(200000, ']') + "}}";
  // The text is well formed, so only its depth can be the reason for the null here; the unclosed
  // inputs above would fail anyway.
  EXPECT_EQ(loader->createNodeFromContent(deep), nullptr);
  // At a depth a layout may have, the same value is read (and is no position).
  const std::string shallow = "{\"root\": {\"position\": " + std::string(20, '[') + std::string(20, ']') + "}}";
  Node* node = loader->createNodeFromContent(shallow);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->getPosition(), Vec2(0, 0));
}

TEST_F(LoaderTest, InclusionCyclesBuildEmptyNodesOnce) {
  // Four inclusions of itself: if they were followed, each level would have four times the nodes
  // of the one before, without end.
  const std::string self = scene("self.json", "{\"root\": {\"name\": \"self\", \"children\": [" +
                                                  repeated(R"({"type": "ProjectNode", "file": "self.json"})", 4) + "]}}");
  Node* node = CSLoader::createNode(self);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(treeSize(node), 5u) << "each inclusion of the file being built is an empty node";
  // Here no file includes itself directly, so the check has to look at all the files being built
  // and not just the innermost.
  scene("a.json", R"({"root": {"name": "a", "children": [{"type": "ProjectNode", "file": "b.json"}]}})");
  const std::string b = scene("b.json", R"({"root": {"name": "b", "children": [{"type": "ProjectNode", "file": "a.json"}]}})");
  Node* cycle = CSLoader::createNode(b);
  ASSERT_NE(cycle, nullptr);
  EXPECT_EQ(treeSize(cycle), 3u) << "b, then a, then b again as an empty node";
}

TEST_F(LoaderTest, TheNodesOfOneCreationAreBoundedInclusionsCounted) {
  // Nine levels of four inclusions of the next: 4^9 leaves, no cycle.
  for (int level = 0; level < 9; ++level) {
    // Ten small files are enough: the full tree would have 1 + 4 + ... + 4^9 = 349525 nodes, which
    // the ordinary limit must refuse.
    const std::string next = "l" + std::to_string(level + 1) + ".json";
    scene("l" + std::to_string(level) + ".json",
          "{\"root\": {\"children\": [" + repeated("{\"type\": \"ProjectNode\", \"file\": \"" + next + "\"}", 4) + "]}}");
  }
  scene("l9.json", R"({"root": {"name": "leaf"}})");
  EXPECT_EQ(CSLoader::createNode(path("l0.json")), nullptr);
  // The limit outlives the loader and this test, so its old value is kept here and put back at the
  // end.
  const int64_t kept = readerLimit(ReaderLimit::LayoutMaxNodes);
  setReaderLimit(ReaderLimit::LayoutMaxNodes, 1 + 4 + 16 + 64);
  // l6 includes l7, l7 includes l8 and l8 includes the leaf l9: 1 + 4 + 16 + 64 = 85 nodes, just
  // the limit.
  Node* three = CSLoader::createNode(path("l6.json"));  // three levels of inclusions
  ASSERT_NE(three, nullptr) << "exactly at the bound";
  EXPECT_EQ(treeSize(three), 1u + 4 + 16 + 64);
  // One level more makes 341 nodes. Going over the limit gives null for the whole creation, not a
  // tree cut short.
  EXPECT_EQ(CSLoader::createNode(path("l5.json")), nullptr);
  setReaderLimit(ReaderLimit::LayoutMaxNodes, kept);
}

TEST_F(LoaderTest, NumbersPastTheirFieldsSaturate) {
  // Converting a double to an integer type that cannot hold it is undefined in C++, so each number
  // has to be clamped to its field's range before the conversion.
  Node* node = loader->createNodeFromContent(R"({"root": {"tag": 1e300, "opacity": -1e300, "zOrder": -1e300,
      "color": [1e300, -5, 300.5], "position": [1e300, -1e300], "rotation": 1e300},
      "timeline": {"duration": 1e300, "tag": -1e300, "animations": [{"name": "a", "start": -1e300, "end": 1e300}],
        "timelines": [{"tag": 1e300, "property": "opacity", "frames": [{"frame": 1e300, "value": 1e300}]}]}})");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->getTag(), INT32_MAX);
  EXPECT_EQ(node->getOpacity(), 0);
  EXPECT_EQ(node->getLocalZOrder(), INT32_MIN);
  EXPECT_EQ(node->getColor().r, 255);
  EXPECT_EQ(node->getColor().g, 0);
  // Colour parts clamp to 0..255: 300.5 becomes 255 and -5 becomes 0.
  EXPECT_EQ(node->getColor().b, 255);
  // The position stays finite: the largest float and not infinity, which would spread through
  // later arithmetic.
  EXPECT_EQ(node->getPosition().x, std::numeric_limits<float>::max());
  timeline::ActionTimeline* action = loader->createTimelineFromContent(R"({"timeline": {"duration": 1e300,
      "tag": -1e300, "timelines": [{"tag": 1e300, "property": "opacity", "frames": [{"frame": -1e300}]}]}})");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->getDuration(), INT32_MAX);
  EXPECT_EQ(action->getTag(), INT32_MIN);
}

// Seeded mutations of layouts, the hostile ones among them, as content and
// as files that include each other.
TEST_F(LoaderTest, FuzzedLayoutsGiveANodeOrNoneAndNoFault) {
  using zelktest::bytesOf;
  std::string brackets = "{\"root\": ";
  for (int i = 0; i < 20000; ++i) brackets += "[";
  // The order matters: the callback below uses corpus[2], the layout that includes f0.json and
  // f1.json twice each, as a partner for every input.
  const std::vector<zelktest::Bytes> corpus = {
      bytesOf(kAnimated),
      bytesOf(R"({"root": {"type": "Sprite", "image": "none.png", "children": [{"type": "ProjectNode", "file": "f1.json"},
          {"type": "Text", "text": "t", "fontSize": 1e300}, {"type": "LoadingBar", "percent": -1e300},
          {"type": "Button", "text": "b", "color": [1, 2, 3], "anchor": [0.5, 0.5], "size": [4, 4]}]}})"),
      bytesOf(R"({"root": {"children": [{"type": "ProjectNode", "file": "f0.json"}, {"type": "ProjectNode", "file": "f1.json"},
          {"type": "ProjectNode", "file": "f0.json"}, {"type": "ProjectNode", "file": "f1.json"}]},
        "timeline": {"duration": 5, "timelines": [{"tag": 1, "property": "event", "frames": [{"frame": 2, "value": "e"}]}]}})"),
      bytesOf(brackets),
  };
  // Inclusions that branch can grow up to the limit for every input, so a lower one keeps the many
  // rounds short.
  const int64_t kept = readerLimit(ReaderLimit::LayoutMaxNodes);
  setReaderLimit(ReaderLimit::LayoutMaxNodes, 5000);
  int built = 0;
  zelktest::fuzzCorpus("layouts", 20260103, 300, corpus, [&](const zelktest::Bytes& input) {
    // The input is also the two files it may include, itself among them.
    writeBytes("f0.json", input);
    // Never mutated, so there is always a file that includes both itself and the input.
    writeBytes("f1.json", corpus[2]);
    // The files were just rewritten under the same names; without the purge the loader could go on
    // using the contents of the round before.
    loader->purge();
    const std::string content = zelktest::textOf(input);
    // Null is a valid answer for a broken layout. What counts is that every call returns.
    if (Node* node = loader->createNodeFromContent(content)) {
      ++built;
      node->runAction(timeline::ActionTimeline::create());
    }
    if (timeline::ActionTimeline* action = loader->createTimelineFromContent(content)) action->gotoFrameAndPlay(0, true);
    CSLoader::createNode(path("f0.json"));
    loader->fetchTextures(path("f0.json"));
    // No frame runs in this loop, so nothing else would empty the pool, and the nodes of all the
    // rounds would pile up in memory.
    AutoreleasePool::getInstance().clear();
  });
  setReaderLimit(ReaderLimit::LayoutMaxNodes, kept);
  // Guards against a run that proves nothing because every input was refused.
  EXPECT_GT(built, 0);
}
