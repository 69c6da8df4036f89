// Public: how the engine's values and objects cross into Lua.
//
//   point  {x = , y = }            size   {width = , height = }
//   rect   {x =, y =, width =, height = }    colour {r =, g =, b = [, a =]}
//
// Reference-counted objects are pushed through the registry's retained
// push: the Lua user datum holds one reference for as long as it lives, so a
// script never sees a freed node. The ArgKind/ResultKind specialisations
// below let the typed bindings of scripthost take and return these values;
// VX_LUA_RETAINED(T) makes a result of type T* a retained push (every Ref
// class bound in Lua needs it, or its results would not hold a reference).
//
// LuaFunction holds a Lua function that native code calls back (a listener,
// a scheduled callback, a CallFunc); the reference goes when the holder does.
#pragma once

#include <memory>
#include <string>

#include <lua.hpp>

#include "platform/engine/math_types.h"
#include "platform/engine/ref.h"
#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/typed_binding.h"

namespace vx::lua {

bool readVec2(lua_State* L, int idx, Vec2* out);
void pushVec2(lua_State* L, const Vec2& v);
bool readSize(lua_State* L, int idx, Size* out);
void pushSize(lua_State* L, const Size& s);
void pushRect(lua_State* L, const Rect& r);
bool readColor3B(lua_State* L, int idx, Color3B* out);
void pushColor3B(lua_State* L, const Color3B& c);

// Pushes a Ref under the Lua type of its most derived registered class.
template <class T>
void pushRef(lua_State* L, T* object) {
  const char* type = scripthost::luaTypeOf<T>();
  if (object == nullptr || type == nullptr) {
    lua_pushnil(L);
    return;
  }
  scripthost::BindingRegistry::pushRetained(L, object, type);
}

class LuaFunction {
 public:
  // The function at idx, or null when there is none.
  static std::shared_ptr<LuaFunction> at(lua_State* L, int idx);
  ~LuaFunction();
  LuaFunction(const LuaFunction&) = delete;
  LuaFunction& operator=(const LuaFunction&) = delete;

  int ref() const { return ref_; }
  lua_State* state() const { return L_; }
  // False once the Lua state it came from is closed: push nothing then.
  bool alive() const;
  // Calls it with the nargs arguments on top of the stack (alive() must
  // hold). Returns the first result's truth when wantResult; errors are the
  // engine's Lua stack's to report.
  bool call(int nargs, bool wantResult = false) const;

 private:
  LuaFunction(lua_State* L, int ref) : L_(L), ref_(ref) {}
  lua_State* L_;
  int ref_;
};

}  // namespace vx::lua

namespace scripthost {

template <>
struct ArgKind<vx::Vec2> {
  using Storage = vx::Vec2;
  static bool read(lua_State* L, int idx, vx::Vec2* out) { return vx::lua::readVec2(L, idx, out); }
  static const vx::Vec2& pass(const vx::Vec2& v) { return v; }
};
template <>
struct ArgKind<vx::Size> {
  using Storage = vx::Size;
  static bool read(lua_State* L, int idx, vx::Size* out) { return vx::lua::readSize(L, idx, out); }
  static const vx::Size& pass(const vx::Size& v) { return v; }
};
template <>
struct ArgKind<vx::Color3B> {
  using Storage = vx::Color3B;
  static bool read(lua_State* L, int idx, vx::Color3B* out) { return vx::lua::readColor3B(L, idx, out); }
  static const vx::Color3B& pass(const vx::Color3B& v) { return v; }
};
template <>
struct ResultKind<vx::Vec2> {
  static void push(lua_State* L, const vx::Vec2& v) { vx::lua::pushVec2(L, v); }
};
template <>
struct ResultKind<vx::Size> {
  static void push(lua_State* L, const vx::Size& v) { vx::lua::pushSize(L, v); }
};
template <>
struct ResultKind<vx::Color3B> {
  static void push(lua_State* L, const vx::Color3B& v) { vx::lua::pushColor3B(L, v); }
};

}  // namespace scripthost

#define VX_LUA_RETAINED(T)                                                   \
  namespace scripthost {                                                     \
  template <>                                                                \
  struct ResultKind<T*> {                                                    \
    static void push(lua_State* L, T* v) { vx::lua::pushRef<T>(L, v); }      \
  };                                                                         \
  }
