// Stand-ins for unit operations that belong to the per-step rules
// (battle/unit_update.cpp): neutral answers until those rules land, when
// this file goes.
#include "battle/unit.h"

namespace zelkbattle {

// Nothing may wait behind the current work yet.
bool Unit::checkSubscribe(Skill*) { return false; }

}  // namespace zelkbattle
