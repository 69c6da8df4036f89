// Internal: the trigger events a unit raises when its skill is broken, when
// it dies and when it comes back, each with the unit's id and npc id.
#pragma once

#include "battle/state.h"
#include "battle/trigger_param.h"
#include "battle/unit.h"

namespace zelkbattle {

inline void emitUnitEvent(State& s, const char* name, Unit& u) {
  s.emit(TriggerUnitEmitterParam(name, &s, u.getId(), u.npcId()));
}

}  // namespace zelkbattle
