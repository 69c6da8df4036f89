/*
 * Runs a battle in rounds where each team brings in its line-up entries one after another.
 * startNewKofRound opens a round and uses the previous winner to decide who is replaced and who is
 * only reset; the start delay then counts up while the round and pause timers count down. Once
 * checkKofRoundEnd holds, endCurKofRound has to store the winner before hasNextKofRound or the
 * next start reads it. unitIndex_ links these steps: for a team it is the index of the next entry
 * to bring in.
 */
#include "battle/world/round.h"

#include <utility>
#include <vector>

#include "battle/driver/round_rules.h"
#include "battle/framework/emit_param.h"
#include "battle/framework/property.h"
#include "battle/support/logger.h"
#include "battle/world/battle_core.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelkbattle {
namespace {

// Entry k of a team's line-up, or null.
const battle2::Unit* lineUpEntry(const BattleCore& owner, int teamId, int k) {
  // k counts this team's entries only, from 0: with teams 1, 2, 1 in the list, team 1 and k = 1
  // give the third entry.
  int seen = 0;
  for (const battle2::Unit& u : owner.getDesc().kofunits()) {
    if (u.teamid() != teamId) continue;
    if (seen++ == k) return &u;
  }
  return nullptr;
}

int lineUpSize(const BattleCore& owner, int teamId) {
  int n = 0;
  for (const battle2::Unit& u : owner.getDesc().kofunits()) n += u.teamid() == teamId ? 1 : 0;
  return n;
}

bool alive(Unit* u) { return u->props() != nullptr && u->props()->curHp() > 0; }

// The resets of a fighter between rounds, up to (not including) the return
// to its start state.
void resetFighter(Unit* u, int now) {
  u->clearAllThreat();
  u->releaseTriggerGroup();
  u->cleanBuffs();
  u->cancelInProgressSkills(19, now, false, 0);
  u->clearAllSkillsCD();
  u->clearInstructions();
  u->cancelSubscribe();
  u->disableBasicKeepAttack();
  u->setNextBasicTargetId(0);
  u->resetBasicAttackSubSkillIndex();
}

}  // namespace

void KofBook::updateKofRoundStartDelay(State& s, int dt) {
  const bool wasStarted = isKofRoundStarted();
  startDelay_ += dt;
  // Comparing before and after fires the event on the crossing step alone: 4990 plus 20 gives 5010
  // and fires, while landing on exactly 5000 does not.
  if (!wasStarted && isKofRoundStarted()) s.addEphemeralEvent(new EvtOnRoundStartParam(s.currentTime()));
}

bool KofBook::isKofRoundStarted() const { return kofRoundStarted(startDelay_); }

void KofBook::updateKofRoundTime(int dt) { timeLeft_ = kofCountDown(timeLeft_, dt); }

void KofBook::updateKofRoundSpaceTime(int dt) { pause_ = kofCountDown(pause_, dt); }

int KofBook::getKofIndexByTeam(int teamId) const {
  auto it = unitIndex_.find(teamId);
  return it == unitIndex_.end() ? 0 : it->second;
}

std::map<int, int> KofBook::getKofAliveTeams(State& s) const {
  std::map<int, int> teams;
  std::vector<Unit*> units;
  s.getUnits(units);
  for (Unit* u : units) {
    if (u->isP() && alive(u)) teams[u->teamId()] = u->teamId();
  }
  return teams;
}

bool KofBook::isKofLeftOneTeamAlive(State& s) const {
  // Asked every step of a round: no list is built, one team id is kept.
  bool first = true;
  int team = 0;
  for (const auto& [id, e] : s.getEntities()) {
    Unit* u = e->kind() == EntityKind_Unit ? e->asUnit() : nullptr;
    // A dead fighter still counts until its death animation is over, so the round does not end in
    // the middle of it.
    if (u == nullptr || !u->isP() || (!alive(u) && u->isOverDeadAnimTime())) continue;
    if (first) {
      team = u->teamId();
      first = false;
    } else if (u->teamId() != team) {
      return false;
    }
  }
  // Also reached when no unit counted at all, so an empty field ends the round too.
  return true;
}

// The countdown stops at 0, so the test for equality cannot miss the end of the round.
bool KofBook::checkKofRoundEnd(State& s) const { return timeLeft_ == 0 || isKofLeftOneTeamAlive(s); }

void KofBook::endCurKofRound(State& s) {
  std::vector<std::pair<int, int>> hp;
  std::vector<Unit*> units;
  s.getUnits(units);
  for (Unit* u : units) {
    // Dead fighters are listed as well; at 0 they cannot win, so if both are dead the round is a
    // draw.
    if (u->isP()) hp.emplace_back(u->teamId(), u->hpPercent10K());
  }
  winner_ = judgeKofRound(hp);
}

bool KofBook::hasLeftKofUnitByTeamId(const State& s, int teamId) const {
  const BattleCore* owner = s.owner();
  if (owner == nullptr) return false;
  auto it = unitIndex_.find(teamId);
  if (it == unitIndex_.end()) {
    glog.error("State::hasLeftKofUnitByTeamId mKofUnitIndex not contain teamId:%d", teamId);
    return false;
  }
  return lineUpEntry(*owner, teamId, it->second) != nullptr;
}

bool KofBook::hasNextKofRound(State& s) const {
  if (roundCount_ == 0) return true;
  // After a win only the loser needs another entry. After a draw both teams do, because both
  // fighters are replaced.
  if (winner_ != 0) return hasLeftKofUnitByTeamId(s, s.getOtherTeamId(winner_));
  return hasLeftKofUnitByTeamId(s, 1) && hasLeftKofUnitByTeamId(s, s.getOtherTeamId(1));
}

int KofBook::getKofTeamLeftHpPercent(State& s, int teamId) const {
  bool hasFighter = false;
  int hp10k = 0;
  std::vector<Unit*> units;
  s.getUnits(units);
  for (Unit* u : units) {
    if (u->isP() && u->teamId() == teamId) {
      hasFighter = true;
      hp10k = u->hpPercent10K();
      break;
    }
  }
  const BattleCore* owner = s.owner();
  if (owner == nullptr) return 0;
  auto it = unitIndex_.find(teamId);
  if (it == unitIndex_.end()) {
    glog.error("State::getKofTeamLeftHp mKofUnitIndex not contain teamId:%d", teamId);
    return 0;
  }
  // With 3 entries, index 1 and a fighter at 4550, this gives 45 + 100 * 2 = 245.
  return kofTeamStrength(hasFighter, hp10k, lineUpSize(*owner, teamId) - it->second);
}

int KofBook::getKofWonTeamId(State& s) const {
  // An escape settles the battle for the other team, whatever strength is left.
  if (s.isEscapeBattle()) return s.getOtherTeamId(s.escapeTeamId());
  const BattleCore* owner = s.owner();
  if (owner == nullptr) return 0;
  std::vector<std::pair<int, int>> strength;
  for (const auto& [team, same] : owner->getAllTeamIds()) {
    (void)same;
    strength.emplace_back(team, getKofTeamLeftHpPercent(s, team));
  }
  return judgeKofBattle(strength);
}

void KofBook::resetKofUnits(State& s, int teamId) {
  // Ids first: the resets release buffs and trigger groups of the State.
  std::vector<int> ids;
  for (const auto& [id, e] : s.getEntities()) ids.push_back(id);
  for (int id : ids) {
    Entity* e = s.getEntityById(id);
    if (e == nullptr) continue;
    Unit* u = e != nullptr ? e->asUnit() : nullptr;
    if (u != nullptr && u->isP()) {
      // The other team's fighters are skipped here and so never reach the removal branch, which
      // marks any remaining entity with properties, whatever its team.
      if (u->teamId() != teamId) continue;
      resetFighter(u, s.currentTime());
      u->resetToStartState();
    } else if (e->props() != nullptr) {
      e->setShouldRemove(true);
    }
  }
}

void KofBook::replaceKofUnits(State& s, int teamId) {
  const BattleCore* owner = s.owner();
  if (owner == nullptr) return;
  auto it = unitIndex_.find(teamId);
  if (it == unitIndex_.end()) {
    glog.error("State::replaceKofUnits mKofUnitIndex not contain teamId:%d", teamId);
    return;
  }
  const battle2::Unit* entry = lineUpEntry(*owner, teamId, it->second);
  if (entry == nullptr) return;
  const int64_t uid = entry->has_userbaseinfo() ? entry->userbaseinfo().uid() : 0;
  // The fighter is found by the new entry's user id and transformed in place, so it stays the same
  // entity. Without a match nothing changes and the index stays put, so the entry still counts as
  // left.
  Unit* u = s.getUnitByUserId(static_cast<int>(uid));
  if (u == nullptr) return;
  const battle2::Unit next = *entry;
  u->clearSkills();
  resetFighter(u, s.currentTime());
  u->transformTo(&s, next, false, 10000, 1);
  u->setMana(next.prop().mp());
  u->setRage(next.prop().rp());
  u->setEnergy(next.prop().ep());
  u->setComboPoint(next.prop().cp());
  u->resetToStartState();
  // Moved on only after the change is complete; from here the entry no longer adds 100 to the
  // team's strength.
  ++it->second;
}

void KofBook::startNewKofRound(State& s) {
  if (roundCount_ != 0) {
    if (winner_ == 0) {
      replaceKofUnits(s, 1);
      replaceKofUnits(s, s.getOtherTeamId(1));
      // Both fighters were just replaced, so team 0 is passed to leave them alone and only clear
      // away the other entities.
      resetKofUnits(s, 0);
    } else {
      replaceKofUnits(s, s.getOtherTeamId(winner_));
      resetKofUnits(s, winner_);
    }
  }
  // Counted before the event, so the first round is announced as 1. The winner is cleared only
  // now, after the replacements above have read it.
  ++roundCount_;
  lastWinner_ = winner_;
  winner_ = 0;
  const BattleCore* owner = s.owner();
  timeLeft_ = owner != nullptr ? owner->getGameLength() : kKofDefaultRoundMs;
  startDelay_ = 0;
  pause_ = kKofRoundPauseMs;
  s.addEphemeralEvent(new EvtOnRoundPrepareParam(s.currentTime(), roundCount_));
}

}  // namespace zelkbattle
