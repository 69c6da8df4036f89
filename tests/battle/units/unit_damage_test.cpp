// The victim's side of a hit: immunities, the formula's adjustments, the
// damage limit and shields, damage sharing, death credit and reflection.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "battle/world/damage.h"
#include "tests/battle/fight_fixture.h"

namespace zelkbattle {
namespace {

using testing_fight::Fight;
using testing_fight::fighter;

// Sends hits into a victim's realizeDamage and reads back the result, the hit points, the buffs
// and the recorded events. A test adds its fighters first, then calls world() to get the running
// state, then grants buffs and builds the hit with hit(skill, caster). The damage definition def_
// and the battle description desc_ are shared fixture state: a school or knock-back set on def_
// applies to later hits until it is changed. Expected numbers rest on the skills' plain damage,
// such as 100 for skill 10, 7 for 11, 500 for 12 and 90 for 13.
class Damage : public Fight {};

// One hit from unit 1 (team 1) on unit 2 (team 2, 1000 hp), each case in a
// fresh battle.
TEST_F(Damage, OneHitTable) {
  // The rows use school 1 for none, 2 physical, 3 magic, 4 true damage and 6 true heal. Factors
  // are in ten thousandths and round up here: 7 x 15000 / 10000 = 10.5 gives 11, while the share
  // 100 / 3 is cut to 33. The limit works before the shield: 500 is limited to 200, which a shield
  // of 300 takes whole, leaving damage 0 and hit type 1. Without the limit the same shield leaves
  // 500 - 300 = 200.
  struct Case {
    const char* name;
    int skillId;
    int school;
    std::vector<int> victimBuffs;
    int hitCount;     // with "shareDamage" when above 1
    int projectile;   // damage factor of a projectile hit; 0: a skill's hit
    int limit;        // a damage limit buff of this value; 0: none
    int shieldValue;  // a priority-5 shield; 0: none
    int damage;       // the result's damage
    int hp;           // the victim's hp after the hit
    int immuneTag;    // the "on-immune" event's tag; 0: no event
    bool limited;
    int hitType;
  } const cases[] = {
      {"immune to every hit, school none: no event", 10, 1, {601}, 1, 0, 0, 0, 0, 1000, 0, false, 0},
      {"immune to every hit, magic: event tag 1", 10, 3, {601}, 1, 0, 0, 0, 0, 1000, 1, false, 0},
      {"immune but heals, physical", 10, 2, {602}, 1, 0, 0, 0, 0, 1000, 1, false, 0},
      {"immune to physical", 10, 2, {603}, 1, 0, 0, 0, 0, 1000, 1022, false, 0},
      {"physical immunity lets magic through", 10, 3, {603}, 1, 0, 0, 0, 100, 900, 0, false, 0},
      {"immune to magic", 10, 3, {604}, 1, 0, 0, 0, 0, 1000, 1023, false, 0},
      {"immune to true damage reports tag 1", 10, 4, {605}, 1, 0, 0, 0, 0, 1000, 1, false, 0},
      {"school none deals nothing", 10, 1, {}, 1, 0, 0, 0, 0, 1000, 0, false, 0},
      {"plain hit", 10, 2, {}, 1, 0, 0, 0, 100, 900, 0, false, 0},
      {"share divisor: 100 over 3 victims", 10, 2, {}, 3, 0, 0, 0, 33, 967, 0, false, 0},
      {"projectile factor 15000 on 7", 11, 2, {}, 1, 15000, 0, 0, 11, 989, 0, false, 0},
      {"tag 1018: a non-critical hit deals 1", 12, 2, {606}, 1, 0, 0, 0, 1, 999, 0, false, 0},
      {"damage limit 200 on 500", 12, 2, {}, 1, 0, 200, 0, 200, 800, 0, true, 0},
      {"limited, then absorbed by a shield", 12, 2, {}, 1, 0, 200, 300, 0, 1000, 0, true, 1},
      {"a shield absorbs part", 12, 2, {}, 1, 0, 0, 300, 200, 800, 0, false, 0},
      {"true heal is negative damage", 10, 6, {}, 1, 0, 0, 0, -100, 1000, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest calls these once around the whole test; calling the pair by hand gives every case a
    // new battle, and gtest's own final TearDown closes the last one.
    TearDown();
    SetUp();
    add(fighter(1, 1, 100, 1000));
    add(fighter(2, 2, 200, 1000));
    State& s = world();
    for (int id : c.victimBuffs) give(2, id, 1);
    // The limit is written into the granted buff's own properties, so one buff id serves for every
    // limit value.
    if (c.limit > 0) give(2, 607, 2)->mutableModProp().set_damagelimit(c.limit);
    if (c.shieldValue > 0) shield(2, 610, c.shieldValue);
    def_.school = c.school;
    // Splitting takes two settings, this flag on the definition and the victim count on the hit.
    // The row with 3 victims sets both.
    def_.shareDamage = c.hitCount > 1;
    DealDamageInfo info = hit(c.skillId, 1);
    info.hitCount = c.hitCount;
    if (c.projectile > 0) {
      info.kind = DamageSource_Projectile;
      info.damageFactor = c.projectile;
    }
    // The last argument is false for an ordinary hit; AReflectedHitTakesHpWithoutEffects passes
    // true.
    const DealDamageResult r = unit(2)->realizeDamage(s.currentTime(), info, false);
    EXPECT_EQ(r.damage, c.damage);
    EXPECT_EQ(hp(2), c.hp);
    EXPECT_EQ(r.isLimited, c.limited);
    EXPECT_EQ(r.hitType, c.hitType);
    const auto immune = events<EvtOnImmuneParam>();
    if (c.immuneTag == 0) {
      EXPECT_TRUE(immune.empty());
    } else {
      ASSERT_EQ(immune.size(), 1u);
      EXPECT_EQ(immune[0]->getTag(), c.immuneTag);
      EXPECT_EQ(immune[0]->getCasterId(), 1);
      // A refused hit must look like none of the other outcomes, so that a reader of the result
      // does not take it for a miss or a block.
      EXPECT_FALSE(r.isMiss || r.isCritical || r.isBlocked || r.isLimited) << "an immune hit raises no flag";
    }
  }
}

// A heal travels through the same code as negative damage. Here -100 is below the minimum of 50,
// so a minimum applied without regard to sign would turn the heal into a wound.
TEST_F(Damage, HealIsNotRaisedToTheMinimumNorLimitedNorShielded) {
  desc_.mutable_env()->set_mindamage(50);
  add(fighter(1, 1, 100, 1000));
  add(fighter(2, 2, 200, 1000));
  State& s = world();
  // Leaves room to heal; at full hit points the +100 would not show, as in the true heal row of
  // the table.
  unit(2)->setHp(500, false);
  give(2, 607, 2)->mutableModProp().set_damagelimit(10);
  Buff* guard = shield(2, 610, 300);
  def_.school = 6;
  DealDamageInfo info = hit(10, 1);
  const DealDamageResult r = unit(2)->realizeDamage(s.currentTime(), info, false);
  EXPECT_EQ(r.damage, -100);
  EXPECT_EQ(hp(2), 600);
  EXPECT_FALSE(r.isLimited);
  EXPECT_EQ(guard->getModProp().shield(), 300);

  def_.school = 2;
  DealDamageInfo weak = hit(11, 1);  // 7, raised to the minimum 50, then limited to 10
  const DealDamageResult w = unit(2)->realizeDamage(s.currentTime(), weak, false);
  // Proves that the minimum comes before the limit. The other way round, 7 would pass under the
  // limit of 10, isLimited would stay false, and the raised 50 would cost the shield 50 instead of
  // 10.
  EXPECT_TRUE(w.isLimited);
  EXPECT_EQ(w.damage, 0) << "the shield takes the limited 10";
  EXPECT_EQ(guard->getModProp().shield(), 290);
}

// costShield returns the part of the damage that no shield took. Buff 611 has the higher priority,
// 9 against 5 for 610, and equal priorities are used oldest first.
TEST_F(Damage, ShieldsAbsorbByPriorityThenAge) {
  add(fighter(1, 1, 100, 1000));
  add(fighter(2, 2, 200, 1000));
  State& s = world();
  // The clock is moved back between the two grants so that the younger shield is created first. A
  // list kept in creation order would then fail the check.
  s.setCurrentTime(200);
  Buff* young = shield(2, 610, 100);
  s.setCurrentTime(100);
  Buff* old = shield(2, 610, 100);
  s.setCurrentTime(300);
  Buff* high = shield(2, 611, 100);
  const std::vector<Buff*> order = unit(2)->getShieldBuffs();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], high);
  EXPECT_EQ(order[1], old);
  EXPECT_EQ(order[2], young);

  // The first 100 empties the priority-9 shield and the other 50 comes from the older of the two
  // equals. The emptied one ends because damage was left over after it.
  EXPECT_EQ(unit(2)->costShield(150), 0);
  EXPECT_TRUE(high->deceased()) << "the priority-9 shield is used up first";
  EXPECT_EQ(old->getModProp().shield(), 50);
  EXPECT_EQ(young->getModProp().shield(), 100);
  EXPECT_EQ(unit(2)->costShield(50), 0);
  EXPECT_FALSE(old->deceased()) << "a shield left at exactly 0 stays until a hit finds it empty";
  // The older shield is found at 0 and ends, and the whole 30 falls on the young one: 100 - 30 =
  // 70.
  EXPECT_EQ(unit(2)->costShield(30), 0);
  EXPECT_TRUE(old->deceased());
  EXPECT_EQ(young->getModProp().shield(), 70);
  // The last shield gives its 70, so 500 - 70 = 430 gets through.
  EXPECT_EQ(unit(2)->costShield(500), 430);
  EXPECT_TRUE(young->deceased());
}

// The three bearers have buff 620 from the same caster and form one group that passes on 10000 ten
// thousandths, the whole hit: 90 / 3 = 30 each. The victim's own loss also arrives as a share, so
// its direct result reads 0 although it loses 30.
TEST_F(Damage, ASharedGroupSplitsTheHit) {
  add(fighter(1, 1, 100, 1000));
  for (int i = 0; i < 3; ++i) add(fighter(2 + i, 2, 200 + i, 1000));
  State& s = world();
  for (int id : {2, 3, 4}) give(id, 620, 1, 10000);
  DealDamageInfo info = hit(13, 1);
  const DealDamageResult r = unit(2)->realizeDamage(s.currentTime(), info, false);
  EXPECT_EQ(r.damage, 0) << "the whole 90 went to the group";
  EXPECT_EQ(hp(2), 970);
  EXPECT_EQ(hp(3), 970);
  EXPECT_EQ(hp(4), 970);
  int shareEvents = 0;
  for (EvtOnHitParam* e : events<EvtOnHitParam>()) {
    // Shares are told apart from the direct hit by their source kind, buff.
    if (e->getKind() != DamageSource_Buff) continue;
    ++shareEvents;
    EXPECT_EQ(e->getHitPar()->getDamage(), 30);
    EXPECT_EQ(e->getHitPar()->getCasterId(), 1);
    EXPECT_EQ(e->getBuffId(), 620);
  }
  EXPECT_EQ(shareEvents, 3);
}

// What one member really took becomes the share of the next. Unit 3 is hit for 90 and the share
// starts at 30, but unit 2 comes first with 10 hit points, keeps 1 and so takes only 9. Units 3
// and 4 then lose 9 each and not 30.
TEST_F(Damage, TheShareIsCarriedFromMemberToMember) {
  add(fighter(1, 1, 100, 1000));
  for (int i = 0; i < 3; ++i) add(fighter(2 + i, 2, 200 + i, 1000));
  State& s = world();
  for (int id : {2, 3, 4}) give(id, 620, 1, 10000);
  s.setCurrentTime(100);  // a rescue is once per time, and none has happened yet at 0
  unit(2)->setHp(10, false);
  give(2, 630, 2);  // keeps 1 hp once
  DealDamageInfo info = hit(13, 1);
  unit(3)->realizeDamage(s.currentTime(), info, false);
  EXPECT_EQ(hp(2), 1) << "the first member keeps 1 and takes 9";
  EXPECT_EQ(hp(3), 991);
  EXPECT_EQ(hp(4), 991);
}

// A member's share of 2 still passes through its other sharing groups: 7 ×
// 0.6 rounds up to 5, so units 2 and 3 share 2 each; unit 3's any-caster
// group with unit 4 splits its 2 into 1 and 1; unit 2 keeps the 2 left over.
TEST_F(Damage, AShareOfTwoPassesThroughTheMembersOtherGroups) {
  add(fighter(1, 1, 100, 1000));
  for (int i = 0; i < 3; ++i) add(fighter(2 + i, 2, 200 + i, 1000));
  State& s = world();
  give(2, 620, 1, 6000);
  give(3, 620, 1, 6000);
  // Buff 621 groups its bearers whoever cast it; 620 groups those with the same caster.
  give(3, 621, 3, 10000);
  give(4, 621, 3, 10000);
  DealDamageInfo info = hit(11, 1);
  unit(2)->realizeDamage(s.currentTime(), info, false);
  // Unit 2 pays twice: its share of 2 and the 7 - 5 = 2 that was never shared. Splitting 5 in two
  // drops the odd point, so the three units together lose 6 of the 7.
  EXPECT_EQ(hp(2), 996);
  EXPECT_EQ(hp(3), 999);
  EXPECT_EQ(hp(4), 999);
}

TEST_F(Damage, TwoFullSharingGroupsOfOneUnitEnd) {
  // The unit alone in a same-caster group and in an any-caster group, both
  // passing the whole hit on: each group hands the share to the other, which
  // must not hand it back again.
  add(fighter(1, 1, 100, 1000));
  add(fighter(2, 2, 200, 1000));
  State& s = world();
  // With both groups at the full 10000 nothing stays outside them, so the loss of 90 reaches the
  // unit only through a share.
  give(2, 620, 2, 10000);
  give(2, 621, 2, 10000);
  DealDamageInfo info = hit(13, 1);
  unit(2)->realizeDamage(s.currentTime(), info, false);
  EXPECT_EQ(hp(2), 910) << "the 90 is taken once";
}

// 5000 of 10000 sends half of the 100 to unit 3, whose buff 623 was cast by unit 2. Unlike a full
// sharing group, the link leaves the other 50 in the victim's direct result.
TEST_F(Damage, ShadowLinkPassesTheHitToTheLinkedUnits) {
  add(fighter(1, 1, 100, 1000));
  add(fighter(2, 2, 200, 1000));
  add(fighter(3, 2, 300, 1000));
  State& s = world();
  give(2, 622, 2, 5000);  // its own link: half the hit goes on
  give(3, 623, 2);
  DealDamageInfo info = hit(10, 1);
  const DealDamageResult r = unit(2)->realizeDamage(s.currentTime(), info, false);
  EXPECT_EQ(r.damage, 50);
  EXPECT_EQ(hp(2), 950);
  EXPECT_EQ(hp(3), 950);
}

TEST_F(Damage, DeathIsCreditedToTheRootSummoner) {
  add(fighter(1, 1, 100, 1000));
  add(fighter(2, 2, 200, 10));
  battle2::Unit summon = fighter(3, 1, 150, 1000);
  add(summon);
  State& s = world();
  unit(3)->setSummonerId(1);
  // The chain has one step here, so the direct and the final summoner are both unit 1.
  unit(3)->setFinalSummonerId(1);
  DealDamageInfo info = hit(10, 3);
  const DealDamageResult r = unit(2)->realizeDamage(s.currentTime(), info, false);
  EXPECT_TRUE(r.isDead);
  EXPECT_EQ(hp(2), 0);
  EXPECT_EQ(unit(1)->getUnitStat()->getKillTimes(), 1);
  EXPECT_EQ(unit(3)->getUnitStat()->getKillTimes(), 0);
  // The full 100 of the hit is counted, though the victim had only 10 hit points to lose.
  EXPECT_EQ(unit(1)->getUnitStat()->getTotalDamage(), 100) << "the summoner is credited the damage too";
  ASSERT_FALSE(events<EvtOnHitParam>().empty());
  EXPECT_EQ(events<EvtOnHitParam>().back()->getHitPar()->getCasterSummonerId(), 1);
}

// A unit's damage statistics count the damage it deals to others only.
TEST_F(Damage, DamageToItselfIsNotCounted) {
  add(fighter(1, 1, 100, 1000));
  add(fighter(2, 2, 200, 1000));
  State& s = world();
  // The hit on itself comes first and costs 100 hit points with the counter still at 0; the
  // second, on unit 2, shows that the counter does work.
  DealDamageInfo self = hit(10, 1);
  unit(1)->realizeDamage(s.currentTime(), self, false);
  EXPECT_EQ(hp(1), 900);
  EXPECT_EQ(unit(1)->getUnitStat()->getTotalDamage(), 0);
  DealDamageInfo other = hit(10, 1);
  unit(2)->realizeDamage(s.currentTime(), other, false);
  EXPECT_EQ(unit(1)->getUnitStat()->getTotalDamage(), 100);
}

TEST_F(Damage, AReflectedHitTakesHpWithoutEffects) {
  add(fighter(1, 1, 100, 1000));
  add(fighter(2, 2, 200, 50));
  State& s = world();
  KnockBackConfig push;
  push.duration = 100;
  // def_ outlives this local, so the pointer is set back to null right after the hit, before def_
  // is used again below.
  def_.knockBack = &push;
  // A copy of the generator as it stood before the hit. If the hit drew a number, the two would be
  // one step apart and their next values would differ.
  const Random before = s.random();
  DealDamageInfo info = hit(10, 1);
  const DealDamageResult r = unit(2)->realizeDamage(s.currentTime(), info, true);
  def_.knockBack = nullptr;
  EXPECT_TRUE(r.isDead);
  EXPECT_EQ(hp(2), 0);
  EXPECT_TRUE(events<EvtOnHitParam>().empty());
  Random same = before;
  EXPECT_EQ(s.random().rand(), same.rand()) << "no knock-back roll";
  EXPECT_EQ(unit(2)->realizeDamage(s.currentTime(), info, false).damage, 0) << "the dead are not hit again";
}

// 2e9 x 10000 is 2e13, far beyond 32 bits, before the division brings it back to 2e9. The caster
// starts at 1, so the leech would end at 2,000,000,001 and is held at the maximum of
// 2,000,000,000.
TEST_F(Damage, LeechOfAHugeHitDoesNotWrap) {
  battle2::Unit caster = fighter(1, 1, 100, 2000000000);
  add(caster);
  add(fighter(2, 2, 200, 2000000000));
  State& s = world();
  unit(1)->setHp(1, false);
  DealDamageInfo info = hit(14, 1);
  // Set on the caster properties carried by the hit, after hit() has filled them in.
  info.casterProp.write().set_leech(10000);
  const DealDamageResult r = unit(2)->realizeDamage(s.currentTime(), info, false);
  EXPECT_EQ(r.damage, 2000000000);
  EXPECT_EQ(r.leechHP, 2000000000) << "2e9 x 10000 / 10000 in 64 bits";
  EXPECT_EQ(hp(1), 2000000000);
}

TEST_F(Damage, TheSkillsHitBuffsGoToCasterAndVictim) {
  add(fighter(1, 1, 100, 1000));
  add(fighter(2, 2, 200, 1000));
  State& s = world();
  ScriptManager::Instance()->setGameState(&s);
  // The quiet hit has to come first: the buffs of a normal hit would still be there and would hide
  // whether the quiet one granted them. Both use skill 23, which gives 640 to the caster and 606
  // to the victim.
  DealDamageInfo quiet = hit(23, 1);
  procDamage(s, unit(2), s.currentTime(), quiet, true, nullptr);
  EXPECT_FALSE(unit(1)->hasBuff(640)) << "a quiet hit grants nothing";
  EXPECT_FALSE(unit(2)->hasBuff(606));
  EXPECT_EQ(hp(2), 900) << "but takes the hit points";
  DealDamageInfo info = hit(23, 1);
  const DealDamageResult r = procDamage(s, unit(2), s.currentTime(), info, false, nullptr);
  EXPECT_TRUE(r.isHit);
  EXPECT_TRUE(unit(1)->hasBuff(640));
  EXPECT_TRUE(unit(2)->hasBuff(606));
  EXPECT_EQ(unit(1)->props()->lastHitTargetId, 2);
}

// Passes by getting through: 2 targets x 6 schools x 4 factors, with two hits in each combination.
// Apart from the empty hit at the end, no result is checked.
TEST_F(Damage, HostileValuesDoNotFault) {
  add(fighter(1, 1, 100, INT_MAX));
  add(fighter(2, 2, 200, INT_MAX));
  battle2::Unit weird = fighter(3, 2, -5, -7);
  weird.mutable_prop()->set_ar(INT_MIN);
  weird.mutable_prop()->set_radp(INT_MIN);
  add(weird);
  State& s = world();
  for (int target : {2, 3}) {
    for (int school : {1, 2, 3, 4, 5, 6}) {
      for (int factor : {0, 10000, INT_MAX, INT_MIN}) {
        def_.school = school;
        def_.shareDamage = true;
        DealDamageInfo info = hit(14, 1);
        // Together with shareDamage this offers a negative count as the divisor.
        info.hitCount = -3;
        info.kind = DamageSource_Projectile;
        info.damageFactor = factor;
        info.casterProp.write().set_leech(INT_MAX);
        unit(target)->realizeDamage(s.currentTime(), info, false);
        DealDamageInfo bounced = hit(10, 99);  // a caster that is not in the battle
        bounced.bounced = true;
        // INT_MIN has no positive counterpart in an int, so code that flips the sign is put to the
        // test.
        bounced.bounceDamage = INT_MIN;
        unit(target)->realizeDamage(s.currentTime(), bounced, false);
      }
    }
  }
  DealDamageInfo none;
  EXPECT_EQ(unit(2)->realizeDamage(0, none, false).damage, 0) << "no skill, no definition: nothing";
}

}  // namespace
}  // namespace zelkbattle
