// The driver's step in history mode against the same battle stepped in
// place (also with projectiles and delayed blows in flight), and a 1000 ms
// rewind with its catch-up.
//
// Counters: ns per step (the benchmark's time divided by its steps) and heap
// allocations per step, counted by the benchmarks' allocation counter. Each step
// receives one acknowledged command, the server's time sync (as a battle
// talking to its server does), so the history stays trimmed to the last
// reliable time. A time sync is no user command; one that a unit executes
// also takes the block of its entry in the driver's user-command record,
// which the battle keeps to its end. Only errors are logged, as in a
// shipped battle.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "battle/config/battle_config.h"
#include "battle/config/config_projectile.h"
#include "battle/driver/battle_core_units.h"
#include "battle/framework/command.h"
#include "battle/support/file_loader.h"
#include "battle/support/logger.h"
#include "battle/world/battle_core.h"
#include "battle/world/buff.h"
#include "battle/world/damage.h"
#include "battle/world/deal_damage.h"
#include "battle/world/projectile.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "bench/support/alloc_counter.h"
#include "proto/battle2.pb.h"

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
    // Players without commands stand idle: the driver's own cost. (An NPC
    // would look for its basic attack every step, and these have none.)
    u->set_kind(battle2::UnitKind_Player);
    u->mutable_userbaseinfo()->set_uid(1000 + i);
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

CorePtr warmBattle(int units, bool history = true) {
  glog.setLevel(BT_LOG_ERROR);
  CorePtr core(BattleCore::create(battleOf(units), history));
  core->createUnitsByDesc(core->lastState());
  for (int i = 0; i < 40; ++i) core->progress(50);  // past the opening, pools grown
  return core;
}

// An acknowledged command for the step that starts now: applied and then
// the reason the history before it is released.
Command* ackNow(BattleCore* core) {
  return Command::create(1, 0, Cmd_SyncTime, 0, TargetType_None, 0, 0, core->getCurrentTime(), "", 0, 0, 0, 0, 0,
                         0, 0);
}

// One step of `core` with its acknowledged command; returns the heap
// allocations the step made.
uint64_t stepOnce(BattleCore* core) {
  core->enqueue(ackNow(core));
  const uint64_t before = zelkbench::allocationCount();
  benchmark::DoNotOptimize(core->progress(50));
  return zelkbench::allocationCount() - before;
}

// History step time against in-place step time: the two battles stepped
// in alternating rounds of `kSteps`, so that both see the same machine load.
struct ModeRounds {
  using Clock = std::chrono::steady_clock;
  static constexpr int kSteps = 20;

  // One round of each mode; `step(core)` runs one step and gives the heap
  // allocations it made.
  template <class Step>
  void run(BattleCore* history, BattleCore* inPlace, Step step) {
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < kSteps; ++i) historyAllocs += step(history);
    const Clock::time_point t1 = Clock::now();
    for (int i = 0; i < kSteps; ++i) step(inPlace);
    const Clock::time_point t2 = Clock::now();
    historyTime += t1 - t0;
    inPlaceTime += t2 - t1;
  }
  void run(BattleCore* history, BattleCore* inPlace) { run(history, inPlace, stepOnce); }

  // The ratio and each side's time per step, under the names given.
  void report(benchmark::State& state, const char* first = "history_ns_per_step",
              const char* second = "in_place_ns_per_step") const {
    const double steps = static_cast<double>(kSteps) * state.iterations();
    state.counters["ratio"] = std::chrono::duration<double>(historyTime).count() /
                              std::chrono::duration<double>(inPlaceTime).count();
    state.counters[first] = std::chrono::duration<double, std::nano>(historyTime).count() / steps;
    state.counters[second] = std::chrono::duration<double, std::nano>(inPlaceTime).count() / steps;
  }

  Clock::duration historyTime{};
  Clock::duration inPlaceTime{};
  uint64_t historyAllocs = 0;
};

void BM_StepHistory(benchmark::State& state) {
  CorePtr core = warmBattle(static_cast<int>(state.range(0)));
  uint64_t allocs = 0;
  for (auto _ : state) allocs += stepOnce(core.get());
  state.counters["allocs_per_step"] = benchmark::Counter(static_cast<double>(allocs) / state.iterations());
  state.counters["states_kept"] = static_cast<double>(core->getStates().size());
}
BENCHMARK(BM_StepHistory)->Arg(10)->Arg(20)->Arg(50)->Arg(200);

// The same battle advanced in place: the baseline of the history step.
void BM_StepInPlace(benchmark::State& state) {
  CorePtr core = warmBattle(static_cast<int>(state.range(0)), false);
  uint64_t allocs = 0;
  for (auto _ : state) allocs += stepOnce(core.get());
  state.counters["allocs_per_step"] = benchmark::Counter(static_cast<double>(allocs) / state.iterations());
}
BENCHMARK(BM_StepInPlace)->Arg(10)->Arg(20)->Arg(50)->Arg(200);

// History step time over in-place step time, the two battles stepped in
// alternating rounds so that both see the same machine load.
void BM_HistoryOverInPlace(benchmark::State& state) {
  const int units = static_cast<int>(state.range(0));
  CorePtr history = warmBattle(units, true);
  CorePtr inPlace = warmBattle(units, false);
  ModeRounds rounds;
  for (auto _ : state) rounds.run(history.get(), inPlace.get());
  rounds.report(state);
}
BENCHMARK(BM_HistoryOverInPlace)->Arg(20)->Arg(50)->Arg(200);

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
BENCHMARK(BM_ForwardTwentySteps)->Arg(20)->Arg(50);

// 10 against 10 units: an acknowledgement 1000 ms in the past, and one
// `progress` call that rewinds to it, re-simulates the 20 steps since and
// runs the new one. The time per iteration is the figure (ns per call).
void BM_RewindAndCatchUp(benchmark::State& state) {
  CorePtr core = warmBattle(static_cast<int>(state.range(0)));
  for (int i = 0; i < 20; ++i) core->progress(50);
  uint64_t allocs = 0;
  for (auto _ : state) {
    core->enqueue(Command::create(1, 0, Cmd_MoveStop, 0, TargetType_None, 0, 0, core->getCurrentTime() - 1000, "", 0,
                                  0, 0, 0, 0, 0, 0));
    const uint64_t before = zelkbench::allocationCount();
    ProgressResult* r = core->progress(50);
    allocs += zelkbench::allocationCount() - before;
    if (!r->getIsRewind()) state.SkipWithError("no rewind");
  }
  state.counters["ns_per_call"] =
      benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["ns_per_step"] =
      benchmark::Counter(21.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_call"] = benchmark::Counter(static_cast<double>(allocs) / state.iterations());
}
BENCHMARK(BM_RewindAndCatchUp)->Arg(20)->Arg(50);

// 10 against 10 units that fight: every unit fills its basic attack, walks
// at 50 a step towards the nearest foe, and once in range (150) casts,
// cools down and casts again. One cycle is a fresh battle stepped for 240
// steps; the first 40 (the opening, the pools growing) are not timed, the
// lines meet about 40 steps into the timed part, so the figure mixes walking
// and attacking. Arg 1 keeps a history, arg 0 steps in place.
class FightConfig final : public FileLoader {
 public:
  std::string readFile(const std::string&) override {
    return R"({"checksum":"bench-fight","skills":[{"_id":1,"kind":"attack","range":150,"cdD":1000,)"
           R"("target":{"type":"follow-party","party":[{"who":"foe"}],"sort":[{"by":"nearer"}]},)"
           R"("animations":[{"ID":1,"prepareD":200,"releaseD":300,"releaseFinishD":100,"recoverD":200}]}]})";
  }
};

battle2::BattleDesc fightOf(int perTeam) {
  battle2::BattleDesc d;
  d.set_battleid("bench-fight");
  d.set_seed(7);
  d.set_mapx(20000);
  d.mutable_env()->set_battletime(1 << 30);
  for (int i = 0; i < 2 * perTeam; ++i) {
    const int team = 1 + i % 2;
    battle2::Unit* u = d.add_units();
    u->set_kind(battle2::UnitKind_Npc);
    u->set_npckind(battle2::NpcKind_Npc);
    u->set_teamid(team);
    u->set_npcid(1000 + i);
    u->set_location(team == 1 ? 1000 + 100 * (i / 2) : 6000 + 100 * (i / 2));
    u->set_facedir(team == 1 ? 1 : 0);
    u->set_rangevision(20000);
    u->set_rangecollision(40);
    u->mutable_prop()->set_bahp(1000 + i);
    u->mutable_prop()->set_baspeed(1);
    battle2::Skill* s = u->add_skills();
    s->set_id(1);
    s->set_level(1);
  }
  for (int team : {1, 2}) d.add_bttargets()->set_teamid(team);
  return d;
}

// The fight's configuration as the battles' store, errors only in the log.
void loadFightConfig() {
  glog.setLevel(BT_LOG_ERROR);
  static FightConfig config;
  BattleConfig::getInstance()->setFileLoader(&config);
  BattleConfig::getInstance()->load("");
}

// Fresh battles of `desc`, each in its mode (true: history), stepped
// together through their first `steps` steps.
void startFights(const battle2::BattleDesc& desc, int steps, std::initializer_list<std::pair<CorePtr*, bool>> cores) {
  for (const auto& c : cores) {
    c.first->reset(BattleCore::create(desc, c.second));
    BattleSpawner(**c.first).createUnitsByDesc((*c.first)->lastState());
  }
  for (int i = 0; i < steps; ++i) {
    for (const auto& c : cores) stepOnce(c.first->get());
  }
}

void BM_FightStep(benchmark::State& state) {
  loadFightConfig();
  const bool history = state.range(0) != 0;
  const battle2::BattleDesc desc = fightOf(10);
  constexpr int kUntimed = 40;
  constexpr int kCycle = 240;
  CorePtr core;
  int stepInCycle = kCycle;
  uint64_t allocs = 0;
  int64_t attacking = 0;
  for (auto _ : state) {
    if (stepInCycle == kCycle) {
      state.PauseTiming();
      startFights(desc, kUntimed, {{&core, history}});
      stepInCycle = kUntimed;
      state.ResumeTiming();
    }
    allocs += stepOnce(core.get());
    ++stepInCycle;
    if (Unit* u = core->lastState()->getUnitById(1)) attacking += u->isSkillState() ? 1 : 0;
  }
  state.counters["allocs_per_step"] = benchmark::Counter(static_cast<double>(allocs) / state.iterations());
  state.counters["share_casting"] = benchmark::Counter(static_cast<double>(attacking) / state.iterations());
  core.reset();
  BattleConfig::destory();
}
BENCHMARK(BM_FightStep)->ArgName("history")->Arg(1)->Arg(0);

// The fight of BM_FightStep in both modes at once: history step time over
// in-place step time, the two battles (the same description, so the same
// fight step by step) stepped in alternating rounds so that both see the
// same machine load, and started again together every 200 timed steps.
void BM_FightHistoryOverInPlace(benchmark::State& state) {
  loadFightConfig();
  const battle2::BattleDesc desc = fightOf(10);
  constexpr int kUntimed = 40;
  constexpr int kRoundsPerBattle = 10;
  CorePtr history;
  CorePtr inPlace;
  int round = kRoundsPerBattle;
  ModeRounds rounds;
  for (auto _ : state) {
    if (round == kRoundsPerBattle) {
      state.PauseTiming();
      startFights(desc, kUntimed, {{&history, true}, {&inPlace, false}});
      round = 0;
      state.ResumeTiming();
    }
    rounds.run(history.get(), inPlace.get());
    ++round;
  }
  rounds.report(state);
  history.reset();
  inPlace.reset();
  BattleConfig::destory();
}
BENCHMARK(BM_FightHistoryOverInPlace);

// What the history step's extra time is made of, in the fight of
// BM_FightStep: two battles stepped in place in alternating rounds, one of
// them doing before each step what history mode adds. Arg 0: the State
// copied and released as history mode does it (written over the entities
// of the copy before, then retired), the copy thrown away. Arg 1: a memcpy of as many bytes as the State
// holds (the State, every entity, skill and buff), the least any copy of
// the whole State costs. The lines meet 40 steps in; a fresh pair of
// battles every 200 timed steps.
class BlockPair {
 public:
  explicit BlockPair(size_t bytes) : from_(bytes + kPage, 1), to_(bytes + 2 * kPage, 0) {}
  // Lines of their own, half a page apart: a copy between blocks at nearly
  // the same page offset runs many times slower on some processors.
  void copy(size_t bytes) {
    std::memcpy(at(to_, kPage / 2), at(from_, 0), bytes);
    benchmark::ClobberMemory();
  }

 private:
  static constexpr size_t kPage = 4096;
  static char* at(std::vector<char>& v, size_t offset) {
    const auto base = reinterpret_cast<uintptr_t>(v.data());
    return v.data() + (kPage - base % kPage) % kPage + offset;
  }
  std::vector<char> from_;
  std::vector<char> to_;
};

size_t stateBytes(const State& s) {
  size_t bytes = sizeof(State);
  for (const auto& entry : s.getEntities()) {
    Unit* u = entry.second != nullptr ? entry.second->asUnit() : nullptr;
    if (u == nullptr) continue;
    bytes += sizeof(Unit) + u->getSkills().size() * sizeof(Skill) + u->getBuffs().size() * sizeof(Buff);
  }
  return bytes;
}

void BM_FightCopyOverStep(benchmark::State& state) {
  loadFightConfig();
  const bool copyState = state.range(0) == 0;
  const battle2::BattleDesc desc = fightOf(10);
  constexpr int kUntimed = 40;
  constexpr int kRoundsPerBattle = 10;
  CorePtr withCopy;
  CorePtr plain;
  std::vector<Entity*> recycled;
  BlockPair blocks(1 << 16);
  size_t bytes = 0;
  std::chrono::steady_clock::duration copyTime{};
  int round = kRoundsPerBattle;
  ModeRounds rounds;
  for (auto _ : state) {
    if (round == kRoundsPerBattle) {
      state.PauseTiming();
      for (Entity* e : recycled) Entity::release(e);
      recycled.clear();
      startFights(desc, kUntimed, {{&withCopy, false}, {&plain, false}});
      bytes = std::min<size_t>(stateBytes(*withCopy->lastState()), 1 << 16);
      round = 0;
      state.ResumeTiming();
    }
    BattleCore* copier = withCopy.get();
    rounds.run(copier, plain.get(), [&](BattleCore* core) {
      if (core == copier) {
        const auto t0 = std::chrono::steady_clock::now();
        State* live = core->lastState();
        if (copyState) {
          State* copy = live->cloneNext(live->currentTime() + 50, &recycled);
          copy->retireEntities(recycled);
          State::release(copy);
        } else {
          blocks.copy(bytes);
        }
        copyTime += std::chrono::steady_clock::now() - t0;
      }
      return stepOnce(core);
    });
    ++round;
  }
  rounds.report(state, "with_copy_ns_per_step", "plain_ns_per_step");
  state.counters["state_bytes"] = static_cast<double>(bytes);
  // The copy's own time; the rest of the difference is the step's.
  state.counters["copy_ns_per_step"] = std::chrono::duration<double, std::nano>(copyTime).count() /
                                       (static_cast<double>(ModeRounds::kSteps) * state.iterations());
  for (Entity* e : recycled) Entity::release(e);
  withCopy.reset();
  plain.reset();
  BattleConfig::destory();
}
BENCHMARK(BM_FightCopyOverStep)->ArgName("memcpy")->Arg(0)->Arg(1);

// The 1 s rewind of BM_RewindAndCatchUp over the fight of BM_FightStep:
// once the lines have met (80 steps in), an acknowledgement 1000 ms in the
// past and one `progress` call that rewinds to it, re-simulates the 20
// fighting steps since and runs the new one. A fresh battle every 100 calls,
// so the fight is still on. The time per iteration is the figure.
void BM_FightRewindAndCatchUp(benchmark::State& state) {
  loadFightConfig();
  const battle2::BattleDesc desc = fightOf(10);
  constexpr int kCycle = 100;
  CorePtr core;
  int callInCycle = kCycle;
  uint64_t allocs = 0;
  for (auto _ : state) {
    if (callInCycle == kCycle) {
      state.PauseTiming();
      core.reset(BattleCore::create(desc, true));
      BattleSpawner(*core).createUnitsByDesc(core->lastState());
      // The last 20 steps unacknowledged: a rewind may reach back over them.
      for (int i = 0; i < 60; ++i) stepOnce(core.get());
      for (int i = 0; i < 20; ++i) core->progress(50);
      callInCycle = 0;
      state.ResumeTiming();
    }
    core->enqueue(Command::create(1, 0, Cmd_MoveStop, 0, TargetType_None, 0, 0, core->getCurrentTime() - 1000, "", 0,
                                  0, 0, 0, 0, 0, 0));
    const uint64_t before = zelkbench::allocationCount();
    ProgressResult* r = core->progress(50);
    allocs += zelkbench::allocationCount() - before;
    if (!r->getIsRewind()) {
      state.SkipWithError(r->getFinished() ? "the fight ended" : "no rewind");
      break;
    }
    ++callInCycle;
  }
  state.counters["allocs_per_call"] = benchmark::Counter(static_cast<double>(allocs) / state.iterations());
  core.reset();
  BattleConfig::destory();
}
BENCHMARK(BM_FightRewindAndCatchUp);

// ---- deliveries in flight ----

// Keeps 20 flying projectiles and 10 pending delayed blows in the newest
// State: projectiles from unit 1 toward a point they never reach, each with
// a copy of its caster's attributes, and settlements whose delay never runs
// out. A projectile whose life ran out is taken away and replaced.
void keepDeliveriesInFlight(BattleCore* core) {
  static ProjectileConfig slowArrow;
  slowArrow.speed = 1;
  State* s = core->lastState();
  int projectiles = 0;
  int settlements = 0;
  for (const auto& entry : s->getEntities()) {
    Entity* e = entry.second;
    if (e->kind() == EntityKind_Projectile) {
      if (e->deceased()) {
        e->setShouldRemove(true);
      } else {
        ++projectiles;
      }
    }
    settlements += e->kind() == EntityKind_Settlement ? 1 : 0;
  }
  Unit* caster = s->getUnitById(1);
  DealDamageInfo request;
  request.caster = UnitBaseProp(caster);
  request.casterProp = *caster->props();
  for (; projectiles < 20; ++projectiles) {
    s->addEntity(Projectile::create(s, "1-0", caster->pos(), 1 << 30, caster->teamId(), &slowArrow, request));
  }
  for (; settlements < 10; ++settlements) processDamage(*s, request, 1 << 30, nullptr);
}

// The idle battle of BM_HistoryOverInPlace (10 against 10) with the
// deliveries above in flight at every step: history step time over
// in-place step time, the two stepped in alternating rounds.
void BM_DeliveriesHistoryOverInPlace(benchmark::State& state) {
  const int units = static_cast<int>(state.range(0));
  CorePtr history = warmBattle(units, true);
  CorePtr inPlace = warmBattle(units, false);
  ModeRounds rounds;
  for (auto _ : state) {
    rounds.run(history.get(), inPlace.get(), [](BattleCore* core) {
      keepDeliveriesInFlight(core);
      return stepOnce(core);
    });
  }
  rounds.report(state);
  state.counters["history_allocs_per_step"] =
      benchmark::Counter(static_cast<double>(rounds.historyAllocs) / (ModeRounds::kSteps * state.iterations()));
}
BENCHMARK(BM_DeliveriesHistoryOverInPlace)->Arg(20);

}  // namespace
}  // namespace zelkbattle
