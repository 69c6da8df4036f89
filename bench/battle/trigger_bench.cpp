// The dispatch of a broadcast trigger event: `emit` of "unit-hpchanged" to
// a State with 50, 200 and 1000 trigger groups (each group one trigger that
// tests its owner and its hit points), in ns and heap allocations per emit.
// Baseline in the same binary: the copy of the State's group list every
// emit makes. A step's clone of the groups is measured beside it.
#include <benchmark/benchmark.h>

#include <vector>

#include "battle/world/state.h"
#include "battle/world/trigger.h"
#include "battle/world/trigger_condition.h"
#include "battle/world/trigger_param.h"
#include "battle/world/unit.h"
#include "bench/support/alloc_counter.h"

namespace zelkbattle {
namespace {

class Count : public TriggerAction {
 public:
  void exec(State*, const EmitParam*) override { ++runs; }
  int64_t runs = 0;
};

// Ten units; the groups spread over them, each with one trigger on event 7.
struct World {
  explicit World(int groups) : state(new State(0, nullptr)) {
    for (int i = 0; i < 10; ++i) {
      Unit* u = new Unit(state, 1 + i % 2);
      state->addEntity(u);
      u->props()->set_hpmax(1000);
      u->props()->setCurHp(500);
      units.push_back(u);
    }
    for (int i = 0; i < groups; ++i) {
      Unit* u = units[static_cast<size_t>(i) % units.size()];
      auto* g = new TriggerGroup(i % 4 == 0 ? TriggerType_Unit : TriggerType_Buff, u->getId(), i + 1, state, false);
      auto* t = new Trigger(TriggerEvent_HpChanged, nullptr, nullptr);
      t->addCondition(new CondIsOwnerEvent({u->getId()}));
      t->addCondition(new CondHPLessThan({6000}));
      count->retain();
      t->addAction(count);
      g->addTrigger(t);
    }
  }
  ~World() {
    State::release(state);
    count->release();
  }
  State* state;
  std::vector<Unit*> units;
  Count* count = new Count();
};

void report(benchmark::State& st, uint64_t before) {
  st.counters["allocs_per_op"] = benchmark::Counter(
      static_cast<double>(zelkbench::allocationCount() - before) / static_cast<double>(st.iterations()));
}

void BM_EmitHpChanged(benchmark::State& st) {
  World w(static_cast<int>(st.range(0)));
  Unit* u = w.units[0];
  w.state->emit(TriggerUnitHpChangedParam(w.state, u->getId(), 0));  // warm
  const uint64_t before = zelkbench::allocationCount();
  for (auto _ : st) {
    w.state->emit(TriggerUnitHpChangedParam(w.state, u->getId(), 0));
  }
  report(st, before);
  benchmark::DoNotOptimize(w.count->runs);
}
BENCHMARK(BM_EmitHpChanged)->Arg(50)->Arg(200)->Arg(1000);

// Baseline: the one copy of the group list an emit makes.
void BM_CopyGroupList(benchmark::State& st) {
  World w(static_cast<int>(st.range(0)));
  std::vector<TriggerGroup*> walk;
  const uint64_t before = zelkbench::allocationCount();
  for (auto _ : st) {
    const std::vector<TriggerGroup*>& groups = w.state->getTriggerGroups();
    walk.assign(groups.begin(), groups.end());
    benchmark::DoNotOptimize(walk.data());
  }
  report(st, before);
}
BENCHMARK(BM_CopyGroupList)->Arg(50)->Arg(200)->Arg(1000);

// A group's clone for the next step: its trigger list is shared.
void BM_CloneGroup(benchmark::State& st) {
  World w(1);
  TriggerGroup* g = w.state->getTriggerGroups()[0];
  TriggerGroup::release(g->clone(w.state));  // warm
  const uint64_t before = zelkbench::allocationCount();
  for (auto _ : st) {
    TriggerGroup* copy = g->clone(w.state);
    benchmark::DoNotOptimize(copy);
    TriggerGroup::release(copy);
  }
  report(st, before);
}
BENCHMARK(BM_CloneGroup);

}  // namespace
}  // namespace zelkbattle
