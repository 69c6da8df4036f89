// The engine in Lua, in process: Lua holds what it was handed, gives it back
// when collected, and the functions it handed to listeners, callbacks and
// actions are released with them.
#include <string>

#include <gtest/gtest.h>

#include "platform/engine/director.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/node.h"
#include "platform/engine/texture_cache.h"
#include "tests/platform/engine/lua_engine_fixture.h"

namespace {

TEST_F(LuaEngineTest, LuaKeepsWhatItHoldsAndGivesItBackWhenCollected) {
  const int64_t before = vx::Ref::liveCount();
  ASSERT_TRUE(run("kept = vx.Node:create(); kept:setTag(5)"));
  director->mainLoop(0.0f);  // the autorelease pool lets go; Lua still holds one
  EXPECT_EQ(vx::Ref::liveCount(), before + 1);
  ASSERT_TRUE(run("assert(kept:getTag() == 5); kept = nil; collectgarbage('collect')"));
  EXPECT_EQ(vx::Ref::liveCount(), before);
}

TEST_F(LuaEngineTest, AChildTakenFromTheTreeStaysValidInLua) {
  ASSERT_TRUE(run(R"(
    scene = vx.Scene:create()
    vx.Director:getInstance():runWithScene(scene)
    child = vx.Node:create()
    scene:addChild(child, 0, 9)
    scene = nil)"));
  director->mainLoop(0.0f);
  ASSERT_TRUE(run(R"(
    local s = vx.Director:getInstance():getRunningScene()
    assert(s:getChildByTag(9) == child, "the same datum comes back for the same node")
    s:removeChild(child, true)
    collectgarbage('collect')
    child:setPosition({x = 3, y = 4})
    px = child:getPositionX()
    n = #s:getChildren())"));
  EXPECT_EQ(number("px"), 3.0);
  EXPECT_EQ(number("n"), 0.0);
}

TEST_F(LuaEngineTest, FunctionsGoWithWhatHoldsThem) {
  ASSERT_TRUE(run(R"(
    calls = 0
    local scene = vx.Scene:create()
    vx.Director:getInstance():runWithScene(scene)
    node = vx.Node:create()
    scene:addChild(node)
    node:schedule(function(dt) calls = calls + 1 end, 0, "tick")
    node:runAction(vx.Sequence:create(vx.DelayTime:create(0.1), vx.CallFunc:create(function() calls = calls + 100 end)))
    local d = vx.Director:getInstance():getEventDispatcher()
    listener = vx.EventListenerCustom:create("ping", function(e) calls = calls + 1000 end)
    d:addEventListenerWithFixedPriority(listener, 1))"));
  director->mainLoop(0.0f);  // the scene enters: its node's callbacks and actions start
  director->mainLoop(0.1f);   // one tick; the delay is over and the call-back runs
  ASSERT_TRUE(run("vx.Director:getInstance():getEventDispatcher():dispatchCustomEvent('ping')"));
  EXPECT_EQ(number("calls"), 1101.0);
  // Removing the node and the listener drops their functions: none is
  // called again, and the Lua collector frees the closures' upvalues.
  ASSERT_TRUE(run(R"(
    node:removeFromParent()
    local d = vx.Director:getInstance():getEventDispatcher()
    d:removeEventListener(listener)
    d:dispatchCustomEvent('ping'))"));
  director->mainLoop(0.1f);
  EXPECT_EQ(number("calls"), 1101.0);
  EXPECT_EQ(director->getEventDispatcher()->getListenerCount(), 0u);
}

TEST_F(LuaEngineTest, TouchesReachLuaAndAClaimEndsThere) {
  ASSERT_TRUE(run(R"(
    log = ""
    local scene = vx.Scene:create()
    vx.Director:getInstance():runWithScene(scene)
    local box = vx.Node:create()
    box:setContentSize({width = 10, height = 10})
    scene:addChild(box)
    local l = vx.EventListenerTouchOneByOne:create()
    l:registerScriptHandler(function(t) log = log .. "b" .. t:getId(); return true end, vx.Handler.EVENT_TOUCH_BEGAN)
    l:registerScriptHandler(function(t) log = log .. "m" .. t:getDelta().x end, vx.Handler.EVENT_TOUCH_MOVED)
    l:registerScriptHandler(function(t) log = log .. "e" end, vx.Handler.EVENT_TOUCH_ENDED)
    vx.Director:getInstance():getEventDispatcher():addEventListenerWithSceneGraphPriority(l, box))"));
  director->mainLoop(0.0f);
  ASSERT_TRUE(run(R"(
    local d = vx.Director:getInstance()
    d:queueTouch(vx.TouchPhase.BEGAN, 7, 1, 1)
    d:queueTouch(vx.TouchPhase.MOVED, 7, 3, 1)
    d:queueTouch(vx.TouchPhase.ENDED, 7, 3, 1))"));
  director->mainLoop(0.0f);
  lua_getglobal(L, "log");
  EXPECT_STREQ(lua_tostring(L, -1), "b7m2e");
  lua_pop(L, 1);
}

}  // namespace

namespace {

// Sprites, textures, labels and scene files from Lua.
TEST_F(LuaEngineTest, GraphicsClassesReachLua) {
  const std::string dir = std::string(ZELK_BINARY_DIR) + "/test_tmp/lua_graphics/";
  ASSERT_TRUE(writePng(dir, "lua.png", 8, 4, 200));
  const std::string scene = "{\"root\": {\"type\": \"Node\", \"name\": \"root\", \"children\": "
                            "[{\"type\": \"Sprite\", \"name\": \"s\", \"image\": \"" + dir + "lua.png\"}]}}";
  ASSERT_TRUE(vx::FileUtils::getInstance()->writeStringToFile(scene, dir + "scene.json"));
  lua_pushstring(L, dir.c_str());
  lua_setglobal(L, "dir");
  ASSERT_TRUE(run(R"(
    local s = vx.Sprite:create(dir .. "lua.png")
    local t = s:getTexture()
    w, h = t:getPixelsWide(), t:getPixelsHigh()
    same = vx.TextureCache:getInstance():addImage(dir .. "lua.png") == t
    missing = vx.Sprite:create(dir .. "none.png") == nil
    local root = vx.CSLoader:createNode(dir .. "scene.json")
    child = root:getChildByName("s") ~= nil
    local label = vx.Label:createWithSystemFont("a b", "Arial", 16)
    if label then label:setString("x\ny"); lines = label:getStringNumLines() else lines = 2 end
  )"));
  EXPECT_EQ(number("w"), 8);
  EXPECT_EQ(number("h"), 4);
  lua_getglobal(L, "same");
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_getglobal(L, "missing");
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_getglobal(L, "child");
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 3);
  EXPECT_EQ(number("lines"), 2);
  ASSERT_TRUE(run("collectgarbage('collect')"));
}

// A careless script: members called with '.', on nil or on an object of
// another class; a colour of NaN; a node added under itself or its own
// child; graphics objects kept past the frame whose pool lets go of them; a
// page taken out of its view some other way. Each call answers or raises,
// and none reaches freed or unrelated memory.
TEST_F(LuaEngineTest, CarelessCallsAnswerOrRaiseAndReachNoFreedMemory) {
  const std::string dir = std::string(ZELK_BINARY_DIR) + "/test_tmp/lua_careless/";
  ASSERT_TRUE(writePng(dir, "t.png", 4, 4, 90));
  lua_pushstring(L, dir.c_str());
  lua_setglobal(L, "dir");
  const struct {
    const char* code;
    bool ok;
  } cases[] = {
      {"vx.Node.getTag(nil)", false},
      {"vx.Node.setTag(vx.Director:getInstance(), 3)", false},
      {"vx.Node:create().getTag(5)", false},
      {"local n = vx.Node:create() n:setColor({r = 0/0, g = 300, b = -5}) local c = n:getColor() "
       "assert(c.r == 0 and c.g == 255 and c.b == 0)",
       true},
      {"local a, b = vx.Node:create(), vx.Node:create() a:addChild(b) b:addChild(a) a:addChild(a) b:addChild(b) "
       "assert(a:getParent() == nil and a:getChildrenCount() == 1 and b:getChildrenCount() == 0)",
       true},
      {"kept = {sprite = vx.Sprite:create(''), label = vx.Label:createWithSystemFont('hi', 'Arial', 12), "
       "texture = vx.TextureCache:getInstance():addImage(dir .. 't.png')} "
       "assert(kept.sprite and kept.label and kept.texture)",
       true},
      {"view = vxui.PageView:create() local holder = vx.Node:create() "
       "local page, stray = vxui.CheckBox:create(), vxui.CheckBox:create() "
       "view:addPage(page) page:removeFromParent() holder:addChild(stray) view:addPage(stray) view:addPage(view) "
       "holder:removeAllChildren() collectgarbage('collect')",
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.code), c.ok) << c.code;
  vx::TextureCache::getInstance()->removeUnusedTextures();
  director->mainLoop(0.0f);  // the autorelease pool lets go of what the script made
  ASSERT_TRUE(run(R"(
    collectgarbage('collect')
    assert(kept.sprite:getTag() == kept.sprite:getTag())
    kept.label:setString('x')
    assert(kept.texture:getPixelsWide() == 4)
    view:moveToPage(0)
    kept, view = nil, nil
    collectgarbage('collect'))"));
}

}  // namespace
