// Waves and refresh battles run on a world state.
#include "battle/world/wave.h"

#include <gtest/gtest.h>

#include <vector>

#include "battle/driver/battle_core_units.h"
#include "battle/framework/emit_param.h"
#include "battle/world/battle_core.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "tests/battle/unit_desc.h"

namespace zelkbattle {
namespace {

// Each test fills a battle description with waves or refresh battles, starts a world from it, then
// steps one wave book over that world in 50 ms ticks and watches which npcs appear and when. The
// description has to be complete before the start, because the units are created from it at that
// point. Npcs 3001 and 3002 serve as markers: counting them shows which wave or which refresh
// battle has spawned.
battle2::Unit npc(int npcId, int team, int location) {
  return testing_desc::npcDesc(npcId, team, location, 1);
}

void addWave(google::protobuf::RepeatedPtrField<battle2::NextRefreshNpc>* waves, const char* cond,
             int maxTimes, int formationId = 1) {
  battle2::NextRefreshNpc* w = waves->Add();
  w->add_formationids(formationId);
  w->set_pos(100);
  w->set_cond(cond);
  w->set_maxtimes(maxTimes);
}

void addFormation(google::protobuf::RepeatedPtrField<battle2::Formation>* fs, int id, const char* npcIds) {
  battle2::Formation* f = fs->Add();
  f->set_id(id);
  f->set_space(50);
  f->add_locs(npcIds);
}

// Owns the core and lends its last state to the steps. The book sits outside the state, so a test
// can copy or compare the book alone.
struct WaveBattle {
  battle2::BattleDesc desc;
  BattleCore* core = nullptr;
  WaveBook book;

  WaveBattle() {
    desc.set_battleid("waves");
    desc.set_mapx(2000);
    desc.mutable_env()->set_battletime(120000);
    *desc.add_units() = npc(1, 1, 100);  // the defenders, facing right
    *desc.add_refreshunits() = npc(3001, 0, 0);
    *desc.add_refreshunits() = npc(3002, 0, 0);
    addFormation(desc.mutable_formations(), 1, "3001");
  }
  ~WaveBattle() { BattleCore::release(core); }

  State& start() {
    core = BattleCore::create(desc, true);
    BattleSpawner(*core).createUnitsByDesc(core->lastState());
    return *core->lastState();
  }
  // Runs the two wave operations at time t, as the driver's step does.
  void stepAt(int t) {
    // The clock is set first because both operations work from the state. The battle step precedes
    // the wave step, so waves already meet a refresh battle that began at the same t.
    State& s = *core->lastState();
    s.setCurrentTime(t);
    book.refreshNextBattle(s);
    book.refreshNextNpc(s);
  }
  int count(int npcId) {
    std::vector<Unit*> out;
    core->lastState()->getNpcByNpcId(npcId, out);
    return static_cast<int>(out.size());
  }
};

TEST(WaveBook, ConditionsDecideTheFirstSpawn) {
  struct Case {
    const char* cond;
    int firstSpawn;
  } cases[] = {{"", 5000}, {"2|3000", 3000}, {"2", 0}, {"5", 0}};
  for (const Case& c : cases) {
    WaveBattle b;
    addWave(b.desc.mutable_nextnpcs(), c.cond, 1);
    b.start();
    // -1 means that nothing has spawned yet, since 0 is a valid answer for the conditions that are
    // due at once.
    int first = -1;
    for (int t = 0; t <= 6000 && first < 0; t += 50) {
      b.stepAt(t);
      if (b.count(3001) > 0) first = t;
    }
    EXPECT_EQ(first, c.firstSpawn) << '"' << c.cond << '"';
  }
}

TEST(WaveBook, TimerWavesRepeatUpToTheirMaximum) {
  WaveBattle b;
  addWave(b.desc.mutable_nextnpcs(), "", 2);
  b.start();
  std::vector<int> spawnTimes;
  // The second wait runs from the first spawn: 5000, then 10000. Running on to 20000 leaves room
  // for a third spawn at 15000, which the maximum of 2 must prevent.
  for (int t = 0; t <= 20000; t += 50) {
    const int before = b.count(3001);
    b.stepAt(t);
    if (b.count(3001) > before) spawnTimes.push_back(t);
  }
  EXPECT_EQ(spawnTimes, (std::vector<int>{5000, 10000}));
  EXPECT_EQ(b.book.getRefreshNpcTimes(0), 2);
  EXPECT_FALSE(b.book.hasWaitRefreshNpcs(*b.core->lastState()));
}

TEST(WaveBook, WipeOutWaitsForTheEnemyToFall) {
  WaveBattle b;
  addWave(b.desc.mutable_nextnpcs(), "", 1);
  addWave(b.desc.mutable_nextnpcs(), "1", 1, 2);
  addFormation(b.desc.mutable_formations(), 2, "3002");
  *b.desc.add_units() = npc(2001, 2, 1500);
  b.start();
  for (int t = 0; t <= 5000; t += 50) b.stepAt(t);
  ASSERT_EQ(b.count(3001), 1);
  EXPECT_EQ(b.count(3002), 0) << "the enemy still stands";
  // Both lookups share this vector, so the second has to append to it. The unit from the first
  // wave must fall as well as 2001, because it too stands against team 1.
  std::vector<Unit*> enemies;
  b.core->lastState()->getNpcByNpcId(2001, enemies);
  b.core->lastState()->getNpcByNpcId(3001, enemies);
  for (Unit* u : enemies) u->setHp(0, false);
  b.stepAt(5050);
  EXPECT_EQ(b.count(3002), 1);
  // Spawned by the side opposing team 1, mirrored for its facing.
  std::vector<Unit*> second;
  b.core->lastState()->getNpcByNpcId(3002, second);
  EXPECT_EQ(second[0]->teamId(), 2);
  // 2000 - 100 = 1900: the wave's pos is measured from the far edge of the map. With one unit in
  // the formation, the space of 50 shifts nothing.
  EXPECT_EQ(second[0]->pos(), 1900);
}

TEST(WaveBook, RefreshBattlesReplaceTheWavesAndAnnounceTheSecond) {
  WaveBattle b;
  for (int refreshTime : {10000, 30000}) {
    battle2::RefreshBattle* rb = b.desc.add_refreshbattle();
    rb->set_refreshtime(refreshTime);
    addWave(rb->mutable_nextnpcs(), "", 1, 5);
    // Both battles use formation id 5 with different npcs, so 3002 can appear only if the second
    // battle's own formations replace the first's.
    addFormation(rb->mutable_formations(), 5, refreshTime == 10000 ? "3001" : "3002");
    *rb->add_refreshunits() = npc(3001, 0, 0);
    *rb->add_refreshunits() = npc(3002, 0, 0);
  }
  State& s = b.start();
  std::vector<int> starts;
  std::vector<EvtTipsParam> tips;
  for (int t = 0; t <= 40000; t += 50) {
    const int index = b.book.getCurrentRefreshBattleIndex();
    b.stepAt(t);
    if (b.book.getCurrentRefreshBattleIndex() != index) starts.push_back(t);
    for (EmitParam* e : s.ephemeralEvents()) {
      // The tip is copied by value before its event is deleted. The list is then cleared, so the
      // next step doesn't meet freed pointers.
      if (auto* tip = dynamic_cast<EvtTipsParam*>(e)) tips.push_back(*tip);
      delete e;
    }
    s.ephemeralEvents().clear();
  }
  // Each at its lead time, 5000 ms before its refresh time (the waves'
  // units stand, so the early start does not apply).
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0], 5000);
  EXPECT_EQ(starts[1], 25000);
  EXPECT_EQ(b.book.getLastRefreshBattleTime(0), 5000);
  EXPECT_EQ(b.count(3001), 1);  // 5000 ms after the first refresh battle
  EXPECT_EQ(b.count(3002), 1);  // and after the second: its counts started again
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0].getUnitId(), 2);
  EXPECT_EQ(tips[0].getTipsType(), 10);
  EXPECT_EQ(tips[0].getTargetUnitId(), -1);
  EXPECT_FALSE(b.book.hasNextRefreshBattle(s, 2));
}

// Condition "2" is due on each step, so two steps give two spawns, still below the maximum of 3.
// The copy taken between them must stay at 1, which holds only if the books share no counters.
TEST(WaveBook, CopiesRollBackTheCounts) {
  WaveBattle b;
  addWave(b.desc.mutable_nextnpcs(), "2", 3);
  b.start();
  b.stepAt(50);
  const WaveBook saved = b.book;
  b.stepAt(100);
  EXPECT_EQ(b.book.getRefreshNpcTimes(0), 2);
  EXPECT_EQ(saved.getRefreshNpcTimes(0), 1);
  EXPECT_FALSE(saved == b.book);
}

}  // namespace
}  // namespace zelkbattle
