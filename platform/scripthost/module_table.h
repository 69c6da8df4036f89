// Internal: what every generated Lua module's runtime shares - the records
// of the class table that battle/lua/gen_bindings.py writes, its
// registration, and the conversions that do not depend on how a module
// boxes its objects. Each runtime brings these names into its own namespace
// (the generated code calls them unqualified there) and keeps its own boxes,
// receivers and object pushes. Stack effects are noted as [-pop, +push].
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include <lua.hpp>

#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/script_error.h"
#include "platform/scripthost/type_name_maps.h"

namespace scripthost {

// A method as the registration list has it: a binding, or a name whose
// native operation is not bound yet (`pending` names that operation).
struct MethodEntry {
  const char* name;
  lua_CFunction fn;
  const char* pending;
};

// One class of a module's table; Id is the module's generated class id.
template <class Id>
struct ModuleClassEntry {
  const char* field;
  const char* luaType;
  const char* base;
  Id cls;
  const std::type_info* native;
  const MethodEntry* methods;
};

// Sets every method of the list in the table on top: a pending one raises a
// Lua error naming "luaType:name" and the operation it waits for. [-0, +0]
void setMethods(lua_State* L, const char* luaType, const MethodEntry* methods);

// What a module's classes are called in the class-name map: their field in
// the module ("Unit" for "battle.Unit"), or their Lua type itself.
enum class ClassNames { ByField, ByLuaType };

// The module `name` (a global table) with every class of its table as a
// field: each class declared with its bases and `collector`, its methods
// set, its native type and class names mapped to its Lua type. `eachClass`,
// when given, runs with the class's metatable on top before its methods are
// set. [-0, +0]
template <class Id>
void registerModule(lua_State* L, const char* name, const ModuleClassEntry<Id>* classes, size_t count,
                    lua_CFunction collector, ClassNames names,
                    void (*eachClass)(lua_State*, const ModuleClassEntry<Id>&) = nullptr) {
  BindingRegistry::beginModule(L, nullptr);
  BindingRegistry::module(L, name);
  BindingRegistry::beginModule(L, name);
  for (size_t i = 0; i < count; ++i) {
    const ModuleClassEntry<Id>& c = classes[i];
    BindingRegistry::declareClass(L, c.field, c.luaType, c.base, collector);
    BindingRegistry::beginClass(L, c.luaType);
    if (eachClass != nullptr) eachClass(L, c);
    setMethods(L, c.luaType, c.methods);
    BindingRegistry::endClass(L);
    TypeNameMaps::setNative(*c.native, c.luaType);
    TypeNameMaps::setClass(names == ClassNames::ByField ? c.field : c.luaType, c.luaType);
  }
  BindingRegistry::endModule(L);
  BindingRegistry::endModule(L);
}

// The pointer a native result is pushed through: the pointer itself, or the
// address of a referenced object, without its constness.
template <class V>
inline auto ptrOf(V&& v) {
  using D = std::remove_cv_t<std::remove_reference_t<V>>;
  if constexpr (std::is_pointer_v<D>) {
    return const_cast<std::remove_cv_t<std::remove_pointer_t<D>>*>(v);
  } else {
    return const_cast<D*>(&v);
  }
}

inline void pushString(lua_State* L, const std::string& s) { lua_pushstring(L, s.c_str()); }
// A Lua array of the strings, in order. [-0, +1]
void pushStringArray(lua_State* L, const std::vector<std::string>& values);

// The classes of a module whose objects travel as the binding registry's
// user data, found by the Lua type of a datum.
class RegistryClasses {
 public:
  // ancestors[c]: bit b set when class c is class b or derives from it.
  RegistryClasses(const char* const* luaTypes, const uint64_t* ancestors, int count);
  // The class of the datum at idx (its Lua type's) while it holds a live
  // pointer; -1 for anything else.
  int classOf(lua_State* L, int idx) const {
    void* object;
    return classAndObject(L, idx, &object);
  }
  // The same, with the datum's pointer in *object. The class found is noted
  // in the datum, so the next call on it skips the type-name look-up: inline
  // up to the note (every bound call reads its receiver here), the look-up
  // out of line.
  SCRIPTHOST_HOT int classAndObject(lua_State* L, int idx, void** object) const {
    int cls;
    *object = BindingRegistry::toNotedObject(L, idx, this, &cls);
    if (__builtin_expect(*object != nullptr && cls >= 0, 1)) return cls;
    return *object != nullptr ? classByType(L, idx) : -1;
  }
  // Fills err for a receiver (position 1) that is missing, gone or of
  // another class than cls.
  SCRIPTHOST_COLD void badReceiver(lua_State* L, ScriptError& err, int cls, const char* label) const;

  // The object at position 1 when it is a live datum of cls or a class
  // derived from it, else null with err filled. cast turns the datum's
  // pointer (of its own class) into a T*.
  template <class T>
  SCRIPTHOST_HOT T* receiver(lua_State* L, ScriptError& err, int cls, const char* label,
                             T* (*cast)(void*, int)) const {
    void* object;
    const int from = classAndObject(L, 1, &object);
    if (from >= 0 && derives(from, cls)) return cast(object, from);
    badReceiver(L, err, cls, label);
    return nullptr;
  }
  // An object argument: nil gives null; a datum of cls or a derived class
  // gives its object; anything else is refused.
  template <class T>
  SCRIPTHOST_HOT bool readObject(lua_State* L, int idx, int cls, T** out, T* (*cast)(void*, int)) const {
    if (lua_isnil(L, idx)) {
      *out = nullptr;
      return true;
    }
    void* object;
    const int from = classAndObject(L, idx, &object);
    if (from < 0 || !derives(from, cls)) return false;
    *out = cast(object, from);
    return true;
  }

 private:
  bool derives(int cls, int base) const { return (ancestors_[cls] >> base) & 1u; }
  // The class of the live datum at idx by its Lua type (-1 for none of the
  // module's), noted in the datum.
  SCRIPTHOST_COLD int classByType(lua_State* L, int idx) const;

  const char* const* luaTypes_;
  const uint64_t* ancestors_;
  int count_;
  std::unordered_map<std::string_view, int> byLuaType_;
};

}  // namespace scripthost

// Declares, in the namespace of a module bound through the registry (after
// its generated classes header), what the module's generated and
// hand-written bindings read receivers and object arguments with: the
// module's class table, built once from the generated kLuaTypes, kAncestors
// and kClassCount, and the readers over it with the generated casts.
#define SCRIPTHOST_REGISTRY_MODULE_READERS()                                                           \
  using scripthost::MethodEntry;                                                                       \
  using ClassEntry = scripthost::ModuleClassEntry<ClassId>;                                            \
  using scripthost::ptrOf;                                                                             \
  using scripthost::pushString;                                                                        \
  using scripthost::pushStringArray;                                                                   \
  extern const ClassEntry kClasses[];                                                                  \
  extern const size_t kClassTableSize;                                                                 \
  /* The module's classes by Lua type. */                                                              \
  inline const scripthost::RegistryClasses& registryClasses() {                                        \
    static const scripthost::RegistryClasses classes(kLuaTypes, kAncestors, kClassCount);              \
    return classes;                                                                                    \
  }                                                                                                    \
  /* The object at position 1, or null with err filled. */                                             \
  template <class T>                                                                                   \
  inline T* receiver(lua_State* L, scripthost::ScriptError& err, int cls, const char* label) {         \
    return registryClasses().receiver<T>(L, err, cls, label, &castTo<T>);                              \
  }                                                                                                    \
  /* nil gives null; a datum of the class or a derived one gives its object. */                        \
  template <class T>                                                                                   \
  inline bool readObject(lua_State* L, int idx, int cls, T** out, scripthost::ScriptError&) {          \
    return registryClasses().readObject<T>(L, idx, cls, out, &castTo<T>);                              \
  }                                                                                                    \
  static_assert(true, "a macro that ends in a declaration takes the caller's semicolon")
