// One State copy plus its release, the work history mode adds to every step,
// against a memcpy of the bytes that copy writes.
//
// The world: N units of two teams, each with 8 skills (their cooldowns in
// the unit's Property) and 6 buffs whose caster snapshots are shared blocks.
// Counters: bytes the copy writes (the State, every unit and its Property,
// every skill, every buff and its Property, one tree node per table entry)
// and heap allocations per copy once the pools are warm. The baseline copies
// the same number of bytes with one memcpy.
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/alloc_counter.h"
#include "battle/buff.h"
#include "battle/logger.h"
#include "battle/obj_factory.h"
#include "battle/skill.h"
#include "battle/state.h"
#include "battle/unit.h"

namespace zelkbattle {
namespace {

constexpr int kSkills = 8;
constexpr int kBuffs = 6;
// A std::map node of a small key and value: the tree links and the pair.
constexpr size_t kNodeBytes = 48;

struct StateDeleter {
  void operator()(State* s) const { State::release(s); }
};

std::unique_ptr<State, StateDeleter> worldOf(int units) {
  glog.setLevel(BT_LOG_ERROR);
  std::unique_ptr<State, StateDeleter> s(new State(0, nullptr));
  CObjFactory* f = CObjFactory::Instance();
  Property caster;
  caster.set_hpmax(5000);
  caster.set_atar(300);
  for (int i = 0; i < units; ++i) {
    Unit* u = f->CreateUnit(s.get(), 1 + i % 2);
    u->props()->set_hpmax(1000 + i);
    u->props()->setCurHp(1000 + i);
    s->addEntity(u);
    SkillMap skills;
    for (int k = 0; k < kSkills; ++k) {
      skills[1000 + k] = f->CreateSkill(s.get(), u, nullptr, 1000 + k, 1, s->generateUid());
      u->props()->setSkillCD(1000 + k, 100 * k);
    }
    u->setSkills(skills);
    BuffMap buffs;
    for (int k = 0; k < kBuffs; ++k) {
      Buff* b = f->CreateBuff(s.get(), 3000 + k, UnitBaseProp(u), caster, 10000, {1, 2, 3}, true, 0, 1);
      b->setBearerId(u->getId());
      buffs[b->getUid()] = b;
    }
    u->setBuffs(buffs);
  }
  return s;
}

size_t bytesWritten(int units) {
  const size_t perUnit = sizeof(Unit) + sizeof(Property) + kSkills * kNodeBytes /* cooldowns */ +
                         2 * kNodeBytes /* entity and position tables */ +
                         kSkills * (sizeof(Skill) + kNodeBytes) +
                         kBuffs * (sizeof(Buff) + sizeof(Property) + kNodeBytes + 3 * sizeof(int));
  return sizeof(State) + static_cast<size_t>(units) * perUnit;
}

void BM_StateCopyAndRelease(benchmark::State& state) {
  const int units = static_cast<int>(state.range(0));
  auto world = worldOf(units);
  for (int i = 0; i < 4; ++i) State::release(world->cloneNext(50));  // warm the pools
  const uint64_t before = zelkbench::allocationCount();
  for (auto _ : state) {
    State* next = world->cloneNext(50);
    benchmark::DoNotOptimize(next);
    State::release(next);
  }
  state.counters["bytes"] = static_cast<double>(bytesWritten(units));
  state.counters["allocs_per_copy"] = benchmark::Counter(
      static_cast<double>(zelkbench::allocationCount() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_StateCopyAndRelease)->Arg(10)->Arg(20)->Arg(50)->Arg(200);

void BM_StateCopyMemcpyBaseline(benchmark::State& state) {
  const size_t bytes = bytesWritten(static_cast<int>(state.range(0)));
  std::vector<char> src(bytes, 1);
  std::vector<char> dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StateCopyMemcpyBaseline)->Arg(10)->Arg(20)->Arg(50)->Arg(200);

// The copy over its baseline in one run, so machine noise cancels.
void BM_StateCopyOverMemcpy(benchmark::State& state) {
  const int units = static_cast<int>(state.range(0));
  auto world = worldOf(units);
  for (int i = 0; i < 4; ++i) State::release(world->cloneNext(50));
  const size_t bytes = bytesWritten(units);
  std::vector<char> src(bytes, 1);
  std::vector<char> dst(bytes);
  constexpr int kRounds = 200;
  double copyNs = 0;
  double memcpyNs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
      State* next = world->cloneNext(50);
      benchmark::DoNotOptimize(next);
      State::release(next);
    }
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
      std::memcpy(dst.data(), src.data(), bytes);
      benchmark::DoNotOptimize(dst.data());
      benchmark::ClobberMemory();
    }
    auto t2 = std::chrono::steady_clock::now();
    copyNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    memcpyNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["ratio"] = copyNs / memcpyNs;
  state.counters["copy_ns"] = copyNs / (state.iterations() * kRounds);
  state.counters["memcpy_ns"] = memcpyNs / (state.iterations() * kRounds);
}
BENCHMARK(BM_StateCopyOverMemcpy)->Arg(10)->Arg(20)->Arg(50)->Arg(200);

}  // namespace
}  // namespace zelkbattle
