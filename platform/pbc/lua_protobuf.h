// Public: the Lua module "protobuf.c" of the protobuf-for-Lua library, as
// far as this system needs it.
//
//   env = pc._env_new()
//   ok [, err] = pc._env_register(env, descriptorSetBytes)
//   n = pc._env_enum_id(env, enumType, valueName)   -- nil when unknown
//   b = pc._env_type(env, messageType)               -- is it registered?
//   name = pc._env_enum_name(env, enumType, value)   -- no result when unknown
//   pc._env_check_msg(env)                           -- prints missing message ids
//
// The environment argument is checked (a Lua argument error otherwise), as
// are the enumeration type name (string) and value (integer) of
// _env_enum_name. Environments are freed by the collector.
#pragma once

#include <lua.hpp>

// Opens the module: returns its table (also stored in package.loaded).
int luaopen_protobuf_c(lua_State* L);
// Makes require "protobuf.c" open the module on demand.
void pbc_preload(lua_State* L);
