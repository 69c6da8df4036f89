// Lua-to-native call overhead of a method bound through the script host
// (ScriptError wrapper, count check, conversions) against a raw
// lua_CFunction doing the same work by hand. Both sit in the same class
// table and are called as obj:method(i), so the ratio isolates what the
// binding layer adds. BM_RawCFunctionAsLocal shows the method lookup itself
// (the raw function called through a local), BM_BoundMethodTwoBasesUp the
// cost of a method found two base classes up.
//
// Each benchmark runs a Lua loop of kCalls calls; "ns_per_call" is the time
// of one call including the loop. BM_BoundOverRaw times both loops
// alternately in one run and reports their ratio (target: at most 1.15);
// BM_TypedBoundOverRaw does the same for the signature-generated binding.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/lua/lua_loops.h"
#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/lua_stack.h"
#include "platform/scripthost/script_error.h"
#include "platform/scripthost/typed_binding.h"
#include "platform/scripthost/value_conversion.h"

namespace {

constexpr int kCalls = 10000;

struct Counter {
  int64_t total = 0;
  void add(int32_t v) { total += v; }
};

// The same work by hand: receiver, count, conversion, call, self result.
int rawAdd(lua_State* L) {
  auto* counter = static_cast<Counter*>(scripthost::BindingRegistry::toObject(L, 1));
  if (lua_gettop(L) - 1 != 1) return luaL_error(L, "wrong number of arguments");
  if (!lua_isnumber(L, 2)) return luaL_error(L, "invalid arguments");
  counter->add(scripthost::saturateToInt32(lua_tonumber(L, 2)));
  lua_settop(L, 1);
  return 1;
}

int boundAdd(lua_State* L, scripthost::ScriptError& err) {
  auto* counter = static_cast<Counter*>(scripthost::BindingRegistry::toObject(L, 1));
  if (!scripthost::checkArgCount(L, err, "b.Counter:add", 1)) return 0;
  int32_t v;
  if (!scripthost::readInt(L, 2, &v)) {
    scripthost::setInvalidArguments(err, "lua_b_Counter_add");
    return 0;
  }
  counter->add(v);
  lua_settop(L, 1);
  return 1;
}

// A typed object argument, as most battle bindings take one.
int boundAddFrom(lua_State* L, scripthost::ScriptError& err) {
  auto* counter = static_cast<Counter*>(scripthost::BindingRegistry::toObject(L, 1));
  if (!scripthost::checkArgCount(L, err, "b.Counter:addFrom", 1)) return 0;
  Counter* other;
  if (!scripthost::BindingRegistry::readObject(L, 2, "b.Counter", &other)) {
    scripthost::setInvalidArguments(err, "lua_b_Counter_addFrom");
    return 0;
  }
  counter->add(other != nullptr ? 1 : 0);
  lua_settop(L, 1);
  return 1;
}

const luaL_Reg kMethods[] = {
    {"rawAdd", rawAdd},  // hand-written, in the same class table: same dispatch
    {"add", scripthost::bind<boundAdd>},
    {"addFrom", scripthost::bind<boundAddFrom>},
    {nullptr, nullptr},
};

// The same method written by the compiler from its signature.
const scripthost::MethodSpec kTypedMethods[] = {
    {"typedAdd", scripthost::method<&Counter::add>, "b.Counter:typedAdd", "lua_b_Counter_typedAdd"},
    {nullptr, nullptr, nullptr, nullptr},
};

const scripthost::ClassSpec kClasses[] = {
    {"Counter", "b.Counter", nullptr, nullptr, kMethods, &typeid(Counter)},
    {"Middle", "b.Middle", "b.Counter", nullptr, nullptr, nullptr},
    {"Leaf", "b.Leaf", "b.Middle", nullptr, nullptr, nullptr},
};

struct Fixture {
  Fixture() {
    L = stack.state();
    scripthost::BindingRegistry::beginModule(L, nullptr);
    scripthost::BindingRegistry::module(L, "b");
    scripthost::BindingRegistry::beginModule(L, "b");
    scripthost::BindingRegistry::registerClasses(L, kClasses, std::size(kClasses));
    scripthost::BindingRegistry::beginClass(L, "b.Counter");
    scripthost::registerMethods(L, kTypedMethods);
    scripthost::BindingRegistry::endClass(L);
    scripthost::BindingRegistry::endModule(L);
    scripthost::BindingRegistry::endModule(L);
    scripthost::BindingRegistry::pushObject(L, &counter, "b.Counter");
    lua_setglobal(L, "counter");
    scripthost::BindingRegistry::pushObject(L, &leaf, "b.Leaf");
    lua_setglobal(L, "leaf");
    lua_pushcfunction(L, rawAdd);
    lua_setglobal(L, "rawAdd");
    std::string n = std::to_string(kCalls);
    load("rawLocal", "local f, o = rawAdd, counter return function() for i = 1, " + n + " do f(o, i) end end");
    load("raw", "local o = counter return function() for i = 1, " + n + " do o:rawAdd(i) end end");
    load("bound", "local o = counter return function() for i = 1, " + n + " do o:add(i) end end");
    load("typedBound", "local o = counter return function() for i = 1, " + n + " do o:typedAdd(i) end end");
    load("inherited", "local o = leaf return function() for i = 1, " + n + " do o:add(i) end end");
    load("typed", "local o = counter return function() for i = 1, " + n + " do o:addFrom(o) end end");
  }
  void load(const char* name, const std::string& code) { zelkbench::loadLoop(L, name, code); }
  void runLoop(const char* name) { zelkbench::runLoop(L, name); }

  scripthost::LuaStack stack;
  lua_State* L;
  Counter counter;
  Counter leaf;
};

void runVariant(benchmark::State& state, const char* name) {
  Fixture f;
  for (auto _ : state) f.runLoop(name);
  benchmark::DoNotOptimize(f.counter.total);
  state.SetItemsProcessed(state.iterations() * kCalls);
  state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCalls,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RawCFunctionAsLocal(benchmark::State& state) { runVariant(state, "rawLocal"); }
void BM_RawCFunction(benchmark::State& state) { runVariant(state, "raw"); }
void BM_BoundMethod(benchmark::State& state) { runVariant(state, "bound"); }
void BM_TypedBoundMethod(benchmark::State& state) { runVariant(state, "typedBound"); }
void BM_BoundMethodTwoBasesUp(benchmark::State& state) { runVariant(state, "inherited"); }
void BM_BoundMethodTypedArgument(benchmark::State& state) { runVariant(state, "typed"); }

// Both loops in one run, interleaved, so drift hits them alike.
void boundOverRaw(benchmark::State& state, const char* boundLoop) {
  Fixture f;
  zelkbench::compareLoops(state, f.L, "raw", boundLoop, kCalls);
  benchmark::DoNotOptimize(f.counter.total);
}

void BM_BoundOverRaw(benchmark::State& state) { boundOverRaw(state, "bound"); }
void BM_TypedBoundOverRaw(benchmark::State& state) { boundOverRaw(state, "typedBound"); }

BENCHMARK(BM_RawCFunctionAsLocal);
BENCHMARK(BM_RawCFunction);
BENCHMARK(BM_BoundMethod);
BENCHMARK(BM_TypedBoundMethod);
BENCHMARK(BM_BoundMethodTwoBasesUp);
BENCHMARK(BM_BoundMethodTypedArgument);
BENCHMARK(BM_BoundOverRaw)->MinTime(1.0);
BENCHMARK(BM_TypedBoundOverRaw)->MinTime(1.0);

}  // namespace
