// Public: the script host's table of referenced Lua functions.
//
// Native code that calls a Lua function back later keeps it as a reference:
// a positive integer under which the function sits in a private registry
// table until the reference is released. A value that is not a function
// gives 0, which names nothing. Numbers are not reused within a Lua state.
#pragma once

#include <lua.hpp>

namespace scripthost {

class FunctionRefs {
 public:
  // >0 for a function at idx (which stays on the stack), 0 otherwise. [-0, +0]
  static int ref(lua_State* L, int idx);
  // Pushes the function, or nil when ref names none; true for a function. [-0, +1]
  static bool push(lua_State* L, int ref);
  // Forgets the function; unknown or 0 references are ignored. [-0, +0]
  static void release(lua_State* L, int ref);
  static bool contains(lua_State* L, int ref);
};

}  // namespace scripthost
