// Internal to the Lua benchmarks: timed loops written in Lua, and the
// interleaved timing of a raw loop against a bound one (so drift hits both
// alike) that each ratio benchmark reports.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>
#include <lua.hpp>

namespace zelkbench {

// code returns the loop function; it is kept as the global name.
inline void loadLoop(lua_State* L, const char* name, const std::string& code) {
  if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) std::abort();
  lua_setglobal(L, name);
}
// Runs the loop kept as name, dropping its results. The loops cannot fail;
// if one does, stop.
inline void runLoop(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  if (lua_pcall(L, 0, 0, 0) != 0) std::abort();
}

// A method written by hand on the registered Lua type `type`: the raw
// baseline beside the bound methods of the same objects. [-0, +0]
inline void addRawMethod(lua_State* L, const char* type, const char* name, lua_CFunction fn) {
  lua_getfield(L, LUA_REGISTRYINDEX, type);
  lua_pushcfunction(L, fn);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

// Times the loops raw and bound alternately; reports ns per call of each
// (rawKey, boundKey) and "ratio", bound over raw. calls: calls per loop run.
inline void compareLoops(benchmark::State& st, lua_State* L, const char* raw, const char* bound, int calls,
                         const char* rawKey = "raw_ns", const char* boundKey = "bound_ns") {
  using Clock = std::chrono::steady_clock;
  Clock::duration r{}, b{};
  for (auto _ : st) {
    auto t0 = Clock::now();
    runLoop(L, raw);
    auto t1 = Clock::now();
    runLoop(L, bound);
    auto t2 = Clock::now();
    r += t1 - t0;
    b += t2 - t1;
  }
  const double n = static_cast<double>(st.iterations()) * calls;
  st.counters[rawKey] = std::chrono::duration<double, std::nano>(r).count() / n;
  st.counters[boundKey] = std::chrono::duration<double, std::nano>(b).count() / n;
  st.counters["ratio"] = static_cast<double>(b.count()) / static_cast<double>(r.count());
}

}  // namespace zelkbench
