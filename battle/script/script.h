// Public: `Script`, the entry points through which the battle asks for a
// formula.
//
// Three of them can run either side: `RunSkill`, `DoBuffProperty` and
// `BuffAdd` run the battle script's function of the formula's name when the
// script lists that name in "get_battle_luafuns", else the native formula of
// that name, else they try the script anyway, which reports the unknown name
// through "_ALERT" and yields the neutral result (0, nothing appended, the
// Property unchanged). The attribute derivation, the rolls and the damage
// adjustments always run natively; seven hooks exist only as script
// functions and answer their neutral result without a script state.
//
// Outside every world state: nothing here rolls back. The formulas draw
// from the generator of the State the script manager holds (the one the
// current step advances). Not reentrant: a formula must not run a step.
#pragma once

#include <string>
#include <vector>

#include "battle/script/script_buff.h"

namespace zelkbattle {

class Property;
class SkillConfig;

class Script {
 public:
  // The amount of the formula named by the config's "scriptName", at
  // `level` (stored as the config's current level first).
  static int RunSkill(Property* caster, Property* target, SkillConfig* cfg, int level, int damage, int formulaPar,
                      int chantChargeTime, int targetDistance);
  // Fills `out` from the buff parameters through the named formula.
  static void DoBuffProperty(Property& out, const char* name, const std::vector<int>& pars);
  // Appends the buffs the named grant formula grants at `level`.
  static void BuffAdd(std::vector<ScriptBuff>& out, Property* caster, Property* target, SkillConfig* cfg, int level,
                      const std::string& name, Property* other);

  static void RunCaclProp(Property* p);
  // Each stores `level` as the config's current level, then rolls once
  // against the native chance (no draw when the chance is 0 or less).
  static bool RunRollHit(Property* attacker, Property* target, SkillConfig* cfg, int level);
  static bool RunRollBlock(Property* attacker, Property* target, SkillConfig* cfg, int level);
  static bool RunRollCritical(Property* attacker, Property* target, SkillConfig* cfg, int level);
  static int RunIncreaseDamage(Property* attacker, Property* target, int damage, int school, bool isCritical);
  static int RunDecreaseDamage(Property* attacker, Property* target, int damage, int school, bool isBlocked);
  static int RunFiveElementsDamage(Property* attacker, Property* target, int damage, int school);

  // Script-only hooks.
  static int DoGetSkillInCD(const std::string& name, Property* unit);
  static int DoGetBuffId(const std::string& name, Property* unit, int value);
  static int CalculateSkillBeBrokenAccDamage(const std::string& name, Property* unit, int value);
  static void CalculateCostCpPointAddValue(Property& unit, const std::string& name, int value);
  static void InitializeSummonUnitProperty(const std::string& name, Property* summoned, Property& summoner);
  static void InitializeReviveUnitProperty(const std::string& name, Property* revived, Property& out);
  static int CalculateProjectileDamageReduction(const std::string& name, Property* a, Property* b, int x, int y);

  // Logs the names the battle script lists, one Info line each.
  static void PrintScriptNames();
};

}  // namespace zelkbattle
