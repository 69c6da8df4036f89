// Public: the battle's statistics records.
//
// `UnitStat` lives inside its unit and `BattleTargetStat` inside its world
// state: both are copied with them into every following step and roll back
// with them. `BattleStat` belongs to the driver and is written once, when
// the battle finishes.
#pragma once

#include <cstdint>
#include <type_traits>
#include <map>
#include <utility>
#include <vector>

#include "battle/framework/fields.h"
#include "battle/support/step_allocator.h"
#include "proto/battle2.pb.h"

namespace zelkbattle {

class Unit;

// Recent-kill and recent-attacker windows, inclusive.
constexpr int32_t kStatWindowMs = 5000;
// Kill streak entries kept per unit.
constexpr size_t kMaxContinuousKills = 10;

class UnitStat {
 public:
  // total damage * (player kills + 12) + total heal * 2 * (revives + 5);
  // the factors in 32 bits, the products in 64.
  int64_t getMvpValue() const;

  void addContinuousKill(int victimId, int time);
  // Victim ids of the current streak, newest first: each kill at most 5,000
  // ms before the one taken after it, the newest at most 5,000 ms before now.
  std::vector<int> getContinuousKill(int now) const;
  void addBeatenPlayer(int attackerId, int time);
  // Attackers whose latest hit is at most 5,000 ms before now, ascending.
  std::vector<int> getBeatenPlayers(int now) const;

  int64_t getTotalDamage() const { return totalDamage_; }
  int64_t getTotalHeal() const { return totalHeal_; }
  int getReviveTimes() const { return reviveTimes_; }
  int getKillTimes() const { return killTimes_; }
  int getKillPlayerTimes() const { return killPlayerTimes_; }
  int getDeadTimes() const { return deadTimes_; }
  int getAssists() const { return assists_; }
  int getAccumulatedKillPlayerTimes() const { return accumulatedKillPlayerTimes_; }
  const StepVector<std::pair<int32_t, int32_t>>& continuousKills() const { return continuousKills_; }
  const StepMap<int32_t, int32_t>& beatenPlayers() const { return beatenPlayers_; }

  // The adders and clearers return the record so script calls can chain.
  UnitStat& addTotalDamage(int64_t n) { totalDamage_ += n; return *this; }
  UnitStat& addTotalHeal(int64_t n) { totalHeal_ += n; return *this; }
  UnitStat& addAssists(int n) { assists_ += n; return *this; }
  UnitStat& addReviveTimes() { ++reviveTimes_; return *this; }
  UnitStat& addKillTimes() { ++killTimes_; return *this; }
  UnitStat& addKillPlayerTimes() { ++killPlayerTimes_; return *this; }
  UnitStat& addDeadTimes() { ++deadTimes_; return *this; }
  UnitStat& addAccumulatedKillPlayerTimes() { ++accumulatedKillPlayerTimes_; return *this; }
  UnitStat& clearAccumulatedKillPlayerTimes() { accumulatedKillPlayerTimes_ = 0; return *this; }
  UnitStat& clearContinuousKill() { continuousKills_.clear(); return *this; }
  UnitStat& clearBeatenPlayers() { beatenPlayers_.clear(); return *this; }

  // Every member, for the full-state digest and dump of the unit.
  template <class F>
  void forEachField(F&& f) const {
    const_cast<UnitStat*>(this)->forEachField(
        [&f](const char* name, auto& v) { f(name, static_cast<const std::remove_reference_t<decltype(v)>&>(v)); });
  }
  template <class F>
  void forEachField(F&& f) {
    f("totalDamage", totalDamage_), f("totalHeal", totalHeal_), f("reviveTimes", reviveTimes_);
    f("killTimes", killTimes_), f("killPlayerTimes", killPlayerTimes_), f("deadTimes", deadTimes_);
    f("assists", assists_), f("accumulatedKillPlayerTimes", accumulatedKillPlayerTimes_);
    f("continuousKills", continuousKills_), f("beatenPlayers", beatenPlayers_);
  }

 private:
  int64_t totalDamage_ = 0;
  int64_t totalHeal_ = 0;
  int32_t reviveTimes_ = 0;
  int32_t killTimes_ = 0;
  int32_t killPlayerTimes_ = 0;
  int32_t deadTimes_ = 0;
  int32_t assists_ = 0;
  int32_t accumulatedKillPlayerTimes_ = 0;
  // Copied with the unit at every step: recycled memory, and nothing taken
  // while empty.
  StepVector<std::pair<int32_t, int32_t>> continuousKills_;  // (victim id, time), oldest first
  StepMap<int32_t, int32_t> beatenPlayers_;                  // attacker id -> latest hit time
};

// One dead unit, as the end conditions and the driver's kill list see it.
using UnitGroups = std::vector<int32_t>;

#define ZELK_KILLED_UNIT_FIELDS(X)                                                 \
  X(int32_t, kind, 0)   /* battle2::EUnitKind of the description record */        \
  X(int32_t, teamId, 0) /* the entity's battle team */                            \
  X(int32_t, npcId, 0)                                                             \
  X(int32_t, uid, 0) /* low 32 bits of the player summary's uid; 0 without one */ \
  X(UnitGroups, groups, )

struct KilledUnit {
  ZELK_FIELDS(ZELK_KILLED_UNIT_FIELDS)
};

using DeadUnitsOfTeam = std::map<int32_t, KilledUnit>;
using DeadUnitsByTeam = std::map<int32_t, DeadUnitsOfTeam>;

#define ZELK_BATTLE_TARGET_STAT_FIELDS(X) X(DeadUnitsByTeam, dead_, )

struct BattleTargetStatFields {
  ZELK_FIELDS(ZELK_BATTLE_TARGET_STAT_FIELDS)
};

// The dead units of one world state, by team and unit id.
class BattleTargetStat : private BattleTargetStatFields {
 public:
  // Records a unit at its first death only; null is ignored.
  void addDeadEvent(Unit* unit);
  // The same, for a record already built (the unit's part is the rules').
  void addDeadRecord(int unitId, const KilledUnit& record);
  bool isDeadUnitByNpcId(int npcId) const;
  int getDeadCountByTeamId(int teamId) const;
  int getDeadCountByTeamIdGroupId(int teamId, int groupId) const;

  const DeadUnitsByTeam& deadUnits() const { return dead_; }
  using BattleTargetStatFields::forEachField;
};

// The end-of-battle statistics. The generated StatInfo class is final, so
// the record is held rather than derived from; info() is the wire message.
class BattleStat {
 public:
  void setEndTime(int ms) { info_.set_battletime(ms); }
  // Appends one record filled from the unit; a null unit leaves it default.
  void addEndUnit(Unit* unit);

  battle2::StatInfo& info() { return info_; }
  const battle2::StatInfo& info() const { return info_; }

 private:
  battle2::StatInfo info_;
};

// Fill a StatUnit from a live unit or from a description record; nothing
// when either pointer is null.
void Unit2StatUnit(Unit* unit, battle2::StatUnit* out);
void PBUnit2StatUnit(const battle2::Unit* unit, battle2::StatUnit* out);

}  // namespace zelkbattle
