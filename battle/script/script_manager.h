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
// Every call into the script (its loading chunk, "get_battle_luafuns" and
// each formula) runs under the limits below: past its instruction budget,
// or past the memory cap of the script's state, the call fails like any
// runtime error of the script (logged, neutral result) and the battle goes
// on. The budget is counted in Lua instructions, never in time, so a call
// within it behaves the same on every machine that runs the battle.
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
struct lua_Debug;

namespace zelkbattle {

class FileLoader;
class State;

class ScriptManager {
 public:
  struct Limits {
    int instructionsPerCall = 10'000'000;     // Lua VM instructions; at most 2^31 - 1
    size_t memoryBytes = size_t{64} << 20;  // the script state's heap, in bytes
  };
  // The longest list read back from the script: the names of
  // "get_battle_luafuns", a grant formula's entries, an entry's parameters.
  // A list is read 1 .. #t after the call, outside its budget, and #t is a
  // border, not a count: thirty keys can claim a border of 2^29. A longer
  // list is refused with an Error line (no names; no grants, where a grant
  // formula's entries and their parameters count together).
  static constexpr int kMaxListEntries = 65536;
  // Applies to the calls that start after it (every manager).
  static void setLimits(const Limits& limits);
  static Limits limits();

  // One call into the script: the instruction budget counts from its start,
  // the memory cap holds until its end. Calls nest.
  class CallBudget {
   public:
    explicit CallBudget(ScriptManager* manager);
    ~CallBudget();
    CallBudget(const CallBudget&) = delete;
    CallBudget& operator=(const CallBudget&) = delete;

   private:
    ScriptManager* manager_;
  };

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
  // A State ends: every manager that holds it as its game state lets it go
  // (a script may set a State of its own and release it; the next formula
  // would draw from freed memory).
  static void forgetGameState(const State* state);

  void registerGlobalVars();
  void registerRandom();
  void registerGlobalFuncs();
  void registSkillConfig();

  // A timing probe: one native buff formula under a FuncTime.
  void test();

 private:
  ScriptManager();

  static void* allocate(void* ud, void* ptr, size_t oldSize, size_t newSize);
  static void budgetHook(lua_State* L, lua_Debug* ar);

  static ScriptManager* instance_;
  size_t memoryUsed_ = 0;  // by scriptState_
  int callDepth_ = 0;      // CallBudgets open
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
