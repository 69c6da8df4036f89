#include "platform/scripthost/function_refs.h"

namespace scripthost {
namespace {

char kRefs;  // registry key: ref -> function; [0] holds the last number given

void pushTable(lua_State* L) {  // [-0, +1]
  lua_pushlightuserdata(L, &kRefs);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushlightuserdata(L, &kRefs);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace

int FunctionRefs::ref(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TFUNCTION) return 0;
  if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = lua_gettop(L) + idx + 1;
  pushTable(L);
  lua_rawgeti(L, -1, 0);
  int ref = static_cast<int>(lua_tointeger(L, -1)) + 1;
  lua_pop(L, 1);
  lua_pushinteger(L, ref);
  lua_rawseti(L, -2, 0);
  lua_pushvalue(L, idx);
  lua_rawseti(L, -2, ref);
  lua_pop(L, 1);
  return ref;
}

bool FunctionRefs::push(lua_State* L, int ref) {
  if (ref <= 0) {
    lua_pushnil(L);
    return false;
  }
  pushTable(L);
  lua_rawgeti(L, -1, ref);
  lua_remove(L, -2);
  return lua_type(L, -1) == LUA_TFUNCTION;
}

void FunctionRefs::release(lua_State* L, int ref) {
  if (ref <= 0) return;
  pushTable(L);
  lua_pushnil(L);
  lua_rawseti(L, -2, ref);
  lua_pop(L, 1);
}

bool FunctionRefs::contains(lua_State* L, int ref) {
  bool found = push(L, ref);
  lua_pop(L, 1);
  return found;
}

}  // namespace scripthost
