#include "platform/scripthost/binding_registry.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

namespace scripthost {
namespace {

// Registry keys: addresses of these bytes, pushed as light user data, so the
// private tables cannot collide with type names.
char kOpened;
char kUbox;        // light pointer -> user datum (weak values)
char kSupers;      // metatable -> {super type name = true}
char kCollectors;  // metatable -> collector function
char kTypeNames;   // metatable -> type name

struct Box {
  void* ptr;
  bool owned;
  void (*unref)(void*);  // set while the datum holds a reference of a counted object
  // A module's note of the class it found for this datum, valid while the
  // datum keeps the metatable it had then (a re-typed datum has another).
  const void* noteModule;
  const void* noteMetatable;
  int noteClass;
  // The last type a receiver check found the datum to be (or derive from),
  // valid while the datum keeps the metatable it had then.
  const char* checkedType;
  const void* checkedMetatable;
};

int absIndex(lua_State* L, int idx) {
  return (idx < 0 && idx > LUA_REGISTRYINDEX) ? lua_gettop(L) + idx + 1 : idx;
}

void pushPrivate(lua_State* L, char* key) {  // [-0, +1]
  lua_pushlightuserdata(L, key);
  lua_rawget(L, LUA_REGISTRYINDEX);
}

Box* toBox(lua_State* L, int idx) {
  // Full and light user data give a pointer; only a full datum of a box's
  // size can be a box (a light one has length 0).
  void* p = lua_touserdata(L, idx);
  if (p == nullptr || lua_objlen(L, idx) < sizeof(Box)) return nullptr;
  return static_cast<Box*>(p);
}

// Lua 5.1 keeps a full datum's header right before its block, ending in
// the metatable, the environment and the length. Reading the metatable
// there spares the three calls of lua_getmetatable, lua_topointer and the
// pop on every bound call that checks its receiver's note. Trusted only once
// open() has seen the library lay out two data that way (another build or
// another Lua keeps the API path).
struct DatumHeader {
  const void* metatable;
  const void* environment;
  size_t length;
};
const DatumHeader* headerOf(const void* block) { return static_cast<const DatumHeader*>(block) - 1; }

enum class Headers : int { Unknown, Read, Skipped };
std::atomic<Headers> g_headers{Headers::Unknown};

// Does the library keep the header as above? Two data, one with a metatable
// and one without, of lengths no header word would hold by chance. [-0, +0]
bool probeHeaders(lua_State* L) {
  constexpr size_t kFirst = sizeof(DatumHeader) + 3, kSecond = 5;
  lua_newtable(L);
  const void* mt = lua_topointer(L, -1);
  const void* first = lua_newuserdata(L, kFirst);
  lua_pushvalue(L, -2);
  lua_setmetatable(L, -2);
  const void* second = lua_newuserdata(L, kSecond);
  const bool laidOut = headerOf(first)->metatable == mt && headerOf(first)->length == kFirst &&
                       headerOf(second)->metatable == nullptr && headerOf(second)->length == kSecond;
  lua_pop(L, 3);
  return laidOut;
}

// The metatable of the box at idx as a pointer (null for none); a box is a
// full datum (toBox saw its length), so it has a header to read. [-0, +0]
const void* metatableOf(lua_State* L, int idx, const Box* box) {
  if (g_headers.load(std::memory_order_relaxed) == Headers::Read) return headerOf(box)->metatable;
  if (!lua_getmetatable(L, idx)) return nullptr;
  const void* mt = lua_topointer(L, -1);
  lua_pop(L, 1);
  return mt;
}

// The default collection: the storage goes, no destructor runs.
int defaultCollect(lua_State* L) {
  Box* box = toBox(L, 1);
  if (box != nullptr && box->ptr != nullptr) ::operator delete(box->ptr);
  return 0;
}

int gcEvent(lua_State* L) {
  Box* box = toBox(L, 1);
  if (box == nullptr || box->ptr == nullptr) return 0;
  // Drop the pointer's entry unless it already names a newer datum.
  pushPrivate(L, &kUbox);
  lua_pushlightuserdata(L, box->ptr);
  lua_rawget(L, -2);
  if (lua_rawequal(L, -1, 1)) {
    lua_pop(L, 1);
    lua_pushlightuserdata(L, box->ptr);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  } else {
    lua_pop(L, 2);
  }
  if (box->unref != nullptr) {
    void (*unref)(void*) = box->unref;
    box->unref = nullptr;
    void* ptr = box->ptr;
    box->ptr = nullptr;
    unref(ptr);
    return 0;
  }
  if (!box->owned) return 0;
  box->owned = false;
  lua_pushcfunction(L, defaultCollect);
  if (lua_getmetatable(L, 1)) {
    pushPrivate(L, &kCollectors);
    lua_pushvalue(L, -2);
    lua_rawget(L, -2);
    if (lua_iscfunction(L, -1)) lua_replace(L, -4);  // over defaultCollect
    lua_settop(L, 2);
  }
  lua_pushvalue(L, 1);
  // A failing collector must not throw out of the collector's step.
  if (lua_pcall(L, 1, 0, 0) != 0) {
    std::fprintf(stderr, "[LUA ERROR] collector: %s\n", lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    lua_pop(L, 1);
  }
  box->ptr = nullptr;
  return 0;
}

int toStringEvent(lua_State* L) {
  Box* box = toBox(L, 1);
  lua_pushfstring(L, "%s: %p", BindingRegistry::typeName(L, 1), box ? box->ptr : nullptr);
  return 1;
}

// Pushes the metatable's private type name, or nil. [-0, +1]
void pushTypeNameOfMetatable(lua_State* L, int mt) {
  mt = absIndex(L, mt);
  pushPrivate(L, &kTypeNames);
  lua_pushvalue(L, mt);
  lua_rawget(L, -2);
  lua_remove(L, -2);
}

// Pushes the super-type set of the metatable, creating it. [-0, +1]
void pushSupers(lua_State* L, int mt) {
  mt = absIndex(L, mt);
  pushPrivate(L, &kSupers);
  lua_pushvalue(L, mt);
  lua_rawget(L, -2);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, mt);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
  }
  lua_remove(L, -2);
}

// Is base among the super types of the metatable at mt?
bool metatableDerivesFrom(lua_State* L, int mt, const char* base) {
  mt = absIndex(L, mt);
  pushPrivate(L, &kSupers);
  lua_pushvalue(L, mt);
  lua_rawget(L, -2);
  bool found = false;
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, base);
    found = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
  }
  lua_pop(L, 2);
  return found;
}

void newMetatable(lua_State* L, const char* name) {  // [-0, +0]
  lua_getfield(L, LUA_REGISTRYINDEX, name);
  bool exists = lua_istable(L, -1);
  lua_pop(L, 1);
  if (exists) return;
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, gcEvent);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, toStringEvent);
  lua_setfield(L, -2, "__tostring");
  pushPrivate(L, &kTypeNames);
  lua_pushvalue(L, -2);
  lua_pushstring(L, name);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  lua_setfield(L, LUA_REGISTRYINDEX, name);
}

// Makes `derived` inherit from `base` when base is declared; the super set
// of derived gains base and, when declared, base's own super types.
void inherit(lua_State* L, const std::string& derived, const std::string& base) {
  lua_getfield(L, LUA_REGISTRYINDEX, derived.c_str());
  int mt = lua_gettop(L);
  pushSupers(L, mt);
  int supers = lua_gettop(L);
  lua_pushboolean(L, 1);
  lua_setfield(L, supers, base.c_str());
  lua_getfield(L, LUA_REGISTRYINDEX, base.c_str());
  if (lua_istable(L, -1)) {
    int baseMt = lua_gettop(L);
    pushSupers(L, baseMt);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, supers);
    }
    lua_pop(L, 1);
    lua_pushvalue(L, baseMt);
    lua_setmetatable(L, mt);
  }
  lua_settop(L, mt - 1);
}

}  // namespace

void BindingRegistry::open(lua_State* L) {
  pushPrivate(L, &kOpened);
  bool opened = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  if (opened) return;
  lua_pushlightuserdata(L, &kOpened);
  lua_pushboolean(L, 1);
  lua_rawset(L, LUA_REGISTRYINDEX);
  if (g_headers.load(std::memory_order_relaxed) == Headers::Unknown) {
    g_headers.store(probeHeaders(L) ? Headers::Read : Headers::Skipped, std::memory_order_relaxed);
  }

  lua_pushlightuserdata(L, &kUbox);
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);

  for (char* key : {&kSupers, &kCollectors, &kTypeNames}) {
    lua_pushlightuserdata(L, key);
    lua_newtable(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
}

void BindingRegistry::module(lua_State* L, const char* name) {
  lua_getfield(L, -1, name);
  bool exists = lua_istable(L, -1);
  lua_pop(L, 1);
  if (exists) return;
  lua_newtable(L);
  lua_setfield(L, -2, name);
}

void BindingRegistry::beginModule(lua_State* L, const char* name) {
  if (name == nullptr) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    return;
  }
  lua_getfield(L, -1, name);
  if (!lua_istable(L, -1)) {  // begun without being declared: declare it now
    lua_pop(L, 1);
    module(L, name);
    lua_getfield(L, -1, name);
  }
}

void BindingRegistry::endModule(lua_State* L) { lua_pop(L, 1); }

void BindingRegistry::registerModule(lua_State* L, const char* name, const luaL_Reg* fns) {
  module(L, name);
  beginModule(L, name);
  functions(L, fns);
  endModule(L);
}

void BindingRegistry::userType(lua_State* L, const char* luaType) {
  open(L);
  newMetatable(L, luaType);
  newMetatable(L, (std::string("const ") + luaType).c_str());
}

void BindingRegistry::declareClass(lua_State* L, const char* field, const char* luaType, const char* base,
                                   lua_CFunction collector) {
  userType(L, luaType);
  std::string type(luaType);
  if (base != nullptr && base[0] != '\0') {
    inherit(L, type, base);
    inherit(L, "const " + type, std::string("const ") + base);
  }
  // A const T is accepted wherever T is expected, never the other way; it
  // also takes T's methods.
  inherit(L, "const " + type, type);
  if (collector != nullptr) {
    for (const std::string& name : {type, "const " + type}) {
      pushPrivate(L, &kCollectors);
      lua_getfield(L, LUA_REGISTRYINDEX, name.c_str());
      lua_pushcfunction(L, collector);
      lua_rawset(L, -3);
      lua_pop(L, 1);
    }
  }
  lua_getfield(L, LUA_REGISTRYINDEX, luaType);
  lua_setfield(L, -2, field);
}

void BindingRegistry::beginClass(lua_State* L, const char* luaType) {
  lua_getfield(L, LUA_REGISTRYINDEX, luaType);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    userType(L, luaType);
    lua_getfield(L, LUA_REGISTRYINDEX, luaType);
  }
}

void BindingRegistry::function(lua_State* L, const char* name, lua_CFunction fn) {
  lua_pushcfunction(L, fn);
  lua_setfield(L, -2, name);
}

void BindingRegistry::functions(lua_State* L, const luaL_Reg* fns) {
  for (; fns != nullptr && fns->name != nullptr; ++fns) function(L, fns->name, fns->func);
}

void BindingRegistry::registerClass(lua_State* L, const ClassSpec& spec) {
  declareClass(L, spec.field, spec.luaType, spec.base, spec.collector);
  beginClass(L, spec.luaType);
  functions(L, spec.methods);
  endClass(L);
  if (spec.native != nullptr) TypeNameMaps::setNative(*spec.native, spec.luaType);
  TypeNameMaps::setClass(spec.field, spec.luaType);
}

void BindingRegistry::registerClasses(lua_State* L, const ClassSpec* specs, size_t count) {
  for (size_t i = 0; i < count; ++i) registerClass(L, specs[i]);
}

void BindingRegistry::pushObject(lua_State* L, void* ptr, const char* luaType) {
  if (ptr == nullptr) {
    lua_pushnil(L);
    return;
  }
  lua_getfield(L, LUA_REGISTRYINDEX, luaType);
  if (!lua_istable(L, -1)) {  // never declared: nothing sensible to push
    lua_pop(L, 1);
    lua_pushnil(L);
    return;
  }
  int mt = lua_gettop(L);
  pushPrivate(L, &kUbox);
  int ubox = mt + 1;
  lua_pushlightuserdata(L, ptr);
  lua_rawget(L, ubox);
  if (Box* box = toBox(L, -1)) {
    lua_getmetatable(L, -1);
    if (lua_rawequal(L, -1, mt)) {  // the common case: same type as before
      lua_pop(L, 1);
    } else {
      pushTypeNameOfMetatable(L, -1);
      const char* current = lua_tostring(L, -1);
      // A const view of the same object does not make the datum const.
      bool constView = current != nullptr && std::string_view(luaType).substr(0, 6) == "const " &&
                       std::string_view(luaType).substr(6) == current;
      bool keep = current != nullptr && (constView || isDerived(L, current, luaType));
      bool retype = !keep && current != nullptr && isDerived(L, luaType, current);
      lua_pop(L, 2);
      if (retype) {
        lua_pushvalue(L, mt);
        lua_setmetatable(L, -2);
      } else if (!keep) {
        lua_pop(L, 1);
        box = nullptr;
      }
    }
    if (box != nullptr) {
      lua_replace(L, mt);
      lua_settop(L, mt);
      return;
    }
  } else {
    lua_pop(L, 1);
  }
  Box* fresh = static_cast<Box*>(lua_newuserdata(L, sizeof(Box)));
  fresh->ptr = ptr;
  fresh->owned = false;
  fresh->unref = nullptr;
  fresh->noteModule = nullptr;
  fresh->noteMetatable = nullptr;
  fresh->noteClass = -1;
  fresh->checkedType = nullptr;
  fresh->checkedMetatable = nullptr;
  lua_pushvalue(L, mt);
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, ptr);
  lua_pushvalue(L, -2);
  lua_rawset(L, ubox);
  lua_replace(L, mt);
  lua_settop(L, mt);
}

void BindingRegistry::pushObjectOfNativeType(lua_State* L, void* ptr, std::string_view nativeTypeName,
                                             const char* defaultType) {
  if (ptr == nullptr) {
    lua_pushnil(L);
    return;
  }
  const char* type = TypeNameMaps::luaTypeOfNative(nativeTypeName);
  pushObject(L, ptr, type != nullptr ? type : defaultType);
}

void* BindingRegistry::toObject(lua_State* L, int idx) {
  Box* box = toBox(L, idx);
  return box != nullptr ? box->ptr : nullptr;
}

void* BindingRegistry::toNotedObject(lua_State* L, int idx, const void* module, int* cls) {
  *cls = -1;
  Box* box = toBox(L, idx);
  if (box == nullptr) return nullptr;
  if (box->noteModule == module && box->noteMetatable == metatableOf(L, idx, box)) *cls = box->noteClass;
  return box->ptr;
}

void BindingRegistry::noteClass(lua_State* L, int idx, const void* module, int cls) {
  Box* box = toBox(L, idx);
  if (box == nullptr) return;
  const void* mt = metatableOf(L, idx, box);
  if (mt == nullptr) return;
  box->noteModule = module;
  box->noteMetatable = mt;
  box->noteClass = cls;
}

void* BindingRegistry::toObjectOfType(lua_State* L, int idx, const char* luaType) {
  Box* box = toBox(L, idx);
  if (box == nullptr || box->ptr == nullptr) return nullptr;
  const void* mt = metatableOf(L, idx, box);
  if (mt == nullptr) return nullptr;
  if (box->checkedType != luaType || box->checkedMetatable != mt) {
    if (!isUserType(L, idx, luaType, false)) return nullptr;
    box->checkedType = luaType;
    box->checkedMetatable = mt;
  }
  return box->ptr;
}

bool BindingRegistry::readsDatumHeaders() { return g_headers.load(std::memory_order_relaxed) == Headers::Read; }

bool BindingRegistry::useDatumHeaders(lua_State* L, bool use) {
  g_headers.store(use && probeHeaders(L) ? Headers::Read : Headers::Skipped, std::memory_order_relaxed);
  return readsDatumHeaders();
}

bool BindingRegistry::isUserType(lua_State* L, int idx, const char* luaType, bool nilAllowed) {
  int type = lua_type(L, idx);
  if (type == LUA_TNIL) return nilAllowed;
  if (type != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return false;
  lua_getfield(L, LUA_REGISTRYINDEX, luaType);
  bool match = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 1);
  if (!match) match = metatableDerivesFrom(L, -1, luaType);
  lua_pop(L, 1);
  return match;
}

bool BindingRegistry::readObject(lua_State* L, int idx, const char* luaType, void** out) {
  if (!isUserType(L, idx, luaType, true)) return false;
  *out = toObject(L, idx);
  return true;
}

const char* BindingRegistry::typeName(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TUSERDATA && lua_getmetatable(L, idx)) {
    pushTypeNameOfMetatable(L, -1);
    // The name is interned in the private table, so the pointer outlives the pop.
    const char* name = lua_tostring(L, -1);
    lua_pop(L, 2);
    if (name != nullptr) return name;
  }
  return lua_typename(L, lua_type(L, idx));
}

bool BindingRegistry::isDerived(lua_State* L, const char* derived, const char* base) {
  if (std::string_view(derived) == base) return true;
  lua_getfield(L, LUA_REGISTRYINDEX, derived);
  bool found = lua_istable(L, -1) && metatableDerivesFrom(L, -1, base);
  lua_pop(L, 1);
  return found;
}

bool BindingRegistry::holdReference(lua_State* L, int idx, void (*unref)(void*)) {
  Box* box = toBox(L, idx);
  if (box == nullptr || box->ptr == nullptr || box->unref != nullptr || box->owned) return false;
  box->unref = unref;
  return true;
}

void BindingRegistry::registerGc(lua_State* L, int idx) {
  // A datum that holds a reference of a counted object never owns it outright.
  if (Box* box = toBox(L, idx)) box->owned = box->ptr != nullptr && box->unref == nullptr;
}

namespace {
Box* boxOf(lua_State* L, void* ptr) {  // [-0, +1]: leaves the datum (or nil)
  pushPrivate(L, &kUbox);
  lua_pushlightuserdata(L, ptr);
  lua_rawget(L, -2);
  lua_remove(L, -2);
  return toBox(L, -1);
}
}  // namespace

bool BindingRegistry::releaseGc(lua_State* L, void* ptr) {
  Box* box = boxOf(L, ptr);
  bool owned = box != nullptr && box->owned;
  if (box != nullptr) box->owned = false;
  lua_pop(L, 1);
  return owned;
}

void BindingRegistry::forget(lua_State* L, void* ptr) {
  if (Box* box = boxOf(L, ptr)) {
    box->owned = false;
    box->unref = nullptr;
    box->ptr = nullptr;  // a stale datum now reads as a null object
    pushPrivate(L, &kUbox);
    lua_pushlightuserdata(L, ptr);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

bool BindingRegistry::isOwned(lua_State* L, void* ptr) {
  Box* box = boxOf(L, ptr);
  bool owned = box != nullptr && box->owned;
  lua_pop(L, 1);
  return owned;
}

}  // namespace scripthost
