// Test support: the description of a plain NPC, which the suites' own unit
// builders start from and add to.
#pragma once

#include "proto/battle2.pb.h"

namespace zelkbattle {
namespace testing_desc {

// An NPC `npcId` of `team` at `location` facing `faceDir`, with `hp` base hit
// points (hpmax derives from them).
inline battle2::Unit npcDesc(int npcId, int team, int location, int faceDir, int hp = 1000) {
  battle2::Unit u;
  u.set_kind(battle2::UnitKind_Npc);
  u.set_npckind(battle2::NpcKind_Npc);
  u.set_npcid(npcId);
  u.set_teamid(team);
  u.set_location(location);
  u.set_facedir(faceDir);
  u.mutable_prop()->set_bahp(hp);
  return u;
}

// The facing toward the other team: team 1 starts on the left.
inline int towardFoes(int team) { return team == 1 ? 1 : 0; }

}  // namespace testing_desc
}  // namespace zelkbattle
