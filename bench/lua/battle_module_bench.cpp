// The Lua module battle: a generated getter against a raw lua_CFunction doing
// the same work by hand (goal: at most 1.15), pushing a battle object, and
// ProgressResult:getEvents with 100 events.
//
// The generated getter checks what the raw one does not: the receiver's
// class against the method's class and its bases, and whether the object is
// still alive (released box, recycled pool block). Both sit in the class
// table of battle.State and are called as obj:method(), so the ratio is
// the binding's own cost.
#include <chrono>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "battle/framework/progress_result.h"
#include "battle/lua/lua_battle_runtime.h"
#include "battle/world/state.h"
#include "bench/lua/lua_loops.h"

namespace {

constexpr int kCalls = 10000;

// By hand: the pointer of the datum, the count, the push.
int rawCurrentTime(lua_State* L) {
  auto* s = *static_cast<zelkbattle::State**>(lua_touserdata(L, 1));
  if (lua_gettop(L) != 1) return luaL_error(L, "wrong number of arguments");
  lua_pushnumber(L, s->currentTime());
  return 1;
}

struct Fixture {
  Fixture() : state(0, nullptr) {
    L = luaL_newstate();
    luaL_openlibs(L);
    register_all_battle(L);
    register_all_battle_manual(L);
    zelkbench::addRawMethod(L, "battle.State", "rawCurrentTime", rawCurrentTime);
    zelklua::pushBattleObject(L, &state, zelklua::C_State);
    lua_setglobal(L, "s");
    for (int i = 0; i < 100; ++i) {
      result.events.push_back(new zelkbattle::EvtOnHitParam(1, zelkbattle::HitParam(), "", 10001, i, false, false, 0));
    }
    zelklua::pushBattleObject(L, &result, zelklua::C_ProgressResult);
    lua_setglobal(L, "r");
    std::string n = std::to_string(kCalls);
    load("raw", "local o = s return function() local t = 0 for i = 1, " + n + " do t = t + o:rawCurrentTime() end return t end");
    load("generated", "local o = s return function() local t = 0 for i = 1, " + n + " do t = t + o:currentTime() end return t end");
    load("events", "local o = r return function() return #o:getEvents() end");
  }
  ~Fixture() { lua_close(L); }
  void load(const char* name, const std::string& code) { zelkbench::loadLoop(L, name, code); }
  void runLoop(const char* name) { zelkbench::runLoop(L, name); }

  zelkbattle::State state;
  zelkbattle::ProgressResult result;
  lua_State* L;
};

void BM_GeneratedGetterOverRaw(benchmark::State& st) {
  Fixture f;
  zelkbench::compareLoops(st, f.L, "raw", "generated", kCalls, "raw_ns", "generated_ns");
}
BENCHMARK(BM_GeneratedGetterOverRaw)->MinTime(1.0);

// The same object again (the cached datum), as a getter of a borrowed object does.
void BM_PushObjectCached(benchmark::State& st) {
  Fixture f;
  for (auto _ : st) {
    zelklua::pushBattleObject(f.L, &f.state, zelklua::C_State);
    lua_pop(f.L, 1);
  }
}
BENCHMARK(BM_PushObjectCached);

// A polymorphic object under its run-time class (event records, entities).
void BM_PushObjectByType(benchmark::State& st) {
  Fixture f;
  zelkbattle::EmitParam* e = f.result.events.front();
  for (auto _ : st) {
    zelklua::pushBattleObjectByType(f.L, e, zelklua::C_EmitParam);
    lua_pop(f.L, 1);
  }
}
BENCHMARK(BM_PushObjectByType);

// ProgressResult:getEvents() of 100 on-hit events, called from Lua.
void BM_GetEvents100(benchmark::State& st) {
  Fixture f;
  for (auto _ : st) f.runLoop("events");
  st.counters["ns_per_event"] = benchmark::Counter(static_cast<double>(st.iterations()) * 100,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GetEvents100);

}  // namespace
