#include "platform/luabind/luabind.h"

namespace luabind {

namespace {

const char* const kParentKey = "__parent";
const char* const kBoxesKey = "__boxes";

// [-0, +0] Whether the metatable at mt_idx is the class at class_idx or
// derives from it.
bool derivesFrom(lua_State* L, int mt_idx, int class_idx) {
  lua_pushvalue(L, mt_idx);
  for (int guard = 0; guard < 64; ++guard) {
    if (lua_rawequal(L, -1, class_idx)) {
      lua_pop(L, 1);
      return true;
    }
    lua_pushstring(L, kParentKey);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (!lua_istable(L, -1)) break;
  }
  lua_pop(L, 1);
  return false;
}

detail::Box* toBox(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA) return nullptr;
  if (lua_objlen(L, idx) != sizeof(detail::Box)) return nullptr;
  return static_cast<detail::Box*>(lua_touserdata(L, idx));
}

// __index: methods are looked up in the class and then its parents.
int indexHandler(lua_State* L) {
  if (!lua_getmetatable(L, 1)) return 0;
  for (int guard = 0; guard < 64; ++guard) {
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
    lua_pushstring(L, kParentKey);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (!lua_istable(L, -1)) break;
  }
  lua_pushnil(L);
  return 1;
}

int newIndexHandler(lua_State* L) {
  const char* key = lua_tostring(L, 2);
  return luaL_error(L, "cannot assign field '%s' of a bound object", key != nullptr ? key : "?");
}

int gcHandler(lua_State* L) {
  detail::Box* box = toBox(L, 1);
  if (box != nullptr && box->deleter != nullptr && box->ptr != nullptr) {
    void (*deleter)(void*) = box->deleter;
    void* ptr = box->ptr;
    box->ptr = nullptr;
    deleter(ptr);
  }
  return 0;
}

int eqHandler(lua_State* L) {
  detail::Box* a = toBox(L, 1);
  detail::Box* b = toBox(L, 2);
  lua_pushboolean(L, a != nullptr && b != nullptr && a->ptr == b->ptr);
  return 1;
}

// The global of a class is a view of its metatable: methods read through,
// the metatable's own keys ("__gc", "__parent", the box cache) do not, and
// nothing can be written. A script that could reach the metatable could give
// it a Lua finalizer (which the collector runs with hooks off), make one
// class derive from another for the receiver checks, or plant a datum of
// another class in the cache of pushed pointers.
int viewIndex(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  const char* key = lua_tostring(L, 2);
  if (key[0] == '_' && key[1] == '_') return 0;
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  return 1;
}

int viewNewIndex(lua_State* L) {
  const char* key = lua_tostring(L, 2);
  return luaL_error(L, "cannot assign field '%s' of a bound class", key != nullptr ? key : "?");
}

int toStringHandler(lua_State* L) {
  detail::Box* box = toBox(L, 1);
  lua_pushstring(L, "__name");
  lua_rawget(L, lua_upvalueindex(1));
  const char* name = lua_tostring(L, -1);
  lua_pushfstring(L, "%s: %p", name != nullptr ? name : "object", box != nullptr ? box->ptr : nullptr);
  return 1;
}

}  // namespace

namespace detail {

void* toInstance(lua_State* L, int idx, const char* name) {
  if (name == nullptr) return nullptr;
  Box* box = toBox(L, idx);
  if (box == nullptr || !lua_getmetatable(L, idx)) return nullptr;
  luaL_getmetatable(L, name);
  const bool ok = lua_istable(L, -1) && derivesFrom(L, lua_gettop(L) - 1, lua_gettop(L));
  lua_pop(L, 2);
  return ok ? box->ptr : nullptr;
}

void raise(lua_State* L, const char* what) {
  lua_pushstring(L, what);
  lua_error(L);
  __builtin_unreachable();
}

// A borrowed pointer pushed again while its earlier box is still alive gets
// that box back: formulas hand the same few objects to the script at every
// hit, and a fresh box each time would feed the collector at every call.
// The cache of each class is a table with weak values in its metatable, so
// it keeps no box alive.
void pushBox(lua_State* L, void* ptr, void (*deleter)(void*), const char* name) {
  if (name == nullptr) {
    Box* box = static_cast<Box*>(lua_newuserdata(L, sizeof(Box)));
    box->ptr = ptr;
    box->deleter = deleter;
    return;
  }
  luaL_getmetatable(L, name);
  const int mt = lua_gettop(L);
  if (!lua_istable(L, mt)) {
    lua_pop(L, 1);
    pushBox(L, ptr, deleter, nullptr);
    return;
  }
  int cache = 0;
  if (deleter == nullptr) {
    lua_pushstring(L, kBoxesKey);
    lua_rawget(L, mt);
    if (lua_istable(L, -1)) {
      cache = lua_gettop(L);
      lua_pushlightuserdata(L, ptr);
      lua_rawget(L, cache);
      if (Box* cached = toBox(L, -1)) {
        cached->ptr = ptr;  // the datum of an earlier loan (endLoan) names it again
        lua_replace(L, mt);
        lua_settop(L, mt);
        return;
      }
      lua_pop(L, 1);
    } else {
      lua_pop(L, 1);
    }
  }
  Box* box = static_cast<Box*>(lua_newuserdata(L, sizeof(Box)));
  box->ptr = ptr;
  box->deleter = deleter;
  lua_pushvalue(L, mt);
  lua_setmetatable(L, -2);
  if (cache != 0) {
    lua_pushlightuserdata(L, ptr);
    lua_pushvalue(L, -2);
    lua_rawset(L, cache);
  }
  lua_replace(L, mt);
  lua_settop(L, mt);
}

void endLoan(lua_State* L, void* ptr, const char* name) {
  if (ptr == nullptr || name == nullptr) return;
  luaL_getmetatable(L, name);
  if (lua_istable(L, -1)) {
    lua_pushstring(L, kBoxesKey);
    lua_rawget(L, -2);
    if (lua_istable(L, -1)) {
      lua_pushlightuserdata(L, ptr);
      lua_rawget(L, -2);
      if (Box* box = toBox(L, -1); box != nullptr && box->deleter == nullptr) box->ptr = nullptr;
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

int& hostDepth() {
  static int depth = 0;
  return depth;
}

void setMethod(lua_State* L, const char* name, const char* method, lua_CFunction f, int nup) {
  lua_pushcclosure(L, f, nup);
  if (name == nullptr) {
    lua_pop(L, 1);
    return;
  }
  luaL_getmetatable(L, name);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 2);
    return;
  }
  lua_pushstring(L, method);
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 2);
}

}  // namespace detail

void class_add_named(lua_State* L, const char* name, const char* parent) {
  luaL_newmetatable(L, name);  // an existing class keeps its table
  const int mt = lua_gettop(L);
  lua_pushstring(L, "__name");
  lua_pushstring(L, name);
  lua_rawset(L, mt);
  lua_pushstring(L, "__index");
  lua_pushcfunction(L, indexHandler);
  lua_rawset(L, mt);
  lua_pushstring(L, "__newindex");
  lua_pushcfunction(L, newIndexHandler);
  lua_rawset(L, mt);
  lua_pushstring(L, "__gc");
  lua_pushcfunction(L, gcHandler);
  lua_rawset(L, mt);
  lua_pushstring(L, "__eq");
  lua_pushcfunction(L, eqHandler);
  lua_rawset(L, mt);
  lua_pushstring(L, "__tostring");
  lua_pushvalue(L, mt);
  lua_pushcclosure(L, toStringHandler, 1);
  lua_rawset(L, mt);
  lua_pushstring(L, kBoxesKey);
  lua_rawget(L, mt);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_pushstring(L, kBoxesKey);
    lua_newtable(L);
    lua_newtable(L);  // its metatable: weak values
    lua_pushstring(L, "__mode");
    lua_pushstring(L, "v");
    lua_rawset(L, -3);
    lua_setmetatable(L, -2);
    lua_rawset(L, mt);
  } else {
    lua_pop(L, 1);
  }
  if (parent != nullptr) {
    lua_pushstring(L, kParentKey);
    luaL_getmetatable(L, parent);
    if (lua_istable(L, -1)) {
      lua_rawset(L, mt);
    } else {
      lua_pop(L, 2);
    }
  }
  // getmetatable on a datum answers false, not the metatable.
  lua_pushstring(L, "__metatable");
  lua_pushboolean(L, 0);
  lua_rawset(L, mt);
  lua_newtable(L);  // the view
  lua_newtable(L);  // its metatable
  lua_pushstring(L, "__index");
  lua_pushvalue(L, mt);
  lua_pushcclosure(L, viewIndex, 1);
  lua_rawset(L, -3);
  lua_pushstring(L, "__newindex");
  lua_pushcfunction(L, viewNewIndex);
  lua_rawset(L, -3);
  lua_pushstring(L, "__metatable");
  lua_pushboolean(L, 0);
  lua_rawset(L, -3);
  lua_setmetatable(L, -2);
  lua_setglobal(L, name);
  lua_pop(L, 1);
}

void init(lua_State*) {}

// ---- tables ----

table::table(lua_State* L) : L_(L) {
  lua_newtable(L);
  ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

table::table(lua_State* L, int idx) {
  if (L == nullptr || !lua_istable(L, idx)) return;
  L_ = L;
  lua_pushvalue(L, idx);
  ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

table::table(const table& other) {
  if (!other.valid()) return;
  L_ = other.L_;
  other.push();
  ref_ = luaL_ref(L_, LUA_REGISTRYINDEX);
}

table& table::operator=(const table& other) {
  if (this == &other) return *this;
  reset();
  if (other.valid()) {
    L_ = other.L_;
    other.push();
    ref_ = luaL_ref(L_, LUA_REGISTRYINDEX);
  }
  return *this;
}

table::~table() { reset(); }

void table::reset() {
  if (L_ != nullptr) luaL_unref(L_, LUA_REGISTRYINDEX, ref_);
  L_ = nullptr;
  ref_ = LUA_NOREF;
}

int table::size() const {
  if (L_ == nullptr) return 0;
  push();
  const int n = static_cast<int>(lua_objlen(L_, -1));
  lua_pop(L_, 1);
  return n;
}

void table::push() const {
  if (L_ == nullptr) return;
  lua_rawgeti(L_, LUA_REGISTRYINDEX, ref_);
}

// ---- calls ----

namespace detail {

void alert(lua_State* L, const char* text) {
  lua_getglobal(L, "_ALERT");
  if (lua_isfunction(L, -1)) {
    lua_pushstring(L, text);
    if (lua_pcall(L, 1, 0, 0) == 0) return;
    // _ALERT itself failed: both texts go to the fallback.
    std::fprintf(stderr, "luabind: _ALERT failed: %s\n", lua_tostring(L, -1));
  }
  lua_pop(L, 1);
  std::fprintf(stderr, "luabind: %s\n", text);
}

namespace {

// Runs where the error was raised, so the traceback still shows the
// script's frames. A non-string error keeps Lua's own description.
int messageHandler(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (msg == nullptr) msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  lua_getglobal(L, "debug");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "traceback");
    if (lua_isfunction(L, -1)) {
      lua_pushstring(L, msg);
      lua_pushinteger(L, 2);
      if (lua_pcall(L, 2, 1, 0) == 0 && lua_isstring(L, -1)) return 1;
    }
  }
  lua_pushstring(L, msg);
  return 1;
}

}  // namespace

// The handler is made once per state and kept in the registry: a closure
// per call would be garbage for the collector at every call.
void pushMessageHandler(lua_State* L) {
  static const char key = 0;
  lua_pushlightuserdata(L, const_cast<char*>(&key));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isfunction(L, -1)) return;
  lua_pop(L, 1);
  lua_pushcfunction(L, messageHandler);
  lua_pushlightuserdata(L, const_cast<char*>(&key));
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

bool pushGlobalFunction(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  if (lua_isfunction(L, -1)) return true;
  lua_pop(L, 1);
  lua_pushfstring(L, "attempt to call global '%s' (not a function)", name);
  alert(L, lua_tostring(L, -1));
  lua_pop(L, 1);
  return false;
}

int scriptCall(lua_State* L, int nargs, int nresults, int handler) {
  // The script's own work: what it allocates may be refused (and the refusal
  // is caught by the protected call); the bindings it calls are host code
  // again.
  const int host = hostDepth();
  hostDepth() = 0;
  const int status = lua_pcall(L, nargs, nresults, handler);
  hostDepth() = host;
  return status;
}

void protectedCall(lua_State* L, int nargs, int handler) {
  if (scriptCall(L, nargs, 1, handler) == 0) return;
  alert(L, lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "error without a message");
  lua_pop(L, 1);
  lua_pushnil(L);
}

}  // namespace detail

bool dobuffer(lua_State* L, const char* data, size_t size, const char* chunkName, std::string* error) {
  detail::HostCode host;
  const int top = lua_gettop(L);
  detail::pushMessageHandler(L);
  int status = luaL_loadbuffer(L, data, size, chunkName);
  if (status == 0) status = detail::scriptCall(L, 0, 0, top + 1);
  if (status != 0) {
    const char* text = lua_tostring(L, -1);
    const std::string message = text != nullptr ? text : "error without a message";
    if (error != nullptr) {
      *error = message;
    } else {
      detail::alert(L, message.c_str());
    }
  }
  lua_settop(L, top);
  return status == 0;
}

bool dostring(lua_State* L, const char* code, std::string* error) {
  return dobuffer(L, code, std::strlen(code), code, error);
}

}  // namespace luabind
