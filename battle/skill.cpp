/*
 * Creates, copies, records and releases a unit's skills, with storage handled by CObjFactory. A
 * copy takes over the plain values and the state machine data, but its State and owner are the
 * ones passed in, not those of the source.
 */
#include "battle/skill.h"

#include "battle/battle_core.h"
#include "battle/config_skill.h"
#include "battle/obj_factory.h"
#include "battle/state.h"

namespace zelkbattle {

Skill::Skill(State* state, Unit* owner, SkillConfig* cfg, int skillId, int level, int uid)
    : state_(state), owner_(owner) {
  cfg_ = cfg;
  id_ = skillId;
  level_ = level;
  uid_ = uid;
}

Skill::Skill(State* state, Unit* newOwner, const Skill& source)
    : SkillFields(source), state_(state), owner_(newOwner) {
  cloneBase(const_cast<Skill*>(&source));
}

void Skill::release() { CObjFactory::Instance()->ReleaseSkill(this); }

Skill* Skill::clone(State* state, Unit* newOwner) const {
  return CObjFactory::Instance()->CreateSkill(state, newOwner, *this);
}

void Skill::recordFields(FieldRecorder& r, const std::string& label) const {
  r.object(label);
  r.field("fsmState", getState());
  r.field("lastEvent", lastEvent());
  r.field("lastParam", lastParam());
  r.table(static_cast<const SkillFields&>(*this));
}

bool Skill::isBasicAttack() const { return cfg_ && cfg_->isBasicAttack(); }

// Has an effect only when `broken` is set: it stores the silence time. A passed time of 0 is
// replaced by the environment's breakpunishmenttime, and stays 0 without a State, core or env.
void Skill::cancel(int, int, bool broken, bool, bool, bool, int silenceTime) {
  if (!broken) return;
  if (silenceTime == 0 && state_ && state_->owner() && state_->owner()->getDesc().has_env()) {
    silenceTime = state_->owner()->getDesc().env().breakpunishmenttime();
  }
  silenceTime_ = silenceTime;
}

}  // namespace zelkbattle
