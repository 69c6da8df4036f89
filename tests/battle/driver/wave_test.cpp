// Wave, refresh-battle and lion-mode table rules.
#include "battle/world/wave_rules.h"

#include <gtest/gtest.h>

namespace zelkbattle {
namespace {

TEST(WaveCondition, ParsesEachForm) {
  using K = WaveCondition::Kind;
  struct Case {
    const char* text;
    K kind;
    int wait;
  } cases[] = {
      {"", K::Timer, 5000},      {"|||", K::Timer, 5000},     {"1", K::WipeOut, 5000},
      {"1|99", K::WipeOut, 5000}, {"2|3000", K::Timer, 3000}, {"|2||3000|", K::Timer, 3000},
      {"2", K::Always, 5000},    {"2|3000|9", K::Always, 5000}, {"7", K::Always, 5000},
      {"abc", K::Always, 5000},  // a non-numeric token reads as 0
  };
  for (const Case& c : cases) {
    WaveCondition w = parseWaveCondition(c.text);
    EXPECT_EQ(w.kind, c.kind) << '"' << c.text << '"';
    if (c.kind == K::Timer) {
      EXPECT_EQ(w.waitMs, c.wait) << '"' << c.text;
    }
  }
}

TEST(WaveCondition, TimerIsDueExactlyAtItsWait) {
  EXPECT_FALSE(waveTimerDue(4999, 0, 5000));
  EXPECT_TRUE(waveTimerDue(5000, 0, 5000));
  EXPECT_FALSE(waveTimerDue(12999, 10000, 3000));
  EXPECT_TRUE(waveTimerDue(13000, 10000, 3000));
}

TEST(RefreshBattle, DueWhenWavesAreSpentOrFiveSecondsBeforeItsTime) {
  struct Case {
    bool enabled, waiting;
    int alive, now, refreshTime;
    bool due;
  } cases[] = {
      {true, false, 0, 0, 60000, true},       // wiped out with nothing waiting
      {true, true, 0, 0, 60000, false},       // a wave is still to come
      {true, false, 2, 0, 60000, false},      // enemies alive
      {false, false, 0, 0, 60000, false},     // waves not yet enabled
      {false, false, 3, 54999, 60000, false},
      {false, false, 3, 55000, 60000, true},  // the 5000 ms lead
      {false, false, 3, 0, 0, true},          // a refresh time of 0 is due at once
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refreshBattleDue(c.enabled, c.waiting, c.alive, c.now, c.refreshTime), c.due)
        << c.enabled << c.waiting << ' ' << c.alive << ' ' << c.now;
  }
}

TEST(Formation, SlotPositionsMirrorForTheOtherFacing) {
  const int right[] = {1600, 1700, 1800, 1900, 2000};
  const int left[] = {400, 300, 200, 100, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(formationSlotPosition(2000, 200, 5, i, 100, 0), right[i]);
    EXPECT_EQ(formationSlotPosition(2000, 200, 5, i, 100, 1), left[i]);
  }
  // An even count centres on the slot after the middle.
  EXPECT_EQ(formationSlotPosition(2000, 200, 4, 0, 100, 0), (2000 - 200) - 2 * 100);
  EXPECT_EQ(formationSlotPosition(2000, 200, 1, 0, 100, 0), 1800);
}

TEST(Formation, LargeValuesFollowSinglePrecision) {
  // 2^24 + 1 is not representable as a float: the server's arithmetic loses it.
  EXPECT_EQ(formationSlotPosition((1 << 24) + 1, 0, 1, 0, 0, 0), 1 << 24);
}

TEST(RefreshNpcChoice, SingleIdsWeightedListsAndBadPieces) {
  RefreshNpcChoice one = parseRefreshNpcChoice("3001");
  EXPECT_TRUE(one.single);
  EXPECT_EQ(one.singleId, 3001);
  EXPECT_EQ(parseRefreshNpcChoice(";;3001;").singleId, 3001);

  RefreshNpcChoice list = parseRefreshNpcChoice("3001|0;3003;3002|5");
  EXPECT_FALSE(list.single);
  EXPECT_EQ(list.npcIds, (std::vector<int>{3001, 3002}));
  EXPECT_EQ(list.weights, (std::vector<int>{0, 5}));
  EXPECT_EQ(list.badPieces, 1);

  EXPECT_FALSE(list.weightsOverflow);
  EXPECT_TRUE(parseRefreshNpcChoice("1|2147483647;2|1").weightsOverflow);
  EXPECT_TRUE(parseRefreshNpcChoice("1|-2147483648;2|-1").weightsOverflow);
  EXPECT_FALSE(parseRefreshNpcChoice("1|2147483646;2|1").weightsOverflow);

  // No piece at all: not a single id, and nothing to pick.
  RefreshNpcChoice empty = parseRefreshNpcChoice("");
  EXPECT_FALSE(empty.single);
  EXPECT_TRUE(empty.npcIds.empty());
}

TEST(LionLibrary, PickWalksKeysInOrderAndMayFindNothing) {
  MonsterLib normal{{7, {7, 4}}, {5, {5, 6}}};  // keyed: 5 (6), then 7 (4)
  EXPECT_EQ(librarySum(normal), 10);
  EXPECT_EQ(pickFromLibrary(normal, 1), 5u);
  EXPECT_EQ(pickFromLibrary(normal, 6), 5u);
  EXPECT_EQ(pickFromLibrary(normal, 7), 7u);
  EXPECT_EQ(pickFromLibrary(normal, 10), 7u);
  // A draw against the other library's larger total finds nothing.
  EXPECT_EQ(pickFromLibrary(normal, 11), 0u);
  EXPECT_EQ(pickFromLibrary(normal, 30), 0u);
  EXPECT_EQ(pickFromLibrary({}, 1), 0u);
  EXPECT_EQ(pickFromLibrary({{9, {9, 0}}}, 1), 0u);
  // Weights from the file that overflow a running int still walk exactly.
  MonsterLib huge{{1, {1, 2147483647}}, {2, {2, 2147483647}}};
  EXPECT_EQ(librarySum(huge), 2147483647);
  EXPECT_EQ(pickFromLibrary(huge, 2147483647), 1u);
}

TEST(LionBoss, SummonedOnTheSixtyFirstStepAfterTheCall) {
  uint32_t countdown = 3000;
  int step = 0;
  bool due = false;
  while (!due && step < 100) {
    ++step;
    due = stepBossCountdown(countdown, 50);
  }
  EXPECT_EQ(step, 61);
  EXPECT_EQ(countdown, 0u);
  // An odd step length that overshoots summons at once.
  uint32_t c2 = 30;
  EXPECT_TRUE(stepBossCountdown(c2, 50));
}

TEST(LionKills, RecordsKeepThreeAndCountStreaks) {
  KillRecord kills;
  for (uint32_t id : {1u, 2u, 2u, 2u}) pushKill(kills, id);
  EXPECT_EQ(kills, (KillRecord{2, 2, 2}));
  EXPECT_TRUE(threeKilled(kills, 2));
  EXPECT_EQ(trailingKills(kills, 2), 3);

  pushKill(kills, 4);
  EXPECT_FALSE(threeKilled(kills, 2));
  EXPECT_EQ(trailingKills(kills, 2), 0);
  EXPECT_EQ(trailingKills(kills, 4), 1);
  EXPECT_FALSE(threeKilled(KillRecord{2, 2}, 2));
}

}  // namespace
}  // namespace zelkbattle
