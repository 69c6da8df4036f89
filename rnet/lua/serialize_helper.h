// Public: the global Lua module `SerializeHelper`, which puts a 4-byte
// little-endian integer in front of a byte string and takes it off again.
//
//   SerializeHelper.encode(n, data) -> 4 bytes of n (two's complement, low
//       byte first) followed by data; n reads as Lua's integer conversion
//       (non-number 0, fraction truncated), data as Lua's string conversion
//       (a non-string, non-number counts as "").
//   SerializeHelper.decode(s) -> n, rest; nil when s is not a string of at
//       least 4 bytes.
#pragma once

#include <lua.hpp>

// Registers the module in the global table when "_G" is a table. Returns 0.
int luaopen_SerializeHelper_luabinding(lua_State* L);
