// Public: `ScriptManager`, the process-wide holder of the battle script's
// own Lua 5.1 state (separate from the game's script host) and of the State
// the formulas act on; and the random functions the formulas draw through.
//
// Loading ("reload"): a fresh Lua state with the standard libraries, the
// collector tuned (pause 100, step multiplier 5000), prefix + "battle.lua"
// run as a chunk, the names its "get_battle_luafuns" returns kept, then the
// globals the script's functions may use ("Physical" 2 ... "TrueHeal" 6,
// "BattleRandN", "BattleRandRange", "BattleRand10K", "_ALERT") and the
// classes "Property" and "SkillConfig". The chunk runs before those exist,
// so its top level may only define functions and tables. A script that
// cannot be read, does not compile or raises at its top level is reported
// in the battle log; the battle then runs on the native formulas.
//
// Outside every world state: nothing here rolls back. The game state is a
// borrowed pointer the battle driver sets at the start of every step.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "battle/script/script.h"

struct lua_State;

namespace zelkbattle {

class FileLoader;
class State;

class ScriptManager {
 public:
  static ScriptManager* Instance();
  // Deletes the instance (closing its Lua state); the next Instance() makes
  // a new one.
  static void Destroy();
  virtual ~ScriptManager();
  // A manager of its own, not the process-wide one (the scripts' `new`).
  static ScriptManager* makeSeparate() { return new ScriptManager(); }

  // Stores the prefix and the loader (borrowed, kept for reloads), then
  // reload().
  void load(const char* prefix, FileLoader* loader);
  // Replaces the Lua state and the name set as a whole.
  void reload();
  // Runs the file the loader reads for `path` as a chunk; nothing without a
  // loader. Failures go to the battle log as errors.
  void loadScript(const std::string& path);
  void loadLuaFuncNames();
  // The battle script lists `name` in "get_battle_luafuns".
  bool hasLuaFunction(std::string_view name) const { return luaFuncNames_.find(name) != luaFuncNames_.end(); }
  const std::map<std::string, bool, std::less<>>& luaFuncNames() const { return luaFuncNames_; }
  // Null until the first reload.
  lua_State* getScriptState() const { return scriptState_; }

  void setGameState(State* state) { gameState_ = state; }
  State* getGameState() const { return gameState_; }

  void registerGlobalVars();
  void registerRandom();
  void registerGlobalFuncs();
  void registSkillConfig();

  // A timing probe: one native buff formula under a FuncTime.
  void test();

 private:
  ScriptManager();

  static ScriptManager* instance_;
  State* gameState_ = nullptr;
  lua_State* scriptState_ = nullptr;
  FileLoader* fileLoader_ = nullptr;
  std::string pathPrefix_;
  std::map<std::string, bool, std::less<>> luaFuncNames_;
};

// The draws of the battle script and of the native formulas, from the game
// state's generator. Without a game state: an Error line and -1 (0 for
// BattleRand10K, so that no roll passes). BattleRandN(n) with n <= 0 logs
// an error, draws nothing and answers -1.
int BattleRandN(int n);
int BattleRandRange(int a, int b);
// 1 with chance p out of 10000, else 0; p <= 0 draws nothing.
int BattleRand10K(int p);

}  // namespace zelkbattle
