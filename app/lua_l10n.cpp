/*
 * Exposes the text table and language queries to Lua as plain functions, called with "." so that
 * the first argument sits at position 1. A wrong argument count in getString or setLanguage is
 * reported through err with no result pushed, while an argument of the wrong type is tolerated.
 */
#include "app/l10n.h"
#include "app/lua_shell_modules.h"
#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/script_error.h"
#include "platform/scripthost/value_conversion.h"

namespace {

using scripthost::ScriptError;

// Numbers count as texts, so getString(12) looks up "12"; nil, booleans and tables do not.
bool isText(lua_State* L, int idx) {
  const int type = lua_type(L, idx);
  return type == LUA_TSTRING || type == LUA_TNUMBER;
}

// L10N.getString(key [, fallback]) -> text  [-0, +1]
int L10N_getString(lua_State* L, ScriptError& err) {
  const int n = lua_gettop(L);
  if (n < 1) {
    err.set("function of lua_GetL10NString has wrong number of arguments: %d, was expecting %d\n", n, 1);
    return 0;
  }
  // The fallback serves only a key that is not a text: getString(nil, "x") gives "x", but
  // getString("ok", "x") without an entry gives "ok". It is returned as it is, whatever its type.
  if (!isText(L, 1)) {
    if (n >= 2) {
      lua_pushvalue(L, 2);
    } else {
      lua_pushliteral(L, "");
    }
    return 1;
  }
  std::string key;
  scripthost::readString(L, 1, &key);
  scripthost::pushString(L, L10N::getInstance()->getString(key));
  return 1;
}

// L10N.setLanguage(name)  [-0, +0]
int L10N_setLanguage(lua_State* L, ScriptError& err) {
  const int n = lua_gettop(L);
  if (n != 1) {
    err.set("function of lua_L10N_setLanguage has wrong number of arguments: %d, was expecting %d\n", n, 1);
    return 0;
  }
  // Any other type leaves the current language unchanged and raises no error.
  if (isText(L, 1)) {
    std::string name;
    scripthost::readString(L, 1, &name);
    L10N::getInstance()->setLanguage(name);
  }
  return 0;
}

// Nothing is reloaded here: until loadStringTable runs again, each lookup yields its own key.
int L10N_clearCaches(lua_State*, ScriptError&) {
  L10N::getInstance()->clearCaches();
  return 0;
}

int L10N_getUserSelectLang(lua_State* L, ScriptError&) {
  scripthost::pushString(L, L10N::getInstance()->getUserSelectLang());
  return 1;
}

int L10N_getAppDefaultLang(lua_State* L, ScriptError&) {
  scripthost::pushString(L, L10N::getInstance()->getAppDefaultLang());
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"getString", scripthost::bind<L10N_getString>},
    {"setLanguage", scripthost::bind<L10N_setLanguage>},
    {"clearCaches", scripthost::bind<L10N_clearCaches>},
    {"getUserSelectLang", scripthost::bind<L10N_getUserSelectLang>},
    {"getAppDefaultLang", scripthost::bind<L10N_getAppDefaultLang>},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_L10N_luabinding(lua_State* L) {
  scripthost::BindingRegistry::open(L);
  scripthost::BindingRegistry::beginModule(L, nullptr);
  scripthost::BindingRegistry::registerModule(L, "L10N", kFunctions);
  scripthost::BindingRegistry::endModule(L);
  return 0;
}

void register_all_app_shell(lua_State* L) {
  luaopen_L10N_luabinding(L);
  register_all_table_cache(L);
  register_ui_helper_additions(L);
}
