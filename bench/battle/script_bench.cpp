// What a formula costs per hit: Script::RunSkill through a native formula
// and through a battle-script formula of the same arithmetic, against the
// baseline of calling the native function directly. The native path's goal
// is one name search in the script's list, one in the native table and the
// call, with no Lua and no allocation. Each case reports heap allocations
// per call (Lua's own allocator goes through malloc, not operator new, so
// the script case counts C++ allocations only).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "battle/config/config_skill.h"
#include "battle/framework/property.h"
#include "battle/script/lua_to_cpp.h"
#include "battle/script/script_manager.h"
#include "battle/support/file_loader.h"
#include "battle/world/state.h"
#include "bench/support/alloc_counter.h"

namespace {

using namespace zelkbattle;

class TextFiles : public FileLoader {
 public:
  std::string readFile(const std::string&) override {
    return R"(
      function get_battle_luafuns() return { "scripted_daad1", "scripted_buffdo" } end
      function scripted_daad1(a, t, cfg, damage, formulaPar, chant, distance)
        local v = a:ad() * cfg:spar1() / 10000
        if v < 0 then v = math.ceil(v) else v = math.floor(v) end
        return cfg:damage() + a:extradamage() + v
      end
      function scripted_buffdo(out, pars)
        out:set_iadp(pars[1]) out:set_iapp(pars[1]) out:set_healp(pars[1]) out:set_radp(pars[2]) out:set_rapp(pars[2])
      end
    )";
  }
};

struct Setup {
  TextFiles files;
  SkillConfig cfg;
  Property attacker, target;
  State state{0, nullptr};
  Setup() {
    ScriptManager::Instance()->load("", &files);
    ScriptManager::Instance()->setGameState(&state);
    cfg.base.damage = {100, true};
    cfg.base.sPar[0] = {15000, true};
    attacker.set_ad(1000);
    attacker.set_extradamage(5);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void reportAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_op"] = benchmark::Counter(
      static_cast<double>(zelkbench::allocationCount() - before) / static_cast<double>(state.iterations()));
}

void BM_SkillFormulaDirectBaseline(benchmark::State& state) {
  Setup& s = setup();
  s.cfg.setLevel(1);
  const uint64_t before = zelkbench::allocationCount();
  for (auto _ : state) {
    benchmark::DoNotOptimize(LuaToCppBattle::skilldaad1(&s.attacker, &s.target, &s.cfg, 0, 0, 0, 0));
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_SkillFormulaDirectBaseline);

void runSkill(benchmark::State& state, const char* name, int expected) {
  Setup& s = setup();
  s.cfg.scriptName = name;
  if (Script::RunSkill(&s.attacker, &s.target, &s.cfg, 1, 0, 0, 0, 0) != expected) {
    state.SkipWithError("the formula does not give the expected amount");
    return;
  }
  const uint64_t before = zelkbench::allocationCount();
  for (auto _ : state) {
    benchmark::DoNotOptimize(Script::RunSkill(&s.attacker, &s.target, &s.cfg, 1, 0, 0, 0, 0));
  }
  reportAllocations(state, before);
}

void BM_RunSkillNative(benchmark::State& state) { runSkill(state, "skilldaad1", 1605); }
BENCHMARK(BM_RunSkillNative);

void BM_RunSkillScript(benchmark::State& state) { runSkill(state, "scripted_daad1", 1605); }
BENCHMARK(BM_RunSkillScript);

// Both formulas set the same five fields from the first two parameters. The
// check runs first: a name the script does not define, or a script that
// never loaded, falls through to a logged refusal that costs next to
// nothing and would pass for a fast script call.
void doBuffProperty(benchmark::State& state, const char* name) {
  setup();
  const std::vector<int> pars = {10, 20, 30, 40};
  Property check;
  Script::DoBuffProperty(check, name, pars);
  if (check.iadp() != 10 || check.iapp() != 10 || check.healp() != 10 || check.radp() != 20 || check.rapp() != 20) {
    state.SkipWithError("the formula does not set the expected fields");
    return;
  }
  const uint64_t before = zelkbench::allocationCount();
  for (auto _ : state) {
    Property out;
    Script::DoBuffProperty(out, name, pars);
    benchmark::DoNotOptimize(out.rapp());
  }
  reportAllocations(state, before);
}

void BM_DoBuffPropertyNative(benchmark::State& state) { doBuffProperty(state, "buffdo57013011"); }
BENCHMARK(BM_DoBuffPropertyNative);

void BM_DoBuffPropertyScript(benchmark::State& state) { doBuffProperty(state, "scripted_buffdo"); }
BENCHMARK(BM_DoBuffPropertyScript);

}  // namespace
