// Units from the description: the starting units, wave spawns, weighted
// picks, summons, clones, client monsters and the refresh position.
#include "battle/driver/battle_core_units.h"

#include <gtest/gtest.h>

#include <vector>

#include "battle/config/battle_config.h"
#include "battle/framework/property.h"
#include "battle/support/file_loader.h"
#include "battle/world/battle_core.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "tests/battle/unit_desc.h"

namespace zelkbattle {
namespace {

// The model id is set to the npc id, so a test can name a unit's own model by its npc id, as the
// transform test does with 2001.
battle2::Unit npc(int npcId, int team, int location, int faceDir = 0) {
  battle2::Unit u = testing_desc::npcDesc(npcId, team, location, faceDir);
  u.set_unitmodelid(npcId);
  return u;
}

// Starts from the npc record, facing 1, then turns it into a player. The uid marks the record as
// owned, which is what the clone test expects to see cleared and the transform test expects to be
// refused.
battle2::Unit player(int npcId, int team, int64_t uid, int location) {
  battle2::Unit u = npc(npcId, team, location, 1);
  u.set_kind(battle2::UnitKind_Player);
  u.mutable_userbaseinfo()->set_uid(uid);
  return u;
}

// A battle of one player (team 1, facing right) and one enemy, with a wave
// table whose formation has an empty slot and the summon records below.
struct Battle {
  // Tests edit this record before calling make(), which builds the core from it.
  battle2::BattleDesc desc;
  // Null until make() runs; state() and units() dereference it, so make() has to come first.
  BattleCore* core = nullptr;

  Battle() {
    desc.set_battleid("units-test");
    // The map size shows up in two results: wave positions for face direction 0 are mirrored
    // within it, and calcRefreshPos falls back to it.
    desc.set_mapx(2000);
    desc.set_seed(7);
    desc.mutable_env()->set_battletime(60000);
    *desc.add_units() = player(1, 1, 42, 100);
    *desc.add_units() = npc(2001, 2, 1900);
    battle2::NextRefreshNpc* wave = desc.add_nextnpcs();
    wave->add_formationids(77);
    wave->set_pos(200);
    wave->set_maxtimes(2);
    battle2::Formation* f = desc.add_formations();
    // Has to equal the wave's formation id, or the wave finds no formation and spawns nothing.
    f->set_id(77);
    f->set_space(100);
    for (const char* loc : {"3001", "", "3001|0;3002|5", "9999", "3002"}) f->add_locs(loc);
    *desc.add_refreshunits() = npc(3001, 0, 0);
    *desc.add_refreshunits() = npc(3002, 0, 0);
    *desc.add_summonunits() = npc(5001, 0, 0);
    // The group also lists 5002, which has no summon record: listing the group still returns it,
    // while summoning it yields 0.
    battle2::SummonGroup* g = desc.add_groups();
    g->set_groupid(9);
    g->add_npcid(5001);
    g->add_npcid(5002);
  }
  // Runs on an early return from a failed ASSERT too. A spawner declared after the Battle is
  // destroyed before it, so the core outlives the spawner.
  ~Battle() { BattleCore::release(core); }

  // Call it once per Battle: a second call would overwrite the pointer, and the destructor
  // releases only the core held last.
  BattleCore& make() {
    core = BattleCore::create(desc, true);
    return *core;
  }
  State& state() { return *core->lastState(); }
  std::vector<Unit*> units() {
    std::vector<Unit*> out;
    state().getUnits(out);
    return out;
  }
};

TEST(CreateUnitsByDesc, CreatesEveryRecordInOrder) {
  Battle b;
  BattleSpawner spawner(b.make());
  // The refused call must not use up ids, since the next one still has to hand out 1 and 2.
  EXPECT_TRUE(spawner.createUnitsByDesc(nullptr).empty());
  const std::vector<int> ids = spawner.createUnitsByDesc(&b.state());
  ASSERT_EQ(ids, (std::vector<int>{1, 2}));
  Unit* p = b.state().getUnitById(1);
  Unit* e = b.state().getUnitById(2);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(p->isP());
  EXPECT_EQ(p->teamId(), 1);
  EXPECT_EQ(e->npcId(), 2001);
  EXPECT_EQ(e->pos(), 1900);
}

// Answers any path with the same JSON, whose one value splits into three levels.
class FloatLevelConfig final : public FileLoader {
 public:
  std::string readFile(const std::string&) override {
    return R"({"checksum":"float","k_v_pairs":[{"key":"float_level_prop","value":"9000;10000;11000"}]})";
  }
};

TEST(CreateUnitsByDesc, FloatLevelsDrawOncePerUnitThatIsNeitherPlayerNorPartner) {
  FloatLevelConfig loader;
  BattleConfig::getInstance()->setFileLoader(&loader);
  BattleConfig::getInstance()->load("");
  // The mirrored rand(3) calls below depend on there being exactly three levels.
  ASSERT_EQ(BattleConfig::getInstance()->getFloatLvPropPercent().size(), 3u);
  Battle b;
  b.desc.set_isfloatlv(true);
  battle2::Unit partner = npc(2002, 1, 200);
  partner.set_npckind(battle2::NpcKind_Partner);
  *b.desc.add_units() = partner;
  BattleSpawner spawner(b.make());
  // A copy of the generator replays the draws expected of the spawner. If both then give the same
  // next value, the spawner took the same draws; an extra or missing one would put them out of
  // step.
  Random mirror = b.state().random();
  spawner.createUnitsByDesc(&b.state());
  mirror.rand(3);  // the enemy NPC alone
  EXPECT_EQ(b.state().random().rand(), mirror.rand());
  // A wave unit draws too, after the formation pick and its slot pick.
  mirror = b.state().random();
  EXPECT_EQ(spawner.refreshNextNpcsByIndex(&b.state(), 0, 0, 2), 1);
  mirror.rand(1);  // one formation id
  mirror.rand(3);  // slot 0: 3001
  // The weights 0 and 5 add up to 5, so the pick is drawn from 0 to 4. It comes before the level
  // draw because the slot's unit has to be known first.
  mirror.rand(0, 4);  // slot 2: the weighted pick
  mirror.rand(3);
  mirror.rand(3);  // slot 4: 3002
  EXPECT_EQ(b.state().random().rand(), mirror.rand());
  // The config is a singleton and the loader lives on this test's stack, so the config is torn
  // down before the loader goes.
  BattleConfig::destory();
}

TEST(RefreshNextNpcsByIndex, PlacesSlotsAndSkipsEmptyOrUnknownOnes) {
  for (int faceDir : {0, 1}) {
    Battle b;
    BattleSpawner spawner(b.make());
    spawner.createUnitsByDesc(&b.state());
    // The result 1 means the wave was placed; it is not the number of units, which is three here.
    EXPECT_EQ(spawner.refreshNextNpcsByIndex(&b.state(), 0, faceDir, 2), 1);
    std::vector<std::pair<int, int>> spawned;  // npc id, position
    for (Unit* u : b.units()) {
      // Ids 1 and 2 are the starting units; wave units get later ids.
      if (u->getId() <= 2) continue;
      EXPECT_TRUE(u->isRefresh());
      EXPECT_EQ(u->teamId(), 2);
      spawned.emplace_back(u->npcId(), u->pos());
    }
    // Slot 1 is empty and slot 3 names no refresh unit; the others spawn.
    const std::vector<std::pair<int, int>> expected =
        faceDir == 0 ? std::vector<std::pair<int, int>>{{3001, 1600}, {3002, 1800}, {3002, 2000}}
                     : std::vector<std::pair<int, int>>{{3001, 400}, {3002, 200}, {3002, 0}};
    // With five slots 100 apart, slot 2 sits on the wave position 200. Slot 0 is then at 200 + 2 *
    // 100 = 400 and slot 4 at 0. Face direction 0 mirrors these on the 2000 map, giving 1600, 1800
    // and 2000.
    EXPECT_EQ(spawned, expected) << "faceDir " << faceDir;
  }
}

TEST(RefreshNextNpcsByIndex, RefusesWhatTheTablesDoNotHold) {
  Battle b;
  b.desc.mutable_nextnpcs(0)->set_formationids(0, 78);  // no such formation
  b.desc.add_nextnpcs();                               // a wave without formations
  BattleSpawner spawner(b.make());
  State& s = b.state();
  const int before = s.getEntityCount();
  EXPECT_EQ(spawner.refreshNextNpcsByIndex(nullptr, 0, 0, 2), 0);
  EXPECT_EQ(spawner.refreshNextNpcsByIndex(&s, 0, 0, 2), 0);
  // Index 1 is the wave without formations; 2 is one past the end of the table.
  EXPECT_EQ(spawner.refreshNextNpcsByIndex(&s, 1, 0, 2), 0);
  EXPECT_EQ(spawner.refreshNextNpcsByIndex(&s, 2, 0, 2), 0);
  EXPECT_EQ(spawner.refreshNextNpcsByIndex(&s, -1, 0, 2), 0);
  EXPECT_EQ(s.getEntityCount(), before);
}

TEST(RandRefreshNpcId, SingleIdsTakeNoDrawAndBadPiecesAreSkipped) {
  Battle b;
  BattleSpawner spawner(b.make());
  State& s = b.state();
  const Random before = s.random();
  EXPECT_EQ(spawner.randRefreshNpcId(&s, "3001"), 3001);
  EXPECT_EQ(spawner.randRefreshNpcId(&s, ""), 0);
  EXPECT_EQ(spawner.randRefreshNpcId(&s, "3003;x"), 0);  // no piece holds an id and a weight
  Random untouched = before;
  EXPECT_EQ(s.random().rand(), untouched.rand()) << "no draw was taken";

  // Weight 0 can never win and 3003 carries no weight, so 3002 is the only possible result.
  // Repeating the call keeps a lucky draw from hiding a wrong pick.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(spawner.randRefreshNpcId(&s, "3001|0;3003;3002|5"), 3002);
  // Weights beyond 32 bits are refused before any draw.
  const Random beforeHuge = s.random();
  // 2147483647 + 1 is one more than a signed 32-bit integer holds.
  EXPECT_EQ(spawner.randRefreshNpcId(&s, "3001|2147483647;3002|1"), 0);
  Random same = beforeHuge;
  EXPECT_EQ(s.random().rand(), same.rand());
}

TEST(SummonUnitById, InheritsTheFinalSummonerOfASummon) {
  Battle b;
  BattleSpawner spawner(b.make());
  State& s = b.state();
  spawner.createUnitsByDesc(&s);
  // The two starting units hold ids 1 and 2, so the summon gets 3.
  ASSERT_EQ(spawner.summonUnitById(&s, 5001, 300, 1, 1, 1, 0, ""), 1);
  Unit* first = s.getUnitById(3);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getSummonerId(), 1);
  EXPECT_EQ(first->getFinalSummonerId(), 1);
  EXPECT_EQ(first->pos(), 300);

  // Unit 3, itself a summon, is the summoner here. The new unit records 3 as its direct summoner
  // but takes over 1 as its final one, so the chain 1, 3, 4 still leads back to the player.
  ASSERT_EQ(spawner.summonUnitById(&s, 5001, 400, 1, 1, 3, 0, ""), 1);
  Unit* second = s.getUnitById(4);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->getSummonerId(), 3);
  EXPECT_EQ(second->getFinalSummonerId(), 1);

  EXPECT_EQ(spawner.summonUnitById(&s, 5001, 0, 0, 1, 99, 0, ""), 0);  // no summoner
  EXPECT_EQ(spawner.summonUnitById(&s, 5002, 0, 0, 1, 1, 0, ""), 0);   // no record
  EXPECT_EQ(spawner.summonUnitById(nullptr, 5001, 0, 0, 1, 1, 0, ""), 0);
}

TEST(SummonUnitCloneById, CopiesTheSourceAsAFakeNpcOfTheSummonersTeam) {
  Battle b;
  BattleSpawner spawner(b.make());
  State& s = b.state();
  spawner.createUnitsByDesc(&s);
  // The enemy clones the player: the clone fights for team 2.
  ASSERT_EQ(spawner.summonUnitCloneById(&s, 1, 700, 0, 2, 0, ""), 1);
  Unit* clone = s.getUnitById(3);
  ASSERT_NE(clone, nullptr);
  // The source is a player with uid 42 on team 1, so the kind, uid and team checked below must all
  // have been rewritten in the clone's record.
  const battle2::Unit& rec = *clone->getProtoUnit();
  EXPECT_EQ(rec.teamid(), 2);
  EXPECT_EQ(rec.fakenpc(), 1);
  EXPECT_EQ(rec.ai(), 99);
  EXPECT_EQ(rec.kind(), battle2::UnitKind_Npc);
  EXPECT_EQ(rec.userbaseinfo().uid(), 0);
  EXPECT_FALSE(clone->isP());
  EXPECT_TRUE(clone->getIsSummonerClone());
  EXPECT_EQ(clone->getSummonerId(), 2);
  EXPECT_EQ(spawner.summonUnitCloneById(&s, 99, 700, 0, 2, 0, ""), 0);
}

TEST(TransformUnit, ItsOwnModelIdIsNoChange) {
  Battle b;
  BattleSpawner spawner(b.make());
  State& s = b.state();
  spawner.createUnitsByDesc(&s);
  Unit* e = s.getUnitById(2);
  // 2001 is the model the enemy already has, so nothing is transformed and the result is 0.
  EXPECT_EQ(spawner.transformUnitByUnitModelId(&s, e, 2001, false, 10000, 0), 0);
  EXPECT_EQ(spawner.transformUnitByUnitModelId(&s, e, 4242, false, 10000, 0), 0);  // no record
  EXPECT_EQ(spawner.transformUnitByNpcId(&s, e, 0, false, 10000, 0), 0);
  // The player record belongs to uid 42: an NPC of uid 0 cannot take it.
  EXPECT_EQ(spawner.transformUnitByNpcId(&s, e, 1, false, 10000, 0), 0);
}

TEST(SummonGroups, ListTheGroupOrNothing) {
  Battle b;
  BattleSpawner spawner(b.make());
  EXPECT_EQ(spawner.getSummonGroup(9), (std::vector<int>{5001, 5002}));
  EXPECT_TRUE(spawner.getSummonGroup(10).empty());
}

TEST(AddClientMonster, TakesDescriptionNpcsThenServerRefreshUnits) {
  Battle b;
  *b.desc.add_serverrefreshunits() = npc(6001, 2, 0);
  BattleSpawner spawner(b.make());
  State& s = b.state();
  // createUnitsByDesc is not called, so the description serves purely as a source of records and
  // the state holds nothing but what these calls add.
  spawner.addClientMonster(&s, 2001, 1234);
  spawner.addClientMonster(&s, 6001, 555);
  spawner.addClientMonster(&s, 1, 0);     // the player record is not an NPC
  spawner.addClientMonster(&s, 7777, 0);  // nowhere
  std::vector<std::pair<int, int>> got;
  for (Unit* u : b.units()) {
    EXPECT_TRUE(u->isRefresh());
    got.emplace_back(u->npcId(), u->pos());
  }
  // Exactly two entries also proves that the last two calls added no unit.
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{2001, 1234}, {6001, 555}}));
}

TEST(CalcRefreshPos, NearestLivingBuildingOfTheTeam) {
  Battle b;
  // The fixture's own units take ids 1 and 2, so this tower becomes unit 3 and the farther one
  // unit 4.
  battle2::Unit tower = npc(8001, 2, 1500);
  tower.set_buildingtype(1);
  battle2::Unit farTower = npc(8002, 2, 1700);
  farTower.set_buildingtype(2);
  *b.desc.add_units() = tower;
  *b.desc.add_units() = farTower;
  BattleSpawner spawner(b.make());
  State& s = b.state();
  EXPECT_EQ(spawner.calcRefreshPos(&s, 2), 2000);  // no unit yet: the map size
  spawner.createUnitsByDesc(&s);
  EXPECT_EQ(spawner.calcRefreshPos(&s, 2), 1500);
  // Team 1 has units but no building, so the map size is returned again.
  EXPECT_EQ(spawner.calcRefreshPos(&s, 1), 2000);
  // At zero hp the nearer tower no longer counts, and the answer moves from 1500 to 1700.
  s.getUnitById(3)->setHp(0, false);
  EXPECT_EQ(spawner.calcRefreshPos(&s, 2), 1700);
}

}  // namespace
}  // namespace zelkbattle
