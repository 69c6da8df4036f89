// The State's queries over its living units that the scripts call by name;
// the rules themselves live with the waves and with damage.
#include "battle/world/damage.h"
#include "battle/world/state.h"
#include "battle/world/wave.h"

namespace zelkbattle {

bool State::hasSummons(int unitId) { return zelkbattle::hasSummons(*this, unitId); }

int State::GetPalSummonNum(int teamId) { return zelkbattle::GetPalSummonNum(*this, teamId); }

std::vector<Unit*> State::filterUnitsByArea(int x1, int x2) {
  return zelkbattle::filterUnitsByArea(*this, x1, x2);
}

bool State::isEligibleTarget(const SkillConfig* cfg, int targetId, int attackerId, int targetTeam,
                             int attackerTeam, int buffCasterId, int bounceBackId, int followAttackId) {
  return zelkbattle::isEligibleTarget(*this, cfg, targetId, attackerId, targetTeam, attackerTeam,
                                      buffCasterId, bounceBackId, followAttackId);
}

}  // namespace zelkbattle
