// The world state: its step copy, ids and uids, delays, its own log file,
// and the queries and revive rules that walk its units.
#include "battle/world/state.h"

#include <unistd.h>

#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "battle/world/battle_core.h"
#include "battle/world/deal_damage.h"
#include "battle/world/obj_factory.h"
#include "battle/world/settlement.h"
#include "battle/world/trigger.h"
#include "battle/world/unit.h"
#include "tests/battle/battle_fixture.h"
#include "tests/battle/log_capture.h"

namespace zelkbattle {
namespace {

using testing::npc;

using testing::CorePtr;
using testing::StatePtr;

// Gives three units, one in team 1 and two in team 2, already created in the last state. The
// caller's CorePtr must outlive each State pointer taken from it.
CorePtr battleWithUnits(int btType = 0) {
  battle2::BattleDesc d = testing::smallBattle("state", 60000);
  d.set_bttype(static_cast<battle2::EBattleType>(btType));
  CorePtr core(BattleCore::create(d, true));
  core->createUnitsByDesc(core->lastState());
  return core;
}

TEST(StateClone, NextStepCopiesEverythingAndSharesNothingMutable) {
  CorePtr core = battleWithUnits();
  State* s = core->lastState();
  // One draw moves the generator off its start, so that an equal next draw in the copy shows the
  // state was copied and not seeded again.
  s->random().rand();
  s->setLogLevel(BT_LOG_INFO);
  s->pushWriteCommand(BT_LOG_INFO, "kept");
  // Events and commands belong to the step they arise in. They are put in here to show that the
  // copy starts without them, while log entries, the escape and the record carry over.
  s->addEphemeralEvent(new EvtOnBattleStartParam(0));
  s->commands().push_back(Command());
  s->escapeBattle(2);
  s->record().wonTeamId = 2;
  // The constructor registers the group in s, which is why it already has a uid and why its copy
  // can be found by that uid in the next state.
  auto* group = new TriggerGroup(TriggerType_Unit, 1, 0, s, false);
  EXPECT_EQ(group->getUid(), 1000001);

  StatePtr next(s->cloneNext(50));
  EXPECT_EQ(next->currentTime(), 50);
  EXPECT_EQ(next->getEntityCount(), s->getEntityCount());
  // A copy of the generator, so that working out the expected draw does not advance the one in s.
  Random expected = s->random();
  EXPECT_EQ(next->random().rand(), expected.rand());
  EXPECT_EQ(next->logEntries().size(), 1u);
  EXPECT_NE(next->logEntries().front(), s->logEntries().front());
  EXPECT_TRUE(next->ephemeralEvents().empty());
  EXPECT_TRUE(next->commands().empty());
  EXPECT_TRUE(next->isEscapeBattle());
  EXPECT_EQ(next->record().wonTeamId, 2);
  ASSERT_NE(next->getTriggerGroup(1000001), nullptr);
  EXPECT_NE(next->getTriggerGroup(1000001), group);
  // The uid counter is copied along with the groups: 1000001 is taken, so the copy goes on with
  // 1000002 and cannot hand out the same uid twice.
  EXPECT_EQ(next->generateTriggerUid(TriggerType_Unit), 1000002);

  Unit* copy = next->getUnitById(1);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, s->getUnitById(1));
  EXPECT_EQ(copy->ctx(), next.get());
  // Writes to the copied unit and to its statistics must not reach the unit in s. A statistics
  // object shared by pointer would show up as a kill time of 1 there.
  copy->setHp(1, false);
  copy->getUnitStat()->addKillTimes();
  EXPECT_EQ(s->getUnitById(1)->props()->curHp(), 1000);
  EXPECT_EQ(s->getUnitById(1)->getUnitStat()->getKillTimes(), 0);
}

TEST(StateClone, OffStepLogsTheWarningAndStillUsesTheTime) {
  LogCapture log("state-offstep");
  StatePtr s(new State(100, nullptr));
  // The step from 100 to 200 is 100 ms where 50 is expected. The log line holds both times, their
  // difference and the expected step; the clone is made all the same.
  StatePtr next(s->cloneNext(200));
  EXPECT_EQ(next->currentTime(), 200);
  EXPECT_EQ(log.count("BUG; t - lastT != DELTA_TIME 100 200 100 50"), 1);
}

TEST(StateStore, IdsUidsAndLookups) {
  State s(0, nullptr);
  EXPECT_EQ(s.generateUid(), 0);
  EXPECT_EQ(s.generateUid(), 1);
  // Each trigger type counts for itself in a range of its own: two Buff uids are taken, yet the
  // first Unit uid is 1000001 and not 1000003.
  EXPECT_EQ(s.generateTriggerUid(TriggerType_Buff), 1);
  EXPECT_EQ(s.generateTriggerUid(TriggerType_Buff), 2);
  EXPECT_EQ(s.generateTriggerUid(TriggerType_Unit), 1000001);
  // A null entity is ignored and uses up no id, so the next one added still gets 1.
  s.addEntity(nullptr);
  EXPECT_EQ(s.getEntityCount(), 0);
  auto* a = new Entity(&s, 1);
  auto* b = new Entity(&s, 2);
  // addEntity gives the id and passes it on to the properties as well. Ids start at 1 and indexes
  // at 0, so the entity with id 1 is at index 0.
  s.addEntity(a);
  s.addEntity(b);
  EXPECT_EQ(a->getId(), 1);
  EXPECT_EQ(b->props()->getEntityId(), 2);
  EXPECT_EQ(s.getEntityByIdx(0), a);
  EXPECT_EQ(s.getEntityByIdx(2), nullptr);
  EXPECT_EQ(s.getEntityByIdx(-1), nullptr);
  // The entity exists, but the lookup checks its kind before treating it as a Unit, so a plain
  // Entity gives null.
  EXPECT_EQ(s.getUnitById(1), nullptr);  // not a Unit

  // Two groups with the same uid: the one added first stays and the second is not taken over, so
  // the test has to release it itself.
  auto* first = new TriggerGroup(TriggerType_Buff, 0, 0, nullptr, true);
  first->setUid(5);
  auto* second = new TriggerGroup(TriggerType_Buff, 0, 0, nullptr, true);
  second->setUid(5);
  s.addTriggerGroup(first);
  s.addTriggerGroup(second);
  EXPECT_EQ(s.getTriggerGroup(5), first);
  TriggerGroup::release(second);

  // The end of a step drops what is flagged, and only that.
  first->setRemoved(true);
  a->setShouldRemove(true);
  // Both flagged objects go and b stays. Neither first nor a may be used after this call.
  s.removeDeadObjects();
  EXPECT_EQ(s.getTriggerGroup(5), nullptr);
  EXPECT_EQ(s.getEntityById(1), nullptr);
  EXPECT_EQ(s.getEntityById(2), b);
}

TEST(StateDelays, OpeningPauseByBattleTypeAndEscapeBoundary) {
  struct Case {
    int btType;
    int pause;
  };
  for (const Case& c : {Case{0, 100}, Case{1, 5000}, Case{308, 5000}, Case{3, 5000}, Case{904, 5000}}) {
    SCOPED_TRACE(c.btType);
    CorePtr core = battleWithUnits(c.btType);
    State* s = core->lastState();
    // The whole pause in one update is still not enough; the battle starts with the update that
    // goes past it, here 50 ms more. For type 0 that is 100 and then 150 ms.
    s->updateGameStartDelay(c.pause);
    EXPECT_FALSE(s->isGameStarted());
    EXPECT_TRUE(s->ephemeralEvents().empty());
    s->updateGameStartDelay(50);
    EXPECT_TRUE(s->isGameStarted());
    // One more update after the start, to show that the start event is not raised a second time.
    s->updateGameStartDelay(50);
    ASSERT_EQ(s->ephemeralEvents().size(), 1u);  // announced once
    EXPECT_EQ(s->ephemeralEvents()[0]->getName(), "on-battle-start");
  }
  battle2::BattleDesc d = testing::smallBattle("escape", 60000);
  // Given in seconds while the clock runs in milliseconds: 3 becomes 3000. The limit itself does
  // not count as after, so 3000 is false and 3050 is true.
  d.set_escapeaftertime(3);
  CorePtr core(BattleCore::create(d, true));
  State* s = core->lastState();
  s->setCurrentTime(3000);
  EXPECT_FALSE(s->isAfterEscapeTime());
  s->setCurrentTime(3050);
  EXPECT_TRUE(s->isAfterEscapeTime());
}

TEST(StateLog, WrittenUnderTheDirectoryWithASafeName) {
  const std::string root = std::string(::testing::TempDir()) + "zelk_state_log_" + std::to_string(::getpid());
  // The battle id becomes part of the file name. Its slashes turn into underscores, so
  // "../up/and-away" gives ".._up_and-away" and the file stays in the given directory.
  battle2::BattleDesc d = testing::smallBattle("../up/and-away", 60000);
  CorePtr core(BattleCore::create(d, true));
  State* s = core->lastState();
  s->pushWriteCommand(BT_LOG_WARN, "first");
  s->pushWriteCommand(BT_LOG_ERROR, "second");
  // Backslashes in the directory are taken as separators, and the missing folders a and b are
  // created on the way.
  s->writeLogs(root + "\\a\\b");
  std::ifstream in(root + "/a/b/.._up_and-away_state.log");
  ASSERT_TRUE(in.good());
  std::string l1, l2;
  std::getline(in, l1);
  std::getline(in, l2);
  EXPECT_NE(l1.find("first"), std::string::npos);
  EXPECT_NE(l2.find("second"), std::string::npos);
  s->writeLogs("");  // nothing, no crash
}

TEST(StateQueries, OtherTeamWeightsAndShuffle) {
  CorePtr core = battleWithUnits();
  State* s = core->lastState();
  EXPECT_EQ(s->getOtherTeamId(1), 2);
  EXPECT_EQ(s->getOtherTeamId(2), 1);
  // Team 0 stands for no filter and returns the units of both teams.
  EXPECT_EQ(s->filterUnitsByTeamId(0).size(), 3u);
  EXPECT_EQ(s->filterUnitsByTeamId(2).size(), 2u);
  EXPECT_EQ(s->getAliveUnitsCountByTeamId(2, false), 2);

  Random before = s->random();
  EXPECT_EQ(s->calcWeightN({0, 0}), 0);
  EXPECT_EQ(s->random().rand(), before.rand());  // no draw for an all-zero list
  // With weights 1 and 3 the draw 0 picks 0, draws 1..3 pick 1.
  for (int i = 0; i < 20; ++i) {
    // The probe is a copy, so it foretells the draw calcWeightN is about to take without using it
    // up. Both bounds are inclusive: weights 1 and 3 add up to 4, so the draw is over 0 to 3.
    Random probe = s->random();
    const int draw = probe.rand(0, 3);
    EXPECT_EQ(s->calcWeightN({1, 3}), draw == 0 ? 0 : 1);
  }
  // Server weights whose sum reaches 2^31 wrap as on the device instead of
  // overflowing (UBSan would stop that): the draw is over 0..2^31-1 and the
  // walk picks as it does for any list.
  for (int i = 0; i < 5; ++i) {
    Random probe = s->random();
    const int draw = probe.rand(0, 0x7fffffff);
    // The first weight covers the draws 0 to 0x7ffffffe, and only the very last value, 0x7fffffff,
    // falls to the second entry.
    EXPECT_EQ(s->calcWeightN({0x7fffffff, 1}), draw < 0x7fffffff ? 0 : 1);
  }

  // Made-up addresses that are only moved and compared. They point to no Buff and must not be
  // dereferenced.
  std::vector<Buff*> two = {reinterpret_cast<Buff*>(0x10), reinterpret_cast<Buff*>(0x20)};
  Random r;
  Random expected = r;
  shuffleVector(two, r);
  EXPECT_EQ(two[0], reinterpret_cast<Buff*>(0x10));
  expected.rand();
  EXPECT_EQ(r.rand(), expected.rand());  // one draw was taken
}

TEST(StateQueries, OtherTeamMissingIsLogged) {
  LogCapture log("state-other");
  battle2::BattleDesc d;
  d.set_battleid("state-other");
  *d.add_units() = npc(1, 1001, 100, 1000);
  CorePtr core(BattleCore::create(d, true));
  State* s = core->lastState();
  core->createUnitsByDesc(s);
  // With a single team in the world there is no other one: the result is 0, and the miss is logged
  // once.
  EXPECT_EQ(s->getOtherTeamId(1), 0);
  EXPECT_EQ(log.count("not found teamId in State::getOtherTeamId"), 1);
}

// Settlements are world entities: their countdown is cloned with the step
// and they leave the world in the step they fire.
TEST(StateSettlement, FiresWhenTheStepsReachTheDelayAndLeaves) {
  // stepsAlive counts the 50 ms steps after which the settlement is still there. A delay of 100
  // has 50 left after one step and fires in the second; 101 goes 51, 1 and fires in the third; 0
  // fires in the first.
  struct Case {
    int delay;
    int stepsAlive;
  };
  for (const Case& c : {Case{100, 1}, Case{51, 1}, Case{101, 2}, Case{0, 0}}) {
    SCOPED_TRACE(c.delay);
    CorePtr core = battleWithUnits();
    DealDamageInfo info;
    Settlement* st = CObjFactory::Instance()->CreateSettlement(core->lastState(), info, c.delay);
    core->lastState()->addEntity(st);
    // The id is read after addEntity, which assigns it. Each step makes a new state with its own
    // copy, so the loop looks the settlement up by id instead of keeping st.
    const int id = st->getId();
    for (int step = 0; step < c.stepsAlive; ++step) {
      core->progress(50);
      Entity* e = core->lastState()->getEntityById(id);
      ASSERT_NE(e, nullptr) << "step " << step;
      EXPECT_EQ(e->kind(), EntityKind_Settlement);
      EXPECT_EQ(static_cast<Settlement*>(e)->delay(), c.delay - 50 * (step + 1));
    }
    core->progress(50);
    EXPECT_EQ(core->lastState()->getEntityById(id), nullptr);
  }
}

battle2::Unit playerRecord(int team, int64_t uid) {
  battle2::Unit u;
  u.set_kind(battle2::UnitKind_Player);
  u.set_teamid(team);
  u.mutable_userbaseinfo()->set_uid(uid);
  u.mutable_prop()->set_bahp(1000);
  return u;
}

// Moves the clock first, so that the state and the reported death agree on the time from which the
// 2000 ms are counted.
void killAt(State* s, int id, int time) {
  s->setCurrentTime(time);
  Unit* u = s->getUnitById(id);
  u->setHp(0, false);
  u->dealDead(time, DealDamageInfo(), nullptr);
}

// PvP revive rule: the longest-dead player of a wiped-out team comes back
// after 2000 ms for one of the team's revives; bots come back regardless and
// may take the count below zero.
TEST(StateRevive, ForcedReviveAfterTwoSecondsAndBotsRegardless) {
  // One situation and its outcome. Unit 2, the bot, dies in each of them; playerDies decides
  // whether unit 1 dies as well and the team counts as wiped out.
  struct Case {
    const char* name;
    bool playerDies;
    int at;
    bool playerBack;
    bool botBack;
    int revivesLeft;
  };
  const Case cases[] = {
      {"1950 ms dead: nobody", true, 2950, false, false, 1},
      {"2000 ms dead: both, the bot past the count", true, 3000, true, true, -1},
      {"a living player: only the bot", false, 3000, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    battle2::BattleDesc d;
    d.set_battleid("revive");
    d.set_bttype(battle2::EBattleType(1));
    *d.add_units() = playerRecord(1, 11);            // id 1
    *d.add_units() = playerRecord(1, 0x1FFFFFFFFll);  // id 2, a bot
    *d.add_units() = playerRecord(2, 21);            // id 3
    d.add_bttargets()->set_teamid(1);
    // A single revive for team 1. When both come back, the player takes it from 1 to 0 and the bot
    // on to -1.
    d.mutable_bttargets(0)->set_revivetimes(1);
    d.add_bttargets()->set_teamid(2);
    CorePtr core(BattleCore::create(d, true));
    State* s = core->lastState();
    core->createUnitsByDesc(s);
    if (c.playerDies) killAt(s, 1, 1000);
    killAt(s, 2, 1000);
    // Both deaths are at 1000, so 2950 makes 1950 ms and 3000 makes exactly 2000 ms, which is
    // already enough.
    s->setCurrentTime(c.at);
    s->forceRevive(true);
    // Unit 1 has hp either because it was revived or because it never died in this case.
    EXPECT_EQ(s->getUnitById(1)->props()->curHp() > 0, c.playerBack || !c.playerDies);
    EXPECT_EQ(s->getUnitById(2)->props()->curHp() > 0, c.botBack);
    EXPECT_EQ(s->getLeftReviveTimes(1), c.revivesLeft);
  }
}

}  // namespace
}  // namespace zelkbattle
