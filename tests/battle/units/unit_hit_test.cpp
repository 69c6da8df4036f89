// A unit's reactions to a hit: knock-back, drag and the hit event.
#include <gtest/gtest.h>

#include <vector>

#include "tests/battle/fight_fixture.h"

namespace zelkbattle {
namespace {

using testing_fight::Fight;
using testing_fight::fighter;

// Runs knock-backs, drags, damage and target changes on units of a small battle and checks the
// buffs, events and targets that result. A test adds its units, calls world() to build the battle
// from them, points def_ at a knock-back or drag configuration where it needs one, and calls the
// unit's method with the info that hit() makes. Pushes are not watched as movement: push() reads
// the speed the method has left in a buff, so a distance and a duration show up as their quotient.
// The configurations are members of this fixture and def_ only points to them, so the tests set
// the pointer back to null before they end.
class Hit : public Fight {
 protected:
  // The speed the movement buff of `buffId` gives the unit; 0 without one.
  int push(int unitId, int buffId) {
    // The first active buff with the id decides. The sign gives the direction: above 0 towards
    // larger positions, below 0 towards smaller ones.
    for (Buff* b : unit(unitId)->getActiveBuffs()) {
      if (b->buffId() == buffId) return b->getModProp().absspeed();
    }
    return 0;
  }
  bool recovering(int unitId) {
    for (Buff* b : unit(unitId)->getActiveBuffs()) {
      if (b->buffId() == FixedBuff_HitRecover) return true;
    }
    return false;
  }
  KnockBackConfig knock_;
  DragConfig drag_;
};

TEST_F(Hit, KnockBackPushesAwayFromTheSource) {
  add(fighter(1, 1, 100, 1000));
  add(fighter(2, 2, 500, 1000));
  world();
  knock_.distance = 200;
  knock_.duration = 100;
  // With a recover time set, the knock-back also leaves a hit-recover buff, which recovering()
  // looks for.
  knock_.hitRecover = 100;
  def_.knockBack = &knock_;
  unit(2)->knockBack(hit(10, 1));
  // 200 units over 100 ms make a speed of 2, positive because the caster at 100 stands below the
  // victim at 500.
  EXPECT_EQ(push(2, FixedBuff_KnockBack), 2) << "the caster stands left: pushed right";
  EXPECT_TRUE(recovering(2));

  // On its own spot the unit is pushed against its own facing (team 2 faces
  // towards smaller positions).
  unit(1)->knockBack(hit(10, 1));
  EXPECT_EQ(push(1, FixedBuff_KnockBack), -2);
  def_.knockBack = nullptr;
}

TEST_F(Hit, ABuffFromItsBearerKnocksFromTheBearer) {
  add(fighter(1, 1, 900, 1000));   // the buff's caster, right of the victim
  add(fighter(2, 2, 500, 1000));   // the victim
  add(fighter(3, 1, 100, 1000));   // the bearer, left of the victim
  world();
  knock_.distance = 100;
  knock_.duration = 100;
  def_.knockBack = &knock_;
  DealDamageInfo info = hit(10, 1);
  info.kind = DamageSource_Buff;
  info.fromBearer = true;
  info.buffBearer = UnitBaseProp(unit(3));
  unit(2)->knockBack(info);
  // 100 units over 100 ms, away from the bearer at 100. Measured from the caster at 900 the push
  // would be -1.
  EXPECT_EQ(push(2, FixedBuff_KnockBack), 1);
  def_.knockBack = nullptr;
}

TEST_F(Hit, DragToTheCastersCollisionEdge) {
  battle2::Unit caster = fighter(1, 1, 500, 1000);
  // The caster's collision area spans 460 to 540. Unit 3 at 300 is dragged to the near edge, 460 -
  // 300 = 160 units, and not to the caster's centre.
  caster.set_rangecollision(40);
  add(caster);
  add(fighter(2, 2, 470, 1000));
  add(fighter(3, 2, 300, 1000));
  world();
  drag_.dragType = 2;
  drag_.dragDuration = 80;
  def_.drag = &drag_;
  unit(2)->drag(hit(10, 1));
  EXPECT_EQ(push(2, FixedBuff_Drag), 0) << "already inside 460";
  unit(3)->drag(hit(10, 1));
  EXPECT_EQ(push(3, FixedBuff_Drag), 2) << "160 towards larger positions over 80 ms";
  def_.drag = nullptr;
}

TEST_F(Hit, DragOfAPointSkillGoesToThePoint) {
  add(fighter(1, 1, 100, 1000));
  add(fighter(2, 2, 500, 1000));
  add(fighter(3, 2, 900, 1000));
  world();
  drag_.dragType = 0;
  drag_.dragDuration = 100;
  def_.drag = &drag_;
  DealDamageInfo info = hit(20, 1, 3);
  info.targetPos = 300;
  unit(2)->drag(info);
  // From 500 to the point 300 is -200, over 100 ms a speed of -2. Unit 3 at 900 would have given
  // +4.
  EXPECT_EQ(push(2, FixedBuff_Drag), -2) << "200 towards the point, not towards unit 3";
  DealDamageInfo none = hit(21, 1, 3);
  unit(3)->drag(none);
  EXPECT_EQ(push(3, FixedBuff_Drag), 0) << "a no-target skill drags nowhere";
  def_.drag = nullptr;
}

TEST_F(Hit, TheHitEventOfACasterThatLeft) {
  add(fighter(1, 1, 100, 1000));
  add(fighter(2, 2, 500, 1000));
  State& s = world();
  DealDamageInfo info = hit(10, 1);
  // The event must still be sent when the caster can't be found: it carries the id from the info,
  // and the summoner's id falls back to 0.
  info.caster.id = 42;  // no such unit
  info.tag = "arrow";
  info.uid = 9;
  unit(2)->realizeDamage(s.currentTime(), info, false);
  const auto hits = events<EvtOnHitParam>();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]->getHitPar()->getCasterId(), 42);
  EXPECT_EQ(hits[0]->getHitPar()->getCasterSummonerId(), 0);
  EXPECT_EQ(hits[0]->getHitPar()->getDamage(), 100);
  EXPECT_EQ(hits[0]->getTag(), "arrow");
  EXPECT_EQ(hits[0]->getUid(), 9);
  EXPECT_EQ(hits[0]->getSkillId(), 10);
}

TEST_F(Hit, SkillTargetRefusesHiddenFoesAndOtherUnitsThanTheTaunter) {
  add(fighter(1, 1, 100, 1000));
  add(fighter(2, 2, 500, 1000));
  add(fighter(3, 2, 600, 1000));
  add(fighter(4, 1, 200, 1000));
  world();
  give(3, 640, 3);  // a foe in stealth
  give(4, 640, 4);  // a teammate in stealth
  // The result is 1 for an accepted target and -1 for a refused one. Stealth counts against foes
  // only, so unit 4 is accepted although it bears the same buff as unit 3.
  EXPECT_EQ(unit(1)->changeSkillTarget(3), -1);
  EXPECT_EQ(unit(1)->changeSkillTarget(4), 1);
  EXPECT_EQ(unit(1)->getNextBasicTargetId(), 4);
  give(1, 650, 2);  // taunted by unit 2
  // Unit 4 was accepted a moment ago; now the taunt refuses it and leaves unit 2 as the choice.
  EXPECT_EQ(unit(1)->changeSkillTarget(4), -1);
  EXPECT_EQ(unit(1)->changeSkillTarget(2), 1);
  EXPECT_EQ(unit(1)->changeSkillTarget(99), -1) << "no such unit";
}

TEST_F(Hit, AWalkPastTheNextBasicTargetGivesItUpUnlessATauntHoldsIt) {
  add(fighter(1, 1, 100, 1000));
  add(fighter(2, 2, 500, 1000));
  world();
  Unit* walker = unit(1);  // team 1 faces towards larger positions
  walker->setNextBasicTargetId(2);
  walker->moveMissTargetCheck();
  EXPECT_EQ(walker->getNextBasicTargetId(), 2) << "the target is still ahead";

  // Position 600 is beyond the target at 500, which now lies behind a unit that faces larger
  // positions.
  walker->setPos(600);
  walker->moveMissTargetCheck();
  EXPECT_EQ(walker->getNextBasicTargetId(), 0) << "left behind";

  // The check above reset the target to 0, so it has to be set again before the taunt can hold it.
  walker->setNextBasicTargetId(2);
  give(1, 650, 2);  // taunted by unit 2
  walker->moveMissTargetCheck();
  EXPECT_EQ(walker->getNextBasicTargetId(), 2) << "a taunt keeps the target";
}

}  // namespace
}  // namespace zelkbattle
