// Internal: the native modules the desktop host puts into its Lua state, in
// the order the game's script host start registers them. Later modules
// (battle, custom, db, the shell's functions) join this list as they land.
#pragma once

#include <lua.hpp>

namespace zelkhost {

void registerHostModules(lua_State* L);
// What the modules keep for the process (the skeleton factory), after the
// Lua state has closed.
void releaseHostModules();

}  // namespace zelkhost
