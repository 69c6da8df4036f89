// The module `battle` as a careless script uses it: seeded sequences of
// calls over the registered classes, on live, released, foreign and
// recycled receivers, with arguments of random types and counts, and
// handlers that re-enter the battle, release it, raise and collect. Every
// call either answers or raises a Lua error; none may crash, read freed
// memory (the sanitizers watch) or hang (the sequences are bounded).
//
// A failing run names its seed: ZELK_FUZZ_SEED=<seed> runs that one alone,
// ZELK_FUZZ_SEEDS=<n> runs n seeds from 1 instead of the default set.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/battle/lua/lua_fixture.h"
#include "tests/support/fuzz.h"

namespace {

// One run: (seed, steps, bytes of a quick battle, configuration folder).
const char kFuzz[] = R"LUA(
local seed, steps, bytes, configDir = ...
local x = seed
local function rnd(n) x = (x * 16807) % 2147483647 return x % n + 1 end
local function pick(t) if #t == 0 then return nil end return t[rnd(#t)] end

local pool, cores, events, states, garbage = {}, {}, {}, {}, {}
local function keep(list, v, cap)
  if v == nil then return end
  list[#list + 1] = v
  if #list > cap then table.remove(list, rnd(#list)) end
end
local function add(v)
  if type(v) == "userdata" or type(v) == "table" then keep(pool, v, 300) end
  return v
end

local weird = {0, -1, 1, 7, 2^31, -2^31, 2^53, 1e300, -1e300, 0/0, 1/0, "x", "", "1", {}, {1, 2}, true, false,
               function() end}
local function anyArg()
  local r = rnd(5)
  if r == 1 then return pick(weird) end
  if r == 2 then return pick(pool) end
  if r == 3 then return rnd(12) - 2 end
  if r == 4 then return pick(events) end
  return nil
end

-- The functions of a value's class and of its bases.
local function methodsOf(v)
  local names, seen = {}, {}
  local mt = getmetatable(v)
  local guard = 0
  while type(mt) == "table" and guard < 8 do
    for k, f in pairs(mt) do
      if type(k) == "string" and type(f) == "function" and k:sub(1, 2) ~= "__" and not seen[k] then
        seen[k] = true
        names[#names + 1] = k
      end
    end
    mt = getmetatable(mt)
    guard = guard + 1
  end
  table.sort(names)  -- pairs order is not the seed's
  return names
end

-- Reads only: the methods that change a battle are the actions below; files
-- are never written.
local function isRead(name)
  return (name:match("^get") or name:match("^is") or name:match("^has") or name:match("^can")) and
         name ~= "getInstance" and name ~= "Instance"
end

local act
local depth = 0
local function handler(...)
  for i = 1, select("#", ...) do add((select(i, ...))) end
  if depth < 3 and rnd(2) == 1 then
    depth = depth + 1
    act()
    depth = depth - 1
  end
  if rnd(6) == 1 then collectgarbage() end
  if rnd(5) == 1 then error("raised in a handler") end
end

-- Subscriptions are never taken back: a few per run keep each step cheap.
local subscriptions = 0
local function subscribe(target, method)
  if target == nil or subscriptions >= 12 then return end
  subscriptions = subscriptions + 1
  add(target)[method](target, handler)
end

local function core() return pick(cores) end
local actions = {
  function()
    if #cores < 3 then keep(cores, add(battle.BattleCreator:createBattleCoreByQuickBattle(bytes, #bytes)), 4) end
  end,
  function() local c = core() if c then local r = add(c:progress(({0, 20, 50, 400, 3000})[rnd(5)]))
    for _, e in ipairs(r:getEvents()) do keep(events, e, 60) end
    keep(states, add(r:getState()), 20) end end,
  function() local c = core() if c then c:release() end end,
  function() local c = core() if c then subscribe(c:getRewindedSignal(), "addRewinded") end end,
  function() local c = core() if c then subscribe(c:getFastForwardSignal(), "addFastForward") end end,
  function() local c = core() if c then subscribe(c:getProcessedSignal(), "addProcessedCmd") end end,
  function() local c = core() if c then subscribe(c:getProcessedSignal(), "addRewinded") end end,
  function() subscribe(battle.NormalSkillFsm:Instance(), "onTransition") end,
  function() subscribe(battle.SubSkillFsm:Instance(), "onTransition") end,
  function() if rnd(4) == 1 then battle.NormalSkillFsm:Destroy() end end,
  function() local c = core() if c then add(c:getEventEmitter()) add(c:getSyncStateSignal()) end end,
  function() local c = core() if c then
    local s = c:lastState() keep(states, add(s), 20)
    local u = add(s:getUnitById(rnd(6)))
    if u then for _, sk in pairs(u:getSkills()) do add(sk) end
      -- a command acknowledged a little in the past: the next progress
      -- rewinds (the script's to release when the battle refuses it)
      local cmd = u:makeSkillCommand(math.max(0, s:currentTime() - 100), u:basicAttackId())
      if not pcall(c.enqueue, c, cmd) then garbage[#garbage + 1] = cmd end end
  end end,
  function() local c = core() if c then c:enqueue(pick(pool)) end end,
  function() local s = add(battle.State:new(0, core())) s:addEntity(pick(pool)) keep(states, s, 20) end,
  function() pick(states):addEntity(pick(pool)) end,
  function() add(battle.ProgressResult:new()):fill(pick(states), {pick(events), add(battle.EmitParam:new("e"))},
                                                  rnd(100), false, 0, false, false) end,
  function() local r = pick(pool) if getmetatable(r) == battle.ProgressResult then
    r:fill(pick(states), {pick(events)}, 0, rnd(2) == 1, 0, false, false) end end,
  function() battle.BattleConfig:getInstance():reload() end,
  function() battle.BattleConfig:getInstance():releaseDatas() end,
  function() if rnd(3) == 1 then battle.BattleConfig:getInstance():destory() end end,
  function() battle.BattleConfig:new():destory() end,
  function() if rnd(3) == 1 then battle.BattleResConfig:getInstance():destroy() end end,
  function() battle.BattleResConfig:getInstance():load(configDir) end,
  function() local store = battle.BattleConfig:getInstance()
    for id, cfg in pairs(store:getSkillConfigs()) do if rnd(8) == 1 then add(cfg) end end end,
  function() collectgarbage() end,
  function() add(battle.EmitParam:new(anyArg(), anyArg())) end,
  -- a read of a random value of the pool, with random arguments
  function()
    local v = pick(pool)
    if v == nil then return end
    local names = methodsOf(v)
    local name = pick(names)
    if name == nil or not isRead(name) then return end
    local receiver = v
    if rnd(6) == 1 then receiver = pick(pool) end  -- a foreign receiver
    local n = rnd(4) - 1
    local a1, a2, a3 = anyArg(), anyArg(), anyArg()
    local r
    if n == 0 then r = v[name](receiver) elseif n == 1 then r = v[name](receiver, a1)
    elseif n == 2 then r = v[name](receiver, a1, a2) else r = v[name](receiver, a1, a2, a3) end
    add(r)
    if type(r) == "table" and getmetatable(r) == nil then for _, e in pairs(r) do add(e) break end end
  end,
}

function act()
  local ok, err = pcall(actions[rnd(#actions)])
  return ok, err
end

local errors = 0
for i = 1, steps do
  local ok = act()
  if not ok then errors = errors + 1 end
end
for _, c in ipairs(cores) do pcall(c.release, c) end
for _, cmd in ipairs(garbage) do pcall(cmd.release, cmd) end
-- The shared machines keep their handlers: the next run starts without them.
battle.NormalSkillFsm:Destroy()
battle.SubSkillFsm:Destroy()
return errors
)LUA";

// Fixture for the seeded runs. One Lua state serves all seeds of a test, so what a seed does to
// the shared stores and machines is still there for the next one; the chunk's own tables start
// empty each time. The battle bytes are read once and handed to every run unchanged.
class ModuleFuzzTest : public LuaModuleTest {
 protected:
  void SetUp() override {
    // The base must open the Lua state before the assertion below can fail: googletest then skips
    // the test body but still calls TearDown, which uses L.
    LuaModuleTest::SetUp();
    bytes_ = readWholeFile(std::string(ZELK_BINARY_DIR) + "/samples/quick_3v3.pb");
    // readWholeFile answers an unreadable file with an empty string, so a sample missing from the
    // build folder has to be caught here. Otherwise the runs would go on with no battle to create,
    // and mostly count Lua errors.
    ASSERT_FALSE(bytes_.empty());
  }
  void TearDown() override {
    // Whatever the run left: battles first, then the store.
    lua_gc(L, LUA_GCCOLLECT, 0);
    // The base closes the state, which finalizes what the collection could not reach, such as
    // values still held by globals. L must not be used after this call, so the collection has to
    // come first.
    LuaModuleTest::TearDown();
  }

  // The number of calls that raised, or -1 with the error in *why.
  int runSeed(uint32_t seed, int steps, std::string* why) {
    // Compiling the chunk again for each seed gives it fresh locals: pool, cores, subscription
    // count and generator state all start over. On success the function is left on the stack,
    // below the arguments pushed next.
    if (luaL_loadstring(L, kFuzz) != 0) {
      *why = lua_tostring(L, -1);
      return -1;
    }
    // The four pushes follow the order in which the chunk unpacks its arguments: seed, steps,
    // bytes, folder. The seed is the generator's starting value. With seed 1 the first draw makes
    // x 16807, and 16807 % 27 + 1 = 14 picks the fourteenth of the 27 actions, which builds a
    // battle.State while there is no core yet. The products stay below 2^53, so they are exact
    // even where Lua numbers are doubles.
    lua_pushinteger(L, seed);
    lua_pushinteger(L, steps);
    // Pushed with its length because the battle is binary: lua_pushstring would stop at the first
    // zero byte, and the script passes #bytes on as the size.
    lua_pushlstring(L, bytes_.data(), bytes_.size());
    // Lua copies the text, so the temporary string may end with this statement. The script needs
    // the folder to load the configuration again after an action has destroyed it.
    lua_pushstring(L, (std::string(ZELK_SOURCE_DIR) + "/samples/config/").c_str());
    // Each action runs under the script's own pcall, so an ordinary refused call does not end up
    // here. A failure means an error outside the actions, for example in the closing Destroy
    // calls. The error value need not be a string, hence the null check before it goes into a
    // std::string.
    if (lua_pcall(L, 4, 1, 0) != 0) {
      *why = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "?";
      // Popping the error keeps the stack level for the next seed, which uses the same state.
      lua_pop(L, 1);
      return -1;
    }
    // Counts top-level steps only: the result of an action started inside a handler is dropped
    // there. The value therefore lies between 0 and steps and cannot be confused with the -1 of a
    // failed run.
    const int errors = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return errors;
  }

  // Contents of the quick battle sample, possibly with zero bytes; filled in SetUp and only read
  // afterwards.
  std::string bytes_;
};

// Raised Lua errors are expected and do not fail the test. It fails when a chunk cannot be
// compiled or stops early, and a crash or sanitizer report ends the whole process.
TEST_F(ModuleFuzzTest, SeededCallSequencesNeverCrashTheProcess) {
  const std::vector<uint32_t> seeds = zelktest::fuzzSeeds(24);
  // The first seed needs the configuration in place before it creates battles. Later seeds start
  // from whatever the previous one left, since actions may release, destroy or reload the stores.
  // A fatal assertion inside run leaves only that helper, so the loop still follows a failed load.
  run("battle.BattleResConfig:getInstance():load('" + std::string(ZELK_SOURCE_DIR) + "/samples/config/')");
  for (uint32_t seed : seeds) {
    // Printed first: a crash under the sanitizers ends the process here.
    std::fprintf(stderr, "fuzz seed %u\n", seed);
    std::string why;
    // 600 bounds the top-level steps, not the actions: a handler may start another action, nested
    // up to three deep, so more than 600 can run.
    const int errors = runSeed(seed, 600, &why);
    // EXPECT rather than ASSERT lets the remaining seeds run after one has failed, and the message
    // names the seed to repeat.
    EXPECT_GE(errors, 0) << "seed " << seed << ": " << why;
  }
  // The store as the other tests expect it.
  run("battle.BattleResConfig:getInstance():load('" + std::string(ZELK_SOURCE_DIR) + "/samples/config/')");
}

}  // namespace
