// Public: the script host's binding registry - modules, user types, classes
// with a base and an optional collector, functions, and the user data that
// carry native pointers into Lua.
//
// Layout in a Lua state (after open()):
//   registry[T]            the metatable of user type T; it is also the class
//                          table that scripts see as a module field. Its
//                          __index is itself and its metatable is the base's,
//                          so method lookup follows the class chain natively.
//   registry["const " .. T] the metatable of the const variant
//   private tables         pointer -> user datum (weak values: one user datum
//                          per native pointer), metatable -> super types,
//                          metatable -> collector, metatable -> type name
//
// A user datum holds the native pointer and an "owned" flag. An owned datum's
// object is released when the Lua collector frees the datum: by the class's
// collector when it has one, otherwise by the default collection, which frees
// the storage with ::operator delete without running a destructor. Classes
// whose objects own resources pass a collector such as deleteAs<T>.
//
// Everything here runs on the main thread; every function has the stack
// effect noted beside it ([-pop, +push]).
#pragma once

#include <cstddef>
#include <string_view>
#include <typeinfo>
#include <type_traits>

#include <lua.hpp>

#include "platform/scripthost/type_name_maps.h"

namespace scripthost {

// The engine's main Lua module, where the engine's own classes and the
// shell's functions live.
inline constexpr const char* kMainModule = "vx";

// One class as data: registerClass() declares the user type, declares the
// class in the current module, binds the methods and fills both type-name maps.
struct ClassSpec {
  const char* field;             // key in the current module; key of the class-name map
  const char* luaType;           // Lua type name
  const char* base;              // Lua type name of the base; nullptr or "" for none
  lua_CFunction collector;       // nullptr: default collection
  const luaL_Reg* methods;       // ends with {nullptr, nullptr}; may be nullptr
  const std::type_info* native;  // the native class; nullptr: no native-type-name entry
};

class BindingRegistry {
 public:
  // One-time set-up of the private tables; later calls do nothing. [-0, +0]
  static void open(lua_State* L);

  // Modules. The current table lives on the stack: beginModule pushes it,
  // endModule pops it. A null name begins the global table.
  static void module(lua_State* L, const char* name);       // current[name] = {} unless a table [-0, +0]
  static void beginModule(lua_State* L, const char* name);  // [-0, +1]
  static void endModule(lua_State* L);                      // [-1, +0]
  // module + begin + functions + end in one call.
  static void registerModule(lua_State* L, const char* name, const luaL_Reg* functions);  // [-0, +0]

  // Creates the metatables of T and "const T" when absent. [-0, +0]
  static void userType(lua_State* L, const char* luaType);
  // current[field] = class table of T; links T to its base when the base is
  // declared and records the base (with the base's own super types) as super
  // types of T either way, so an undeclared base still passes argument checks.
  static void declareClass(lua_State* L, const char* field, const char* luaType, const char* base,
                           lua_CFunction collector);  // [-0, +0]
  static void beginClass(lua_State* L, const char* luaType);  // [-0, +1]
  static void endClass(lua_State* L) { endModule(L); }        // [-1, +0]
  // current[name] = fn, and every entry of a table. [-0, +0]
  static void function(lua_State* L, const char* name, lua_CFunction fn);
  static void functions(lua_State* L, const luaL_Reg* functions);

  static void registerClass(lua_State* L, const ClassSpec& spec);  // [-0, +0]
  static void registerClasses(lua_State* L, const ClassSpec* specs, size_t count);

  // Pushes ptr as a user datum of luaType; nil for a null pointer. The same
  // pointer always comes back as the same datum: pushing it under a type
  // derived from the datum's current one re-types the datum, pushing it under
  // a base type leaves it as it is, and pushing it under an unrelated type
  // (the address now holds another object) makes a fresh datum. A type that
  // was never declared pushes nil. [-0, +1]
  static void pushObject(lua_State* L, void* ptr, const char* luaType);
  // Pushes under the Lua type the native-type-name map gives for the native
  // type name, else under defaultType. [-0, +1]
  static void pushObjectOfNativeType(lua_State* L, void* ptr, std::string_view nativeTypeName,
                                     const char* defaultType);
  // Takes the native type from the object's run-time type when T has virtual
  // functions, from T otherwise.
  template <class T>
  static void pushByRuntimeType(lua_State* L, T* ptr, const char* defaultType) {
    if (ptr == nullptr) {
      lua_pushnil(L);
      return;
    }
    const std::type_info& type = runtimeType(ptr);
    pushObjectOfNativeType(L, const_cast<void*>(static_cast<const void*>(ptr)), TypeNameMaps::nativeName(type),
                           defaultType);
  }

  // The pointer a user datum carries; nullptr for anything else. [-0, +0]
  static void* toObject(lua_State* L, int idx);
  // The pointer of a live user datum of luaType or of a class derived from
  // it (isUserType); nullptr for anything else, nil and a cleared datum
  // included. The datum remembers the last type it passed under its current
  // metatable, so a receiver checked call after call pays one comparison.
  // luaType must be a lasting string (a type's registered name). [-0, +0]
  static void* toObjectOfType(lua_State* L, int idx, const char* luaType);
  // toObject, and in *cls the class `module` noted for the datum (noteClass)
  // while the datum keeps the metatable it had then; -1 without such a note.
  // Lets a module find a receiver's class without its type name. [-0, +0]
  static void* toNotedObject(lua_State* L, int idx, const void* module, int* cls);
  // Notes cls for the datum at idx under its current metatable, for `module`
  // (one module's note at a time). Only for a datum whose metatable is a
  // declared type's. [-0, +0]
  static void noteClass(lua_State* L, int idx, const void* module, int cls);
  // Whether notes are checked against the metatable in the datum's own
  // header (the library's layout, as the first open() found it) rather than
  // through lua_getmetatable. For tests: useDatumHeaders(L, false) keeps to
  // the API; true looks at the layout again. Returns readsDatumHeaders().
  static bool readsDatumHeaders();
  static bool useDatumHeaders(lua_State* L, bool use);
  // True for a user datum of luaType or of a class derived from it (declared
  // or undeclared base); nil passes when nilAllowed. [-0, +0]
  static bool isUserType(lua_State* L, int idx, const char* luaType, bool nilAllowed = true);
  // nil gives a null pointer; false (out untouched) when the type does not match.
  static bool readObject(lua_State* L, int idx, const char* luaType, void** out);
  template <class T>
  static bool readObject(lua_State* L, int idx, const char* luaType, T** out) {
    void* p;
    if (!readObject(L, idx, luaType, &p)) return false;
    *out = static_cast<T*>(p);
    return true;
  }
  // The Lua type name of a user datum, else the basic type's name. [-0, +0]
  static const char* typeName(lua_State* L, int idx);
  // True when derived == base or base is among derived's super types.
  static bool isDerived(lua_State* L, const char* derived, const char* base);

  // Reference-counted objects (the engine's display objects): the datum
  // holds one reference for as long as it lives, so Lua never sees a freed
  // object; the collector gives it back through T::release(). Pushed under
  // the most derived registered type. [-0, +1]
  template <class T>
  static void pushRetained(lua_State* L, T* ptr, const char* defaultType) {
    pushByRuntimeType(L, ptr, defaultType);
    if (ptr != nullptr && holdReference(L, -1, &unrefAs<T>)) ptr->retain();
  }

  // The Lua collector now owns the object of the datum at idx. [-0, +0]
  static void registerGc(lua_State* L, int idx);
  // Native code takes the object back: its datum (if any) no longer owns it.
  // True when it was owned. [-0, +0]
  static bool releaseGc(lua_State* L, void* ptr);
  // The object has been destroyed by native code: its datum stops owning it
  // and is forgotten, so a later push of the same address makes a fresh one.
  static void forget(lua_State* L, void* ptr);
  // Is the object owned by the collector? (tests, diagnostics)
  static bool isOwned(lua_State* L, void* ptr);

  // A collector that runs T's destructor.
  template <class T>
  static int deleteAs(lua_State* L) {
    delete static_cast<T*>(toObject(L, 1));
    return 0;
  }

 private:
  // Marks the datum as holding a reference (false when it already does, or
  // when it owns its object outright).
  static bool holdReference(lua_State* L, int idx, void (*unref)(void*));
  template <class T>
  static void unrefAs(void* ptr) {
    static_cast<T*>(ptr)->release();
  }
  template <class T>
  static const std::type_info& runtimeType(T* ptr) {
    if constexpr (std::is_polymorphic_v<T>) {
      return typeid(*ptr);
    } else {
      return typeid(T);
    }
  }
};

}  // namespace scripthost
