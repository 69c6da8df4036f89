// Internal: the conversions under the Lua module `db` - what its generated
// bindings (battle/lua/gen_bindings.py over classes/) and the hand-written
// ones call.
//
// Objects travel as the script host's user data (binding_registry.h), so the
// engine's own bindings take a display as the vx.Node it is and the db
// bindings take the engine's nodes:
//   - runtime objects (armatures, bones, slots, data) are borrowed: plain
//     user data under the Lua type of their most derived registered class;
//   - `new` makes an object with the ordinary allocator that the Lua
//     collector clears into its pool, giving back what was added to it (the
//     registry's default collection would free the bare storage); a call
//     that adds it to a runtime object hands it over (the datum stops owning
//     it);
//   - displays and actions are the engine's reference-counted objects: the
//     datum holds one reference while it lives.
// A receiver or an object argument must be a datum of the class or of a
// class derived from it (checked through the registry's super types), with a
// live pointer: a runtime object given back to its pool is forgotten, so its
// values read as gone; numbers are converted with the script host's clamping.
// Stack effects are noted as [-pop, +push]. Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <lua.hpp>

#include "app/custom/dragonbones/lua/lua_dragonbones_classes.h"
#include "platform/engine/ref.h"
#include "platform/engine/lua/lua_module_objects.h"
#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/module_table.h"
#include "platform/scripthost/script_error.h"
#include "platform/scripthost/typed_binding.h"
#include "platform/scripthost/value_conversion.h"

namespace zelkdb {

// The class table and the readers every module bound through the registry
// shares.
SCRIPTHOST_REGISTRY_MODULE_READERS();
using vx::lua::pushExternal;
using vx::lua::readExternal;

// A number as a size: truncated, negative numbers as 0, saturated.
bool readSize(lua_State* L, int idx, size_t* out);

// ---- pushing ----

// Under the Lua type of the object's most derived registered class (cls's
// when none is registered); a reference-counted object is retained by its
// datum. nil for null. [-0, +1]
template <class T>
inline void pushObject(lua_State* L, T* p, int cls) {
  vx::lua::pushModuleObject(L, p, kLuaTypes[cls]);
}
template <class T>
inline void pushObjectByType(lua_State* L, T* p, int cls) {
  pushObject(L, p, cls);
}
template <class C>
inline void pushArray(lua_State* L, const C& items, int cls) {
  lua_createtable(L, static_cast<int>(items.size()), 0);
  int index = 0;
  for (auto* p : items) {
    if (p == nullptr) continue;
    pushObject(L, p, cls);
    lua_rawseti(L, -2, ++index);
  }
}

// How the collector ends an object made by `new`: a runtime object is
// cleared (giving back what it owns: the data added to it) into its pool,
// anything else is deleted.
template <class T>
void deleteAs(void* p) {
  if constexpr (std::is_base_of_v<dragonBones::BaseObject, T>) {
    static_cast<T*>(p)->returnToPool();
  } else {
    delete static_cast<T*>(p);
  }
}
// A new object that the Lua collector ends as deleteAs<T> says. [-0, +1]
void pushOwnedRaw(lua_State* L, void* p, int cls, void (*deleter)(void*));
template <class T>
inline void pushOwned(lua_State* L, T* p, int cls) {
  pushOwnedRaw(L, p, cls, &deleteAs<T>);
}
// The object at idx passes to the runtime object it was added to: its datum
// no longer owns it. [-0, +0]
void handOver(lua_State* L, int idx);

// VxFactory:releaseInstance: the factory goes, and so does the pointer of
// the datum Lua holds of it (a later call on it raises an error).
void releaseFactory(lua_State* L);

}  // namespace zelkdb

// The module's two registrars, in the order the script host start runs them.
int register_all_dragonbones(lua_State* L);
int register_all_dragonbones_manual(lua_State* L);
