// Internal: the object conversions of a generated Lua module whose objects
// travel as the script host's registry user data (the modules beside the
// engine's: custom, db). The engine's reference-counted objects are held by
// their datum (one reference while it lives); anything else is borrowed.
// Stack effects are noted as [-pop, +push]. Main thread only.
#pragma once

#include <type_traits>

#include <lua.hpp>

#include "platform/engine/node.h"
#include "platform/engine/ref.h"
#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/typed_binding.h"

namespace vx::lua {

// Under the Lua type of the object's most derived registered class (type
// when none is registered); a reference-counted object is retained by its
// datum. nil for null. [-0, +1]
template <class T>
inline void pushModuleObject(lua_State* L, T* p, const char* type) {
  if constexpr (std::is_base_of_v<vx::Ref, T>) {
    scripthost::BindingRegistry::pushRetained(L, p, type);
  } else {
    scripthost::BindingRegistry::pushByRuntimeType(L, p, type);
  }
}

// An object of another module (the engine's nodes, textures): nil gives
// null; a datum of T's Lua type or a derived one gives its object. A type
// the engine does not bind is read as the vx.Node it derives from.
template <class T>
inline bool readExternal(lua_State* L, int idx, T** out) {
  if (lua_isnil(L, idx)) {
    *out = nullptr;
    return true;
  }
  if (const char* type = scripthost::luaTypeOf<T>()) {
    return scripthost::BindingRegistry::readObject(L, idx, type, out);
  }
  if constexpr (std::is_base_of_v<vx::Node, T>) {
    vx::Node* node = nullptr;
    if (!scripthost::BindingRegistry::readObject(L, idx, "vx.Node", &node)) return false;
    *out = dynamic_cast<T*>(node);
    return node == nullptr || *out != nullptr;
  }
  return false;
}

// An object of another module under its own Lua type (nil when the type is
// not bound). [-0, +1]
template <class T>
inline void pushExternal(lua_State* L, T* p) {
  const char* type = scripthost::luaTypeOf<T>();
  if (p == nullptr || type == nullptr) {
    lua_pushnil(L);
  } else {
    pushModuleObject(L, p, type);
  }
}

}  // namespace vx::lua
