// A battle played from Lua through the module, from the bytes of a start
// message to its result, against the same battle played natively.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <google/protobuf/text_format.h>

#include "battle/config/battle_config.h"
#include "battle/driver/battle_creator.h"
#include "battle/framework/signal.h"
#include "battle/world/battle_core.h"
#include "platform/scripthost/function_refs.h"
#include "proto/battle2.pb.h"
#include "tests/battle/lua/lua_fixture.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

battle2::S2C_QuickBattle sampleQuickBattle() {
  battle2::S2C_QuickBattle m;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(
      readFile(std::string(ZELK_SOURCE_DIR) + "/samples/battles/quick_3v3.txtpb"), &m));
  return m;
}

// The Lua side of the game: handlers on the driver's signals, a command
// acknowledged in the past (a rewind), progress of 1000 ms per frame (fast
// forwards), the events counted per class.
const char kPlay[] = R"(
  local core = ...
  seen = {rewinds = {}, fastForwards = 0, processed = 0, events = 0, typed = true, names = {}}
  core:getRewindedSignal():addRewinded(function(t) seen.rewinds[#seen.rewinds + 1] = t end)
  core:getFastForwardSignal():addFastForward(function(t) seen.fastForwards = seen.fastForwards + 1 end)
  -- A handler on the wrong signal is skipped, not handed a foreign event.
  core:getProcessedSignal():addRewinded(function(t) seen.wrongKind = true end)
  core:getProcessedSignal():addProcessedCmd(function(t, cmd, result)
    seen.processed = seen.processed + 1
    seen.cmdType = getmetatable(cmd) == battle.Command
  end)
  local talk = battle.Command:create(1, 1, 3, 0, 0, 0, 0, 100, "forward", 0, 0, 0, 0, 0, 0, 0)
  for frame = 1, 10000 do
    if frame == 2 then core:enqueue(talk) end
    local r = core:progress(1000)
    for _, e in ipairs(r:getEvents()) do
      seen.events = seen.events + 1
      local class = battle[({["on-battle-start"] = "EvtOnBattleStartParam", ["unit-talk"] = "EvtUnitTalkParam",
                               ["on-hit"] = "EvtOnHitParam", ["tips"] = "EvtTipsParam"})[e:getName()] or ""]
      if class and getmetatable(e) ~= class then seen.typed = false end
      seen.names[e:getName()] = true
    end
    if r:getFinished() then
      local br = r:getBattleResult()
      return string.format("winner %d reason %d frames %d", br:wonTeamId(), r:getFinishedReason(), br:frameCount())
    end
  end
  return "not finished"
)";

class BattlePlayTest : public LuaModuleTest {
 protected:
  void SetUp() override {
    LuaModuleTest::SetUp();
    run("battle.BattleResConfig:getInstance():load('" + std::string(ZELK_SOURCE_DIR) + "/samples/config/')");
  }
  void TearDown() override {
    run("battle.BattleResConfig:getInstance():destroy()");
    LuaModuleTest::TearDown();
  }

  // Plays the driver on top of the stack with kPlay; returns its summary.
  std::string play() {
    luaL_loadstring(L, kPlay);
    lua_insert(L, -2);
    if (lua_pcall(L, 1, 1, 0) != 0) return std::string("error: ") + lua_tostring(L, -1);
    std::string out = lua_tostring(L, -1);
    lua_pop(L, 1);
    return out;
  }

  // The same battle natively, with the same command at the same point.
  static std::string nativeOutcome(const std::string& quickBytes) {
    zelkbattle::BattleCore* core =
        BattleCreator::createBattleCoreByQuickBattle(quickBytes.data(), static_cast<uint32_t>(quickBytes.size()));
    std::string out = "not finished";
    for (int frame = 1; frame <= 10000; ++frame) {
      if (frame == 2) {
        core->enqueue(zelkbattle::Command::create(1, 1, zelkbattle::Cmd_Talk, 0, zelkbattle::TargetType_None, 0, 0,
                                                  100, "forward", 0, 0, 0, 0, 0, 0, 0));
      }
      zelkbattle::ProgressResult* r = core->progress(1000);
      if (r->getFinished()) {
        out = "winner " + std::to_string(r->getBattleResult().wonTeamId) + " reason " +
              std::to_string(r->getFinishedReason()) + " frames " + std::to_string(r->getBattleResult().frameCount);
        break;
      }
    }
    zelkbattle::BattleCore::release(core);
    return out;
  }
};

TEST_F(BattlePlayTest, QuickBattleBytesPlayToTheNativeOutcomeWithSignalsReachingLua) {
  const std::string bytes = readFile(std::string(ZELK_BINARY_DIR) + "/samples/quick_3v3.pb");
  ASSERT_FALSE(bytes.empty());
  lua_pushlstring(L, bytes.data(), bytes.size());
  lua_setglobal(L, "bytes");
  // A length beyond the string reads only the string.
  run("core = battle.BattleCreator:createBattleCoreByQuickBattle(bytes, #bytes + 4096)");
  EXPECT_EQ(eval("return getmetatable(core) == battle.BattleCore and #core:lastState():getEntities() >= 0"), "true");
  EXPECT_EQ(eval("local n = 0 for id, e in pairs(core:lastState():getEntities()) do"
                 " if getmetatable(e) == battle.Unit then n = n + 1 end end return n"),
            "6");
  lua_getglobal(L, "core");
  const std::string outcome = play();
  EXPECT_EQ(outcome, nativeOutcome(bytes));
  EXPECT_EQ(outcome, "winner 2 reason 1 frames 769");  // the pin of `zelk-battle run` on this battle
  EXPECT_EQ(eval("return table.concat(seen.rewinds, ',')"), "100");
  EXPECT_EQ(eval("return seen.fastForwards > 0 and seen.processed == 1 and seen.cmdType"), "true");
  EXPECT_EQ(eval("return seen.typed and seen.names['unit-talk'] and seen.names['on-battle-start']"), "true");
  EXPECT_EQ(eval("return seen.wrongKind"), "nil");
  EXPECT_EQ(eval("return #core:getProcessedSignal():getScriptHandlers()"), "2");
  run("core:release()");
}

// The units of a State that left the history live on in a newer State's
// copy: a value the script kept from the old State is refused all the same,
// while the newest State's unit answers.
TEST_F(BattlePlayTest, AUnitKeptFromAStateThatLeftTheHistoryIsGone) {
  battle2::S2C_Start start;
  *start.mutable_desc() = sampleQuickBattle().desc();
  const std::string bytes = start.SerializeAsString();
  lua_pushlstring(L, bytes.data(), bytes.size());
  lua_setglobal(L, "bytes");
  run("core = battle.BattleCreator:createBattleCore(bytes, #bytes) core:createUnitsByDesc(core:lastState())");
  run("for i = 1, 4 do core:progress(50) end first = core:lastState() kept = first:getUnitById(1)");
  run("skill = kept:getSkills()[next(kept:getSkills())]");
  EXPECT_EQ(eval("return kept:getId()"), "1");
  // Past the rollback window: the State of `kept` is released.
  run("for i = 1, 240 do core:progress(50) end");
  EXPECT_EQ(eval("return first:currentTime()"), "error: battle.State object was released and cannot be used any more");
  EXPECT_EQ(eval("return kept:getId()"),
            "error: battle.Unit object is gone: the battle recycled it after this value was handed out");
  EXPECT_EQ(eval("return skill:uid()"),
            "error: battle.Skill object is gone: the battle recycled it after this value was handed out");
  EXPECT_EQ(eval("return core:lastState():getUnitById(1):getId()"), "1");
  run("core:release()");
}

TEST_F(BattlePlayTest, StartMessageBytesCreateTheBattleWhoseUnitsTheScriptAdds) {
  battle2::S2C_Start start;
  *start.mutable_desc() = sampleQuickBattle().desc();
  const std::string bytes = start.SerializeAsString();
  lua_pushlstring(L, bytes.data(), bytes.size());
  lua_setglobal(L, "bytes");
  run("core = battle.BattleCreator:createBattleCore(bytes, #bytes)");
  EXPECT_EQ(eval("return core:lastState():getEntityCount()"), "0");
  EXPECT_EQ(eval("return #core:createUnitsByDesc(core:lastState())"), "6");
  run("first = core:lastState() unit = first:getUnitById(1)");
  lua_getglobal(L, "core");
  EXPECT_EQ(play(), "winner 2 reason 1 frames 769");
  run("last = core:lastState()");
  run("core:release()");
  // The driver's States went with it: values kept by the script are refused.
  EXPECT_EQ(eval("return last:currentTime()"), "error: battle.State object was released and cannot be used any more");
  EXPECT_EQ(eval("return first:currentTime()"), "error: battle.State object was released and cannot be used any more");
  EXPECT_EQ(eval("return battle.Entity.getId ~= nil and battle.State:new(0, nil):addEntity(unit)"),
            "error: battle.Unit object is gone: the battle recycled it after this value was handed out");
}

// The State's wave, lion and KOF books and its unit queries, called by name
// from Lua on a freshly created 3v3 battle (six living units, no waves).
TEST_F(BattlePlayTest, StateBooksAndUnitQueriesAnswerFromLua) {
  const std::string bytes = readFile(std::string(ZELK_BINARY_DIR) + "/samples/quick_3v3.pb");
  ASSERT_FALSE(bytes.empty());
  lua_pushlstring(L, bytes.data(), bytes.size());
  lua_setglobal(L, "bytes");
  run("core = battle.BattleCreator:createBattleCoreByQuickBattle(bytes, #bytes) s = core:lastState()");
  const struct {
    const char* expr;
    const char* value;
  } cases[] = {
      {"s:getRefreshNpcTimes(3)", "0"},
      {"s:addRefreshNpcTimes(3):addRefreshNpcTimes(3):getRefreshNpcTimes(3)", "2"},
      {"s:getRefreshNpcTimes(4)", "0"},
      {"s:setLastRefreshNpcTime(2, 750):getLastRefreshNpcTime(2)", "750"},
      {"s:setLastRefreshBattleTime(1, 40):getLastRefreshBattleTime(1)", "40"},
      {"s:getLastRefreshBattleTime(2)", "0"},
      {"s:getCurrentRefreshBattleIndex()", "0"},
      {"s:hasWaitRefreshNpcs()", "false"},
      {"s:checkRefreshNpcCondition(0, '3')", "true"},
      {"s:checkRefreshNpcCondition(0, '1')", "false"},  // the enemies of team 1 are alive
      {"s:bossCalled()", "false"},
      {"#s:getKillList()", "0"},
      {"s:addMonCallCount(7):bossCalled()", "false"},
      {"s:getKofRoundLeftTime()", "0"},
      {"s:getKofRoundStartDelay()", "0"},
      {"s:getKofIndexByTeam(1)", "0"},
      {"s:isKofLeftOneTeamAlive()", "true"},  // no unit is a player: no second team
      {"s:hasSummons(1)", "false"},
      {"s:GetPalSummonNum(1)", "0"},
      {"#s:filterUnitsByArea(-1000000, 1000000)", "6"},
      {"#s:filterUnitsByArea(1000000, -1000000)", "6"},
      {"#s:filterUnitsByArea(900000, 1000000)", "0"},
      {"s:isEligibleTarget(nil, 1, 4, 1, 2, 0, 0, 0)", "false"},  // no skill configuration
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eval(std::string("return ") + c.expr), c.value) << c.expr;
  }
  run("core:release()");
}

TEST_F(BattlePlayTest, DestroyedConfigurationReloadsThroughTheCurrentLoader) {
  const std::string dir = std::string(ZELK_SOURCE_DIR) + "/samples/config/";
  const std::string checksum = zelkbattle::BattleConfig::getInstance()->getChecksum();
  ASSERT_FALSE(checksum.empty());
  run("local r = battle.BattleResConfig:getInstance() r:destroy()");
  EXPECT_TRUE(zelkbattle::BattleConfig::getInstance()->getChecksum().empty());
  run("battle.ClientFileLoader:getInstance():destory()");  // the store must not keep a dead reader
  run("battle.BattleResConfig:getInstance():load('" + dir + "')");
  EXPECT_EQ(zelkbattle::BattleConfig::getInstance()->getChecksum(), checksum);
  EXPECT_EQ(eval("local r = battle.BattleResConfig:getInstance() r:destroy() return pcall(r.load, r, 'x')"), "false");
  run("battle.BattleResConfig:getInstance():load('" + dir + "')");
}

// A script tells a good load from a wrong path: false and the reason,
// naming the file, where a good load gives the object back.
TEST_F(BattlePlayTest, ALoadThatFailsAnswersFalseAndTheReason) {
  const std::string samples = std::string(ZELK_SOURCE_DIR) + "/samples/config/";
  struct Case {
    std::string dir, answer;
  };
  const std::vector<Case> cases = {
      {samples, "true nil"},
      {"/nonexistent-zelk-dir/", "false /nonexistent-zelk-dir/config.json: cannot be read, or is empty"},
      {samples + "broken/no_checksum/", "false " + samples + "broken/no_checksum/config.json: no \"checksum\" string at the top level"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval("local r = battle.BattleResConfig:getInstance() local a, why = r:load('" + c.dir +
                   "') return tostring(a == r or a) .. ' ' .. tostring(why)"),
              c.answer);
  }
  EXPECT_EQ(eval("return battle.BattleResConfig:getInstance():load({})"),
            "error: invalid arguments in function 'lua_battle_BattleResConfig_load'");
  run("battle.BattleResConfig:getInstance():load('" + samples + "')");
}

// The sample battle view: every frame it reads each unit's hit points,
// position, casting skill and buff icons. Reading changes nothing: the
// battle ends as it does natively.
TEST_F(BattlePlayTest, ABattleViewReadingEveryFrameEndsTheBattleAsWithoutOne) {
  setenv("ZELK_SAMPLE_BATTLE", (std::string(ZELK_BINARY_DIR) + "/samples/quick_3v3.pb").c_str(), 1);
  setenv("ZELK_SAMPLE_CONFIG", (std::string(ZELK_SOURCE_DIR) + "/samples/config/").c_str(), 1);
  setenv("ZELK_SAMPLE_FRAME_MS", "50", 1);
  const std::string script = std::string(ZELK_SOURCE_DIR) + "/samples/lua/battle_view.lua";
  ASSERT_EQ(luaL_dofile(L, script.c_str()), 0) << lua_tostring(L, -1);
  EXPECT_EQ(eval("return battleView.resultLine:match('finished: .*')"),
            "finished: team 2 won by end condition; 769 frames (38.45 s of battle), 0 rewinds");
  // It saw the fight: units drawn every frame, skills being cast, buffs on units, hit points falling.
  EXPECT_EQ(eval("return battleView.frames > 700 and battleView.unitsDrawn > 6 * 300"), "true");
  EXPECT_EQ(eval("return battleView.casting.attack"), "true");
  EXPECT_EQ(eval("return next(battleView.icons) ~= nil"), "true");
  EXPECT_EQ(eval("local hurt = 0 for _, hp in pairs(battleView.lowest) do if hp < 1000 then hurt = hurt + 1 end end"
                 " return hurt >= 3"),
            "true");
}

// A function subscribed to a battle's signal, or to a signal or machine of
// the script, goes when that owner ends: it and all it captured (in the
// game, the battle screen) must not stay in the registry for the rest of
// the session. Each case subscribes `fn` and ends the owner; the functions
// are watched through a weak table. A session plays battle after battle:
// the Lua heap after 40 more of them is where it was.
TEST_F(BattlePlayTest, AnEndedSignalOrMachineLetsItsScriptFunctionsGo) {
  const std::string bytes = readFile(std::string(ZELK_BINARY_DIR) + "/samples/quick_3v3.pb");
  ASSERT_FALSE(bytes.empty());
  lua_pushlstring(L, bytes.data(), bytes.size());
  lua_setglobal(L, "bytes");
  run(R"(
    watched = setmetatable({}, {__mode = "k"})
    function subscriber(i)
      local screen = {name = "battle screen " .. i, pad = string.rep("x", 2048) .. i}
      local fn = function() return screen end
      watched[fn] = true
      return fn
    end
    function left()
      collectgarbage("collect")
      collectgarbage("collect")  -- a box's finalizer runs in one cycle, its memory goes in the next
      local n = 0
      for _ in pairs(watched) do n = n + 1 end
      return n
    end
    function playOne(i)
      local core = battle.BattleCreator:createBattleCoreByQuickBattle(bytes, #bytes)
      core:getRewindedSignal():addRewinded(subscriber(i))
      core:getProcessedSignal():addProcessedCmd(subscriber(i))
      core:getFastForwardSignal():addFastForward(subscriber(i))
      for _ = 1, 20 do core:progress(50) end
      core:release()
    end)");
  const struct {
    const char* owner;
    const char* subscribeAndEnd;
  } cases[] = {
      {"a released battle's signals", "playOne(1)"},
      {"a released signal of the script", "local s = battle.Signal:new() s:addRewinded(subscriber(1)) s:release()"},
      {"a collected signal of the script", "battle.Signal:new():addRewinded(subscriber(1))"},
      {"a collected machine of the script", "battle.BehavioralFsm:new(0):onTransition(subscriber(1))"},
  };
  for (const auto& c : cases) {
    run("watched = setmetatable({}, {__mode = 'k'})");
    run(c.subscribeAndEnd);
    EXPECT_EQ(eval("return left()"), "0") << c.owner;
  }
  // The owner that lives keeps its function.
  run("keep = battle.Signal:new() keep:addRewinded(subscriber(1))");
  EXPECT_EQ(eval("return left()"), "1");
  run("keep = nil");

  run("for i = 1, 5 do playOne(i) end");
  const double before = std::stod(eval("left() return collectgarbage('count')"));
  run("for i = 6, 45 do playOne(i) end");
  const double after = std::stod(eval("left() return collectgarbage('count')"));
  EXPECT_LT(after - before, 16.0) << "KB of Lua heap after 40 more battles";  // each battle's screen holds 2 KB
}

// A Signal of the battle can outlive the Lua state its script subscribed
// from (a battle never released before the state closed). The next state
// numbers its own functions from 1 again: the old handler must neither call
// the new state's function of its number nor release it.
TEST(BattleHandlerHostTest, AHandlerThatOutlivesItsLuaStateLeavesTheNextStateAlone) {
  auto* signal = new zelkbattle::Signal;
  lua_State* first = newBattleState();
  zelklua::pushBattleObject(first, signal, zelklua::C_Signal);
  lua_setglobal(first, "signal");
  ASSERT_EQ(luaL_dostring(first, "signal:addRewinded(function() end)"), 0) << lua_tostring(first, -1);
  ASSERT_EQ(signal->getScriptHandlers(), (std::vector<int32_t>{1}));
  lua_close(first);

  lua_State* next = newBattleState();
  ASSERT_EQ(luaL_dostring(next, "called = false return function() called = true end"), 0);
  const int ref = scripthost::FunctionRefs::ref(next, -1);
  ASSERT_EQ(ref, 1);  // the number the old handler holds
  signal->dispatch(zelkbattle::EvtRewindedParam(100));
  lua_getglobal(next, "called");
  EXPECT_FALSE(lua_toboolean(next, -1));
  zelkbattle::Signal::release(signal);
  EXPECT_TRUE(scripthost::FunctionRefs::contains(next, ref));
  lua_close(next);
}

TEST_F(BattlePlayTest, BytesThatDoNotParseGiveNil) {
  EXPECT_EQ(eval("return battle.BattleCreator:createBattleCoreByQuickBattle('\\255\\255\\255', 3)"), "nil");
  EXPECT_EQ(eval("return battle.BattleCreator:createBattleCore('x', 'y')"),
            "error: invalid arguments in function 'lua_battle_BattleCreator_createBattleCore'");
  // Embedded zero bytes reach the parser: an empty description parses.
  EXPECT_EQ(eval("local c = battle.BattleCreator:createBattleCoreByDesc('', 0) local ok = c ~= nil c:release() return ok"),
            "true");
}

}  // namespace
