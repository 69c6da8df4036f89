// Image views from URLs against a loopback HTTP server (200, 404, a short
// body, a server slower than the time-out, a cache file used as it is),
// MD5 cache names, the grey look, the "csb" and "urlImg" tags and the
// rich text's format size.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/engine/action_timeline.h"
#include "platform/engine/cs_loader.h"
#include "platform/engine/font_atlas.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/http_client.h"
#include "platform/engine/main_thread_queue.h"
#include "platform/engine/ui_rich_text.h"
#include "platform/engine/ui_widgets.h"
#include "tests/platform/engine/graphics_fixture.h"

using namespace vx;

namespace {

// Serves one small image in several good and broken ways and counts the requests that reach it.
// The tests compare that count, the cache files under a writable directory of their own and the
// state of the view.
class UrlImageTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    const std::string file = writePng("served.png", 6, 4, 4, solid(6, 4, {200, 100, 50, 255}));
    // The encoded bytes are kept in memory, both to serve them and to compare them with the cache
    // file later. Nothing writes them after this, so the handlers can read them from the server's
    // threads.
    png_ = readBytes(file);
    std::filesystem::create_directories(path("writable"));
    FileUtils::getInstance()->setWritablePath(path("writable"));
    server_.Get("/img.png", [this](const httplib::Request&, httplib::Response& res) {
      // Counted on a server thread and read by the test on the main thread, hence the atomic.
      ++requests_;
      res.set_content(std::string(png_.begin(), png_.end()), "image/png");
    });
    server_.Get("/missing.png", [this](const httplib::Request&, httplib::Response& res) {
      ++requests_;
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    server_.Get("/page.png", [this](const httplib::Request&, httplib::Response& res) {
      ++requests_;
      res.set_content("<html>sign in to the network first</html>", "text/html");  // a portal's 200
    });
    server_.Get("/short.png", [this](const httplib::Request&, httplib::Response& res) {
      ++requests_;
      // Announces the whole image, sends half, and closes.
      const size_t half = png_.size() / 2;
      // The announced length is the full size. The first call comes with offset 0 and writes half;
      // the next comes with offset half and returns false, which makes the server give up the body
      // and close the connection.
      res.set_content_provider(png_.size(), "image/png", [this, half](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset >= half) return false;
        sink.write(reinterpret_cast<const char*>(png_.data()), half);
        return true;
      });
    });
    server_.Get("/slow.png", [this](const httplib::Request&, httplib::Response& res) {
      ++requests_;
      // Longer than the client's 1 s read limit set below, so this answer comes too late.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content(std::string(png_.begin(), png_.end()), "image/png");
    });
    server_.set_read_timeout(1, 0);
    server_.set_keep_alive_timeout(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only reaches a server that is already listening.
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(server_.is_running());
    HttpClient* client = HttpClient::getInstance();
    client->setPlainHttpAllowed(true);
    client->setTimeoutForConnect(2);
    client->setTimeoutForRead(1);
  }
  void TearDown() override {
    // Client before server, so that no transfer is left when the server stops.
    HttpClient::destroyInstance();
    server_.stop();
    if (thread_.joinable()) thread_.join();
    // Work already queued for the main thread runs now, while the caches and the engine it may use
    // still exist.
    MainThreadQueue::runAll();
    CSLoader::destroyInstance();
    FontAtlasCache::purgeCachedData();
    GraphicsTest::TearDown();
  }
  std::string url(const std::string& p) const { return "http://127.0.0.1:" + std::to_string(port_) + p; }
  // Frames until the view's request has been answered (bounded).
  bool settle(ui::ImageView* view) {
    // The reference count tells when the view is free: a request in flight holds a reference on
    // it. The caller has to own one reference itself, so a count of 1 means the request has let
    // go. After ten seconds the loop gives up and the result is false.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (view->getReferenceCount() > 1 && std::chrono::steady_clock::now() < deadline) {
      // The answer is handled on the main thread, so without frames the count would never fall.
      director->mainLoop(0.01f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return view->getReferenceCount() == 1;
  }
  // The view comes back with a reference that the caller has to release.
  ui::ImageView* load(const std::string& p) {
    ui::ImageView* view = ui::ImageView::createWithUrl(url(p));
    // Taken before the first frame, because frames also drop the reference that create left to the
    // autorelease pool, and the view would die during the wait.
    view->retain();
    EXPECT_TRUE(settle(view)) << p;
    return view;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::vector<unsigned char> png_;
};

}  // namespace

TEST_F(UrlImageTest, CacheNamesAreTheLowercaseMd5OfTheUrl) {
  EXPECT_EQ(ui::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(ui::md5Hex("http://example.com/a.png"), "b876851593b9e119ed73f38561576bda");
  // The cache file is the bare hash in the writable directory, with no extension, whatever the URL
  // ends in.
  EXPECT_EQ(ui::ImageView::urlCacheFile("http://example.com/a.png"),
            path("writable/") + "b876851593b9e119ed73f38561576bda");
}

TEST_F(UrlImageTest, AnsweredImagesAreCachedAndLoadedFailuresCacheNothing) {
  ui::ImageView* ok = load("/img.png");
  const std::string cached = ui::ImageView::urlCacheFile(url("/img.png"));
  // The cache holds the bytes as they were served, not an image encoded again.
  EXPECT_EQ(readBytes(cached), png_);
  EXPECT_TRUE(ok->getSprite()->isVisible());
  EXPECT_EQ(ok->getContentSize(), Size(6, 4));
  ok->release();

  struct Case {
    const char* path;
    const char* what;
  };
  // Each case breaks at another stage: the status, the content behind a status of 200, the length,
  // and the time. A check of the status alone would let /page.png into the cache.
  for (Case c : {Case{"/missing.png", "404"}, Case{"/page.png", "a page, not an image"},
                 Case{"/short.png", "short body"}, Case{"/slow.png", "time-out"}}) {
    ui::ImageView* view = load(c.path);
    EXPECT_FALSE(std::filesystem::exists(ui::ImageView::urlCacheFile(url(c.path)))) << c.what;
    // The download's temporary file must be gone too, or a broken transfer would leave its half
    // behind.
    EXPECT_FALSE(std::filesystem::exists(ui::ImageView::urlCacheFile(url(c.path)) + ".tmp")) << c.what;
    EXPECT_EQ(view->getSprite()->getTexture(), nullptr) << c.what;
    view->release();
  }
  // One good load and four failures make 1 + 4 = 5, so no failed URL was tried a second time.
  EXPECT_EQ(requests_.load(), 5);
}

TEST_F(UrlImageTest, ACachePathOfAnExistingFileIsUsedWithoutARequest) {
  const std::string file = writePng("local.png", 3, 3, 4, solid(3, 3, {1, 2, 3, 255}));
  ui::ImageView* view = ui::ImageView::create();
  view->loadTextureFromUrl(url("/img.png").c_str(), file.c_str());
  // The local file is 3x3 and the served image 6x4, so the size tells which one was loaded. No
  // frame has run yet: the file is loaded within the call.
  EXPECT_EQ(view->getContentSize(), Size(3, 3));
  EXPECT_EQ(view->getReferenceCount(), 1u) << "no request holds it";
  view->loadTextureFromUrl(nullptr);  // nothing happens
  // The null call also leaves the earlier URL in place.
  EXPECT_EQ(view->getUrl(), url("/img.png"));
  // Without a cache path the old file is not trusted: two views both download.
  ui::ImageView* a = load("/img.png");
  ui::ImageView* b = load("/img.png");
  EXPECT_EQ(requests_.load(), 2);
  a->release();
  b->release();
}

TEST_F(UrlImageTest, ADisabledImageViewDrawsInGrey) {
  ui::ImageView* view = ui::ImageView::create(writePng("g.png", 2, 2, 4, solid(2, 2, {1, 2, 3, 255})));
  view->setEnabled(false);
  // Programs come from a shared cache, so comparing pointers is enough to tell which shader is in
  // use.
  EXPECT_EQ(view->getSprite()->getGLProgramState()->getGLProgram(),
            GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_GRAYSCALE));
  view->setEnabled(true);
  EXPECT_EQ(view->getSprite()->getGLProgramState()->getGLProgram(),
            GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
}

TEST_F(UrlImageTest, CsbAndUrlImgTagsInsertTheirNodes) {
  // The tags are unknown to the parser until they are registered, so this has to come before the
  // XML is parsed.
  ui::registerRichTextCustomTags();
  // The root has its own size of 30x12 and two children: one plain node and one that holds text.
  // That gives the child attribute both a target that can take a text and one that cannot.
  const std::string scene = R"({"root": {"type": "Node", "size": [30, 12], "children": [
      {"type": "Node", "name": "plain"},
      {"type": "Text", "name": "label", "text": "old"}]},
    "timeline": {"duration": 10, "timelines": []}})";
  const std::string file = writeBytes("badge.json", std::vector<unsigned char>(scene.begin(), scene.end()));
  const std::string xml = "<csb src=\"" + file + "\" tag=\"5\" width=\"0\" height=\"40\" child=\"plain\" text=\"x\"/>"
                          "<csb src=\"" + file + "\" tag=\"6\" width=\"20\" height=\"40\" animation=\"yes\" "
                          "child=\"label\" text=\"new\"/>"
                          "<csb src=\"nowhere.json\"/>"
                          "<urlImg src=\"" + url("/img.png") + "\" tag=\"7\" width=\"16\" height=\"8\"/>";
  ui::RichText* text = ui::RichText::createWithXML(xml);
  ASSERT_NE(text, nullptr);
  const auto& elements = text->getElements();
  // Four tags go in and three elements come out, so the indices below skip the missing scene: 0
  // and 1 are the csb nodes, 2 is the image.
  ASSERT_EQ(elements.size(), 3u) << "a missing scene file adds nothing";
  auto node = [&](size_t i) { return static_cast<ui::RichElementCustomNode*>(elements[i])->getCustomNode(); };
  EXPECT_EQ(node(0)->getTag(), 5);
  EXPECT_EQ(elements[0]->getTag(), 5);
  // The height of 40 is ignored as well: with width 0 neither value is applied.
  EXPECT_EQ(node(0)->getContentSize(), Size(30, 12)) << "width 0 keeps the node's own size";
  EXPECT_EQ(node(1)->getContentSize(), Size(20, 40));
  // The first tag names "plain" as its child, which cannot show text, so its "x" must not end up
  // in the label beside it.
  EXPECT_EQ(dynamic_cast<ui::Text*>(node(0)->getChildByName("label"))->getString(), "old")
      << "a match that is no text ends the search";
  EXPECT_EQ(dynamic_cast<ui::Text*>(node(1)->getChildByName("label"))->getString(), "new");
  // The tag with an animation attribute runs its timeline as an action on the node; it carries no
  // tag of its own, hence the lookup by INVALID_TAG.
  auto* played = dynamic_cast<timeline::ActionTimeline*>(node(1)->getActionByTag(Action::INVALID_TAG));
  ASSERT_NE(played, nullptr);
  EXPECT_TRUE(played->isPlaying());
  auto* image = dynamic_cast<ui::ImageView*>(node(2));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->getTag(), 7);
  EXPECT_EQ(image->getAnchorPoint(), Vec2(0, 0));
  // The size from the tag holds, not the 6x4 of the served image.
  EXPECT_EQ(image->getContentSize(), Size(16, 8));
  EXPECT_TRUE(settle(image) || image->getReferenceCount() > 1);
  // Tag handlers are registered for the class and not for one text, so they would otherwise stay
  // for later tests.
  ui::RichText::removeTagDescription("csb");
  ui::RichText::removeTagDescription("urlImg");
}

TEST_F(UrlImageTest, TheFormatSizeCountsTheSpaceOncePerLine) {
  ui::RichText* text = ui::RichText::create();
  EXPECT_EQ(text->getFormatSize(), Size(0, 0)) << "before a pass";
  // Nodes of a known size stand in for text, which keeps font metrics out of the sums below.
  auto box = [](float h) {
    Node* n = Node::create();
    n->setContentSize(Size(10, h));
    return n;
  };
  // With a fixed size of 100x100 the widget does not take on the size of its content, so the
  // format size has to come from the lines themselves.
  text->ignoreContentAdaptWithSize(false);
  text->setContentSize(Size(100, 100));
  text->setVerticalSpace(5);
  text->pushBackElement(ui::RichElementCustomNode::create(1, Color3B{255, 255, 255}, 255, box(20)));
  text->pushBackElement(ui::RichElementNewLine::create(2, Color3B{255, 255, 255}, 255));
  text->pushBackElement(ui::RichElementCustomNode::create(3, Color3B{255, 255, 255}, 255, box(30)));
  text->formatText();
  // Two lines of 20 and 30, each with the space of 5: 25 + 35 = 60. The width is that of the
  // widest line, 10.
  EXPECT_EQ(text->getFormatSize(), Size(10, 60));
  text->ignoreContentAdaptWithSize(true);
  text->formatText();
  // Here the space counts only between the lines: 20 + 5 + 30 = 55.
  EXPECT_EQ(text->getFormatSize(), Size(10, 55)) << "adapting: the size the pass gave the widget";
  text->removeAllElements();
  EXPECT_TRUE(text->getElements().empty());
  // Removing the elements marks the layout as out of date, so the next pass does not keep the old
  // lines.
  EXPECT_TRUE(text->isFormatDirty());
}
