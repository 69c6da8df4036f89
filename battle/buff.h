// Public: `Buff`, an effect carried by a unit. It lives in its bearer's buff
// map (not in the world's entity table) and is deep-copied with its bearer.
//
// Built now: identity, caster snapshot and its copied attributes, remaining
// life, layers and the copy. Its actions, triggers and modifiers answer
// neutral results until the buff rules arrive.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/cow.h"
#include "battle/entity.h"
#include "battle/fields.h"
#include "battle/property.h"

namespace zelkbattle {

class State;
class Unit;

// A buff's plain values (see battle/fields.h); the entity's own come first.
// The caster's attributes are a block shared by every copy until written.
#define ZELK_BUFF_FIELDS(X)                 \
  X(int32_t, buffId_, 0)                    \
  X(UnitBaseProp, caster_, )                \
  X(Cow<Property>, casterProp_, )           \
  X(StepVector<int>, strengths_, )          \
  X(int32_t, extPar_, 0)                    \
  X(int32_t, layerCount_, 0)                \
  X(int32_t, bearerId_, 0)

struct BuffFields {
  ZELK_FIELDS(ZELK_BUFF_FIELDS)
};

class Buff : public Entity, private BuffFields {
 public:
  Buff(State* state, int buffId, const UnitBaseProp& caster, const Property& casterProp, int duration,
       const std::vector<int>& strengths, bool generateUid, int extPar, int layerCount);
  // The copy of `source` for the State `next`.
  Buff(State* next, const Buff& source);
  ~Buff() override = default;

  void release() override;
  void update(int now, int dt, State* prev) override;
  Entity* clone(State* next) override;
  void setDeceased(bool v) override { Entity::setDeceased(v); }
  virtual void onRefreshLayer() {}
  virtual void onAttached() {}

  int buffId() const { return buffId_; }
  int getUid() const { return getId(); }
  int casterId() const { return caster_.id; }
  const UnitBaseProp& caster() const { return caster_; }
  const Property& casterProp() const { return casterProp_.read(); }
  // Writing copies the block first when another State shares it.
  Property& mutableCasterProp() { return casterProp_.write(); }
  bool sharesCasterPropWith(const Buff& other) const { return casterProp_.sharesWith(other.casterProp_); }
  const StepVector<int>& strengths() const { return strengths_; }
  int lifeRemain() const { return props()->lifeRemain; }
  void setLifeRemain(int ms) { props()->lifeRemain = ms; }
  void setLayerCount(int n) { layerCount_ = n; }
  void recordFields(FieldRecorder& r) const override;
  BuffFields& fieldsForTest() { return *this; }
  int layerCount() const { return layerCount_; }
  int extPar() const { return extPar_; }
  int bearerId() const { return bearerId_; }
  void setBearerId(int id) { bearerId_ = id; }
  // The unit carrying the buff, null when none.
  Unit* bearer() const;

};

}  // namespace zelkbattle
