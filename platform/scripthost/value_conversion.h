// Public: the script host's conversions between Lua values and native values.
//
// Readers never raise: each returns false when the value has the wrong kind
// and leaves *out untouched, so a binding can attempt every conversion and
// report one "invalid arguments" error (see script_error.h). The accepted
// kinds:
//
//   integer / unsigned   a number or a numeric string
//   boolean              true, false or nil (nil reads as false)
//   string               a string, a number (converted in place to its text,
//                        as lua_tolstring does) or nil (reads as "")
//   integer list         a table; t[1] .. t[#t], non-numbers left out
//
// Numbers become 32-bit integers the way the device's float-to-integer
// instruction does it: truncated toward zero, saturated at the type's limits,
// NaN as 0 (so a negative number read as unsigned gives 0). Plain C++ casts of
// out-of-range doubles are undefined; these are not.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <lua.hpp>

#include "platform/scripthost/script_error.h"

namespace scripthost {

// One range test on the common path: inside (-2^31 - 1, 2^31) the truncation
// already gives what the saturation would (INT32_MAX from 2^31 - 1 on,
// INT32_MIN down to -2^31 - 1); NaN and the numbers beyond go the slow way.
SCRIPTHOST_HOT int32_t saturateToInt32(double v) {
  if (__builtin_expect(v > -2147483649.0 && v < 2147483648.0, 1)) return static_cast<int32_t>(v);
  if (std::isnan(v)) return 0;
  return v > 0.0 ? INT32_MAX : INT32_MIN;
}

// Likewise inside (-1, 2^32): truncation gives 0 above -1 and UINT32_MAX
// from 2^32 - 1 on.
SCRIPTHOST_HOT uint32_t saturateToUInt32(double v) {
  if (__builtin_expect(v > -1.0 && v < 4294967296.0, 1)) return static_cast<uint32_t>(v);
  if (std::isnan(v) || v <= 0.0) return 0;
  return UINT32_MAX;
}

// Lua's own leniency: a missing or non-numeric value reads as 0.
SCRIPTHOST_HOT int32_t toInt32(lua_State* L, int idx) { return saturateToInt32(lua_tonumber(L, idx)); }
SCRIPTHOST_HOT uint32_t toUInt32(lua_State* L, int idx) { return saturateToUInt32(lua_tonumber(L, idx)); }

// The number readers are inline: they run on most bound calls. One
// conversion on the common path: lua_tonumber gives 0 for a value that is no
// number (nor a numeric string), so only a 0 needs lua_isnumber to tell an
// actual zero from a refusal (both calls convert the same way).
SCRIPTHOST_HOT bool readNumber(lua_State* L, int idx, double* out) {
  const lua_Number v = lua_tonumber(L, idx);
  if (__builtin_expect(v == 0, 0) && !lua_isnumber(L, idx)) return false;
  *out = v;
  return true;
}
SCRIPTHOST_HOT bool readInt(lua_State* L, int idx, int32_t* out) {
  double v;
  if (!readNumber(L, idx, &v)) return false;
  *out = saturateToInt32(v);
  return true;
}
SCRIPTHOST_HOT bool readUInt(lua_State* L, int idx, uint32_t* out) {
  double v;
  if (!readNumber(L, idx, &v)) return false;
  *out = saturateToUInt32(v);
  return true;
}
SCRIPTHOST_HOT bool readFloat(lua_State* L, int idx, float* out) {
  double v;
  if (!readNumber(L, idx, &v)) return false;
  *out = static_cast<float>(v);
  return true;
}
SCRIPTHOST_HOT bool readBool(lua_State* L, int idx, bool* out) {
  int type = lua_type(L, idx);
  if (type != LUA_TBOOLEAN && type != LUA_TNIL) return false;
  *out = lua_toboolean(L, idx) != 0;
  return true;
}
// All bytes, zero bytes included, with the length; valid while the value
// stays on the stack. nil gives "" with length 0. Inline, one call on the
// common path: lua_tolstring answers a string or a number (converted in
// place) and null for any other value, so only a refusal asks for the type.
SCRIPTHOST_HOT bool readBytes(lua_State* L, int idx, const char** out, size_t* length = nullptr) {
  size_t n = 0;
  const char* bytes = lua_tolstring(L, idx, &n);
  if (__builtin_expect(bytes == nullptr, 0)) {
    if (!lua_isnil(L, idx)) return false;
    bytes = "";
  }
  *out = bytes;
  if (length) *length = n;
  return true;
}
// The bytes up to the first zero byte.
bool readString(lua_State* L, int idx, std::string* out);
// A Lua array of numbers, t[1] .. t[#t] (entries that are no number are
// passed over): false for a value that is no table, or one whose length
// passes kMaxIntListEntries. The length is a border, not a count: a sparse
// table of thirty keys can claim a border of 2^29, which would be read one
// index at a time into a reservation of gigabytes.
constexpr size_t kMaxIntListEntries = 65536;
bool readIntList(lua_State* L, int idx, std::vector<int32_t>* out);
// A Lua array of strings, read from 1 up to the first nil: false for a
// value that is no table, an entry that is no string, or more than
// kMaxStringListEntries entries (a script's list, read whole, stays small).
constexpr size_t kMaxStringListEntries = 4096;
bool readStringList(lua_State* L, int idx, std::vector<std::string>* out);

// nil for a null pointer, else the bytes up to the first zero byte.
void pushText(lua_State* L, const char* text);
// A string result: its bytes up to the first zero byte.
void pushString(lua_State* L, const std::string& s);
// t[i] = values[i-1] for i = 1 .. n.
void pushIntArray(lua_State* L, const std::vector<int32_t>& values);

}  // namespace scripthost
