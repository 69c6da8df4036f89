// The rollback window: in history mode the States of at most the last
// window of battle time are kept, whether or not anything is acknowledged.
#include <gtest/gtest.h>

#include <climits>

#include "battle/framework/progress_result.h"
#include "battle/world/battle_core.h"
#include "battle/world/state.h"
#include "tests/battle/battle_fixture.h"
#include "tests/battle/log_capture.h"

namespace zelkbattle {
namespace {

using testing::CorePtr;
using testing::Digests;
using testing::makeBattle;
using testing::probeCommand;
using testing::smallBattle;

void runTo(BattleCore* core, int time) {
  while (core->getCurrentTime() < time) core->progress(50);
}

TEST(RollbackWindow, WithoutAcknowledgementsTheHistoryStopsGrowingAtTheWindow) {
  Digests sink;
  CorePtr core(makeBattle(smallBattle("window", 120000), true, &sink));
  EXPECT_EQ(core->getRollbackWindow(), BattleCore::DEFAULT_ROLLBACK_WINDOW);
  runTo(core.get(), 5000);
  EXPECT_EQ(core->getLastReliableTime(), 0);  // still inside the window
  EXPECT_EQ(core->getStates().size(), 101u);
  runTo(core.get(), 30000);
  EXPECT_EQ(core->getLastReliableTime(), 20000);
  ASSERT_EQ(core->getStates().size(), 201u);
  EXPECT_EQ(core->getStates().front()->currentTime(), 20000);

  core->setRollbackWindow(1000);
  core->progress(50);
  EXPECT_EQ(core->getStates().size(), 21u);
  EXPECT_EQ(core->getStates().front()->currentTime(), 29050);
  core->setRollbackWindow(INT_MIN);  // at least one step
  EXPECT_EQ(core->getRollbackWindow(), BattleCore::DELTA_TIME);
}

TEST(RollbackWindow, AnAcknowledgementOlderThanTheWindowIsRefusedOneInsideRewinds) {
  LogCapture log("window-ack");
  {
    Digests sink;
    CorePtr core(makeBattle(smallBattle("window-ack", 120000), true, &sink));
    runTo(core.get(), 15000);
    core->enqueue(probeCommand(4000, 3));  // before 15000 − 10000
    ProgressResult* r = core->progress(50);
    EXPECT_FALSE(r->getIsRewind());
    EXPECT_TRUE(core->getPendingUnitCommands().empty());
    core->enqueue(probeCommand(6000, 3));
    r = core->progress(50);
    EXPECT_TRUE(r->getIsRewind());
    EXPECT_EQ(core->getLastReliableTime(), 6000);
  }
  EXPECT_EQ(log.count("Can not rewind to before LastReliableTime"), 1);
}

// A rewind inside the window gives the battle the acknowledgement would
// have given in time: the window changes nothing for values it keeps.
TEST(RollbackWindow, LateAcknowledgementInsideTheWindowEndsLikeOneInTime) {
  Digests inTime;
  Digests late;
  CorePtr a(makeBattle(smallBattle("window-det", 20000), true, &inTime));
  CorePtr b(makeBattle(smallBattle("window-det", 20000), true, &late));
  a->enqueue(probeCommand(3000, 4));
  runTo(a.get(), 13000);
  runTo(b.get(), 12900);
  b->enqueue(probeCommand(3000, 4));
  runTo(b.get(), 13000);
  EXPECT_EQ(a->getVerifyList(), b->getVerifyList());
  EXPECT_EQ(inTime, late);
}

}  // namespace
}  // namespace zelkbattle
