// Starting a battle of 200 units from the server's bytes: parsing the
// S2C_Start alone is the baseline; the creation adds the driver's set-up and
// the units. Read the two as a ratio.
#include <benchmark/benchmark.h>

#include <string>

#include "battle/driver/battle_core_units.h"
#include "battle/driver/battle_creator.h"
#include "battle/support/logger.h"
#include "battle/world/battle_core.h"
#include "battle/world/state.h"
#include "proto/battle2.pb.h"

namespace {

// 200 units in two teams, each with a player summary, four skills, two start
// buffs and a filled attribute block, as a large server battle sends them.
std::string startBytes() {
  battle2::S2C_Start start;
  start.set_isenter(true);
  battle2::BattleDesc* d = start.mutable_desc();
  d->set_battleid("bench-200");
  d->set_mapx(20000);
  d->set_seed(1234);
  d->mutable_env()->set_battletime(180000);
  for (int i = 0; i < 200; ++i) {
    battle2::Unit* u = d->add_units();
    const int team = 1 + i % 2;
    u->set_kind(i < 10 ? battle2::UnitKind_Player : battle2::UnitKind_Npc);
    u->set_npckind(battle2::NpcKind_Npc);
    u->set_npcid(1000 + i);
    u->set_teamid(team);
    u->set_location(team == 1 ? 100 + 10 * i : 19900 - 10 * i);
    u->set_facedir(team == 1 ? 1 : 0);
    u->set_rangevision(3000);
    u->set_rangecollision(40);
    u->set_attackdistance(150);
    u->set_unitmodelid(1000 + i);
    if (i < 10) {
      base::UserBaseInfo* info = u->mutable_userbaseinfo();
      info->set_uid(100000 + i);
      info->set_name("player-" + std::to_string(i));
      info->set_lv(60);
    }
    for (int k = 0; k < 4; ++k) {
      battle2::Skill* s = u->add_skills();
      s->set_id(10000 + k);
      s->set_level(1 + k);
    }
    for (int k = 0; k < 2; ++k) u->add_startbuffs()->set_id(500 + k);
    battle2::CommProp* p = u->mutable_prop();
    p->set_level(60);
    p->set_hpmax(50000 + i);
    p->set_bahp(20000);
    p->set_baad(1200);
    p->set_baar(600);
    p->set_bamr(400);
    p->set_baspeed(100);
    p->set_bacritrt(800);
    p->set_bahitrt(600);
    p->set_aoerange(1000);
  }
  std::string bytes;
  start.SerializeToString(&bytes);
  return bytes;
}

void BM_ParseStart200(benchmark::State& state) {
  const std::string bytes = startBytes();
  for (auto _ : state) {
    battle2::S2C_Start m;
    benchmark::DoNotOptimize(m.ParseFromString(bytes));
    benchmark::DoNotOptimize(m.desc().units_size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseStart200);

void BM_CreateBattle200(benchmark::State& state) {
  // The battle log is not written here (no logger thread runs); its copy to
  // the device log would only measure the terminal.
  glog.setOutputConsole(false);
  const std::string bytes = startBytes();
  for (auto _ : state) {
    zelkbattle::BattleCore* core =
        BattleCreator::createBattleCore(bytes.data(), static_cast<uint32_t>(bytes.size()));
    zelkbattle::BattleSpawner(*core).createUnitsByDesc(core->lastState());
    benchmark::DoNotOptimize(core->lastState()->getEntityCount());
    zelkbattle::BattleCore::release(core);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_CreateBattle200);

}  // namespace
