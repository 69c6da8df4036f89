// Battle end conditions and the per-team counters they read.
#include "battle/support/logger.h"
#include "battle/world/battle_core.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelkbattle {

// An index outside the list is logged and read as 0, so a missing parameter becomes a threshold of
// 0: a type 1 condition then holds at once, since no count is below 0.
int BattleEndCondition::getParamByIndex(int i) const {
  if (i >= 0 && i < static_cast<int>(params.size())) return params[i];
  glog.error("BattleEndCondition type(%d) params size error!!!!!index(%d)", static_cast<int>(type), i);
  return 0;
}

void BattleTarget::pushCondition(BattleEndCondition cond) {
  if (cond.win) {
    winConds.push_back(std::move(cond));
  } else {
    loseConds.push_back(std::move(cond));
  }
}

namespace {

// Only conditions with `tips` set are recorded. A team has a single record, so when several such
// conditions are checked, the last one checked is what remains.
void recordProgress(State* s, const BattleEndCondition& c, int team, int current, int target) {
  if (!c.tips) return;
  BattleTargetProgress* p = s->getTargetProgress(team);
  p->type = static_cast<int32_t>(c.type);
  p->current = current;
  p->target = target;
}

}  // namespace

bool State::checkBattleEndCond(const BattleEndCondition& c, int team, int other) {
  // A team is out only when it has no counted unit alive, no wave or battle still to come and no
  // revive left; with 0 alive and 1 revive left it is still in. Without an owner the revives are
  // not consulted.
  auto wipedOut = [this](int t) {
    return getAliveUnitsCountByTeamId(t, false) == 0 && !hasNextRefreshNpcs(t) && !hasNextRefreshBattle(t) &&
           (!owner_ || getLeftReviveTimes(t) < 1);
  };
  switch (c.type) {
    case 1:
      return getAliveUnitsCountByTeamId(team, false) >= c.getParamByIndex(0);
    case 2:
      return wipedOut(other);
    case 3:
      return wipedOut(team);
    case 4:
      // Waves and revives still to come are ignored here, unlike in `wipedOut`.
      return time_ >= c.getParamByIndex(0) || getAliveUnitsCountByTeamId(other, false) == 0;
    case 5: {
      const int npc = c.getParamByIndex(0);
      const int limit = c.getParamByIndex(1);
      // Tracks the lowest hp among the matching units, in ten-thousandths, starting from full.
      int m = 10000;
      bool found = false;
      getUnits(scratch_units_);
      for (Unit* u : scratch_units_) {
        if (u->npcId() != npc) continue;
        found = true;
        m = std::min(m, u->hpPercent10K());
      }
      // With no such unit present, a recorded death counts as 0 hp. Without one, `m` stays 10000,
      // so an npc that has not appeared yet does not meet a limit of, say, 3000.
      if (!found && target_stat_.isDeadUnitByNpcId(npc)) m = 0;
      recordProgress(this, c, team, m, limit);
      return m <= limit;
    }
    case 6: {
      const int npc = c.getParamByIndex(0);
      const int limit = c.getParamByIndex(1);
      // The highest hp among the matching units; with none present it stays 0 and fails any
      // positive limit.
      int m = 0;
      getUnits(scratch_units_);
      for (Unit* u : scratch_units_) {
        if (u->npcId() == npc) m = std::max(m, u->hpPercent10K());
      }
      recordProgress(this, c, team, m, limit);
      return m >= limit;
    }
    case 7: {
      const int d = target_stat_.getDeadCountByTeamIdGroupId(other, c.getParamByIndex(0));
      const int limit = c.getParamByIndex(1);
      recordProgress(this, c, team, d, limit);
      return d >= limit;
    }
    case 8: {
      const int d = target_stat_.getDeadCountByTeamId(team);
      const int limit = c.getParamByIndex(0);
      recordProgress(this, c, team, d, limit);
      // Strictly more than the limit: with 3, the third death is tolerated and the fourth meets
      // the condition. Type 7 is already met on reaching its limit.
      return d > limit;
    }
    case 9:
      return judgeCrucialIsDead(team);
    case 10:
      return judgeCrucialIsDead(other);
    default:
      return false;
  }
}

bool State::checkBattleEndCondsJudgeWin(const std::vector<BattleEndCondition>& conds, int teamId) {
  // Without this test an empty list would pass the loop below and win immediately.
  if (conds.empty()) return false;
  const int other = getOtherTeamId(teamId);
  for (const BattleEndCondition& c : conds) {
    // Stopping at the first unmet condition also leaves the progress of the later ones unrefreshed
    // in this call.
    if (!checkBattleEndCond(c, teamId, other)) return false;
  }
  return true;
}

// One met condition is enough to lose, and an empty list never loses.
bool State::checkBattleEndCondsJudgeLose(const std::vector<BattleEndCondition>& conds, int teamId) {
  const int other = getOtherTeamId(teamId);
  for (const BattleEndCondition& c : conds) {
    if (checkBattleEndCond(c, teamId, other)) return true;
  }
  return false;
}

// Creates the team's entry on first use, so the result is never null.
BattleTargetProgress* State::getTargetProgress(int teamId) { return &target_progress_[teamId]; }

// An escape decides before any head count. Otherwise 0 means that no team, or more than one, still
// has a living unit.
int State::getWonTeamId() {
  if (escaped_) return getOtherTeamId(escape_team_);
  std::map<int, int> teams = getAliveTeams();
  return teams.size() == 1 ? teams.begin()->first : 0;
}

std::map<int, int> State::getAliveTeams() {
  std::map<int, int> teams;
  for (const auto& entry : team_tallies_) {
    if (entry.second.alive > 0) teams[entry.first] = entry.first;
  }
  return teams;
}

bool State::judgeCrucialIsDead(int teamId) { return teamTally(teamId).deadCrucial > 0; }

// Also true when no team has any player units.
bool State::allPlayerDead() {
  for (const auto& entry : team_tallies_) {
    if (entry.second.alivePlayers > 0) return false;
  }
  return true;
}

int State::getDeadTimes(int teamId) const {
  auto it = dead_times_.find(teamId);
  return it == dead_times_.end() ? 0 : it->second;
}

// Counts only for teams that already have an entry; the result is true either way.
bool State::addDeadTimes(int teamId) {
  auto it = dead_times_.find(teamId);
  if (it != dead_times_.end()) ++it->second;
  return true;
}

// A team's kills are read as the other team's deaths, so no separate counter is kept.
int State::getKillTimes(int teamId) { return getDeadTimes(getOtherTeamId(teamId)); }

int State::getLeftReviveTimes(int teamId) const {
  auto it = left_revive_times_.find(teamId);
  return it == left_revive_times_.end() ? 0 : it->second;
}

// False means the team has no entry, not that its count has run out.
bool State::useLeftReviveTimes(int teamId) {
  auto it = left_revive_times_.find(teamId);
  if (it == left_revive_times_.end()) return false;
  --it->second;
  revive_counts_changed_ = true;
  return true;
}

int State::getScoreByTeamId(int teamId) const {
  auto it = scores_.find(teamId);
  return it == scores_.end() ? 0 : it->second;
}

namespace {

// Ascending team order; a later equal value makes the answer 0 (a tie), a
// later better value takes over.
template <class Table, class Better>
int pickTeam(const Table& table, Better better) {
  int team = 0;
  int best = 0;
  // The first entry is taken unconditionally: compared with the initial 0, a smallest-value search
  // would pass over every positive count.
  bool first = true;
  for (const auto& entry : table) {
    if (first) {
      team = entry.first;
      best = entry.second;
      first = false;
    } else if (better(entry.second, best)) {
      team = entry.first;
      best = entry.second;
    } else if (entry.second == best) {
      // `best` is kept on a tie so that a later team can still beat it: looking for the fewest,
      // counts 2, 2, 1 for teams 1 to 3 give team 3, while 2, 2, 5 give 0.
      team = 0;
    }
  }
  return team;
}

}  // namespace

int State::getDeadMinTimesTeam() const {
  return pickTeam(dead_times_, [](int a, int b) { return a < b; });
}

int State::getScoreMaxTeam() const {
  return pickTeam(scores_, [](int a, int b) { return a > b; });
}

}  // namespace zelkbattle
