// Public: `Projectile`, the entity that carries a skill's blow along the
// battle line.
//
// A skill or a buff spawns it with a damage request and its configuration;
// from then on it lives in the world state and is updated once per step in
// entity id order: it follows its target at the configured speed, may hit
// the units it passes (each once, its damage factor worn down by the battle
// script's reduction), is weakened by the blockers between its caster and
// its destination, may be turned back by the unit it reaches (the request's
// caster and target swap, a fresh life), and on arrival settles its request
// and its summons. A projectile that never arrives is deceased when its
// 20000 ms of life run out and leaves 2000 ms later.
//
// Position, destination, direction, remaining life and the two flags live
// in the entity's Property; everything else is one line of
// `ZELK_PROJECTILE_FIELDS`, and the copy for the next State is the
// compiler's: the damage factor travels with the copy like every other
// value, so a piercing flight wears down alike whether the world is copied
// every step or stepped in place.
#pragma once

#include <cstdint>
#include <string>

#include "battle/framework/entity.h"
#include "battle/framework/fields.h"
#include "battle/support/step_allocator.h"
#include "battle/world/deal_damage.h"

namespace zelkbattle {

class ProjectileConfig;
class SkillConfig;
class State;
class Unit;
struct DamageDef;

// The life a projectile starts (and restarts after a bounce) with, and the
// life below which it leaves the State.
constexpr int32_t kProjectileLife = 20000;
constexpr int32_t kProjectileRemoveAfter = -2000;

#define ZELK_PROJECTILE_FIELDS(X)        \
  X(std::string, mTag, )                 \
  X(DealDamageInfo, mRequest, )          \
  X(ProjectileConfig*, mCfg, nullptr)    \
  X(int32_t, mDamageFactor, 10000)       \
  X(StepVector<int32_t>, mHitList, )
struct ProjectileFields {
  ZELK_FIELDS(ZELK_PROJECTILE_FIELDS)
};

// `a` lies between `b` and `c`, both ends included, in either order.
bool inBetween(int a, int b, int c);

class Projectile : public Entity, private ProjectileFields {
 public:
  Projectile(State* state, int teamId);
  // The copy of `source` for the State `next`.
  Projectile(State* next, const Projectile& source);
  ~Projectile() override = default;

  // A projectile from the factory's pool, flying from `startPos` toward
  // `targetPos` with a copy of `request`; the caller adds it to the State.
  static Projectile* create(State* state, const std::string& tag, int startPos, int targetPos, int teamId,
                            ProjectileConfig* cfg, const DealDamageInfo& request);

  void release() final;
  void update(int now, int dt, State* prev) override;
  Entity* clone(State* next) final;
  ZELK_REWRITTEN_AS_TABLE(Projectile, ProjectileFields)
  void recordFields(FieldRecorder& r) const override;

  ProjectileConfig* cfg() const { return mCfg; }
  const std::string& tag() const { return mTag; }
  // The configuration's values; 0 without one.
  int distance() const;
  int speed() const;
  // The configuration's damage definition; null without a configuration.
  // (A definition owns its knock and drag records, so it is lent, not copied.)
  const DamageDef* damageDef() const;
  bool hasIntersectedWith(int entityId) const;
  // Where the projectile will be after dt ms (speed 1 without a
  // configuration); where it is once its flight is over or about to be.
  int calMovePos(int dt) const;

  // The carried request's caster (the reflecting unit after a bounce) and
  // target, the current destination, the request's skill.
  int getCasterId() const { return mRequest.caster.id; }
  int getTargetId() const { return mRequest.target.id; }
  int getTargetPoint() const;
  SkillConfig* skillCfg() const { return mRequest.skillCfg; }
  int damageFactor() const { return mDamageFactor; }
  const DealDamageInfo& request() const { return mRequest; }
  ProjectileFields& projectileFieldsForTest() { return *this; }

 private:
  // A copy of the carried request for one hit: the projectile's kind, id,
  // tag and damage definition, the damage of the skill's level.
  DealDamageInfo hitRequest() const;
  void hitOnTheWay(State& s, int now, int at);
  void applyBlocking(State& s);
  // The outcome of reaching the destination: bounce or land.
  void arrive(State& s, int now);
  void bounce(State& s, Unit& target, bool forced, int now);
  void land(State& s, int now);
};

// Every data member of a Projectile: the entity and the table.
struct ProjectileShape : Entity, ProjectileFields {};
ZELK_ASSERT_SHAPE(Projectile, ProjectileShape);

}  // namespace zelkbattle
