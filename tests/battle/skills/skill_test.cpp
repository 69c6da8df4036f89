// A skill's data model: costs, cooldown, sub-skills and copies; its range
// and target checks; the damage request it builds; and the mended faults
// (reach overflow, cyclic channel chain, leech overflow).
#include "battle/world/skill.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>
#include <vector>

#include "battle/config/config_skill.h"
#include "battle/framework/fields.h"
#include "battle/support/random.h"
#include "battle/world/deal_damage.h"
#include "battle/world/obj_factory.h"
#include "battle/world/skill_fsm.h"
#include "tests/battle/config_support.h"
#include "tests/battle/skill_fixture.h"

namespace zelkbattle {
namespace {

using SkillModel = testing_skills::SkillBattle;

TEST_F(SkillModel, CostsFollowDeltaHaloAndAffordability) {
  battle();
  Skill* mana = skill(121);
  mana->setResourceCostDelta(-10);
  EXPECT_EQ(mana->manaCost(), 1);  // 10 - 10 costs 1, not 0
  mana->setResourceCostDelta(0);
  EXPECT_EQ(skill(100)->manaCost(), 0);  // no cost stays 0 whatever the delta
  skill(100)->setResourceCostDelta(25);
  EXPECT_EQ(skill(100)->manaCost(), 0);

  Skill* halo = skill(120);
  EXPECT_EQ(halo->manaCost(), 30);
  halo->setHaloActive(true);
  EXPECT_EQ(halo->manaCost(), 0);

  // Too little rage: nothing is taken, not even the mana that was there.
  caster()->props()->set_mpmax(100);
  caster()->props()->set_rpmax(100);
  caster()->setMana(50);
  caster()->setRage(5);
  EXPECT_FALSE(mana->costUnitResource());
  EXPECT_EQ(caster()->mana(), 50);
  caster()->setRage(20);
  EXPECT_TRUE(mana->costUnitResource());
  EXPECT_EQ(caster()->mana(), 40);
  EXPECT_EQ(caster()->rage(), 10);
  EXPECT_EQ(caster()->props()->getLastSkillCostMp(), 10);
}

TEST_F(SkillModel, ComboPointsAndChannelShares) {
  battle();
  Skill* combo = skill(122);
  caster()->props()->set_cpmax(3);
  caster()->props()->setCurComboPoint(4);
  EXPECT_EQ(combo->costUnitComboPoint(), 3);  // consume-all up to the owner's maximum
  EXPECT_EQ(caster()->comboPoint(), 1);

  // A pass of type "all" over four sub-skills shares the channel's cost by 4.
  Skill* channel = CObjFactory::Instance()->CreateSkill(state_, caster(), BattleConfig::getInstance()->getSkillConfig(203), 1);
  channel->fieldsForTest().mChannelCostMp = 10;
  caster()->props()->set_mpmax(100);
  caster()->setMana(10);
  EXPECT_TRUE(channel->costSingleChannelResource());
  EXPECT_EQ(caster()->mana(), 8);  // 10 / 4 toward zero
  channel->release();
}

TEST_F(SkillModel, CooldownScalesAndFloors) {
  battle();
  Skill* s = skill(100);  // cdD 1000
  caster()->props()->set_cdfactor(-2500);
  s->setChangeCdDPercent(1000);
  EXPECT_EQ(s->cdD(), 825);  // 750 + 75
  s->setChangeCdDPercent(-20000);
  EXPECT_EQ(s->getChangeCdDPercent(), -10000);
  EXPECT_EQ(s->cdD(), 0);
  s->setCD(-5);
  EXPECT_EQ(s->getCD(), 0);
  EXPECT_EQ(caster()->props()->getSkillCD(100), 0);
  s->setCD(300);
  EXPECT_EQ(caster()->props()->getSkillCD(100), 300);
  s->setSilenceTime(-1);
  EXPECT_EQ(s->getSilenceTime(), 0);
}

TEST_F(SkillModel, SubSkillsReadTheirMastersLevelButTheirOwnCooldown) {
  battle();
  Skill* master = skill(100);
  master->fieldsForTest().mLevel = 2;
  Skill* sub = master->createSubSkill(100);
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->getIsSubSkill());
  EXPECT_EQ(sub->getMasterSkillLv(), 2);
  EXPECT_EQ(sub->getMasterSkill(), master);
  EXPECT_EQ(sub->releaseD(), 400);  // the master level's override
  sub->fieldsForTest().mLevel = 1;
  EXPECT_EQ(sub->cdD(), 1000);
  EXPECT_NE(sub->getUid(), master->getUid());
  sub->release();
}

TEST_F(SkillModel, InitLeavesNameAndListsButNoLinks) {
  battle();
  Skill* s = skill(100);
  s->setComboSkillIds({7, 8});
  s->fieldsForTest().mAwaitSubSkillIds.assign({3});
  s->setCD(50);
  s->init();
  EXPECT_EQ(s->ctx(), nullptr);
  EXPECT_EQ(s->owner(), nullptr);
  EXPECT_EQ(s->cfg(), nullptr);
  EXPECT_EQ(s->getCD(), 0);
  EXPECT_EQ(s->getComboSkillIds().size(), 2u);
  EXPECT_EQ(s->awaitSubSkillIds().size(), 1u);
}

// Every field of the table reaches the copy, and the running sub-skill is
// copied deep: same uid and phase times, its own object.
TEST_F(SkillModel, CopyTakesEveryFieldAndItsOwnSubSkill) {
  battle();
  Skill* s = skill(100);
  Skill* sub = CObjFactory::Instance()->CreateSkill(state_, caster(), s->cfg(), 100, 1, 4242);
  int32_t seed = 0;
  fields::fillValue(s->fieldsForTest(), seed);  // its configuration is a stand-in from here on
  sub->setPrepareTime(1300);
  sub->setState(SkillState_Prepare);
  s->setCurrentSubSkill(sub);
  Skill* copy = s->clone(state_, caster());
  EXPECT_EQ(fields::digestOf(copy->fieldValues()), fields::digestOf(s->fieldValues()));
  ASSERT_NE(copy->currentSubSkill(), nullptr);
  EXPECT_NE(copy->currentSubSkill(), sub);
  EXPECT_EQ(copy->currentSubSkill()->getUid(), 4242);
  EXPECT_EQ(copy->currentSubSkill()->getPrepareTime(), 1300);
  EXPECT_EQ(copy->currentSubSkill()->getState(), SkillState_Prepare);
  FieldRecorder a(true);
  FieldRecorder b(true);
  s->recordFields(a, "skill");
  copy->recordFields(b, "skill");
  EXPECT_EQ(a.digest(), b.digest());
  copy->release();
  s->setCurrentSubSkill(nullptr);
  sub->release();
}

// ---------------------------------------------------------------------------
// Range and target checks.

TEST_F(SkillModel, ReachScalesWithTheRangeModifier) {
  battle({500});
  Skill* s = skill(103);  // range 1000
  s->cfg()->range = 300;
  caster()->props()->set_attackrangefactor(5000);
  EXPECT_EQ(Skill::reachOf(s->effectiveRange(false), 100), 450);
  EXPECT_EQ(Skill::reachOf(s->effectiveRange(false), 50), 225);
  EXPECT_TRUE(s->withInRangePoint(100 + 450));
  EXPECT_FALSE(s->withInRangePoint(100 + 451));
  caster()->props()->set_attackrangefactor(0);
  Unit* foe = state_->getUnitById(2);
  EXPECT_TRUE(s->withinRange(nullptr, 100));
  foe->setPos(420);  // distance 320, collision 20
  battle2::Unit* rec = const_cast<battle2::Unit*>(foe->getProtoUnit());
  rec->set_rangecollision(20);
  EXPECT_TRUE(s->withinRange(foe, 100));
  foe->setPos(500);
  EXPECT_EQ(s->getNearestAttackPos(foe), 180);
  caster()->setPos(900);
  EXPECT_EQ(s->getNearestAttackPos(foe), 820);
  s->cfg()->range = 1000;
}

TEST_F(SkillModel, UnsetRangeReachesEverythingWithoutOverflow) {
  battle({500});
  Skill* s = skill(100);  // no "range": 2,147,483,647
  ASSERT_EQ(s->cfg()->getRange(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(Skill::reachOf(std::numeric_limits<int32_t>::max(), 100), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(Skill::reachOf(std::numeric_limits<int32_t>::max(), 50), 1073741823);
  caster()->props()->set_attackrangefactor(5000);
  EXPECT_EQ(s->effectiveRange(false), std::numeric_limits<int32_t>::max());
  EXPECT_TRUE(s->withInRangePoint(9000));
  EXPECT_TRUE(s->withInRangePoint(-2000000000));
  EXPECT_TRUE(s->withinRange(state_->getUnitById(2), 100));
}

TEST_F(SkillModel, CurrentTargetAndRestrictions) {
  battle({500});
  Skill* s = skill(103);
  EXPECT_FALSE(s->checkCurrentTargetEligible());  // follow-party without a target
  s->setReleaseTargetById(2);
  EXPECT_TRUE(s->checkCurrentTargetEligible());
  state_->getUnitById(2)->setHp(0, false);
  EXPECT_FALSE(s->checkCurrentTargetEligible());
  EXPECT_TRUE(skill(100)->checkCurrentTargetEligible());  // no-target skills always
  EXPECT_TRUE(skill(1)->canIgnoreRestrictEffects({3}));
  EXPECT_FALSE(skill(100)->canIgnoreRestrictEffects({3}));
  EXPECT_TRUE(skill(100)->canIgnoreRestrictEffects({}));
}

TEST_F(SkillModel, CyclicChannelChainStopsAtTheFirstRepeat) {
  testing_support::LogCapture log;
  // 200 -> 201 -> 202 -> 201: the range of 202, the last new record.
  EXPECT_EQ(BattleConfig::getInstance()->getSkillConfig(200)->getDamageRange(), 40);
  bool logged = false;
  for (const std::string& line : log.take()) {
    if (line.find("channel chain comes back to skill(201)") != std::string::npos) logged = true;
  }
  EXPECT_TRUE(logged);
}

TEST_F(SkillModel, CastSpreadsThreatWithItsCriticalRoll) {
  battle({500, 600});
  Skill* s = skill(103);  // threat 10, always critical; the setting triples it
  s->setReleaseTargetById(2);
  s->cast(1000);
  EXPECT_EQ(state_->getUnitById(2)->getThreat(1), 30);
  EXPECT_EQ(state_->getUnitById(3)->getThreat(1), 0);  // not hit by a direct blow
  EXPECT_EQ(caster()->props()->getLastCastSkillId(), 103);
}

TEST_F(SkillModel, CastWithoutAFoeInReachThreatensEveryLivingFoe) {
  battle({500, 600, 700});
  state_->getUnitById(4)->setHp(0, false);
  skill(132)->cast(1000);  // no target: the prediction holds nobody
  EXPECT_EQ(state_->getUnitById(2)->getThreat(1), 10);
  EXPECT_EQ(state_->getUnitById(3)->getThreat(1), 10);
  EXPECT_EQ(state_->getUnitById(4)->getThreat(1), 0);
}

TEST_F(SkillModel, PredictionWidensAreasAndKeepsTheNearest) {
  battle({500, 600});
  caster()->props()->set_aoerange(5000);  // 300 -> 450 around the caster at 100
  std::vector<int> ids = skill(130)->getPredictTargetsId();
  EXPECT_EQ(ids, std::vector<int>{2});
  TearDown();
  SetUp();
  desc_.Clear();
  battle({300, 250, 150, 350});
  Random mirror = state_->random();
  ids = skill(131)->getPredictTargetsId();
  EXPECT_EQ(ids, (std::vector<int>{4, 3}));  // the two nearest, nearest first; no draw
  EXPECT_EQ(mirror.rand(), state_->random().rand());
}

TEST_F(SkillModel, EveryApplyDrawsTheAnimationGroup) {
  battle();
  Skill* s = skill(100);  // one animation group: the draw is still made
  NormalSkillFsm::Instance()->tick(s, 950, 50);
  NormalSkillFsm::Instance()->confirm(s, nullptr, 0, 1000);
  Random mirror = state_->random();
  NormalSkillFsm::Instance()->apply(s, 1000);
  mirror.rand(1);
  EXPECT_EQ(mirror.rand(), state_->random().rand());
  EXPECT_EQ(s->getAniIndex(), 0);
  // No group at all: every phase lasts 0 and the first tick casts.
  Skill* bare = skill(106);
  NormalSkillFsm::Instance()->tick(bare, 950, 50);
  NormalSkillFsm::Instance()->confirm(bare, nullptr, 0, 1000);
  NormalSkillFsm::Instance()->apply(bare, 1000);
  EXPECT_EQ(bare->chantD() + bare->prepareD() + bare->releaseD(), 0);
  state_->setCurrentTime(1000);
  NormalSkillFsm::Instance()->tick(bare, 1000, 50);
  EXPECT_EQ(caster()->getSkillCastTimes(106), 1);
  EXPECT_TRUE(bare->isReady());
}

TEST_F(SkillModel, InterruptionRulesByPhase) {
  battle({500});
  Skill* basic = skill(1);
  basic->setState(SkillState_Prepare);
  EXPECT_FALSE(basic->isCanCancelByMove(false));  // no "respondImmedi"
  EXPECT_TRUE(basic->canBeBrokenByHurt());
  basic->cfg()->respondImmedi = true;
  EXPECT_TRUE(basic->isCanCancelByMove(false));
  basic->cfg()->respondImmedi = false;
  basic->setState(SkillState_Release);
  EXPECT_FALSE(basic->isCanCancelByMove(true));
  EXPECT_TRUE(basic->canSubscribeOtherSkill());
  basic->setState(SkillState_Chant);
  EXPECT_TRUE(basic->isCanCancelByMove(true));
  EXPECT_FALSE(basic->isCanCancelByKeepMove(true));
  EXPECT_TRUE(basic->isCanCancelByKeepMove(false));
  basic->setState(SkillState_Recover);
  EXPECT_TRUE(basic->canReleaseOtherSkill());
  // No push-back without "hit_adjust_dis".
  EXPECT_EQ(basic->calHitMovePos(50), caster()->pos());
}

// A player's hit pushes it back from a target it stands in: collision
// ranges, positions and the configured push-back from anywhere in the int
// range saturate.
class PushBack : public testing_skills::ConfiguredBattle {
 public:
  PushBack()
      : ConfiguredBattle(R"({"checksum":"push-back",
          "k_v_pairs":[{"key":"hit_adjust_dis","value":"2000000000"}],
          "skills":[{"_id":1,"kind":"attack","range":1000,"target":{"type":"follow-party","party":[{"who":"foe"}]}}]})") {}
};

TEST_F(PushBack, CollisionRangesPositionsAndPushBackAtTheIntLimits) {
  const struct {
    int casterPos, targetPos, range, expected;
  } cases[] = {
      {5000, 5010, 100, 4810},           // in range: pushed back by the overlap 190
      {5000, 5010, INT_MAX, 5000 - 2000000000},  // the push-back of 2e9 x 50 / 50, less than the overlap
      {INT_MIN, INT_MAX, INT_MAX, INT_MIN},      // 2^32 - 1 apart, reach 2^32 - 2: no push-back
  };
  for (const auto& c : cases) {
    battle2::BattleDesc desc;
    desc.set_battleid("push-back");
    desc.set_mapx(10000);
    battle2::Unit player = testing_skills::fighter(1, 1, c.casterPos, 1, {1});
    player.set_kind(battle2::UnitKind_Player);
    player.mutable_userbaseinfo()->set_uid(11);
    player.set_rangecollision(c.range);
    battle2::Unit foe = testing_skills::fighter(2, 2, c.targetPos, 0, {1});
    foe.set_rangecollision(c.range);
    *desc.add_units() = player;
    *desc.add_units() = foe;
    TearDown();
    SetUp();
    start(desc);
    Skill* hit = state_->getUnitById(1)->getSkill(1);
    hit->setReleaseTime(state_->currentTime());
    hit->setReleaseTargetById(2);
    EXPECT_EQ(hit->calHitMovePos(50), c.expected) << c.casterPos << " " << c.targetPos << " " << c.range;
  }
}

// ---------------------------------------------------------------------------
// The damage request and result.

TEST(DealDamageRecord, DefaultsAndTheBaseAmount) {
  const DealDamageInfo d;
  EXPECT_EQ(d.kind, 1);
  EXPECT_EQ(d.hitCount, 1);
  EXPECT_TRUE(d.canCritical);
  EXPECT_EQ(d.damageFactor, 10000);
  EXPECT_EQ(d.damage, 0);
  EXPECT_TRUE(d.tag.empty());
  const DealDamageResult r;
  EXPECT_EQ(r.damage, 0);
  EXPECT_FALSE(r.isHit);
}

TEST_F(SkillModel, RequestTakesItsAmountFromTheMastersLevel) {
  battle();
  const Property p;
  const DealDamageInfo none(5, 1, skill(100)->cfg(), 1, nullptr, 0, p, UnitBaseProp(), UnitBaseProp(), 0, nullptr,
                            false, false, "", nullptr, UnitBaseProp(), UnitBaseProp(), true, 0, 0);
  EXPECT_EQ(none.damage, 0);  // no damage definition, no level data
  const DealDamageInfo sub(5, 1, skill(101)->cfg(), 1, skill(100)->cfg(), 2, p, UnitBaseProp(), UnitBaseProp(), 0,
                           nullptr, true, false, "", nullptr, UnitBaseProp(), UnitBaseProp(), true, 0, 0);
  EXPECT_EQ(sub.damage, 77);  // the master's level data, not the sub-skill's
  // Copies own their caster snapshot: writing one leaves the other.
  DealDamageInfo a = skill(100)->makeDamageInfo(UnitBaseProp(), 0, nullptr, 0, 0);
  DealDamageInfo b = a;
  b.casterProp.write().setCurHp(7);
  EXPECT_NE(a.casterProp->curHp(), 7);
  EXPECT_EQ(a.kind, DamageSource_Skill);
  EXPECT_TRUE(a.fromBearer);
  EXPECT_EQ(a.caster.id, 1);
}

TEST(DealDamageRecord, CasterBehindTarget) {
  DealDamageInfo d;
  auto at = [](int pos, int face) {
    UnitBaseProp p;
    p.pos = pos;
    p.face = face;
    return p;
  };
  const struct {
    UnitBaseProp caster, target;
    bool behind;
  } rows[] = {
      {at(100, 1), at(200, 1), true},  {at(300, 1), at(200, 1), false}, {at(300, 0), at(200, 0), true},
      {at(100, 0), at(200, 0), false}, {at(100, 1), at(200, 0), false}, {at(200, 1), at(200, 1), false},
      {at(100, 2), at(200, 2), false},
  };
  for (const auto& row : rows) {
    d.caster = row.caster;
    d.target = row.target;
    EXPECT_EQ(d.isCasterBehindTarget(), row.behind) << row.caster.pos << " " << row.target.pos;
  }
}

TEST(DealDamageRecord, LeechIsAWideProduct) {
  EXPECT_EQ(leechHPOf(100, 2500), 25);
  EXPECT_EQ(leechHPOf(999, 1), 0);  // toward zero
  // 300000 x 10000 overflows 32 bits; the leech is the whole hit.
  EXPECT_EQ(leechHPOf(300000, 10000), 300000);
  EXPECT_EQ(leechHPOf(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()),
            std::numeric_limits<int32_t>::max());
}

}  // namespace
}  // namespace zelkbattle
