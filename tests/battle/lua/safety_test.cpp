// What a wrong script meets instead of a crash: calls from inside the
// battle's own handlers, the configuration store changed under a live
// battle, objects given to two owners, and values kept past the life of
// what they name. Each case ends in a Lua error that names the class, the
// method and why, and the battle plays on.
#include <gtest/gtest.h>

#include <string>

#include "battle/config/battle_config.h"
#include "battle/support/logger.h"
#include "tests/battle/lua/lua_fixture.h"

namespace {

// Runs short Lua chunks against a quick battle and compares the value or error text that comes
// back with the expected string. The fixture loads the configuration, then leaves the globals
// bytes, core and u in the Lua state, and later chunks build on them. The configuration store, the
// skill machines and the logger are shared beyond one battle, so what a test changes there has to
// be put back. A battle must be released before the store it reads is loaded again or destroyed.
struct Case {
  const char* code;      // an expression
  const char* expected;  // its value, or the tail of its error text
};

class SafetyTest : public LuaModuleTest {
 protected:
  void SetUp() override {
    LuaModuleTest::SetUp();
    run("battle.BattleResConfig:getInstance():load('" + configDir() + "')");
    // The sample comes from the build tree, while configDir points into the source tree. It is
    // pushed with its length because protobuf bytes may hold zeros, which would cut a C string
    // short.
    const std::string bytes = readWholeFile(std::string(ZELK_BINARY_DIR) + "/samples/quick_3v3.pb");
    ASSERT_FALSE(bytes.empty());
    lua_pushlstring(L, bytes.data(), bytes.size());
    lua_setglobal(L, "bytes");
    // insideHandler keeps only the first outcome: once seen is set, later firings skip inner. The
    // pcall around inner turns a refusal into a string rather than letting it unwind through the
    // battle. At most 50 triggers are tried, and both "no error" and "handler never ran" fail a
    // test that looks for a refusal text.
    run(R"(
      core = battle.BattleCreator:createBattleCoreByQuickBattle(bytes, #bytes)
      u = core:lastState():getUnitById(1)
      -- Runs `inner` inside the first handler that `subscribe` installs and
      -- `trigger` fires; gives what it raised (or "no error").
      function insideHandler(subscribe, trigger, inner)
        local seen
        subscribe(function() if seen == nil then local ok, e = pcall(inner) seen = ok and "no error" or e end end)
        for i = 1, 50 do if seen ~= nil then break end trigger() end
        return seen or "handler never ran"
      end
      -- A command acknowledged 100 ms in the past: the next progress rewinds.
      function rewind()
        local t = math.max(0, core:lastState():currentTime() - 100)
        core:enqueue(battle.Command:create(1, 1, 3, 0, 0, 0, 0, t, "hi", 0, 0, 0, 0, 0, 0, 0))
        core:progress(50)
      end
      function step() core:progress(1000) end
    )");
  }
  void TearDown() override {
    // The shared skill machines keep their handlers: none may outlive this Lua state.
    run("pcall(core.release, core) battle.NormalSkillFsm:Destroy() battle.SubSkillFsm:Destroy()");
    // Some tests destroy the store, so it is filled again for the next one. This has to follow the
    // release of core, since load is refused while a battle is live.
    run("battle.BattleResConfig:getInstance():load('" + configDir() + "')");
    LuaModuleTest::TearDown();
  }
  static std::string configDir() { return std::string(ZELK_SOURCE_DIR) + "/samples/config/"; }

  // N is deduced from the array, so a table is passed without its length.
  template <size_t N>
  void expectCases(const Case (&cases)[N]) {
    for (const Case& c : cases) {
      const std::string got = eval(std::string("return ") + c.code);
      const std::string want = c.expected;
      // Only the tail is compared, because an error arrives with text in front of the part written
      // in the case. The size test must come first: for got "x" and want "true", 1 - 4 would wrap
      // around and compare would throw out_of_range.
      EXPECT_TRUE(got.size() >= want.size() && got.compare(got.size() - want.size(), want.size(), want) == 0)
          << c.code << "\n  got: " << got << "\n want: ..." << want;
    }
  }
};

TEST_F(SafetyTest, HandlersCannotReleaseStepOrDestroyWhatIsRunningThem) {
  const char* refused = ": cannot be called from inside a battle handler (the battle is in the middle of the call "
                        "that ran the handler); call it after that call returns";
  const std::string release = std::string("battle.BattleCore:release") + refused;
  const std::string progress = std::string("battle.BattleCore:progress") + refused;
  const std::string destroy = std::string("battle.NormalSkillFsm:Destroy") + refused;
  // The first three fields are Lua source pasted into one insideHandler call, with trigger naming
  // a global function from SetUp. The last is a std::string because the refusal texts are put
  // together at run time.
  const struct {
    const char* subscribe;
    const char* trigger;
    const char* inner;
    std::string expected;
  } cases[] = {
      {"function(f) core:getRewindedSignal():addRewinded(f) end", "rewind", "function() core:release() end", release},
      {"function(f) core:getProcessedSignal():addProcessedCmd(f) end", "rewind", "function() core:release() end",
       release},
      {"function(f) core:getFastForwardSignal():addFastForward(f) end", "step", "function() core:release() end",
       release},
      {"function(f) battle.NormalSkillFsm:Instance():onTransition(f) end", "step", "function() core:release() end",
       release},
      {"function(f) core:getRewindedSignal():addRewinded(f) end", "rewind", "function() core:progress(1000) end",
       progress},
      {"function(f) battle.NormalSkillFsm:Instance():onTransition(f) end", "step",
       "function() core:progress(1000) end", progress},
      {"function(f) battle.NormalSkillFsm:Instance():onTransition(f) end", "step",
       "function() battle.NormalSkillFsm:Destroy() end", destroy},
      // Nor may a handler end an object of its own: the call may be using it.
      {"function(f) core:getFastForwardSignal():addFastForward(f) end", "step",
       "function() spare:release() end",
       std::string("battle.Command:release") + refused},
  };
  for (const auto& c : cases) {
    // Made afresh outside any handler, so the release below has a live object in each round. That
    // release also shows that the refused one did not end the object.
    run("spare = battle.Command:create(1, 1, 3, 0, 0, 0, 0, 0, '', 0, 0, 0, 0, 0, 0, 0)");
    const std::string got = eval(std::string("return insideHandler(") + c.subscribe + ", " + c.trigger + ", " +
                                 c.inner + ")");
    run("spare:release()");  // outside the handler it may go
    EXPECT_NE(got.find(c.expected), std::string::npos) << c.subscribe << " / " << c.inner << "\n  got: " << got;
    // The battle was left whole: it plays on and ends.
    EXPECT_EQ(eval("for i = 1, 2000 do if core:progress(1000):getFinished() then return 'finished' end end"
                   " return 'running'"),
              "finished")
        << c.inner;
    // The transition handlers sit on the shared skill machine, not on core, so a new battle alone
    // would still carry those of the last case. u is fetched again because the old unit went with
    // the old battle.
    run("core:release() core = battle.BattleCreator:createBattleCoreByQuickBattle(bytes, #bytes)"
        " u = core:lastState():getUnitById(1) battle.NormalSkillFsm:Destroy()");
  }
}

TEST_F(SafetyTest, TheStoreKeepsItsRecordsWhileABattleLives) {
  const std::string checksum = zelkbattle::BattleConfig::getInstance()->getChecksum();
  // The count is 1 because core is the only battle alive here. The id is read from the battle
  // itself, so the whole message can be compared.
  const std::string inUse = "the configuration store is in use by 1 live battle(s) (\"" +
                            eval("return core:getBattleId()") + "\"): release them first";
  const Case cases[] = {
      {"battle.BattleConfig:getInstance():reload()", "battle.BattleConfig:reload: "},
      {"battle.BattleConfig:getInstance():releaseDatas()", "battle.BattleConfig:releaseDatas: "},
      {"battle.BattleConfig:getInstance():destory()", "battle.BattleConfig:destory: "},
      {"battle.BattleConfig:getInstance():load('x')", "battle.BattleConfig:load: "},
      {"battle.BattleResConfig:getInstance():destroy()", "BattleResConfig:destroy: "},
      {"battle.BattleResConfig:getInstance():load('x')", "BattleResConfig:load: "},
  };
  // These cases hold the start of the message, not its tail, so expectCases does not fit. The full
  // text is "error: ", then the method, then inUse.
  for (const Case& c : cases) {
    EXPECT_EQ(eval(std::string("return ") + c.code), std::string("error: ") + c.expected + inUse) << c.code;
  }
  EXPECT_EQ(zelkbattle::BattleConfig::getInstance()->getChecksum(), checksum);
  EXPECT_EQ(eval("for i = 1, 2000 do if core:progress(1000):getFinished() then return 'finished' end end"),
            "finished");
  // A store the script made ends itself, never the shared one.
  EXPECT_EQ(eval("local c = battle.BattleConfig:new() c:destory() return pcall(c.getChecksum, c)"), "false");
  EXPECT_EQ(zelkbattle::BattleConfig::getInstance()->getChecksum(), checksum);
  // Without a live battle the store may go.
  run("core:release() battle.BattleResConfig:getInstance():destroy()");
  // The destroy took effect this time: the checksum is empty, where the refused calls above left
  // it unchanged. TearDown loads the store again.
  EXPECT_TRUE(zelkbattle::BattleConfig::getInstance()->getChecksum().empty());
}

TEST_F(SafetyTest, AnObjectHasOneOwner) {
  // Steps until one result carries events, which the battle owns. Without any, the fill case below
  // would be given an empty list and test nothing.
  run("for i = 1, 100 do events = core:progress(100):getEvents() if #events > 0 then break end end");
  ASSERT_EQ(eval("return #events > 0"), "true");
  // The keys in the sparse table are powers of two because Lua may look for a table's length by
  // doubling an index: 1, 2, 4 and so on are all present up to 2^29, so thirty entries can report
  // that length.
  const Case cases[] = {
      {"battle.State:new(0, core):addEntity(u)",
       "battle.State:addEntity: argument 1, this battle.Unit, belongs to the battle or to another object; only an "
       "object the script made (new, create) can be given"},
      {"battle.ProgressResult:new():fill(nil, events, 0, false, 0, false, false)",
       "battle.ProgressResult:fill: event 1 belongs to the battle or to another progress result; only events the "
       "script made with new can be given"},
      {"(function() local e = battle.EmitParam:new('x')"
       " return battle.ProgressResult:new():fill(nil, {e, e}, 0, false, 0, false, false) end)()",
       "battle.ProgressResult:fill: the same event is given twice"},
      // thirty events that claim a length of 2^29: refused, not walked
      {"(function() local t = {} for i = 29, 1, -1 do t[2^i] = battle.EmitParam:new('x') end"
       " t[1] = battle.EmitParam:new('x')"
       " return battle.ProgressResult:new():fill(nil, t, 0, false, 0, false, false) end)()",
       "invalid arguments in function 'lua_battle_ProgressResult_fill'"},
      // the script's own objects still pass
      {"getmetatable(battle.ProgressResult:new():fill(nil, {battle.EmitParam:new('x')}, 0, false, 0, false, false))"
       " == battle.ProgressResult",
       "true"},
  };
  expectCases(cases);
  // Had a refused call kept u or events, collecting the discarded State and ProgressResult would
  // destroy them too, and the battle played on below would run into it.
  run("collectgarbage() collectgarbage()");
  EXPECT_EQ(eval("for i = 1, 2000 do if core:progress(1000):getFinished() then return 'finished' end end"),
            "finished");
}

TEST_F(SafetyTest, ValuesKeptPastTheirObjectSayTheyAreGone) {
  run("r = core:progress(1000) sig = core:getRewindedSignal() em = core:getEventEmitter()");
  // The handler stores its argument in a global, so the command can be tried after the call that
  // lent it has returned. Rewinds are repeated, at most 20 times, until one has delivered a
  // command.
  run("core:getProcessedSignal():addProcessedCmd(function(t, cmd) kept = cmd end)"
      " for i = 1, 20 do if kept then break end rewind() end");
  ASSERT_EQ(eval("return kept ~= nil"), "true");
  // The State is a temporary that only fill receives, so the collection may take it while held
  // stays reachable. Hence getState fails below but getAccumulator still answers.
  run("held = battle.ProgressResult:new()"
      " held:fill(battle.State:new(0, nil), {}, 0, false, 0, false, false) collectgarbage() collectgarbage()");
  run("core:release()");
  // cfg belongs to the store and mine to the script, so destroying the store must end only the
  // first. core is released before this, or the destroy would be refused.
  run("local id = next(battle.BattleConfig:getInstance():getSkillConfigs())"
      " cfg = battle.BattleConfig:getInstance():getSkillConfig(id) mine = battle.SkillConfig:new()"
      " battle.BattleResConfig:getInstance():destroy()");
  const char* owner = " object is gone: the battle or store that owned it was released after this value was handed out";
  // These strings need names of their own: Case keeps bare pointers from c_str(), which must stay
  // valid until expectCases has run.
  const std::string result = std::string("battle.ProgressResult") + owner;
  const std::string signal = std::string("battle.Signal") + owner;
  const std::string emitter = std::string("battle.Emitter") + owner;
  const Case cases[] = {
      {"r:getAccumulator()", result.c_str()},
      {"r:getEvents()", result.c_str()},
      {"sig:addRewinded(function() end)", signal.c_str()},
      {"sig:getScriptHandlers()", signal.c_str()},
      {"em:off()", emitter.c_str()},
      {"kept:getSkillId()",
       "battle.Command object is gone: it was lent to a handler for that call only, and the call has returned"},
      {"cfg:getId()",
       "battle.SkillConfig object is gone: the configuration store was reloaded or destroyed after this value was "
       "handed out"},
      {"held:getState()",
       "battle.ProgressResult:getState: the battle.State given to fill is gone: it was released or collected after "
       "the call"},
      {"held:getAccumulator()", "0"},
      // the script's own record is not the store's
      {"mine:getId()", "0"},
  };
  expectCases(cases);
}

// A game plays battle after battle and never starts the battle logger: the
// lines its States log must not pile up in the logger's queue, and what the
// script holds stays the same from the hundredth battle to the thousandth.
TEST_F(SafetyTest, AThousandBattlesWithTheLoggerNeverStartedLeaveMemoryFlat) {
  // A running logger could empty its queue by itself, and the zero counts below would then prove
  // nothing.
  ASSERT_FALSE(glog.isRunning());
  const char* play = R"(
    local n = ...
    for i = 1, n do
      local c = battle.BattleCreator:createBattleCoreByQuickBattle(bytes, #bytes)
      for f = 1, 5 do c:progress(2000) end  -- 200 steps
      c:release()
    end
    collectgarbage() collectgarbage()
    return collectgarbage("count")
  )";
  // The chunk reads n through its varargs. lua_pcall replaces chunk and argument with one result,
  // and the pop leaves the stack as it was.
  auto playBattles = [&](int n) {
    luaL_loadstring(L, play);
    lua_pushinteger(L, n);
    EXPECT_EQ(lua_pcall(L, 1, 1, 0), 0);
    const double kb = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return kb;
  };
  run("core:release()");
  // glog is global, so its level is saved here and restored at the end. The checks in between are
  // EXPECT, not ASSERT, so a failed one still reaches the restore.
  const int level = glog.level();
  glog.setLevel(31);  // every line the battle makes
  // The first hundred battles set the baseline, so memory that is taken once and then kept does
  // not count as growth.
  const double after100 = playBattles(100);
  EXPECT_EQ(glog.queuedCommands(), 0u);
  const double after1000 = playBattles(900);
  EXPECT_EQ(glog.queuedCommands(), 0u);
  // 64 kB over 900 further battles allows about 72 bytes each, so even 100 bytes kept per battle
  // (about 88 kB) would fail.
  EXPECT_LT(after1000, after100 + 64) << "kB held by Lua after 100 and after 1000 battles";
  glog.setLevel(level);
}

TEST_F(SafetyTest, ConstructorCountsAndUnsignedResults) {
  // Both money values lie above 2147483647, the largest signed 32-bit number. Read back as signed
  // they would be -1294967296 and -1, so these cases show that the result crosses into Lua
  // unsigned. In the last case select(2, ...) drops the key that next returns and keeps the skill.
  const Case cases[] = {
      {"battle.EmitParam:new(1, 2)", "battle.EmitParam:EmitParam has wrong number of arguments: 2, was expecting 0 \n"},
      {"battle.EmitParam:new({})", "invalid arguments in function 'lua_battle_EmitParam_constructor'"},
      {"battle.EmitParam:new():getName() == ''", "true"},
      {"battle.EmitParam:new('on-hit'):getName()", "on-hit"},
      {"u:setMoney(3e9):getMoney()", "3000000000"},
      {"u:setMoney(4294967295):getMoney()", "4294967295"},
      // no rule defines them: the neutral answers
      {"u:inCD()", "false"},
      {"select(2, next(u:getSkills())):getSequenceChannelOffsetX()", "0"},
  };
  expectCases(cases);
}

}  // namespace
