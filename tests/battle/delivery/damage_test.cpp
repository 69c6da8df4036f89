// Area geometry, victim caps and target parties of one blow.
#include "battle/world/damage_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <deque>

namespace zelkbattle {
namespace {

TEST(DamageArea, RadiusWidenedByAoeRange) {
  EXPECT_EQ(aoeRadius(300, 5000), 450);
  EXPECT_EQ(aoeRadius(300, 0), 300);
  EXPECT_EQ(aoeRadius(333, 1), 334);     // rounded up
  EXPECT_EQ(aoeRadius(300, -10000), 0);
  EXPECT_EQ(aoeRadius(0, 5000), 0);
  // Configured values at the int limits: the sum and the radius saturate.
  EXPECT_EQ(aoeRadius(1, INT_MAX), 214750);  // (2^31 + 9999) / 10^4 in float, rounded up
  EXPECT_EQ(aoeRadius(INT_MAX, INT_MAX), INT_MAX);
  EXPECT_EQ(aoeRadius(INT_MIN, INT_MAX), INT_MIN);
  EXPECT_EQ(aoeRadius(INT_MAX, 0), INT_MAX);  // 2^31 as a float
}

TEST(DamageArea, SpansOfGroundAreasAndCones) {
  EXPECT_EQ(damageSpan(DamageKind_GroundArea, 1000, 450, 0), std::make_pair(550, 1450));
  EXPECT_EQ(damageSpan(DamageKind_Cone, 1000, 300, 1), std::make_pair(1000, 1300));
  EXPECT_EQ(damageSpan(DamageKind_Cone, 1000, 300, 0), std::make_pair(700, 1000));
  EXPECT_EQ(damageSpan(DamageKind_Cone, 1000, 300, -1), std::make_pair(700, 1000));
  // A point from a command at the int limits: the ends saturate.
  EXPECT_EQ(damageSpan(DamageKind_GroundArea, INT_MAX, 450, 0), std::make_pair(INT_MAX - 450, INT_MAX));
  EXPECT_EQ(damageSpan(DamageKind_GroundArea, INT_MIN, 450, 0), std::make_pair(INT_MIN, INT_MIN + 450));
  EXPECT_EQ(damageSpan(DamageKind_Cone, INT_MAX, INT_MAX, 1), std::make_pair(INT_MAX, INT_MAX));
  EXPECT_EQ(damageSpan(DamageKind_Cone, INT_MIN, INT_MAX, -1), std::make_pair(INT_MIN, INT_MIN));
}

struct Victim {
  int id;
  int pos;
};

std::vector<int> ids(const std::vector<Victim>& v) {
  std::vector<int> out;
  for (const Victim& x : v) out.push_back(x.id);
  return out;
}

TEST(DamageCap, NearestVictimsKeepIdOrderOnEqualDistance) {
  // Five eligible units in ascending id; ids 2 and 4 are equally near.
  std::vector<Victim> v{{1, 500}, {2, 950}, {3, 1200}, {4, 1050}, {5, 1000}};
  keepNearestVictims(v, 2, 1000, [](const Victim& x) { return x.pos; });
  EXPECT_EQ(ids(v), (std::vector<int>{5, 2}));

  std::vector<Victim> w{{1, 900}, {2, 1100}, {3, 1000}};
  keepNearestVictims(w, 2, 1000, [](const Victim& x) { return x.pos; });
  EXPECT_EQ(ids(w), (std::vector<int>{3, 1}));

  // No cap, or a cap not below the count, keeps everything in place.
  std::vector<Victim> u{{1, 0}, {2, 9}};
  keepNearestVictims(u, 0, 9, [](const Victim& x) { return x.pos; });
  keepNearestVictims(u, 2, 9, [](const Victim& x) { return x.pos; });
  EXPECT_EQ(ids(u), (std::vector<int>{1, 2}));
}

// Hands out scripted draws and records the bounds asked for.
struct ScriptedRng {
  std::deque<int> draws;
  std::vector<std::pair<int, int>> asked;
  int rand(int a, int b) {
    asked.emplace_back(a, b);
    int d = draws.front();
    draws.pop_front();
    return d;
  }
};

TEST(DamageCap, RandomVictimsOneDrawPerRemoval) {
  std::vector<Victim> v{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
  ScriptedRng rng{{4, 0, 1}, {}};
  keepRandomVictims(v, 2, rng);
  EXPECT_EQ(ids(v), (std::vector<int>{2, 4}));
  EXPECT_EQ(rng.asked, (std::vector<std::pair<int, int>>{{0, 4}, {0, 3}, {0, 2}}));

  ScriptedRng none{{}, {}};
  keepRandomVictims(v, 5, none);
  EXPECT_TRUE(none.asked.empty());
}

PartyFacts foeFacts() {
  PartyFacts f;
  f.targetId = 10;
  f.attackerId = 20;
  f.targetTeam = 2;
  f.attackerTeam = 1;
  f.targetExists = true;
  f.attackerExists = true;
  return f;
}

TEST(TargetParty, EachPartyOnItsOwnFacts) {
  PartyFacts foe = foeFacts();
  PartyFacts pal = foeFacts();
  pal.targetTeam = 1;
  PartyFacts self = pal;
  self.targetId = 20;
  PartyFacts neutral = foeFacts();
  neutral.targetTeam = 0;
  PartyFacts summonFoe = foe;
  summonFoe.targetIsSummon = true;
  summonFoe.targetSummonerId = 20;
  PartyFacts corpse = pal;
  corpse.targetDead = true;
  PartyFacts boss = foe;
  boss.targetIsBoss = true;
  boss.targetIsMonster = true;
  PartyFacts mySummoner = foe;
  mySummoner.attackerSummonerId = 10;
  PartyFacts buffCaster = foe;
  buffCaster.buffCasterId = 10;

  struct Case {
    int party;
    const PartyFacts* facts;
    bool holds;
  } cases[] = {
      {TargetParty_Foe, &foe, true},
      {TargetParty_Foe, &pal, false},
      {TargetParty_Foe, &neutral, false},  // team 0 is nobody's foe
      {TargetParty_Self, &self, true},
      {TargetParty_Self, &foe, false},
      {TargetParty_Pal, &pal, true},
      {TargetParty_Pal, &self, false},
      {TargetParty_BuffCaster, &buffCaster, true},
      {TargetParty_BuffCaster, &foe, false},
      {TargetParty_IsBoss, &boss, true},
      {TargetParty_FoeBelongsSummon, &summonFoe, true},
      {TargetParty_FoeBelongsSummon, &foe, false},
      {TargetParty_SelfBelongsSummon, &summonFoe, true},
      {TargetParty_SelfSummoner, &mySummoner, true},
      {TargetParty_FoeNotSummon, &foe, true},
      {TargetParty_FoeNotSummon, &summonFoe, false},
      {TargetParty_PalCorpse, &corpse, true},
      {TargetParty_PalCorpse, &pal, false},
      {TargetParty_FoeMonster, &boss, true},
      {TargetParty_PalMonster, &boss, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(partyHolds({{c.party, 0}}, *c.facts), c.holds) << "party " << c.party;
  }
  EXPECT_FALSE(partyHolds({}, foe));
}

TEST(TargetParty, GroupPartiesAreScannedLastAndTheFirstMatchDecides) {
  PartyFacts f = foeFacts();
  f.targetGroups = {7, 8};
  f.targetSummonerId = 99;  // not the attacker
  EXPECT_TRUE(partyHolds({{TargetParty_NpcGroup, 8}}, f));
  EXPECT_FALSE(partyHolds({{TargetParty_NpcGroup, 9}}, f));
  // The summoner-group entry that matches decides false, even though a later
  // entry would hold: the first match ends the scan.
  EXPECT_FALSE(partyHolds({{TargetParty_SummonerNpcGroup, 7}, {TargetParty_SummonerNpcGroup, 8}}, f));
  f.targetSummonerId = 20;
  EXPECT_TRUE(partyHolds({{TargetParty_SummonerNpcGroup, 7}}, f));
  // An ordinary party listed after a group party still counts.
  f.targetSummonerId = 99;
  EXPECT_TRUE(partyHolds({{TargetParty_SummonerNpcGroup, 7}, {TargetParty_Foe, 0}}, f));
}

}  // namespace
}  // namespace zelkbattle
