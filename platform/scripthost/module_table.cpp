/*
 * Fills class tables with bound or pending methods and resolves a datum's Lua type to its class
 * index. RegistryClasses readers try the class noted in the datum first and reach the map here
 * only when that gives none. When a receiver is refused, badReceiver works out the reason from the
 * value at position 1.
 */
#include "platform/scripthost/module_table.h"

namespace scripthost {
namespace {

// A method whose native operation is not bound yet.
int pendingMethod(lua_State* L) {
  return luaL_error(L, "%s is not bound yet (no binding of %s)", lua_tostring(L, lua_upvalueindex(1)),
                    lua_tostring(L, lua_upvalueindex(2)));
}

}  // namespace

void setMethods(lua_State* L, const char* luaType, const MethodEntry* methods) {
  for (const MethodEntry* m = methods; m->name != nullptr; ++m) {
    if (m->fn != nullptr) {
      lua_pushcfunction(L, m->fn);
    } else {
      // pendingMethod reads the label as upvalue 1 and the operation as upvalue 2, so these two
      // pushes must keep their order.
      lua_pushfstring(L, "%s:%s", luaType, m->name);
      lua_pushstring(L, m->pending);
      lua_pushcclosure(L, pendingMethod, 2);
    }
    lua_setfield(L, -2, m->name);
  }
}

void pushStringArray(lua_State* L, const std::vector<std::string>& values) {
  lua_createtable(L, static_cast<int>(values.size()), 0);
  int i = 0;
  for (const std::string& v : values) {
    lua_pushstring(L, v.c_str());
    lua_rawseti(L, -2, ++i);
  }
}

RegistryClasses::RegistryClasses(const char* const* luaTypes, const uint64_t* ancestors, int count)
    : luaTypes_(luaTypes), ancestors_(ancestors), count_(count) {
  // The map's keys are views into luaTypes, so those strings must outlive this object.
  for (int c = 0; c < count; ++c) byLuaType_.emplace(luaTypes[c], c);
}

int RegistryClasses::classByType(lua_State* L, int idx) const {
  auto it = byLuaType_.find(BindingRegistry::typeName(L, idx));
  // A type outside this module gets no note, so it is looked up again on every call.
  if (it == byLuaType_.end()) return -1;
  BindingRegistry::noteClass(L, idx, this, it->second);
  return it->second;
}

void RegistryClasses::badReceiver(lua_State* L, ScriptError& err, int cls, const char* label) const {
  const char* expected = cls >= 0 && cls < count_ ? luaTypes_[cls] : "?";
  if (lua_type(L, 1) != LUA_TUSERDATA) {
    err.set("%s: the receiver is not a %s (call it with ':' on an object)", label, expected);
  } else if (BindingRegistry::toObject(L, 1) == nullptr) {
    err.set("%s: the %s object is gone", label, expected);
  } else {
    err.set("%s: the receiver is a %s, not a %s", label, BindingRegistry::typeName(L, 1), expected);
  }
}

}  // namespace scripthost
