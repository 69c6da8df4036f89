// Internal: the judging and timing rules of one-fighter-per-team rounds, on
// plain numbers, so that the world state's round operations stay a thin walk
// over its units and the rules can be checked by table.
#pragma once

#include <utility>
#include <vector>

namespace zelkbattle {

constexpr int kKofRoundStartDelayMs = 5000;  // fighting opens strictly after this
constexpr int kKofRoundPauseMs = 500;        // pause between two rounds
constexpr int kKofDefaultRoundMs = 60000;    // round length without a driver

// A round is running once its start delay is strictly past 5000 ms.
inline bool kofRoundStarted(int startDelay) { return startDelay > kKofRoundStartDelayMs; }

// Count a timer down by dt, never below 0.
inline int kofCountDown(int left, int dt) { return left - dt < 0 ? 0 : left - dt; }

// The winner of a round from (team, hp per ten thousand) of each player unit
// in ascending unit id. The first value above the best wins; an equal value
// from another team makes it a draw (0). A team at 0 never wins.
int judgeKofRound(const std::vector<std::pair<int, int>>& teamHp10k);

// A team's strength per hundred: what is left of its fighter (truncated to
// whole per cent) plus 100 for each line-up entry not yet brought in.
int kofTeamStrength(bool hasFighter, int fighterHp10k, int entriesLeft);

// The battle's winner from (team, strength) in ascending team order: the
// strictly strongest team, 0 on any tie for the best (including all 0).
int judgeKofBattle(const std::vector<std::pair<int, int>>& teamStrength);

}  // namespace zelkbattle
