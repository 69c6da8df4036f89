// Public: the delayed summons, entities that wait a number of milliseconds
// and then summon npcs (`SummonSettlement`, entity kind 6) or copies of a
// unit (`SummonCloneSettlement`, kind 7). A skill or projectile whose summon
// argument has a delay files one (battle/world/skill.h, `Skill::summonGroup`).
//
// They live in the world state like every entity: copied into each new
// State with their remaining delay, so a rewind re-creates and re-counts
// them and they settle in the same step in every mode. Taken from and
// returned to the object factory's pools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/config/config_projectile.h"
#include "battle/framework/entity.h"
#include "battle/framework/fields.h"
#include "battle/support/step_allocator.h"

namespace zelkbattle {

class State;

// Their plain values (see battle/framework/fields.h), after the entity's.
#define ZELK_SUMMON_SETTLEMENT_FIELDS(X) \
  X(int32_t, delay_, 0)                  \
  X(StepVector<int>, npcIds_, )          \
  X(int32_t, position_, 0)               \
  X(int32_t, initialFace_, 0)            \
  X(int32_t, summonTeamId_, 0)           \
  X(int32_t, summonerId_, 0)             \
  X(SummonArg, arg_, )
struct SummonSettlementFields {
  ZELK_FIELDS(ZELK_SUMMON_SETTLEMENT_FIELDS)
};

#define ZELK_SUMMON_CLONE_SETTLEMENT_FIELDS(X) \
  X(int32_t, sourceId_, 0)                     \
  X(int32_t, delay_, 0)                        \
  X(int32_t, position_, 0)                     \
  X(int32_t, initialFace_, 0)                  \
  X(int32_t, summonerId_, 0)                   \
  X(int32_t, liveTime_, 0)                     \
  X(int32_t, count_, 0)                        \
  X(std::string, script_, )
struct SummonCloneSettlementFields {
  ZELK_FIELDS(ZELK_SUMMON_CLONE_SETTLEMENT_FIELDS)
};

class SummonSettlement : public Entity, private SummonSettlementFields {
 public:
  SummonSettlement(State* state, std::vector<int> npcIds, int delayMs, int position, int initialFace,
                   int teamId, int summonerId, const SummonArg& arg);
  // The copy of `source` for the State `next`.
  SummonSettlement(State* next, const SummonSettlement& source);
  ~SummonSettlement() override = default;
  void recordFields(FieldRecorder& r) const override;
  void release() final;
  // Counts the delay down; once it is used up, settles and asks to be removed.
  void update(int now, int dt, State* prev) override;
  Entity* clone(State* next) final;
  ZELK_REWRITTEN_AS_TABLE(SummonSettlement, SummonSettlementFields)
  // Summons every npc id in order through the battle driver, with the
  // argument's live time and each id's initialise script. Nothing without a
  // State or driver.
  void settle();
  int delay() const { return delay_; }
  const StepVector<int>& npcIds() const { return npcIds_; }
  int position() const { return position_; }
  int initialFace() const { return initialFace_; }
  int summonTeamId() const { return summonTeamId_; }
  int summonerId() const { return summonerId_; }
  const SummonArg& summonArg() const { return arg_; }
};

class SummonCloneSettlement : public Entity, private SummonCloneSettlementFields {
 public:
  SummonCloneSettlement(State* state, int sourceUnitId, int delayMs, int position, int initialFace,
                        int summonerId, int liveTime, int count, std::string name);
  // The copy of `source` for the State `next`.
  SummonCloneSettlement(State* next, const SummonCloneSettlement& source);
  ~SummonCloneSettlement() override = default;
  void recordFields(FieldRecorder& r) const override;
  void release() final;
  void update(int now, int dt, State* prev) override;
  Entity* clone(State* next) final;
  ZELK_REWRITTEN_AS_TABLE(SummonCloneSettlement, SummonCloneSettlementFields)
  // `count` copies of the source unit through the battle driver; nothing for
  // a count below 1 or without a State or driver.
  void settle();
  int delay() const { return delay_; }
  int sourceId() const { return sourceId_; }
  int position() const { return position_; }
  int initialFace() const { return initialFace_; }
  int summonerId() const { return summonerId_; }
  int liveTime() const { return liveTime_; }
  int count() const { return count_; }
  const std::string& script() const { return script_; }
};

// Every data member of the summon settlements: the entity and the table.
struct SummonSettlementShape : Entity, SummonSettlementFields {};
ZELK_ASSERT_SHAPE(SummonSettlement, SummonSettlementShape);
struct SummonCloneSettlementShape : Entity, SummonCloneSettlementFields {};
ZELK_ASSERT_SHAPE(SummonCloneSettlement, SummonCloneSettlementShape);

}  // namespace zelkbattle
