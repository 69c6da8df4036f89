// What a world state pays per entity at every step: copying a Property and
// the generator, and stacking buff modifier blocks with PropAdd. Each case
// reports heap allocations per operation; the memcpy cases are the baseline
// the copies are read against (same bytes, no structure).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "battle/framework/property.h"
#include "battle/support/random.h"
#include "bench/support/alloc_counter.h"

namespace {

using zelkbattle::BuffLayerIndex;
using zelkbattle::Property;
using zelkbattle::Random;

// A unit in the middle of a fight: every attribute set, a few skills on
// cooldown, a few buffs.
Property typicalUnit(bool withTables) {
  battle2::CommProp block;
  const auto* d = battle2::CommProp::descriptor();
  for (int i = 0; i < d->field_count(); ++i) block.GetReflection()->SetInt32(&block, d->field(i), 100 + i);
  Property p;
  p.setAttributes(block);
  p.setCurHp(5000);
  if (withTables) {
    for (int s = 1; s <= 4; ++s) p.setSkillCD(1000 + s, s * 250);
    for (int b = 1; b <= 3; ++b) {
      p.buffTypes[b] = 1;
      p.buffLayers[BuffLayerIndex(7, 300 + b)] = b;
      p.buffIdToType[50 + b] = zelkbattle::BuffType_Positive;
    }
  }
  return p;
}

void reportAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_op"] = benchmark::Counter(
      static_cast<double>(zelkbench::allocationCount() - before) / static_cast<double>(state.iterations()));
}

// The baseline a copy is read against: the same number of bytes, no structure.
template <class T>
void BM_MemcpySizedBaseline(benchmark::State& state) {
  std::vector<char> src(sizeof(T), 1);
  std::vector<char> dst(sizeof(T));
  const uint64_t before = zelkbench::allocationCount();
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  reportAllocations(state, before);
}
BENCHMARK_TEMPLATE(BM_MemcpySizedBaseline, Property);

void BM_CopyProperty(benchmark::State& state) {
  const Property src = typicalUnit(state.range(0) != 0);
  Property dst;
  const uint64_t before = zelkbench::allocationCount();
  for (auto _ : state) {
    dst = src;
    benchmark::DoNotOptimize(&dst);
    benchmark::ClobberMemory();
  }
  reportAllocations(state, before);
}
// 0: attributes and current values only; 1: with skill and buff tables.
BENCHMARK(BM_CopyProperty)->Arg(0)->Arg(1);

void BM_CloneProperty(benchmark::State& state) {
  const Property src = typicalUnit(true);
  const uint64_t before = zelkbench::allocationCount();
  for (auto _ : state) {
    Property* p = src.clone();
    benchmark::DoNotOptimize(p);
    Property::release(p);
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_CloneProperty);

BENCHMARK_TEMPLATE(BM_MemcpySizedBaseline, Random);

void BM_CopyRandom(benchmark::State& state) {
  Random src;
  src.setSeed(7);
  src.rand();
  Random dst;
  const uint64_t before = zelkbench::allocationCount();
  for (auto _ : state) {
    dst = src;
    benchmark::DoNotOptimize(&dst);
    benchmark::ClobberMemory();
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_CopyRandom);

void BM_PropAdd(benchmark::State& state) {
  const Property buff = typicalUnit(false);
  Property sum = typicalUnit(false);
  const uint64_t before = zelkbench::allocationCount();
  for (auto _ : state) {
    zelkbattle::PropAdd(sum, buff, sum);
    benchmark::DoNotOptimize(&sum);
    benchmark::ClobberMemory();
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_PropAdd);

// The same sum through reflection, field by field: what PropAdd avoids.
void BM_PropAddByReflectionBaseline(benchmark::State& state) {
  const battle2::CommProp buff = typicalUnit(false).attributeMessage();
  battle2::CommProp sum = typicalUnit(false).attributeMessage();
  const auto* d = battle2::CommProp::descriptor();
  const auto* r = sum.GetReflection();
  const uint64_t before = zelkbench::allocationCount();
  for (auto _ : state) {
    for (int i = 0; i < d->field_count(); ++i) {
      const auto* f = d->field(i);
      r->SetInt32(&sum, f, static_cast<int32_t>(static_cast<uint32_t>(r->GetInt32(sum, f)) +
                                                 static_cast<uint32_t>(r->GetInt32(buff, f))));
    }
    benchmark::ClobberMemory();
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_PropAddByReflectionBaseline);

}  // namespace
