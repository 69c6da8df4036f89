// What a unit with its buffs costs a rolled-back step: the copy of a unit
// with 6 skills and 5 buffs into the next State (time and heap allocations
// per copy, beside a memcpy of the same bytes: the unit, its 6 skills, its 5
// buffs and their Properties), and the attribute refresh with 0, 5 and 20
// live buffs that each carry a modifier.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/support/file_loader.h"
#include "battle/support/logger.h"
#include "battle/world/battle_buff.h"
#include "battle/world/buff.h"
#include "battle/world/obj_factory.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "bench/support/alloc_counter.h"

namespace {

using namespace zelkbattle;

class TextLoader : public FileLoader {
 public:
  std::string readFile(const std::string&) override {
    std::string skills;
    for (int i = 1; i <= 6; ++i) {
      if (i > 1) skills += ",";
      skills += "{\"_id\": " + std::to_string(i) + ", \"kind\": \"" + (i == 1 ? "attack" : "skill") + "\"}";
    }
    return "{\"checksum\": \"bench\", \"skills\": [" + skills +
           "], \"buffs\": [{\"_id\": 100, \"type1\": 1, \"type2\": 1009, \"layer\": 1, \"layerMax\": 5}]}";
  }
};

struct World {
  explicit World(int buffCount) : state(new State(0, nullptr)) {
    glog.setOutputConsole(false);
    glog.setLevel(0);  // the cost of the rules, not of their log lines
    BattleConfig::getInstance()->setFileLoader(&loader);
    BattleConfig::getInstance()->load("");
    battle2::Unit rec;
    rec.set_kind(battle2::UnitKind_Npc);
    rec.set_npckind(battle2::NpcKind_Npc);
    rec.set_teamid(1);
    rec.mutable_prop()->set_hpmax(5000);
    rec.mutable_prop()->set_bahp(5000);
    for (int i = 1; i <= 6; ++i) rec.add_skills()->set_id(i);
    unit = CObjFactory::Instance()->CreateUnit(state, rec);
    state->addEntity(unit);
    for (int i = 0; i < buffCount; ++i) {
      Buff* b = CObjFactory::Instance()->CreateBuff(state, 100, UnitBaseProp(unit), *unit->props(), 100000, {1, 2},
                                                    true, 0, 1);
      Property mod;
      mod.set_ad(10 + i);
      mod.set_speed(i);
      b->addModProp(mod);
      attachBuff(unit, b);
    }
  }
  ~World() {
    State::release(state);
    BattleConfig::destory();
  }
  TextLoader loader;
  State* state;
  Unit* unit = nullptr;
};

void reportAllocations(benchmark::State& st, uint64_t before) {
  st.counters["allocs_per_op"] = benchmark::Counter(
      static_cast<double>(zelkbench::allocationCount() - before) / static_cast<double>(st.iterations()));
}

void BM_UnitCloneSixSkillsFiveBuffs(benchmark::State& st) {
  World w(5);
  State* next = new State(50, nullptr);
  // Warm the pools and the step recycler.
  for (int i = 0; i < 4; ++i) w.unit->clone(next)->release();
  const uint64_t before = zelkbench::allocationCount();
  for (auto _ : st) {
    Entity* copy = w.unit->clone(next);
    benchmark::DoNotOptimize(copy);
    copy->release();
  }
  reportAllocations(st, before);
  State::release(next);
}
BENCHMARK(BM_UnitCloneSixSkillsFiveBuffs);

// The bytes the copy above writes, copied flat.
void BM_UnitCloneMemcpyBaseline(benchmark::State& st) {
  const size_t bytes = sizeof(Unit) + 6 * sizeof(Skill) + 5 * sizeof(Buff) + 6 * sizeof(Property);
  std::vector<char> src(bytes, 1), dst(bytes);
  const uint64_t before = zelkbench::allocationCount();
  for (auto _ : st) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  reportAllocations(st, before);
  st.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_UnitCloneMemcpyBaseline);

void BM_RefreshProperties(benchmark::State& st) {
  World w(static_cast<int>(st.range(0)));
  const uint64_t before = zelkbench::allocationCount();
  for (auto _ : st) {
    w.unit->refreshProperties(true);
    benchmark::DoNotOptimize(w.unit->props()->ad());
  }
  reportAllocations(st, before);
}
BENCHMARK(BM_RefreshProperties)->Arg(0)->Arg(5)->Arg(20);

}  // namespace
