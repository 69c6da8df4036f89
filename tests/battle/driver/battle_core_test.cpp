// The driver's stepping, prediction, rewind and catch-up, end of battle and
// determinism across modes, frame splits and late acknowledgements.
#include "battle/world/battle_core.h"

#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "battle/framework/progress_result.h"
#include "battle/framework/signal.h"
#include "battle/script/script_manager.h"
#include "battle/world/state_sync.h"
#include "tests/battle/battle_fixture.h"
#include "tests/battle/log_capture.h"

namespace zelkbattle {
namespace {

using testing::Digests;
using testing::makeBattle;
using testing::probeCommand;
using testing::smallBattle;
using testing::unitCommand;

using testing::CorePtr;

// The signals a script would watch.
struct Watch {
  std::vector<int> fastForward;
  std::vector<int> rewound;
  std::vector<std::pair<int, int>> processed;  // (time, result)

  explicit Watch(BattleCore* core) {
    core->getFastForwardSignal()->add(
        [this](const EmitParam& e) { fastForward.push_back(static_cast<const EvtFastForwardParam&>(e).time); });
    core->getRewindedSignal()->add(
        [this](const EmitParam& e) { rewound.push_back(static_cast<const EvtRewindedParam&>(e).time); });
    core->getProcessedSignal()->add([this](const EmitParam& e) {
      const auto& p = static_cast<const EvtProcessedCmdParam&>(e);
      processed.emplace_back(p.time, p.result);
    });
  }
};

void runTo(BattleCore* core, int time) {
  while (core->getCurrentTime() < time) core->progress(50);
}

// ---------------------------------------------------------------------------
// progress: how many steps a call runs, what it reports and announces.

TEST(BattleCoreProgress, ElapsedTimeBecomesStepsAccumulatorAndFastForward) {
  struct Case {
    const char* name;
    int startAt;       // current time before the call
    int elapsed;
    int steps;         // steps the call runs
    int accumulator;
    bool fastForward;
    std::vector<int> announced;
  };
  const Case cases[] = {
      {"less than a step", 0, 49, 0, 49, false, {}},
      {"one step", 0, 50, 1, 0, false, {}},
      {"two steps and a rest", 0, 120, 2, 20, true, {100}},
      {"exactly two steps", 500, 100, 2, 0, true, {600}},
      {"capped at 21 steps, 20 announced", 1000, 5000, 21, 3950, true, {2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Digests sink;
    CorePtr core(makeBattle(smallBattle("progress", 60000), true, &sink));
    runTo(core.get(), c.startAt);
    Watch watch(core.get());
    const int before = core->lastState()->currentTime();
    ProgressResult* r = core->progress(c.elapsed);
    EXPECT_EQ(r->getAccumulator(), c.accumulator);
    EXPECT_EQ(r->getIsFastForward(), c.fastForward);
    EXPECT_FALSE(r->getIsRewind());
    EXPECT_FALSE(r->getFinished());
    EXPECT_EQ(r->getState(), core->lastState());
    EXPECT_EQ(core->lastState()->currentTime(), before + 50 * c.steps);
    EXPECT_EQ(core->getCurrentTime(), c.startAt + 50 * c.steps);
    EXPECT_EQ(watch.fastForward, c.announced);
  }
}

TEST(BattleCoreProgress, MoreThanTwentyStepsDueIsReportedOnTheLog) {
  LogCapture log("progress-cap");
  {
    CorePtr core(BattleCore::create(smallBattle("progress-cap", 60000), true));
    core->progress(5000);
    core->progress(1000);  // 20 steps: announced without the error
  }
  EXPECT_EQ(log.count("BattleCore::rewindOrForward updateTimes 100 > FAST_FORWARD_UPDATE_COUNT_MAX"), 1);
  EXPECT_EQ(log.count("FAST_FORWARD_UPDATE_COUNT_MAX"), 1);
}

TEST(BattleCoreProgress, PredictionIsAppliedByTheNextStepAndLeavesThePendingList) {
  Digests sink;
  CorePtr core(makeBattle(smallBattle("predict", 60000), true, &sink));
  runTo(core.get(), 400);
  core->enqueue(probeCommand(0, 7));
  EXPECT_EQ(core->getPendingUnitCommands().size(), 1u);
  State* from = core->lastState();
  core->progress(50);
  EXPECT_TRUE(core->getPendingUnitCommands().empty());
  ASSERT_EQ(from->commands().size(), 1u);
  EXPECT_EQ(from->commands().front().targetValue, 7);
  EXPECT_EQ(core->lastState()->commands().size(), 0u);
}

TEST(BattleCoreProgress, AcknowledgementInThePastRewindsAndCatchesUp) {
  Digests sink;
  CorePtr core(makeBattle(smallBattle("past", 60000), true, &sink));
  runTo(core.get(), 1500);
  Watch watch(core.get());
  core->enqueue(probeCommand(1000, 3));
  ProgressResult* r = core->progress(0);
  EXPECT_TRUE(r->getIsRewind());
  EXPECT_TRUE(r->getIsFastForward());
  EXPECT_EQ(r->getAccumulator(), 0);
  EXPECT_EQ(watch.rewound, std::vector<int>{1000});
  EXPECT_EQ(watch.fastForward, std::vector<int>{1500});
  EXPECT_EQ(core->getCurrentTime(), 1500);
  EXPECT_EQ(core->lastState()->currentTime(), 1500);
  // The step that starts at 1000 applied it; no State before it is kept.
  State* at1000 = core->getStateByActualTime(1000);
  ASSERT_NE(at1000, nullptr);
  ASSERT_EQ(at1000->commands().size(), 1u);
  EXPECT_EQ(at1000->commands().front().actualTime, 1000);
  EXPECT_EQ(core->getLastReliableTime(), 1000);
  EXPECT_EQ(core->getStates().front()->currentTime(), 1000);
  EXPECT_EQ(core->getStateVerifyCount(), 31);  // 0, 50, ..., 1500
}

TEST(BattleCoreProgress, AcknowledgementInTheFutureRunsUpToIt) {
  Digests sink;
  CorePtr core(makeBattle(smallBattle("future", 60000), true, &sink));
  runTo(core.get(), 1000);
  Watch watch(core.get());
  core->enqueue(probeCommand(2000, 3));
  ProgressResult* r = core->progress(0);
  EXPECT_TRUE(r->getIsFastForward());
  EXPECT_FALSE(r->getIsRewind());
  EXPECT_EQ(core->getCurrentTime(), 2000);
  EXPECT_EQ(watch.fastForward, std::vector<int>{2000});
  EXPECT_EQ(core->getPendingUnitCommands().size(), 1u);  // due at the step from 2000
  State* from = core->lastState();
  core->progress(50);
  EXPECT_TRUE(core->getPendingUnitCommands().empty());
  EXPECT_EQ(from->commands().size(), 1u);
}

TEST(BattleCoreProgress, CommandOlderThanTheLastReliableTimeIsReportedOnceAndDropped) {
  LogCapture log("reliable");
  {
    Digests sink;
    CorePtr core(makeBattle(smallBattle("reliable", 60000), true, &sink));
    core->enqueue(probeCommand(1000, 3));
    runTo(core.get(), 1500);
    ASSERT_EQ(core->getLastReliableTime(), 1000);
    const int verifyBefore = core->getStateVerifyCount();
    core->enqueue(probeCommand(500, 3));
    ProgressResult* r = core->progress(50);
    EXPECT_FALSE(r->getIsRewind());
    EXPECT_TRUE(core->getPendingUnitCommands().empty());
    core->progress(50);
    EXPECT_EQ(core->getStateVerifyCount(), verifyBefore + 2);
  }
  EXPECT_EQ(log.count("Can not rewind to before LastReliableTime"), 1);
}

TEST(BattleCoreProgress, RewindToTheStartOrBeforeTheOldestStateKeepsOneState) {
  Digests sink;
  CorePtr core(makeBattle(smallBattle("rewind", 60000), true, &sink));
  runTo(core.get(), 500);
  const std::vector<int32_t> verify = core->getVerifyList();
  const Digests digests = sink;

  EXPECT_EQ(core->rewindTo(0), 500);
  ASSERT_EQ(core->getStates().size(), 1u);
  runTo(core.get(), 500);
  EXPECT_EQ(core->getVerifyList(), verify);  // the 0 of the first State is listed once
  EXPECT_EQ(sink, digests);

  // Only the scripts can ask for a time no State is kept for.
  core->enqueue(probeCommand(300, 3));
  runTo(core.get(), 600);  // the acknowledgement rewinds to 300 and trims the history there
  ASSERT_EQ(core->getStates().front()->currentTime(), 300);
  EXPECT_EQ(core->rewindTo(100), 300);
  ASSERT_EQ(core->getStates().size(), 1u);
  EXPECT_EQ(core->lastState()->currentTime(), 300);
  EXPECT_EQ(core->getCurrentTime(), 300);
  core->progress(50);
  EXPECT_EQ(core->lastState()->currentTime(), 350);
}

TEST(BattleCoreProgress, BattleScriptNeverActsOnAReleasedState) {
  Digests sink;
  CorePtr core(makeBattle(smallBattle("script-state", 60000), true, &sink));
  runTo(core.get(), 500);
  EXPECT_EQ(ScriptManager::Instance()->getGameState(), core->lastState());
  core->rewindTo(200);
  EXPECT_EQ(ScriptManager::Instance()->getGameState(), core->lastState());
  EXPECT_GE(BattleRandN(10), 0);
  core.reset();
  EXPECT_EQ(ScriptManager::Instance()->getGameState(), nullptr);
  EXPECT_EQ(BattleRandN(10), -1);
}

// In-place mode of a theatre battle: the bosses' hit points and the revives
// left go out at most once a second, and only when they changed.
TEST(BattleCoreSync, InPlaceTheatreBattleSendsChangedBossHitPoints) {
  for (bool history : {false, true}) {
    SCOPED_TRACE(history ? "history" : "in place");
    battle2::BattleDesc d = smallBattle("sync", 60000);
    d.set_bttype(battle2::EBattleType(904));
    d.mutable_units(1)->set_npckind(battle2::NpcKind_Boss);  // entity 2
    CorePtr core(BattleCore::create(d, history));
    core->createUnitsByDesc(core->lastState());
    std::vector<std::pair<int, int>> sent;  // (time, boss hp)
    core->getSyncStateSignal()->add([&](const EmitParam& e) {
      const StateSync* sync = static_cast<const EvtSyncStateParam&>(e).sync;
      ASSERT_EQ(sync->getUnitSyncs().size(), 1u);
      sent.emplace_back(sync->actualTime, sync->getUnitSyncs().begin()->second->hp());
    });
    runTo(core.get(), 2500);
    core->lastState()->getUnitById(2)->setHp(300, false);
    runTo(core.get(), 4000);
    if (history) {
      EXPECT_TRUE(sent.empty());
    } else {
      // The first check sends (the revive counts start as changed); the
      // second finds nothing new; the third sees the hit.
      EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{1000, 800}, {3000, 300}}));
    }
  }
}

// ---------------------------------------------------------------------------
// The end of the battle.

struct Finish {
  int calls = 0;  // progress(50) calls until the one reporting finished
  int stateTime = 0;
  int accumulator = 0;
  int reason = 0;
  int wonTeam = 0;
  int frameCount = 0;
};

Finish runUntilFinished(BattleCore* core, int maxCalls = 400) {
  Finish f;
  for (f.calls = 1; f.calls <= maxCalls; ++f.calls) {
    ProgressResult* r = core->progress(50);
    if (!r->getFinished()) {
      EXPECT_EQ(r->getFinishedReason(), 0);
      EXPECT_EQ(r->getBattleResult().wonTeamId, 0);
      continue;
    }
    f.stateTime = r->getState()->currentTime();
    f.accumulator = r->getAccumulator();
    f.reason = r->getFinishedReason();
    f.wonTeam = r->getBattleResult().wonTeamId;
    f.frameCount = r->getBattleResult().frameCount;
    EXPECT_EQ(f.frameCount, core->getStateVerifyCount());
    return f;
  }
  ADD_FAILURE() << "never finished";
  return f;
}

TEST(BattleCoreEnd, DecidedInOneStepReportedSixtyStepsLater) {
  battle2::BattleDesc d = smallBattle("end", 60000);
  battle2::EndCond* win = d.mutable_bttargets(0)->add_conds();
  win->set_condition(4);  // the state's time reaches 1000
  win->set_param("1000");
  win->set_win(1);
  Digests sink;
  CorePtr core(makeBattle(d, true, &sink));
  const Finish f = runUntilFinished(core.get());
  EXPECT_EQ(f.calls, 20 + 60);  // decided by the 20th step
  EXPECT_EQ(f.stateTime, 4000);
  EXPECT_EQ(f.accumulator, 50);  // the reporting step's time is not consumed
  EXPECT_EQ(core->getCurrentTime(), 3950);
  EXPECT_EQ(f.reason, BattleCore::Finish_EndCondition);
  EXPECT_EQ(f.wonTeam, 1);
  EXPECT_EQ(f.frameCount, 21);  // 0 .. 1000: no verify value once over
  EXPECT_EQ(core->getBattleStat().info().battletime(), 1000);
  EXPECT_EQ(core->getBattleStat().info().endunits_size(), 3);
}

TEST(BattleCoreEnd, WithoutEnvironmentTheTimeLimitEndsTheFirstStep) {
  Digests sink;
  CorePtr core(makeBattle(smallBattle("noenv", 0), true, &sink));
  const Finish f = runUntilFinished(core.get());
  EXPECT_EQ(f.calls, 61);
  EXPECT_EQ(f.reason, BattleCore::Finish_TimeLimit);
  EXPECT_EQ(f.wonTeam, 0);
  EXPECT_EQ(f.frameCount, 2);
}

TEST(BattleCoreEnd, InterruptCommandNamesTheWinner) {
  for (int target : {1, 0}) {
    SCOPED_TRACE(target);
    Digests sink;
    CorePtr core(makeBattle(smallBattle("interrupt", 60000), true, &sink));
    Watch watch(core.get());
    runTo(core.get(), 500);
    core->enqueue(unitCommand(0, Cmd_InterruptBattle, 0, target));
    const Finish f = runUntilFinished(core.get());
    EXPECT_EQ(f.reason, BattleCore::Finish_Interrupted);
    EXPECT_EQ(f.wonTeam, target == 1 ? 1 : 2);
    EXPECT_EQ(watch.processed, (std::vector<std::pair<int, int>>{{500, 1}}));
  }
}

// ---------------------------------------------------------------------------
// Determinism: one battle, many ways of driving it.

struct BattleRun {
  Digests digests;
  std::vector<int> verify;
  std::vector<std::pair<std::string, int>> events;  // (name, time) of the final timeline
  std::vector<int> kills;                            // npc ids
  std::vector<std::pair<int, int>> endUnits;         // (npc id, hp)
  int statTime = 0;
  Finish finish;
  int userCommands = 0;
};

int eventTime(const EmitParam* e) {
  if (auto* t = dynamic_cast<const EvtUnitTalkParam*>(e)) return t->time;
  if (auto* b = dynamic_cast<const EvtOnBattleStartParam*>(e)) return b->time;
  return -1;
}

// A planned command: enqueued (acknowledged with `time`) once the driver's
// current time reaches `enqueueAt`.
struct Planned {
  int enqueueAt;
  std::function<Command*()> make;
};

// Drives the battle with the given call sizes (cycled) until it finishes.
BattleRun drive(bool history, const std::vector<int>& split, std::vector<Planned> plan) {
  BattleRun run;
  CorePtr core(makeBattle(smallBattle("determinism", 2000), history, &run.digests));
  int rewoundTo = -1;
  core->getRewindedSignal()->add([&](const EmitParam& e) { rewoundTo = static_cast<const EvtRewindedParam&>(e).time; });
  size_t i = 0;
  int carry = 0;
  for (int call = 0; call < 2000; ++call) {
    for (Planned& p : plan) {
      if (p.make && core->getCurrentTime() >= p.enqueueAt) {
        core->enqueue(p.make());
        p.make = nullptr;
      }
    }
    rewoundTo = -1;
    ProgressResult* r = core->progress(carry + split[i++ % split.size()]);
    carry = r->getAccumulator();
    if (rewoundTo >= 0) {
      // Events of discarded steps were handed out already; a script drops
      // them when it hears of the rewind.
      auto& ev = run.events;
      ev.erase(std::remove_if(ev.begin(), ev.end(), [&](const auto& x) { return x.second > rewoundTo; }), ev.end());
    }
    for (const EmitParam* e : r->getEvents()) run.events.emplace_back(e->getName(), eventTime(e));
    if (r->getFinished()) {
      run.finish.reason = r->getFinishedReason();
      run.finish.wonTeam = r->getBattleResult().wonTeamId;
      run.finish.frameCount = r->getBattleResult().frameCount;
      run.finish.stateTime = r->getState()->currentTime();
      for (const KilledUnit& k : r->getBattleResult().kills) run.kills.push_back(k.npcId);
      break;
    }
  }
  run.verify = core->getVerifyList();
  const battle2::StatInfo& stat = core->getBattleStat().info();
  run.statTime = stat.battletime();
  for (const battle2::StatUnit& u : stat.endunits()) run.endUnits.emplace_back(u.npcid(), u.hp());
  run.userCommands = static_cast<int>(core->getUserCommands().size());
  return run;
}

void expectSameBattle(const BattleRun& a, const BattleRun& b) {
  ASSERT_EQ(a.digests.size(), b.digests.size());
  for (const auto& entry : a.digests) {
    auto it = b.digests.find(entry.first);
    ASSERT_NE(it, b.digests.end()) << "no step at " << entry.first;
    ASSERT_EQ(entry.second, it->second) << "first difference in the world of " << entry.first << " ms";
  }
  EXPECT_EQ(a.verify, b.verify);
  EXPECT_EQ(a.events, b.events);
  EXPECT_EQ(a.kills, b.kills);
  EXPECT_EQ(a.endUnits, b.endUnits);
  EXPECT_EQ(a.statTime, b.statTime);
  EXPECT_EQ(a.finish.reason, b.finish.reason);
  EXPECT_EQ(a.finish.wonTeam, b.finish.wonTeam);
  EXPECT_EQ(a.finish.frameCount, b.finish.frameCount);
  EXPECT_EQ(a.finish.stateTime, b.finish.stateTime);
}

std::vector<Planned> commandsInTime() {
  return {
      {0, [] { return probeCommand(600, 4); }},  // retarget the probe's kill
      {0, [] { return unitCommand(2, Cmd_MoveStart, 800, 1); }},
      {0, [] { return probeCommand(1500, 9); }},
  };
}

TEST(BattleCoreDeterminism, HistoryAndInPlaceModeAndAnyFrameSplitGiveTheSameSteps) {
  const BattleRun reference = drive(true, {50}, commandsInTime());
  ASSERT_EQ(reference.finish.reason, BattleCore::Finish_TimeLimit);
  ASSERT_EQ(reference.kills, std::vector<int>{2002});
  ASSERT_EQ(reference.digests.size(), 100u);  // steps from 0 to 4950: 2000 ms, then the 3000 ms delay
  const struct {
    const char* name;
    bool history;
    std::vector<int> split;
  } cases[] = {
      {"in place, 50 ms", false, {50}},
      {"history, uneven frames", true, {16, 17, 33, 1, 49}},
      {"in place, uneven frames", false, {16, 17, 33, 1, 49}},
      {"history, long frames", true, {120, 700, 5}},
      {"history, one huge call", true, {5000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameBattle(reference, drive(c.history, c.split, commandsInTime()));
  }
}

// The small battle pinned to its last world digest and its frame count: a
// change of draw order, of a rounding or of the step order fails here, and
// whoever changes them on purpose repins with the reason in the commit. The
// narrow digest is the battle's first pin; the full-state digest moves too
// when a field is added to a table (its default enters the digest).
TEST(BattleCoreDeterminism, PinnedBattle) {
  Digests narrow;
  testing::narrowDigestSink() = &narrow;
  const BattleRun run = drive(true, {50}, commandsInTime());
  testing::narrowDigestSink() = nullptr;
  ASSERT_FALSE(run.digests.empty());
  EXPECT_EQ(run.digests.rbegin()->first, 4950);
  ASSERT_FALSE(narrow.empty());
  EXPECT_EQ(narrow.rbegin()->second, 3915467503318386638ull);
  EXPECT_EQ(run.digests.rbegin()->second, 7860224115332839321ull);  // the full-state digest
  EXPECT_EQ(run.finish.frameCount, 41);
}

// The acknowledgement arrives `delay` ms after its time: the driver rewinds
// and re-simulates, and must end exactly as if it had come in time.
TEST(BattleCoreDeterminism, LateAcknowledgementEndsBitIdenticalToOneInTime) {
  const struct {
    const char* name;
    int time;
    int target;
  } commands[] = {
      {"retarget before the kill", 1000, 4},
      {"retarget early", 500, 4},
      {"kill team 2, across the time-limit end", 1500, -1},
  };
  for (const auto& c : commands) {
    const BattleRun inTime = drive(true, {50}, {{0, [&] { return probeCommand(c.time, c.target); }}});
    for (int delay : {50, 500, 1000, 1500}) {
      SCOPED_TRACE(std::string(c.name) + ", late by " + std::to_string(delay));
      const BattleRun late = drive(true, {50}, {{c.time + delay, [&] { return probeCommand(c.time, c.target); }}});
      expectSameBattle(inTime, late);
    }
  }
}

// A server's acknowledgement between two step starts is due at no step. It
// is refused whenever it arrives, in every mode and frame split: the battle
// ends as the one without it, every State on the step grid.
TEST(BattleCoreDeterminism, AcknowledgementBetweenTwoStepsIsRefusedAlikeInEveryMode) {
  const BattleRun without = drive(true, {50}, {});
  auto offGrid = [](int lateBy) {
    return std::vector<Planned>{
        {613 + lateBy, [] { return probeCommand(613, 4); }},  // would retarget the kill
        {0, [] { return unitCommand(2, Cmd_MoveStart, 1001, 1); }},
        {1480 + lateBy, [] { return probeCommand(1499, -1); }},  // would kill team 2
    };
  };
  const struct {
    const char* name;
    bool history;
    std::vector<int> split;
    int lateBy;
  } cases[] = {
      {"history, on time", true, {50}, 0},
      {"in place, on time", false, {50}, 0},
      {"history, uneven frames", true, {16, 17, 33, 1, 49}, 0},
      {"history, late by 300", true, {50}, 300},
      {"in place, late by 300", false, {50}, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameBattle(without, drive(c.history, c.split, offGrid(c.lateBy)));
  }
  LogCapture log("between-steps");
  {
    Digests sink;
    CorePtr core(makeBattle(smallBattle("between-steps", 60000), true, &sink));
    core->enqueue(probeCommand(613, 4));
    core->enqueue(probeCommand(-613, 4));  // not acknowledged: a prediction
    EXPECT_EQ(core->getPendingUnitCommands().size(), 1u);
  }
  EXPECT_EQ(log.count("acknowledged at 613, between two steps: refused"), 1);
}

}  // namespace
}  // namespace zelkbattle
