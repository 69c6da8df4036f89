// Lion mode: weighted monster picks, the boss call and its delay, kills.
#include "battle/world/wave_lion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/driver/battle_core_units.h"
#include "battle/framework/emit_param.h"
#include "battle/support/file_loader.h"
#include "battle/world/battle_core.h"
#include "battle/world/obj_factory.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelkbattle {
namespace {

class TextLoader final : public FileLoader {
 public:
  explicit TextLoader(std::string text) : text_(std::move(text)) {}
  std::string readFile(const std::string&) override { return text_; }

 private:
  std::string text_;
};

// Scene 5: common monsters 1001 (4) and 1002 (6), a boss library that weighs
// 30 in all; killing 1002 adds five seconds. Monster 1001 has a special
// record that calls 1003 once, on three kills in a row.
const char* kConfig = R"({"checksum":"lion-test",
  "lion":[{"_id":5,"refreshInterval":1000,"monsterPos":800,"refreshTimeLimitNormal":3,
           "timeBonusMonsterID":1002,"timeBonusPerMonster":5000,
           "strNormalMonsterLib":"1001|4;1002|6","strBossMonsterLib":"2001|30"}],
  "lion_monster":[{"_id":1001,"conditionNum":3,"type":0,"strFollowMonsterLib":"1003|1"},
                  {"_id":1002,"conditionNum":0,"type":1,"chanceDeltaPerPlayer":2500,
                   "strFollowMonsterLib":"2001|9999;1003|2500"}]})";

battle2::Unit unit(battle2::EUnitKind kind, int npcId, int team) {
  battle2::Unit u;
  u.set_kind(kind);
  u.set_npckind(battle2::NpcKind_Npc);
  u.set_npcid(npcId);
  u.set_teamid(team);
  u.mutable_prop()->set_bahp(1000);
  if (kind == battle2::UnitKind_Player) u.mutable_userbaseinfo()->set_uid(7);
  return u;
}

class Lion : public ::testing::Test {
 protected:
  void SetUp() override {
    BattleConfig::getInstance()->setFileLoader(&loader_);
    BattleConfig::getInstance()->load("");
    desc_.set_battleid("lion");
    desc_.set_bttype(static_cast<battle2::EBattleType>(301));  // lion
    desc_.set_battletimes(5);
    desc_.set_mapx(2000);
    desc_.mutable_env()->set_battletime(60000);
    *desc_.add_units() = unit(battle2::UnitKind_Player, 1, 1);
    for (int id : {1001, 1002, 1003, 2001}) *desc_.add_units() = unit(battle2::UnitKind_Npc, id, 2);
    core_ = BattleCore::create(desc_, true);
    // Only the player takes the field; the NPC records are the templates.
    s().addEntity(CObjFactoryUnit(desc_.units(0)));
  }
  void TearDown() override {
    BattleCore::release(core_);
    BattleConfig::destory();
  }
  Unit* CObjFactoryUnit(const battle2::Unit& rec) { return CObjFactory::Instance()->CreateUnit(&s(), rec); }
  State& s() { return *core_->lastState(); }
  int count(int npcId) {
    std::vector<Unit*> out;
    s().getNpcByNpcId(npcId, out);
    return static_cast<int>(out.size());
  }
  std::vector<std::string> takeEvents() {
    std::vector<std::string> names;
    for (EmitParam* e : s().ephemeralEvents()) {
      names.push_back(e->getName());
      delete e;
    }
    s().ephemeralEvents().clear();
    return names;
  }

  TextLoader loader_{kConfig};
  battle2::BattleDesc desc_;
  BattleCore* core_ = nullptr;
  LionBook book_;
};

TEST_F(Lion, CommonPickDrawsAgainstTheBossLibrarysTotal) {
  // The draw runs 1..30 over a library of 10: above 10 nothing comes. A
  // summoned monster then draws its place among the refresh positions.
  Random mirror = s().random();
  int expected = 0;
  for (int i = 0; i < 60; ++i) {
    if (mirror.rand(1, 30) <= 10) {
      ++expected;
      mirror.rand(1, 1);
    }
    book_.addCommMonster(s());
  }
  EXPECT_EQ(count(1001) + count(1002), expected);
  EXPECT_GT(expected, 0);
  EXPECT_LT(expected, 60);
  EXPECT_EQ(book_.callCount(1001) + book_.callCount(1002), static_cast<uint32_t>(expected));
  // Every draw went through the state's generator, one per pick.
  EXPECT_EQ(s().random().rand(), mirror.rand());
}

TEST_F(Lion, BossComesOnTheSixtyFirstStepAfterItsCall) {
  book_.addBossMonster(s());
  EXPECT_TRUE(book_.bossCalled());
  EXPECT_EQ(book_.pendingBossNpcId(), 2001u);
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"on-boss-appear"}));
  EXPECT_TRUE(book_.hasMonster(s())) << "a pending boss counts";
  int step = 0;
  while (count(2001) == 0 && step < 100) {
    ++step;
    book_.UpdateDelaySummon(s(), 50);
  }
  EXPECT_EQ(step, 61);
  EXPECT_EQ(book_.pendingBossNpcId(), 0u);
  // Once called, the periodic spawn calls nothing more.
  const int before = s().getEntityCount();
  book_.addRandMonster(s(), 0);
  EXPECT_EQ(s().getEntityCount(), before);
}

TEST_F(Lion, FullCommonCountsCallTheBoss) {
  EXPECT_FALSE(book_.summonMonsterIsFull(s(), 1));
  book_.addMonCallCount(2001);  // not a common monster: not counted
  EXPECT_FALSE(book_.summonMonsterIsFull(s(), 1));
  book_.addMonCallCount(1001);
  book_.addMonCallCount(1002);
  EXPECT_TRUE(book_.summonMonsterIsFull(s(), 2));
  book_.addRandMonster(s(), 2);
  EXPECT_TRUE(book_.bossCalled());
}

TEST_F(Lion, ThreeKillsInARowCallTheBossAndClearTheStreak) {
  Unit* killer = s().getUnitById(1);
  for (int i = 0; i < 4; ++i) {
    Unit* victim = CObjFactoryUnit(desc_.units(1));  // 1001
    s().addEntity(victim);
    victim->setHp(0, false);
    book_.onKill(s(), killer, victim);
  }
  EXPECT_TRUE(book_.bossCalled());
  // The third kill cleared the streak; the fourth starts a new one.
  EXPECT_EQ(book_.recentKills(), (KillRecord{1001}));
  // The follow-up on the third kill closed the kill list for good.
  EXPECT_TRUE(book_.specialFollowUpDone());
  EXPECT_EQ(book_.getKillList(), (std::vector<int>{1001, 1001, 1001}));
  EXPECT_EQ(count(1003), 1) << "the special follow-up comes once per battle";
}

TEST_F(Lion, ChanceFollowUpGrowsWithThePlayers) {
  // Type 1: one roll 1..10000 against the first entry's weight plus 2500 per
  // player beyond the first. Alone, 2500 of 10000; a second player makes it
  // 5000. A summoned monster then draws its place.
  for (int players : {1, 2}) {
    if (players == 2) {
      BattleCore::release(core_);
      *desc_.add_units() = unit(battle2::UnitKind_Player, 2, 1);
      core_ = BattleCore::create(desc_, true);
    }
    const int chance = 2500 * players;
    Random mirror = s().random();
    int expected = 0;
    const int before = count(1003);
    for (int i = 0; i < 40; ++i) {
      if (mirror.rand(1, 10000) <= chance) {
        ++expected;
        mirror.rand(1, 1);
      }
      book_.addSupperMonster(s(), 1002);
    }
    EXPECT_EQ(count(1003) - before, expected) << players << " players";
    EXPECT_EQ(count(2001), 0) << "only the entry of the smallest npc id is ever summoned";
    EXPECT_EQ(s().random().rand(), mirror.rand());
  }
}

TEST_F(Lion, TimeBonusMonsterLengthensTheBattle) {
  Unit* killer = s().getUnitById(1);
  Unit* victim = CObjFactoryUnit(desc_.units(2));  // 1002
  s().addEntity(victim);
  const int length = core_->getGameLength();
  book_.onKill(s(), killer, victim);
  EXPECT_EQ(core_->getGameLength(), length + 5000);
  EXPECT_EQ(s().getAddedTime(), 5000u);
  // A victim no longer filed in the state is not counted.
  Unit* stray = CObjFactoryUnit(desc_.units(2));
  book_.onKill(s(), killer, stray);
  EXPECT_EQ(core_->getGameLength(), length + 5000);
  stray->release();
}

}  // namespace
}  // namespace zelkbattle
