// Stand-ins for the unit operations the trigger actions and AI phases call
// whose own rules (cooldown and cost modifiers, usable-skill lists, buff
// ignition) are built elsewhere: the neutral answer, or the plain one-line
// effect where the triggers' own behaviour depends on it. This file goes
// when those rules land.
#include "battle/battle_config.h"
#include "battle/buff.h"
#include "battle/unit.h"

namespace zelkbattle {

void Unit::modSkillCDByGroupAction(const std::string&) {}
void Unit::setSkillCDByGroupAction(const std::string&) {}
void Unit::modSkillCDByKindAction(const std::string&) {}
void Unit::setSkillCDByKindAction(const std::string&) {}
void Unit::setSkillResourceCostDeltaByGroupAction(const std::string&) {}
void Unit::setSkillResourceCostPercentDeltaByGroupAction(const std::string&) {}
void Unit::setSkillCDById(int, int) {}
void Unit::modSkillCDPercentByGroupAction(const std::string&) {}
void Unit::modSkillHaloState(const std::string&) {}
void Unit::modSkillCdDPercentByGroupAction(const std::string&) {}
void Unit::modSkillCdDPercentByKindAction(const std::string&) {}

void Unit::insertNpcWillCastSkill(int skillId) { npcWillCastSkills.insert(npcWillCastSkills.begin(), skillId); }

void Unit::setUsableSkillIds(const std::vector<AiSkillConfig>& list) {
  usableSkills.assign(list.begin(), list.end());
}

void Unit::resetUsableSkillIds() {
  usableSkills.clear();
  for (const auto& entry : skills) {
    if (entry.first != basicAttack) usableSkills.push_back(AiSkillConfig(entry.first));
  }
}

void Unit::clearUsableSkillIds() { usableSkills.clear(); }

AIPhase* Unit::getAIPhaseCfg(int aiId, int phaseIndex) {
  AIConfig* ai = BattleConfig::getInstance()->getAIConfig(aiId);
  return ai ? ai->getPhase(phaseIndex) : nullptr;
}

void Unit::igniteBuffs(int casterId, const std::map<int, int>& buffLayers) {
  for (Buff* b : BuffWalk(getActiveBuffs())) {
    if (b->casterId() != casterId) continue;
    auto it = buffLayers.find(b->buffId());
    if (it != buffLayers.end()) b->ignite(it->second);
  }
}

}  // namespace zelkbattle
