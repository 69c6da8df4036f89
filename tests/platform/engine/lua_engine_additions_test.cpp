// The engine additions in Lua: every added binding's exact error text, what
// each answers, the loader's class, and scripts loaded out of zip archives
// that the test writes with minizip (plain and protected).
#include <minizip/zip.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "app/resource_cipher.h"
#include "platform/engine/action_timeline.h"
#include "platform/engine/application.h"
#include "platform/engine/cs_loader.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/font_atlas.h"
#include "platform/engine/http_client.h"
#include "platform/engine/main_thread_queue.h"
#include "platform/engine/reader_limits.h"
#include "platform/engine/lua/lua_engine.h"
#include "platform/engine/lua/lua_engine_conversions.h"
#include "platform/engine/lua/lua_zip_loader.h"
#include "platform/engine/renderer.h"
#include "platform/engine/ui_rich_text.h"
#include "platform/engine/ui_scroll_view.h"
#include "platform/engine/ui_widgets.h"
#include "platform/scripthost/script_engine.h"
#include "tests/platform/engine/graphics_fixture.h"
#include "tests/support/fuzz.h"

using namespace vx;

namespace {

// Fixture for tests that cross between C++ and Lua. A script leaves its answers in Lua globals,
// and the test reads them back with number() or truth(), or checks them in a second script.
// Globals outlive a chunk and locals do not, so a value that is checked later must not be declared
// local.
class LuaAdditionsTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    // The state belongs to the script engine, not to the fixture. The bindings must be registered
    // on it before a script names vx, vxui or vxs.
    L = scripthost::ScriptEngine::instance().state();
    register_all_vx(L);
    // With the test directory as search path, scripts can name a file as plain "s.json" after
    // writeBytes has put it there.
    FileUtils::getInstance()->setSearchPaths({dir});
    FileUtils::getInstance()->setWritablePath(dir);
    lua_pushstring(L, dir.c_str());
    lua_setglobal(L, "dir");
  }
  void TearDown() override {
    // Drops whatever a test left on the stack while the state still exists; the engine that owns
    // it is destroyed a few steps below.
    lua_settop(L, 0);
    // Requests still under way let go of their image views.
    HttpClient::destroyInstance();
    // Work still queued for the main thread runs now, before the script engine goes, because a
    // queued callback may lead back into Lua.
    MainThreadQueue::runAll();
    scripthost::ScriptEngine::destroy();
    // Search paths, decryptor and cipher key are settings of the process, not of the fixture.
    // Without this reset, a decryptor installed by one test would stay in place for the files of
    // the next.
    FileUtils::getInstance()->setSearchPaths({});
    FileUtils::getInstance()->setDecryptor(nullptr);
    ResourceCipher::cleanup();
    timeline::ActionTimelineCache::destroyInstance();
    CSLoader::destroyInstance();
    FontAtlasCache::purgeCachedData();
    GraphicsTest::TearDown();
  }
  // Answers false when the chunk fails to run. Tests use that for checks written in Lua: a failing
  // assert(...) raises an error, run() gives false, and the EXPECT_TRUE around it reports the
  // failure.
  bool run(const std::string& code) { return scripthost::ScriptEngine::instance().stack().executeString(code.c_str()); }
  // The message a call raises, without the position luaL_error puts first.
  std::string errorOf(const std::string& code) {
    // The code becomes the body of a function under pcall, so an error is caught and kept in the
    // global err. A call that raises nothing gives '<no error>'. The pattern wants digits and
    // another colon after the first colon, so a message that begins "vx.Node:getWorldPosition"
    // keeps its own colon. The "or" expression also cuts gsub's two results down to the string.
    const std::string wrapped = "local ok, e = pcall(function() " + code + " end)\n"
                                "err = ok and '<no error>' or e:gsub('^[^:]*:%d+: ', '')";
    // An error raised by the code does not make this fail, since pcall has caught it. It fails
    // when the wrapped text does not even compile, for example after a typing slip in a table row.
    EXPECT_TRUE(run(wrapped)) << code;
    lua_getglobal(L, "err");
    // The pointer from lua_tostring is good only while the value is on the stack, so the text is
    // copied into a std::string before the pop.
    std::string out = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return out;
  }
  // Tests pass objects as ui::Widget* and still call RichText, ListView or Text methods on them
  // from Lua. The Lua class therefore has to come from the object itself and not from T.
  template <class T>
  void setGlobal(const char* name, T* object) {
    vx::lua::pushRef(L, object);
    lua_setglobal(L, name);
  }
  // Lua converts numeric strings too, and gives 0 for nil or for a value that is no number. A
  // check against 0 therefore relies on the script having been asserted to run first.
  double number(const char* global) {
    lua_getglobal(L, global);
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
  }
  // Follows Lua's idea of truth: nil and false are false, while 0 and the empty string are true. A
  // global that was never set reads as false.
  bool truth(const char* global) {
    lua_getglobal(L, global);
    const bool v = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return v;
  }
  // A zip of (name, contents) entries, deflated.
  std::string writeZip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string p = path(name);
    // Creates the archive anew, replacing a file of the same name, so a test can reuse a name.
    zipFile zip = zipOpen(p.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr);
    for (const auto& [entry, contents] : entries) {
      zip_fileinfo info = {};
      EXPECT_EQ(zipOpenNewFileInZip(zip, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
      // An entry with empty contents is still opened and closed, so it exists in the archive with
      // size zero. The script loading test needs such an entry.
      if (!contents.empty()) zipWriteInFileInZip(zip, contents.data(), static_cast<unsigned>(contents.size()));
      zipCloseFileInZip(zip);
    }
    // Closing writes the central directory, without which a reader cannot find the entries. The
    // path is therefore returned only after this.
    zipClose(zip, nullptr);
    return p;
  }
  lua_State* L = nullptr;
  Application application;
};

}  // namespace

TEST_F(LuaAdditionsTest, EveryAddedBindingRaisesItsOwnErrorText) {
  // The receivers are globals because each row of the table below runs as a chunk of its own.
  ASSERT_TRUE(run(R"(
    n = vx.Node:create()
    d = vx.Director:getInstance()
    sfc = vx.SpriteFrameCache:getInstance()
    s = vx.Sprite:create("")
    img = vxui.ImageView:createWithUrl("http://127.0.0.1:9/none.png")
    loader = vx.CSLoader:getInstance())"));
  auto* rich = ui::RichText::create();
  auto* list = ui::ListView::create();
  auto* text = ui::Text::create("t", "", 12);
  setGlobal("rt", static_cast<ui::Widget*>(rich));
  setGlobal("lv", static_cast<ui::Widget*>(list));
  setGlobal("t", static_cast<ui::Widget*>(text));
  struct Case {
    const char* code;
    const char* text;
  };
  // Texts are compared whole, trailing blanks included: calls on a class, such as
  // vx.CSLoader:createNode(), end in a newline and then a space, while calls on an object end in a
  // space and then a newline. The counts leave out self, so n:getWorldPosition(1) reports 1. The
  // expected count is not the sole one accepted: the next test calls getWorldPosition with no
  // argument and toWorldPosition with one table. The last four rows pin calls that tolerate odd
  // arguments without raising.
  const Case cases[] = {
      {"n:getWorldPosition(1)", "vx.Node:getWorldPosition has wrong number of arguments: 1, was expecting 2 \n"},
      {"n:toLocalPosition()", "vx.Node:toLocalPosition has wrong number of arguments: 0, was expecting 2 \n"},
      {"n:toWorldPosition(1, 2, 3)", "vx.Node:toWorldPosition has wrong number of arguments: 3, was expecting 2 \n"},
      {"n:toWorldPosition('a', 2)", "invalid arguments in function 'lua_vx_Node_toWorldPosition'"},
      {"n:walkChildren(3)", "vx.Node:walkChildren has wrong number of arguments: 1, was expecting 2 \n"},
      {"n:setTagDeep('x')", "invalid arguments in function 'lua_vx_Node_setTagDeep'"},
      {"n:setColorDeep()", "vx.Node:setColorDeep has wrong number of arguments: 0, was expecting 1 \n"},
      {"n:setCascadeColorEnabledDeep()",
       "vx.Node:setCascadeColorEnabledDeep has wrong number of arguments: 0, was expecting 1 \n"},
      {"n:setCascadeOpacityEnabledDeep({})", "invalid arguments in function 'lua_vx_Node_setCascadeOpacityEnabledDeep'"},
      {"n:getContentSize2(1)", "vx.Node:getContentSize2 has wrong number of arguments: 1, was expecting 0 \n"},
      {"d:getFontAtlasTextureSize(1)", "Director:getFontAtlasTextureSize has wrong number of arguments: 1, was expecting 0 \n"},
      {"d:getSafeAreaRect(1)", "vx.Director:getSafeAreaRect has wrong number of arguments: 1, was expecting 0 \n"},
      {"d:drawPause(1)", "vx.Director:drawPause has wrong number of arguments: 1, was expecting 0 \n"},
      {"d:ignoreCull()", "vx.Director:ignoreCull has wrong number of arguments: 0, was expecting 1 \n"},
      {"d:ignoreCull('x')", "invalid arguments in function 'lua_vx_Director_ignoreCull'"},
      {"sfc:retainSpriteFramesFromFile()",
       "vx.SpriteFrameCache:retainSpriteFramesFromFile has wrong number of arguments: 0, was expecting 1 \n"},
      {"sfc:releaseSpriteFramesFromFile({})", "invalid arguments in function 'lua_vx_SpriteFrameCache_releaseSpriteFramesFromFile'"},
      {"vx.PolygonCache:getInstance(1)", "vx.PolygonCache:getInstance has wrong number of arguments: 1, was expecting 0\n "},
      {"vx.PolygonCache:getInstance():removePolygons(1)",
       "vx.PolygonCache:removePolygons has wrong number of arguments: 1, was expecting 0 \n"},
      {"s:enableTextureRepeated()", "vx.Sprite:enableTextureRepeated has wrong number of arguments: 0, was expecting 1 \n"},
      {"vx.Application:getInstance():getVersionCode(1)",
       "vx.Application:getVersionCode has wrong number of arguments: 1, was expecting 0 \n"},
      {"d:getEventDispatcher():getListenerCount(1)",
       "vx.EventDispatcher:getListenerCount has wrong number of arguments: 1, was expecting 0 \n"},
      {"vx.TextureCache:getInstance():getCachedTextureSize(1)",
       "vx.TextureCache:getCachedTextureSize has wrong number of arguments: 1, was expecting 0 \n"},
      {"img:setEnabled()", "vxui.ImageView:setEnabled has wrong number of arguments: 0, was expecting 1 \n"},
      {"img:loadTextureFromUrl()", "vxui.ImageView:loadTextureFromUrl has wrong number of arguments: 0, was expecting 1 \n"},
      {"img:loadTextureFromUrl(1, {})", "invalid arguments in function 'lua_vxui_ImageView_loadTextureFromUrl'"},
      {"vxui.ImageView:createWithUrl()", "vxui.ImageView:createWithUrl has wrong number of arguments: 0, was expecting 1\n "},
      {"rt:setOpenUrlHandler()", "vxui.RichText:setOpenUrlHandler has wrong number of arguments: 0, was expecting 0 \n"},
      {"rt:setOpenUrlHandler(1)", "invalid arguments in function 'lua_vxui_RichText_setOpenUrlHandler'"},
      {"rt:getFormatSize(1)", "vxui.RichText:getFormatSize has wrong number of arguments: 1, was expecting 0 \n"},
      {"t:getEffectColor(1)", "vxui.Text:getEffectColor has wrong number of arguments: 1, was expecting 0 \n"},
      {"t:getLabelEffectType(1)", "vxui.TextField:getLabelEffectType has wrong number of arguments: 1, was expecting 0 \n"},
      {"t:getOutlineSize(1)", "vxui.TextField:getOutlineSize has wrong number of arguments: 1, was expecting 0 \n"},
      {"lv:setCurIndex('a')", "invalid arguments in function 'lua_ListView_setCurIndex'"},
      {"lv:setCurIndex()", "vxui.ListView:setCurIndex has wrong number of arguments: 0, was expecting 1 \n"},
      {"vxs.ActionTimelineCache:getInstance(1)",
       "vxs.ActionTimelineCache:getInstance has wrong number of arguments: 1, was expecting 0\n "},
      {"vxs.ActionTimelineCache:getInstance():purgeUnused(1)",
       "vxs.ActionTimelineCache:purge has wrong number of arguments: 1, was expecting 0 \n"},
      {"vx.CSLoader:createNode()", "vx.CSLoader:createNode has wrong number of arguments: 0, was expecting 1\n "},
      {"vx.CSLoader:createNode('a', 1)", "invalid arguments in function 'lua_vx_CSLoader_createNode'"},
      {"vx.CSLoader:getInstance(1)", "vx.CSLoader:getInstance has wrong number of arguments: 1, was expecting 0\n "},
      {"vx.CSLoader:fetchTextures()", "vx.CSLoader:fetchTextures has wrong number of arguments: 0, was expecting 1\n "},
      {"vx.CSLoader:fetchTextures({})", "invalid arguments in function 'lua_vx_CSLoader_createTimeline'"},
      {"loader:purge(1)", "vx.CSLoader:purge has wrong number of arguments: 1, was expecting 0 \n"},
      {"vx.CSLoader:preload(1)", "<no error>"},
      {"vx.CSLoader:preload('a', 2, 3)", "<no error>"},
      {"d:getUTCTime(1, 2)", "<no error>"},
      {"rt:removeAllElements(1, 2)", "<no error>"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.code), c.text) << c.code;
}

TEST_F(LuaAdditionsTest, NodesDirectorAndCachesAnswerThroughLua) {
  runScene();
  // Methods that answer their own object are checked by comparing the result with the receiver, or
  // by chaining as setColorDeep does. No a.plist is written, so the two sprite frame calls are
  // checked only for returning the cache, even when the sheet does not exist.
  ASSERT_TRUE(run(R"(
    local p = vx.Node:create()
    local c = vx.Node:create()
    p:addChild(c)
    p:addChild(vx.Node:create())
    p:setPosition(100, 200)
    c:setPosition(10, 20)
    c:setAnchorPoint({x = 0.5, y = 0.5})
    c:setContentSize({width = 100, height = 50})
    wx, wy = c:getWorldPosition()
    lx, ly = c:toLocalPosition(110, 220)
    tx, ty = c:toWorldPosition({x = 0, y = 0})
    cw, ch = c:getContentSize2()
    walked = {}
    p:walkChildren(function(child) walked[#walked + 1] = child end)
    firstIsChild = walked[1] == c and #walked == 2
    deepSelf = p:setTagDeep(7) == p and c:getTag() == 7
    p:setColorDeep({r = 1, g = 2, b = 3}):setCascadeColorEnabledDeep(true):setCascadeOpacityEnabledDeep(true)
    colored = c:getColor().g == 2

    local d = vx.Director:getInstance()
    t1 = d:getUTCTime()
    t2 = d:getUTCTime()
    safe = d:getSafeAreaRect()
    paused = d:drawPause() == d and d:isDrawPaused()
    d:drawResume()
    cullResults = select('#', d:ignoreCull(true))
    fontKb = d:getFontAtlasTextureSize()
    listeners = d:getEventDispatcher():getListenerCount()
    texKb = vx.TextureCache:getInstance():getCachedTextureSize()
    local pc = vx.PolygonCache:getInstance()
    samePc = pc == vx.PolygonCache:getInstance() and pc:removePolygons() == pc
    local sfc = vx.SpriteFrameCache:getInstance()
    sheets = sfc:retainSpriteFramesFromFile("a.plist") == sfc and sfc:releaseSpriteFramesFromFile("a.plist") == sfc
    local s = vx.Sprite:create("")
    repeated = s:enableTextureRepeated(true) == s
    version = vx.Application:getInstance():getVersionCode())"));
  EXPECT_TRUE(run("assert(version == '1')"));
  // The parent stands at (100, 200) and the child at (10, 20) inside it, which gives (110, 220).
  EXPECT_EQ(number("wx"), 110);
  EXPECT_EQ(number("wy"), 220);
  // Local coordinates start at the corner of the content box, not at the anchor. The anchor (0.5,
  // 0.5) of a 100 by 50 box lies at (50, 25), and that anchor is what stands at world (110, 220).
  EXPECT_EQ(number("lx"), 50);
  EXPECT_EQ(number("ly"), 25);
  // The opposite direction: local (0, 0) is the box corner, half the size away from the anchor, so
  // 110 - 50 = 60 and 220 - 25 = 195.
  EXPECT_EQ(number("tx"), 60);
  EXPECT_EQ(number("ty"), 195);
  EXPECT_EQ(number("cw"), 100);
  EXPECT_EQ(number("ch"), 50);
  EXPECT_TRUE(truth("firstIsChild"));
  EXPECT_TRUE(truth("deepSelf"));
  EXPECT_TRUE(truth("colored"));
  EXPECT_EQ(number("t1"), number("t2")) << "one sample per frame";
  // No frame runs between the script and this line, so the director still holds the sample that
  // Lua saw.
  EXPECT_EQ(number("t1"), director->getUTCTime());
  EXPECT_TRUE(run("assert(safe.width == 1136 and safe.height == 640)"));
  EXPECT_TRUE(truth("paused"));
  // select('#', ...) counts the values returned, which tells a call that returns nothing from one
  // that returns nil.
  EXPECT_EQ(number("cullResults"), 0);
  EXPECT_TRUE(director->getRenderer()->isIgnoreCull());
  EXPECT_EQ(number("fontKb"), 0);
  EXPECT_EQ(number("listeners"), static_cast<double>(director->getEventDispatcher()->getListenerCount()));
  EXPECT_EQ(number("texKb"), 0);
  EXPECT_TRUE(truth("samePc"));
  EXPECT_TRUE(truth("sheets"));
  EXPECT_TRUE(truth("repeated"));
  EXPECT_TRUE(run("assert(type(version) == 'string')"));
}

TEST_F(LuaAdditionsTest, TouchesUiAndTheTimelineCacheAnswerThroughLua) {
  runScene();
  // The BEGAN handler answers true to take the touch, so that the MOVED which follows reaches the
  // second handler. That handler sets its globals when the event is delivered, not when this
  // script runs.
  ASSERT_TRUE(run(R"(
    local l = vx.EventListenerTouchOneByOne:create()
    l:registerScriptHandler(function(touch) return true end, vx.Handler.EVENT_TOUCH_BEGAN)
    l:registerScriptHandler(function(touch)
      lx, ly, dx, dy = touch:getLocationX(), touch:getLocationY(), touch:getDeltaX(), touch:getDeltaY()
    end, vx.Handler.EVENT_TOUCH_MOVED)
    vx.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(l, 1))"));
  // Queued touches are delivered by mainLoop, both in the same frame here. The delta is measured
  // from the previous position of the same touch id: 13 - 10 = 3 and 24 - 20 = 4.
  director->queueTouch(EventTouch::EventCode::BEGAN, 1, Vec2(10, 20));
  director->queueTouch(EventTouch::EventCode::MOVED, 1, Vec2(13, 24));
  director->mainLoop(0.0f);
  EXPECT_EQ(number("lx"), 13);
  EXPECT_EQ(number("ly"), 24);
  EXPECT_EQ(number("dx"), 3);
  EXPECT_EQ(number("dy"), 4);

  // These objects have no parent and are held here by raw pointers. They are made after the last
  // mainLoop call of this test, so no frame passes while they are in use.
  auto* rich = ui::RichText::create();
  auto* list = ui::ListView::create();
  auto* text = ui::Text::create("t", "", 12);
  text->enableOutline(Color4B{10, 20, 30, 255}, 3);
  auto* element = ui::RichElementImage::create(1, Color3B{255, 255, 255}, 255, "x.png");
  setGlobal("rt", static_cast<ui::Widget*>(rich));
  setGlobal("lv", static_cast<ui::Widget*>(list));
  setGlobal("t", static_cast<ui::Widget*>(text));
  setGlobal("el", static_cast<ui::RichElement*>(element));
  // The global opened is set to nil first and filled by the handler, so it shows later whether the
  // handler was called. The outline that the t: calls report was set from C++ above.
  ASSERT_TRUE(run(R"(
    img = vxui.ImageView:createWithUrl("http://127.0.0.1:9/none.png")
    disabledSelf = img:setEnabled(false) == img
    fmt = rt:getFormatSize()
    clearedSelf = rt:removeAllElements() == rt
    opened = nil
    handlerResults = select('#', rt:setOpenUrlHandler(function(r, url) opened = {r, url} end))
    scaledSelf = el:setScale(2) == el
    effect = t:getEffectColor()
    kind = t:getLabelEffectType()
    outline = t:getOutlineSize()
    index = lv:setCurIndex(4)
    local cache = vxs.ActionTimelineCache:getInstance()
    purgedSelf = cache:purgeUnused() == cache)"));
  // Opens the link from C++ and expects it in the Lua function, with the rich text first and the
  // URL second. The object handed to the handler must compare equal to the global rt, although it
  // was pushed to Lua separately.
  rich->openUrl("http://example.com/");
  EXPECT_TRUE(run("assert(opened[1] == rt and opened[2] == 'http://example.com/')"));
  EXPECT_TRUE(truth("disabledSelf"));
  EXPECT_TRUE(run("assert(fmt.width == 0 and fmt.height == 0)"));
  EXPECT_TRUE(truth("clearedSelf"));
  EXPECT_EQ(number("handlerResults"), 0);
  EXPECT_TRUE(truth("scaledSelf"));
  EXPECT_EQ(element->getScale(), 2.0f);
  EXPECT_TRUE(run("assert(effect.r == 10 and effect.g == 20 and effect.b == 30 and effect.a == 255)"));
  EXPECT_EQ(number("kind"), static_cast<double>(LabelEffect::OUTLINE));
  EXPECT_EQ(number("outline"), 3);
  // The list has no items, yet setCurIndex answers with the index it was given.
  EXPECT_EQ(number("index"), 4);
  EXPECT_TRUE(truth("purgedSelf"));
  EXPECT_TRUE(run("assert(img ~= nil and img.loadTextureFromUrl ~= nil)"));

}

TEST_F(LuaAdditionsTest, TheLoaderClassCreatesCollectsPreloadsAndLists) {
  // Nodes a and b share one customProperty on purpose, to show which of them the lookup table
  // keeps. Neither a.png nor c.png is written, so the nodes must come into being without their
  // images, and fetchTextures has to take the names from the scene description.
  const std::string scene = R"({"root": {"type": "Node", "children": [
      {"type": "Sprite", "name": "a", "image": "a.png", "customProperty": "same"},
      {"type": "Node", "name": "b", "customProperty": "same"},
      {"type": "ImageView", "name": "c", "image": "c.png", "customProperty": "img"},
      {"type": "Layout", "name": "d", "customProperty": "layout"}]},
    "timeline": {"duration": 5, "timelines": []}})";
  writeBytes("s.json", std::vector<unsigned char>(scene.begin(), scene.end()));
  writeBytes("t.json", std::vector<unsigned char>(scene.begin(), scene.end()));
  // With the extra flags, createNode answers the node and a table of nodes keyed by
  // customProperty; with only a file name it answers a single value. The purge comes right after
  // preload has been started, and the progress calls are still expected to arrive afterwards.
  ASSERT_TRUE(run(R"(
    node, byProperty = vx.CSLoader:createNode("s.json", false, true, true)
    gotNode = node ~= nil and byProperty.same:getName() == "b" and byProperty.img:getName() == "c" and
              byProperty.layout == nil
    single = select('#', vx.CSLoader:createNode("s.json"))
    missing = vx.CSLoader:createNode("missing.json")
    textures = vx.CSLoader:fetchTextures("s.json")
    counts = {}
    vx.CSLoader:preload({"s.json", "t.json"}, function(n) counts[#counts + 1] = n end)
    loaderSelf = vx.CSLoader:getInstance():purge() == vx.CSLoader:getInstance())"));
  EXPECT_TRUE(truth("gotNode")) << "a later node replaces an earlier one; a node without a Lua type is left out";
  EXPECT_EQ(number("single"), 1);
  EXPECT_TRUE(run("assert(missing == nil)"));
  EXPECT_TRUE(run("assert(#textures == 2 and textures[1] == 'a.png' and textures[2] == 'c.png')"));
  EXPECT_TRUE(truth("loaderSelf"));
  // The progress calls arrive while frames run, so the loop drives frames until two have come. It
  // gives up after 500 rounds of about 2 ms, so a lost call ends in a failed check below rather
  // than a hang.
  for (int i = 0; i < 500; ++i) {
    director->mainLoop(0.0f);
    lua_getglobal(L, "counts");
    const size_t n = lua_objlen(L, -1);
    lua_pop(L, 1);
    if (n == 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The callback is given the running number of files done, 1 and then 2, and is called once for
  // each file.
  EXPECT_TRUE(run("assert(#counts == 2 and counts[1] == 1 and counts[2] == 2)"));
}

TEST_F(LuaAdditionsTest, ScriptsLoadOutOfZipArchivesIntoPackagePreload) {
  // "ui/main" exists with both endings to show which is tried first, and "only" has just .luac.
  // The entry "empty" has no bytes and "broken" does not parse; both must be refused and leave
  // nothing behind in package.preload.
  writeZip("scripts.zip", {{"ui/main.lua", "return 'lua'"},
                           {"ui/main.luac", "return 'luac'"},
                           {"only.luac", "return 'only luac'"},
                           {"empty.lua", ""},
                           {"broken.lua", "return ("}});
  writeBytes("not.zip", {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'});
  // The loader is given the entry's path without its ending and registers the chunk under the name
  // require uses, with dots for slashes: "ui/main" becomes "ui.main". Calling
  // package.preload["only"]() runs the registered chunk directly, without require.
  ASSERT_TRUE(run(R"(
    main = LuaLoadScriptFromZIP("scripts.zip", "ui/main")
    mainValue = require("ui.main")
    only = LuaLoadScriptFromZIP("scripts.zip", "only")
    onlyValue = package.preload["only"]()
    empty = LuaLoadScriptFromZIP("scripts.zip", "empty")
    broken = LuaLoadScriptFromZIP("scripts.zip", "broken")
    absent = LuaLoadScriptFromZIP("scripts.zip", "absent")
    noZip = LuaLoadScriptFromZIP("missing.zip", "ui/main")
    notZip = LuaLoadScriptFromZIP("not.zip", "ui/main")
    oneArg = LuaLoadScriptFromZIP("scripts.zip")
    leftOut = package.preload["empty"] == nil and package.preload["broken"] == nil)"));
  EXPECT_TRUE(truth("main"));
  EXPECT_TRUE(run("assert(mainValue == 'lua', tostring(mainValue))")) << ".lua comes before .luac";
  EXPECT_TRUE(truth("only"));
  EXPECT_TRUE(run("assert(onlyValue == 'only luac')"));
  // Each of these must answer false or nil without raising; a raised error would already have
  // failed the script above.
  for (const char* g : {"empty", "broken", "absent", "noZip", "notZip", "oneArg"}) EXPECT_FALSE(truth(g)) << g;
  EXPECT_TRUE(truth("leftOut"));

  // A protected archive is decrypted by the file layer's hook first.
  const std::string key = "0123456789abcdef";
  // The finished archive is read back and encrypted as a whole, so the zip structure itself is
  // hidden until the file layer has decrypted it.
  const std::string plainZip = writeZip("plain.zip", {{"secret.lua", "return 7"}});
  const auto bytes = readBytes(plainZip);
  const std::string sealed = ResourceCipher::encrypt(std::string(bytes.begin(), bytes.end()), key);
  writeBytes("sealed.zip", std::vector<unsigned char>(sealed.begin(), sealed.end()));
  ResourceCipher::setKeyAndSign(key.data(), static_cast<int>(key.size()), ResourceCipher::kSign,
                                static_cast<int>(std::strlen(ResourceCipher::kSign)));
  // Key and sign are set before the hook that needs them is installed. TearDown takes both away
  // again.
  ResourceCipher::installFileHook();
  ASSERT_TRUE(run("sealed = LuaLoadScriptFromZIP('sealed.zip', 'secret') and package.preload.secret() == 7"));
  EXPECT_TRUE(truth("sealed"));
}

// An entry's sizes are claims of the archive: a header that claims 4 GB is
// refused before anything is allocated, and an entry that really inflates
// past the bound is refused while it is read.
TEST_F(LuaAdditionsTest, ZipEntriesPastTheBoundAreRefusedWhateverTheirHeadersSay) {
  const std::string claimed = writeZip("claims.zip", {{"big.lua", "return 1"}});
  std::vector<unsigned char> bytes = readBytes(claimed);
  // Writes a 32-bit value in little-endian order, as zip headers store it: 0xfffffff0 becomes the
  // bytes f0 ff ff ff.
  auto patch32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
  };
  // A zip states an entry's uncompressed size twice: at offset 24 of its central directory header
  // (PK 1 2) and at offset 22 of its local header (PK 3 4). Both are changed so that the claim is
  // the same wherever a reader looks. The value stays below 0xffffffff, which would mean that the
  // size is in a zip64 field. The loop bound keeps the furthest byte written, i + 27, inside the
  // buffer.
  for (size_t i = 0; i + 30 < bytes.size(); ++i) {
    if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2) patch32(i + 24, 0xfffffff0u);
    if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 3 && bytes[i + 3] == 4) patch32(i + 22, 0xfffffff0u);
  }
  writeBytes("claims.zip", bytes);
  // The limit is shared by the whole process, so the old value is kept here and put back once the
  // archives have been loaded.
  const int64_t kept = readerLimit(ReaderLimit::ZipMaxEntryBytes);
  setReaderLimit(ReaderLimit::ZipMaxEntryBytes, 1000);
  // "return 1 --" is 11 characters, and 989 more inside the Lua comment bring it to exactly 1000.
  // The second entry has 1001 and is just as valid a script, so only its size can get it refused.
  // The run of x deflates to far less than 1000 bytes, so the bound has to be held against the
  // inflated size.
  std::string atBound = "return 1 --";
  atBound += std::string(1000 - atBound.size(), 'x');
  writeZip("sizes.zip", {{"at.lua", atBound}, {"past.lua", atBound + "x"}});
  ASSERT_TRUE(run(R"(
    claims = LuaLoadScriptFromZIP("claims.zip", "big")
    at = LuaLoadScriptFromZIP("sizes.zip", "at")
    past = LuaLoadScriptFromZIP("sizes.zip", "past"))"));
  setReaderLimit(ReaderLimit::ZipMaxEntryBytes, kept);
  EXPECT_FALSE(truth("claims"));
  EXPECT_TRUE(truth("at")) << "exactly at the bound";
  EXPECT_FALSE(truth("past"));
}

// Seeded mutations of zip archives, loaded as scripts.
TEST_F(LuaAdditionsTest, FuzzedZipArchivesLoadOrAnswerFalseAndNoFault) {
  // Two entries answer to "m", so mutations can also hit the choice between .lua and .luac. The
  // 3000 hyphens of "n.lua" form one long Lua comment, a valid script that gives the inflating
  // code more output to produce.
  const zelktest::Bytes good = readBytes(writeZip("good.zip", {{"m.lua", "return 1"}, {"m.luac", "return 2"},
                                                               {"n.lua", std::string(3000, '-')}}));
  const zelktest::Bytes stored = readBytes(writeZip("one.zip", {{"m.lua", "return {1, 2, 3}"}}));
  int loaded = 0;
  zelktest::fuzzCorpus("zips", 20260108, 400, {good, stored}, [&](const zelktest::Bytes& input) {
    writeBytes("fuzz.zip", input);
    // Each input is written under the same name, so what the file layer remembers of the previous
    // one is dropped before loading.
    FileUtils::getInstance()->purgeCachedEntries();
    // Only loads of "m" are counted. The result of "n" does not matter; it is loaded so that its
    // damaged data is read too.
    if (vx::lua::loadScriptFromZip(L, "fuzz.zip", "m")) ++loaded;
    vx::lua::loadScriptFromZip(L, "fuzz.zip", "n");
    // Clears anything the two loads left, so the Lua stack does not grow from input to input.
    lua_settop(L, 0);
  });
  // If no input loaded, the run would have exercised nothing but refusals, so at least one success
  // is required.
  EXPECT_GT(loaded, 0);
}
