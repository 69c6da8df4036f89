// Public: `WaveBook`, the wave and refresh-battle bookkeeping of one world
// state, and the operations that spawn the waves.
//
// A book is a plain value: a State holds one and copies it into the State of
// the next step, so spawn counts and spawn times roll back with the world.
// The operations take the State they act on; the wave tables themselves are
// the driver record's (`State::record()`), which rolls back too, and every
// unit is spawned through `BattleSpawner` on that State's generator.
#pragma once

#include <cstdint>
#include <string>

#include "battle/framework/fields.h"
#include "battle/support/step_allocator.h"

namespace battle2 {
class RefreshBattle;
}

namespace zelkbattle {

class State;

using WaveIntMap = StepMap<int, int>;

// The book's values, copied whole into the next State (see
// battle/framework/fields.h).
#define ZELK_WAVE_BOOK_FIELDS(X)                                            \
  X(WaveIntMap, lastSpawnTime_, )         /* wave index -> ms */            \
  X(WaveIntMap, spawnCounts_, )           /* wave index -> spawns */        \
  X(WaveIntMap, lastRefreshBattleTime_, ) /* refresh battle index -> ms */  \
  X(int32_t, refreshBattleIndex_, 0)      /* refresh battles started */

struct WaveBookFields {
  ZELK_FIELDS(ZELK_WAVE_BOOK_FIELDS)
};

class WaveBook : private WaveBookFields {
 public:
  // ---- tables (a missing entry reads 0) ----
  int getRefreshNpcTimes(int i) const { return get(spawnCounts_, i); }
  void addRefreshNpcTimes(int i) { ++spawnCounts_[i]; }
  int getLastRefreshNpcTime(int i) const { return get(lastSpawnTime_, i); }
  void setLastRefreshNpcTime(int i, int t) { lastSpawnTime_[i] = t; }
  int getLastRefreshBattleTime(int i) const { return get(lastRefreshBattleTime_, i); }
  void setLastRefreshBattleTime(int i, int t) { lastRefreshBattleTime_[i] = t; }
  int getCurrentRefreshBattleIndex() const { return refreshBattleIndex_; }

  // ---- refresh battles ----
  // The description's refresh battle at the index; null past the last.
  const battle2::RefreshBattle* getCurrentRefreshBattle(const State& s) const;
  bool hasWaitRefreshBattle(const State& s) const;
  // Team 1 (the players) never waits for reinforcements.
  bool hasNextRefreshBattle(const State& s, int teamId) const;
  bool checkRefreshBattleCondition(State& s) const;
  // Starts the next refresh battle when its condition holds: its waves,
  // formations and units replace the current ones. Every step, first.
  void refreshNextBattle(State& s);

  // ---- waves ----
  bool hasWaitRefreshNpcs(const State& s) const;
  bool hasNextRefreshNpcs(const State& s, int teamId) const;
  bool checkRefreshNpcCondition(State& s, int waveIndex, const std::string& cond) const;
  // Spawns every wave whose condition holds, all conditions being evaluated
  // before the first spawn. Every step, after refreshNextBattle.
  void refreshNextNpc(State& s);

  bool operator==(const WaveBook& o) const {
    return lastSpawnTime_ == o.lastSpawnTime_ && spawnCounts_ == o.spawnCounts_ &&
           lastRefreshBattleTime_ == o.lastRefreshBattleTime_ &&
           refreshBattleIndex_ == o.refreshBattleIndex_;
  }

 private:
  static int get(const StepMap<int, int>& m, int k) {
    auto it = m.find(k);
    return it == m.end() ? 0 : it->second;
  }

 public:
  using WaveBookFields::forEachField;
};

// Summon counts of the living units.
bool hasSummons(State& s, int unitId);
int GetPalSummonNum(State& s, int teamId);

}  // namespace zelkbattle
