// The UI helper's function that the shell adds to the engine's vxui.Helper:
//   vxui.Helper:setDefaultTTFFont(path)  the font of texts made without one
#include <string>

#include "app/lua_shell_modules.h"
#include "app/ui_hooks.h"
#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/script_error.h"
#include "platform/scripthost/value_conversion.h"

namespace {

// vxui.Helper:setDefaultTTFFont(path) -> nothing [-0, +0]
int setDefaultTTFFont(lua_State* L, scripthost::ScriptError& err) {
  if (!scripthost::checkArgCount(L, err, "vxui.Helper:setDefaultTTFFont", 1, scripthost::ArgCountStyle::Static)) {
    return 0;
  }
  std::string path;
  if (!scripthost::readString(L, 2, &path)) {
    scripthost::setInvalidArguments(err, "lua_vxui_Helper_setDefaultTTFFont");
    return 0;
  }
  UIHooks::setDefaultTTFFile(path);
  return 0;
}

}  // namespace

int register_ui_helper_additions(lua_State* L) {
  // The engine's UI module declares the class; without it there is nothing to add to.
  lua_getfield(L, LUA_REGISTRYINDEX, "vxui.Helper");
  if (lua_istable(L, -1)) {
    lua_pushcfunction(L, scripthost::bind<setDefaultTTFFont>);
    lua_setfield(L, -2, "setDefaultTTFFont");
  }
  lua_pop(L, 1);
  return 0;
}
