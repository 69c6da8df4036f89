/*
 * Drives the custom scene nodes through director frames and checks what they leave behind: GL
 * calls recorded by the fixture's device, a log of draw order, or files and Lua callbacks after a
 * download. NodesTest supplies a running scene; a drawing test adds nodes to it, clears the
 * recorded calls, runs one frame and reads the calls back. UrlIconTest builds on that with an HTTP
 * server on its own thread and the script engine's Lua state, and runs frames until an answer has
 * shown itself in the global Lua list "calls". GL programs live in a shared cache, so several
 * checks are about cache keys as much as about drawing.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app/custom/blur_background_node.h"
#include "app/custom/instant_gif.h"
#include "app/custom/multiple_layers_node.h"
#include "app/custom/shader_node.h"
#include "app/custom/url_icon_widget.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/http_client.h"
#include "platform/engine/offscreen_buffer.h"
#include "platform/engine/renderer.h"
#include "platform/engine/sprite.h"
#include "platform/scripthost/function_refs.h"
#include "platform/scripthost/script_engine.h"
#include "tests/app/custom/gif_writer.h"
#include "tests/platform/engine/graphics_fixture.h"

using custom::BlurBackgroudNode;
using custom::MultipleLayersNode;
using custom::MultipleLayersParentNode;
using custom::ShaderNode;
using custom::UrlIconWidget;

namespace {

class NodesTest : public GraphicsTest {
 protected:
  // The base fixture has to be set up first, since the scene is started on what it prepares.
  void SetUp() override {
    GraphicsTest::SetUp();
    scene = runScene();
  }
  // Filters the recorded uniform calls by name, in recorded order. The pointers refer to the
  // device's records, so fetch them again after clearCalls() and a new frame.
  std::vector<const vx::GlCall*> uniforms(const std::string& name) {
    std::vector<const vx::GlCall*> out;
    for (const vx::GlCall* c : device.callsOf(vx::GlOp::UNIFORM)) {
      if (c->name == name) out.push_back(c);
    }
    return out;
  }
  vx::Scene* scene = nullptr;
};

}  // namespace

TEST_F(NodesTest, ShaderNodeProgramsUniformsAndCacheKey) {
  writeBytes("wave.frag", {'u', 'n', 'i', 'f', 'o', 'r', 'm', ' ', 'v', 'e', 'c', '2', ' ', 'u', '_', 'c', 'e', 'n', 't',
                           'e', 'r', ';'});
  writeBytes("plain.vert", {'a', 't', 't', 'r', 'i', 'b', 'u', 't', 'e', ' ', 'v', 'e', 'c', '4', ' ', 'a', '_', 'p',
                            'o', 's', 'i', 't', 'i', 'o', 'n', ';'});
  // Resolution and content size are expected at half the frame: 2272 x 1280 gives 1136 x 640. The
  // centre goes the other way, from points back to frame pixels, so (100, 50) becomes (200, 100).
  director->setFrameSize(vx::Size(2272, 1280));
  // a and b name the same files and must end up with one shared program. c adds a vertex file,
  // which gives it a key of its own: the vertex path followed directly by the fragment path.
  ShaderNode* a = ShaderNode::shaderNodeWithVertex("", path("wave.frag"));
  ShaderNode* b = ShaderNode::shaderNodeWithVertex("", path("wave.frag"));
  ShaderNode* c = ShaderNode::shaderNodeWithVertex(path("plain.vert"), path("wave.frag"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(c, nullptr);
  vx::GLProgram* shared = vx::GLProgramCache::getInstance()->getGLProgram(path("wave.frag"));
  ASSERT_NE(shared, nullptr);  // key: "" + the fragment file
  EXPECT_EQ(a->getGLProgram(), shared);
  EXPECT_EQ(b->getGLProgram(), shared);
  // With an empty vertex path the stock position-texture-colour shader stands in.
  EXPECT_EQ(shared->getVertexSource(), vx::GLProgram::POSITION_TEXTURE_COLOR_VERT);
  EXPECT_EQ(c->getGLProgram(), vx::GLProgramCache::getInstance()->getGLProgram(path("plain.vert") + path("wave.frag")));
  EXPECT_EQ(a->getResolution(), vx::Size(1136, 640));
  EXPECT_EQ(a->getContentSize(), vx::Size(1136, 640));
  a->setPosition(100, 50);
  EXPECT_EQ(a->getCenter(), vx::Vec2(200, 100));  // frame pixels: twice the points

  // A missing file or a failed build gives no node and caches nothing.
  const size_t programs = vx::GLProgramCache::getInstance()->size();
  EXPECT_EQ(ShaderNode::shaderNodeWithVertex("", path("missing.frag")), nullptr);
  // Here the fragment file exists and only the vertex file is absent, so either one missing is
  // enough to fail.
  EXPECT_EQ(ShaderNode::shaderNodeWithVertex(path("missing.vert"), path("wave.frag")), nullptr);
  EXPECT_EQ(vx::GLProgramCache::getInstance()->size(), programs);
  EXPECT_EQ(vx::GLProgramCache::getInstance()->getGLProgram(path("missing.frag")), nullptr);

  // The same pair is searched for among the recorded blend calls at the end of the test.
  a->setBlendFunc(vx::BlendFunc{1, 771});
  ShaderNode* bare = ShaderNode::create();  // no program: draws nothing
  scene->addChild(a);
  scene->addChild(bare);
  // Dropping what was recorded so far lets the counts below stand for exactly one frame.
  device.clearCalls();
  director->mainLoop(0.0f);
  const auto centers = uniforms("u_center");
  // One upload for two nodes in the scene: the node without a program sends no uniforms.
  ASSERT_EQ(centers.size(), 1u);
  EXPECT_EQ(centers[0]->uniform.f[0], 200.0f);
  EXPECT_EQ(centers[0]->uniform.f[1], 100.0f);
  const auto res = uniforms("u_resolution");
  ASSERT_EQ(res.size(), 1u);
  EXPECT_EQ(res[0]->uniform.f[0], 1136.0f);
  // Only triangle strips are counted, because the frame may hold other draws. The total of 1 also
  // proves that the bare node drew nothing.
  size_t strips = 0;
  for (const vx::GlCall* d : device.callsOf(vx::GlOp::DRAW)) {
    if (d->args[0] != vx::gl::TRIANGLE_STRIP) continue;
    ++strips;
    ASSERT_EQ(d->vertices.size(), 4u);
    EXPECT_EQ(d->program, shared->getProgram());
    // The quad is laid out in points, so its far corner is at x = 1136 and not at the frame's
    // 2272.
    EXPECT_EQ(d->vertices[3].vertices.x, 1136.0f);
    EXPECT_EQ(d->vertices[0].texCoords, (vx::Tex2F{0, 1}));
  }
  EXPECT_EQ(strips, 1u);
  const auto blends = device.callsOf(vx::GlOp::BLEND_FUNC);
  ASSERT_FALSE(blends.empty());
  bool sawBlend = false;
  // Other blend calls may share the frame, so one matching pair anywhere in the list is enough.
  for (const vx::GlCall* bl : blends) sawBlend |= bl->args[0] == 1 && bl->args[1] == 771;
  EXPECT_TRUE(sawBlend);
}

namespace {

// Registers a program under the key that BlurBackgroudNode::create() depends on; until this has
// run, create() returns null. The fragment text declares the two uniforms that the test reads
// back.
void addBlurProgram() {
  vx::GLProgram* blur = vx::GLProgram::createWithByteArrays(
      vx::GLProgram::POSITION_TEXTURE_COLOR_VERT, "uniform float u_radius;\nuniform vec2 u_resolution;\n");
  vx::GLProgramCache::getInstance()->addGLProgram(blur, BlurBackgroudNode::kBlurProgram);
}

}  // namespace

TEST_F(NodesTest, BlurNodeCapturesOnceAndDrawsThroughItsProgram) {
  director->setFrameSize(vx::Size(64, 32));
  EXPECT_EQ(BlurBackgroudNode::create(), nullptr);  // no blur program yet
  addBlurProgram();
  BlurBackgroudNode* blur = BlurBackgroudNode::create();
  ASSERT_NE(blur, nullptr);
  // Records the callback's argument in order: true ahead of the capture, false after it. The
  // vector must outlive the frames that run the node, as the lambda holds it by reference.
  std::vector<bool> events;
  blur->setEventCallback([&](bool before) { events.push_back(before); });
  {
    // The target goes from the tree before the visit: the node keeps it until captured.
    vx::Sprite* target = vx::Sprite::create();
    scene->addChild(target);
    blur->setBlurTargetNode(target);
    scene->removeChild(target);
  }
  blur->setVisible(false);
  scene->addChild(blur);
  director->mainLoop(0.0f);
  EXPECT_FALSE(blur->isCaptured());  // invisible: waits
  EXPECT_TRUE(events.empty());
  blur->setVisible(true);
  // Cleared so that the framebuffer binding and the blur draw found below belong to the capturing
  // frame.
  device.clearCalls();
  director->mainLoop(0.0f);
  EXPECT_TRUE(blur->isCaptured());
  // The node lets go of its target once the capture is done, which ends the hold that kept the
  // removed sprite usable.
  EXPECT_EQ(blur->getBlurTargetNode(), nullptr);
  EXPECT_EQ(events, std::vector<bool>({true, false}));
  vx::OffscreenBuffer* buffer = director->getRenderer()->getOffscreenBuffer();
  bool boundOffscreen = false;
  // The frame may bind several framebuffers, so any binding of the renderer's offscreen one
  // counts.
  for (const vx::GlCall* c : device.callsOf(vx::GlOp::BIND_FRAMEBUFFER)) boundOffscreen |= c->object == buffer->getFramebuffer();
  EXPECT_TRUE(boundOffscreen);
  // Counts the draws made with the blur program since the last clearCalls() and checks the quad of
  // each on the way. It can be called after every frame, since it asks the device afresh. The
  // expected y of 32 is the frame height set at the top of the test.
  auto blurDraws = [&] {
    int n = 0;
    for (const vx::GlCall* d : device.callsOf(vx::GlOp::DRAW)) {
      if (d->program == blur->getBlurProgram()->getProgram()) {
        ++n;
        EXPECT_EQ(d->vertices[0].vertices.y, 32.0f);  // the whole frame
        EXPECT_EQ(d->vertices[0].texCoords.v, 0.0f);  // flipped: the top row samples v = 0
      }
    }
    return n;
  };
  EXPECT_EQ(blurDraws(), 1);
  const auto radius = uniforms("u_radius");
  ASSERT_EQ(radius.size(), 1u);
  // Nothing in the test sets a radius, so 4 is the node's default.
  EXPECT_EQ(radius[0]->uniform.f[0], 4.0f);
  const auto res = uniforms("u_resolution");
  ASSERT_EQ(res.size(), 1u);
  EXPECT_EQ(res[0]->uniform.f[0], 64.0f);
  // Later frames draw the capture again without capturing.
  device.clearCalls();
  director->mainLoop(0.0f);
  EXPECT_EQ(blurDraws(), 1);
  // Still the two events of the first capture: a captured node does not call back again.
  EXPECT_EQ(events.size(), 2u);

  // Made without init: no program, nothing drawn, no crash.
  BlurBackgroudNode* bare = BlurBackgroudNode::createUninitialised();
  vx::Node* other = vx::Node::create();
  scene->addChild(other);
  bare->setBlurTargetNode(other);
  scene->addChild(bare);
  device.clearCalls();
  director->mainLoop(0.0f);
  EXPECT_TRUE(bare->isCaptured());
  // The lambda compares against the first node's program, so one draw means that node's stored
  // capture was drawn and the second added none with it.
  EXPECT_EQ(blurDraws(), 1);  // only the first node's
}

namespace {

// Writes its name into the shared draw log when drawn.
class Recorder : public vx::Node {
 public:
  // The node comes back autoreleased, so add it to a parent to keep it. It stores the log pointer
  // without owning it, and the vector must live as long as the node can be drawn.
  static Recorder* create(std::vector<std::string>* log, const std::string& name) {
    auto* r = new Recorder();
    r->log_ = log;
    r->setName(name);
    return vx::autoreleased(r);
  }
  void draw(vx::Renderer*, const vx::Mat4&) override { log_->push_back(getName()); }

 private:
  std::vector<std::string>* log_ = nullptr;
};

}  // namespace

TEST_F(NodesTest, LayersDrawLayerByLayer) {
  std::vector<std::string> log;
  // Two layers are asked for, while each child below gets four parts: one background at z -1 and
  // three at z 0.
  MultipleLayersParentNode* parent = MultipleLayersParentNode::create(2);
  ASSERT_NE(parent, nullptr);
  for (const char* name : {"P", "Q"}) {
    MultipleLayersNode* child = MultipleLayersNode::create();
    child->addChild(Recorder::create(&log, std::string(name) + ".bg"), -1);
    for (const char* part : {"a", "b", "c"}) child->addChild(Recorder::create(&log, std::string(name) + "." + part), 0);
    parent->addChild(child);
  }
  parent->addChild(vx::ui::Widget::create());  // not a layered node: refused
  // The overload with z order and tag has to refuse a plain node as well, hence the count of 2
  // afterwards.
  parent->addChild(vx::Node::create(), 1, 7);
  EXPECT_EQ(parent->getChildrenCount(), 2u);
  scene->addChild(parent);
  director->mainLoop(0.0f);
  // Layer 0 takes the first part of each child (P.bg, Q.bg) and layer 1 the second (P.a, Q.a).
  // What lies beyond the two layers follows child by child: P.b and P.c, then Q.b and Q.c.
  EXPECT_EQ(log, std::vector<std::string>({"P.bg", "Q.bg", "P.a", "Q.a", "P.b", "P.c", "Q.b", "Q.c"}));

  // An invisible child draws none of its layers.
  log.clear();
  // Index 0 is P, the first child added, so only the Q entries remain and keep their order.
  parent->getChildren()[0]->setVisible(false);
  director->mainLoop(0.0f);
  EXPECT_EQ(log, std::vector<std::string>({"Q.bg", "Q.a", "Q.b", "Q.c"}));

  MultipleLayersNode* model = MultipleLayersNode::create();
  model->setPosition(12, 34);
  model->setName("model");
  MultipleLayersNode* copy = model->clone();
  EXPECT_EQ(copy->getPosition(), vx::Vec2(12, 34));
  EXPECT_EQ(copy->getName(), "model");
  // The layer count must survive cloning, or the copy would interleave its children differently.
  EXPECT_EQ(parent->clone()->getLayerCount(), 2);

  // A script's count may be any int: layers past what a child index holds
  // (16 bits) name no child, and are not walked frame after frame.
  log.clear();
  MultipleLayersParentNode* deep = MultipleLayersParentNode::create(std::numeric_limits<int>::max());
  MultipleLayersNode* child = MultipleLayersNode::create();
  for (const char* part : {"a", "b"}) child->addChild(Recorder::create(&log, std::string("D.") + part), 0);
  deep->addChild(child);
  // Taken out so that its recorders, which write to the same log, do not mix with those of the
  // deep parent.
  scene->removeChild(parent);
  scene->addChild(deep);
  director->mainLoop(0.0f);
  EXPECT_EQ(log, std::vector<std::string>({"D.a", "D.b"}));
}

namespace {

class UrlIconTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    // Four channels for 2 x 2 pixels make the 16 bytes. The images are written to disk and read
    // back, so that the tests can compare a download byte for byte with what the server sent.
    writePng("icon.png", 2, 2, 4, std::vector<unsigned char>(16, 255));
    png_ = bytesOf(path("icon.png"));
    ASSERT_TRUE(writeGif(path("anim.gif"), 2, 2, {0, 0, 0, 255, 0, 0}, 0,
                         {solidFrame(0, 0, 2, 2, 1), solidFrame(0, 0, 2, 2, 0)}));
    gif_ = bytesOf(path("anim.gif"));
    server_.Get("/icon.png", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(png_.begin(), png_.end()), "image/png");
    });
    server_.Get("/anim.gif", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(gif_.begin(), gif_.end()), "image/gif");
    });
    // 200 answers whose bodies are no image: a page, a GIF without a frame.
    server_.Get("/page.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html>sign in to the network first</html>", "text/html");
    });
    server_.Get("/frameless.gif", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("GIF89a\1\0\1\0\0\0\0\0\x3b", 14), "image/gif");
    });
    server_.Get("/missing.png", [this](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(std::string(png_.begin(), png_.end()), "image/png");  // an error page that looks like one
    });
    // Binding happens here and not on the thread, so the port is known before url() is first used.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Waits up to about five seconds for the server thread to begin listening, so that no test
    // sends its request too early.
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    vx::HttpClient::getInstance()->setPlainHttpAllowed(true);
    // Borrowed from the script engine and valid until TearDown destroys it.
    L = scripthost::ScriptEngine::instance().state();
  }
  // Goes from the users to what they use: the HTTP client ends before its server, and the widgets
  // leave the scene while the script engine that holds their callback references still exists.
  void TearDown() override {
    vx::HttpClient::destroyInstance();
    server_.stop();
    // SetUp can stop at a failed assertion before the thread starts, and joining a thread that
    // never started would throw.
    if (thread_.joinable()) thread_.join();
    scene->removeAllChildren();
    director->mainLoop(0.0f);
    scripthost::ScriptEngine::destroy();
    NodesTest::TearDown();
  }
  // A file that cannot be opened gives an empty vector, not an error.
  std::vector<unsigned char> bytesOf(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
  }
  std::string url(const std::string& p) const { return "http://127.0.0.1:" + std::to_string(port_) + p; }
  // A Lua function that appends its argument to the global list "calls".
  int callback() {
    // The list is created only once, so the results of several callbacks in one test add up, as in
    // "true,true". The chunk leaves the new function on top of the stack.
    luaL_dostring(L, "calls = calls or {}; return function(ok) calls[#calls + 1] = tostring(ok) end");
    // The reference keeps the function alive, so the stack copy can be popped and the stack ends
    // as it began.
    const int ref = scripthost::FunctionRefs::ref(L, -1);
    lua_pop(L, 1);
    return ref;
  }
  // Joins the results with commas and gives "" before the first callback, which is how the tests
  // notice an arrival. The text is copied before the pop, since Lua may free the string
  // afterwards.
  std::string calls() {
    luaL_dostring(L, "return table.concat(calls or {}, ',')");
    std::string out = lua_tostring(L, -1);
    lua_pop(L, 1);
    return out;
  }
  // Runs frames until the condition holds and gives up with false after ten seconds. The condition
  // is tested before the first frame, so one that is already true costs none.
  bool runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      director->mainLoop(0.01f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  UrlIconWidget* widget() {
    UrlIconWidget* w = UrlIconWidget::create();
    scene->addChild(w);
    return w;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::vector<unsigned char> png_, gif_;
  lua_State* L = nullptr;
};

}  // namespace

TEST_F(UrlIconTest, DownloadsShowAndCallBackOnce) {
  UrlIconWidget* w = widget();
  const int ref = callback();
  w->setLuaScriptCallback(ref);
  w->loadFromUrl(url("/icon.png"), path("icon_dl.png"));
  ASSERT_TRUE(runUntil([&] { return calls() != ""; }));
  EXPECT_EQ(calls(), "true");
  EXPECT_EQ(bytesOf(path("icon_dl.png")), png_);
  EXPECT_FALSE(w->isGif());
  ASSERT_NE(w->getVirtualRenderer(), nullptr);
  // The callback serves one load: once called, the widget reports 0 and the registry no longer
  // holds the reference.
  EXPECT_EQ(w->getLuaScriptCallback(), 0);
  EXPECT_FALSE(scripthost::FunctionRefs::contains(L, ref));

  // A GIF becomes an animated renderer.
  UrlIconWidget* g = widget();
  g->setLuaScriptCallback(callback());
  g->loadFromUrl(url("/anim.gif"), path("anim_dl.gif"));
  ASSERT_TRUE(runUntil([&] { return calls() == "true,true"; }));
  EXPECT_TRUE(g->isGif());
  EXPECT_EQ(bytesOf(path("anim_dl.gif")), gif_);
}

TEST_F(UrlIconTest, FailedAnswersLeaveNoFile) {
  UrlIconWidget* w = widget();
  w->loadFromUrl("", path("icon.png"));  // shown from the file at once
  // Kept to compare by address: each failure below must leave this very renderer in place.
  vx::Node* before = w->getVirtualRenderer();
  ASSERT_NE(before, nullptr);
  w->setLuaScriptCallback(callback());
  w->loadFromUrl(url("/missing.png"), path("missing.png"));
  ASSERT_TRUE(runUntil([&] { return calls() != ""; }));
  EXPECT_EQ(calls(), "false");
  EXPECT_FALSE(std::filesystem::exists(path("missing.png")));  // a 404 body is never the file
  EXPECT_EQ(w->getVirtualRenderer(), before);                   // the previous renderer stays
  // A 200 answer is no image by itself: a body that shows nothing is a
  // failure, and is not kept to be shown (as nothing) from then on.
  for (const std::string name : {"page.png", "frameless.gif"}) {
    // The list grows by one in every round, so the wait is for a change and not for a fixed text.
    // The first round goes from "false" to "false,false".
    const std::string earlier = calls();
    w->setLuaScriptCallback(callback());
    w->loadFromUrl(url("/" + name), path(name));
    ASSERT_TRUE(runUntil([&] { return calls() != earlier; })) << name;
    EXPECT_EQ(calls(), earlier + ",false") << name;
    EXPECT_FALSE(std::filesystem::exists(path(name))) << name;
    EXPECT_EQ(w->getVirtualRenderer(), before) << name;
  }
  // Nothing listens on a closed port.
  w->setLuaScriptCallback(callback());
  w->loadFromUrl("http://127.0.0.1:1/none.png", path("none.png"));
  // Four in all: the 404, the two bodies without an image, and the refused connection.
  ASSERT_TRUE(runUntil([&] { return calls() == "false,false,false,false"; }));
  EXPECT_FALSE(std::filesystem::exists(path("none.png")));
}

TEST_F(UrlIconTest, LocalFilesNeedNoCallback) {
  // A GIF header for a 1 x 1 image followed directly by the trailer byte, so there is no frame to
  // show.
  writeBytes("frameless.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B});
  UrlIconWidget* w = widget();
  w->setLuaScriptCallback(callback());
  // The path already holds a file, so that file is shown and the address is not what decides: it
  // names a PNG, yet the widget turns into a GIF before any frame has run.
  w->loadFromUrl(url("/icon.png"), path("anim.gif"));
  EXPECT_TRUE(w->isGif());
  w->loadFromUrl(url("/icon.png"), path("frameless.gif"));
  EXPECT_FALSE(w->isGif());
  // Unlike a failed download, an existing file that shows nothing does clear the previous
  // renderer.
  EXPECT_EQ(w->getVirtualRenderer(), nullptr);
  // A few frames give a late callback the chance to appear before the list is checked.
  for (int i = 0; i < 5; ++i) director->mainLoop(0.01f);
  EXPECT_EQ(calls(), "");  // never called for a local file
  const int ref = w->getLuaScriptCallback();
  // The reference was never used up, so the widget still holds it and cancelling has to release
  // it.
  EXPECT_GT(ref, 0);
  w->cancelLuaScriptCallback();
  EXPECT_EQ(w->getLuaScriptCallback(), 0);
  EXPECT_FALSE(scripthost::FunctionRefs::contains(L, ref));
}
