#include "battle/projectile.h"

#include "battle/obj_factory.h"

namespace zelkbattle {

Projectile::Projectile(State* state, int teamId) : Entity(state, teamId) {}

void Projectile::release() { CObjFactory::Instance()->ReleaseProjectile(this); }

void Projectile::update(int, int, State*) {}

Entity* Projectile::clone(State* next) {
  Projectile* copy = CObjFactory::Instance()->CreateProjectile(next, teamId());
  if (kind() == EntityKind_Projectile) copy->create();
  copy->setId(getId());
  copy->setProps(*props());
  copy->cloneBase(this);
  return copy;
}

}  // namespace zelkbattle
