// The battle script's three draws (declared with the script manager): they
// draw from the generator of the State the script manager is pointed at, so
// they live with the State, above the script layer.
#include "battle/script/script_manager.h"
#include "battle/support/logger.h"
#include "battle/world/state.h"

namespace zelkbattle {

int BattleRandN(int n) {
  State* s = ScriptManager::Instance()->getGameState();
  if (!s) {
    glog.error("BattleRandN without a game state");
    return -1;
  }
  if (n <= 0) {
    glog.error("BattleRandN(%d): the bound must be at least 1", n);
    return -1;
  }
  return s->random().rand(n);
}

int BattleRandRange(int a, int b) {
  State* s = ScriptManager::Instance()->getGameState();
  if (!s) {
    glog.error("BattleRandRange without a game state");
    return -1;
  }
  return s->random().rand(a, b);
}

int BattleRand10K(int p) {
  State* s = ScriptManager::Instance()->getGameState();
  if (!s) {
    glog.error("BattleRand10K without a game state: the roll fails");
    return 0;
  }
  return s->random().roll10K(p) ? 1 : 0;
}

}  // namespace zelkbattle
