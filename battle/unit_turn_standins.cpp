// Interim bodies of the skill lookup, usability and movement operations
// that the unit's state machine calls, until their own rules land. Each
// does the least its name promises, so a unit can already walk to a foe,
// queue and cast: no blockers, no track, no summon limits or combo checks.
#include <algorithm>
#include <vector>

#include "battle/battle_core.h"
#include "battle/saturating.h"
#include "battle/skill.h"
#include "battle/state.h"
#include "battle/unit.h"

namespace zelkbattle {

// Null when the current basic attack id has no entry in the skill table; callers have to test it.
Skill* Unit::basicAttackSkill() { return getSkill(basicAttackId()); }

// The unit's own skills are searched before its item skills, and the first match in table order
// wins.
Skill* Unit::skillInProgress() {
  for (auto& entry : getSkills()) {
    if (entry.second != nullptr && entry.second->inProgress()) return entry.second;
  }
  for (auto& entry : getItemSkills()) {
    if (entry.second != nullptr && entry.second->inProgress()) return entry.second;
  }
  return nullptr;
}

Skill* Unit::skillAppliedPreRecover() {
  Skill* found = nullptr;
  int count = 0;
  for (auto& entry : getSkills()) {
    if (entry.second == nullptr || entry.second->appliedPreReleaseFinish()) {
      found = entry.second;
      ++count;
    }
  }
  // Two or more matches count as no answer, so a caller is never handed an arbitrary one of them.
  return count == 1 ? found : nullptr;
}

std::vector<int> Unit::getAllRestrictedSkillBuffEffects() {
  std::vector<int> out;
  // The result follows the order of this list, not that of the buffs: a unit with effects 3 and 14
  // gives {14, 3}.
  for (int effect : {14, 1, 11, 12, 13, 15, 3, 16, 17}) {
    if (hasBuffEffect(effect)) out.push_back(effect);
  }
  return out;
}

Unit* Unit::getNextBasicEligibleTarget() {
  Skill* basic = basicAttackSkill();
  State* s = ctx();
  if (basic == nullptr || s == nullptr || getNextBasicTargetId() < 1) return nullptr;
  // Only the id is remembered, so the target is looked up in this unit's own State on each call; a
  // unit that has left it yields null.
  Unit* target = s->getUnitById(getNextBasicTargetId());
  return target != nullptr && basic->isUnitEligibleTarget(target) ? target : nullptr;
}

bool Unit::checkMoveCmd(int direction) {
  Skill* skill = skillInProgress();
  return skill == nullptr || skill->isCanCancelByMove(direction == face());
}

void Unit::cancelInProgressSkills(int reason, int time, bool spareBasicAttacks, int spareSkillId) {
  // The pointers are gathered first, so the walk does not depend on the tables staying unchanged
  // while skills are cancelled.
  std::vector<Skill*> all;
  for (auto& entry : getSkills()) all.push_back(entry.second);
  for (auto& entry : getItemSkills()) all.push_back(entry.second);
  for (Skill* skill : all) {
    // A spareSkillId of 0 or less spares no skill.
    if (skill == nullptr || (spareSkillId > 0 && skill->id() == spareSkillId)) continue;
    if (spareBasicAttacks && skill->isBasicAttack()) continue;
    if (!skill->inProgress() && !skill->preProgress()) continue;
    skill->cancel(reason, time, false, false, false, false, 0);
    // Takes out one queued instruction for the skill, so the cancelled cast is not started again
    // from that entry.
    popInstructionBySkillId(skill->id());
  }
}

bool Unit::canApplySkill(Skill* skill, bool, bool checkResource) {
  if (skill == nullptr || skill->cfg() == nullptr || props()->curHp() < 1) return false;
  if (!skill->canIgnoreRestrictEffects(getAllRestrictedSkillBuffEffects())) return false;
  // Basic attacks are open only to units that pass isP() or isPartner(); others are refused here
  // whatever the cooldown or cost.
  if (!isP() && !isPartner() && skill->isBasicAttack()) return false;
  if (checkResource && !skill->haveEnoughResourceCost()) return false;
  return !skill->inCD();
}

void Unit::move(int dt) {
  State* s = ctx();
  BattleCore* core = s != nullptr ? s->owner() : nullptr;
  if (core == nullptr) return;
  // Saturating steps keep a long dt or a high speed from wrapping round. From position 30 with dt
  // 50, factor -1 and speed 2 the target is -70, which the clamp turns into 0 when no block
  // changes it.
  const int target = sat::add(pos(), sat::mul(sat::mul(dt, factor()), speed()));
  setPos(clampToRange(fixMovePosWithBlock(target), 0, core->getMapSize()));
  moveMissTargetCheck();
}

// Displacement by absSpeed() alone; factor() and speed() play no part, unlike in move(). Block
// correction comes before the map clamp, so the final position lies within the map either way.
void Unit::handlePassiveMovement(int dt) {
  const int distance = absSpeed();
  if (distance == 0) return;
  State* s = ctx();
  BattleCore* core = s != nullptr ? s->owner() : nullptr;
  if (core == nullptr) return;
  setPos(clampToRange(fixMovePosWithBlock(sat::add(pos(), sat::mul(distance, dt))), 0, core->getMapSize()));
  moveMissTargetCheck();
}

}  // namespace zelkbattle
