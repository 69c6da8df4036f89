// The driver's step in history mode, and a 1000 ms rewind with its
// catch-up, against plain forward stepping of the same battle.
//
// Counters: ns per step (the benchmark's time divided by its steps) and heap
// allocations per step, counted by this program's operator new. Each step
// receives one acknowledged command (as a battle talking to its server does),
// so the history stays trimmed to the last reliable time.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include <benchmark/benchmark.h>

#include "battle/battle_core.h"
#include "battle/command.h"
#include "battle/state.h"
#include "proto/battle2.pb.h"

namespace {

std::atomic<uint64_t> g_allocs{0};

}  // namespace

// Counting replacement of the global allocation functions; GCC cannot see
// that the pair matches.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zelkbattle {
namespace {

struct CoreDeleter {
  void operator()(BattleCore* c) const { BattleCore::release(c); }
};
using CorePtr = std::unique_ptr<BattleCore, CoreDeleter>;

battle2::BattleDesc battleOf(int units) {
  battle2::BattleDesc d;
  d.set_battleid("bench");
  d.set_seed(7);
  d.set_mapx(20000);
  d.mutable_env()->set_battletime(1 << 30);
  for (int i = 0; i < units; ++i) {
    battle2::Unit* u = d.add_units();
    u->set_kind(battle2::UnitKind_Npc);
    u->set_npckind(battle2::NpcKind_Npc);
    u->set_teamid(1 + i % 2);
    u->set_npcid(1000 + i);
    u->set_location(100 * i);
    u->mutable_prop()->set_hpmax(1000 + i);
    u->mutable_prop()->set_speed(3);
    u->add_groups(i % 5);
  }
  for (int team : {1, 2}) d.add_bttargets()->set_teamid(team);
  return d;
}

CorePtr warmBattle(int units) {
  CorePtr core(BattleCore::create(battleOf(units), true));
  core->createUnitsByDesc(core->lastState());
  for (int i = 0; i < 40; ++i) core->progress(50);  // past the opening, pools grown
  return core;
}

// An acknowledged command for the step that starts now: applied and then
// the reason the history before it is released.
Command* ackNow(BattleCore* core) {
  return Command::create(1, 0, Cmd_MoveStop, 0, TargetType_None, 0, 0, core->getCurrentTime(), "", 0, 0, 0, 0, 0,
                         0, 0);
}

void BM_StepHistory(benchmark::State& state) {
  CorePtr core = warmBattle(static_cast<int>(state.range(0)));
  uint64_t allocs = 0;
  for (auto _ : state) {
    core->enqueue(ackNow(core.get()));
    const uint64_t before = g_allocs.load(std::memory_order_relaxed);
    benchmark::DoNotOptimize(core->progress(50));
    allocs += g_allocs.load(std::memory_order_relaxed) - before;
  }
  state.counters["allocs_per_step"] = benchmark::Counter(static_cast<double>(allocs) / state.iterations());
  state.counters["states_kept"] = static_cast<double>(core->getStates().size());
}
BENCHMARK(BM_StepHistory)->Arg(10)->Arg(50)->Arg(200);

// Baseline: 20 plain steps in one call.
void BM_ForwardTwentySteps(benchmark::State& state) {
  CorePtr core = warmBattle(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    core->enqueue(ackNow(core.get()));
    benchmark::DoNotOptimize(core->progress(1000));
  }
  state.counters["ns_per_step"] =
      benchmark::Counter(20.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ForwardTwentySteps)->Arg(50);

// An acknowledgement 1000 ms in the past: one call rewinds and re-simulates
// 20 steps, then runs the new one.
void BM_RewindAndCatchUp(benchmark::State& state) {
  CorePtr core = warmBattle(static_cast<int>(state.range(0)));
  for (int i = 0; i < 20; ++i) core->progress(50);
  for (auto _ : state) {
    core->enqueue(Command::create(1, 0, Cmd_MoveStop, 0, TargetType_None, 0, 0, core->getCurrentTime() - 1000, "", 0,
                                  0, 0, 0, 0, 0, 0));
    ProgressResult* r = core->progress(50);
    if (!r->getIsRewind()) state.SkipWithError("no rewind");
  }
  state.counters["ns_per_step"] =
      benchmark::Counter(21.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RewindAndCatchUp)->Arg(50);

}  // namespace
}  // namespace zelkbattle
