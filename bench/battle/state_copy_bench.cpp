// One State copy plus its release, the work history mode adds to every step,
// against a memcpy of the bytes that copy writes. As the driver does it: the
// copy is written over the entities (units with their skills and buffs) of
// the State released before it, and the released State's are kept for the
// next.
//
// The world: N units of two teams, each with 8 skills (their cooldowns in
// the unit's Property) and 6 buffs whose caster snapshots are shared blocks.
// Counters: bytes the copy writes (the State, every unit and its Property,
// every skill, every buff and its Property, the entries of the tables; not
// the units' attribute blocks, which the copy shares with the State it
// copies) and heap allocations per copy once the pools are warm. The
// baseline copies the same number of bytes with one memcpy.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "battle/support/logger.h"
#include "battle/world/buff.h"
#include "battle/world/obj_factory.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "bench/support/alloc_counter.h"

namespace zelkbattle {
namespace {

constexpr int kSkills = 8;
constexpr int kBuffs = 6;
// A std::map node of a small key and value (the entity table): the tree
// links and the pair.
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

// One step's copy and release as the driver makes them (State::retireEntities).
void copyAndRelease(State& world, std::vector<Entity*>& recycled) {
  State* next = world.cloneNext(50, &recycled);
  benchmark::DoNotOptimize(next);
  next->retireEntities(recycled);
  State::release(next);
}

// What a world leaves for its next copy to write over, released with it.
struct Recycled {
  ~Recycled() {
    for (Entity* e : entities) Entity::release(e);
  }
  std::vector<Entity*> entities;
};

size_t bytesWritten(int units) {
  // A unit and a buff hold their Property in their own block.
  const size_t perUnit = sizeof(Unit) + kSkills * sizeof(StepIntMap::value_type) /* cooldowns */ +
                         kNodeBytes /* entity table */ + sizeof(StepPositionMap::value_type) +
                         kSkills * (sizeof(Skill) + sizeof(SkillMap::value_type)) +
                         kBuffs * (sizeof(Buff) + sizeof(BuffMap::value_type) + 3 * sizeof(int) /* strengths */);
  return sizeof(State) + static_cast<size_t>(units) * perUnit;
}

// Source and destination of the baseline, each on a cache line of its own:
// a memcpy between buffers a few bytes apart in their lines runs many times
// slower on some processors, and the baseline is the fast copy.
class LineAligned {
 public:
  explicit LineAligned(size_t bytes, char fill) : storage_(bytes + kLine, fill) {}
  char* data() {
    const auto at = reinterpret_cast<uintptr_t>(storage_.data());
    return storage_.data() + (kLine - at % kLine) % kLine;
  }

 private:
  static constexpr size_t kLine = 64;
  std::vector<char> storage_;
};

void BM_StateCopyAndRelease(benchmark::State& state) {
  const int units = static_cast<int>(state.range(0));
  auto world = worldOf(units);
  Recycled recycled;
  for (int i = 0; i < 4; ++i) copyAndRelease(*world, recycled.entities);  // warm the pools
  const uint64_t before = zelkbench::allocationCount();
  for (auto _ : state) copyAndRelease(*world, recycled.entities);
  state.counters["bytes"] = static_cast<double>(bytesWritten(units));
  state.counters["allocs_per_copy"] = benchmark::Counter(
      static_cast<double>(zelkbench::allocationCount() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_StateCopyAndRelease)->Arg(10)->Arg(20)->Arg(50)->Arg(200);

void BM_StateCopyMemcpyBaseline(benchmark::State& state) {
  const size_t bytes = bytesWritten(static_cast<int>(state.range(0)));
  LineAligned src(bytes, 1);
  LineAligned dst(bytes, 0);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StateCopyMemcpyBaseline)->Arg(10)->Arg(20)->Arg(50)->Arg(200);

// The same bytes object by object: every unit, skill and buff of the world
// moved by one memcpy into a block of its own, in the copy's order. No copy
// that builds each object in a block of its own can beat it; how far it
// lies above the one-block memcpy is what the layout alone costs.
class ObjectBytes {
 public:
  explicit ObjectBytes(State& world) {
    for (const auto& entry : world.getEntities()) {
      auto* u = static_cast<Unit*>(entry.second);
      add(u, sizeof(Unit));
      for (const auto& k : u->getSkills()) add(k.second, sizeof(Skill));
      for (const auto& b : u->getBuffs()) add(b.second, sizeof(Buff));
    }
  }
  ~ObjectBytes() {
    for (const Move& m : moves_) ::operator delete(m.to);
  }
  void copy() const {
    for (const Move& m : moves_) std::memcpy(m.to, m.from, m.bytes);
    benchmark::ClobberMemory();
  }

 private:
  struct Move {
    const void* from;
    void* to;
    size_t bytes;
  };
  void add(const void* from, size_t bytes) { moves_.push_back({from, ::operator new(bytes), bytes}); }
  std::vector<Move> moves_;
};

// The copy over its baselines in one run: short batches of each, taking
// turns, and the fastest batch of each kind, so that other work on the
// machine (which only ever adds time) cancels.
void BM_StateCopyOverMemcpy(benchmark::State& state) {
  const int units = static_cast<int>(state.range(0));
  auto world = worldOf(units);
  Recycled recycled;
  for (int i = 0; i < 4; ++i) copyAndRelease(*world, recycled.entities);
  const size_t bytes = bytesWritten(units);
  LineAligned src(bytes, 1);
  LineAligned dst(bytes, 0);
  const ObjectBytes objects(*world);
  constexpr int kRounds = 10;
  double copyNs = 1e300;
  double memcpyNs = 1e300;
  double objectsNs = 1e300;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) copyAndRelease(*world, recycled.entities);
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
      std::memcpy(dst.data(), src.data(), bytes);
      benchmark::DoNotOptimize(dst.data());
      benchmark::ClobberMemory();
    }
    auto t2 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) objects.copy();
    auto t3 = std::chrono::steady_clock::now();
    copyNs = std::min(copyNs, std::chrono::duration<double, std::nano>(t1 - t0).count() / kRounds);
    memcpyNs = std::min(memcpyNs, std::chrono::duration<double, std::nano>(t2 - t1).count() / kRounds);
    objectsNs = std::min(objectsNs, std::chrono::duration<double, std::nano>(t3 - t2).count() / kRounds);
  }
  state.counters["ratio"] = copyNs / memcpyNs;
  state.counters["copy_ns"] = copyNs;
  state.counters["memcpy_ns"] = memcpyNs;
  // The object-by-object memcpy over the one-block memcpy.
  state.counters["objects_ratio"] = objectsNs / memcpyNs;
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StateCopyOverMemcpy)->Arg(10)->Arg(20)->Arg(50)->Arg(200);

// Where the copy's time goes, one class at a time: every skill, every buff
// or every unit (without its skills and buffs) of the 20-unit world copied
// into the next State and released again, against a memcpy of the same
// bytes; the fastest of short batches of each, taken in turns.
// Arg: 0 skills, 1 buffs, 2 units.
void BM_ObjectCopyOverMemcpy(benchmark::State& state) {
  auto world = worldOf(20);
  std::vector<Unit*> units;
  std::vector<Skill*> skills;
  std::vector<Buff*> buffs;
  for (const auto& entry : world->getEntities()) {
    auto* u = static_cast<Unit*>(entry.second);
    units.push_back(u);
    for (const auto& s : u->getSkills()) skills.push_back(s.second);
    for (const auto& b : u->getBuffs()) buffs.push_back(b.second);
  }
  State next(50, nullptr);
  CObjFactory* f = CObjFactory::Instance();
  const int kind = static_cast<int>(state.range(0));
  const size_t count = kind == 0 ? skills.size() : kind == 1 ? buffs.size() : units.size();
  const size_t size = kind == 0 ? sizeof(Skill) : kind == 1 ? sizeof(Buff) : sizeof(Unit);
  std::vector<Entity*> entities(count);
  std::vector<Skill*> skillCopies(count);
  auto copyAll = [&] {
    if (kind == 0) {
      for (size_t i = 0; i < count; ++i) skillCopies[i] = skills[i]->clone(&next, nullptr);
      for (Skill* k : skillCopies) k->release();
    } else {
      for (size_t i = 0; i < count; ++i) {
        entities[i] = kind == 1 ? buffs[i]->clone(&next) : f->CreateUnit(&next, *units[i]);
      }
      for (Entity* e : entities) e->release();
    }
  };
  for (int i = 0; i < 4; ++i) copyAll();  // warm the pools
  LineAligned src(count * size, 1);
  LineAligned dst(count * size, 0);
  double copyNs = 1e300;
  double memcpyNs = 1e300;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    copyAll();
    auto t1 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(dst.data() + i * size, src.data() + i * size, size);
      benchmark::ClobberMemory();
    }
    auto t2 = std::chrono::steady_clock::now();
    copyNs = std::min(copyNs, std::chrono::duration<double, std::nano>(t1 - t0).count() / count);
    memcpyNs = std::min(memcpyNs, std::chrono::duration<double, std::nano>(t2 - t1).count() / count);
  }
  state.counters["object_bytes"] = static_cast<double>(size);
  state.counters["copy_ns"] = copyNs;
  state.counters["memcpy_ns"] = memcpyNs;
  state.counters["ratio"] = copyNs / memcpyNs;
}
BENCHMARK(BM_ObjectCopyOverMemcpy)->ArgName("skill0_buff1_unit2")->Arg(0)->Arg(1)->Arg(2);

}  // namespace
}  // namespace zelkbattle
