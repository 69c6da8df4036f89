/*
 * Sends each formula request of the battle to a native C++ function or to the Lua script, and
 * answers with a neutral value when neither can run. Skill amounts, buff attributes and buff
 * grants first look for a native formula that the script does not override, so they work without a
 * Lua state; the attribute derivation, rolls and damage adjustments go straight to `LuaToCpp`.
 * Calls into Lua pass through `budgetedCall`, which holds the manager's limits for their duration.
 * Entry points that take a level store it in the config before anything reads the config, and the
 * config keeps it afterwards.
 */
#include "battle/script/script.h"

#include <lua.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "battle/config/config_skill.h"
#include "battle/framework/property.h"
#include "battle/script/lua_to_cpp.h"
#include "battle/script/script_manager.h"
#include "battle/support/logger.h"
#include "platform/luabind/luabind.h"

namespace zelkbattle {

namespace {

// Fetched anew for each call: a reload closes the old state and creates another, so a kept pointer
// would dangle. Null when no state could be created.
lua_State* scriptState() { return ScriptManager::Instance()->getScriptState(); }

// A call of the script's function `name` under the manager's limits.
template <class R, class... A>
R budgetedCall(lua_State* L, const char* name, const A&... args) {
  // Must stay a named local, so that it lives until the call has returned. Budgets nest by depth:
  // the outermost one arms the instruction hook and the last to end removes it, so a nested call
  // spends what is left of the outer budget.
  ScriptManager::CallBudget budget(ScriptManager::Instance());
  return luabind::call<R>(L, name, args...);
}

// The native formula that runs for `name`, or null when the script's
// function is to be called: the script lists the name, or no native formula
// has it (the call then reports the unknown name through "_ALERT").
template <class F>
F nativeFormula(const LuaToCppBattle::Table<F>& natives, std::string_view name) {
  if (ScriptManager::Instance()->hasLuaFunction(name)) return nullptr;
  auto it = natives.find(name);
  return it != natives.end() ? it->second : nullptr;
}

// Without a script state there is no one to report the unknown name.
void reportUnknown(const char* entry, std::string_view name) {
  // The length goes with the pointer because a string_view need not end in a null character.
  glog.error("%s: no native formula named %.*s and no battle script loaded", entry, static_cast<int>(name.size()),
             name.data());
}

// Turns a script result of the form {{buffId, time, {parameters}, layers}, ...} into appended
// `ScriptBuff`s, all or nothing as to size. With a bound of 10, two entries of four parameters
// each count 2, then 6, then 10 and are accepted; one more parameter makes 11 and drops both.
void readGrants(const luabind::table& result, std::vector<ScriptBuff>& out) {
  // The entries and all their parameters together stay within the list
  // bound: entries may share one table of parameters with a huge border.
  const int n = result.size();
  // 64 bits wide, since a huge parameter count added to it could overflow an int. If n alone is
  // past the bound, the loop never starts and the check after it reports the error.
  int64_t read = n;
  // Marks where this result begins, so that a rejected one is cut off without touching buffs the
  // caller already had in `out`.
  const size_t first = out.size();
  for (int j = 1; j <= n && read <= ScriptManager::kMaxListEntries; ++j) {
    const luabind::table entry = result.get<luabind::table>(j);
    // A skipped entry is already counted in n and does not stop the ones after it.
    if (!entry.valid()) {
      glog.warn("Script::BuffAdd: entry %d of the result is not a table", j);
      continue;
    }
    ScriptBuff b;
    b.buffId = entry.get<int>(1);
    b.time = entry.get<int>(2);
    const luabind::table pars = entry.get<luabind::table>(3);
    const int k = pars.size();
    read += k;
    // Tested before the copy, so an oversized parameter list is never read into memory.
    if (read > ScriptManager::kMaxListEntries) break;
    for (int i = 1; i <= k; ++i) b.pars.push_back(pars.get<int>(i));
    // Values below 2, such as 0 or -3, become 1, which keeps the minimum `ScriptBuff` promises.
    const int layers = entry.get<int>(4);
    b.layers = layers >= 2 ? layers : 1;
    out.push_back(std::move(b));
  }
  if (read > ScriptManager::kMaxListEntries) {
    glog.error("Script::BuffAdd: a result of more than %d entries and parameters: no buff is granted",
               ScriptManager::kMaxListEntries);
    out.resize(first);
  }
}

}  // namespace

// ---- either side ----

int Script::RunSkill(Property* caster, Property* target, SkillConfig* cfg, int level, int damage, int formulaPar,
                     int chantChargeTime, int targetDistance) {
  if (cfg == nullptr) {
    glog.error("Script::RunSkill without a skill config");
    return 0;
  }
  const std::string& name = cfg->getScriptName();
  if (name.empty()) {
    glog.warn("not found skill script skillId = %d", cfg->getId());
    return 0;
  }
  // Has to come before either kind of formula runs, because the per-level getters of the config
  // answer at its current level.
  cfg->setLevel(level);
  if (LuaToCppBattle::SkillFunc f = nativeFormula(LuaToCppBattle::mSkillFuncs, name)) {
    // Checked for the native formulas only; the script's function receives both pointers as they
    // are, null included.
    if (caster == nullptr || target == nullptr) {
      glog.error("%s: a skill formula without a caster or a target", name.c_str());
      return 0;
    }
    return f(caster, target, cfg, damage, formulaPar, chantChargeTime, targetDistance);
  }
  lua_State* L = scriptState();
  if (!L) {
    reportUnknown("Script::RunSkill", name);
    return 0;
  }
  glog.debug("Script::RunSkill %s", name.c_str());
  return budgetedCall<int>(L, name.c_str(), caster, target, cfg, damage, formulaPar, chantChargeTime,
                            targetDistance);
}

void Script::DoBuffProperty(Property& out, const char* name, const std::vector<int>& pars) {
  // The lookup builds a string_view from the name, which a null pointer does not allow.
  if (name == nullptr) name = "";
  if (LuaToCppBattle::BuffDoFunc f = nativeFormula(LuaToCppBattle::mBuffDoFuncs, name)) {
    // Element k of the copy is parameter k. Reused: a native buff formula
    // never calls back in here.
    static std::vector<int> numbered;
    // Parameters {10, 20} become {0, 10, 20}, so numbered[1] is 10. The vector is shared by all
    // calls and keeps its capacity, so two threads must not be in here at once.
    numbered.assign(1, 0);
    numbered.insert(numbered.end(), pars.begin(), pars.end());
    f(&out, numbered);
    return;
  }
  lua_State* L = scriptState();
  if (!L) {
    reportUnknown("Script::DoBuffProperty", name);
    return;
  }
  // Filled before the budget starts, so copying the parameters costs the script nothing. {10, 20}
  // gives t[1] = 10 and t[2] = 20, the same numbering the native formulas see.
  luabind::table t(L);
  ScriptHelper::intVectorToTable(pars, t);
  glog.debug("Script::DoBuffProperty %s", name);
  budgetedCall<void>(L, name, &out, t);
}

void Script::BuffAdd(std::vector<ScriptBuff>& out, Property* caster, Property* target, SkillConfig* cfg, int level,
                     const std::string& name, Property* other) {
  // Comes before the config check, so the warning itself has to cope with a null config.
  if (name.empty()) {
    glog.warn("not found buffAdd script skillId = %d", cfg != nullptr ? cfg->getId() : 0);
    return;
  }
  if (cfg == nullptr) {
    glog.error("Script::BuffAdd %s without a skill config", name.c_str());
    return;
  }
  cfg->setLevel(level);
  if (LuaToCppBattle::BuffAddFunc f = nativeFormula(LuaToCppBattle::mBuffAddFuncs, name)) {
    // The returned vector lives until the loop ends and belongs to nobody else, so its elements
    // can be moved out.
    for (ScriptBuff& b : f(caster, target, cfg, other)) out.push_back(std::move(b));
    return;
  }
  lua_State* L = scriptState();
  if (!L) {
    reportUnknown("Script::BuffAdd", name);
    return;
  }
  glog.debug("Script::BuffAdd %s", name.c_str());
  // The budget ends when `budgetedCall` returns, so the table is read outside it; the size bound
  // in `readGrants` is what limits this work.
  readGrants(budgetedCall<luabind::table>(L, name.c_str(), caster, target, cfg, other), out);
}

// ---- always native ----

void Script::RunCaclProp(Property* p) { LuaToCpp::caclProp(p); }

namespace {

// One roll against a native chance; the level is stored first, as every
// entry point that takes one does.
template <class Chance>
bool rollAgainst(const char* entry, Property* attacker, Property* target, SkillConfig* cfg, int level,
                 Chance chance) {
  // Happens even when a unit is missing and the roll fails. The chance functions take no config,
  // so the level does not alter this roll, only later reads of the config.
  if (cfg) cfg->setLevel(level);
  if (attacker == nullptr || target == nullptr) {
    glog.error("%s without an attacker or a target", entry);
    return false;
  }
  // A chance of 2500 succeeds about one time in four. The return above for a missing unit skips
  // the draw and so leaves the random sequence where it was.
  return BattleRand10K(chance(*attacker, *target)) != 0;
}

}  // namespace

bool Script::RunRollHit(Property* attacker, Property* target, SkillConfig* cfg, int level) {
  return rollAgainst("Script::RunRollHit", attacker, target, cfg, level, &LuaToCpp::hitChance);
}

bool Script::RunRollBlock(Property* attacker, Property* target, SkillConfig* cfg, int level) {
  // The lambda fits the one-argument chance to the two-argument form `rollAgainst` calls. The
  // attacker is ignored here but must still not be null.
  return rollAgainst("Script::RunRollBlock", attacker, target, cfg, level,
                     [](const Property&, const Property& t) { return LuaToCpp::blockChance(t); });
}

bool Script::RunRollCritical(Property* attacker, Property* target, SkillConfig* cfg, int level) {
  return rollAgainst("Script::RunRollCritical", attacker, target, cfg, level, &LuaToCpp::criticalChance);
}

int Script::RunIncreaseDamage(Property* attacker, Property* target, int damage, int school, bool isCritical) {
  return LuaToCpp::increaseDamage(attacker, target, damage, school, isCritical);
}

int Script::RunDecreaseDamage(Property* attacker, Property* target, int damage, int school, bool isBlocked) {
  return LuaToCpp::decreaseDamage(attacker, target, damage, school, isBlocked);
}

int Script::RunFiveElementsDamage(Property* attacker, Property* target, int damage, int school) {
  return LuaToCpp::fiveElementsDamage(attacker, target, damage, school);
}

// ---- script only ----

int Script::DoGetSkillInCD(const std::string& name, Property* unit) {
  // A null unit answers 0 silently, before the name is looked at;
  // `CalculateSkillBeBrokenAccDamage` tests the name first and so warns even then.
  if (unit == nullptr) return 0;
  if (name.empty()) {
    glog.warn("DoGetSkillInCD function is empty!");
    return 0;
  }
  lua_State* L = scriptState();
  // No native formula stands behind these hooks, so a missing script state is not reported as an
  // unknown name.
  if (!L) return 0;
  glog.debug("Script::DoGetSkillInCD %s", name.c_str());
  return budgetedCall<int>(L, name.c_str(), unit);
}

int Script::DoGetBuffId(const std::string& name, Property* unit, int value) {
  if (unit == nullptr) return 0;
  if (name.empty()) {
    glog.warn("DoGetBuffId function is empty!");
    return 0;
  }
  lua_State* L = scriptState();
  if (!L) return 0;
  glog.debug("Script::DoGetBuffId %s", name.c_str());
  return budgetedCall<int>(L, name.c_str(), unit, value);
}

int Script::CalculateSkillBeBrokenAccDamage(const std::string& name, Property* unit, int value) {
  if (name.empty()) {
    glog.warn("Calculate skill-be-broken damage function is empty!");
    return 0;
  }
  if (unit == nullptr) return 0;
  lua_State* L = scriptState();
  if (!L) return 0;
  // Called before logging, unlike in the other hooks without a result in their log line, because
  // the line includes the result.
  const int result = budgetedCall<int>(L, name.c_str(), unit, value);
  glog.debug("Script::CalculateSkillBeBrokenDamage %s - %d", name.c_str(), result);
  return result;
}

void Script::CalculateCostCpPointAddValue(Property& unit, const std::string& name, int value) {
  if (name.empty()) {
    glog.warn("CalculateCostCpPointAddValue function is empty!");
    return;
  }
  lua_State* L = scriptState();
  if (!L) return;
  glog.debug("Script::CalculateCostCpPointAddValue %s - %d", name.c_str(), value);
  budgetedCall<void>(L, name.c_str(), &unit, value);
}

void Script::InitializeSummonUnitProperty(const std::string& name, Property* summoned, Property& summoner) {
  if (name.empty()) {
    glog.warn("Summon unit property function is empty!");
    return;
  }
  if (summoned == nullptr) return;
  lua_State* L = scriptState();
  if (!L) return;
  glog.debug("Script::InitializeSummonUnitProperty %s", name.c_str());
  // The script's function gets the summoned unit first and the summoner second.
  budgetedCall<void>(L, name.c_str(), summoned, &summoner);
}

void Script::InitializeReviveUnitProperty(const std::string& name, Property* revived, Property& out) {
  if (name.empty()) {
    glog.warn("Revive unit property function is empty!");
    return;
  }
  if (revived == nullptr) return;
  lua_State* L = scriptState();
  if (!L) return;
  glog.debug("Script::InitializeReviveUnitProperty %s", name.c_str());
  budgetedCall<void>(L, name.c_str(), revived, &out);
}

int Script::CalculateProjectileDamageReduction(const std::string& name, Property* a, Property* b, int x, int y) {
  if (name.empty()) {
    // Logged at debug level, where the other hooks warn about an empty name.
    glog.debug("Calculate projectile damage reduction factor function is empty!");
    return 0;
  }
  // Only `a` is required; `b` is handed to the script as it is, null included.
  if (a == nullptr) return 0;
  lua_State* L = scriptState();
  if (!L) return 0;
  const int result = budgetedCall<int>(L, name.c_str(), a, b, x, y);
  glog.debug("Script::CalculateProjectileDamageReduction %s - %d %d %d", name.c_str(), x, y, result);
  return result;
}

void Script::PrintScriptNames() {
  // Logs nothing when the script defines no "get_battle_luafuns", since the list is then empty.
  for (const auto& entry : ScriptManager::Instance()->luaFuncNames()) {
    glog.info("battle script function %s", entry.first.c_str());
  }
}

// ---- tables ----

void ScriptHelper::intVectorToTable(const std::vector<int>& v, luabind::table& t) {
  // Keys already in `t` beyond the vector's size are left alone, so pass a fresh table when its
  // length matters.
  for (size_t i = 0; i < v.size(); ++i) t.set(static_cast<int>(i + 1), v[i]);
}

void ScriptHelper::intMapToTable(const std::map<int, int>& m, luabind::table& t) {
  // Key 7 is stored as t["7"], which Lua keeps apart from t[7]; a script has to index with the
  // string.
  for (const auto& entry : m) t.set(std::to_string(entry.first).c_str(), entry.second);
}

void ScriptHelper::setToTable(luabind::table& t, const char* key, int value) { t.set(key, value); }

int ScriptHelper::getFromTable(luabind::table& t, const char* key) { return t.get<int>(key); }

}  // namespace zelkbattle
