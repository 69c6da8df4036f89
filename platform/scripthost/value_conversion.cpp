/*
 * Holds the conversions that need loops or string copies. The list readers fetch one entry at a
 * time and pop it before the next, so the stack ends at its starting height on success and failure
 * alike.
 */
#include "platform/scripthost/value_conversion.h"

#include <cstring>

namespace scripthost {

bool readString(lua_State* L, int idx, std::string* out) {
  const char* bytes;
  if (!readBytes(L, idx, &bytes)) return false;
  out->assign(bytes, std::strlen(bytes));
  return true;
}

bool readIntList(lua_State* L, int idx, std::vector<int32_t>* out) {
  if (!lua_istable(L, idx)) return false;
  if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = lua_gettop(L) + idx + 1;  // pushes below move relative indices
  const size_t n = lua_objlen(L, idx);
  out->clear();
  // Checked before reserve(), so a huge claimed length allocates nothing.
  if (n > kMaxIntListEntries) return false;
  out->reserve(n);
  for (size_t i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, static_cast<int>(i));
    // Tests the exact type, so a numeric string is skipped here although readInt() accepts one;
    // the result can be shorter than n.
    if (lua_type(L, -1) == LUA_TNUMBER) out->push_back(saturateToInt32(lua_tonumber(L, -1)));
    lua_pop(L, 1);
  }
  return true;
}

bool readStringList(lua_State* L, int idx, std::vector<std::string>* out) {
  if (!lua_istable(L, idx)) return false;
  if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = lua_gettop(L) + idx + 1;
  out->clear();
  for (int i = 1;; ++i) {
    lua_rawgeti(L, idx, i);
    const int type = lua_type(L, -1);
    if (type == LUA_TNIL) {
      lua_pop(L, 1);
      return true;
    }
    // The limit is tested only when another entry exists: 4096 strings followed by nil pass, a
    // 4097th fails.
    if (type != LUA_TSTRING || out->size() == kMaxStringListEntries) {
      lua_pop(L, 1);
      out->clear();
      return false;
    }
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    out->emplace_back(text, length);
    lua_pop(L, 1);
  }
}

void pushText(lua_State* L, const char* text) {
  if (text == nullptr) {
    lua_pushnil(L);
  } else {
    lua_pushstring(L, text);
  }
}

void pushString(lua_State* L, const std::string& s) { lua_pushstring(L, s.c_str()); }

void pushIntArray(lua_State* L, const std::vector<int32_t>& values) {
  lua_createtable(L, static_cast<int>(values.size()), 0);
  for (size_t i = 0; i < values.size(); ++i) {
    lua_pushnumber(L, values[i]);
    // Pops the number, so the table is back on top for the next round and remains as the result.
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
}

}  // namespace scripthost
