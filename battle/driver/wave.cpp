/*
 * Brings in the enemies of a battle on two levels: refresh battles, and the npc waves inside each
 * of them. refreshNextBattle copies the next battle's waves into the State's tables and resets the
 * spawn counts and timers; refreshNextNpc then spawns the waves whose condition holds until their
 * maxtimes are used up. Only when no wave is waiting does the refresh battle check look at how
 * many opponents are alive.
 */
#include "battle/world/wave.h"

#include <memory>
#include <vector>

#include "battle/driver/battle_core_units.h"
#include "battle/framework/emit_param.h"
#include "battle/framework/property.h"
#include "battle/world/battle_core.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "battle/world/wave_rules.h"

namespace zelkbattle {

const battle2::RefreshBattle* WaveBook::getCurrentRefreshBattle(const State& s) const {
  const BattleCore* owner = s.owner();
  if (owner == nullptr) return nullptr;
  const auto& battles = owner->getDesc().refreshbattle();
  // The index is also the number of battles begun, so after the last one it equals the size and
  // the result is null.
  if (refreshBattleIndex_ < 0 || refreshBattleIndex_ >= battles.size()) return nullptr;
  return &battles.Get(refreshBattleIndex_);
}

bool WaveBook::hasWaitRefreshBattle(const State& s) const {
  const BattleCore* owner = s.owner();
  return owner != nullptr && owner->getHasRefreshBattle() &&
         refreshBattleIndex_ < owner->getDesc().refreshbattle_size();
}

bool WaveBook::hasNextRefreshBattle(const State& s, int teamId) const {
  return teamId != 1 && hasWaitRefreshBattle(s);
}

bool WaveBook::checkRefreshBattleCondition(State& s) const {
  const battle2::RefreshBattle* rb = getCurrentRefreshBattle(s);
  if (rb == nullptr) return false;
  const bool enabled = s.record().hasNextNpcs;
  const bool waiting = hasWaitRefreshNpcs(s);
  // The alive count is only asked when the waves are spent, as it logs when
  // there is no opposing team.
  const int alive = enabled && !waiting ? s.getAliveUnitsCountByTeamId(s.getOtherTeamId(1), true) : 1;
  // When the count was not asked for, alive is 1, so it does not read as a wiped-out team.
  return refreshBattleDue(enabled, waiting, alive, s.currentTime(), rb->refreshtime());
}

void WaveBook::refreshNextBattle(State& s) {
  BattleCore* owner = s.owner();
  if (owner == nullptr || !owner->getHasRefreshBattle()) return;
  const battle2::RefreshBattle* rb = getCurrentRefreshBattle(s);
  if (rb == nullptr || !checkRefreshBattleCondition(s)) return;
  const int now = s.currentTime();
  s.record().hasNextNpcs = true;
  // The time is filed under the index before it moves on; rb keeps pointing at the battle just
  // begun.
  setLastRefreshBattleTime(refreshBattleIndex_, now);
  ++refreshBattleIndex_;

  WaveTables& tables = s.record().mutableWaves();
  tables.nextNpcs.assign(rb->nextnpcs().begin(), rb->nextnpcs().end());
  // Both are kept by wave index, so old counts would make the new battle's waves look spent.
  lastSpawnTime_.clear();
  spawnCounts_.clear();
  // The default 5000 ms wait of each new wave starts now.
  for (int i = 0; i < rb->nextnpcs_size(); ++i) setLastRefreshNpcTime(i, now);
  tables.formations.assign(rb->formations().begin(), rb->formations().end());
  tables.refreshUnits.assign(rb->refreshunits().begin(), rb->refreshunits().end());

  // The index has already moved on: the first battle gives 1 and no tip, the second gives 2 and a
  // tip.
  if (refreshBattleIndex_ >= 2) {
    s.addEphemeralEvent(new EvtTipsParam(now, refreshBattleIndex_, 0, -1, {}, 10));
  }
}

bool WaveBook::hasWaitRefreshNpcs(const State& s) const {
  if (s.owner() == nullptr || !s.record().hasNextNpcs) return false;
  const std::vector<battle2::NextRefreshNpc>& waves = s.record().waveTables().nextNpcs;
  for (size_t i = 0; i < waves.size(); ++i) {
    // A wave with maxtimes 2 still waits after 0 or 1 spawns; one with maxtimes 0 never does.
    if (getRefreshNpcTimes(static_cast<int>(i)) < waves[i].maxtimes()) return true;
  }
  return false;
}

bool WaveBook::hasNextRefreshNpcs(const State& s, int teamId) const {
  return teamId != 1 && hasWaitRefreshNpcs(s);
}

bool WaveBook::checkRefreshNpcCondition(State& s, int waveIndex, const std::string& cond) const {
  const WaveCondition c = parseWaveCondition(cond);
  switch (c.kind) {
    case WaveCondition::Kind::Timer:
      return waveTimerDue(s.currentTime(), getLastRefreshNpcTime(waveIndex), c.waitMs);
    case WaveCondition::Kind::WipeOut:
      return s.getAliveUnitsCountByTeamId(s.getOtherTeamId(1), false) == 0;
    case WaveCondition::Kind::Always:
      return true;
  }
  return true;
}

void WaveBook::refreshNextNpc(State& s) {
  BattleCore* owner = s.owner();
  if (owner == nullptr || !s.record().hasNextNpcs) return;
  // Held for the walk: the record replaces its shared tables, never changes them.
  const std::shared_ptr<const WaveTables> held = s.record().waves;
  const std::vector<battle2::NextRefreshNpc>& waves =
      held ? held->nextNpcs : s.record().waveTables().nextNpcs;
  // Every condition is judged before anything spawns. Two waves that both wait for a wipe-out
  // therefore come in the same call; spawning inside the first loop would let one hold back the
  // other.
  std::vector<int> due;
  for (size_t i = 0; i < waves.size(); ++i) {
    const int index = static_cast<int>(i);
    if (getRefreshNpcTimes(index) < waves[i].maxtimes() &&
        checkRefreshNpcCondition(s, index, waves[i].cond())) {
      due.push_back(index);
    }
  }
  if (due.empty()) return;
  int team = s.getOtherTeamId(1);
  if (team == 0) team = 2;
  // The wave faces against team 1's starting direction: 0 gives 1, anything else gives 0.
  const int faceDir = s.getTeamInitFaceing(1) == 0 ? 1 : 0;
  BattleSpawner spawner(*owner);
  for (int i : due) {
    // Only a successful spawn uses up a turn and restarts the timer, so a wave that created
    // nothing can be tried again on the next call.
    if (spawner.refreshNextNpcsByIndex(&s, i, faceDir, team) != 0) {
      addRefreshNpcTimes(i);
      setLastRefreshNpcTime(i, s.currentTime());
    }
  }
}

bool hasSummons(State& s, int unitId) {
  std::vector<Unit*> units;
  // Only living units are walked, so a summon stops counting once it is dead.
  s.getAliveUnits(units);
  for (Unit* u : units) {
    if (u->getSummonerId() == unitId) return true;
  }
  return false;
}

int GetPalSummonNum(State& s, int teamId) {
  std::vector<Unit*> units;
  s.getAliveUnits(units);
  int n = 0;
  for (Unit* u : units) {
    if (u->teamId() == teamId && u->isSummon()) ++n;
  }
  return n;
}

}  // namespace zelkbattle
