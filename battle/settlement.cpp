#include "battle/settlement.h"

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

template <class T>
T* finishCopy(T* copy, Entity* source) {
  copy->setId(source->getId());
  copy->setProps(*source->props());
  copy->cloneBase(source);
  return copy;
}

}  // namespace

Settlement::Settlement(State* state, DealDamageInfo& info, int delayMs)
    : Entity(state, 0), request_(info), delay_(delayMs) {
  setKind(EntityKind_Settlement);
}

void Settlement::release() { CObjFactory::Instance()->ReleaseSettlement(this); }

void Settlement::update(int, int dt, State*) { countDown(this, delay_, dt); }

Entity* Settlement::clone(State* next) {
  return finishCopy(CObjFactory::Instance()->CreateSettlement(next, request_, delay_), this);
}

SummonSettlement::SummonSettlement(State* state, std::vector<int> npcIds, int delayMs, int position,
                                   int initialFace, int teamId, int summonerId, const SummonArg& arg)
    : Entity(state, 0),
      delay_(delayMs),
      npcIds_(std::move(npcIds)),
      position_(position),
      initialFace_(initialFace),
      summonTeamId_(teamId),
      summonerId_(summonerId),
      arg_(arg) {
  setKind(EntityKind_SummonSettlement);
}

void SummonSettlement::release() { CObjFactory::Instance()->ReleaseSummonSettlement(this); }

void SummonSettlement::update(int, int dt, State*) { countDown(this, delay_, dt); }

Entity* SummonSettlement::clone(State* next) {
  return finishCopy(CObjFactory::Instance()->CreateSummonSettlement(next, npcIds_, delay_, position_, initialFace_,
                                                                     summonTeamId_, summonerId_, arg_),
                    this);
}

SummonCloneSettlement::SummonCloneSettlement(State* state, int sourceUnitId, int delayMs, int position,
                                             int initialFace, int summonerId, int liveTime, int count,
                                             std::string name)
    : Entity(state, 0),
      sourceId_(sourceUnitId),
      delay_(delayMs),
      position_(position),
      initialFace_(initialFace),
      summonerId_(summonerId),
      liveTime_(liveTime),
      count_(count),
      script_(std::move(name)) {
  setKind(EntityKind_SummonCloneSettlement);
}

void SummonCloneSettlement::release() { CObjFactory::Instance()->ReleaseSummonCloneSettlement(this); }

void SummonCloneSettlement::update(int, int dt, State*) { countDown(this, delay_, dt); }

Entity* SummonCloneSettlement::clone(State* next) {
  return finishCopy(CObjFactory::Instance()->CreateSummonCloneSettlement(next, sourceId_, delay_, position_,
                                                                          initialFace_, summonerId_, liveTime_,
                                                                          count_, script_),
                    this);
}

}  // namespace zelkbattle
