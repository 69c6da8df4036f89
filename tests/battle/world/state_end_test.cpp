// Battle end conditions: each condition code on a small world, the default
// conditions a battle type gets, and the team results that pick a winner.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "battle/world/battle_core.h"
#include "battle/world/deal_damage.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "tests/battle/battle_fixture.h"
#include "tests/battle/log_capture.h"

namespace zelkbattle {
namespace {

using testing::npc;

using testing::CorePtr;

// Team 1: A (npc 1001) and B (npc 1002, crucial); team 2: C and D (both npc
// 2001, D in group 7). Entity ids 1 to 4.
battle2::BattleDesc world(int btType = 0) {
  battle2::BattleDesc d;
  d.set_battleid("end-conditions");
  d.set_bttype(static_cast<battle2::EBattleType>(btType));
  d.set_mapx(2000);
  *d.add_units() = npc(1, 1001, 100, 1000);
  battle2::Unit b = npc(1, 1002, 200, 1000);
  b.set_iscrucial(true);
  *d.add_units() = b;
  *d.add_units() = npc(2, 2001, 1900, 1000);
  battle2::Unit dd = npc(2, 2001, 1800, 1000);
  dd.add_groups(7);
  *d.add_units() = dd;
  // The targets carry a team id and no conditions, so each battle made from this description runs
  // on the default ones. A test that wants its own conditions clears these targets first.
  for (int team : {1, 2}) d.add_bttargets()->set_teamid(team);
  return d;
}

// Takes the unit to 0 hp and then reports the death, the two steps a death needs here: setHp alone
// moves the hp, dealDead does the death handling. The unit stays in the world until
// removeDeadObjects, so conditions can still see it lying there. The id must exist, since the
// pointer is used unchecked.
void kill(State* s, int id) {
  Unit* u = s->getUnitById(id);
  u->setHp(0, false);
  u->dealDead(s->currentTime(), DealDamageInfo(), nullptr);
}

TEST(EndCondition, EachCodeOnASmallWorld) {
  // One row: setup changes a freshly created world, then the condition is judged for team 1
  // against team 2. The number that starts each name repeats the code.
  struct Case {
    const char* name;
    uint32_t code;
    std::vector<int32_t> params;
    std::function<void(State*)> setup;
    bool holds;
  };
  const auto none = [](State*) {};
  // Kills C and D and also takes them out of the world, so the conditions below have to manage
  // without any unit of team 2 to look at.
  const auto wipeTeam2 = [](State* s) {
    kill(s, 3);
    kill(s, 4);
    s->removeDeadObjects();
  };
  // Hp out of 1000, so C is left at 50% and D at 20%. Codes 5 and 6 take their limits in
  // ten-thousandths: 3000 is 30% and 5001 is 50.01%.
  const auto hp5020 = [](State* s) {
    s->getUnitById(3)->setHp(500, false);
    s->getUnitById(4)->setHp(200, false);
  };
  // The rows come in pairs around a boundary. Code 5 takes the lowest share of the npc's units:
  // 20% is within 30% but not within 10%. Code 6 takes the highest, and an exact 50% is enough.
  // With no unit of that npc, code 5 counts as 100%, so only a limit of 10000 holds; once the npc
  // is recorded dead, even a limit of 0 holds.
  const Case cases[] = {
      {"1: two of team 1 alive, two asked", 1, {2}, none, true},
      {"1: three asked", 1, {3}, none, false},
      {"2: the other team stands", 2, {}, none, false},
      {"2: the other team wiped out", 2, {}, wipeTeam2, true},
      {"2: wiped out but with revives left", 2, {},
       [&](State* s) {
         wipeTeam2(s);
         // One revive left for team 2 is enough to keep code 2 from holding, although none of its
         // units is in the world any more.
         s->leftReviveTimes()[2] = 1;
       },
       false},
      {"3: the own team stands", 3, {}, none, false},
      {"4: at 60000 with enemies left", 4, {60000}, [](State* s) { s->setCurrentTime(60000); }, true},
      {"4: before 60000 with enemies left", 4, {60000}, [](State* s) { s->setCurrentTime(59950); }, false},
      {"4: before 60000, enemies gone", 4, {60000},
       [&](State* s) {
         wipeTeam2(s);
         s->setCurrentTime(59950);
       },
       true},
      {"5: lowest 20% of 50% and 20%, limit 30%", 5, {2001, 3000}, hp5020, true},
      {"5: limit 10%", 5, {2001, 1000}, hp5020, false},
      {"5: no such npc, limit 100%", 5, {9999, 10000}, none, true},
      {"5: no such npc, limit 99.99%", 5, {9999, 9999}, none, false},
      {"5: recorded dead and gone", 5, {2001, 0}, wipeTeam2, true},
      {"6: highest 50%, asked 50%", 6, {2001, 5000}, hp5020, true},
      {"6: asked 50.01%", 6, {2001, 5001}, hp5020, false},
      {"7: one of group 7 dead in the other team", 7, {7, 1}, [](State* s) { kill(s, 4); }, true},
      {"7: a dead enemy outside the group", 7, {7, 1}, [](State* s) { kill(s, 3); }, false},
      {"8: one own death is not over 1", 8, {1}, [](State* s) { kill(s, 1); }, false},
      {"8: two own deaths are over 1", 8, {1},
       [](State* s) {
         // Code 8 compares strictly: with a parameter of 1, the row above has one death and does
         // not hold, and these two do.
         kill(s, 1);
         kill(s, 2);
       },
       true},
      {"9: own crucial unit dead", 9, {}, [](State* s) { kill(s, 2); }, true},
      {"9: another own unit dead", 9, {}, [](State* s) { kill(s, 1); }, false},
      {"10: own crucial dead is not the other's", 10, {}, [](State* s) { kill(s, 2); }, false},
      {"unknown code never holds", 11, {}, wipeTeam2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new core for each row, because setup kills units and moves the clock, and the next row
    // would otherwise start from that.
    CorePtr core(BattleCore::create(world(), true));
    State* s = core->lastState();
    core->createUnitsByDesc(s);
    c.setup(s);
    BattleEndCondition cond;
    cond.type = c.code;
    cond.params = c.params;
    // The second argument is the team the condition is judged for, the third its opponent.
    // Swapping them turns "own" into "other", which the last block uses for code 10.
    EXPECT_EQ(s->checkBattleEndCond(cond, 1, 2), c.holds);
  }
  // Code 10 seen from team 2: team 1's crucial unit is dead.
  CorePtr core(BattleCore::create(world(), true));
  State* s = core->lastState();
  core->createUnitsByDesc(s);
  kill(s, 2);
  BattleEndCondition cond;
  cond.type = 10;
  EXPECT_TRUE(s->checkBattleEndCond(cond, 2, 1));
}

TEST(EndCondition, ProgressIsRecordedBeforeTheComparisonWhenAsked) {
  CorePtr core(BattleCore::create(world(), true));
  State* s = core->lastState();
  core->createUnitsByDesc(s);
  // The lower of the two, D at 200 of 1000, is what code 5 measures: 2000 in ten-thousandths
  // against the limit of 1000, so the condition stays false throughout.
  s->getUnitById(3)->setHp(500, false);
  s->getUnitById(4)->setHp(200, false);
  BattleEndCondition cond;
  cond.type = 5;
  cond.params = {2001, 1000};
  EXPECT_FALSE(s->checkBattleEndCond(cond, 1, 2));
  EXPECT_EQ(s->getTargetProgress(1)->type, 0);  // no progress without the flag
  // From here the condition asks for progress. The result is false as before, yet the progress is
  // filled in, so it must be written before the comparison and not only on success.
  cond.tips = true;
  EXPECT_FALSE(s->checkBattleEndCond(cond, 1, 2));
  EXPECT_EQ(s->getTargetProgress(1)->type, 5);
  EXPECT_EQ(s->getTargetProgress(1)->current, 2000);
  EXPECT_EQ(s->getTargetProgress(1)->target, 1000);

  BattleEndCondition deaths;
  deaths.type = 8;
  deaths.params = {3};
  deaths.tips = true;
  // The second recorded condition replaces the first for team 1: one death so far against the 3
  // given, where the values before were 2000 and 1000.
  kill(s, 1);
  EXPECT_FALSE(s->checkBattleEndCond(deaths, 1, 2));
  EXPECT_EQ(s->getTargetProgress(1)->current, 1);
  EXPECT_EQ(s->getTargetProgress(1)->target, 3);
}

TEST(EndCondition, MissingParameterReadsZeroAndIsLogged) {
  LogCapture log("end-params");
  BattleEndCondition cond;
  cond.type = 4;
  cond.params = {5};
  // Index 0 is the only parameter there is. Index 1 lies past the end: it gives 0 instead of
  // reading outside the vector, and the log line names the condition type and the index asked for.
  EXPECT_EQ(cond.getParamByIndex(0), 5);
  EXPECT_EQ(cond.getParamByIndex(1), 0);
  EXPECT_EQ(log.count("BattleEndCondition type(4) params size error!!!!!index(1)"), 1);
}

TEST(EndCondition, ListsWinWhenAllHoldAndLoseWhenOneHolds) {
  CorePtr core(BattleCore::create(world(), true));
  State* s = core->lastState();
  core->createUnitsByDesc(s);
  // Code 1 with a parameter of 1 holds, as team 1 has two units alive; code 3 does not, as the
  // team still stands. Neither changes the world, so the same two serve all the calls below.
  BattleEndCondition yes;
  yes.type = 1;
  yes.params = {1};
  BattleEndCondition no;
  no.type = 3;
  // An empty list neither wins nor loses. For the win list this needs a check of its own, since
  // "all of none hold" would come out true and end the battle at once.
  EXPECT_FALSE(s->checkBattleEndCondsJudgeWin({}, 1));
  EXPECT_FALSE(s->checkBattleEndCondsJudgeLose({}, 1));
  EXPECT_TRUE(s->checkBattleEndCondsJudgeWin({yes, yes}, 1));
  EXPECT_FALSE(s->checkBattleEndCondsJudgeWin({yes, no}, 1));
  EXPECT_TRUE(s->checkBattleEndCondsJudgeLose({no, yes}, 1));
  EXPECT_FALSE(s->checkBattleEndCondsJudgeLose({no}, 1));
}

TEST(BattleTargets, DefaultConditionsByBattleTypeAndTheFirstTargetOfATeam) {
  struct Case {
    int btType;
    uint32_t lose;
    uint32_t win;
  };
  // Types 0 and 1 lose by code 3 and win by code 2, the wiping out of a team; types 3 and 302 lose
  // by 9 and win by 10, the death of a crucial unit.
  for (const Case& c : {Case{0, 3, 2}, Case{1, 3, 2}, Case{3, 9, 10}, Case{302, 9, 10}}) {
    SCOPED_TRACE(c.btType);
    CorePtr core(BattleCore::create(world(c.btType), true));
    const BattleTarget& t = core->getBattleTargets().at(1);
    ASSERT_EQ(t.loseConds.size(), 1u);
    EXPECT_EQ(t.loseConds[0].type, c.lose);
    ASSERT_EQ(t.winConds.size(), 1u);
    EXPECT_EQ(t.winConds[0].type, c.win);
    EXPECT_TRUE(t.winConds[0].win);
  }

  battle2::BattleDesc d = world();
  d.clear_bttargets();
  battle2::BattleTarget* first = d.add_bttargets();
  first->set_teamid(1);
  first->set_targetstr("hold the gate");
  first->set_revivetimes(2);
  battle2::EndCond* win = first->add_conds();
  win->set_condition(4);
  // Empty pieces between and after the bars are skipped, not read as 0: the result is {5, 7} with
  // two entries.
  win->set_param("5||7|");
  win->set_win(1);
  win->set_tips(1);
  // Without set_win this condition lands in the lose list. The default lose condition is still
  // appended behind it, while the given win condition keeps the default win one out.
  battle2::EndCond* lose = first->add_conds();
  lose->set_condition(8);
  lose->set_param("2");
  battle2::BattleTarget* second = d.add_bttargets();
  // The same team again: the first target stays whole, so neither the text nor the 9 revives of
  // this one may show up below.
  second->set_teamid(1);
  second->set_targetstr("ignored");
  second->set_revivetimes(9);
  CorePtr core(BattleCore::create(d, true));
  ASSERT_EQ(core->getBattleTargets().size(), 1u);
  const BattleTarget& t = core->getBattleTargets().at(1);
  EXPECT_EQ(t.targetStr, "hold the gate");
  EXPECT_EQ(core->getInitReviveTime(1), 2);
  EXPECT_EQ(core->lastState()->getLeftReviveTimes(1), 2);
  ASSERT_EQ(t.winConds.size(), 1u);  // a given win condition: no default one
  EXPECT_EQ(t.winConds[0].params, (std::vector<int32_t>{5, 7}));
  EXPECT_TRUE(t.winConds[0].tips);
  ASSERT_EQ(t.loseConds.size(), 2u);  // the given one, then the default
  EXPECT_EQ(t.loseConds[0].type, 8u);
  EXPECT_EQ(t.loseConds[1].type, 3u);
  // Team 2 has no target in this description, and asking for it gives an empty text and 0 revives
  // instead of failing.
  EXPECT_EQ(core->getBattleTargetString(2), "");
  EXPECT_EQ(core->getInitReviveTime(2), 0);
}

// The counters the team queries read follow every way a unit's hp crosses
// 0 (its own setter, the script's Property setter, an assignment of the
// whole Property, a sum of current values), its arrival and its removal;
// each State keeps its own, so they roll back.
TEST(TeamTally, KeptCountersEqualAWalkThroughEveryChange) {
  battle2::BattleDesc d = world();
  battle2::Unit fake = npc(2, 2002, 1700, 1000);
  fake.set_fakenpc(1);
  *d.add_units() = fake;  // id 5
  battle2::Unit tower = npc(2, 2003, 1600, 1000);
  tower.set_buildingtype(1);
  *d.add_units() = tower;  // id 6
  CorePtr core(BattleCore::create(d, true));
  State* s = core->lastState();
  core->createUnitsByDesc(s);
  // teamTallyDifference returns an empty text when the kept counters agree with a fresh walk over
  // the units; the step name tells which change broke them.
  auto check = [&](State* w, const char* step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(w->teamTallyDifference(), "");
  };
  check(s, "created");
  EXPECT_EQ(s->getAliveUnitsCountByTeamId(2, false), 3);  // C, D and the tower; the fake unit never counts
  // With the flag set the tower is left out too, which leaves C and D.
  EXPECT_EQ(s->getAliveUnitsCountByTeamId(2, true), 2);
  EXPECT_EQ(s->getOtherTeamId(1), 2);
  EXPECT_EQ(s->getOtherTeamId(2), 1);

  // Everything from here happens on the copy. The state before must keep its own counters, which
  // the checks on s confirm after the kill and again at the end.
  State* next = s->cloneNext(s->currentTime() + 50);
  kill(next, 2);
  check(next, "crucial unit killed");
  EXPECT_TRUE(next->judgeCrucialIsDead(1));
  EXPECT_FALSE(s->judgeCrucialIsDead(1));  // the State before keeps its own counters
  check(s, "the State before");
  EXPECT_NE(next->fullDigest(), s->fullDigest());

  next->getUnitById(3)->props()->setCurHp(0);  // as a script would
  check(next, "script setter");
  // B is at 0 hp; the copy of its properties gets 300 and is assigned back whole. The hp crosses 0
  // upwards without setCurHp being called on the unit's own object, so the assignment has to
  // update the counters.
  Property revived(*next->getUnitById(2)->props());
  revived.setCurHp(300);
  next->getUnitById(2)->setProps(revived);
  check(next, "assigned Property");
  EXPECT_FALSE(next->judgeCrucialIsDead(1));
  // C stands at 0 after the script setter, and 0 + 5 brings it back above 0 through the sum, a
  // third way past the unit's own setter.
  Property plus;
  plus.setCurHp(5);
  CurrentPropAdd(*next->getUnitById(3)->props(), plus, *next->getUnitById(3)->props());
  check(next, "summed current values");
  for (int id : {3, 4, 6}) kill(next, id);
  check(next, "team 2 down to its fake unit");
  EXPECT_EQ(next->getAliveUnitsCountByTeamId(2, false), 0);
  EXPECT_EQ(next->getAliveTeams().size(), 2u);  // the fake unit still stands
  next->removeDeadObjects();
  check(next, "the dead removed");
  EXPECT_EQ(next->getOtherTeamId(1), 2);  // the fake unit is still a unit of team 2
  // The fake unit gets no dealDead here, so it is flagged for removal by hand. Once it is gone, no
  // unit of team 2 is left and team 1 wins.
  next->getUnitById(5)->setHp(0, false);
  next->getUnitById(5)->setShouldRemove(true);
  next->removeDeadObjects();
  check(next, "team 2 gone");
  EXPECT_EQ(next->getWonTeamId(), 1);
  EXPECT_EQ(s->getWonTeamId(), 0);
  // The test cloned this state itself and holds it in a plain pointer, so it has to release it.
  State::release(next);
}

TEST(TeamResults, FewestDeathsHighestScoreAndTheEscapedTeam) {
  State s(0, nullptr);
  // No entries give 0, and so does a tie for the best value, below with 2 and 2 deaths and with 9
  // and 9 points. Only a single best team is returned.
  EXPECT_EQ(s.getDeadMinTimesTeam(), 0);
  s.deadTimes() = {{1, 2}, {2, 2}};
  EXPECT_EQ(s.getDeadMinTimesTeam(), 0);
  s.deadTimes()[3] = 1;
  EXPECT_EQ(s.getDeadMinTimesTeam(), 3);
  s.scores() = {{1, 5}, {2, 9}, {3, 9}};
  EXPECT_EQ(s.getScoreMaxTeam(), 0);
  s.scores()[4] = 10;
  EXPECT_EQ(s.getScoreMaxTeam(), 4);
  EXPECT_TRUE(s.addDeadTimes(7));  // unknown team: not added
  EXPECT_EQ(s.getDeadTimes(7), 0);

  CorePtr core(BattleCore::create(world(), true));
  State* w = core->lastState();
  core->createUnitsByDesc(w);
  EXPECT_EQ(w->getWonTeamId(), 0);  // both teams stand
  // Both teams still stand, so the win of team 2 comes from the escape alone.
  w->escapeBattle(1);
  EXPECT_EQ(w->getWonTeamId(), 2);
}

}  // namespace
}  // namespace zelkbattle
