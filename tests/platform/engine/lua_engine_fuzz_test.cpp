// The module vx as a careless script uses it: seeded sequences of calls of
// every bound method of the objects the script made, on their own receivers,
// on foreign ones and on nil, with arguments of random types, counts and
// values (NaN, infinities, numbers past every integer range, tables of the
// wrong shape, other objects), with the collector and the director's frames
// in between. Every call either answers or raises a Lua error; none may
// crash, read freed memory or run undefined code (the sanitizers watch).
//
// A failing run names its seed: ZELK_FUZZ_SEED=<seed> runs that one alone,
// ZELK_FUZZ_SEEDS=<n> runs n seeds from 1 instead of the default set.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/director.h"
#include "platform/engine/font_atlas.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/lua/lua_engine.h"
#include "platform/engine/texture_cache.h"
#include "platform/scripthost/script_engine.h"
#include "tests/platform/engine/lua_engine_fixture.h"
#include "tests/support/fuzz.h"

namespace {

// Defines `round(seed)`: one hundred calls. The objects live in globals, so
// they stay across rounds and the frames between them.
const char kFuzz[] = R"LUA(
local x = 1
local function rnd(n) x = (x * 16807) % 2147483647 return x % n + 1 end
local function pick(t) return t[rnd(#t)] end
local weird = {0/0, 1/0, -1/0, 1e300, -1e300, 2^31, -2^31 - 1, 2^53, -1, 0, 1, 255.5, 3, "x", "", "a\0b", true,
               false, {}, {x = 0/0, y = 1e300}, {width = 0/0, height = -1e300}, {r = 1e300, g = -1e300, b = 0/0},
               {x = 1e300, y = -1e300, width = 1e300, height = 1e300}, function() end}
-- Methods that reach files, the network, the audio device or the running
-- scene, or that keep a function: what a fuzzed call must not do here.
local skip = {removeFile = 1, removeDirectory = 1, createDirectory = 1, writeStringToFile = 1, openURL = 1,
              endToLua = 1, setStringForKey = 1, flush = 1, setIntegerForKey = 1, setBoolForKey = 1,
              setFloatForKey = 1, setDoubleForKey = 1, deleteValueForKey = 1, popScene = 1, replaceScene = 1,
              runWithScene = 1, pushScene = 1, loadTextureFromUrl = 1, createWithUrl = 1, play2d = 1,
              addSearchPath = 1, createNode = 1, preload = 1, setOpenUrlHandler = 1, walkChildren = 1,
              schedule = 1, scheduleOnce = 1, scheduleUpdate = 1, registerScriptHandler = 1, create = 1,
              addImage = 1, getStringFromFile = 1, fullPathForFilename = 1, isFileExist = 1,
              isDirectoryExist = 1, addSpriteFramesWithFile = 1, retainSpriteFramesFromFile = 1,
              createTimeline = 1, fetchTextures = 1, pause = 1, drawPause = 1}
local makers = {
  function() return vx.Node:create() end,
  function() return vx.Sprite:create("") end,
  function() return vx.Layer:create() end,
  function() return vx.Label:createWithSystemFont("fuzz", "Arial", pick(weird)) end,
  function() return vxui.PageView:create() end,
  function() return vxui.CheckBox:create() end,
  function() return vx.MoveBy:create(pick(weird), pick(weird)) end,
  function() return vx.ScaleTo:create(pick(weird), pick(weird)) end,
  function() return vx.RotateBy:create(pick(weird), pick(weird)) end,
  function() return vx.FadeTo:create(pick(weird), pick(weird)) end,
  function() return vx.DelayTime:create(pick(weird)) end,
  function() return vx.BezierBy:create(pick(weird), {pick(weird), pick(weird), pick(weird)}) end,
  function() return vx.Sequence:create(pick(objs), pick(objs)) end,
  function() return vx.Repeat:create(pick(objs), pick(weird)) end,
}
-- The functions of a value's class and of its bases, in a fixed order.
local function methodsOf(v)
  local names, seen = {}, {}
  local mt = getmetatable(v)
  for _ = 1, 10 do
    if type(mt) ~= "table" then break end
    for k, f in pairs(mt) do
      if type(k) == "string" and type(f) == "function" and k:sub(1, 2) ~= "__" and not seen[k] then
        seen[k] = true
        names[#names + 1] = k
      end
    end
    mt = getmetatable(mt)
  end
  table.sort(names)
  return names
end
function start(seed)
  x = seed
  objs = {vx.Director:getInstance():getRunningScene()}
end
function round()
  for _ = 1, 100 do
    if rnd(5) == 1 then
      local ok, o = pcall(pick(makers))
      if ok and o ~= nil and #objs < 150 then
        objs[#objs + 1] = o
        if rnd(2) == 1 then pcall(objs[1].addChild, objs[1], o) end
      end
    else
      local o = pick(objs)
      local name = pick(methodsOf(o))
      if name ~= nil and not skip[name] then
        local receiver = o
        if rnd(8) == 1 then receiver = pick(objs) elseif rnd(20) == 1 then receiver = nil end
        local n = rnd(4) - 1
        local a = {}
        for i = 1, n do a[i] = rnd(4) == 1 and pick(objs) or pick(weird) end
        local ok, r = pcall(o[name], receiver, unpack(a, 1, n))
        if ok and type(r) == "userdata" and #objs < 150 then objs[#objs + 1] = r end
      end
    end
    if rnd(40) == 1 then collectgarbage() end
    if rnd(60) == 1 then table.remove(objs, rnd(#objs)) end
  end
end
)LUA";

class LuaEngineFuzzTest : public LuaEngineTest {
 protected:
  void SetUp() override {
    LuaEngineTest::SetUp();
    runScene();
  }
};

TEST_F(LuaEngineFuzzTest, SeededCallSequencesAnswerOrRaiseAndNeverFault) {
  ASSERT_TRUE(run(kFuzz));
  for (uint32_t seed : zelktest::fuzzSeeds(24)) {
    // Printed first: a crash under the sanitizers ends the process here.
    std::fprintf(stderr, "fuzz seed %u\n", seed);
    ASSERT_TRUE(run("start(" + std::to_string(seed) + ")")) << seed;
    for (int frame = 0; frame < 20; ++frame) {
      EXPECT_TRUE(run("round()")) << "seed " << seed << ", frame " << frame;
      director->mainLoop(0.016f);
    }
    ASSERT_TRUE(run("objs = nil collectgarbage('collect')")) << seed;
    director->mainLoop(0.0f);
  }
}

}  // namespace
