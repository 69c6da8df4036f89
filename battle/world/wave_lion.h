// Public: `LionBook`, the lion-mode monster bookkeeping of one world state
// (the boss call and its countdown, the kill records, the summon counts) and
// the operations that summon monsters by weighted draws.
//
// A plain value that a State holds and copies into the next step, so every
// summon rolls back with the world; all draws are taken on that State's
// generator, one per pick, in the order given here. The lion configuration
// (scenes, special monsters) is read from the store and never changes.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/framework/fields.h"
#include "battle/support/step_allocator.h"
#include "battle/world/wave_rules.h"

namespace zelkbattle {

class Entity;
class State;

using LionCallCounts = StepMap<uint32_t, uint32_t>;

// The book's values, copied whole into the next State (see
// battle/framework/fields.h).
#define ZELK_LION_BOOK_FIELDS(X)           \
  X(bool, specialFollowUpDone_, false)     \
  X(bool, bossCalled_, false)              \
  X(uint32_t, pendingBoss_, 0)             \
  X(uint32_t, bossCountdown_, 0)           \
  X(KillRecord, recentKills_, )            \
  X(KillRecord, killList_, )               \
  X(LionCallCounts, callCounts_, )

struct LionBookFields {
  ZELK_FIELDS(ZELK_LION_BOOK_FIELDS)
};

class LionBook : private LionBookFields {
 public:
  static constexpr uint32_t kBossDelayMs = 3000;

  void addMonster(State& s, uint32_t npcId);
  void addMonCallCount(uint32_t npcId) { ++callCounts_[npcId]; }
  // The common monsters called so far reach `limit`.
  bool summonMonsterIsFull(const State& s, uint32_t limit) const;
  void addCommMonster(State& s);
  void addBossMonster(State& s);
  // The driver's periodic spawn: a common monster, or the boss once the
  // common ones are full; nothing after the boss was called.
  void addRandMonster(State& s, uint32_t limit);
  void addSupperMonster(State& s, uint32_t npcId);
  void addNContinuedKillMonster(State& s, uint32_t npcId);
  void NContinueKillProcess(State& s, uint32_t npcId);
  // A unit's death (the killer may be any entity).
  void onKill(State& s, Entity* killer, Entity* victim);
  // Counts the pending boss down; summons it when due. Every lion step.
  void UpdateDelaySummon(State& s, int dt);

  bool bossCalled() const { return bossCalled_; }
  bool isThreeKilled(const State& s, uint32_t npcId) const;
  // Newest first.
  std::vector<int> getKillList() const;
  bool hasMonster(const State& s) const;
  uint32_t pendingBossNpcId() const { return pendingBoss_; }
  uint32_t bossCountdown() const { return bossCountdown_; }
  bool specialFollowUpDone() const { return specialFollowUpDone_; }
  const KillRecord& recentKills() const { return recentKills_; }
  uint32_t callCount(uint32_t npcId) const {
    auto it = callCounts_.find(npcId);
    return it == callCounts_.end() ? 0 : it->second;
  }

 private:
  void summon(State& s, uint32_t npcId) {
    addMonster(s, npcId);
    addMonCallCount(npcId);
  }

 public:
  using LionBookFields::forEachField;
};

}  // namespace zelkbattle
