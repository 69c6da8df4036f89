// Internal: the conversions under the Lua module `custom` - what its
// generated bindings (battle/lua/gen_bindings.py over classes/) and the
// hand-written ones call.
//
// Every object of the module but the two singletons' is one of the engine's
// reference-counted objects: a datum holds one reference while it lives
// (pushed under the Lua type of its most derived registered class), so a
// script never sees a freed node. NodePool and Utils travel as plain user
// data. Receivers and object arguments must be data of the class or of a
// class derived from it, with a live pointer. Stack effects are noted as
// [-pop, +push]. Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <lua.hpp>

#include "app/custom/lua/lua_custom_classes.h"
#include "platform/engine/lua/lua_engine_conversions.h"
#include "platform/engine/ref.h"
#include "platform/engine/render_types.h"
#include "platform/engine/lua/lua_module_objects.h"
#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/module_table.h"
#include "platform/scripthost/script_error.h"
#include "platform/scripthost/typed_binding.h"
#include "platform/scripthost/value_conversion.h"

namespace zelkcustom {

// The class table and the readers every module bound through the registry
// shares.
SCRIPTHOST_REGISTRY_MODULE_READERS();
using vx::lua::pushExternal;
using vx::lua::readExternal;

// ---- pushing ----

// Under the Lua type of the object's most derived registered class (cls's
// when none is registered); nil for null. [-0, +1]
template <class T>
inline void pushObject(lua_State* L, T* p, int cls) {
  vx::lua::pushModuleObject(L, p, kLuaTypes[cls]);
}
template <class T>
inline void pushObjectByType(lua_State* L, T* p, int cls) {
  pushObject(L, p, cls);
}
// A made object (`new`): an autoreleased engine object, held by its datum.
template <class T>
inline void pushOwned(lua_State* L, T* p, int cls) {
  static_assert(std::is_base_of_v<vx::Ref, T>, "the module's constructors make engine objects");
  pushObject(L, p, cls);
}

// NodePool:destroyInstance: the pool goes, and Lua's datum of it forgets
// its pointer.
void destroyNodePool(lua_State* L);

}  // namespace zelkcustom

namespace scripthost {

// A Lua array of numbers (wave heights): t[1] .. t[#t], each a number.
template <>
struct ArgKind<std::vector<float>> {
  using Storage = std::vector<float>;
  static bool read(lua_State* L, int idx, std::vector<float>* out);
  static const std::vector<float>& pass(const std::vector<float>& v) { return v; }
};
// A blend function as the table {src = , dst = }.
template <>
struct ArgKind<vx::BlendFunc> {
  using Storage = vx::BlendFunc;
  static bool read(lua_State* L, int idx, vx::BlendFunc* out);
  static const vx::BlendFunc& pass(const vx::BlendFunc& v) { return v; }
};
template <>
struct ResultKind<vx::BlendFunc> {
  static void push(lua_State* L, const vx::BlendFunc& v);
};

}  // namespace scripthost

// The module's two registrars, in the order the script host start runs them.
int register_all_custom(lua_State* L);
int register_all_custom_manual(lua_State* L);
