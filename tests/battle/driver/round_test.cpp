// Judging and timing of one-fighter-per-team rounds.
#include "battle/driver/round_rules.h"

#include <gtest/gtest.h>

namespace zelkbattle {
namespace {

TEST(KofRoundJudge, StrongestFighterWinsAndTiesDraw) {
  struct Case {
    std::vector<std::pair<int, int>> hp;
    int winner;
  } cases[] = {
      {{{1, 5000}, {2, 3000}}, 1},
      {{{1, 3000}, {2, 5000}}, 2},
      {{{1, 4000}, {2, 4000}}, 0},           // equal hp: a draw
      {{{1, 0}, {2, 0}}, 0},                 // both down
      {{{1, 4000}, {1, 4000}}, 1},           // an equal value of the winner's own team
      {{{1, 4000}, {2, 4000}, {3, 4000}}, 0},
      {{{1, 4000}, {2, 4000}, {3, 6000}}, 3},
      {{}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(judgeKofRound(c.hp), c.winner);
}

TEST(KofStrength, CurrentFighterPlusUnusedEntries) {
  EXPECT_EQ(kofTeamStrength(true, 3799, 2), 237);  // 37.99 % is 37
  EXPECT_EQ(kofTeamStrength(true, 10000, 0), 100);
  EXPECT_EQ(kofTeamStrength(false, 9999, 1), 100);  // no fighter on the field
  EXPECT_EQ(kofTeamStrength(true, 99, 0), 0);
}

TEST(KofBattleJudge, TiesForTheBestAreNoWinner) {
  EXPECT_EQ(judgeKofBattle({{1, 150}, {2, 150}}), 0);
  EXPECT_EQ(judgeKofBattle({{1, 0}, {2, 0}}), 0);
  EXPECT_EQ(judgeKofBattle({{1, 151}, {2, 150}}), 1);
  EXPECT_EQ(judgeKofBattle({{1, 20}, {2, 150}}), 2);
  // A later tie with the best clears the winner even from a third team.
  EXPECT_EQ(judgeKofBattle({{1, 150}, {2, 100}, {3, 150}}), 0);
}

TEST(KofTiming, StartDelayAndCountdowns) {
  EXPECT_FALSE(kofRoundStarted(5000));
  EXPECT_TRUE(kofRoundStarted(5050));
  EXPECT_EQ(kofCountDown(30, 50), 0);  // a round with 30 ms left ends on the next update
  EXPECT_EQ(kofCountDown(0, 50), 0);
  EXPECT_EQ(kofCountDown(500, 50), 450);
}

}  // namespace
}  // namespace zelkbattle
