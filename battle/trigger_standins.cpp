// Neutral answers for the skill group actions the trigger actions call:
// their parsers (group lists split from the action's text) arrive with the
// shop and group-action rules. This file goes when those land.
#include <string>

#include "battle/unit.h"

namespace zelkbattle {

void Unit::modSkillCDByGroupAction(const std::string&) {}
void Unit::setSkillCDByGroupAction(const std::string&) {}
void Unit::setSkillResourceCostDeltaByGroupAction(const std::string&) {}
void Unit::setSkillResourceCostPercentDeltaByGroupAction(const std::string&) {}
void Unit::modSkillCDPercentByGroupAction(const std::string&) {}
void Unit::modSkillCdDPercentByGroupAction(const std::string&) {}

}  // namespace zelkbattle
