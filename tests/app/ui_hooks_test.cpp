// The UI helper's hooks in real Lua (touches and frame events reaching the
// Lua globals, looked up per event; "@string/" texts localised), the default
// font rule, and the script call-stack text of a nested call, natively and
// as the Java side asks for it.
#include <string>

#include "app/l10n.h"
#include "app/ui_hooks.h"
#include "platform/device/fake_activity.h"
#include "platform/device/java_vm.h"
#include "platform/engine/action_timeline.h"
#include "platform/engine/cs_loader.h"
#include "platform/engine/ref.h"
#include "platform/engine/ui_widgets.h"
#include "platform/engine/lua/lua_engine.h"
#include "platform/engine/ui_widget.h"
#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/script_engine.h"
#include "tests/app/shell_fixture.h"

namespace {

class UIHooksTest : public ShellFilesTest {
 protected:
  void SetUp() override {
    ShellFilesTest::SetUp();
    UIHooks::reset();
    device::JavaVM::reset();
    auto& engine = scripthost::ScriptEngine::instance();
    L = engine.state();
    engine.stack().setErrorReporter([this](const char* m) { error_ = m; });
    register_all_vx(L);
    // The widgets' Lua type comes with the engine's UI bindings; declared here.
    scripthost::BindingRegistry::userType(L, kWidgetLuaType);
  }
  void TearDown() override {
    UIHooks::reset();
    vx::ui::Helper::setTouchObserver(nullptr);
    vx::timeline::ActionTimeline::setGlobalFrameEventObserver(nullptr);
    scripthost::ScriptEngine::destroy();
    vx::AutoreleasePool::getInstance().clear();
    device::JavaVM::reset();
    ShellFilesTest::TearDown();
  }
  void run(const std::string& code) {
    error_.clear();
    EXPECT_TRUE(scripthost::ScriptEngine::instance().stack().executeString(code.c_str(), "=t")) << error_;
  }
  std::string global(const char* name) {
    lua_getglobal(L, name);
    std::string s = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
    lua_pop(L, 1);
    return s;
  }

  lua_State* L = nullptr;
  std::string error_;
};

TEST_F(UIHooksTest, TouchesAndFrameEventsReachTheLuaGlobalsLookedUpPerEvent) {
  vx::ui::Widget* widget = vx::ui::Widget::create();
  widget->retain();
  vx::ui::Helper::notifyTouch(widget, 0);  // before the hooks: nothing to call
  installUIHooks();
  vx::ui::Helper::notifyTouch(widget, 0);  // no Lua handler yet: nothing either
  UIHooks::dispatchGlobalFrameEvent("early");
  EXPECT_EQ(scripthost::ScriptEngine::instance().stack().errorCount(), 0u);

  run(R"(
    log = ""
    function globalTouchEventHandler(w, t) log = log .. "touch " .. type(w) .. " " .. t .. ";" end
    function globalFrameEventHandler(name) log = log .. "frame " .. name .. ";" end
  )");
  vx::ui::Helper::notifyTouch(widget, 0);  // the engine's call site for a press
  vx::ui::Helper::notifyTouch(widget, 2);
  UIHooks::dispatchGlobalFrameEvent("hit");
  EXPECT_EQ(global("log"), "touch userdata 0;touch userdata 2;frame hit;");

  // Replaced and removed at any time.
  run(R"(
    log = ""
    function globalTouchEventHandler(w, t) log = log .. "new " .. t .. ";" end
    globalFrameEventHandler = 42
  )");
  vx::ui::Helper::notifyTouch(widget, 2);
  UIHooks::dispatchGlobalFrameEvent("ignored");
  EXPECT_EQ(global("log"), "new 2;");
  EXPECT_EQ(lua_gettop(L), 0);

  // A handler that raises is reported by the Lua stack; the event source goes on.
  run("function globalTouchEventHandler() error('boom') end");
  const size_t before = scripthost::ScriptEngine::instance().stack().errorCount();
  vx::ui::Helper::notifyTouch(widget, 0);
  EXPECT_EQ(scripthost::ScriptEngine::instance().stack().errorCount(), before + 1);
  EXPECT_NE(error_.find("boom"), std::string::npos);
  EXPECT_EQ(lua_gettop(L), 0);

  // Without a Lua state the hooks call nothing and make none.
  scripthost::ScriptEngine::destroy();
  vx::ui::Helper::notifyTouch(widget, 0);
  UIHooks::dispatchGlobalFrameEvent("late");
  EXPECT_FALSE(scripthost::ScriptEngine::exists());
  widget->release();
}

// The scene-file loader is one of the engine's call sites: texts pass the
// delegate, an empty font name takes the default font.
TEST_F(UIHooksTest, SceneFileTextsAndFontsGoThroughTheHooks) {
  write("res/data/string.json", R"({"Title": "Le titre"})");
  write("a.ttf", "font");
  ASSERT_TRUE(L10N::getInstance()->loadStringTable());
  const std::string scene = R"({"root": {"type": "Text", "name": "t", "text": "@string/Title", "fontSize": 20}})";
  vx::Node* before = vx::CSLoader::getInstance()->createNodeFromContent(scene);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(static_cast<vx::ui::Text*>(before)->getString(), "@string/Title");
  installUIHooks();
  UIHooks::setDefaultTTFFile("a.ttf");
  auto* after = static_cast<vx::ui::Text*>(vx::CSLoader::getInstance()->createNodeFromContent(scene));
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->getString(), "Le titre");
  EXPECT_EQ(after->getFontName(), "a.ttf");
  vx::AutoreleasePool::getInstance().clear();
}

TEST_F(UIHooksTest, StringsResolveThroughTheLocalisationOnceInstalled) {
  write("res/data/string.json", R"({"Hello": "Bonjour"})");
  ASSERT_TRUE(L10N::getInstance()->loadStringTable());
  EXPECT_EQ(UIHooks::getLString("@string/Hello"), "@string/Hello");  // before the start: as written
  installUIHooks();
  EXPECT_EQ(UIHooks::getLString("@string/Hello"), "Bonjour");
  EXPECT_EQ(UIHooks::getLString("Hello"), "Hello");
  EXPECT_EQ(UIHooks::getLString("@string/Missing"), "Missing");  // a key without text is its own text
}

TEST_F(UIHooksTest, TheDefaultFontIsTakenOnlyWhenTheFileExists) {
  UIHooks::setDefaultTTFFile("fonts/none.ttf");
  EXPECT_EQ(UIHooks::getDefaultTTFFile(), "");
  write("a.ttf", "font");
  UIHooks::setDefaultTTFFile("a.ttf");
  EXPECT_EQ(UIHooks::getDefaultTTFFile(), "a.ttf");
  UIHooks::setDefaultTTFFile("fonts/none.ttf");
  EXPECT_EQ(UIHooks::getDefaultTTFFile(), "a.ttf");
}

int captureStack(lua_State* L) {
  const std::string text = luaStackText(L, static_cast<int>(luaL_checkinteger(L, 1)));
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

TEST_F(UIHooksTest, TheStackTextOfANestedCallHasItsFrames) {
  lua_register(L, "captureStack", &captureStack);
  ASSERT_TRUE(scripthost::ScriptEngine::instance().stack().executeString(
      "local function inner(level) return (captureStack(level)) end\n"
      "function outer(level) return (inner(level)) end\n"
      "deep = outer(0)\n"
      "fromOuter = outer(2)\n"
      "beyond = outer(50)\n",
      "=nested"))
      << error_;
  // Frame 4 is the script host's protected entry, a C function.
  EXPECT_EQ(global("deep"),
            ">>LuaStack:\n"
            "[0] [C]:-1 -- captureStack [C]\n"
            "[1] nested:1 -- inner [Lua]\n"
            "[2] nested:2 -- outer [Lua]\n"
            "[3] nested:3 -- <unknown> [main]\n"
            "[4] [C]:-1 -- <unknown> [C]\n");
  EXPECT_EQ(global("fromOuter"),
            ">>LuaStack:\n"
            "[2] nested:2 -- outer [Lua]\n"
            "[3] nested:4 -- <unknown> [main]\n"
            "[4] [C]:-1 -- <unknown> [C]\n");
  EXPECT_EQ(global("beyond"), ">>LuaStack:\n");
}

TEST_F(UIHooksTest, TheJavaSideReadsTheStackTextThroughItsNative) {
  device::FakeActivity activity;
  registerLuaStackNative();
  EXPECT_EQ(activity.luaStackString(0), ">>LuaStack:\n");  // no Lua running
  static device::FakeActivity* current = nullptr;
  current = &activity;
  lua_register(L, "askJava", [](lua_State* L) {
    const std::string text = current->luaStackString(1);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
  });
  run("function crashSite() return (askJava()) end\nfromJava = crashSite()");
  EXPECT_EQ(global("fromJava"),
            ">>LuaStack:\n"
            "[1] t:1 -- crashSite [Lua]\n"
            "[2] t:2 -- <unknown> [main]\n"
            "[3] [C]:-1 -- <unknown> [C]\n");
  scripthost::ScriptEngine::destroy();
  EXPECT_EQ(activity.luaStackString(0), "");  // no Lua state
  EXPECT_EQ(device::JavaVM::instance().liveLocalRefs(), 0u);
  EXPECT_TRUE(device::JavaVM::instance().jniErrors().empty());
}

}  // namespace
