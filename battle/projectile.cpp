/*
 * Gives a projectile its entity identity and passes cloning and release to the shared CObjFactory;
 * update is empty, so a projectile changes nothing over time.
 */
#include "battle/projectile.h"

#include "battle/obj_factory.h"

namespace zelkbattle {

Projectile::Projectile(State* state, int teamId) : Entity(state, teamId) {}

void Projectile::release() { CObjFactory::Instance()->ReleaseProjectile(this); }

void Projectile::update(int, int, State*) {}

Projectile::Projectile(State* next, const Projectile& source) : Entity(next, source) {}

Entity* Projectile::clone(State* next) { return CObjFactory::Instance()->CreateProjectile(next, *this); }

}  // namespace zelkbattle
