/*
 * Fills a damage request and its base amount, and holds two small calculations used around a hit.
 * The facing test reads the snapshots stored in the request, so movement after they were taken
 * does not change its answer.
 */
#include "battle/world/deal_damage.h"

#include <algorithm>
#include <limits>

#include "battle/config/config_skill.h"

namespace zelkbattle {

DealDamageInfo::DealDamageInfo(int32_t kind_, int32_t uid_, SkillConfig* skillCfg_, int32_t skillLv_,
                               SkillConfig* masterSkillCfg_, int32_t masterSkillLv_, const Property& casterProp_,
                               const UnitBaseProp& caster_, const UnitBaseProp& target_, int32_t targetPos_,
                               DamageDef* damageDef_, bool isSubSkill_, bool isComboSkill_, const std::string& tag_,
                               BuffConfig* buffCfg_, const UnitBaseProp& buffBearer_, const UnitBaseProp& buffCaster_,
                               bool fromBearer_, int32_t chantChargeTime_, int32_t targetDistance_)
    : kind(kind_),
      uid(uid_),
      skillCfg(skillCfg_),
      skillLv(skillLv_),
      buffCfg(buffCfg_),
      masterSkillCfg(masterSkillCfg_),
      masterSkillLv(masterSkillLv_),
      casterProp(casterProp_),
      caster(caster_),
      target(target_),
      targetPos(targetPos_),
      buffBearer(buffBearer_),
      buffCaster(buffCaster_),
      fromBearer(fromBearer_),
      damageDef(damageDef_),
      tag(tag_),
      isSubSkill(isSubSkill_),
      isComboSkill(isComboSkill_),
      chantChargeTime(chantChargeTime_),
      targetDistance(targetDistance_) {
  // Skill and level are picked as a pair: a level 3 skill under a level 5 master uses the master's
  // level 5 damage. Without either skill the amount is 0.
  const SkillConfig* from = masterSkillCfg != nullptr ? masterSkillCfg : skillCfg;
  const int32_t lv = masterSkillCfg != nullptr ? masterSkillLv : skillLv;
  damage = from != nullptr ? from->getDamage(lv) : 0;
}

bool DealDamageInfo::isCasterBehindTarget() const {
  // Both facing 1, a caster at 100 is behind a target at 150. Equal positions, or a face other
  // than 0 and 1, answer false.
  if (caster.face != target.face) return false;
  if (caster.face == 1) return caster.pos < target.pos;
  if (caster.face == 0) return caster.pos > target.pos;
  return false;
}

int32_t leechHPOf(int32_t damage, int32_t leech) {
  // 1234 damage with leech 1500 gives 185.1, so 185; damage of -1234 gives -185.
  const int64_t v = static_cast<int64_t>(damage) * leech / 10000;
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace zelkbattle
