// A unit's death, its consequences (kills, assists, streaks, the kill tip,
// melee money and score), its revival and its transformation.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "battle/framework/battle_statistics.h"
#include "battle/world/skill.h"
#include "tests/battle/fight_fixture.h"

namespace zelkbattle {
namespace {

using testing_fight::Fight;
using testing_fight::fighter;
using testing_fight::player;

// Kills units directly through kill(), without a hit, and checks what dealDead leaves behind:
// state, buffs, removal, kill and assist counts, money, score and the kill tip. Revival tests
// start from such a death, and the transformation test swaps a living unit's body for another.
// Units get their ids in the order they are added, and the battle description has to be set before
// world() is called.
class Death : public Fight {
 protected:
  // Hit points go to 0 first, then dealDead runs the consequences at the current battle time with
  // an empty damage info. A killerId of 0 means a death without a killer.
  void kill(int victimId, int killerId) {
    unit(victimId)->setHp(0, false);
    unit(victimId)->dealDead(world().currentTime(), DealDamageInfo(), killerId ? unit(killerId) : nullptr);
  }
  // Unit 1 (150 hp, may revive) killed by unit 2.
  void killARevivableUnit() {
    battle2::Unit u = fighter(1, 1, 100, 150);
    u.set_canrevive(true);
    add(u);
    add(fighter(2, 2, 900, 1000));
    world();
    kill(1, 2);
  }
};

TEST_F(Death, ReviveComesBackWithOnePercentUnlessFull) {
  killARevivableUnit();
  EXPECT_EQ(unit(1)->getState(), Unit::State_Dead);
  EXPECT_FALSE(unit(1)->shouldRemove()) << "a unit that may revive stays, dead";
  // The second argument asks for full hit points, the third names the reviver who gets the credit,
  // and the fourth asks for invincibility.
  unit(1)->revive("", false, unit(2), false, false);
  EXPECT_EQ(hp(1), 1) << "150 / 100";
  EXPECT_EQ(unit(2)->getUnitStat()->getReviveTimes(), 1);
  ASSERT_EQ(events<EvtOnReviveParam>().size(), 1u);
  unit(1)->revive("", true, nullptr, false, false);
  EXPECT_EQ(hp(1), 1) << "the living are not revived";
  kill(1, 2);
  // A function name that does not exist does not stop the revival: the unit comes back with its
  // full 150.
  unit(1)->revive("no-such-function", true, nullptr, false, false);
  EXPECT_EQ(hp(1), 150);
}

// fighter() units may not revive unless set_canrevive is called, so this one is marked for removal
// as soon as it dies.
TEST_F(Death, ANpcThatCannotReviveIsRemoved) {
  add(fighter(1, 1, 100, 150));
  add(fighter(2, 2, 900, 1000));
  world();
  kill(1, 2);
  EXPECT_TRUE(unit(1)->shouldRemove());
  EXPECT_EQ(unit(2)->getUnitStat()->getKillTimes(), 1);
  EXPECT_EQ(unit(1)->getUnitStat()->getDeadTimes(), 1);
}

// Death takes every buff but those of tag 1000; a dead NPC is removed
// unless it may revive or is a building.
TEST_F(Death, WhatADeathKeeps) {
  add(fighter(1, 1, 100, 150));
  battle2::Unit tower = fighter(2, 1, 200, 150);
  // Apart from its place, the tower differs from unit 1 in this alone, so the building type is
  // what keeps it from being removed.
  tower.set_buildingtype(1);
  add(tower);
  add(fighter(3, 2, 900, 1000));
  world();
  give(1, 660, 3);
  give(1, 601, 3);
  kill(1, 3);
  EXPECT_TRUE(unit(1)->hasBuff(660)) << "tag 1000 outlives the bearer's death";
  EXPECT_FALSE(unit(1)->hasBuff(601));
  EXPECT_TRUE(unit(1)->shouldRemove());
  kill(2, 3);
  EXPECT_EQ(unit(2)->getState(), Unit::State_Dead);
  EXPECT_FALSE(unit(2)->shouldRemove()) << "a dead building stays";
}

// Both revivals may end in the two seconds of invincibility: the regular
// one when asked, the forced one always.
TEST_F(Death, RevivalInvincibility) {
  // The actions take the unit as an argument because every case builds a new battle; a unit
  // pointer captured in the table would be stale by then.
  struct Case {
    const char* what;
    std::function<void(Unit*)> revive;
    bool invincible;
  } const cases[] = {
      {"revive, invincible", [](Unit* u) { u->revive("", true, nullptr, true, false); }, true},
      {"revive", [](Unit* u) { u->revive("", true, nullptr, false, false); }, false},
      {"reviveSpecial", [](Unit* u) { u->reviveSpecial(false); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    killARevivableUnit();
    c.revive(unit(1));
    EXPECT_EQ(hp(1), 150);
    EXPECT_EQ(unit(1)->hasBuff(FixedBuff_ReviveInvincible), c.invincible);
  }
}

TEST_F(Death, MeleeKillMovesMoneyAndScores) {
  // The gain is money x perKill / 10000, cut to a whole number: 1000 x 2500 / 10000 = 250. In the
  // wrapping rows the product is first reduced to 32 bits: 10^10 leaves 1,410,065,408, which gives
  // 141006.
  struct Case {
    int money;
    int perKill;
    int gained;
  } const cases[] = {
      {1000, 2500, 250},
      {10, 20000, 10},                 // capped at what the victim has
      // The unsigned product wraps in 32 bits: 10^10 - 2 × 2^32.
      {1000000, 10000, 141006},
      {2000000000, 30000, 360184},     // 6e13 wraps to 3,601,842,176
      {429497, 10000, 0},              // wraps to 2,704
      {2147483647, 10000, 429495},     // 4,294,957,296 rounds to a float of 4,294,957,312
      {0, 2500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.money);
    TearDown();
    SetUp();
    desc_.set_bttype(static_cast<battle2::EBattleType>(3));
    add(player(1, 100, 1000));
    add(player(2, 900, 1000));
    world();
    // The configuration is one instance shared beyond this battle, so the value of the last case
    // would stay; each case writes its own.
    BattleConfig::getInstance()->getMeleeConfig()->resPercentagePerKill = c.perKill;
    // A killer with money of its own shows that the gain is added and does not replace it.
    unit(1)->fieldsForTest().money = 5;
    unit(2)->fieldsForTest().money = c.money;
    kill(2, 1);
    EXPECT_EQ(unit(1)->getMoney(), 5 + c.gained);
    EXPECT_EQ(unit(2)->getMoney(), c.money - c.gained);
    EXPECT_EQ(world().getScoreByTeamId(1), 3) << "heroScore for the other team";
  }
}

TEST_F(Death, TheKillTipCountsTheStreakAndTheAssists) {
  add(player(1, 100, 1000));
  add(player(2, 900, 1000));
  add(player(1, 200, 1000));  // unit 3, the helper
  State& s = world();
  UnitStat* ks = unit(1)->getUnitStat();
  // Earlier kills at 1000, 7000 and 9000 are written straight into the statistics. With the new
  // one at 12000 the gaps are 6000, 2000 and 3000, and the 6000 breaks the streak.
  ks->addContinuousKill(50, 1000);
  ks->addContinuousKill(51, 7000);
  ks->addContinuousKill(52, 9000);
  unit(2)->getUnitStat()->addBeatenPlayer(3, 8000);
  // The killer is also among those who hurt the victim, yet must not appear as its own assistant;
  // only unit 3 does.
  unit(2)->getUnitStat()->addBeatenPlayer(1, 11000);
  s.setCurrentTime(12000);
  kill(2, 1);
  const auto tips = events<EvtTipsParam>();
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0]->getUnitId(), 1);
  EXPECT_EQ(tips[0]->getTargetUnitId(), 2);
  EXPECT_EQ(tips[0]->getContinuousKill(), 3) << "12000, 9000, 7000; 1000 is too long before 7000";
  EXPECT_EQ(tips[0]->getTipsType(), TipsType_Kill);
  EXPECT_EQ(tips[0]->getAssists(), std::vector<int>{3});
  EXPECT_EQ(unit(3)->getUnitStat()->getAssists(), 1);
  // The streak entries added by hand do not raise this count; only the real kill does.
  EXPECT_EQ(ks->getKillPlayerTimes(), 1);
}

TEST_F(Death, TransformKeepsHeldSkillsOfTheSameLevel) {
  add(fighter(1, 1, 100, 1000));
  State& s = world();
  Skill* before = unit(1)->getSkill(10);
  ASSERT_NE(before, nullptr);
  battle2::Unit next = fighter(77, 2, 500, 4000);
  battle2::Skill* extra = next.add_skills();
  extra->set_id(11);
  extra->set_level(1);
  unit(1)->setHp(500, false);  // half
  EXPECT_TRUE(unit(1)->transformTo(&s, next, true, 0, 1));
  // Compares pointers: a skill held at the same level must remain the same object, not be replaced
  // by an equal new one.
  EXPECT_EQ(unit(1)->getSkill(10), before);
  EXPECT_NE(unit(1)->getSkill(11), nullptr);
  EXPECT_EQ(unit(1)->npcId(), 77);
  EXPECT_EQ(unit(1)->teamId(), 1) << "identity stays";
  EXPECT_EQ(hp(1), 2000) << "the kept half of the new maximum";
  EXPECT_TRUE(unit(1)->getIsTransforming());

  // A body without skills has no basic attack, so the transformation is refused and returns false.
  battle2::Unit bare = fighter(78, 1, 100, 1000);
  bare.clear_skills();
  EXPECT_FALSE(unit(1)->transformTo(&s, bare, false, 10000, 1)) << "no basic attack";
}

// Passes by reaching the end. Unit 1 has a maximum of 0, so shares of its hit points are taken
// from nothing, and unit 2 starts below zero.
TEST_F(Death, HostileValuesDoNotFault) {
  battle2::Unit empty = fighter(1, 1, 100, 0);  // zero hit points
  empty.set_canrevive(true);
  add(empty);
  battle2::Unit negative = fighter(2, 2, -100, -50);
  negative.mutable_prop()->set_speed(INT_MIN);
  add(negative);
  State& s = world();
  give(1, 123456, 2);  // no such buff
  kill(1, 2);
  kill(2, 1);
  unit(1)->revive("", false, nullptr, true, true);
  // 99 % 3 is 0, an id that no unit here has, so the reviver is looked up in vain.
  unit(1)->revive("x", false, unit(99 % 3), false, false);
  unit(2)->reviveSpecial(true);
  battle2::Unit odd = fighter(3, 1, INT_MAX, INT_MIN);
  battle2::Skill* unknown = odd.add_skills();
  unknown->set_id(999999);
  unknown->set_level(-1);
  unit(2)->transformTo(&s, odd, false, INT_MIN, -1);
  // Applied on top of the previous transformation, with the numbers at the other extreme and the
  // third argument reversed.
  unit(2)->transformTo(&s, odd, true, INT_MAX, INT_MAX);
  def_.school = 2;
  DealDamageInfo info = hit(14, 2);
  for (int target : {1, 2}) unit(target)->realizeDamage(s.currentTime(), info, false);
  SUCCEED();
}

}  // namespace
}  // namespace zelkbattle
