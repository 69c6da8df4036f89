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
#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/script_error.h"
#include "platform/scripthost/typed_binding.h"
#include "platform/scripthost/value_conversion.h"

namespace zelkcustom {

struct MethodEntry {
  const char* name;
  lua_CFunction fn;
  const char* pending;
};

struct ClassEntry {
  const char* field;
  const char* luaType;
  const char* base;
  ClassId cls;
  const std::type_info* native;
  const MethodEntry* methods;
};
extern const ClassEntry kClasses[];
extern const size_t kClassTableSize;

// ---- reading ----

// The class id of the datum at idx (its Lua type's), -1 for anything else.
int classOfValue(lua_State* L, int idx);
void badReceiver(lua_State* L, scripthost::ScriptError& err, int cls, const char* label);

template <class T>
inline T* receiver(lua_State* L, scripthost::ScriptError& err, int cls, const char* label) {
  const int from = classOfValue(L, 1);
  void* p = from >= 0 && derivesFrom(from, cls) ? scripthost::BindingRegistry::toObject(L, 1) : nullptr;
  if (p != nullptr) return castTo<T>(p, from);
  badReceiver(L, err, cls, label);
  return nullptr;
}

template <class T>
inline bool readObject(lua_State* L, int idx, int cls, T** out, scripthost::ScriptError&) {
  if (lua_isnil(L, idx)) {
    *out = nullptr;
    return true;
  }
  const int from = classOfValue(L, idx);
  if (from < 0 || !derivesFrom(from, cls)) return false;
  *out = castTo<T>(scripthost::BindingRegistry::toObject(L, idx), from);
  return true;
}

// An engine object: nil gives null; a datum of T's Lua type or a derived one
// gives its object; a type the engine does not bind (menu items) is read as
// the vx.Node it derives from.
template <class T>
inline bool readExternal(lua_State* L, int idx, T** out) {
  if (lua_isnil(L, idx)) {
    *out = nullptr;
    return true;
  }
  if (const char* type = scripthost::luaTypeOf<T>()) return scripthost::BindingRegistry::readObject(L, idx, type, out);
  if constexpr (std::is_base_of_v<vx::Node, T>) {
    vx::Node* node = nullptr;
    if (!scripthost::BindingRegistry::readObject(L, idx, "vx.Node", &node)) return false;
    *out = dynamic_cast<T*>(node);
    return node == nullptr || *out != nullptr;
  }
  return false;
}

// ---- pushing ----

template <class V>
inline auto ptrOf(V&& v) {
  using D = std::remove_cv_t<std::remove_reference_t<V>>;
  if constexpr (std::is_pointer_v<D>) {
    return const_cast<std::remove_cv_t<std::remove_pointer_t<D>>*>(v);
  } else {
    return const_cast<D*>(&v);
  }
}

// Under the Lua type of the object's most derived registered class (cls's
// when none is registered); nil for null. [-0, +1]
template <class T>
inline void pushObject(lua_State* L, T* p, int cls) {
  if constexpr (std::is_base_of_v<vx::Ref, T>) {
    scripthost::BindingRegistry::pushRetained(L, p, kLuaTypes[cls]);
  } else {
    scripthost::BindingRegistry::pushByRuntimeType(L, p, kLuaTypes[cls]);
  }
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
template <class T>
inline void pushExternal(lua_State* L, T* p) {
  const char* type = scripthost::luaTypeOf<T>();
  if (p == nullptr || type == nullptr) {
    lua_pushnil(L);
  } else if constexpr (std::is_base_of_v<vx::Ref, T>) {
    scripthost::BindingRegistry::pushRetained(L, p, type);
  } else {
    scripthost::BindingRegistry::pushByRuntimeType(L, p, type);
  }
}

inline void pushString(lua_State* L, const std::string& s) { lua_pushstring(L, s.c_str()); }
void pushStringArray(lua_State* L, const std::vector<std::string>& values);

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
