// Public: the settlement of one blow on a world state: who is hit (direct,
// ground area, cone), whether each victim may be hit, the victim caps, the
// bounce back onto the caster, and the buff stealing after the hits.
//
// These act on the State the blow happens in and draw only from its
// generator, in this order: the random victim cap (one draw per removed
// victim), then the hits, then the steal roll and its shuffle. The arithmetic
// of one hit is the unit's (`Unit::realizeDamage`). Simulation thread only;
// the area search reuses one unit list from call to call.
#pragma once

#include <vector>

namespace zelkbattle {

class Skill;
class SkillConfig;
class State;
class Unit;
struct DealDamageInfo;
struct DealDamageResult;
struct UnitBaseProp;

// Settles `info` now, or files a settlement that settles it after `delay` ms.
// `info` is changed in place: its victim count, and by a bounce.
void processDamage(State& s, DealDamageInfo& info, int delay, Skill* skill);
// One hit on one target, with the skill's buff scripts and attack events.
DealDamageResult procDamage(State& s, Unit* target, int time, DealDamageInfo& info, bool quiet,
                            Skill* skill);
// Turns a blow on a bouncing target back on its caster; the damage dealt.
int processBounceDamage(State& s, DealDamageInfo& info, Unit* bouncer, const UnitBaseProp& caster,
                        const UnitBaseProp& target);
bool checkSkillTarget(State& s, Unit* unit, DealDamageInfo& info, bool checkStealth);
bool isEligibleTarget(State& s, const SkillConfig* cfg, int targetId, int attackerId, int targetTeam,
                      int attackerTeam, int buffCasterId, int bounceBackId, int followAttackId);
void processStealBuff(State& s, const std::vector<Unit*>& victims, DealDamageInfo& info);
// Units in the closed span between x1 and x2 (either order), ascending id.
std::vector<Unit*> filterUnitsByArea(State& s, int x1, int x2);
std::vector<Unit*> filterUnitsByAreaAndCheck(State& s, int x1, int x2, DealDamageInfo& info);
// The same lists, filled into `out` (cleared first), for callers that keep
// their storage from call to call.
void filterUnitsByArea(State& s, int x1, int x2, std::vector<Unit*>& out);
void filterUnitsByAreaAndCheck(State& s, int x1, int x2, DealDamageInfo& info, std::vector<Unit*>& out);

}  // namespace zelkbattle
