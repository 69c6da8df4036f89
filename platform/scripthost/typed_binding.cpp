/*
 * Installs bindings as Lua closures that keep raw pointers into `methods`, so that array must
 * outlive them.
 */
#include "platform/scripthost/typed_binding.h"

namespace scripthost {

void registerMethods(lua_State* L, const MethodSpec* methods) {
  for (; methods != nullptr && methods->name != nullptr; ++methods) {
    lua_pushlightuserdata(L, const_cast<MethodSpec*>(methods));
    lua_pushcclosure(L, methods->fn, 1);
    lua_setfield(L, -2, methods->name);
  }
}

}  // namespace scripthost
