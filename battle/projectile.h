// Public: `Projectile`, a flying blow. Built now: identity and the copy;
// flight and hits answer nothing until the projectile rules arrive.
#pragma once

#include "battle/entity.h"

namespace zelkbattle {

class State;

class Projectile : public Entity {
 public:
  Projectile(State* state, int teamId);
  // The copy of `source` for the State `next` (a projectile has only the
  // entity's values until the projectile rules add a table).
  Projectile(State* next, const Projectile& source);
  ~Projectile() override = default;

  // Sets the kind (2) right after the factory built the object.
  void create() { setKind(EntityKind_Projectile); }
  void release() override;
  void update(int now, int dt, State* prev) override;
  Entity* clone(State* next) override;
};

}  // namespace zelkbattle
