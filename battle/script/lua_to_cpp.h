// Public: the native formulas of the battle.
//
// `LuaToCpp`: the rules that always run natively, whatever the battle script
// defines: the attribute derivation of a Property, the chances of the hit,
// block and critical rolls, the two damage adjustments after a skill formula
// and the five-element bonus. Double precision throughout, each result
// truncated toward zero and clamped to the int32 range.
//
// `LuaToCppBattle`: the formulas a configuration names and the battle script
// may replace (skill amounts, buff attribute blocks, buff grants), with the
// three name tables `Script` looks them up in. Skill formulas compute in
// 32-bit two's-complement wrap-around with 64-bit products and truncating
// division, as the game server does.
//
// All of it is shared by every battle and holds no battle data: nothing here
// rolls back. The tables are filled once by RegisterFuncs and never emptied.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "battle/script/script_buff.h"

namespace zelkbattle {

class Property;
class SkillConfig;

// Damage schools as the rules and the battle script number them.
enum DamageSchool : int {
  DamageSchool_None = 1,
  DamageSchool_Physical = 2,
  DamageSchool_Magic = 3,
  DamageSchool_True = 4,
  DamageSchool_Heal = 5,
  DamageSchool_TrueHeal = 6,
};

class LuaToCpp {
 public:
  // Rewrites the derived attributes (hpmax, ad, ap, ratings, maxima, ...) of
  // p from its base, equipment, skill and percentage attributes, then cuts
  // the current values down to the new maxima. Every input is read before
  // any output is written.
  static void caclProp(Property* p);

  // The chances (out of 10000) the three rolls draw against.
  static int hitChance(const Property& attacker, const Property& target);
  static int blockChance(const Property& target);
  static int criticalChance(const Property& attacker, const Property& target);

  static int increaseDamage(Property* attacker, Property* target, int damage, int school, bool isCritical);
  static int decreaseDamage(Property* attacker, Property* target, int damage, int school, bool isBlocked);
  static int fiveElementsDamage(Property* attacker, Property* target, int damage, int school);
  // The order of the five-element bonus: ascending by the attacker's value.
  static bool compareDes(const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; }

  // A double as the rules store it: truncated toward zero, clamped to the
  // int32 range, NaN as 0.
  static int toInt(double v);
};

// The native skill formulas, in the order of the rules' table.
#define ZELK_SKILL_FORMULAS(X)                                                                              \
  X(skilldaad1) X(skilldaap1) X(skillreturninjury) X(skill48003692) X(skill48004591) X(skillthpm1)         \
  X(skillthp2) X(skilldatap1) X(skilldatadap) X(skilldalast) X(skilldalv1) X(skillthp1) X(skill42012391)   \
  X(skillredam) X(skillatad1double) X(skilldabouncecausingdeath) X(skilldaadlay) X(skilldaaplay)           \
  X(skillthpmlay) X(skilladlay_with_buff_ignite) X(skillaplay_with_buff_ignite) X(skill42020791)           \
  X(skilldaadlayer) X(skilldaaplayer) X(skilldatadlayer) X(skilldaadtag) X(skilldaapfivestar)              \
  X(skill42050691) X(skilldaadfivestar) X(skilldaapaddlay) X(skill42040401) X(skill42052001)               \
  X(skill41040191) X(skill42042801) X(skill42042201) X(skill42020502) X(skill48121021) X(skill42042401)    \
  X(skill42022401) X(skilladzhansha) X(skillapzhansha) X(skill42010701) X(skill42013501) X(skill42010901)  \
  X(skill42020801) X(skilldaad1cp) X(skillatad1) X(skillatap1) X(skillnpcatad1) X(skillnpcatap1)           \
  X(skill42041001)

// The native buff grant formulas.
#define ZELK_BUFF_GRANTS(X) \
  X(buffadd11) X(buffadd12) X(buffadd2ch1) X(buffadd11tgthpp) X(buffadd11taglay) X(buffaddsrclayer11ce)

class LuaToCppBattle {
 public:
  // (attacker, target, cfg at its current level, damage, formulaPar,
  // chantChargeTime, targetDistance) -> the raw amount.
  using SkillFunc = int (*)(Property*, Property*, SkillConfig*, int, int, int, int);
  // (out, parameters with a 0 in front, so element k is parameter k).
  using BuffDoFunc = void (*)(Property*, const std::vector<int>&);
  // (caster, target, cfg at its current level, other) -> the buffs granted.
  using BuffAddFunc = std::vector<ScriptBuff> (*)(Property*, Property*, SkillConfig*, Property*);

  template <class F>
  using Table = std::map<std::string, F, std::less<>>;

  // Fills the three tables; registering a name again replaces its entry.
  static void RegisterFuncs();

  static Table<SkillFunc> mSkillFuncs;
  static Table<BuffDoFunc> mBuffDoFuncs;
  static Table<BuffAddFunc> mBuffAddFuncs;

#define ZELK_DECLARE_SKILL(name) \
  static int name(Property* attacker, Property* target, SkillConfig* cfg, int damage, int formulaPar, int, int);
  ZELK_SKILL_FORMULAS(ZELK_DECLARE_SKILL)
#undef ZELK_DECLARE_SKILL

#define ZELK_BUFFDO(name, writes) static void name(Property* out, const std::vector<int>& pars);
#define ZELK_BUFFDO_SPECIAL(name) static void name(Property* out, const std::vector<int>& pars);
#include "battle/script/buff_formulas.h"
#undef ZELK_BUFFDO
#undef ZELK_BUFFDO_SPECIAL

#define ZELK_DECLARE_GRANT(name) \
  static std::vector<ScriptBuff> name(Property* caster, Property* target, SkillConfig* cfg, Property* other);
  ZELK_BUFF_GRANTS(ZELK_DECLARE_GRANT)
#undef ZELK_DECLARE_GRANT
};

}  // namespace zelkbattle
