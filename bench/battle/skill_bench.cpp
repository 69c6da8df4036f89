// The skill state machine's tick and the copy of a casting unit.
//
// BM_SkillTick: one NormalSkillFsm::tick of one skill, for a skill waiting
// in Ready (the baseline: most skills of most units most of the time), and
// for a skill in the middle of a long chant (counting down, target and
// facing checks each tick).
// BM_CloneUnit: the copy of a unit for the next State, with 8 skills all
// mid-cast, against the same unit with no skills (the baseline). Counters:
// ns per copy and heap allocations per copy (the benchmarks' counter).
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "battle/config/battle_config.h"
#include "battle/support/file_loader.h"
#include "battle/support/logger.h"
#include "battle/world/battle_core.h"
#include "battle/world/skill.h"
#include "battle/world/skill_fsm.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "bench/support/alloc_counter.h"

namespace zelkbattle {
namespace {

// Eight skills with a chant long enough to stay mid-cast for a whole run.
const char* kConfig = R"({"checksum":"skill-bench","skills":[
  {"_id":1,"kind":"attack","range":1000,"target":{"type":"follow-party","party":[{"who":"foe"}]},
   "animations":[{"ID":1,"chantD":100000000,"prepareD":100}]},
  {"_id":2,"kind":"skill","target":{"type":"no-target"},"animations":[{"ID":1,"chantD":100000000}]},
  {"_id":3,"kind":"skill","target":{"type":"no-target"},"animations":[{"ID":1,"chantD":100000000}]},
  {"_id":4,"kind":"skill","target":{"type":"no-target"},"animations":[{"ID":1,"chantD":100000000}]},
  {"_id":5,"kind":"skill","target":{"type":"no-target"},"animations":[{"ID":1,"chantD":100000000}]},
  {"_id":6,"kind":"skill","target":{"type":"no-target"},"animations":[{"ID":1,"chantD":100000000}]},
  {"_id":7,"kind":"skill","target":{"type":"no-target"},"animations":[{"ID":1,"chantD":100000000}]},
  {"_id":8,"kind":"skill","target":{"type":"no-target"},"animations":[{"ID":1,"chantD":100000000}]}]})";

class TextLoader final : public FileLoader {
 public:
  std::string readFile(const std::string&) override { return kConfig; }
};

struct CoreDeleter {
  void operator()(BattleCore* c) const { BattleCore::release(c); }
};
using CorePtr = std::unique_ptr<BattleCore, CoreDeleter>;

battle2::Unit fighter(int npcId, int team, int location, int skills) {
  battle2::Unit u;
  u.set_kind(battle2::UnitKind_Npc);
  u.set_npckind(battle2::NpcKind_Npc);
  u.set_npcid(npcId);
  u.set_teamid(team);
  u.set_location(location);
  u.set_rangevision(100000);
  u.mutable_prop()->set_hpmax(1000);
  for (int id = 1; id <= skills; ++id) {
    battle2::Skill* s = u.add_skills();
    s->set_id(id);
    s->set_level(1);
  }
  return u;
}

// Unit 1 (team 1) with `skills` skills, all Ready or all mid-chant; a foe.
struct Field {
  CorePtr core;
  State* state = nullptr;
  Unit* unit = nullptr;

  Field(int skills, bool casting) {
    static TextLoader loader;
    glog.setLevel(BT_LOG_ERROR);
    glog.setOutputConsole(false);  // the baseline unit has no basic attack, which is logged
    BattleConfig::getInstance()->setFileLoader(&loader);
    BattleConfig::getInstance()->load("");
    battle2::BattleDesc d;
    d.set_battleid("skill-bench");
    d.set_seed(7);
    d.set_mapx(20000);
    *d.add_units() = fighter(1, 1, 100, skills);
    *d.add_units() = fighter(2, 2, 600, 1);
    core.reset(BattleCore::create(d, true));
    core->createUnitsByDesc(core->lastState());
    state = core->lastState();
    unit = state->getUnitById(1);
    for (auto& entry : unit->getSkills()) {
      Skill* s = entry.second;
      NormalSkillFsm::Instance()->tick(s, 0, 50);
      if (!casting) continue;
      NormalSkillFsm::Instance()->confirm(s, state->getUnitById(2), 0, 50);
      NormalSkillFsm::Instance()->apply(s, 50);
    }
  }
};

void BM_SkillTick(benchmark::State& st) {
  const bool casting = st.range(0) != 0;
  Field f(1, casting);
  Skill* s = f.unit->getSkill(1);
  if (casting != s->duringChanting()) st.SkipWithError("the skill is not where the case needs it");
  int now = 100;
  const uint64_t before = zelkbench::allocationCount();
  for (auto _ : st) {
    f.state->setCurrentTime(now);
    benchmark::DoNotOptimize(NormalSkillFsm::Instance()->tick(s, now, 50));
    now += 50;
    // Keep the chant from ending within the run (2,000,000 ticks).
    if (casting && s->getNextStateD() < 1000) s->setNextStateD(100000000);
  }
  st.counters["allocs_per_tick"] =
      benchmark::Counter(static_cast<double>(zelkbench::allocationCount() - before) / st.iterations());
  st.SetLabel(casting ? "mid-chant" : "ready");
}
BENCHMARK(BM_SkillTick)->Arg(0)->Arg(1);

void BM_CloneUnit(benchmark::State& st) {
  const int skills = static_cast<int>(st.range(0));
  Field f(skills, true);
  if (skills > 0 && !f.unit->getSkill(skills)->duringChanting()) st.SkipWithError("the skills are not mid-cast");
  // Warm the pools and the step recycler.
  for (int i = 0; i < 64; ++i) f.unit->clone(f.state)->release();
  uint64_t allocs = 0;
  for (auto _ : st) {
    const uint64_t before = zelkbench::allocationCount();
    Entity* copy = f.unit->clone(f.state);
    benchmark::DoNotOptimize(copy);
    copy->release();
    allocs += zelkbench::allocationCount() - before;
  }
  st.counters["allocs_per_clone"] = benchmark::Counter(static_cast<double>(allocs) / st.iterations());
  st.SetLabel(skills > 0 ? "8 skills mid-cast" : "no skills (baseline)");
}
BENCHMARK(BM_CloneUnit)->Arg(0)->Arg(8);

}  // namespace
}  // namespace zelkbattle
