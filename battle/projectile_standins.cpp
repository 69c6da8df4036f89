// Stand-in until the summon rules arrive: a landing projectile asks for its
// summons here, and nothing is summoned yet.
#include <vector>

#include "battle/skill.h"

namespace zelkbattle {

void Skill::summon(State*, const UnitBaseProp&, const UnitBaseProp&, int, int, const std::vector<SummonArg>&,
                   TargetKind, int, EntityKind) {}

}  // namespace zelkbattle
