// The unit operations behind the command kinds that are not skills.
#include "battle/battle_core.h"
#include "battle/logger.h"
#include "battle/saturating.h"
#include "battle/state.h"
#include "battle/unit.h"

namespace zelkbattle {

// Returns 1 only when the escape is registered for the unit's team. Each refusal returns -1 and
// leaves the battle state unchanged.
int Unit::escape(int) {
  State* s = ctx();
  BattleCore* core = s ? s->owner() : nullptr;
  if (!core) return -1;
  if (!core->canEscape()) {
    s->error("escape fail! this battle can not escape, unitId=%d", getId());
    return -1;
  }
  if (!s->isSinglePlayer() && !isTeamLeader()) {
    s->error("escape fail! unit is not team leader, unitId=%d", getId());
    return -1;
  }
  // An escapeAfterTime of 30 becomes 30000: at current time 30000 the difference is 0 and the
  // escape is still refused, at 30001 it passes.
  if (sat::sub(sat::mul(core->escapeAfterTime(), 1000), s->currentTime()) >= 0) {
    s->error("escape fail! time is not great then escapeAfterTime, unitId=%d", getId());
    return -1;
  }
  if (s->isEscapeBattle()) return -1;
  s->escapeBattle(teamId());
  return 1;
}

void Unit::talk(int time, const std::string& content) {
  if (State* s = ctx()) s->addEphemeralEvent(new EvtUnitTalkParam(time, getId(), content));
}

void Unit::setTargetFlag(int targetId, int flagId) {
  State* s = ctx();
  if (!s) return;
  if (!isTeamLeader()) {
    s->error("Set team target mark fail! unit is not team leader, unitId=%d", getId());
    return;
  }
  Unit* target = s->getUnitById(targetId);
  if (!target) {
    s->error("can not found target unit, id=%d", targetId);
    return;
  }
  // The old marks on the target's side go first; cleaning after setFlag could wipe the mark just
  // placed.
  if (isFoe(target, this)) {
    s->cleanUnitsFlagOfOtherTeam(teamId());
  } else {
    s->cleanUnitsFlagOfTeam(teamId());
  }
  target->setFlag(flagId);
  s->addEphemeralEvent(new EvtOnFlagParam(s->currentTime(), targetId, getId(), flagId));
}

int Unit::summonMonster(int count, const MonStru* entries) {
  // Only the upper bound is tested here. A count of zero adds nothing and still returns 1, and
  // entries must hold at least count elements.
  if (count > Command::kMaxMonsters) return -1;
  State* s = ctx();
  BattleCore* core = s ? s->owner() : nullptr;
  if (!core) return -1;
  for (int i = 0; i < count; ++i) core->addClientMonster(s, entries[i].monid, entries[i].pos);
  return 1;
}

int Unit::switchAutoBattle(bool on, int aiId) {
  if (!isP()) return 0;
  autoBattleEnable = on;
  if (on) {
    enterPhase(1, aiId);
  } else {
    releaseTriggerGroup();
  }
  return 1;
}


int Unit::getLeftReviveTimes() {
  State* s = ctx();
  // A living unit, or one carrying buff tag 1014, reports 0, which makes the revive command in
  // UnitFsm::handleCommand fail before it spends one of the team's revives.
  if (!s || props()->curHp() > 0 || hasBuffTag(1014, 0)) return 0;
  return s->getLeftReviveTimes(teamId());
}

}  // namespace zelkbattle
