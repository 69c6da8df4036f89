/*
 * Picks a winner in one pass over (team, value) pairs, keeping the best value so far and turning a
 * tie into 0.
 */
#include "battle/driver/round_rules.h"

namespace zelkbattle {

int judgeKofRound(const std::vector<std::pair<int, int>>& teamHp10k) {
  int best = 0;
  int winner = 0;
  for (const auto& [team, v] : teamHp10k) {
    if (v > best) {
      best = v;
      winner = team;
    } else if (v == best && team != winner) {
      // A draw can still be beaten: 3000, 3000, 5000 from three teams gives the third.
      winner = 0;
    }
  }
  return winner;
}

int kofTeamStrength(bool hasFighter, int fighterHp10k, int entriesLeft) {
  const int h = hasFighter ? fighterHp10k / 100 : 0;
  return h + 100 * (entriesLeft > 0 ? entriesLeft : 0);
}

int judgeKofBattle(const std::vector<std::pair<int, int>>& teamStrength) {
  int best = 0;
  int winner = 0;
  for (const auto& [team, v] : teamStrength) {
    if (v > best) {
      best = v;
      winner = team;
    } else if (v == best) {
      winner = 0;
    }
  }
  return winner;
}

}  // namespace zelkbattle
