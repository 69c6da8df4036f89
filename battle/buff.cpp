#include "battle/buff.h"

#include "battle/obj_factory.h"
#include "battle/state.h"
#include "battle/unit.h"

namespace zelkbattle {

Buff::Buff(State* state, int buffId, const UnitBaseProp& caster, const Property& casterProp, int duration,
           const std::vector<int>& strengths, bool generateUid, int extPar, int layerCount)
    : Entity(state, 0),
      buffId_(buffId),
      caster_(caster),
      casterProp_(casterProp),
      strengths_(strengths),
      extPar_(extPar),
      layerCount_(layerCount) {
  setKind(EntityKind_Buff);
  props()->lifeRemain = duration;
  if (generateUid && state) setId(state->generateUid());
}

void Buff::release() { CObjFactory::Instance()->ReleaseBuff(this); }

void Buff::update(int, int, State*) {}

Entity* Buff::clone(State* next) {
  Buff* copy = CObjFactory::Instance()->CreateBuff(next, buffId_, caster_, casterProp_, 0, strengths_, false,
                                                    extPar_, layerCount_);
  copy->setId(getId());
  copy->setProps(*props());
  copy->cloneBase(this);
  copy->bearerId_ = bearerId_;
  return copy;
}

Unit* Buff::bearer() const { return ctx() ? ctx()->getUnitById(bearerId_) : nullptr; }

}  // namespace zelkbattle
