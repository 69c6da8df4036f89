// Public: settlements, entities that wait a number of milliseconds and then
// apply a damage request, summon units or summon copies of a unit. They
// live in the world state, so a rewind re-creates and re-counts them.
//
// The two summon kinds live in battle/summon_settlement.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/config_projectile.h"
#include "battle/deal_damage.h"
#include "battle/entity.h"
#include "battle/fields.h"
#include "battle/step_allocator.h"

namespace zelkbattle {

class State;

// The settlements' plain values (see battle/fields.h), after the entity's.
#define ZELK_SETTLEMENT_FIELDS(X) \
  X(DealDamageInfo, request_, )   \
  X(int32_t, delay_, 0)
struct SettlementFields {
  ZELK_FIELDS(ZELK_SETTLEMENT_FIELDS)
};

class Settlement : public Entity, private SettlementFields {
 public:
  Settlement(State* state, DealDamageInfo& info, int delayMs);
  // The copy of `source` for the State `next`.
  Settlement(State* next, const Settlement& source);
  ~Settlement() override = default;
  void recordFields(FieldRecorder& r) const override;
  void release() override;
  void update(int now, int dt, State* prev) override;
  Entity* clone(State* next) override;
  void settle() {}
  int delay() const { return delay_; }
  int casterId() const { return request_.caster.id; }
  int targetId() const { return request_.target.id; }
  SkillConfig* skillCfg() const { return request_.skillCfg; }

};

}  // namespace zelkbattle
