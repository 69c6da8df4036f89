#include "rnet/lua/serialize_helper.h"

#include <cstdint>
#include <string>

#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/script_error.h"
#include "platform/scripthost/value_conversion.h"

namespace {

// SerializeHelper.encode(n, data) -> string  [-0, +1]
int SerializeHelper_encode(lua_State* L, scripthost::ScriptError&) {
  auto n = static_cast<uint32_t>(scripthost::toInt32(L, 1));
  size_t length = 0;
  const char* data = "";
  int type = lua_type(L, 2);
  if (type == LUA_TSTRING || type == LUA_TNUMBER) data = lua_tolstring(L, 2, &length);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  for (int shift = 0; shift < 32; shift += 8) luaL_addchar(&buffer, static_cast<char>((n >> shift) & 0xFFu));
  luaL_addlstring(&buffer, data, length);
  luaL_pushresult(&buffer);
  return 1;
}

// SerializeHelper.decode(s) -> n, rest | nil  [-0, +2]
int SerializeHelper_decode(lua_State* L, scripthost::ScriptError&) {
  size_t length = 0;
  const char* bytes = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : nullptr;
  if (bytes == nullptr || length < 4) {
    lua_pushnil(L);
    return 1;
  }
  uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<uint8_t>(bytes[i]);
  lua_pushinteger(L, static_cast<int32_t>(n));
  lua_pushlstring(L, bytes + 4, length - 4);
  return 2;
}

const luaL_Reg kFunctions[] = {
    {"encode", scripthost::bind<SerializeHelper_encode>},
    {"decode", scripthost::bind<SerializeHelper_decode>},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_SerializeHelper_luabinding(lua_State* L) {
  lua_getglobal(L, "_G");
  bool hasGlobals = lua_istable(L, -1);
  lua_pop(L, 1);
  if (!hasGlobals) return 0;
  scripthost::BindingRegistry::open(L);
  scripthost::BindingRegistry::beginModule(L, nullptr);
  scripthost::BindingRegistry::registerModule(L, "SerializeHelper", kFunctions);
  scripthost::BindingRegistry::endModule(L);
  return 0;
}
