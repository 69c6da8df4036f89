/*
 * Decides whether a battle-wide buff applies to a unit, by testing what kind of unit it is against
 * the target types listed in the record.
 */
#include "battle/battle_buff.h"

#include "battle/unit.h"

namespace zelkbattle {

bool BattleBuff::hasTargetType(int type) const {
  for (int t : record_.targets()) {
    if (t == type) return true;
  }
  return false;
}

bool BattleBuff::canAddBuff(Unit* unit) const {
  if (!unit) return false;
  if (hasTargetType(4) && unit->isP()) return true;
  if (hasTargetType(1) && !unit->isP() && unit->isNormalNpc() && !unit->isSummon() && !unit->isRefresh()) {
    return true;
  }
  if (hasTargetType(3) && !unit->isP() && unit->isSummon()) return true;
  // The last test, so isBoss() settles the answer; the earlier ones fall through on a mismatch.
  if (hasTargetType(2) && !unit->isP()) return unit->isBoss();
  return false;
}

Buff* generateBuffFromBattleBuff(State*, const BattleBuff*, Unit*) { return nullptr; }

}  // namespace zelkbattle
