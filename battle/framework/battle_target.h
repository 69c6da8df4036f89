// Public: a team's battle target (its win and lose conditions and revive
// limits), one end condition, and the per-team progress record that the
// scripts show. Targets are built once from the description by the driver
// and never change; progress records live in every world state and roll back
// with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelkbattle {

struct BattleEndCondition {
  uint32_t type = 0;            // condition code, see State::checkBattleEndCond
  std::vector<int32_t> params;  // parsed from the description's "|"-separated text
  bool win = false;             // belongs to the win list rather than the lose list
  bool tips = false;            // checking it also updates the team's progress

  // Parameter i, or 0 with a logged error when the description gave fewer.
  int getParamByIndex(int i) const;
};

struct BattleTarget {
  std::string targetStr;
  int32_t reviveTimes = 0;
  int32_t reviveMaxTimes = 0;
  std::vector<BattleEndCondition> loseConds;
  std::vector<BattleEndCondition> winConds;

  void pushCondition(BattleEndCondition cond);
};

struct BattleTargetProgress {
  int32_t type = 0;
  int32_t current = 0;
  int32_t target = 0;
};

}  // namespace zelkbattle
