// A Lua state with the module `battle` registered, and helpers that run a
// chunk and read back its result or its error text.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <lua.hpp>

#include "battle/lua/lua_battle_runtime.h"

// The whole file, binary safe ("" when it cannot be read).
inline std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A new Lua state with the standard libraries and the module `battle`.
inline lua_State* newBattleState() {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  register_all_battle(L);
  register_all_battle_manual(L);
  return L;
}

class LuaModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { L = newBattleState(); }
  void TearDown() override { lua_close(L); }

  // Runs `code` (a chunk that returns one value) and gives tostring(result),
  // or "error: <message>" when it raised.
  std::string eval(const std::string& code) {
    const int top = lua_gettop(L);
    std::string out;
    if (luaL_loadstring(L, code.c_str()) != 0) {
      out = std::string("syntax: ") + lua_tostring(L, -1);
    } else if (lua_pcall(L, 0, 1, 0) != 0) {
      std::string msg = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
      // Errors carry the calling line's position: '[string "..."]:1: '.
      size_t at = msg.rfind("\"]:");
      if (msg.rfind("[string", 0) == 0 && at != std::string::npos) {
        size_t colon = msg.find(": ", at + 3);
        if (colon != std::string::npos) msg = msg.substr(colon + 2);
      }
      out = "error: " + msg;
    } else {
      lua_getglobal(L, "tostring");
      lua_pushvalue(L, -2);
      lua_call(L, 1, 1);
      out = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return out;
  }
  void run(const std::string& code) { ASSERT_EQ(eval(code + "\nreturn 'ok'"), "ok") << code; }

  lua_State* L = nullptr;
};
