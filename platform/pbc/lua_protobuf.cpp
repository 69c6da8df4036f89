#include "platform/pbc/lua_protobuf.h"

#include <string>

#include "platform/pbc/pbc_env.h"
#include "platform/scripthost/script_error.h"

namespace {

constexpr const char* kEnvType = "pbc.env";

// The environment's user datum. The metatable alone does not make one: a
// script with the debug library can give any user datum this metatable. So
// the datum is also known by its exact size and by a tag that only
// envNew writes (the address of a private object, which no script can
// produce), and nothing is read from a datum before both match.
struct EnvBox {
  const void* tag;
  pbc::Env* env;
};
const char kEnvTag = 0;

EnvBox* toEnvBox(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) != sizeof(EnvBox)) return nullptr;
  if (!lua_getmetatable(L, idx)) return nullptr;
  luaL_getmetatable(L, kEnvType);
  const bool sameMeta = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  if (!sameMeta) return nullptr;
  auto* box = static_cast<EnvBox*>(lua_touserdata(L, idx));
  return box->tag == &kEnvTag ? box : nullptr;
}

// Raises the library's argument error for anything but a live environment.
// Called before the binding creates any C++ object.
pbc::Env* checkEnv(lua_State* L) {
  EnvBox* box = toEnvBox(L, 1);
  if (box == nullptr) luaL_typerror(L, 1, kEnvType);
  if (box->env == nullptr) luaL_argerror(L, 1, "environment already freed");
  return box->env;
}

// Also reachable from scripts through the metatable: anything but an
// environment is left alone.
int envGc(lua_State* L) {
  EnvBox* box = toEnvBox(L, 1);
  if (box == nullptr) return 0;
  delete box->env;
  box->env = nullptr;
  return 0;
}

// _env_new() -> env  [-0, +1]
int envNew(lua_State* L, scripthost::ScriptError&) {
  auto* box = static_cast<EnvBox*>(lua_newuserdata(L, sizeof(EnvBox)));
  box->tag = &kEnvTag;
  box->env = nullptr;
  luaL_getmetatable(L, kEnvType);
  lua_setmetatable(L, -2);
  box->env = new pbc::Env();
  return 1;
}

// _env_register(env, bytes) -> true | false, reason  [-0, +1|2]
int envRegister(lua_State* L, scripthost::ScriptError&) {
  pbc::Env* env = checkEnv(L);
  size_t length = 0;
  const char* bytes = luaL_checklstring(L, 2, &length);
  std::string error;
  bool ok = env->registerDescriptorSet(bytes, length, &error);
  lua_pushboolean(L, ok);
  if (ok) return 1;
  lua_pushlstring(L, error.data(), error.size());
  return 2;
}

// _env_enum_id(env, enumType, valueName) -> number | nil  [-0, +1]
int envEnumId(lua_State* L, scripthost::ScriptError&) {
  pbc::Env* env = checkEnv(L);
  const char* type = luaL_checkstring(L, 2);
  const char* name = luaL_checkstring(L, 3);
  int id = env->enumId(type, name);
  if (id == -1) {
    lua_pushnil(L);
  } else {
    lua_pushinteger(L, id);
  }
  return 1;
}

// _env_type(env, messageType) -> boolean  [-0, +1]
int envType(lua_State* L, scripthost::ScriptError&) {
  pbc::Env* env = checkEnv(L);
  const char* type = luaL_checkstring(L, 2);
  lua_pushboolean(L, env->hasMessage(type));
  return 1;
}

// _env_enum_name(env, enumType, value) -> name | nothing  [-0, +0|1]
int envEnumName(lua_State* L, scripthost::ScriptError&) {
  pbc::Env* env = checkEnv(L);
  const char* type = luaL_checkstring(L, 2);
  auto value = static_cast<int>(luaL_checkinteger(L, 3));
  const char* name = pbc::env_enum_name_of_value(env, type, value);
  if (name == nullptr) return 0;
  lua_pushstring(L, name);
  return 1;
}

// _env_check_msg(env) -> nothing
int envCheckMsg(lua_State* L, scripthost::ScriptError&) {
  pbc::env_check_message_ids(checkEnv(L));
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"_env_new", scripthost::bind<envNew>},
    {"_env_register", scripthost::bind<envRegister>},
    {"_env_enum_id", scripthost::bind<envEnumId>},
    {"_env_type", scripthost::bind<envType>},
    {"_env_enum_name", scripthost::bind<envEnumName>},
    {"_env_check_msg", scripthost::bind<envCheckMsg>},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_protobuf_c(lua_State* L) {
  if (luaL_newmetatable(L, kEnvType)) {
    lua_pushcfunction(L, envGc);
    lua_setfield(L, -2, "__gc");
  }
  lua_pop(L, 1);
  // In package.loaded only: no global table appears under the module's name.
  lua_newtable(L);
  for (const luaL_Reg* f = kFunctions; f->name != nullptr; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setfield(L, -2, f->name);
  }
  lua_getglobal(L, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "loaded");
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, -3);
      lua_setfield(L, -2, "protobuf.c");
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return 1;
}

void pbc_preload(lua_State* L) {
  lua_getglobal(L, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "preload");
    if (lua_istable(L, -1)) {
      lua_pushcfunction(L, luaopen_protobuf_c);
      lua_setfield(L, -2, "protobuf.c");
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}
