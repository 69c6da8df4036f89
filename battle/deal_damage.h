// Public: the damage request (`DealDamageInfo`) and its per-victim answer
// (`DealDamageResult`). Plain values copied into projectiles and
// settlements; the request owns its copy of the caster's attributes, so the
// formulas see the caster as it was when the blow was released.
#pragma once

#include <cstdint>
#include <string>

#include "battle/entity.h"
#include "battle/property.h"

namespace zelkbattle {

class BuffConfig;
class SkillConfig;
struct DamageDef;

struct DealDamageInfo {
  int32_t kind = 1;
  int32_t uid = 0;
  SkillConfig* skillCfg = nullptr;
  int32_t skillLv = 0;
  BuffConfig* buffCfg = nullptr;
  SkillConfig* masterSkillCfg = nullptr;
  int32_t masterSkillLv = 0;
  Property casterProp;
  UnitBaseProp caster;
  UnitBaseProp target;
  int32_t targetPos = 0;
  UnitBaseProp buffBearer;
  UnitBaseProp buffCaster;
  bool fromBearer = false;
  DamageDef* damageDef = nullptr;
  int32_t damage = 0;
  std::string tag;
  bool isSubSkill = false;
  bool isComboSkill = false;
  int32_t bounceBackTargetId = 0;
  int32_t followAttackTargetId = 0;
  int32_t formulaPar = 0;
  int32_t hitCount = 1;
  bool bounced = false;
  int32_t bounceDamage = 0;
  int32_t initialCasterId = 0;
  bool canCritical = true;
  int32_t damageFactor = 10000;
  int32_t chantChargeTime = 0;
  int32_t targetDistance = 0;
};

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
