// A blow settled on a world state: who is hit, how many, in which order,
// and which draws it takes.
#include "battle/world/damage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/config/config_projectile.h"
#include "battle/config/config_skill.h"
#include "battle/driver/battle_core_units.h"
#include "battle/framework/property.h"
#include "battle/support/file_loader.h"
#include "battle/world/battle_core.h"
#include "battle/world/damage_rules.h"
#include "battle/world/deal_damage.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "tests/battle/unit_desc.h"

namespace zelkbattle {
namespace {

// Answers every path with the same five skills, so each test picks its rule by id: 1 aims at a
// point, 2 takes foes without a chosen target, 3 accepts only pals, 4 may also target fake units,
// and 5 carries a steal chance of 10000.
class TextLoader final : public FileLoader {
 public:
  std::string readFile(const std::string&) override {
    return R"({"checksum":"damage-test","skills":[
      {"_id":1,"kind":"skill","target":{"type":"point","party":[{"who":"foe"}]}},
      {"_id":2,"kind":"skill","target":{"type":"no-target","party":[{"who":"foe"}]}},
      {"_id":3,"kind":"skill","target":{"type":"follow-party","party":[{"who":"pal"}]}},
      {"_id":4,"kind":"skill","canTargetFakeNpc":true,
       "target":{"type":"follow-party","party":[{"who":"foe"}]}},
      {"_id":5,"kind":"skill","stealBuffChance":10000,"stealBuffPar":"1|0",
       "target":{"type":"follow-party","party":[{"who":"foe"}]}}]})";
  }
};

battle2::Unit fighter(int npcId, int team, int location, int faceDir) {
  return testing_desc::npcDesc(npcId, team, location, faceDir);
}

// A caster (unit 1, team 1, at 1000 facing right, aoerange as given) and
// foes of team 2 at the given positions (units 2, 3, ...).
class Blow : public ::testing::Test {
 protected:
  // The loader has to be installed before load(), which reads its text through it; the path may be
  // empty because this loader ignores it.
  void SetUp() override {
    BattleConfig::getInstance()->setFileLoader(&loader_);
    BattleConfig::getInstance()->load("");
  }
  // Destroying the configuration here keeps the singleton from holding a pointer to loader_ once
  // the fixture is gone, and makes the next test load anew.
  void TearDown() override {
    BattleCore::release(core_);
    BattleConfig::destory();
  }
  // Call it once per test, after filling extra_: units are appended to desc_, and core_ is
  // overwritten. Ids follow the order of adding, so the caster is 1, the first foe 2, and the
  // extras come after the last foe.
  State& field(const std::vector<int>& foes, int aoerange = 0) {
    desc_.set_battleid("blow");
    desc_.set_mapx(3000);
    // A fixed seed makes the draws the same on every run.
    desc_.set_seed(3);
    battle2::Unit caster = fighter(1, 1, 1000, 1);
    caster.mutable_prop()->set_aoerange(aoerange);
    *desc_.add_units() = caster;
    for (size_t i = 0; i < foes.size(); ++i) *desc_.add_units() = fighter(100 + int(i), 2, foes[i], 0);
    for (const battle2::Unit& u : extra_) *desc_.add_units() = u;
    core_ = BattleCore::create(desc_, true);
    BattleSpawner(*core_).createUnitsByDesc(core_->lastState());
    return *core_->lastState();
  }
  // Builds a blow by unit 1 but leaves target and targetPos to the test. The caster and its
  // properties are copied at the call, so later changes to the unit don't reach them. The damage
  // definition is shared: damageDef points at def_, so another call also changes the kind and
  // range seen by earlier blows.
  DealDamageInfo blow(State& s, int skillId, int kind, int range) {
    def_.kind = kind;
    def_.range = range;
    DealDamageInfo info;
    info.skillCfg = BattleConfig::getInstance()->getSkillConfig(skillId);
    info.damageDef = &def_;
    info.caster = UnitBaseProp(s.getUnitById(1));
    info.casterProp = *s.getUnitById(1)->props();
    return info;
  }
  // Each hit overwrites this id, so after several hits it names the final victim, which lets a
  // test check the order; 0 means that nothing was hit.
  int lastHit(State& s) { return s.getUnitById(1)->props()->lastHitTargetId; }

  TextLoader loader_;
  battle2::BattleDesc desc_;
  std::vector<battle2::Unit> extra_;  // after the foes
  BattleCore* core_ = nullptr;
  DamageDef def_;
};

// The radius is 300 * (1 + 5000 / 10000) = 450, giving 550 to 1450 with both ends included. Units
// 3 and 4 stand exactly on the ends; units 2 and 5 are one step outside.
TEST_F(Blow, GroundAreaRadiusWidenedByTheCastersAoeRange) {
  // Range 300 at aoerange 5000 searches 450 around the point 1000.
  State& s = field({549, 550, 1450, 1451}, 5000);
  DealDamageInfo info = blow(s, 1, DamageKind_GroundArea, 300);
  info.targetPos = 1000;
  processDamage(s, info, 0, nullptr);
  EXPECT_EQ(info.hitCount, 2);
  EXPECT_EQ(lastHit(s), 4) << "victims are hit in ascending id";
}

// The distances for units 2 to 6 are 300, 100, 100, 300 and 0. The cap of 2 keeps 6 and then 3,
// nearest first, and they are hit in that order.
TEST_F(Blow, CappedVictimsAreTheNearestWithTiesInIdOrder) {
  State& s = field({700, 1100, 900, 1300, 1000});
  def_.maxVictims = 2;
  DealDamageInfo info = blow(s, 1, DamageKind_GroundArea, 500);
  info.targetPos = 1000;
  const Random before = s.random();
  processDamage(s, info, 0, nullptr);
  EXPECT_EQ(info.hitCount, 2);
  // Unit 6 stands on the point; units 3 and 4 are 100 away, and 3 is first.
  EXPECT_EQ(lastHit(s), 3);
  // Drawing once from the copy and once from the state gives equal numbers only if the blow left
  // the generator where it was.
  Random same = before;
  EXPECT_EQ(s.random().rand(), same.rand()) << "the nearest cap draws nothing";
}

// Five foes under a cap of 2 need three removals, drawn from 0..4, 0..3 and 0..2. The mirror
// generator replays them on a list of ids; survivors stay in ascending order, so ids[1] is the
// last one hit.
TEST_F(Blow, RandomCapTakesOneDrawPerRemovedVictim) {
  State& s = field({700, 1100, 900, 1300, 1000});
  def_.maxVictims = 2;
  def_.randomVictims = true;
  DealDamageInfo info = blow(s, 1, DamageKind_GroundArea, 500);
  info.targetPos = 1000;
  Random mirror = s.random();
  std::vector<int> ids{2, 3, 4, 5, 6};
  while (ids.size() > 2) ids.erase(ids.begin() + mirror.rand(0, static_cast<int>(ids.size()) - 1));
  processDamage(s, info, 0, nullptr);
  EXPECT_EQ(info.hitCount, 2);
  EXPECT_EQ(lastHit(s), ids[1]);
  // Equal next draws show that the blow used exactly as many as the mirror did.
  EXPECT_EQ(s.random().rand(), mirror.rand());
}

// Facing right, the cone covers 1000 to 1300, so it takes unit 3 at 1200 and misses unit 4 by one.
// Facing left it covers 700 to 1000 and takes unit 2 at 800.
TEST_F(Blow, ConeOpensTowardTheCastersFacing) {
  State& s = field({800, 1200, 1301});
  DealDamageInfo info = blow(s, 2, DamageKind_Cone, 300);
  processDamage(s, info, 0, nullptr);
  EXPECT_EQ(info.hitCount, 1);
  EXPECT_EQ(lastHit(s), 3);
  s.getUnitById(1)->setFace(0);
  // A new blow is needed after the turn, since the first holds a copy of the caster from before
  // it.
  DealDamageInfo back = blow(s, 2, DamageKind_Cone, 300);
  processDamage(s, back, 0, nullptr);
  EXPECT_EQ(back.hitCount, 1);
  EXPECT_EQ(lastHit(s), 2);
}

TEST_F(Blow, DirectBlowsCheckTheirTarget) {
  State& s = field({1100});
  DealDamageInfo foe = blow(s, 2, DamageKind_Direct, 0);
  foe.target = UnitBaseProp(s.getUnitById(2));
  processDamage(s, foe, 0, nullptr);
  EXPECT_EQ(foe.hitCount, 1);

  // No unit has id 77, so the blow ends without a hit.
  DealDamageInfo missing = blow(s, 2, DamageKind_Direct, 0);
  missing.target.id = 77;
  processDamage(s, missing, 0, nullptr);
  EXPECT_EQ(missing.hitCount, 0);

  DealDamageInfo palOnly = blow(s, 3, DamageKind_Direct, 0);  // a heal for friends
  palOnly.target = UnitBaseProp(s.getUnitById(2));
  processDamage(s, palOnly, 0, nullptr);
  EXPECT_EQ(palOnly.hitCount, 0);

  // A blow without a skill configuration hits nothing, even though its target is a valid foe.
  DealDamageInfo noSkill = blow(s, 2, DamageKind_Direct, 0);
  noSkill.skillCfg = nullptr;
  noSkill.target = UnitBaseProp(s.getUnitById(2));
  processDamage(s, noSkill, 0, nullptr);
  EXPECT_EQ(noSkill.hitCount, 0);

  // A kind that matches no known shape also yields zero hits.
  DealDamageInfo unknown = blow(s, 2, 9, 0);
  processDamage(s, unknown, 0, nullptr);
  EXPECT_EQ(unknown.hitCount, 0);
}

// The foe list is empty, so the fake unit gets id 2. Skills 2 and 4 both aim at foes, but only 4
// sets canTargetFakeNpc. A null target is refused even then.
TEST_F(Blow, FakeUnitsNeedASkillThatMayTargetThem) {
  battle2::Unit fake = fighter(300, 2, 1100, 0);
  fake.set_fakenpc(1);
  extra_.push_back(fake);  // unit 2
  State& s = field({});
  Unit* target = s.getUnitById(2);
  ASSERT_TRUE(target->isFakeUnit());
  DealDamageInfo plain = blow(s, 2, DamageKind_Direct, 0);
  EXPECT_FALSE(checkSkillTarget(s, target, plain, true));
  DealDamageInfo fakeOk = blow(s, 4, DamageKind_Direct, 0);
  EXPECT_TRUE(checkSkillTarget(s, target, fakeOk, true));
  EXPECT_FALSE(checkSkillTarget(s, nullptr, fakeOk, true));
}

TEST_F(Blow, DelayedBlowsWaitInASettlement) {
  State& s = field({1100});
  const int before = s.getEntityCount();
  DealDamageInfo info = blow(s, 2, DamageKind_Direct, 0);
  info.target = UnitBaseProp(s.getUnitById(2));
  processDamage(s, info, 500, nullptr);
  // The delay of 500 adds one entity at the end of the list, so the old count is its index.
  ASSERT_EQ(s.getEntityCount(), before + 1);
  EXPECT_EQ(s.getEntityByIdx(before)->kind(), EntityKind_Settlement);
  EXPECT_EQ(lastHit(s), 0) << "nothing is hit yet";
}

TEST_F(Blow, BounceTurnsTheBlowBackOnItsCaster) {
  State& s = field({1100});
  Unit* caster = s.getUnitById(1);
  Unit* bouncer = s.getUnitById(2);
  DealDamageInfo info = blow(s, 2, DamageKind_Direct, 0);
  info.target = UnitBaseProp(bouncer);
  // The bounce rewrites info.caster and info.target, so the original pair is passed as separate
  // copies.
  const UnitBaseProp casterCopy = info.caster;
  const UnitBaseProp targetCopy = info.target;
  processBounceDamage(s, info, bouncer, casterCopy, targetCopy);
  EXPECT_TRUE(info.bounced);
  EXPECT_EQ(info.initialCasterId, 1);
  EXPECT_EQ(info.caster.id, 2) << "the bouncer strikes back";
  EXPECT_EQ(info.target.id, 1);
  EXPECT_EQ(bouncer->props()->lastHitTargetId, 1);
  EXPECT_EQ(caster->props()->lastHitTargetId, 0) << "the bouncer's own hit was quiet";
  // Without a bouncer there is nothing to turn back, and the result is 0.
  EXPECT_EQ(processBounceDamage(s, info, nullptr, casterCopy, targetCopy), 0);
}

TEST_F(Blow, StealingRollsOnlyForASkillThatSteals) {
  State& s = field({1100});
  std::vector<Unit*> victims{s.getUnitById(2)};
  Random mirror = s.random();
  DealDamageInfo plain = blow(s, 2, DamageKind_Direct, 0);
  processStealBuff(s, victims, plain);
  // The draw comes from a temporary copy, leaving the mirror one step behind the state; the next
  // line catches it up.
  EXPECT_EQ(s.random().rand(), Random(mirror).rand()) << "no chance, no roll";
  mirror.rand();
  DealDamageInfo steal = blow(s, 5, DamageKind_Direct, 0);
  processStealBuff(s, victims, steal);
  mirror.roll10K(10000);  // the roll; no buff to shuffle
  EXPECT_EQ(s.random().rand(), mirror.rand());
}

// Bounds 700 and 500 select the same units as 500 and 700, including those on the ends. The range
// 601 to 699 fits between units 3 and 4 and is empty.
TEST_F(Blow, AreaFilterTakesEitherOrderAndClosedEnds) {
  State& s = field({500, 600, 700});
  std::vector<int> ids;
  for (Unit* u : filterUnitsByArea(s, 700, 500)) ids.push_back(u->getId());
  EXPECT_EQ(ids, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(filterUnitsByArea(s, 601, 699).size(), 0u);
  // The checked form drops the caster itself (not its own foe).
  DealDamageInfo info = blow(s, 1, DamageKind_GroundArea, 0);
  // The range 0 to 3000 spans the whole map, so four units lie in it and three remain after the
  // check.
  EXPECT_EQ(filterUnitsByAreaAndCheck(s, 0, 3000, info).size(), 3u);
}

}  // namespace
}  // namespace zelkbattle
