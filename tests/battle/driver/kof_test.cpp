// Rounds of one-fighter-per-team battles run on a world state.
#include "battle/world/round.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/driver/battle_core_units.h"
#include "battle/framework/emit_param.h"
#include "battle/framework/property.h"
#include "battle/world/battle_core.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelkbattle {
namespace {

// Every fighter starts with 10000 hp, so hp / 100 reads directly as a percentage; the strength
// test below depends on this.
battle2::Unit fighter(int team, int64_t uid, int npcId) {
  battle2::Unit u;
  u.set_kind(battle2::UnitKind_Player);
  u.set_npcid(npcId);
  u.set_teamid(team);
  u.mutable_userbaseinfo()->set_uid(uid);
  u.mutable_prop()->set_bahp(10000);
  return u;
}

// Two players, each with a line-up of three (the first already on the field).
class Kof : public ::testing::Test {
 protected:
  void SetUp() override {
    desc_.set_battleid("kof");
    desc_.set_bttype(battle2::BtType_Kof);
    desc_.set_mapx(1000);
    desc_.mutable_env()->set_battletime(45000);
    *desc_.add_units() = fighter(1, 11, 100);
    *desc_.add_units() = fighter(2, 21, 200);
    // Entry 0 of each line-up repeats the npc id already on the field; the later ones count up,
    // 101 and 102 for team 1, 201 and 202 for team 2.
    for (int k = 0; k < 3; ++k) {
      *desc_.add_kofunits() = fighter(1, 11, 100 + k);
      *desc_.add_kofunits() = fighter(2, 21, 200 + k);
    }
    core_ = BattleCore::create(desc_, true);
    BattleSpawner(*core_).createUnitsByDesc(&s());
    // Maps team id to line-up index. Both teams need a key here, because a team without one counts
    // as having nothing left.
    book_.kofUnitIndex() = {{1, 0}, {2, 0}};
  }
  void TearDown() override { BattleCore::release(core_); }
  State& s() { return *core_->lastState(); }
  // Returns the first player unit of the team, or null if there is none; the isP() check keeps
  // summons out. Fetch the pointer again after a new round starts, since the fighter may have been
  // replaced.
  Unit* fighterOf(int team) {
    std::vector<Unit*> units;
    s().getUnits(units);
    for (Unit* u : units) {
      if (u->isP() && u->teamId() == team) return u;
    }
    return nullptr;
  }
  // Drains the queue: each event is deleted and the list then cleared, so no dangling pointer
  // stays behind and a second call sees only newer events.
  std::vector<std::string> takeEvents() {
    std::vector<std::string> names;
    for (EmitParam* e : s().ephemeralEvents()) {
      names.push_back(e->getName());
      delete e;
    }
    s().ephemeralEvents().clear();
    return names;
  }

  battle2::BattleDesc desc_;
  BattleCore* core_ = nullptr;
  KofBook book_;
};

TEST_F(Kof, FirstRoundPreparesAndOpensAfterFiveSeconds) {
  EXPECT_TRUE(book_.isFirstKofRound());
  EXPECT_TRUE(book_.hasNextKofRound(s()));
  book_.startNewKofRound(s());
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"on-round-prepare"}));
  EXPECT_EQ(book_.getKofRoundCount(), 1);
  EXPECT_EQ(book_.getKofRoundLeftTime(), 45000);
  EXPECT_EQ(book_.getKofRoundPause(), 500);
  EXPECT_EQ(book_.kofUnitIndex(), (std::map<int, int>{{1, 0}, {2, 0}})) << "round 1 replaces nobody";

  // 100 steps of 50 ms make exactly 5000, and the delay must be exceeded, so step 101 opens the
  // round.
  for (int i = 0; i < 100; ++i) book_.updateKofRoundStartDelay(s(), 50);
  EXPECT_FALSE(book_.isKofRoundStarted()) << "5000 ms is not yet past the delay";
  book_.updateKofRoundStartDelay(s(), 50);
  EXPECT_TRUE(book_.isKofRoundStarted());
  // One step beyond the opening shows that the start event is not emitted twice.
  book_.updateKofRoundStartDelay(s(), 50);
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"on-round-start"}));
}

TEST_F(Kof, RoundTimeRunsOutAndNeverGoesNegative) {
  book_.startNewKofRound(s());
  EXPECT_FALSE(book_.checkKofRoundEnd(s()));
  // 899 * 50 = 44950, which leaves 50 of the 45000 ms. The next step of 80 overshoots by 30 and
  // must stop at 0.
  for (int i = 0; i < 899; ++i) book_.updateKofRoundTime(50);
  EXPECT_EQ(book_.getKofRoundLeftTime(), 50);
  book_.updateKofRoundTime(80);
  EXPECT_EQ(book_.getKofRoundLeftTime(), 0);
  EXPECT_TRUE(book_.checkKofRoundEnd(s()));
}

TEST_F(Kof, AFallenFighterEndsTheRoundOnceItsDeathHasPlayed) {
  book_.startNewKofRound(s());
  Unit* loser = fighterOf(2);
  loser->setHp(0, false);
  // The wait is measured from this time: at 2950 only 1950 ms have passed, at 3000 the full 2000,
  // and the round may end.
  loser->setLastDeadTime(1000);
  s().setCurrentTime(2950);
  EXPECT_FALSE(book_.checkKofRoundEnd(s())) << "still falling";
  s().setCurrentTime(3000);
  EXPECT_TRUE(book_.checkKofRoundEnd(s()));
  EXPECT_EQ(book_.getKofAliveTeams(s()), (std::map<int, int>{{1, 1}}));
  book_.endCurKofRound(s());
  EXPECT_EQ(book_.getKofRoundWinTeamId(), 1);
}

TEST_F(Kof, EqualHpIsADrawThatReplacesBothFighters) {
  book_.startNewKofRound(s());
  fighterOf(1)->setHp(4000, false);
  fighterOf(2)->setHp(4000, false);
  book_.endCurKofRound(s());
  EXPECT_EQ(book_.getKofRoundWinTeamId(), 0);
  EXPECT_TRUE(book_.hasNextKofRound(s()));
  book_.startNewKofRound(s());
  EXPECT_EQ(book_.kofUnitIndex(), (std::map<int, int>{{1, 1}, {2, 1}}));
  EXPECT_EQ(book_.getKofRoundCount(), 2);
  EXPECT_EQ(book_.getKofLastRoundWinTeamId(), 0);
}

TEST_F(Kof, AWinReplacesTheLosersFighterAndClearsTheField) {
  // A summon on the field does not outlive the round.
  battle2::Unit summon;
  summon.set_kind(battle2::UnitKind_Npc);
  summon.set_npcid(900);
  summon.set_teamid(1);
  summon.mutable_prop()->set_bahp(100);
  *desc_.add_summonunits() = summon;
  // The core from SetUp was built before the summon record was added, so it is released and
  // rebuilt, and the units are spawned again. TearDown frees only the core that core_ holds last.
  BattleCore::release(core_);
  core_ = BattleCore::create(desc_, true);
  BattleSpawner spawner(*core_);
  spawner.createUnitsByDesc(&s());
  ASSERT_EQ(spawner.summonUnitById(&s(), 900, 10, 1, 1, 1, 0, ""), 1);

  book_.startNewKofRound(s());
  fighterOf(1)->setHp(6000, false);
  fighterOf(2)->setHp(3000, false);
  book_.endCurKofRound(s());
  EXPECT_EQ(book_.getKofRoundWinTeamId(), 1);
  book_.startNewKofRound(s());
  EXPECT_EQ(book_.kofUnitIndex(), (std::map<int, int>{{1, 0}, {2, 1}}));
  EXPECT_EQ(book_.getKofLastRoundWinTeamId(), 1);
  // Entity 3 is the summon, created after the two fighters.
  EXPECT_TRUE(s().getEntityById(3)->shouldRemove());
  EXPECT_FALSE(fighterOf(1)->shouldRemove());
  EXPECT_FALSE(fighterOf(2)->shouldRemove());
}

TEST_F(Kof, StrengthCountsTheFighterAndUnusedEntries) {
  fighterOf(1)->setHp(3799, false);
  // Strength is the hp percentage, rounded down, plus 100 per entry left: 3799 of 10000 gives 37,
  // and 3 - 1 = 2 entries give 200, so 237.
  book_.kofUnitIndex()[1] = 1;  // two entries not yet brought in
  EXPECT_EQ(book_.getKofTeamLeftHpPercent(s(), 1), 237);
  // 3700 also gives 37, so the 99 hp between the teams vanish in the rounding and they tie. At
  // 3600 team 2 drops to 236 and loses.
  fighterOf(2)->setHp(3700, false);
  book_.kofUnitIndex()[2] = 1;
  EXPECT_EQ(book_.getKofTeamLeftHpPercent(s(), 2), 237);
  EXPECT_EQ(book_.getKofWonTeamId(s()), 0) << "equal strength";
  fighterOf(2)->setHp(3600, false);
  EXPECT_EQ(book_.getKofWonTeamId(s()), 1);
  // A team the index table does not know has nothing left.
  EXPECT_EQ(book_.getKofTeamLeftHpPercent(s(), 3), 0);
  EXPECT_FALSE(book_.hasLeftKofUnitByTeamId(s(), 3));
}

TEST_F(Kof, NoNextRoundOnceTheLoserHasNoEntryLeft) {
  book_.startNewKofRound(s());
  // The line-up has indices 0 to 2, so 3 means that team 2 is used up.
  book_.kofUnitIndex()[2] = 3;
  fighterOf(1)->setHp(9000, false);
  fighterOf(2)->setHp(1000, false);
  book_.endCurKofRound(s());
  EXPECT_FALSE(book_.hasNextKofRound(s()));
  // After a draw both sides need an entry.
  fighterOf(2)->setHp(9000, false);
  // The book stores the round's result, so changed hp counts only once the round is ended again.
  book_.endCurKofRound(s());
  EXPECT_FALSE(book_.hasNextKofRound(s()));
  // Index 2 is still below 3, so both teams have an entry and the draw can be followed by another
  // round.
  book_.kofUnitIndex()[2] = 2;
  EXPECT_TRUE(book_.hasNextKofRound(s()));
}

}  // namespace
}  // namespace zelkbattle
