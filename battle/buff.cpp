/*
 * Builds, copies and releases a buff whose plain values sit in the BuffFields base, so that
 * copying and recording handle them as one block, while the bearer is kept as an id and looked up
 * in the State.
 */
#include "battle/buff.h"

#include <string>

#include "battle/obj_factory.h"
#include "battle/state.h"
#include "battle/unit.h"

namespace zelkbattle {

Buff::Buff(State* state, int buffId, const UnitBaseProp& caster, const Property& casterProp, int duration,
           const std::vector<int>& strengths, bool generateUid, int extPar, int layerCount)
    : Entity(state, 0) {
  buffId_ = buffId;
  caster_ = caster;
  casterProp_ = Cow<Property>(casterProp);
  strengths_.assign(strengths.begin(), strengths.end());
  extPar_ = extPar;
  layerCount_ = layerCount;
  setKind(EntityKind_Buff);
  props()->lifeRemain = duration;
  // A uid is drawn only when one is asked for and there is a State to supply it.
  if (generateUid && state) setId(state->generateUid());
}

void Buff::release() { CObjFactory::Instance()->ReleaseBuff(this); }

void Buff::update(int, int, State*) {}

Buff::Buff(State* next, const Buff& source) : Entity(next, source), BuffFields(source) {}

Entity* Buff::clone(State* next) { return CObjFactory::Instance()->CreateBuff(next, *this); }

void Buff::recordFields(FieldRecorder& r) const {
  Entity::recordFields(r);
  r.object("buff " + std::to_string(getId()));
  r.table(static_cast<const BuffFields&>(*this));
}

// Looked up on each call, so the result can be null.
Unit* Buff::bearer() const { return ctx() ? ctx()->getUnitById(bearerId_) : nullptr; }

}  // namespace zelkbattle
