// Neutral answers for the unit's skill-breaking and revival-guard rules,
// which the skill rules of the unit define: no skill in progress can be
// broken, accumulated damage breaks nothing, and neither the punishment
// nor the revival guard is granted.
#include "battle/unit.h"

namespace zelkbattle {

Skill* Unit::skillInProgressCanBreak() { return nullptr; }
void Unit::procAccDamageBrokenSkill(int, int, bool) {}
void Unit::addPunishBrokenBuff() {}
void Unit::addReviveInvincibleBuff() {}

}  // namespace zelkbattle
