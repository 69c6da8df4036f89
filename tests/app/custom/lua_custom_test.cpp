// The module custom from Lua: registration, the generated and hand-written
// bindings, and their exact error texts.
#include <gtest/gtest.h>

#include <string>

#include "app/custom/lua/lua_custom_runtime.h"
#include "app/custom/node_pool.h"
#include "app/custom/picker_view.h"
#include "platform/engine/configuration.h"
#include "platform/engine/lua/lua_engine.h"
#include "platform/engine/ui_widget.h"
#include "platform/scripthost/function_refs.h"
#include "platform/scripthost/script_engine.h"
#include "platform/scripthost/script_handler_mgr.h"
#include "platform/scripthost/type_name_maps.h"
#include "tests/platform/engine/graphics_fixture.h"

namespace {

// Gives each test a running scene and a Lua state with the engine's and the custom bindings. The
// tests drive the bindings through run, which turns a raised error into text, and read results
// back through global.
class LuaCustomTest : public GraphicsTest {
 protected:
  // The bindings are registered anew for each test because TearDown destroys the script engine
  // that owns the state. The scene comes first, so chunks can already add to it.
  void SetUp() override {
    GraphicsTest::SetUp();
    scene = runScene();
    L = scripthost::ScriptEngine::instance().state();
    register_all_vx(L);
    register_all_custom(L);
    register_all_custom_manual(L);
  }
  // Nodes and stack values are dropped while the Lua state still exists, as both may be tied to
  // it. The singletons go next, so pooled nodes and stored settings don't reach the following
  // test, and the graphics fixture goes last.
  void TearDown() override {
    scene->removeAllChildren();
    lua_settop(L, 0);
    scripthost::ScriptEngine::destroy();
    custom::NodePool::destroyInstance();
    vx::Configuration::destroyInstance();
    GraphicsTest::TearDown();
  }
  // Runs the chunk; "" when it ran, else the error text without the
  // calling line's position that the raise puts in front.
  std::string run(const std::string& code) {
    // The || skips the call when the chunk doesn't compile, so a syntax error comes back as text
    // like a runtime error. Either way exactly one message lies on the stack, and it is popped
    // after the copy.
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      std::string e = lua_tostring(L, -1);
      lua_pop(L, 1);
      // Lua puts the chunk's own source in the position, as in [string
      // "custom.Shaker:create(0.5)"]:1: and then the message. The source may contain the closing
      // marks itself, so the last match counts, but only up to the first line break, since the
      // messages can hold breaks of their own.
      const size_t end = e.rfind("\"]:", e.find('\n') == std::string::npos ? std::string::npos : e.find('\n'));
      if (e.rfind("[string \"", 0) == 0 && end != std::string::npos) {
        // Starting 3 characters on skips the marks "]: and leaves "1: Shaker:create has ...". The
        // first ": " is then the one after the line number, so a colon within the message, as in
        // "NodePool:size: the receiver", is kept.
        const size_t colon = e.find(": ", end + 3);
        if (colon != std::string::npos) return e.substr(colon + 2);
      }
      // A message without such a position comes back whole.
      return e;
    }
    return "";
  }
  // Reads a global as text: nil and booleans by name, a number as its digits, so 11 gives "11".
  // Use it for strings, numbers, booleans and nil only: luaL_checkstring raises on other kinds,
  // and no protected call surrounds it here.
  std::string global(const char* name) {
    lua_getglobal(L, name);
    // The text is copied into v before the pop, because Lua guarantees the pointer only while the
    // value is on the stack.
    std::string v = lua_isnil(L, -1) ? "nil" : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                                                                   : luaL_checkstring(L, -1);
    lua_pop(L, 1);
    return v;
  }
  vx::Scene* scene = nullptr;
  // Borrowed from the script engine, so it is valid only between SetUp and TearDown.
  lua_State* L = nullptr;
};

}  // namespace

// Checks the table of each class, then the names by which C++ objects find their Lua type, then
// inheritance from engine classes and the free functions.
TEST_F(LuaCustomTest, RegistersEighteenClassesWithTheirTypeNames) {
  const char* fields[] = {"BezierByForward", "LineEffect", "Shaker", "ShaderNode", "BezierToForward", "LinkEffect",
                          "NodePool", "PickerView", "UrlIconWidget", "WaveEffect", "AudioPlay", "MoveByForward",
                          "MultipleLayersNode", "MoveToForward", "RotateMenu", "MultipleLayersParentNode", "Utils",
                          "BlurBackgroudNode"};
  for (const char* f : fields) {
    EXPECT_EQ(run(std::string("assert(type(custom.") + f + ") == 'table')"), "") << f;
  }
  // The Lua type name can differ from the field: custom.PickerView is registered as
  // "vxui.PickerView", while Shaker keeps its plain name. The type is looked up both from the C++
  // type and from the class name, and the two must agree.
  EXPECT_STREQ(scripthost::TypeNameMaps::luaTypeOf(typeid(custom::PickerView)), "vxui.PickerView");
  EXPECT_STREQ(scripthost::TypeNameMaps::luaTypeOfClass("vxui.PickerView"), "vxui.PickerView");
  EXPECT_STREQ(scripthost::TypeNameMaps::luaTypeOf(typeid(custom::Shaker)), "Shaker");
  EXPECT_STREQ(scripthost::TypeNameMaps::luaTypeOfClass("Shaker"), "Shaker");
  // Bases: a custom action is an engine action, a picker a list view.
  EXPECT_EQ(run("local m = custom.MoveByForward:create(1, {x = 1, y = 0})\n"
                "assert(m.getDuration and m:getDuration() == 1)\n"
                "assert(custom.MoveToForward:create(1, {x = 1, y = 0}).getAutoHeadOn)\n"
                "local b = custom.BlurBackgroudNode:new(); assert(b:setPosition(1, 2) == b)\n"
                "assert(custom.MultipleLayersNode:create():getChildren() ~= nil)"),
            "");
  EXPECT_EQ(run("assert(type(custom.captureScreen) == 'function')\n"
                "assert(type(custom.toluafixRemoveFunctionByRefid) == 'function')"),
            "");
}

// Each chunk must raise exactly the given text. A chunk that runs through yields "" and so fails
// its case.
TEST_F(LuaCustomTest, ErrorTexts) {
  struct Case {
    const char* code;
    const char* error;
  };
  // The texts are compared to the last character, and their endings differ by binding: "\n ", "
  // \n", "\n" or nothing. The counts leave out the receiver, so NodePool:getInstance(1) reports 1.
  // A wrong type under a fitting count mostly gives "invalid arguments", but Shaker:create has
  // several forms, and when none fits it names 9, even for the two arguments (0.5, 'x'). The
  // NodePool.size cases use a dot to pass a foreign receiver.
  const Case cases[] = {
      {"custom.MoveByForward:create(1, {x=1,y=1}, true, 0, 5)",
       "MoveByForward:create has wrong number of arguments: 5, was expecting 2\n "},
      {"custom.MoveByForward:create('a', {x=1,y=1})", "invalid arguments in function 'lua_custom_MoveByForward_create'"},
      {"custom.Shaker:create(0.5)", "Shaker:create has wrong number of arguments: 1, was expecting 9"},
      {"custom.Shaker:create(0.5, 'x')", "Shaker:create has wrong number of arguments: 2, was expecting 9"},
      {"custom.BezierByForward:create(1, {})", "BezierByForward:create has wrong number of arguments: 2, was expecting 4\n "},
      {"custom.BezierToForward:create(1, {{x=0,y=0},{x=1,y=1},{x=2,y=2}}, 'yes', 0)",
       "invalid arguments in function 'lua_custom_BezierToForward_create'"},
      {"custom.RotateMenu:create():select()", "RotateMenu:select has wrong number of arguments: 0, was expecting 1 \n"},
      {"custom.RotateMenu:create():select('x')", "invalid arguments in function 'lua_custom_RotateMenu_select'"},
      {"custom.NodePool:getInstance(1)", "NodePool:getInstance has wrong number of arguments: 1, was expecting 0\n "},
      {"custom.NodePool:getInstance():put()", "NodePool:put has wrong number of arguments: 0, was expecting 1 \n"},
      {"custom.NodePool:getInstance():size({})", "invalid arguments in function 'lua_custom_NodePool_size'"},
      {"custom.NodePool:getInstance():size(true)", "invalid arguments in function 'lua_custom_NodePool_size'"},
      {"custom.NodePool.size(custom.Utils, 'k')", "NodePool:size: the receiver is not a NodePool (call it with ':' on an object)"},
      {"custom.NodePool.size(custom.LineEffect:create(), 'k')", "NodePool:size: the receiver is a LineEffect, not a NodePool"},
      {"local p = custom.NodePool:getInstance(); custom.NodePool:destroyInstance(); p:size('k')",
       "NodePool:size: the NodePool object is gone"},
      {"custom.PickerView:create():pickTo()", "vxui.PickerView:pickTo has wrong number of arguments: 0, was expecting 1 \n"},
      {"custom.PickerView:create():pickTo('x')", "invalid arguments in function 'lua_custom_PickerView_pickTo'"},
      {"custom.PickerView:create():addEventListener()",
       "'addEventListener' function of PickerView has wrong number of arguments: 0, was expecting 1\n"},
      {"custom.BlurBackgroudNode:new(1)",
       "BlurBackgroudNode:BlurBackgroudNode has wrong number of arguments: 1, was expecting 0 \n"},
      {"custom.BlurBackgroudNode:new():setEventCallback()",
       "'setEventCallback' function of BlurBackgroudNode has wrong number of arguments: 0, was expecting 1\n"},
      {"custom.ShaderNode:create():setBlendFunc({src = 1, dst = 771})",
       "'setBlendFunc' has wrong number of arguments: 1, was expecting 2\n"},
      {"custom.LineEffect:create('a', 1, 2)", "LineEffect:create has wrong number of arguments: 3, was expecting 0\n "},
      {"custom.LinkEffect:create():setStartPos()", "LinkEffect:setStartPos has wrong number of arguments: 0, was expecting 1 \n"},
      {"custom.LinkEffect:create():setEndPos('a', 'b')", "invalid arguments in function 'lua_custom_LinkEffect_setEndPos'"},
      {"vx.Configuration:getInstance():setValue('k')",
       "vx.Configuration:setValue has wrong number of arguments: 1, was expecting 2 \n"},
      {"custom.UrlIconWidget:create():loadFromUrl('x')",
       "UrlIconWidget:loadFromUrl has wrong number of arguments: 1, was expecting 2 \n"},
      {"custom.Utils:showMessageBox('m')", "Utils:showMessageBox has wrong number of arguments: 1, was expecting 2\n "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.code), c.error) << c.code;
  }
}

// Covers calls that succeed, and those that fail quietly with nil or with no result instead of an
// error.
TEST_F(LuaCustomTest, ActionsAndResults) {
  // select('#', ...) counts the returned values, which tells no result from a returned nil.
  // BezierByForward needs at least three points here: two give no result, and four are accepted.
  // With the right count even the duration 'd' returns nothing, whereas a wrong count raises, as
  // ErrorTexts shows. Shaker takes 2, 3 or 9 arguments.
  EXPECT_EQ(run("local m = custom.MoveByForward:create(1, {x = 100, y = 0})\n"
                "assert(m:getAutoHeadOn() == false and m:getInitAngle() == 0)\n"
                "local h = custom.MoveByForward:create(1, {x = 100, y = 0}, true)\n"
                "assert(h:getAutoHeadOn() == true)\n"
                "assert(h:setInitAngle(30) == h and h:getInitAngle() == 30)\n"
                "assert(custom.Shaker:create(0.5, 3) and custom.Shaker:create(0.5, 3, 3))\n"
                "assert(custom.Shaker:create(1, 1, 1, 10, 1, 0, 1, 0, 1))\n"
                "assert(select('#', custom.BezierByForward:create(1, {{x=0,y=0},{x=1,y=1}}, true, 0)) == 0)\n"
                "assert(select('#', custom.BezierByForward:create('d', {}, true, 0)) == 0)\n"
                "local b = custom.BezierByForward:create(1, {{x=0,y=0},{x=1,y=1},{x=2,y=0},{x=9,y=9}}, true, 15)\n"
                "assert(b:getAutoHeadOn() and b:getInitAngle() == 15)\n"
                "local t = custom.BezierToForward:create(1, {{x=0,y=0},{x=1,y=1},{x=2,y=0}}, false, 0)\n"
                "assert(t:getAutoHeadOn() == false)\n"
                "assert(custom.AudioPlay:create(1, 'a.mp3'))\n"),
            "");
  // Shader blend functions: two integers in, a table out.
  EXPECT_EQ(run("local s = custom.ShaderNode:create()\n"
                "assert(select('#', s:setBlendFunc(1, 771)) == 0)\n"
                "local f = s:getBlendFunc(); assert(f.src == 1 and f.dst == 771)\n"
                "assert(select('#', s:setBlendFunc('a', 'b')) == 0)\n"
                "assert(s:getBlendFunc().src == 1)\n"
                "assert(custom.ShaderNode:shaderNodeWithVertex('', 'missing.frag') == nil)\n"),
            "");
  // A menu's select beyond its items does nothing and returns the menu.
  EXPECT_EQ(run("local m = custom.RotateMenu:create(); assert(m:select(4) == m)\n"
                "assert(m:init() == true and m:rotateToNext(0) == m and m:rectify(true) == m)"),
            "");
  // Blur nodes: create needs the blur program; new makes one without init.
  EXPECT_EQ(run("assert(custom.BlurBackgroudNode:create() == nil)\n"
                "local n = custom.BlurBackgroudNode:new(); assert(n ~= nil)\n"
                "assert(select('#', n:setEventCallback(function() end)) == 0)"),
            "");
  // Many setters return their receiver so that scripts can chain them. LinkEffect takes a position
  // as two numbers or as one table with x and y. A missing image makes WaveEffect:create return
  // nil, an empty command line is an empty table rather than nil, and the static showMessageBox
  // returns its class table.
  EXPECT_EQ(run("local u = custom.UrlIconWidget:create(); assert(u:isGif() == false and u:getVirtualRenderer() == nil)\n"
                "assert(u:setLuaScriptCallback(function() end) == u and u:cancelLuaScriptCallback() == u)\n"
                "local l = custom.LinkEffect:create(); local e = custom.LineEffect:create()\n"
                "l:setLineEffect(e); assert(l:setStartPos(10, 20) == l and l:setEndPos({x = 30, y = 40}) == l)\n"
                "local w = custom.WaveEffect:create('missing.png', {1, 2}); assert(w == nil)\n"
                "local p = custom.MultipleLayersParentNode:create(3); local c = custom.MultipleLayersNode:create()\n"
                "assert(c:copyProp(p) == c)\n"
                "local args = custom.Utils:getCommandLineParam(); assert(type(args) == 'table' and #args == 0)\n"
                "assert(custom.Utils:showMessageBox('m', 't') == custom.Utils)\n"),
            "");
}

TEST_F(LuaCustomTest, NodePoolFromLua) {
  // Equality of pool and a second getInstance means that one C++ object keeps one Lua identity.
  // The nodes come out in the order they were put in, a then b, and then nil. No frame runs inside
  // the chunk, so nodes just taken out are still alive for the comparisons. After destroyInstance
  // the next getInstance starts with an empty pool.
  EXPECT_EQ(run("local pool = custom.NodePool:getInstance()\n"
                "assert(pool == custom.NodePool:getInstance())\n"
                "local a, b = vx.Node:create(), vx.Node:create()\n"
                "assert(pool:put(a, 'k') == pool); pool:put(b, 'k')\n"
                "assert(pool:size('k') == 2)\n"
                "assert(pool:getByKey('k') == a and pool:getByKey('k') == b and pool:getByKey('k') == nil)\n"
                "assert(pool:size('unknown') == 0)\n"
                "local s = vx.Node:create(); pool:put(s); assert(pool:size(next_key or '') == 0)\n"
                // A string argument: a number reads as its text, nil as "", and the
                // bytes stop at the first zero byte.
                "pool:put(vx.Node:create(), '12'); pool:put(vx.Node:create(), '')\n"
                "assert(pool:size(12) == 1 and pool:size('12\\0x') == 1 and pool:size(nil) == 1)\n"
                "assert(pool:clear() == pool)\n"
                "assert(custom.NodePool:destroyInstance() == custom.NodePool)\n"
                "assert(custom.NodePool:getInstance():size('k') == 0)"),
            "");
  // Without a key the node is filed under its runtime type name. The second sprite serves only to
  // ask for that name and is never pooled, so the size is 1.
  custom::NodePool::getInstance()->put(vx::Sprite::create());
  EXPECT_EQ(custom::NodePool::getInstance()->size(custom::NodePool::runtimeTypeName(vx::Sprite::create())), 1u);
}

TEST_F(LuaCustomTest, CallbacksFromLua) {
  // captureScreen: once, on the frame's render, with true and the texture; the reference goes.
  director->setFrameSize(vx::Size(2, 2));
  // The callbacks add 1 and 10, so the sum shows which ran and how often: 11 means each ran once,
  // while a repeat in the second frame would give 22.
  EXPECT_EQ(run("calls = 0\n"
                "custom.captureScreen(function(ok, tex) calls = calls + 1; shot = ok and tex:getPixelsWide() end)\n"
                "custom.captureScreen(function(ok, tex) calls = calls + 10 end)"),
            "");
  // Asking only queues the request; nothing is called before a frame is rendered.
  EXPECT_EQ(global("calls"), "0");
  director->mainLoop(0.0f);
  director->mainLoop(0.0f);
  EXPECT_EQ(global("calls"), "11");
  EXPECT_EQ(global("shot"), "2");

  // A picker's event function hears (picker, 0, picked index) after a snap.
  custom::PickerView* picker = custom::PickerView::create();
  // Items are as high as the view, so each rest position is a multiple of 50.
  picker->setContentSize(vx::Size(100, 50));
  for (int i = 0; i < 4; ++i) {
    vx::ui::Widget* item = vx::ui::Widget::create();
    item->setContentSize(vx::Size(100, 50));
    picker->pushBackCustomItem(item);
  }
  scene->addChild(picker);
  picker->forceDoLayout();
  // The script gets the picker as a global, so that the listener can compare its sender with the
  // same object.
  vx::lua::pushRef(L, picker);
  lua_setglobal(L, "picker");
  EXPECT_EQ(run("assert(select('#', picker:addEventListener(function(sender, kind, index)\n"
                "  got = tostring(sender == picker) .. ',' .. kind .. ',' .. index end)) == 0)"),
            "");
  // With 4 items of height 50, index i rests at -(4 - i - 1) x 50. From -76 the nearest rest is
  // -100, 24 away against 26 to -50, so index 1 is picked and the listener hears "true,0,1".
  picker->setInnerContainerPosition(vx::Vec2(0, -76));
  picker->adjustToItem();
  EXPECT_EQ(global("got"), "true,0,1");
  // The one listener is counted under the picker that it was added to.
  EXPECT_EQ(scripthost::ScriptHandlerMgr::instance().handlerCount(picker), 1u);
  // The global goes first so that the collector may take Lua's side of the picker; then the scene
  // lets go, and a frame drains what is left. The pointer must not be used after this.
  lua_pushnil(L);
  lua_setglobal(L, "picker");
  scene->removeChild(picker);
  lua_gc(L, LUA_GCCOLLECT, 0);
  director->mainLoop(0.0f);

  // The configuration store: strings in, the stored kinds out, nothing for a missing key.
  vx::Configuration::getInstance()->setValue("n", vx::Value(5));
  // The value set from C++ and the one set from Lua land in the same store: 'n' comes back as the
  // number 5 and 'k' as a string. A missing key returns no value at all, not nil.
  EXPECT_EQ(run("local c = vx.Configuration:getInstance()\n"
                "assert(select('#', c:setValue('k', 'v')) == 0)\n"
                "assert(c:getValue('k') == 'v' and c:getValue('n') == 5)\n"
                "assert(select('#', c:getValue('none')) == 0)\n"),
            "");
}
