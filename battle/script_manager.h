// Public: the battle script: `ScriptManager` (the process-wide holder of the
// formula script's Lua state and of the State the formulas act on) and
// `Script` (the formula entry points).
//
// Outside every world state: nothing here rolls back. The formulas and the
// script loading arrive with the formula rules; until then the entry points
// answer neutral results (no change, 0, false) and no Lua state exists.
#pragma once

#include <string>
#include <vector>

#include "battle/script_buff.h"

struct lua_State;

namespace zelkbattle {

class Property;
class SkillConfig;
class State;

class ScriptManager {
 public:
  static ScriptManager* Instance();
  static void Destroy();
  virtual ~ScriptManager() = default;

  void setGameState(State* state) { state_ = state; }
  State* getGameState() const { return state_; }
  lua_State* getScriptState() const { return nullptr; }
  bool hasLuaFunction(const std::string&) const { return false; }
  void test() {}

 private:
  ScriptManager() = default;
  static ScriptManager* instance_;
  State* state_ = nullptr;
};

class Script {
 public:
  static void RunCaclProp(Property* p);
  static void InitializeSummonUnitProperty(const std::string& function, Property* summoner, Property* summoned);
  static void PrintScriptNames() {}
  static int RunSkill(Property* attacker, Property* defender, SkillConfig* cfg, int level, int a, int b, int c,
                      int d);
  static bool RunRollHit(Property* attacker, Property* defender, SkillConfig* cfg, int level);
  static bool RunRollBlock(Property* attacker, Property* defender, SkillConfig* cfg, int level);
  static bool RunRollCritical(Property* attacker, Property* defender, SkillConfig* cfg, int level);
  static int RunIncreaseDamage(Property* attacker, Property* target, int damage, int school, bool isCritical);
  static int RunDecreaseDamage(Property* attacker, Property* target, int damage, int school, bool isBlocked);
  static int RunFiveElementsDamage(Property* attacker, Property* target, int damage, int school);
  static void DoBuffProperty(Property& out, const char* name, const std::vector<int>& pars);
  static void BuffAdd(std::vector<ScriptBuff>& out, Property* caster, Property* target, SkillConfig* cfg, int level,
                      const std::string& name, Property* other);
};

// The battle script's draws; -1 without a current State.
int BattleRandN(int n);
int BattleRandRange(int a, int b);
int BattleRand10K(int p);

}  // namespace zelkbattle
