// A projectile's flight: its life, arrival, the units it pierces, the
// blockers on its way, the bounce back onto its caster, and its copy for
// the next State.
#include "battle/world/projectile.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "battle/config/config_projectile.h"
#include "battle/framework/fields.h"
#include "tests/battle/delivery_fixture.h"
#include "tests/battle/log_capture.h"

namespace zelkbattle {
namespace {

using testing_delivery::Line;
using testing_delivery::liner;

TEST(ProjectileGeometry, InBetweenIncludesBothEndsInEitherOrder) {
  struct Case {
    int a, b, c;
    bool in;
  } cases[] = {{5, 0, 10, true}, {5, 10, 0, true}, {0, 0, 10, true}, {10, 10, 0, true},
               {11, 0, 10, false}, {-1, 10, 0, false}, {3, 3, 3, true}, {4, 3, 3, false}};
  for (const Case& c : cases) EXPECT_EQ(inBetween(c.a, c.b, c.c), c.in) << c.a << " " << c.b << " " << c.c;
}

using ProjectileFlight = Line;

// Every projectile of a skill's list, for each unit, tagged with the skill
// and its place in the list; point and free projectiles aim at a point; a
// buff fires its skill's projectiles from its bearer.
TEST_F(ProjectileFlight, SpawnsLaunchEveryProjectileOfTheSkill) {
  add(liner(1, 1000, 1000));
  add(liner(2, 1500, 1000));
  add(liner(2, 1600, 1000));
  add(liner(2, 1700, 1000));
  State& s = world();
  Skill* skill = unit(1)->getSkill(7);
  const int before = s.getEntityCount();
  for (int id : {2, 3, 4}) skill->spawnProjectiles(unit(id));
  skill->spawnPointProjectiles(1200);
  unit(1)->setFace(0);
  skill->spawnFreeProjectiles();
  struct Expected {
    const char* tag;
    int target, destination, direction;
  } expected[] = {{"7-0", 2, 1500, 1}, {"7-1", 2, 1500, 1}, {"7-0", 3, 1600, 1}, {"7-1", 3, 1600, 1},
                  {"7-0", 4, 1700, 1}, {"7-1", 4, 1700, 1}, {"7-0", 0, 1200, 1}, {"7-1", 0, 1200, 1},
                  {"7-0", 0, 700, -1}, {"7-1", 0, 500, -1}};
  ASSERT_EQ(s.getEntityCount(), before + 10);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    auto* p = static_cast<Projectile*>(s.getEntityByIdx(before + i));
    ASSERT_EQ(p->kind(), EntityKind_Projectile);
    EXPECT_EQ(p->tag(), expected[i].tag);
    EXPECT_EQ(p->getTargetId(), expected[i].target);
    EXPECT_EQ(p->getTargetPoint(), expected[i].destination);
    EXPECT_EQ(p->props()->moveDir, expected[i].direction);
    EXPECT_EQ(p->pos(), 1000);
    EXPECT_EQ(p->teamId(), 1);
    EXPECT_EQ(p->getCasterId(), 1);
    EXPECT_EQ(p->request().kind, DamageSource_Skill);
  }
  EXPECT_EQ(skill->spawnProjectile(skill->cfg()->getProjectiles().front(), 0, nullptr), nullptr);

  Buff* b = give(2, 992);
  b->spawnProjectiles(skill->cfg(), unit(1), 1, 4, 3);
  ASSERT_EQ(s.getEntityCount(), before + 12);
  auto* fired = static_cast<Projectile*>(s.getEntityByIdx(before + 11));
  EXPECT_EQ(fired->tag(), "7-1");
  EXPECT_EQ(fired->pos(), 1500) << "from the bearer";
  EXPECT_EQ(fired->teamId(), 2);
  EXPECT_EQ(fired->getCasterId(), 2);
  EXPECT_EQ(fired->getTargetId(), 1);
  EXPECT_EQ(fired->request().buffBearer.id, 2);
  EXPECT_EQ(fired->request().bounceBackTargetId, 4);
  EXPECT_EQ(fired->request().followAttackTargetId, 3);
  EXPECT_TRUE(fired->request().fromBearer);
}

// A projectile that never arrives: deceased in the update that brings its
// life to 0 or below, removed in the one that brings it to -2000 or below,
// and still once it is deceased.
TEST_F(ProjectileFlight, LifeEndsDeceasedAtZeroAndRemovedAtMinusTwoThousand) {
  struct Case {
    int dt, updates, life;
    bool deceased, removed;
  } cases[] = {
      {50, 399, 50, false, false},    {50, 400, 0, true, false},     {50, 439, -1950, true, false},
      {50, 440, -2000, true, true},   {1000, 19, 1000, false, false}, {1000, 20, 0, true, false},
      {1000, 21, -1000, true, false}, {1000, 22, -2000, true, true},  {7, 2857, 1, false, false},
      {7, 2858, -6, true, false},     {7, 3142, -1994, true, false},  {7, 3143, -2001, true, true},
      {3000, 7, -1000, true, false},  {3000, 8, -4000, true, true},
  };
  add(liner(1, 0, 1000));
  State& s = world();
  ProjectileConfig* cfg = unit(1)->getSkill(1)->cfg()->getProjectiles().front();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dt) + " ms x " + std::to_string(c.updates));
    Projectile* p = Projectile::create(&s, "1-0", 0, 1000000000, 1, cfg, DealDamageInfo());
    s.addEntity(p);
    int lastPos = 0;
    for (int i = 0; i < c.updates; ++i) {
      lastPos = p->pos();
      p->update(i * c.dt, c.dt, &s);
    }
    EXPECT_EQ(p->lifeRemain(), c.life);
    EXPECT_EQ(p->deceased(), c.deceased);
    EXPECT_EQ(p->shouldRemove(), c.removed);
    if (c.deceased) {
      EXPECT_EQ(p->pos(), lastPos) << "no move in the update that ends the flight";
      EXPECT_EQ(p->calMovePos(50), p->pos());
    } else {
      EXPECT_EQ(p->pos(), c.updates * c.dt * 10);
      EXPECT_EQ(p->calMovePos(50), p->pos() + 500);
    }
  }
}

TEST_F(ProjectileFlight, ArrivesAndLandsInTheStepItReachesAStandingTarget) {
  add(liner(1, 0, 1000));
  add(liner(2, 1000, 1000));
  Projectile* p = shoot(1, 1, 2);
  EXPECT_EQ(p->tag(), "1-0");
  EXPECT_EQ(p->getTargetPoint(), 1000);
  EXPECT_EQ(p->lifeRemain(), 20000);
  const int id = p->getId();
  fly(id, 0);
  EXPECT_EQ(p->pos(), 500);
  EXPECT_EQ(hp(2), 1000) << "half way";
  EXPECT_FALSE(p->deceased());
  fly(id, 50);
  EXPECT_EQ(p->pos(), 1000);
  EXPECT_EQ(hp(2), 900);
  EXPECT_TRUE(p->deceased());
  EXPECT_TRUE(p->shouldRemove());
  std::vector<EvtOnHitParam*> hits = events<EvtOnHitParam>();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]->getKind(), 2);
  EXPECT_EQ(hits[0]->getUid(), id);
  EXPECT_EQ(hits[0]->getTag(), "1-0");
}

TEST_F(ProjectileFlight, ATargetThatJumpsBehindIsMetInThatStep) {
  add(liner(1, 0, 1000));
  add(liner(2, 1000, 1000));
  Projectile* p = shoot(1, 1, 2);
  fly(p->getId(), 0);
  ASSERT_EQ(p->pos(), 500);
  unit(2)->setPos(300);
  fly(p->getId(), 50);
  EXPECT_EQ(p->pos(), 1000) << "the direction stays";
  EXPECT_TRUE(p->shouldRemove());
  EXPECT_EQ(hp(2), 900);
}

TEST_F(ProjectileFlight, AMissingTargetLeavesTheProjectileToLandAtItsLastDestination) {
  add(liner(1, 0, 1000));
  add(liner(2, 1000, 1000));
  Projectile* p = shoot(1, 1, 2);
  fly(p->getId(), 0);
  remove(2);
  fly(p->getId(), 50);
  EXPECT_EQ(p->getTargetPoint(), 1000);
  EXPECT_TRUE(p->shouldRemove());
}

// The blockers strictly between the caster and the destination multiply the
// factor in: foes that block foes' projectiles, then the caster's own side's
// blockers of type 2.
TEST_F(ProjectileFlight, BlockersBetweenCasterAndDestinationWearTheFactorDown) {
  struct Blocker {
    int team, location, type, factor;
  };
  struct Case {
    const char* name;
    std::vector<Blocker> blockers;
    int factor, damage;
  } cases[] = {
      {"two foes of 5000", {{2, 400, 1, 5000}, {2, 600, 1, 5000}}, 2500, 25},
      {"one on the destination", {{2, 400, 1, 5000}, {2, 1000, 1, 5000}}, 5000, 50},
      {"one on the caster", {{2, 0, 1, 5000}}, 10000, 100},
      {"one beyond", {{2, 1200, 1, 5000}}, 10000, 100},
      {"a pal of type 2 (100 x 0.3f rounds up)", {{1, 500, 2, 3000}}, 3000, 31},
      {"a pal of type 1 blocks foes only", {{1, 500, 1, 3000}}, 10000, 100},
      {"a foe of type 2 blocks its own side only", {{2, 500, 2, 3000}}, 10000, 100},
      {"foe then pal, rounded up", {{1, 300, 2, 3333}, {2, 500, 1, 7777}}, 2593, 26},
      // A description's factor is outside input: the product saturates.
      {"a hostile factor", {{2, 500, 1, INT32_MAX}}, INT32_MAX, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    add(liner(1, 0, 1000));
    add(liner(2, 1000, 1000));
    for (const Blocker& b : c.blockers) {
      battle2::Unit& u = add(liner(b.team, b.location, 1000));
      u.set_projectileblocktype(static_cast<battle2::ProjectileBlockType>(b.type));
      u.set_projectileblockparam(b.factor);
    }
    Projectile* p = shoot(1, 1, 2);
    fly(p->getId(), 0);
    fly(p->getId(), 50);
    EXPECT_TRUE(p->shouldRemove());
    EXPECT_EQ(p->damageFactor(), c.factor);
    EXPECT_EQ(p->request().damageFactor, c.factor);
    EXPECT_EQ(hp(2), 1000 - c.damage);
  }
}

// A piercing projectile at 50 a step under units of collision 60: each unit
// stands under it for three steps and is hit once; the caster's side and
// fake units are passed. Each hit takes the script's reduction off the
// factor, and the landing deals what is left.
TEST_F(ProjectileFlight, PiercingHitsEachFoeOnceAndWearsDown) {
  add(liner(1, 0, 1000));                       // 1 caster
  add(liner(1, 300, 1000));                     // 2 pal
  battle2::Unit& fake = add(liner(2, 400, 1000));  // 3 fake foe
  fake.set_fakenpc(1);
  add(liner(2, 500, 1000));   // 4
  add(liner(2, 700, 1000));   // 5
  add(liner(2, 900, 1000));   // 6 dead
  add(liner(2, 1500, 1000)).set_rangecollision(10);  // 7 target, not under the last step
  unit(6)->setHp(0, false);
  Projectile* p = shoot(5, 1, 7);
  LogCapture log("pierce");
  for (int t = 0; t < 30 * 50 && !p->shouldRemove(); t += 50) fly(p->getId(), t);
  EXPECT_TRUE(p->shouldRemove());
  EXPECT_EQ(hp(2), 1000);
  EXPECT_EQ(hp(3), 1000);
  EXPECT_EQ(hp(4), 1000 - 90);  // 10000 - 1000
  EXPECT_EQ(hp(5), 1000 - 70);  // 9000 - 2000
  EXPECT_EQ(hp(7), 1000 - 70);  // the landing: no reduction of its own
  EXPECT_TRUE(p->hasIntersectedWith(4));
  EXPECT_TRUE(p->hasIntersectedWith(5));
  EXPECT_FALSE(p->hasIntersectedWith(2));
  EXPECT_FALSE(p->hasIntersectedWith(6));
  EXPECT_EQ(log.count("mDamageFactor(7000) Unit(5)"), 1);
}

// The same piercing flight through the driver, copied into a new State at
// every step or stepped in place: the factor travels with the copy, so both
// deal the same damage (a copy that restarted it at 10000 would let the
// second hit take 2000 off a fresh 10000, dealing 80, and land a full 100).
TEST_F(ProjectileFlight, PiercingWearsDownAlikeCopiedEveryStepOrInPlace) {
  for (bool history : {true, false}) {
    SCOPED_TRACE(history ? "history" : "in place");
    TearDown();
    SetUp();
    add(liner(1, 0, 1000));
    add(liner(2, 500, 1000));
    add(liner(2, 700, 1000));
    add(liner(2, 1500, 1000)).set_rangecollision(10);
    core(history);
    shoot(5, 1, 4);
    for (int i = 0; i < 40; ++i) core().progress(50);
    EXPECT_EQ(hp(2), 910);
    EXPECT_EQ(hp(3), 930);
    EXPECT_EQ(hp(4), 930);
  }
}

// Reaching a unit that turns projectiles back: the blow is first dealt to
// it without effects, then flies back to the caster, a forced bounce
// capped at half the turner's maximum hit points and never critical.
TEST_F(ProjectileFlight, BouncesTurnTheBlowBackOnTheCaster) {
  struct Case {
    const char* name;
    int skill;
    int buff, chance;
    int targetHp;
    int targetLoss, casterLoss;
    bool critical;  // the hit that lands
  } cases[] = {
      {"forced, capped at half of 10000", 2, 992, 0, 10000, 8000, 5000, false},
      {"forced, under the cap", 2, 992, 0, 20000, 8000, 8000, false},
      {"no forced bounce without canBounce", 3, 992, 0, 100000, 24000, 0, true},
      {"no bounce, critical (three times)", 2, 0, 0, 100000, 24000, 0, true},
      {"the skill's bounce: no cap", 4, 1013, 10000, 10000, 8000, 8000, false},
      {"the skill's bounce roll fails", 4, 1013, 0, 10000, 8000, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    battle2::Unit& caster = add(liner(1, 0, 30000));
    caster.mutable_prop()->set_bacritrt(30000);
    add(liner(2, 1000, c.targetHp));
    if (c.buff != 0) give(2, c.buff, c.chance);
    ASSERT_GE(unit(1)->props()->critrt(), 20700) << "every critical roll succeeds";
    Projectile* p = shoot(c.skill, 1, 2);
    const int id = p->getId();
    fly(id, 0);
    fly(id, 50);
    const bool bounced = c.casterLoss > 0;
    EXPECT_EQ(hp(2), c.targetHp - c.targetLoss);
    EXPECT_EQ(p->shouldRemove(), !bounced);
    if (bounced) {
      EXPECT_EQ(p->getCasterId(), 2);
      EXPECT_EQ(p->getTargetId(), 1);
      EXPECT_EQ(p->getTargetPoint(), 0);
      EXPECT_EQ(p->lifeRemain(), 20000);
      EXPECT_EQ(p->request().bounceDamage, c.casterLoss);
      EXPECT_EQ(p->request().initialCasterId, 1);
      std::vector<EvtOnProjectileBounceParam*> turns = events<EvtOnProjectileBounceParam>();
      ASSERT_EQ(turns.size(), 1u);
      EXPECT_EQ(turns[0]->getProjectileId(), id);
      EXPECT_EQ(turns[0]->getCasterId(), 2);
      EXPECT_EQ(turns[0]->getTargetId(), 1);
      EXPECT_EQ(turns[0]->getPos(), 1000);
      EXPECT_TRUE(events<EvtOnHitParam>().empty()) << "the turner's loss has no hit event";
      fly(id, 100);
      fly(id, 150);
      EXPECT_EQ(p->pos(), 0);
      EXPECT_TRUE(p->shouldRemove());
    }
    EXPECT_EQ(hp(1), 30000 - c.casterLoss);
    std::vector<EvtOnHitParam*> hits = events<EvtOnHitParam>();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]->getHitPar()->getIsCritical(), c.critical);
  }
}

// Without its caster a projectile that should turn back neither turns nor
// lands: it flies on in its direction.
TEST_F(ProjectileFlight, AMissingCasterSuppressesTheBounce) {
  add(liner(1, 0, 1000));
  add(liner(2, 1000, 10000));
  give(2, 992);
  Projectile* p = shoot(2, 1, 2);
  fly(p->getId(), 0);
  remove(1);
  fly(p->getId(), 50);
  EXPECT_FALSE(p->shouldRemove());
  EXPECT_FALSE(p->deceased());
  EXPECT_EQ(hp(2), 10000);
  fly(p->getId(), 100);
  EXPECT_EQ(p->pos(), 1500);
}

// The copy for the next State keeps every value, the running damage factor
// among them.
TEST_F(ProjectileFlight, TheCopyKeepsEveryValue) {
  add(liner(1, 0, 1000));
  State& s = world();
  Projectile* p = Projectile::create(&s, "x", 0, 100, 1, nullptr, DealDamageInfo());
  s.addEntity(p);
  int32_t seed = 1;
  fields::fillValue(p->projectileFieldsForTest(), seed);
  p->props()->lifeRemain = 777;
  ASSERT_NE(p->damageFactor(), 10000);
  Entity* copy = p->clone(&s);
  FieldRecorder a, b;
  p->recordFields(a);
  copy->recordFields(b);
  EXPECT_EQ(a.digest(), b.digest());
  EXPECT_EQ(static_cast<Projectile*>(copy)->damageFactor(), p->damageFactor());
  EXPECT_EQ(copy->lifeRemain(), 777);
  copy->release();
}

}  // namespace
}  // namespace zelkbattle
