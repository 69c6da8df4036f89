// Public: `Buff`, an effect carried by a unit. It lives in its bearer's buff
// map (not in the world's entity table) and is deep-copied with its bearer.
//
// Built now: identity, caster snapshot and its copied attributes, remaining
// life, layers and the copy. Its actions, triggers and modifiers answer
// neutral results until the buff rules arrive.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/entity.h"
#include "battle/property.h"

namespace zelkbattle {

class State;
class Unit;

class Buff : public Entity {
 public:
  Buff(State* state, int buffId, const UnitBaseProp& caster, const Property& casterProp, int duration,
       const std::vector<int>& strengths, bool generateUid, int extPar, int layerCount);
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
  const Property& casterProp() const { return casterProp_; }
  const std::vector<int>& strengths() const { return strengths_; }
  int layerCount() const { return layerCount_; }
  int extPar() const { return extPar_; }
  int bearerId() const { return bearerId_; }
  void setBearerId(int id) { bearerId_ = id; }
  // The unit carrying the buff, null when none.
  Unit* bearer() const;

 private:
  int32_t buffId_;
  UnitBaseProp caster_;
  Property casterProp_;
  std::vector<int> strengths_;
  int32_t extPar_;
  int32_t layerCount_;
  int32_t bearerId_ = 0;
};

}  // namespace zelkbattle
