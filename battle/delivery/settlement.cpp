/*
 * Keeps a copy of a damage request while update counts its delay down, and on settling sends it
 * through processDamage against the units as they stand at that moment.
 */
#include "battle/world/settlement.h"

#include <string>

#include "battle/world/damage.h"
#include "battle/world/obj_factory.h"

namespace zelkbattle {

namespace {

using settlement_rules::countDown;
using settlement_rules::record;

}  // namespace

Settlement::Settlement(State* state, DealDamageInfo& info, int delayMs)
    : Entity(state, 0) {
  request_ = info;
  delay_ = delayMs;
  setKind(EntityKind_Settlement);
}

void Settlement::release() { CObjFactory::Instance()->ReleaseSettlement(this); }

void Settlement::update(int, int dt, State*) { countDown(this, delay_, dt); }

void Settlement::settle() {
  State* s = ctx();
  if (s == nullptr) return;
  // The delay must be 0 here: a positive one would put the request into yet another Settlement
  // instead of dealing it.
  processDamage(*s, request_, 0, nullptr);
}

Settlement::Settlement(State* next, const Settlement& source) : Entity(next, source), SettlementFields(source) {}

Entity* Settlement::clone(State* next) { return CObjFactory::Instance()->CreateSettlement(next, *this); }

void Settlement::recordFields(FieldRecorder& r) const {
  record(*this, static_cast<const SettlementFields&>(*this), "Settlement", r);
}

}  // namespace zelkbattle
