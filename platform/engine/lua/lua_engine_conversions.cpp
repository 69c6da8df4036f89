/*
 * Converts points, sizes, rectangles and colours between Lua tables and native structs, and lets
 * native code hold and call Lua functions through references. The readers fill a local first, so
 * out changes only when every field was a number, and they leave the stack as they found it; the
 * push functions leave one new table on top. A LuaFunction remembers the state it came from and
 * compares it with the running engine's before it releases its reference.
 */
#include "platform/engine/lua/lua_engine_conversions.h"

#include "platform/scripthost/function_refs.h"
#include "platform/scripthost/script_engine.h"
#include "platform/scripthost/value_conversion.h"

namespace vx::lua {
namespace {

// lua_isnumber also accepts a string that converts, so {x = "12"} reads as 12. The field is popped
// on success and failure alike.
bool readField(lua_State* L, int idx, const char* name, float* out) {
  lua_getfield(L, idx, name);
  const bool ok = lua_isnumber(L, -1) != 0;
  if (ok) *out = static_cast<float>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return ok;
}

// Expects the table on top of the stack; once the value is pushed, the table sits at -2.
void setField(lua_State* L, const char* name, double v) {
  lua_pushnumber(L, v);
  lua_setfield(L, -2, name);
}

// With 5 values on the stack, -2 becomes 4. Pseudo-indices such as LUA_REGISTRYINDEX do not depend
// on the top and pass through unchanged.
int absolute(lua_State* L, int idx) { return idx > 0 || idx <= LUA_REGISTRYINDEX ? idx : lua_gettop(L) + idx + 1; }

}  // namespace

bool readVec2(lua_State* L, int idx, Vec2* out) {
  idx = absolute(L, idx);
  if (!lua_istable(L, idx)) return false;
  Vec2 v;
  if (!readField(L, idx, "x", &v.x) || !readField(L, idx, "y", &v.y)) return false;
  *out = v;
  return true;
}

void pushVec2(lua_State* L, const Vec2& v) {
  lua_createtable(L, 0, 2);
  setField(L, "x", v.x);
  setField(L, "y", v.y);
}

bool readSize(lua_State* L, int idx, Size* out) {
  idx = absolute(L, idx);
  if (!lua_istable(L, idx)) return false;
  Size s;
  if (!readField(L, idx, "width", &s.width) || !readField(L, idx, "height", &s.height)) return false;
  *out = s;
  return true;
}

void pushSize(lua_State* L, const Size& s) {
  lua_createtable(L, 0, 2);
  setField(L, "width", s.width);
  setField(L, "height", s.height);
}

void pushRect(lua_State* L, const Rect& r) {
  lua_createtable(L, 0, 4);
  setField(L, "x", r.origin.x);
  setField(L, "y", r.origin.y);
  setField(L, "width", r.size.width);
  setField(L, "height", r.size.height);
}

bool readColor3B(lua_State* L, int idx, Color3B* out) {
  idx = absolute(L, idx);
  if (!lua_istable(L, idx)) return false;
  float r, g, b;
  if (!readField(L, idx, "r", &r) || !readField(L, idx, "g", &g) || !readField(L, idx, "b", &b)) return false;
  // NaN fails both comparisons, so it is tested as "not above 0": a cast of
  // NaN to an integer is undefined.
  auto channel = [](float v) { return static_cast<uint8_t>(!(v > 0) ? 0 : (v > 255 ? 255 : v)); };
  *out = Color3B{channel(r), channel(g), channel(b)};
  return true;
}

void pushColor3B(lua_State* L, const Color3B& c) {
  lua_createtable(L, 0, 3);
  setField(L, "r", c.r);
  setField(L, "g", c.g);
  setField(L, "b", c.b);
}

std::shared_ptr<LuaFunction> LuaFunction::at(lua_State* L, int idx) {
  const int ref = scripthost::FunctionRefs::ref(L, idx);
  if (ref == 0) return nullptr;
  // The constructor is private, so std::make_shared could not reach it.
  return std::shared_ptr<LuaFunction>(new LuaFunction(L, ref));
}

LuaFunction::~LuaFunction() {
  // Only the state that made the reference can release it.
  if (scripthost::ScriptEngine::exists() && scripthost::ScriptEngine::instance().state() == L_) {
    scripthost::FunctionRefs::release(L_, ref_);
  }
}

bool LuaFunction::alive() const {
  return scripthost::ScriptEngine::exists() && scripthost::ScriptEngine::instance().state() == L_;
}

bool LuaFunction::call(int nargs, bool wantResult) const {
  scripthost::FunctionRefs::push(L_, ref_);
  // Moves the function below its arguments, where Lua expects it: with nargs 2, "a b f" becomes "f
  // a b".
  lua_insert(L_, -(nargs + 1));
  auto& stack = scripthost::ScriptEngine::instance().stack();
  if (!wantResult) {
    stack.executeFunction(nargs);
    return false;
  }
  if (!stack.callFunction(nargs, 1)) return false;
  // Lua truth: only nil and false count as false, so a result of 0 or "" gives true.
  const bool result = lua_toboolean(L_, -1) != 0;
  lua_pop(L_, 1);
  return result;
}

}  // namespace vx::lua
