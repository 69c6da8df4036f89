/*
 * Holds delayed damage requests as entities of a battle State and counts them down as time passes.
 * Each update goes through the shared countdown, which triggers the settling and flags the entity
 * for removal. Copies and releases both go through CObjFactory.
 */
#include "battle/settlement.h"

#include <string>

#include "battle/damage.h"
#include "battle/obj_factory.h"

namespace zelkbattle {

namespace {

// The countdown all settlements share: fire once when the delay runs out.
template <class T>
void countDown(T* s, int32_t& delay, int dt) {
  // A delay of 100 with steps of 33 goes 67, 34, 1, -32 and fires on the fourth update; the
  // overshoot of 32 is dropped.
  delay -= dt;
  if (delay > 0) return;
  s->settle();
  s->setShouldRemove(true);
}

template <class T, class Fields>
void record(const T& s, const Fields& fields, const char* name, FieldRecorder& r) {
  // Qualified so that the base version runs; a plain virtual call would come back here and
  // recurse.
  s.Entity::recordFields(r);
  r.object(std::string(name) + " " + std::to_string(s.getId()));
  r.table(fields);
}

}  // namespace

Settlement::Settlement(State* state, DealDamageInfo& info, int delayMs)
    : Entity(state, 0) {
  request_ = info;
  delay_ = delayMs;
  setKind(EntityKind_Settlement);
}

Settlement::Settlement(State* state, EntityKind kind, int delayMs) : Entity(state, 0) {
  delay_ = delayMs;
  setKind(kind);
}

void Settlement::release() { CObjFactory::Instance()->ReleaseSettlement(this); }

void Settlement::update(int, int dt, State*) { countDown(this, delay_, dt); }

void Settlement::settle() {
  State* s = ctx();
  if (s == nullptr) return;
  processDamage(*s, request_, 0, nullptr);
}

Settlement::Settlement(State* next, const Settlement& source) : Entity(next, source), SettlementFields(source) {}

Entity* Settlement::clone(State* next) { return CObjFactory::Instance()->CreateSettlement(next, *this); }

void Settlement::recordFields(FieldRecorder& r) const {
  record(*this, static_cast<const SettlementFields&>(*this), "Settlement", r);
}

}  // namespace zelkbattle
