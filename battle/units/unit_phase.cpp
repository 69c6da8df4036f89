// AI phases and the unit's own trigger group: a phase's event records
// become the group's triggers, each guarded by the unit being in that
// phase, plus one trigger of the phase-entered event that installs the
// phase's AI skills.
#include "battle/config/battle_config.h"
#include "battle/world/state.h"
#include "battle/world/trigger.h"
#include "battle/world/trigger_action.h"
#include "battle/world/trigger_condition.h"
#include "battle/world/unit.h"

namespace zelkbattle {

void Unit::enterPhase(int phaseIndex, int aiId) {
  const int ai = aiId == -1 ? getAI() : aiId;
  if (ai == 0) return;
  State* s = ctx();
  // Entering a phase fires its phase-entered triggers, and one of them may
  // enter a phase again: a phase that enters itself (or a ring of phases)
  // in the configuration would recurse without end. The entries nest within
  // the trigger dispatch's bound.
  TriggerDispatch* dispatch = TriggerDispatch::Instance();
  if (dispatch->depth() >= TriggerDispatch::kMaxDepth) {
    if (s) s->error("<AI> Unit(%d) npcId=%d enter phase %d nested too deep: refused", getId(), npcId(), phaseIndex);
    return;
  }
  if (s) s->info("<AI> Unit(%d) npcId=%d enter phase %d", getId(), npcId(), phaseIndex);
  phase = phaseIndex;
  phaseEnterTime = s ? s->currentTime() : 0;
  skillCastTimes.clear();
  generatePhaseTriggerGroup(ai);
  dispatch->enterNesting();
  if (TriggerGroup* group = getTriggerGroup()) group->tryDoAction(s, TriggerEvent_AiPhase, nullptr);
  dispatch->leaveNesting();
}

void Unit::generatePhaseTriggerGroup(int aiId) {
  releaseTriggerGroup();
  createTriggerGroup();
  if (AIPhase* p = getAIPhaseCfg(aiId, phase)) generateTriggerGroupByPhase(p);
}

void Unit::generateTriggerGroup(int aiId) {
  AIConfig* ai = BattleConfig::getInstance()->getAIConfig(aiId);
  if (!ai) {
    if (State* s = ctx()) s->error("can not found ai(%d), npcid(%d)", aiId, npcId());
    return;
  }
  releaseTriggerGroup();
  createTriggerGroup();
  for (const auto& entry : ai->phases) generateTriggerGroupByPhase(entry.second);
}

void Unit::generateTriggerGroupByPhase(AIPhase* p) {
  if (!p) return;
  State* s = ctx();
  auto* install = new Trigger(TriggerEvent_AiPhase, nullptr, nullptr);
  const std::vector<AiSkillConfig*>& aiSkills = p->aiSkills;
  if (!aiSkills.empty() && aiSkills.front() && !aiSkills.front()->skillIds.empty() &&
      aiSkills.front()->skillIds.front() == -1) {
    install->addAction(new ActionUnitResetUsableSkill(getId()));
  } else {
    std::vector<AiSkillConfig> copies;
    for (const AiSkillConfig* entry : aiSkills) {
      if (!entry) continue;
      for (int32_t id : entry->skillIds) {
        if (getSkill(id)) continue;
        if (s) s->error("<AI> Unit::generateTriggerByPhase not found npcid(%d) skill(%d)", npcId(), id);
        install->release();
        return;
      }
      copies.push_back(*entry);
    }
    install->addAction(new ActionUnitSetUsableSkill(getId(), std::move(copies)));
  }
  std::vector<Trigger*> triggers = generateTriggers(p->events, this, nullptr);
  triggers.push_back(install);
  for (Trigger* t : triggers) t->addCondition(new CondUnitPhase({getId(), p->phaseIndex}));
  TriggerGroup* group = getTriggerGroup();
  if (!group) {
    attachTriggers(nullptr, triggers);
    return;
  }
  attachTriggers(group, triggers);
  if (group->hasError() && s) s->error("trigger has error in unit(%d) ai(%d)", npcId(), getAI());
}

}  // namespace zelkbattle
