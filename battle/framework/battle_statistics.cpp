/*
 * Keeps a unit's totals, kill streak and recent attackers, plus a register of dead units by team,
 * and copies description records into statistics messages. The add methods store entries with
 * their battle time, and the window is applied only when a list is read, so stale entries may
 * remain stored.
 */
#include "battle/framework/battle_statistics.h"

#include <algorithm>

namespace zelkbattle {

namespace {

// Differences of battle times in 64 bits, so no pair of times can overflow.
bool withinWindow(int32_t reference, int32_t time) {
  // A time later than the reference gives a negative difference and passes too.
  return static_cast<int64_t>(reference) - static_cast<int64_t>(time) <= kStatWindowMs;
}

}  // namespace

int64_t UnitStat::getMvpValue() const {
  // The factors are 32-bit in the server's formula; wrap them the same way.
  const int32_t f1 = static_cast<int32_t>(static_cast<uint32_t>(killPlayerTimes_) + 12u);
  const int32_t f2 = static_cast<int32_t>(2u * (static_cast<uint32_t>(reviveTimes_) + 5u));
  // Unsigned products and sum wrap on overflow, where signed ones would be undefined. With 1000
  // damage, 3 player kills, 200 healing and 1 revive: 1000 * 15 + 200 * 12 = 17400.
  const uint64_t score = static_cast<uint64_t>(totalDamage_) * static_cast<uint64_t>(static_cast<int64_t>(f1)) +
                         static_cast<uint64_t>(totalHeal_) * static_cast<uint64_t>(static_cast<int64_t>(f2));
  return static_cast<int64_t>(score);
}

void UnitStat::addContinuousKill(int victimId, int time) {
  continuousKills_.emplace_back(victimId, time);
  // The oldest entry goes first, so a streak never reports more than ten victims.
  if (continuousKills_.size() > kMaxContinuousKills) continuousKills_.erase(continuousKills_.begin());
}

std::vector<int> UnitStat::getContinuousKill(int now) const {
  std::vector<int> streak;
  int32_t reference = now;
  for (auto it = continuousKills_.rbegin(); it != continuousKills_.rend(); ++it) {
    if (!withinWindow(reference, it->second)) break;
    streak.push_back(it->first);
    // The window slides from kill to kill: with kills at 1000, 5000 and 9000 and now at 12000, all
    // three count, although the first is 11000 ms old.
    reference = it->second;
  }
  return streak;
}

void UnitStat::addBeatenPlayer(int attackerId, int time) { beatenPlayers_[attackerId] = time; }

std::vector<int> UnitStat::getBeatenPlayers(int now) const {
  std::vector<int> ids;
  for (const auto& entry : beatenPlayers_) {
    if (withinWindow(now, entry.second)) ids.push_back(entry.first);
  }
  return ids;
}

void BattleTargetStat::addDeadRecord(int unitId, const KilledUnit& record) {
  std::map<int32_t, KilledUnit>& team = dead_[record.teamId];
  // emplace leaves an existing key untouched.
  team.emplace(unitId, record);  // the first death stays recorded
}

bool BattleTargetStat::isDeadUnitByNpcId(int npcId) const {
  for (const auto& team : dead_) {
    for (const auto& unit : team.second) {
      if (unit.second.npcId == npcId) return true;
    }
  }
  return false;
}

int BattleTargetStat::getDeadCountByTeamId(int teamId) const {
  auto it = dead_.find(teamId);
  return it == dead_.end() ? 0 : static_cast<int>(it->second.size());
}

int BattleTargetStat::getDeadCountByTeamIdGroupId(int teamId, int groupId) const {
  auto it = dead_.find(teamId);
  if (it == dead_.end()) return 0;
  int count = 0;
  for (const auto& unit : it->second) {
    const std::vector<int32_t>& groups = unit.second.groups;
    if (std::find(groups.begin(), groups.end(), groupId) != groups.end()) ++count;
  }
  return count;
}

void PBUnit2StatUnit(const battle2::Unit* unit, battle2::StatUnit* out) {
  if (unit == nullptr || out == nullptr) return;
  out->set_kind(unit->kind());
  out->set_npckind(unit->npckind());
  // An absent sub-message yields 0, so reused output keeps no earlier value.
  out->set_uid(unit->has_userbaseinfo() ? unit->userbaseinfo().uid() : 0);
  out->set_npcid(unit->npcid());
  out->set_teamid(unit->teamid());
  out->set_hp(unit->has_prop() ? unit->prop().hp() : 0);
}

}  // namespace zelkbattle
