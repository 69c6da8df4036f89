// Public: settlements, entities that wait a number of milliseconds and then
// apply a damage request, summon units or summon copies of a unit. They
// live in the world state, so a rewind re-creates and re-counts them.
//
// `Settlement` (kind 3) is also the base of the countdown: it counts its
// delay down by each step's length and, once the delay is no longer above
// 0, runs the virtual `settle()` once and leaves the State. Its own settle
// hands the request to the State's damage processing, which resolves the
// victims, positions and damage at that moment; the caster's attributes
// come from the request's snapshot, so a caster gone meanwhile still deals
// its blow. The two summon kinds live in battle/world/summon_settlement.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/config/config_projectile.h"
#include "battle/framework/entity.h"
#include "battle/framework/fields.h"
#include "battle/support/step_allocator.h"
#include "battle/world/deal_damage.h"

namespace zelkbattle {

// What every kind of settlement shares (the summon kinds too).
namespace settlement_rules {

// The countdown: settle once, in the update that uses the delay up (a delay
// of 51 settles in the second 50 ms update, as 100 does), then leave.
template <class T>
void countDown(T* s, int32_t& delay, int dt) {
  delay -= dt;
  if (delay > 0) return;
  s->settle();
  s->setShouldRemove(true);
}

template <class T, class Fields>
void record(const T& s, const Fields& fields, const char* name, FieldRecorder& r) {
  s.Entity::recordFields(r);
  r.object(std::string(name) + " " + std::to_string(s.getId()));
  r.table(fields);
}

}  // namespace settlement_rules

class State;

// The settlements' plain values (see battle/framework/fields.h), after the entity's.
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
  void release() final;
  // The countdown; settles in the update that brings the delay to 0 or below.
  void update(int now, int dt, State* prev) override;
  Entity* clone(State* next) final;
  ZELK_REWRITTEN_AS_TABLE(Settlement, SettlementFields)
  // What the settlement does once its delay is over: here, the request's
  // blow on the State it lives in.
  virtual void settle();
  int delay() const { return delay_; }
  int casterId() const { return request_.caster.id; }
  int targetId() const { return request_.target.id; }
  SkillConfig* skillCfg() const { return request_.skillCfg; }
  const DealDamageInfo& request() const { return request_; }
};

// Every data member of a Settlement: the entity and the table.
struct SettlementShape : Entity, SettlementFields {};
ZELK_ASSERT_SHAPE(Settlement, SettlementShape);

}  // namespace zelkbattle
