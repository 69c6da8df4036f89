// vxui.Helper:setDefaultTTFFont sets the UI hooks' default font (an existing
// file only), with the class-function error texts.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/lua_shell_modules.h"
#include "app/ui_hooks.h"
#include "platform/engine/director.h"
#include "platform/engine/lua/lua_engine.h"
#include "platform/scripthost/script_engine.h"

namespace {

// The font set from Lua is read back through UIHooks, and the two faulty calls are caught inside
// the script so that their texts can be compared.
TEST(LuaUiHelper, SetDefaultTTFFontReachesTheHooks) {
  // The hooks are shared by the whole process, so they are reset before and after the test.
  UIHooks::reset();
  const std::string font = ::testing::TempDir() + "zelk_default_font.ttf";
  // The file only has to exist; its four bytes are no real font. The temporary stream closes it at
  // the end of the statement.
  std::ofstream(font) << "font";
  auto& engine = scripthost::ScriptEngine::instance();
  lua_State* L = engine.state();
  register_all_vx(L);
  register_all_app_shell(L);
  lua_pushstring(L, font.c_str());
  lua_setglobal(L, "font");
  // The faulty calls are made from Lua functions, so their errors start with a position that try()
  // cuts off.
  ASSERT_TRUE(engine.stack().executeString(R"(
    local function try(f) local ok, e = pcall(f) return ok and "ok" or (e:gsub("^[^:]*:%d+: ", "")) end
    results = {select("#", vxui.Helper:setDefaultTTFFont(font)),
               try(function() vxui.Helper:setDefaultTTFFont() end),
               try(function() vxui.Helper:setDefaultTTFFont({}) end)}
  )"));
  // Also shows that the two faulty calls left the font alone.
  EXPECT_EQ(UIHooks::getDefaultTTFFile(), font);
  lua_getglobal(L, "results");
  // Each value read stays on the stack, so the table moves from -1 to -2 to -3.
  lua_rawgeti(L, -1, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 0) << "no result";
  lua_rawgeti(L, -2, 2);
  EXPECT_STREQ(lua_tostring(L, -1), "vxui.Helper:setDefaultTTFFont has wrong number of arguments: 0, was expecting 1\n ");
  lua_rawgeti(L, -3, 3);
  EXPECT_STREQ(lua_tostring(L, -1), "invalid arguments in function 'lua_vxui_Helper_setDefaultTTFFont'");
  lua_settop(L, 0);
  scripthost::ScriptEngine::destroy();
  vx::Director::destroyInstance();
  UIHooks::reset();
  std::remove(font.c_str());
}

}  // namespace
