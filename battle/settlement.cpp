#include "battle/settlement.h"

#include <string>

#include "battle/damage.h"
#include "battle/obj_factory.h"

namespace zelkbattle {

namespace {

// The countdown all settlements share: fire once when the delay runs out.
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

SummonSettlement::SummonSettlement(State* state, std::vector<int> npcIds, int delayMs, int position,
                                   int initialFace, int teamId, int summonerId, const SummonArg& arg)
    : Entity(state, 0) {
  delay_ = delayMs;
  npcIds_.assign(npcIds.begin(), npcIds.end());
  position_ = position;
  initialFace_ = initialFace;
  summonTeamId_ = teamId;
  summonerId_ = summonerId;
  arg_ = arg;
  setKind(EntityKind_SummonSettlement);
}

void SummonSettlement::release() { CObjFactory::Instance()->ReleaseSummonSettlement(this); }

void SummonSettlement::update(int, int dt, State*) { countDown(this, delay_, dt); }

SummonSettlement::SummonSettlement(State* next, const SummonSettlement& source) : Entity(next, source), SummonSettlementFields(source) {}

Entity* SummonSettlement::clone(State* next) { return CObjFactory::Instance()->CreateSummonSettlement(next, *this); }

void SummonSettlement::recordFields(FieldRecorder& r) const {
  record(*this, static_cast<const SummonSettlementFields&>(*this), "SummonSettlement", r);
}

SummonCloneSettlement::SummonCloneSettlement(State* state, int sourceUnitId, int delayMs, int position,
                                             int initialFace, int summonerId, int liveTime, int count,
                                             std::string name)
    : Entity(state, 0) {
  sourceId_ = sourceUnitId;
  delay_ = delayMs;
  position_ = position;
  initialFace_ = initialFace;
  summonerId_ = summonerId;
  liveTime_ = liveTime;
  count_ = count;
  script_ = std::move(name);
  setKind(EntityKind_SummonCloneSettlement);
}

void SummonCloneSettlement::release() { CObjFactory::Instance()->ReleaseSummonCloneSettlement(this); }

void SummonCloneSettlement::update(int, int dt, State*) { countDown(this, delay_, dt); }

SummonCloneSettlement::SummonCloneSettlement(State* next, const SummonCloneSettlement& source) : Entity(next, source), SummonCloneSettlementFields(source) {}

Entity* SummonCloneSettlement::clone(State* next) { return CObjFactory::Instance()->CreateSummonCloneSettlement(next, *this); }

void SummonCloneSettlement::recordFields(FieldRecorder& r) const {
  record(*this, static_cast<const SummonCloneSettlementFields&>(*this), "SummonCloneSettlement", r);
}

}  // namespace zelkbattle
