// Shop purchases with their tips, item skills and buffs, money income in
// melee and zombie battles, threat copies, the skill group actions and the
// client monster summons.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/driver/battle_core_units.h"
#include "battle/framework/command.h"
#include "battle/framework/emit_param.h"
#include "battle/script/script_manager.h"
#include "battle/world/battle_core.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "tests/battle/log_capture.h"
#include "tests/battle/skill_fixture.h"
#include "tests/battle/unit_desc.h"

namespace zelkbattle {
namespace {

// Items: 501 type 0 at 30, 502 type 1, 503 type 2 (buff 950 on the buyer),
// 504 type 3 (an instant skill), 505 type 3 summoning past its limit, 506
// type 0 for nothing.
const char* kShopConfig = R"({"checksum":"shop-test",
  "k_v_pairs":[{"key":"failover_time","value":"0"},{"key":"copy_threat","value":"50"}],
  "buffs":[{"_id":950,"type1":1,"layer":1}],
  "skills":[
    {"_id":1,"kind":"attack","range":100,"target":{"type":"follow-party","party":[{"who":"foe"}]},
     "animations":[{"ID":1,"prepareD":100}]},
    {"_id":60,"kind":"skill","cdD":1000,"group":[3],"target":{"type":"no-target"},"animations":[{"ID":1,"prepareD":100}]},
    {"_id":61,"kind":"skill","cdD":1000,"group":[4],"target":{"type":"no-target"},"animations":[{"ID":1,"prepareD":100}]},
    {"_id":70,"kind":"skill","target":{"type":"no-target","party":[{"who":"self"}]},
     "buffId2":950,"buffScript2":"buffadd12","buffCh2":10000,"buffTime2":5000,"animations":[{"ID":1}]},
    {"_id":71,"kind":"skill","cdD":1000,"target":{"type":"no-target"},"animations":[{"ID":1,"prepareD":100}]},
    {"_id":72,"kind":"skill","target":{"type":"no-target"},"summon":{"summonMax":0},"summonArgs":[{}],
     "animations":[{"ID":1}]}
  ],
  "melee_config":[{"numResPerTime":20,"resGetAccelerateTime":10000,"percentageFactorResPerTime":15000}],
  "zombie_config":[{"resNpcId":777,"numResPerTimePerResNpc":3,"numResPerTime":5,"numResPerTime2":10,
                    "numResPerTime3":15}],
  "melee_shop":[{"_id":501,"type":0,"price":30,"skillId":71},{"_id":502,"type":1,"price":10,"skillId":71},
                {"_id":503,"type":2,"price":10,"skillId":70},{"_id":504,"type":3,"price":10,"skillId":71},
                {"_id":505,"type":3,"price":10,"skillId":72},{"_id":506,"type":0,"price":0,"skillId":71}]
})";

battle2::Unit shopUnit(bool player, int team, int location, int npcId = 0) {
  battle2::Unit u =
      testing_desc::npcDesc(npcId != 0 ? npcId : 100 + team, team, location, testing_desc::towardFoes(team));
  if (player) {
    u.set_kind(battle2::UnitKind_Player);
    u.clear_npckind();
    u.mutable_userbaseinfo()->set_uid(5000 + location);
  }
  u.set_rangevision(100);
  testing_skills::addSkills(u, {1, 60, 61});
  return u;
}

class ShopTest : public testing_skills::ConfiguredBattle {
 public:
  ShopTest() : ConfiguredBattle(kShopConfig) {}
  void SetUp() override { load(kShopConfig); }
  void load(const std::string& text) {
    BattleConfig::destory();
    loader_ = testing_skills::TextLoader{text};
    BattleConfig::getInstance()->setFileLoader(&loader_);
    BattleConfig::getInstance()->load("");
  }
  State& battle(const std::vector<battle2::Unit>& units, int type = 3) {
    battle2::BattleDesc desc;
    desc.set_battleid("shop");
    desc.set_mapx(5000);
    desc.set_seed(3);
    desc.set_bttype(battle2::EBattleType(type));
    desc.mutable_env()->set_battletime(60000);
    for (const battle2::Unit& u : units) *desc.add_units() = u;
    core_ = BattleCore::create(desc, true);
    BattleSpawner(*core_).createUnitsByDesc(core_->lastState());
    stepOutOfStart();
    return *state_;
  }
  Unit* unit(int id) { return core_->lastState()->getUnitById(id); }
  int buy(Unit* u, int item, int count, TipsType& tips, bool withCommand = true) {
    Command cmd;
    cmd.cmdID = Cmd_BuyItem;
    cmd.unitId = u->getId();
    const int now = state_->currentTime();
    return u->buyItem(item, count, now, 0, withCommand ? &cmd : nullptr, tips);
  }
};

// Every refusal with its tips; money and held items change only on success.
TEST_F(ShopTest, PurchaseTips) {
  battle({shopUnit(true, 1, 1000), shopUnit(false, 2, 4000)});
  Unit* p = unit(1);
  struct Case {
    const char* what;
    int item;
    int count;
    int money;
    int expectTips;  // 1: bought
    int moneyAfter;
  } cases[] = {
      {"count 0", 501, 0, 100, 2, 100},
      {"negative count", 501, -3, 100, 2, 100},
      // Only a count below 1 is refused by its size.
      {"a hundred at 30", 501, 100, 100000, 1, 97000},
      // 30 x 143165577 wraps to 14 in 32 bits: it must not pass for 59.
      {"a count whose cost wraps", 501, 143165577, 59, 4, 59},
      {"unknown item", 999, 1, 100, 3, 100},
      {"59 for two at 30", 501, 2, 59, 4, 59},
      {"60 for two at 30", 501, 2, 60, 1, 0},
      {"99 at 30", 501, 99, 2970, 1, 0},
      {"a first type-1 item", 502, 1, 10, 1, 0},
      {"a second type-1 item", 502, 1, 10, 6, 10},
      {"a summon past its limit", 505, 1, 10, 7, 10},
      // Free, but more than any unit can hold: refused before the loop that
      // would hold them all.
      {"two thousand million free items", 506, 2000000000, 0, 2, 0},
  };
  for (const Case& c : cases) {
    p->fieldsForTest().money = c.money;
    TipsType tips = TipsType_Buy;
    const int r = buy(p, c.item, c.count, tips);
    EXPECT_EQ(r, c.expectTips == 1 ? 1 : -1) << c.what;
    EXPECT_EQ(static_cast<int>(tips), c.expectTips) << c.what;
    EXPECT_EQ(p->getMoney(), c.moneyAfter) << c.what;
  }
  // The two bought at 30 have consecutive instance ids.
  const std::vector<int> held = p->getBuyedItemsByType(0);
  ASSERT_GE(held.size(), 2u);
  EXPECT_EQ(held[1], held[0] + 1);
  EXPECT_EQ(p->getItemIdByInstanceID(held[0]), 501);
  EXPECT_EQ(p->getItemIdByInstanceID(-1), 0);
  EXPECT_TRUE(p->isItemFull(0, 2));
  EXPECT_FALSE(p->isItemFull(4, 1));

  // Refused buyers: no command, an NPC, a dead unit.
  TipsType tips = TipsType_Buy;
  p->fieldsForTest().money = 100;
  EXPECT_EQ(buy(p, 501, 1, tips, false), -1);
  EXPECT_EQ(tips, TipsType_BuyRefused);
  tips = TipsType_Buy;
  EXPECT_EQ(buy(unit(2), 501, 1, tips), -1);
  EXPECT_EQ(tips, TipsType_BuyRefused);
  p->setHp(0, false);
  tips = TipsType_Buy;
  EXPECT_EQ(buy(p, 501, 1, tips), -1);
  EXPECT_EQ(tips, TipsType_BuyRefused);
  EXPECT_EQ(p->getMoney(), 100);
}

TEST_F(ShopTest, BuffItemsInstantItemsAndTheirLimits) {
  battle({shopUnit(true, 1, 1000), shopUnit(false, 2, 4000)});
  Unit* p = unit(1);
  p->fieldsForTest().money = 1000;
  TipsType tips = TipsType_Buy;
  // A buff item: its buff on the buyer, a record, no item skill left.
  ASSERT_EQ(buy(p, 503, 1, tips), 1);
  EXPECT_TRUE(p->hasBuff(950));
  EXPECT_EQ(p->getBuyedItemsByType(2).size(), 1u);
  EXPECT_TRUE(p->getItemSkills().empty());
  ASSERT_EQ(buy(p, 503, 2, tips), 1);
  EXPECT_EQ(buy(p, 503, 1, tips), -1);
  EXPECT_EQ(tips, TipsType_BuyBuffItemFull);

  // An instant item: cast through the skill command road, no record kept,
  // its skill lives until it has been cast and cooled down.
  tips = TipsType_Buy;
  ASSERT_EQ(buy(p, 504, 1, tips), 1);
  EXPECT_TRUE(p->getBuyedItemsByType(3).empty());
  ASSERT_EQ(p->getInstructionsCount(), 1);
  const int instance = p->getNextInstruction().itemInstanceId;
  EXPECT_NE(p->getItemSkill(instance), nullptr);
  step();
  tips = TipsType_Buy;
  EXPECT_EQ(buy(unit(1), 504, 1, tips), -1) << "its cast is in progress";
  EXPECT_EQ(tips, TipsType_BuySkillInProgress);
  for (int i = 0; i < 10; ++i) step();
  EXPECT_EQ(unit(1)->getItemSkill(instance), nullptr) << "cast and in cooldown: gone";
}

// Money comes in 5000 ms periods from the first update, one per call.
TEST_F(ShopTest, MeleeIncomePeriods) {
  battle({shopUnit(true, 1, 1000), shopUnit(false, 2, 4000)}, 3);
  Unit* p = unit(1);
  Unit* npc = unit(2);
  p->fieldsForTest().moneyUpdateTime = 0;
  p->fieldsForTest().money = 0;
  npc->fieldsForTest().money = 0;
  const struct {
    int now;
    int money;
  } calls[] = {{1250, 0}, {6200, 0}, {6250, 20}, {11250, 40},
               // late: one period per call, until the periods catch up with the time
               {30000, 60}, {30000, 80}, {30000, 100}, {30000, 100},
               // 9000 ms before the end, within "resGetAccelerateTime": 20 x 1.5
               {51000, 130}};
  for (const auto& c : calls) {
    p->updateMoney(c.now);
    npc->updateMoney(c.now);
    EXPECT_EQ(p->getMoney(), c.money) << c.now;
  }
  EXPECT_EQ(npc->getMoney(), 0) << "NPCs earn nothing";
}

TEST_F(ShopTest, ZombieIncomeCountsOwnResourceNpcs) {
  // Two players, two resource NPCs of player 1, one of player 2.
  battle({shopUnit(true, 1, 1000), shopUnit(true, 1, 1200), shopUnit(false, 1, 1300, 777),
          shopUnit(false, 1, 1400, 777), shopUnit(false, 1, 1500, 777), shopUnit(false, 2, 4000)},
         302);
  unit(3)->setSummonerId(1);
  unit(4)->setSummonerId(1);
  unit(5)->setSummonerId(2);
  Unit* p = unit(1);
  EXPECT_EQ(p->getSummonResourceNpcCount(), 2);
  p->fieldsForTest().moneyUpdateTime = 1000;
  p->fieldsForTest().money = 0;
  p->updateMoney(6000);
  EXPECT_EQ(p->getMoney(), 16);
  // In a battle of another type the period passes without income.
  p->fieldsForTest().moneyUpdateTime = 0;
}

// Threat decays in the first step at least 1000 ms after the last decay:
// every entry of 1 or more keeps 90 % (at 1000 per 10,000), truncated, so
// an entry of 1 drops to 0.
TEST_F(ShopTest, ThreatDecaysOnceASecond) {
  std::string text = kShopConfig;
  const std::string kv = R"({"key":"copy_threat","value":"50"})";
  text.replace(text.find(kv), kv.size(), kv + R"(,{"key":"threat_reduction_percent","value":"1000"})");
  load(text);
  battle({shopUnit(true, 1, 1000), shopUnit(false, 2, 4000)});
  unit(2)->addThreat(1, 1000);
  unit(2)->addThreat(3, 1);
  const int last = unit(2)->fieldsForTest().lastThreatReduceTime;
  for (int i = 0; i < 40 && unit(2)->getThreat(1) == 1000; ++i) step();
  EXPECT_EQ(unit(2)->getThreat(1), 900);
  EXPECT_EQ(unit(2)->getThreat(3), 0);
  EXPECT_EQ(unit(2)->fieldsForTest().lastThreatReduceTime - last, 1000);
  for (int i = 0; i < 19; ++i) step();
  EXPECT_EQ(unit(2)->getThreat(1), 900) << "950 ms later";
  step();
  EXPECT_EQ(unit(2)->getThreat(1), 810);
}

TEST_F(ShopTest, ThreatCopiesAndAdds) {
  battle({shopUnit(false, 1, 1000), shopUnit(false, 2, 4000)}, 0);
  Unit* u = unit(1);
  u->addThreat(3, 100);
  u->addThreat(5, 400);
  u->copyHighestThreat(9);
  EXPECT_EQ(u->getThreat(9), 200);
  u->addThreat(7, -50);
  EXPECT_EQ(u->getThreat(7), 0);
  u->addThreat(7, 30);
  u->addThreat(7, -50);
  EXPECT_EQ(u->getThreat(7), 0);
  u->clearAllThreat();
  u->copyHighestThreat(9);
  EXPECT_EQ(u->fieldsForTest().threats.count(9), 0u) << "an empty table copies nothing";
  // Without "copy_threat" the copy is 0.
  TearDown();
  core_ = nullptr;
  load(R"({"checksum":"no-copy","skills":[{"_id":1,"kind":"attack","target":{"type":"follow-party"}}]})");
  battle({shopUnit(false, 1, 1000), shopUnit(false, 2, 4000)}, 0);
  unit(1)->addThreat(3, 100);
  unit(1)->copyHighestThreat(9);
  EXPECT_EQ(unit(1)->fieldsForTest().threats.count(9), 1u);
  EXPECT_EQ(unit(1)->getThreat(9), 0);
}

TEST(SplitIntGroups, SeparatorsAndNumbers) {
  using Groups = std::vector<std::vector<int32_t>>;
  const struct {
    const char* text;
    Groups groups;
  } cases[] = {
      {"3|-500;4", {{3, -500}, {4}}},
      {";;1|2;;", {{1, 2}}},
      {"|;|;", {}},
      {"", {}},
      {"7||8|;9", {{7, 8}, {9}}},
      {"x|+5;12abc|-", {{0, 5}, {12, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitIntGroups(c.text), c.groups) << c.text;
}

TEST_F(ShopTest, GroupActionsChangeTheirGroupAndLogTheRest) {
  LogCapture log("shop");
  battle({shopUnit(false, 1, 1000), shopUnit(false, 2, 4000)}, 0);
  Unit* u = unit(1);
  u->getSkill(60)->setCD(2000);
  u->getSkill(61)->setCD(2000);
  u->modSkillCDByGroupAction("3|-500;4");
  EXPECT_EQ(u->getSkill(60)->getCD(), 1500);
  EXPECT_EQ(u->getSkill(61)->getCD(), 2000);
  u->setSkillCDByGroupAction(";4|300;;");
  EXPECT_EQ(u->getSkill(61)->getCD(), 300);
  u->setSkillResourceCostDeltaByGroupAction("");
  EXPECT_EQ(log.count("Unit(1) modSkillCDByGroupAction par(3|-500;4) is error"), 1);
  EXPECT_EQ(log.count("Unit(1) modSkillCDByGroupAction par=3|-500;4"), 1);
  EXPECT_EQ(log.count("setSkillCDByGroupAction par("), 0);
  EXPECT_EQ(log.count("Unit(1) setSkillResourceCostDeltaByGroupAction par="), 1);
  EXPECT_EQ(log.count("setSkillResourceCostDeltaByGroupAction par("), 0);
}

// A summon command's count and positions come from the client.
TEST_F(ShopTest, SummonMonsterChecksItsCountAndClampsPositions) {
  battle2::Unit mon = shopUnit(false, 1, 10, 880);
  battle({shopUnit(true, 1, 1000), shopUnit(false, 2, 4000), mon}, 0);
  Unit* p = unit(1);
  MonStru list[2] = {{880, -70}, {880, 99999}};
  EXPECT_EQ(p->summonMonster(0, list), -1);
  EXPECT_EQ(p->summonMonster(-1, list), -1);
  EXPECT_EQ(p->summonMonster(17, list), -1);
  const int before = static_cast<int>(core_->lastState()->getEntities().size());
  ASSERT_EQ(p->summonMonster(2, list), 1);
  State& s = *core_->lastState();
  ASSERT_EQ(static_cast<int>(s.getEntities().size()), before + 2);
  std::vector<Unit*> made;
  s.getNpcByNpcId(880, made);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[1]->pos(), 0);
  EXPECT_EQ(made[2]->pos(), 5000);
}

}  // namespace
}  // namespace zelkbattle
