// The unit bindings of the Lua module battle against raw lua_CFunctions that
// do the same work by hand (goal: a bound method at most 1.15 times the raw
// one), each run as a Lua loop of 10^6 calls:
//   - unit:hp() and unit:setHp(1) (an optional argument, the self result);
//   - failing calls under pcall (a refused argument: the binding formats the
//     invalid-arguments text, the raw function raises a fixed one);
//   - state:getEntities() over 50 units (each entry typed by its run-time
//     class, against a raw table of the same boxes under one class), per
//     call of 50 entries.
// Both functions of a pair sit in the same class table and are called as
// obj:method(), and both loops run alternately in one benchmark, so the
// ratio is the binding's own cost.
#include <chrono>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "battle/lua/lua_battle_runtime.h"
#include "battle/world/obj_factory.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "bench/lua/lua_loops.h"

namespace {

constexpr int kCalls = 1000000;
constexpr int kTableCalls = 20000;
constexpr int kEntities = 50;

zelkbattle::Unit* rawUnit(lua_State* L) { return *static_cast<zelkbattle::Unit**>(lua_touserdata(L, 1)); }

// By hand: the datum's pointer, the count, the call, the push.
int rawHp(lua_State* L) {
  zelkbattle::Unit* u = rawUnit(L);
  if (lua_gettop(L) != 1) return luaL_error(L, "wrong number of arguments");
  lua_pushnumber(L, u->hp());
  return 1;
}
int rawSetHp(lua_State* L) {
  zelkbattle::Unit* u = rawUnit(L);
  int n = lua_gettop(L);
  if (n < 2 || n > 3) return luaL_error(L, "wrong number of arguments");
  if (!lua_isnumber(L, 2)) return luaL_error(L, "invalid arguments");
  u->setHp(static_cast<int>(lua_tonumber(L, 2)), n == 3 ? lua_toboolean(L, 3) != 0 : true);
  lua_settop(L, 1);
  return 1;
}
// The entity map as one table of the same boxes, without typing each entry.
int rawEntities(lua_State* L) {
  auto* s = *static_cast<zelkbattle::State**>(lua_touserdata(L, 1));
  const auto& m = s->getEntities();
  lua_createtable(L, 0, static_cast<int>(m.size()));
  for (const auto& [id, e] : m) {
    zelklua::pushBattleObject(L, static_cast<zelkbattle::Unit*>(e), zelklua::C_Unit);
    lua_rawseti(L, -2, id);
  }
  return 1;
}

struct Fixture {
  Fixture() : state(0, nullptr) {
    L = luaL_newstate();
    luaL_openlibs(L);
    register_all_battle(L);
    register_all_battle_manual(L);
    zelkbench::addRawMethod(L, "battle.Unit", "rawHp", rawHp);
    zelkbench::addRawMethod(L, "battle.Unit", "rawSetHp", rawSetHp);
    zelkbench::addRawMethod(L, "battle.State", "rawEntities", rawEntities);
    zelkbattle::CObjFactory* f = zelkbattle::CObjFactory::Instance();
    unit = f->CreateUnit(nullptr, 1);
    unit->props()->set_hpmax(1000);
    zelklua::pushBattleObject(L, unit, zelklua::C_Unit);
    lua_setglobal(L, "u");
    for (int i = 0; i < kEntities; ++i) state.addEntity(f->CreateUnit(&state, 1 + i % 2));
    zelklua::pushBattleObject(L, &state, zelklua::C_State);
    lua_setglobal(L, "s");
    const std::string n = std::to_string(kCalls);
    const std::string t = std::to_string(kTableCalls);
    loop("rawHp", "local o = u return function() local t = 0 for i = 1, " + n + " do t = t + o:rawHp() end return t end");
    loop("hp", "local o = u return function() local t = 0 for i = 1, " + n + " do t = t + o:hp() end return t end");
    loop("rawSetHp", "local o = u return function() for i = 1, " + n + " do o:rawSetHp(1) end end");
    loop("setHp", "local o = u return function() for i = 1, " + n + " do o:setHp(1) end end");
    loop("rawFail", "local o, p = u, pcall return function() for i = 1, " + n + " do p(o.rawSetHp, o, 'x') end end");
    loop("fail", "local o, p = u, pcall return function() for i = 1, " + n + " do p(o.setHp, o, 'x') end end");
    loop("rawEntities", "local o = s return function() for i = 1, " + t + " do o:rawEntities() end end");
    loop("entities", "local o = s return function() for i = 1, " + t + " do o:getEntities() end end");
  }
  ~Fixture() {
    lua_close(L);
    zelkbattle::CObjFactory::Instance()->ReleaseUnit(unit);
  }
  void loop(const char* name, const std::string& code) { zelkbench::loadLoop(L, name, code); }

  zelkbattle::State state;
  zelkbattle::Unit* unit;
  lua_State* L;
};

// Times the raw loop and the bound loop alternately; reports ns per call of each and their ratio.
void compare(benchmark::State& st, const char* raw, const char* bound, int calls) {
  Fixture f;
  zelkbench::compareLoops(st, f.L, raw, bound, calls);
}

void BM_UnitHpOverRaw(benchmark::State& st) { compare(st, "rawHp", "hp", kCalls); }
void BM_UnitSetHpOverRaw(benchmark::State& st) { compare(st, "rawSetHp", "setHp", kCalls); }
void BM_FailingCallUnderPcallOverRaw(benchmark::State& st) { compare(st, "rawFail", "fail", kCalls); }
void BM_GetEntities50OverRaw(benchmark::State& st) { compare(st, "rawEntities", "entities", kTableCalls); }
BENCHMARK(BM_UnitHpOverRaw)->Iterations(5);
BENCHMARK(BM_UnitSetHpOverRaw)->Iterations(5);
BENCHMARK(BM_FailingCallUnderPcallOverRaw)->Iterations(3);
BENCHMARK(BM_GetEntities50OverRaw)->Iterations(5);

}  // namespace
