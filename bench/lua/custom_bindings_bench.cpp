// A generated binding of the Lua module custom against a raw lua_CFunction
// doing the same work by hand (goal: at most 1.15 times the raw one), as a
// Lua loop of 10^6 calls: pool:size('k') on the process's node pool. The
// module's receivers are found by the Lua type of their datum (the classes
// of custom derive from the engine's), where the battle module reads a
// class id from its own box.
#include <string>

#include <benchmark/benchmark.h>

#include "app/custom/lua/lua_custom_runtime.h"
#include "app/custom/node_pool.h"
#include "bench/lua/lua_loops.h"
#include "platform/scripthost/binding_registry.h"

namespace {

constexpr int kCalls = 1000000;

// By hand: the datum's pointer, the count, the string, the call, the push.
int rawSize(lua_State* L) {
  auto* pool = static_cast<custom::NodePool*>(scripthost::BindingRegistry::toObject(L, 1));
  if (lua_gettop(L) != 2) return luaL_error(L, "wrong number of arguments");
  if (!lua_isstring(L, 2)) return luaL_error(L, "invalid arguments");
  lua_pushnumber(L, static_cast<lua_Number>(pool->size(lua_tostring(L, 2))));
  return 1;
}

void BM_NodePoolSizeOverRaw(benchmark::State& st) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  register_all_custom(L);
  register_all_custom_manual(L);
  zelkbench::addRawMethod(L, "NodePool", "rawSize", rawSize);
  const std::string n = std::to_string(kCalls);
  zelkbench::loadLoop(L, "raw", "local o = custom.NodePool:getInstance() return function() local t = 0 for i = 1, " +
                                    n + " do t = t + o:rawSize('k') end return t end");
  zelkbench::loadLoop(L, "bound", "local o = custom.NodePool:getInstance() return function() local t = 0 for i = 1, " +
                                      n + " do t = t + o:size('k') end return t end");
  zelkbench::compareLoops(st, L, "raw", "bound", kCalls);
  lua_close(L);
  custom::NodePool::destroyInstance();
}
BENCHMARK(BM_NodePoolSizeOverRaw)->Iterations(5);

}  // namespace
