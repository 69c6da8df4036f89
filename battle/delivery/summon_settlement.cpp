/*
 * Holds back summons for a set delay and then has the BattleCore behind the State carry them out.
 * One entity summons units from a list of ids, the other makes a number of clones of a single
 * unit. Both store their arguments at creation, count down in update and act in settle, so
 * whatever they need later has to be in their own fields.
 */
#include "battle/world/summon_settlement.h"

#include <string>

#include "battle/world/battle_core.h"
#include "battle/world/obj_factory.h"
#include "battle/world/state.h"

namespace zelkbattle {

namespace {

using settlement_rules::countDown;
using settlement_rules::record;

// Null both for a missing State and for a State without an owner, so settle needs a single test
// for the two.
BattleCore* coreOf(State* s) { return s != nullptr ? s->owner() : nullptr; }

}  // namespace

// ---- SummonSettlement ----

SummonSettlement::SummonSettlement(State* state, std::vector<int> npcIds, int delayMs, int position,
                                   int initialFace, int teamId, int summonerId, const SummonArg& arg)
    : Entity(state, 0) {
  // The entity itself belongs to team 0; the team of the coming units is kept apart in
  // summonTeamId_.
  delay_ = delayMs;
  npcIds_.assign(npcIds.begin(), npcIds.end());
  position_ = position;
  initialFace_ = initialFace;
  summonTeamId_ = teamId;
  summonerId_ = summonerId;
  arg_ = arg;
  setKind(EntityKind_SummonSettlement);
}

SummonSettlement::SummonSettlement(State* next, const SummonSettlement& source)
    : Entity(next, source), SummonSettlementFields(source) {}

void SummonSettlement::release() { CObjFactory::Instance()->ReleaseSummonSettlement(this); }

void SummonSettlement::update(int, int dt, State*) { countDown(this, delay_, dt); }

Entity* SummonSettlement::clone(State* next) { return CObjFactory::Instance()->CreateSummonSettlement(next, *this); }

void SummonSettlement::settle() {
  State* s = ctx();
  BattleCore* core = coreOf(s);
  if (core == nullptr) return;
  // All units of the list appear at the same position with the same face and live time, but the
  // initialize script is looked up by id. An empty list summons nothing.
  for (int npcId : npcIds_) {
    core->summonUnitById(s, npcId, position_, initialFace_, summonTeamId_, summonerId_, arg_.liveTime,
                         arg_.getSummonInitializeScript(npcId));
  }
}

void SummonSettlement::recordFields(FieldRecorder& r) const {
  record(*this, static_cast<const SummonSettlementFields&>(*this), "SummonSettlement", r);
}

// ---- SummonCloneSettlement ----

SummonCloneSettlement::SummonCloneSettlement(State* state, int sourceUnitId, int delayMs, int position,
                                             int initialFace, int summonerId, int liveTime, int count,
                                             std::string name)
    : Entity(state, 0) {
  // The source is kept as an id, not a pointer, so it is looked up when the clones are made and
  // not when they are ordered.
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

SummonCloneSettlement::SummonCloneSettlement(State* next, const SummonCloneSettlement& source)
    : Entity(next, source), SummonCloneSettlementFields(source) {}

void SummonCloneSettlement::release() { CObjFactory::Instance()->ReleaseSummonCloneSettlement(this); }

void SummonCloneSettlement::update(int, int dt, State*) { countDown(this, delay_, dt); }

Entity* SummonCloneSettlement::clone(State* next) {
  return CObjFactory::Instance()->CreateSummonCloneSettlement(next, *this);
}

void SummonCloneSettlement::settle() {
  State* s = ctx();
  BattleCore* core = coreOf(s);
  // A count of 0 or less makes no clones. With a count of 3 the same request goes out three times,
  // with one position for all.
  if (count_ <= 0 || core == nullptr) return;
  for (int i = 0; i < count_; ++i) {
    core->summonUnitCloneById(s, sourceId_, position_, initialFace_, summonerId_, liveTime_, script_);
  }
}

void SummonCloneSettlement::recordFields(FieldRecorder& r) const {
  record(*this, static_cast<const SummonCloneSettlementFields&>(*this), "SummonCloneSettlement", r);
}

}  // namespace zelkbattle
