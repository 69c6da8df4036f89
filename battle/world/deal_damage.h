// Public: the damage request (`DealDamageInfo`) and its per-victim answer
// (`DealDamageResult`). Plain values copied into projectiles and
// settlements; the request owns its copy of the caster's attributes, so the
// formulas see the caster as it was when the blow was released.
#pragma once

#include <cstdint>
#include <string>

#include "battle/framework/entity.h"
#include "battle/framework/fields.h"
#include "battle/framework/property.h"
#include "battle/support/cow.h"

namespace zelkbattle {

class BuffConfig;
class SkillConfig;
struct DamageDef;

// The request's values (see battle/framework/fields.h). The caster's attributes are a
// block shared by the copies of the request (projectiles, settlements and
// their copies in later States) until one writes it.
#define ZELK_DEAL_DAMAGE_INFO_FIELDS(X) \
  X(int32_t, kind, 1) \
  X(int32_t, uid, 0) \
  X(SkillConfig*, skillCfg, nullptr) \
  X(int32_t, skillLv, 0) \
  X(BuffConfig*, buffCfg, nullptr) \
  X(SkillConfig*, masterSkillCfg, nullptr) \
  X(int32_t, masterSkillLv, 0) \
  X(Cow<Property>, casterProp, ) \
  X(UnitBaseProp, caster, ) \
  X(UnitBaseProp, target, ) \
  X(int32_t, targetPos, 0) \
  X(UnitBaseProp, buffBearer, ) \
  X(UnitBaseProp, buffCaster, ) \
  X(bool, fromBearer, false) \
  X(DamageDef*, damageDef, nullptr) \
  X(int32_t, damage, 0) \
  X(std::string, tag, ) \
  X(bool, isSubSkill, false) \
  X(bool, isComboSkill, false) \
  X(int32_t, bounceBackTargetId, 0) \
  X(int32_t, followAttackTargetId, 0) \
  X(int32_t, formulaPar, 0) \
  X(int32_t, hitCount, 1) \
  X(bool, bounced, false) \
  X(int32_t, bounceDamage, 0) \
  X(int32_t, initialCasterId, 0) \
  X(bool, canCritical, true) \
  X(int32_t, damageFactor, 10000) \
  X(int32_t, chantChargeTime, 0) \
  X(int32_t, targetDistance, 0)

// Where a request comes from (its `kind`).
enum DamageSource : int32_t {
  DamageSource_Projectile = 2,  // a projectile's hit
  DamageSource_Buff = 4,        // a buff's action or ignite
  DamageSource_Skill = 5,       // a skill's own cast (also a buff's projectiles)
};

struct DealDamageInfo {
  DealDamageInfo() = default;
  // The base amount `damage` is the level's "damage" of the master skill
  // (the skill itself without one), else its first damage amount.
  DealDamageInfo(int32_t kind, int32_t uid, SkillConfig* skillCfg, int32_t skillLv, SkillConfig* masterSkillCfg,
                 int32_t masterSkillLv, const Property& casterProp, const UnitBaseProp& caster,
                 const UnitBaseProp& target, int32_t targetPos, DamageDef* damageDef, bool isSubSkill,
                 bool isComboSkill, const std::string& tag, BuffConfig* buffCfg, const UnitBaseProp& buffBearer,
                 const UnitBaseProp& buffCaster, bool fromBearer, int32_t chantChargeTime, int32_t targetDistance);

  // Caster and target face the same way and the caster stands behind.
  bool isCasterBehindTarget() const;

  ZELK_FIELDS(ZELK_DEAL_DAMAGE_INFO_FIELDS)
};

// The hit points a caster with `leech` (per ten thousand) regains from a
// hit of `damage`: damage × leech / 10000, truncated toward zero. The
// product is 64-bit (a 32-bit one overflows from 214,749 × 10000) and the
// answer is held in the int range.
int32_t leechHPOf(int32_t damage, int32_t leech);

struct DealDamageResult {
  int32_t damage = 0;
  int32_t leechHP = 0;
  bool isMiss = false;
  bool isCritical = false;
  bool isBlocked = false;
  bool isLimited = false;
  bool isDead = false;
  int32_t hitType = 0;
  bool isHit = false;
  bool isShunDeath = false;
};

}  // namespace zelkbattle
