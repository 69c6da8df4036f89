// Finding a unit's skills, the skill it is carrying out and in which phase,
// breaking a skill by accumulated damage and cancelling everything in
// progress.
//
// Every walk over `skills` and `itemSkills` runs in ascending key order, so
// "the first" is the same in every copy of the battle.
#include "battle/config/battle_config.h"
#include "battle/config/config_skill.h"
#include "battle/config/config_vocab.h"
#include "battle/support/saturating.h"
#include "battle/world/obj_factory.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/trigger_param.h"
#include "battle/world/unit.h"
#include "battle/world/unit_fsm.h"

namespace zelkbattle {

// Finds a unit's skills, tells which one is running and in which phase, and ends skills early. The
// phase queries all start from skillInProgress, which scans the unit's own skills before its item
// skills, so a running own skill hides a running item skill. Both ways of ending a skill call
// Skill::cancel and then drop the oldest queued instruction with that skill id, so a cancelled
// skill does not stay next in line. Creation returns null when the skill id has no configuration,
// and without a state the new skill gets uid 0.
Skill* createSkill(State* state, Unit* owner, int skillId, int level) {
  SkillConfig* cfg = BattleConfig::getInstance()->getSkillConfig(skillId);
  if (cfg == nullptr) {
    if (state != nullptr) state->error("not found skill, id=%d", skillId);
    return nullptr;
  }
  return CObjFactory::Instance()->CreateSkill(state, owner, cfg, skillId, level, state ? state->generateUid() : 0);
}

// ---- lookup ----

Skill* Unit::basicAttackSkill() const { return getSkill(basicAttack); }

Skill* Unit::getInteractiveSkill() const {
  for (const auto& entry : skills) {
    Skill* s = entry.second;
    if (s != nullptr && s->cfg() != nullptr && s->cfg()->kind == SKILL_KIND_INTERACTIVE) return s;
  }
  return nullptr;
}

Skill* Unit::skillRoll() const {
  for (const auto& entry : skills) {
    if (entry.second != nullptr && entry.second->isRoll()) return entry.second;
  }
  return nullptr;
}

// Asks the unit's proto data, not the live `skills` map, so true does not promise that getSkill
// finds a skill object.
bool Unit::hasSkillInProto(int skillId) const {
  for (const battle2::Skill& s : proto().skills()) {
    if (s.id() == skillId) return true;
  }
  return false;
}

// Null unless the stored id is at least 1, names an existing unit, and the unit has a basic attack
// that accepts it as a target.
Unit* Unit::getNextBasicEligibleTarget() const {
  State* s = ctx();
  if (s == nullptr || nextBasicTargetId < 1) return nullptr;
  Unit* target = s->getUnitById(nextBasicTargetId);
  Skill* basic = basicAttackSkill();
  if (target == nullptr || basic == nullptr || !basic->isUnitEligibleTarget(target)) return nullptr;
  return target;
}

void Unit::resetBasicAttackSubSkillIndex() {
  if (Skill* basic = basicAttackSkill()) basic->resetChannelNextSubSkillIndex();
}

// ---- progress ----

Skill* Unit::skillInProgressCanBreak() const {
  for (const auto& entry : skills) {
    if (entry.second != nullptr && entry.second->inProgressCanBreak()) return entry.second;
  }
  for (const auto& entry : itemSkills) {
    if (entry.second != nullptr && entry.second->inProgressCanBreak()) return entry.second;
  }
  return nullptr;
}

// Item skills are not searched, and a basic attack in its pre-progress phase is passed over.
Skill* Unit::superSkillPreProgress() const {
  for (const auto& entry : skills) {
    Skill* s = entry.second;
    if (s != nullptr && !s->isBasicAttack() && s->preProgress()) return s;
  }
  return nullptr;
}

namespace {

// The skill in progress, or the sub-skill it is channelling, that is in
// the phase asked for; only while the unit is in its Skill state.
template <class Phase>
Skill* skillInPhase(Unit* u, Phase inPhase) {
  if (!u->isSkillState()) return nullptr;
  Skill* s = u->skillInProgress();
  if (s == nullptr) return nullptr;
  // The skill itself is tested before its sub-skill, so when both are in the phase the outer one
  // is returned.
  if ((s->*inPhase)()) return s;
  if (s->duringChanneling()) {
    Skill* sub = s->currentSubSkill();
    if (sub != nullptr && (sub->*inPhase)()) return sub;
  }
  return nullptr;
}

}  // namespace

Skill* Unit::trackSkillInProgress() { return skillInPhase(this, &Skill::duringTracking); }
Skill* Unit::skillInChant() { return skillInPhase(this, &Skill::duringChanting); }
Skill* Unit::skillInHitMoveProgress() { return skillInPhase(this, &Skill::duringRelease); }

// Unlike the phase queries above, this does not need the Skill state and returns the channelling
// skill itself, not its sub-skill.
Skill* Unit::skillInChanneling() {
  Skill* s = skillInProgress();
  return s != nullptr && s->duringChanneling() ? s : nullptr;
}

// The id must match what skillInChant returns, which may be a sub-skill with an id of its own.
// Returns 1 when the charge was told to finish and -1 when nothing matched.
int Unit::finishSkillChantCharge(int, int skillId) {
  Skill* s = skillInChant();
  if (s == nullptr || s->id() != skillId) return -1;
  s->setNeedFinishChantCharge();
  return 1;
}

// With no skill running the move is allowed; otherwise the skill decides, knowing whether the move
// goes the way the unit faces.
bool Unit::checkMoveCmd(int direction) {
  Skill* s = skillInProgress();
  return s == nullptr || s->isCanCancelByMove(direction == face());
}

bool Unit::canEnterHurtState() {
  if (isP() || proto().playhurt() != 1) return false;
  if (!isSkillState()) return !isRestrictedState();
  Skill* s = skillInProgress();
  // In the Skill state but with no skill in progress the answer is no.
  return s != nullptr && s->canBeBrokenByHurt();
}

// ---- breaking and cancelling ----

void Unit::procAccDamageBrokenSkill(int now, int damage, bool isHit) {
  Skill* skill = skillInProgressCanBreak();
  SkillConfig* cfg = skill != nullptr ? skill->cfg() : nullptr;
  // An empty script switches accumulated breaking off for the skill, so nothing is counted.
  if (cfg == nullptr || cfg->getCanBeBrokenByAccDamageScript().empty()) return;
  // A skill broken by hits counts each landed hit once; otherwise (and for
  // misses) the damage itself accumulates.
  const int gain = cfg->getCanBeBrokenType() != 0 && isHit && damage > 0 ? 1 : damage;
  skill->setBeBrokenAccDamage(sat::add(skill->getBeBrokenAccDamage(), gain));
  // Reaching the maximum is enough: with a maximum of 3 and hit counting, the third landed hit
  // breaks the skill, while without hit counting a single damage of 3 does.
  if (skill->getBeBrokenAccDamage() < skill->getBeBrokenAccDamageMax()) return;
  skill->cancel(4, now, cfg->getWillBePunished(), true, true, false, 0);
  skill->setBeBrokenAccDamage(0);
  popInstructionBySkillId(skill->id());
  // Checked after the cancel, which may already have moved the unit out of the Skill state.
  if (isSkillState()) UnitFsm::Instance()->transition(this, State_Idle);
  if (State* s = ctx()) s->emit(TriggerSkillBeBrokenParam(s, getId(), cfg->id));
  if (!isP()) {
    setFallTime(now);
    addPunishBrokenBuff();
  }
}

void Unit::cancelInProgressSkills(int reason, int now, bool spareBasicAttacks, int spareSkillId) {
  for (SkillMap* map : {&skills, &itemSkills}) {
    for (const auto& entry : *map) {
      Skill* s = entry.second;
      if (s == nullptr) continue;
      // A spareSkillId of 0 or less spares nothing.
      if (spareSkillId > 0 && s->id() == spareSkillId) continue;
      if (spareBasicAttacks && s->isBasicAttack()) continue;
      // Skills still in pre-progress are cancelled too, although skillInProgress does not test for
      // that phase. No state transition is made here, so a caller that needs the unit idle must
      // see to it.
      if (!s->inProgress() && !s->preProgress()) continue;
      s->cancel(reason, now, false, false, false, false, 0);
      popInstructionBySkillId(s->id());
    }
  }
}

}  // namespace zelkbattle
