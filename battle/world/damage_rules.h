// Internal: the geometry and victim selection of one blow (area radius,
// search span, victim caps, target parties), on plain values, so that the
// world state's damage pipeline only gathers facts and applies hits. Draws
// are taken through the generator the caller passes, in the documented
// order.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace zelkbattle {

enum DamageKind { DamageKind_Direct = 1, DamageKind_GroundArea = 2, DamageKind_Cone = 3 };

// The searched radius of an area blow: the configured range widened by the
// caster's `aoerange` (per ten thousand), in single precision and rounded up
// as the server does, then truncated.
int aoeRadius(int range, int aoerange);

// The closed span [lo, hi] an area blow searches. Ground areas are centred;
// cones open toward the caster's facing (1: greater positions).
std::pair<int, int> damageSpan(int kind, int centre, int radius, int facing);

// Keep the `maxVictims` nearest to `centre`; ties keep their (ascending id)
// order. `posOf` answers a victim's current position.
template <typename T, typename PosOf>
void keepNearestVictims(std::vector<T>& victims, int maxVictims, int centre, PosOf posOf) {
  if (maxVictims <= 0 || static_cast<int>(victims.size()) <= maxVictims) return;
  std::stable_sort(victims.begin(), victims.end(), [&](const T& a, const T& b) {
    return std::llabs(static_cast<long long>(posOf(a)) - centre) <
           std::llabs(static_cast<long long>(posOf(b)) - centre);
  });
  victims.resize(static_cast<size_t>(maxVictims));
}

// Drop random victims until `maxVictims` remain: one draw rand(0, count - 1)
// per removed victim, on the state's generator.
template <typename T, typename Rng>
void keepRandomVictims(std::vector<T>& victims, int maxVictims, Rng& rng) {
  if (maxVictims <= 0) return;
  while (static_cast<int>(victims.size()) > maxVictims) {
    const int i = rng.rand(0, static_cast<int>(victims.size()) - 1);
    if (i < 0 || i >= static_cast<int>(victims.size())) break;  // a generator fault, not a rule
    victims.erase(victims.begin() + i);
  }
}

// The target-party codes of a skill's "target" "party" list.
enum TargetParty {
  TargetParty_Foe = 0,
  TargetParty_Self = 1,
  TargetParty_Pal = 2,
  TargetParty_BuffCaster = 3,
  TargetParty_BounceBack = 4,
  TargetParty_FollowAttack = 5,
  TargetParty_FoeBelongsSummon = 6,
  TargetParty_SelfBelongsSummon = 7,
  TargetParty_PalBelongsSummon = 8,
  TargetParty_SelfSummoner = 9,
  TargetParty_FoeNotSummon = 10,
  TargetParty_PalNotSummon = 11,
  TargetParty_IsBoss = 12,
  TargetParty_NpcGroup = 13,
  TargetParty_PalCorpse = 14,
  TargetParty_SummonerNpcGroup = 15,
  TargetParty_FoeMonster = 16,
  TargetParty_PalMonster = 17,
};

// One listed party with its parameter (groups for 13 and 15).
struct PartyEntry {
  int party = 0;
  int param = 0;
};

// What the party test needs to know about the two sides of a blow.
struct PartyFacts {
  int targetId = 0;
  int attackerId = 0;
  int targetTeam = 0;
  int attackerTeam = 0;
  int buffCasterId = 0;
  int bounceBackId = 0;
  int followAttackId = 0;
  bool targetExists = false;
  bool targetIsBoss = false;
  bool targetIsSummon = false;
  bool targetIsMonster = false;
  bool targetDead = false;              // current hp below 1
  int targetSummonerId = 0;
  std::vector<int> targetGroups;
  bool attackerExists = false;
  int attackerSummonerId = 0;
};

// True when any listed party holds. Group parties (13, then 15) are scanned
// after all others; for 15 the first entry whose group the target has
// decides.
bool partyHolds(const std::vector<PartyEntry>& parties, const PartyFacts& f);

}  // namespace zelkbattle
