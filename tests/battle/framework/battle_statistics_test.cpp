// Unit statistics windows and MVP score, dead-unit records, sync
// snapshots, signals and progress results.
#include "battle/framework/battle_statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/framework/entity.h"
#include "battle/framework/progress_result.h"
#include "battle/framework/signal.h"
#include "battle/world/obj_factory.h"
#include "battle/world/state.h"
#include "battle/world/state_sync.h"
#include "battle/world/unit.h"

namespace zelkbattle {
namespace {

// These tests pin down the bookkeeping around a battle: time windows over kills and hits, the MVP
// score, records of dead units, hp snapshots, signal dispatch, and who deletes events. Most build
// the record directly and feed it values at the edge of a rule, such as exactly 5000 ms and 5001
// ms. Null inputs and second entries for the same unit are covered next to the normal ones. The
// later tests turn to ownership, where a count of destructor calls or a leak check shows that each
// event is freed once.
TEST(UnitStatTest, KillStreakWindowIsInclusive) {
  struct Case {
    const char* what;
    std::vector<int> times;  // kill times, oldest first (victims 1, 2, ...)
    int now;
    std::vector<int> streak;  // newest first
  };
  // The streak is walked back from the newest kill, and each gap may be at most 5000 ms. Kills at
  // 0, 4000, 8000 and 12000 all count at 12000, although the oldest is 12000 ms old. With 0, 100,
  // 6000 and 7000 the walk stops at 6000 - 100 = 5900, so victims 1 and 2 both drop out.
  const Case cases[] = {
      {"5000 ms apart continues", {1000, 6000}, 6000, {2, 1}},
      {"5001 ms apart ends", {1000, 6001}, 6001, {2}},
      {"newest exactly 5000 ms old", {1000, 6000}, 11000, {2, 1}},
      {"newest too old: empty", {1000, 6000}, 11001, {}},
      {"each step measured from the one after it", {0, 4000, 8000, 12000}, 12000, {4, 3, 2, 1}},
      {"a gap cuts older kills off", {0, 100, 6000, 7000}, 7000, {4, 3}},
      {"empty list", {}, 0, {}},
  };
  for (const Case& k : cases) {
    UnitStat s;
    for (size_t i = 0; i < k.times.size(); ++i) s.addContinuousKill(static_cast<int>(i + 1), k.times[i]);
    EXPECT_EQ(s.getContinuousKill(k.now), k.streak) << k.what;
  }
}

// The eleventh kill pushes out victim 1. The stored list runs oldest first, so its front is victim
// 2, while the streak comes back newest first.
TEST(UnitStatTest, KillListKeepsTheTenNewest) {
  UnitStat s;
  for (int i = 1; i <= 11; ++i) s.addContinuousKill(i, i * 100);
  ASSERT_EQ(s.continuousKills().size(), 10u);
  EXPECT_EQ(s.continuousKills().front().first, 2);
  EXPECT_EQ(s.getContinuousKill(1100), (std::vector<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
  s.clearContinuousKill();
  EXPECT_TRUE(s.getContinuousKill(1100).empty());
}

// Unlike the kill streak, each hit is measured against now alone: 6000 - 1000 = 5000 is inside the
// window and 6000 - 999 = 5001 is outside. The result is in ascending id order, not the order in
// which the hits were added.
TEST(UnitStatTest, BeatenPlayersWindowAndLatestHit) {
  UnitStat s;
  s.addBeatenPlayer(9, 1000);    // exactly 5000 ms old at 6000
  s.addBeatenPlayer(3, 999);     // 5001 ms old
  s.addBeatenPlayer(5, 100);
  s.addBeatenPlayer(5, 5500);    // the later hit replaces the earlier
  s.addBeatenPlayer(7, 7000);    // after now still counts
  EXPECT_EQ(s.getBeatenPlayers(6000), (std::vector<int>{5, 7, 9}));
  EXPECT_EQ(s.beatenPlayers().size(), 4u);  // old entries stay
  EXPECT_EQ(s.beatenPlayers().at(5), 5500);
  // With the smallest int as now, every hit lies in the future and so counts. Subtracting 5000
  // from it, or a hit time from it, would overflow 32 bits, so the window has to be worked out in
  // a wider type.
  EXPECT_EQ(s.getBeatenPlayers(INT32_MIN), (std::vector<int>{3, 5, 7, 9}));  // no overflow
  s.clearBeatenPlayers();
  EXPECT_TRUE(s.getBeatenPlayers(6000).empty());
}

TEST(UnitStatTest, MvpScore) {
  UnitStat none;
  EXPECT_EQ(none.getMvpValue(), 0);

  UnitStat s;
  s.addTotalDamage(1000).addTotalHeal(500);
  for (int i = 0; i < 3; ++i) s.addKillPlayerTimes();
  s.addReviveTimes().addReviveTimes();
  // Three player kills and two revives give 15000 + 7000 = 22000. Without any kills, damage is
  // weighted by 12, as the next case shows.
  EXPECT_EQ(s.getMvpValue(), 1000 * 15 + 500 * 14);

  // Totals beyond 32 bits stay exact.
  UnitStat big;
  big.addTotalDamage(int64_t{3000000000});
  // The product is 36,000,000,000, so the multiplication itself must run in 64 bits, not just the
  // stored total.
  EXPECT_EQ(big.getMvpValue(), int64_t{3000000000} * 12);
  EXPECT_EQ(big.getTotalDamage(), int64_t{3000000000});

  UnitStat counters;
  counters.addKillTimes().addDeadTimes().addAssists(4).addAccumulatedKillPlayerTimes();
  EXPECT_EQ(counters.getKillTimes(), 1);
  EXPECT_EQ(counters.getDeadTimes(), 1);
  EXPECT_EQ(counters.getAssists(), 4);
  EXPECT_EQ(counters.getAccumulatedKillPlayerTimes(), 1);
  counters.clearAccumulatedKillPlayerTimes();
  EXPECT_EQ(counters.getAccumulatedKillPlayerTimes(), 0);
  UnitStat copy = counters;  // a unit's clone copies its record whole
  EXPECT_EQ(copy.getAssists(), 4);
}

// The kind is fixed at 2 because the counts checked with these records depend only on team, npc id
// and groups.
KilledUnit killed(int team, int npc, std::vector<int32_t> groups) {
  KilledUnit k;
  k.kind = 2;
  k.teamId = team;
  k.npcId = npc;
  k.groups = std::move(groups);
  return k;
}

// The unit id decides whether a death is new. The second record for unit 11 is dropped whole, so
// npc 999 and group 9 never show up and team 2 stays at two dead. Group 8 reaches 2 through units
// 11 and 12, and an unknown team or group gives 0.
TEST(BattleTargetStatTest, UnitsAreRecordedOnceAndCountedByGroup) {
  BattleTargetStat stat;
  stat.addDeadEvent(nullptr);
  stat.addDeadRecord(11, killed(2, 500, {7, 7, 8}));
  stat.addDeadRecord(11, killed(2, 999, {9}));  // a revived unit dying again
  stat.addDeadRecord(12, killed(2, 501, {8}));
  stat.addDeadRecord(20, killed(1, 600, {}));
  EXPECT_EQ(stat.getDeadCountByTeamId(2), 2);
  EXPECT_EQ(stat.getDeadCountByTeamId(1), 1);
  EXPECT_EQ(stat.getDeadCountByTeamId(3), 0);
  EXPECT_EQ(stat.getDeadCountByTeamIdGroupId(2, 7), 1);  // twice in one list counts once
  EXPECT_EQ(stat.getDeadCountByTeamIdGroupId(2, 8), 2);
  EXPECT_EQ(stat.getDeadCountByTeamIdGroupId(2, 9), 0);
  EXPECT_EQ(stat.getDeadCountByTeamIdGroupId(5, 8), 0);
  EXPECT_TRUE(stat.isDeadUnitByNpcId(600));
  EXPECT_TRUE(stat.isDeadUnitByNpcId(500));
  EXPECT_FALSE(stat.isDeadUnitByNpcId(999));
  BattleTargetStat copy = stat;  // a State's clone copies it
  EXPECT_EQ(copy.getDeadCountByTeamId(2), 2);
}

TEST(BattleTargetStatTest, RecordsALiveUnitAtItsFirstDeath) {
  battle2::Unit desc;
  desc.set_kind(static_cast<battle2::EUnitKind>(1));
  desc.set_teamid(2);
  desc.set_npcid(321);
  desc.add_groups(4);
  desc.add_groups(4);
  // The value needs 33 bits. The death record keeps a 32-bit uid, where the low bits, all ones,
  // read as -1, while the end statistics below keep the full number.
  desc.mutable_userbaseinfo()->set_uid(int64_t{0x1FFFFFFFF});  // low 32 bits: -1
  Unit* unit = CObjFactory::Instance()->CreateUnit(nullptr, desc);
  unit->setId(8);
  unit->props()->setCurHp(77);

  BattleTargetStat stat;
  stat.addDeadEvent(nullptr);
  stat.addDeadEvent(unit);
  stat.addDeadEvent(unit);
  ASSERT_EQ(stat.getDeadCountByTeamId(unit->teamId()), 1);
  const KilledUnit& k = stat.deadUnits().at(unit->teamId()).at(8);
  EXPECT_EQ(k.kind, 1);
  EXPECT_EQ(k.npcId, 321);
  EXPECT_EQ(k.uid, -1);
  // The record keeps the repeated group as it was given; duplicates are removed only when
  // counting, which is why the count for group 4 is 1.
  EXPECT_EQ(k.groups, (std::vector<int32_t>{4, 4}));
  EXPECT_EQ(stat.getDeadCountByTeamIdGroupId(unit->teamId(), 4), 1);

  BattleStat end;
  end.setEndTime(12345);
  end.addEndUnit(unit);
  // A null unit still takes a slot: the list has two entries, and the second is an empty message.
  end.addEndUnit(nullptr);
  ASSERT_EQ(end.info().endunits_size(), 2);
  const battle2::StatUnit& s = end.info().endunits(0);
  EXPECT_EQ(s.uid(), int64_t{0x1FFFFFFFF});
  EXPECT_EQ(s.teamid(), 2);
  EXPECT_EQ(s.hp(), 77);  // the live value, not the record's
  EXPECT_EQ(end.info().endunits(1).ByteSizeLong(), 0u);
  EXPECT_EQ(end.info().battletime(), 12345);
  // The test created this unit, so it releases it here, after the last read. Neither the death
  // record nor the end statistics take it over.
  unit->release();
}

// A null source leaves the output empty, and a null output is accepted. A missing player summary
// or attribute block yields 0 for uid or hp. The same output is filled twice, so the second call
// must overwrite the zeros left by the first.
TEST(StatUnitTest, FromADescriptionRecord) {
  battle2::StatUnit out;
  PBUnit2StatUnit(nullptr, &out);
  EXPECT_EQ(out.ByteSizeLong(), 0u);

  battle2::Unit desc;
  desc.set_kind(static_cast<battle2::EUnitKind>(2));
  desc.set_npcid(70);
  desc.set_teamid(2);
  PBUnit2StatUnit(&desc, &out);
  EXPECT_EQ(out.uid(), 0);  // no player summary
  EXPECT_EQ(out.hp(), 0);   // no attribute block
  EXPECT_EQ(out.npcid(), 70);
  EXPECT_EQ(out.buffs_size(), 0);

  desc.mutable_userbaseinfo()->set_uid(int64_t{0x123456789});
  desc.mutable_prop()->set_hp(450);
  PBUnit2StatUnit(&desc, &out);
  EXPECT_EQ(out.uid(), int64_t{0x123456789});  // all 64 bits
  EXPECT_EQ(out.hp(), 450);
  PBUnit2StatUnit(&desc, nullptr);
}

// A snapshot holds an id and the hp at the moment it was taken, and two are equal only if both
// match. That is why a change to the boss's hp reaches the sync only through a second add. The
// entities live on the stack, so the sync must not free them.
TEST(StateSyncTest, SnapshotsAndOwnership) {
  Entity boss;
  boss.setId(4);
  boss.props()->setCurHp(900);
  Entity other;
  other.setId(2);
  other.props()->setCurHp(900);

  EXPECT_TRUE(UnitSync(&boss) == UnitSync(4, 900));
  EXPECT_TRUE(UnitSync(4, 900) != UnitSync(4, 899));  // same unit, other hp
  EXPECT_TRUE(UnitSync(&boss) != UnitSync(&other));   // equal hp, other unit
  EXPECT_TRUE(UnitSync(nullptr) == UnitSync(0, 0));

  StateSync sync;
  EXPECT_EQ(sync.actualTime, 0);
  EXPECT_TRUE(sync.getUnitSyncs().empty());
  sync.addUnitSync(&boss);
  boss.props()->setCurHp(100);
  sync.addUnitSync(&boss);  // replaces, without leaking the first
  sync.getReviveTimes()[1] = 3;
  ASSERT_NE(sync.getUnitSync(4), nullptr);
  EXPECT_EQ(sync.getUnitSync(4)->hp(), 100);
  // Looking up an absent unit returns null and must not insert an entry; the size of 1 on the next
  // line confirms it.
  EXPECT_EQ(sync.getUnitSync(2), nullptr);
  EXPECT_EQ(sync.getUnitSyncs().size(), 1u);
}

TEST(SignalTest, DispatchOrderAndRegistration) {
  Signal* s = new Signal();
  std::vector<std::string> calls;
  s->add(Signal::Handler());  // empty: ignored
  EXPECT_EQ(s->handlerCount(), 0u);
  // This handler registers another while the dispatch is running. The new one must wait for the
  // next dispatch, where it runs after the existing handlers, so the dispatch has to cope with its
  // list growing under it. The second dispatch adds one more, which isn't called within this test.
  s->add([&](const EmitParam&) {
    calls.push_back("first");
    s->add([&](const EmitParam&) { calls.push_back("late"); });
  });
  s->addRewinded([&](const EmitParam& e) {
    // The static cast is valid because this test dispatches nothing but rewound events.
    calls.push_back("rewound to " + std::to_string(static_cast<const EvtRewindedParam&>(e).time));
  });
  // A script handler of 0 is ignored, just like the empty handler above.
  s->addScriptHandler(0);
  s->addScriptHandler(21);
  EXPECT_EQ(s->getScriptHandlers(), (std::vector<int32_t>{21}));

  s->dispatch(EvtRewindedParam(500));
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "rewound to 500"}));
  calls.clear();
  s->dispatch(EvtRewindedParam(0));
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "rewound to 0", "late"}));
  Signal::release(s);
  Signal::release(nullptr);
}

// An event that reports its destruction, to see who deletes it.
class ProbeEvent : public EmitParam {
 public:
  explicit ProbeEvent(int* deleted) : EmitParam("probe"), deleted_(deleted), payload(100, 'x') {}
  ~ProbeEvent() override { ++*deleted_; }

 private:
  // Borrowed from the test, so the counter must outlive the event.
  int* deleted_;
  std::string payload;
};

TEST(ProgressResultTest, ClearFillAndOwnership) {
  int deleted = 0;
  auto* result = new ProgressResult();
  EXPECT_EQ(result->getState(), nullptr);
  EXPECT_EQ(result->getAccumulator(), 0);

  // The world is on the stack and declared after the result, so the result must be released before
  // the scope ends and must never delete the state itself.
  State world(0, nullptr);
  State* state = &world;
  result->fill(state, {new ProbeEvent(&deleted), nullptr, new ProbeEvent(&deleted)}, 30, true, 7, true, true);
  result->getBattleResult().wonTeamId = 2;
  result->getBattleResult().frameCount = 61;
  result->getBattleResult().kills.push_back(KilledUnit());
  EXPECT_EQ(result->getEvents().size(), 3u);

  result->clear();
  // The null entry counts towards the three events but is skipped on deletion, leaving two
  // destructor calls.
  EXPECT_EQ(deleted, 2);
  EXPECT_TRUE(result->getEvents().empty());
  EXPECT_FALSE(result->getFinished());
  EXPECT_EQ(result->getFinishedReason(), 0);
  EXPECT_EQ(result->getAccumulator(), 0);
  EXPECT_EQ(result->getBattleResult().wonTeamId, 0);
  EXPECT_TRUE(result->getBattleResult().kills.empty());
  EXPECT_EQ(result->getState(), state);        // kept
  EXPECT_TRUE(result->getIsFastForward());         // kept
  EXPECT_TRUE(result->getIsRewind());              // kept
  EXPECT_EQ(result->getBattleResult().frameCount, 61);  // kept

  result->fill(state, {new ProbeEvent(&deleted)}, 0, false, 0, false, false);
  ProgressResult::release(result);  // clears, then frees
  // The event from the second fill brings the count from 2 to 3, so releasing frees pending events
  // without a separate clear.
  EXPECT_EQ(deleted, 3);
  ProgressResult::release(nullptr);
}

// The events differ in type but are deleted through pointers to their common base, so the base
// needs a virtual destructor. Otherwise the strings and lists in the derived types would leak.
TEST(EventRecordTest, DeletedThroughTheRootWithTheirOwnFields) {
  std::vector<EmitParam*> events = {
      new EvtBuffPhaseParam(10, BUFF_PHASE_ENTER, 1, 2, 3, 4),
      new EvtTipsParam(10, 1, 3, 2, {5, 6}, TipsType_Kill),
      new EvtOnSummonParam(10, 1, 2, 3, {100, 200}),
      new EvtUnitTalkParam(10, 1, std::string(64, 'y')),
      new EvtOnHitParam(1, HitParam(), "tag text that is long enough to live on the heap", 1, 2, false, true, 3),
  };
  EXPECT_EQ(events[0]->getName(), "buff-phase");
  EXPECT_EQ(static_cast<EvtBuffPhaseParam*>(events[0])->getEvent(), "enter-buff");
  EXPECT_EQ(events[1]->getName(), "tips");
  EXPECT_EQ(static_cast<EvtTipsParam*>(events[1])->getTargetUnitId(), 2);
  EXPECT_EQ(static_cast<EvtTipsParam*>(events[1])->getContinuousKill(), 3);
  EXPECT_NE(dynamic_cast<EvtOnSummonParam*>(events[2]), nullptr);
  EXPECT_EQ(dynamic_cast<EvtOnHitParam*>(events[2]), nullptr);
  // The fifteen hit values keep their order through the event.
  const HitParam hit(1, 2, 3, 4, 5, 6, 7, true, false, true, false, 8, 9, 10, true);
  EvtOnHitParam onHit(1, hit, "t", 0, 0, false, false, 0);
  const HitParam* h = onHit.getHitPar();
  EXPECT_EQ(std::vector<int>({h->getTime(), h->getBuffCasterId(), h->getCasterId(), h->getTargetId(),
                              h->getCasterSummonerId(), h->getTargetSummonerId(), h->getDamage(), h->getHitType(),
                              h->getShake(), h->getLeechHP()}),
            std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(std::vector<bool>({h->getIsMiss(), h->getIsCritical(), h->getIsBlocked(), h->getIsLimited(),
                               h->getIsTargetInStealth()}),
            std::vector<bool>({true, false, true, false, true}));
  // Besides deleting the events, the call empties the vector, so no dangling pointers stay behind.
  deleteEvents(events);  // LeakSanitizer checks the strings and lists went too
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace zelkbattle
