/*
 * Works out where an area blow searches and whether one target fits a skill's party list, using
 * only the numbers and facts passed in. The span functions turn a configured range into a radius
 * and then into two ends on the line. The party test needs its facts gathered beforehand, since
 * nothing here looks up a unit.
 */
#include "battle/world/damage_rules.h"

#include <cmath>
#include <cstdint>

#include "battle/support/saturating.h"

namespace zelkbattle {

int aoeRadius(int range, int aoerange) {
  // The widening sum in 64 bits (a sum that fits rounds to the same float);
  // a configured range or aoerange near the int limits widens past int and
  // saturates there.
  const float widened =
      static_cast<float>(range) * static_cast<float>(static_cast<int64_t>(aoerange) + 10000) / 10000.0f;
  // Range 333 with aoerange 1000 gives 333 × 11000 / 10000 = 366.3, so the radius is 367.
  return sat::truncate(std::ceil(widened));
}

std::pair<int, int> damageSpan(int kind, int centre, int radius, int facing) {
  // A point from a command and a configured radius: the ends saturate.
  if (kind == DamageKind_Cone) {
    // With centre 100 and radius 30, facing 1 searches 100 to 130; every other facing value
    // searches 70 to 100.
    if (facing == 1) return {centre, sat::add(centre, radius)};
    return {sat::sub(centre, radius), centre};
  }
  return {sat::sub(centre, radius), sat::add(centre, radius)};
}

namespace {

bool hasGroup(const PartyFacts& f, int g) {
  return std::find(f.targetGroups.begin(), f.targetGroups.end(), g) != f.targetGroups.end();
}

bool simplePartyHolds(int party, const PartyFacts& f) {
  // Team 0 is nobody's foe, yet two different units that both have team 0 still count as pals
  // below.
  const bool foe = f.targetTeam != 0 && f.attackerTeam != 0 && f.targetTeam != f.attackerTeam;
  const bool self = f.targetId == f.attackerId;
  const bool pal = f.targetTeam == f.attackerTeam && !self;
  switch (party) {
    case TargetParty_Foe: return foe;
    case TargetParty_Self: return self;
    case TargetParty_Pal: return pal;
    // An id of 0 means there is no such unit; the guard keeps a target with id 0 from matching it.
    // The next two cases do the same.
    case TargetParty_BuffCaster: return f.buffCasterId > 0 && f.targetId == f.buffCasterId;
    case TargetParty_BounceBack: return f.bounceBackId > 0 && f.targetId == f.bounceBackId;
    case TargetParty_FollowAttack: return f.followAttackId > 0 && f.targetId == f.followAttackId;
    case TargetParty_IsBoss: return f.targetExists && f.targetIsBoss;
    case TargetParty_FoeBelongsSummon: return foe && f.targetExists && f.targetIsSummon;
    case TargetParty_SelfBelongsSummon:
      return f.targetExists && f.attackerId > 0 && f.targetSummonerId == f.attackerId;
    case TargetParty_PalBelongsSummon: return pal && f.targetExists && f.targetIsSummon;
    case TargetParty_SelfSummoner:
      return f.attackerExists && f.targetId > 0 && f.attackerSummonerId == f.targetId;
    case TargetParty_FoeNotSummon: return foe && f.targetExists && !f.targetIsSummon;
    case TargetParty_PalNotSummon: return pal && f.targetExists && !f.targetIsSummon;
    case TargetParty_PalCorpse: return pal && f.targetExists && f.targetDead;
    case TargetParty_FoeMonster: return foe && f.targetExists && f.targetIsMonster;
    case TargetParty_PalMonster: return pal && f.targetExists && f.targetIsMonster;
    default: return false;
  }
}

}  // namespace

bool partyHolds(const std::vector<PartyEntry>& parties, const PartyFacts& f) {
  for (const PartyEntry& e : parties) {
    // Group codes need their parameter, which simplePartyHolds does not receive; it would answer
    // false for them.
    if (e.party == TargetParty_NpcGroup || e.party == TargetParty_SummonerNpcGroup) continue;
    if (simplePartyHolds(e.party, f)) return true;
  }
  for (const PartyEntry& e : parties) {
    if (e.party == TargetParty_NpcGroup && f.targetExists && hasGroup(f, e.param)) return true;
  }
  for (const PartyEntry& e : parties) {
    if (e.party == TargetParty_SummonerNpcGroup && hasGroup(f, e.param)) {
      // Returns even when false: if the target is in groups 7 and 9 and both are listed, the entry
      // for 9 is not tried.
      return f.targetSummonerId == f.attackerId;
    }
  }
  return false;
}

}  // namespace zelkbattle
