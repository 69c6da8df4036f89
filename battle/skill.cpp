#include "battle/skill.h"

#include "battle/battle_core.h"
#include "battle/config_skill.h"
#include "battle/state.h"

namespace zelkbattle {

Skill::Skill(State* state, Unit* owner, SkillConfig* cfg, int skillId, int level, int uid)
    : state_(state), owner_(owner), cfg_(cfg), id_(skillId), level_(level), uid_(uid) {}

Skill* Skill::clone(State* state, Unit* newOwner) const {
  Skill* copy = new Skill(state, newOwner, cfg_, id_, level_, uid_);
  copy->cloneBase(const_cast<Skill*>(this));
  copy->cd_ = cd_;
  copy->silenceTime_ = silenceTime_;
  copy->comboBuffId_ = comboBuffId_;
  copy->comboMasterId_ = comboMasterId_;
  copy->comboSkillIds_ = comboSkillIds_;
  copy->keepAttack_ = keepAttack_;
  return copy;
}

bool Skill::isBasicAttack() const { return cfg_ && cfg_->isBasicAttack(); }

void Skill::cancel(int, int, bool broken, bool, bool, bool, int silenceTime) {
  if (!broken) return;
  if (silenceTime == 0 && state_ && state_->owner() && state_->owner()->getDesc().has_env()) {
    silenceTime = state_->owner()->getDesc().env().breakpunishmenttime();
  }
  silenceTime_ = silenceTime;
}

}  // namespace zelkbattle
