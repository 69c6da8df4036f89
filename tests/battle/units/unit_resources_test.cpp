// A unit's resources and the checks run against it: shares in 64 bits,
// regeneration remainders, soul, the trigger actions on resources, the
// resource check of a skill list, the rolls' gates and the defence test.
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle/config/battle_config.h"
#include "battle/config/config_skill.h"
#include "battle/world/deal_damage.h"
#include "battle/world/obj_factory.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "tests/battle/battle_fixture.h"
#include "tests/battle/config_support.h"
#include "tests/battle/log_capture.h"

namespace zelkbattle {
namespace {

// Creates single units in a bare state, without a running battle, and checks how their pools are
// set, refilled, spent and compared with skill costs. unit() adds a unit with small known maxima,
// which a test overwrites through props() where it needs large pools or extreme rates. Amounts are
// expected to end between 0 and the maximum, even where the calculation leaves the 32-bit range.
// Shares and chances are given in parts of 10,000.
class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    BattleConfig::getInstance()->setFileLoader(&loader_);
    BattleConfig::getInstance()->load("");
  }
  void TearDown() override {
    // The state and its units go before the configuration is destroyed.
    state_.reset();
    BattleConfig::destory();
  }
  Unit* unit(int hp = 1000) {
    battle2::Unit rec = testing::npc(1, 5, 100, hp);
    rec.mutable_prop()->set_bahp(hp);
    Unit* u = CObjFactory::Instance()->CreateUnit(state_.get(), rec);
    state_->addEntity(u);
    // The maxima are set by hand after creation. Later setters and refills are measured against
    // them, such as the 100 at which mana stops.
    u->props()->set_mpmax(100);
    u->props()->set_rpmax(100);
    u->props()->set_epmax(100);
    u->props()->set_cpmax(5);
    return u;
  }

  // Together the two skills cost 60 mana, 20 rage and 3 combo points, the limits which the test of
  // the skill list approaches from below.
  testing_support::TextLoader loader_{R"({"checksum": "resources", "skills": [
      {"_id": 1, "kind": "attack", "mana_cost": 30, "rage_cost": 0, "canMiss": false, "canCritical": false},
      {"_id": 2, "kind": "skill", "mana_cost": 30, "rage_cost": 20, "energy_cost": 0, "combo_point_cost": 3}]})"};
  testing::StatePtr state_{new State(0, nullptr)};
};

TEST_F(Resources, SharesOfLargePoolsAreTakenIn64Bits) {
  Unit* u = unit(2000000);
  u->setHp(1000000, false);
  EXPECT_EQ(u->hpPercent10K(), 5000);
  // The call sets hp to a share of the maximum and doesn't add to it: 2,000,000 x 2,500 / 10,000 =
  // 500,000. The product of 5,000,000,000 is already too large for 32 bits.
  u->changeHPPercent10K(2500);
  EXPECT_EQ(u->props()->curHp(), 500000);
  u->props()->set_mpmax(2000000);
  u->setMana(1500000);
  EXPECT_EQ(u->mpPercent10K(), 7500);
  u->changeMpPercent10K(10000);
  EXPECT_EQ(u->mana(), 2000000);
  u->changeHp(INT_MAX, false);  // no wrap: clamped to the maximum
  EXPECT_EQ(u->props()->curHp(), 2000000);
}

// (max × p as a 64-bit integer, as a float) / 10000.0: the float is
// promoted and divided in double, so 32,769 at 100 % (a float product of
// 327,689,984) gives 32,768, where a float quotient would round to 32,769.
TEST_F(Resources, PercentSetsDivideTheFloatProductInDouble) {
  // Pointers to members let the four resources run through the same numbers, so one that
  // calculates differently fails under its own name.
  struct Case {
    const char* what;
    void (Unit::*change)(int);
    int (Unit::*read)() const;
    void (*setMax)(Property&, int32_t);
  } const cases[] = {
      {"hp", &Unit::changeHPPercent10K, &Unit::hp, [](Property& p, int32_t v) { p.set_hpmax(v); }},
      {"mana", &Unit::changeMpPercent10K, &Unit::mana, [](Property& p, int32_t v) { p.set_mpmax(v); }},
      {"rage", &Unit::changeRagePercent10K, &Unit::rage, [](Property& p, int32_t v) { p.set_rpmax(v); }},
      {"energy", &Unit::changeEnergyPercent10K, &Unit::energy, [](Property& p, int32_t v) { p.set_epmax(v); }},
  };
  for (const Case& c : cases) {
    Unit* u = unit(32769);
    c.setMax(*u->props(), 32769);
    (u->*c.change)(10000);
    EXPECT_EQ((u->*c.read)(), 32768) << c.what;
    (u->*c.change)(5000);
    // Here the product 163,845,000 becomes the float 163,844,992, and the quotient 16,384.4992 is
    // cut to 16,384.
    EXPECT_EQ((u->*c.read)(), 16384) << c.what;
  }
}

TEST_F(Resources, RegenerationAtServerRatesStaysInRange) {
  Unit* u = unit();
  u->props()->set_mpre(INT_MAX);
  u->restoreMana(50);  // 50 × INT_MAX leaves int32 range
  EXPECT_EQ(u->mana(), 100);
  // What is left over at the maximum is dropped, not saved as a fraction for the next refill.
  EXPECT_EQ(u->manaFraction(), 0);
  u->props()->set_rpre(-INT_MAX);
  u->setRage(50);
  u->restoreRage(50);
  // The same holds downwards: a huge negative rate empties the pool and stops at 0.
  EXPECT_EQ(u->rage(), 0);
}

TEST_F(Resources, ByPropertyActionsRoundHalfAwayFromZero) {
  struct Case {
    const char* par;
    int mprep;
    int gained;
  } const cases[] = {{"10", 5000, 15}, {"3", 5000, 5}, {"-3", 5000, -5}, {"-10", 0, -10}, {"0", 5000, 0}};
  // The property adds its share to the amount: 10 at 5,000 gives 15. For 3 the result is 4.5 and
  // becomes 5, for -3 it is -4.5 and becomes -5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.par);
    Unit* u = unit();
    // Starting in the middle of the pool of 100 keeps both gains and losses clear of the limits.
    u->setMana(50);
    u->props()->set_mprep(c.mprep);
    u->modManaActionByProp(c.par);
    // Gains go through the gain factor ("mpfactor" 0 here).
    EXPECT_EQ(u->mana(), 50 + c.gained);
  }
}

TEST_F(Resources, SoulChangesAreReportedOnce) {
  Unit* u = unit();
  u->addSoul(3);
  u->addSoul(-5);
  u->addSoul(0);
  std::vector<std::pair<int, int>> seen;
  // The state collects events of many kinds; the cast picks out the soul changes in the order they
  // were sent.
  for (EmitParam* e : state_->ephemeralEvents()) {
    if (auto* p = dynamic_cast<EvtUnitSoulChangedParam*>(e)) seen.emplace_back(p->getOldSoul(), p->getNewSoul());
  }
  // Taking 5 from 3 stops at 0, and the event carries this kept value, not -2. Adding 0 changes
  // nothing and sends no event.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 3}, {3, 0}}));
  EXPECT_EQ(u->getSoulLostWhenKilled(), 1);
  u->addSoul(5);
  EXPECT_EQ(u->getSoulLostWhenKilled(), 2);
}

TEST_F(Resources, CheckOfASkillListReportsTheFirstShortfall) {
  LogCapture log("resources");
  Unit* u = unit();
  SkillConfig* one = BattleConfig::getInstance()->getSkillConfig(1);
  SkillConfig* two = BattleConfig::getInstance()->getSkillConfig(2);
  Skill* a = CObjFactory::Instance()->CreateSkill(state_.get(), u, one, 1, 1, 100);
  Skill* b = CObjFactory::Instance()->CreateSkill(state_.get(), u, two, 2, 1, 101);
  std::vector<Skill*> none;
  EXPECT_FALSE(u->checkResoure(none, true));
  std::vector<Skill*> both{a, b};
  // 59 mana would pay for either skill alone. The check adds up the costs of the whole list and so
  // falls one short of 60.
  u->setMana(59);
  u->setRage(100);
  u->setComboPoint(5);
  EXPECT_FALSE(u->checkResoure(both, true));
  EXPECT_EQ(log.count("not enough mana for skill=1"), 1);
  u->setMana(60);
  u->setRage(19);
  EXPECT_FALSE(u->checkResoure(both, false));
  // The flag only controls the warning; the answer is false either way.
  EXPECT_EQ(log.count("not enough rage for skill=1"), 0);  // not asked to warn
  u->setRage(20);
  u->setComboPoint(2);
  EXPECT_FALSE(u->checkResoure(both, true));
  // The warning names the first skill of the list, although the combo points are asked for by
  // skill 2.
  EXPECT_EQ(log.count("not enough combo point for skill=1"), 1);
  u->setComboPoint(3);
  EXPECT_TRUE(u->checkResoure(both, true));
  // The test created these skills itself and has to release them itself.
  a->release();
  b->release();
}

TEST_F(Resources, RollGatesAndDefence) {
  Unit* u = unit();
  DealDamageInfo info;
  EXPECT_FALSE(u->rollHit(info));  // no skill: the hit fails
  EXPECT_FALSE(u->rollCritical(info));
  info.skillCfg = BattleConfig::getInstance()->getSkillConfig(1);  // cannot miss, cannot be critical
  // The configuration rules out a miss and a critical hit, so both answers are certain and need no
  // luck.
  EXPECT_TRUE(u->rollHit(info));
  EXPECT_FALSE(u->rollCritical(info));
  struct Case {
    int school;
    int radp;
    int rapp;
    bool defended;
  } const cases[] = {{2, 10000, 0, true}, {2, 9999, 10000, false}, {3, 0, 10000, true},
                     {3, 10000, 9999, false}, {4, 10000, 10000, false}, {1, 10000, 10000, false}};
  // School 2 looks at radp alone and school 3 at rapp alone, and each needs the full 10,000: 9,999
  // is not enough. Schools 1 and 4 aren't defended even with both at the full value.
  for (const Case& c : cases) {
    u->props()->set_radp(c.radp);
    u->props()->set_rapp(c.rapp);
    EXPECT_EQ(u->canDefenseDamage(c.school), c.defended) << c.school;
  }
}

TEST(UnitHelpers, ClampAndTextToInt) {
  EXPECT_EQ(clampToRange(5, 0, 10), 5);
  EXPECT_EQ(clampToRange(-5, 0, 10), 0);
  // With a negative maximum the range is turned round to [-10, 0], so -5 stays, -50 rises to -10
  // and 3 falls to 0.
  EXPECT_EQ(clampToRange(-5, 0, -10), -5);  // a negative maximum: [max, 0]
  EXPECT_EQ(clampToRange(-50, 0, -10), -10);
  EXPECT_EQ(clampToRange(3, 0, -10), 0);
  EXPECT_EQ(textToInt(""), 0);
  // Reading stops at the first character that is no digit and keeps the number so far.
  EXPECT_EQ(textToInt("42x"), 42);
  EXPECT_EQ(textToInt("-7"), -7);
}

}  // namespace
}  // namespace zelkbattle
