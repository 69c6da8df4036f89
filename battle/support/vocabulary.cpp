/*
 * Turns the integer battle logic version into decimal text, "12".
 */
#include "battle/support/vocabulary.h"

namespace zelkbattle {

std::string getBattleVer() { return std::to_string(BATTLE_LOGIC_VERSION); }

}  // namespace zelkbattle
