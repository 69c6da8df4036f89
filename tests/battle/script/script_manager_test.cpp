// The battle script: loading and its failures, the rule that picks the
// script's function or the native one, the conversions of arguments and
// results, the script-only hooks, and the random functions both sides draw
// through.
#include "battle/script/script_manager.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <climits>
#include <string>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/config/config_skill.h"
#include "battle/framework/property.h"
#include "battle/support/file_loader.h"
#include "battle/support/random.h"
#include "battle/world/state.h"
#include "tests/battle/log_capture.h"
#include "platform/luabind/luabind.h"

namespace zelkbattle {
namespace {

class ScriptFiles : public FileLoader {
 public:
  std::string readFile(const std::string& path) override {
    paths.push_back(path);
    return text;
  }
  std::string text;
  std::vector<std::string> paths;
};

class BattleScript : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg.id = 901;
    cfg.base.damage = {100, true};
    cfg.base.sPar[0] = {15000, true};
    attacker.set_ad(1000);
    attacker.set_ap(2000);
    attacker.set_extradamage(5);
  }
  void TearDown() override { ScriptManager::Destroy(); }

  void load(const std::string& script) {
    files.text = script;
    ScriptManager::Instance()->load("scripts/", &files);
  }
  int runSkill(const char* name, int level = 1) {
    cfg.scriptName = name;
    return Script::RunSkill(&attacker, &target, &cfg, level, 0, 0, 0, 0);
  }
  // A global of the script state as text ("nil" when unset).
  std::string global(const char* name) {
    lua_State* L = ScriptManager::Instance()->getScriptState();
    lua_getglobal(L, name);
    const char* s = lua_tostring(L, -1);
    std::string v = s ? s : (lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false") : "nil");
    lua_pop(L, 1);
    return v;
  }

  ScriptFiles files;
  SkillConfig cfg;
  Property attacker, target;
};

const char* const kDispatchScript = R"(
function get_battle_luafuns()
  return { "skilldaad1", "skillthp1", "scripted", 7, {} }
end
-- listed, and a native formula of the same name exists
function skilldaad1(a, t, cfg, damage, formulaPar, chant, distance)
  return cfg:damage() + a:ad() + a:extradamage() + 1000000
end
-- defined but not listed: never called
function skilldaap1(a, t, cfg) unlisted_called = true return 99 end
-- listed, defined only here; the arguments arrive in order
function scripted(a, t, cfg, damage, formulaPar, chant, distance)
  got = table.concat({ tostring(t), damage, formulaPar, chant, distance, cfg:getId(), cfg:spar1() }, ",")
  return ret
end
)";

TEST_F(BattleScript, AListedFunctionBeatsTheNativeOneAnUnlistedOneNeverRuns) {
  LogCapture log("script_dispatch");
  load(kDispatchScript);
  EXPECT_EQ(files.paths, std::vector<std::string>{"scripts/battle.lua"});
  ScriptManager* sm = ScriptManager::Instance();
  EXPECT_TRUE(sm->hasLuaFunction("skilldaad1"));
  EXPECT_TRUE(sm->hasLuaFunction("7")) << "numbers count as names";
  EXPECT_EQ(sm->luaFuncNames().size(), 4u) << "a table entry is skipped";

  EXPECT_EQ(runSkill("skilldaad1"), 100 + 1000 + 5 + 1000000);
  EXPECT_EQ(runSkill("skilldaap1"), 3105) << "the native formula";
  EXPECT_EQ(global("unlisted_called"), "nil");
  EXPECT_EQ(log.count("[Error]"), 0);

  // Listed but not defined: the binding reports it, the native one stays unused.
  EXPECT_EQ(runSkill("skillthp1"), 0);
  EXPECT_EQ(log.count("attempt to call global 'skillthp1'"), 1);
  EXPECT_EQ(log.count("[Error]"), 1);
}

TEST_F(BattleScript, ArgumentsReachTheScriptAndResultsAreTruncatedAndClamped) {
  load(kDispatchScript);
  lua_State* L = ScriptManager::Instance()->getScriptState();
  cfg.scriptName = "scripted";
  EXPECT_EQ(Script::RunSkill(&attacker, nullptr, &cfg, 2, 11, 22, 33, 44), 0) << "ret is nil";
  EXPECT_EQ(global("got"), "nil,11,22,33,44,901,15000");
  struct Case {
    const char* ret;
    int expected;
  };
  for (const Case& c : {Case{"12.9", 12}, Case{"-12.9", -12}, Case{"'7'", 7}, Case{"'x'", 0}, Case{"0/0", 0},
                        Case{"1e300", INT_MAX}, Case{"-math.huge", INT_MIN}, Case{"{}", 0}}) {
    SCOPED_TRACE(c.ret);
    ASSERT_EQ(luaL_dostring(L, (std::string("ret = ") + c.ret).c_str()), 0);
    EXPECT_EQ(runSkill("scripted"), c.expected);
  }
}

TEST_F(BattleScript, NamesKnownToNeitherSideAreReportedAndNeutral) {
  LogCapture log("script_unknown");
  load("function get_battle_luafuns() return {} end");
  EXPECT_EQ(runSkill("nosuchformula"), 0);
  std::vector<ScriptBuff> buffs;
  Script::BuffAdd(buffs, &attacker, &target, &cfg, 1, "nosuchgrant", nullptr);
  EXPECT_TRUE(buffs.empty());
  Property p;
  Script::DoBuffProperty(p, "nosuchbuffdo", {1, 2});
  EXPECT_EQ(p.attributeMessage().SerializeAsString(), Property().attributeMessage().SerializeAsString());
  EXPECT_EQ(log.count("[Error]"), 3);

  // An empty scriptName warns and leaves the current level alone.
  cfg.setLevel(9);
  cfg.scriptName.clear();
  EXPECT_EQ(Script::RunSkill(&attacker, &target, &cfg, 4, 0, 0, 0, 0), 0);
  EXPECT_EQ(cfg.getLevel(), 9);
  EXPECT_EQ(log.count("not found skill script skillId = 901"), 1);
}

TEST_F(BattleScript, WithoutAnyScriptEverythingRunsNatively) {
  EXPECT_EQ(ScriptManager::Instance()->getScriptState(), nullptr);
  EXPECT_EQ(runSkill("skilldaad1"), 1605);
  Property p;
  Script::DoBuffProperty(p, "buffdo57013011", {10, 20, 30, 40});
  EXPECT_EQ(p.healp(), 10);
  // A reload before any load has no loader: a state without a script.
  ScriptManager::Instance()->reload();
  EXPECT_NE(ScriptManager::Instance()->getScriptState(), nullptr);
  EXPECT_EQ(runSkill("skilldaad1"), 1605);
  EXPECT_EQ(Script::DoGetSkillInCD("anything", &p), 0);
}

TEST_F(BattleScript, ScriptsThatDoNotLoadAreLoggedAndTheNativeFormulasRun) {
  struct Case {
    const char* what;
    const char* script;
    const char* logged;
  };
  for (const Case& c : {Case{"missing", "", "cannot be read"},
                        Case{"syntax error", "function get_battle_luafuns( return end", "scripts/battle.lua:1:"},
                        Case{"raises at its top level", "error('top level boom')", "top level boom"},
                        Case{"its name list raises",
                             "function get_battle_luafuns() error('list boom') end function skilldaad1() return 1 end",
                             "list boom"}}) {
    SCOPED_TRACE(c.what);
    LogCapture log("script_load");
    load(c.script);
    EXPECT_EQ(log.count(c.logged), 1);
    EXPECT_EQ(log.count("[Error]"), 1);
    EXPECT_EQ(runSkill("skilldaad1"), 1605);
    ScriptManager::Destroy();
  }
}

TEST_F(BattleScript, ARuntimeErrorGoesToTheLogWithItsTextAndYieldsZero) {
  LogCapture log("script_error");
  load(R"(
    function get_battle_luafuns() return { "failing" } end
    function failing() local t = nil; return t.field end
  )");
  EXPECT_EQ(runSkill("failing"), 0);
  EXPECT_EQ(log.count("attempt to index local 't'"), 1);
  // _ALERT writes its text verbatim, never as a pattern.
  luaL_dostring(ScriptManager::Instance()->getScriptState(), "_ALERT('100%s done %d')");
  EXPECT_EQ(log.count("100%s done %d"), 1);
}

TEST_F(BattleScript, AReloadReplacesTheNames) {
  load(kDispatchScript);
  EXPECT_EQ(runSkill("skilldaad1"), 1001105);
  load("function get_battle_luafuns() return {} end function skilldaad1() return 1 end");
  EXPECT_EQ(runSkill("skilldaad1"), 1605);
}

TEST_F(BattleScript, BuffFormulasOnTheScriptSide) {
  load(R"(
    function get_battle_luafuns() return { "buffdoiadp", "grants" } end
    function buffdoiadp(out, pars) out:set_iadp(pars[1]) out:set_iapp(pars[4]) out:setCurMp(#pars) end
    function grants(caster, target, cfg, other)
      return { { 501, 4000, { 7, 8 }, 0 }, { 502, 5000, { 9 }, 1 }, { 503, 6000, {} }, { 504, 7000, { 1 }, 3 },
               "not an entry" }
    end
  )");
  Property p;
  Script::DoBuffProperty(p, "buffdoiadp", {10, 20, 30, 40});
  EXPECT_EQ(p.iadp(), 10);
  EXPECT_EQ(p.iapp(), 40);
  EXPECT_EQ(p.curMp(), 4) << "the script sees the parameters at 1..n";

  std::vector<ScriptBuff> out;
  Script::BuffAdd(out, &attacker, &target, &cfg, 6, "grants", nullptr);
  EXPECT_EQ(cfg.getLevel(), 6);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].buffId, 501);
  EXPECT_EQ(out[0].time, 4000);
  EXPECT_EQ(out[0].pars, (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(out[0].layers, 1);
  EXPECT_EQ(out[1].layers, 1);
  EXPECT_TRUE(out[2].pars.empty());
  EXPECT_EQ(out[2].layers, 1) << "absent";
  EXPECT_EQ(out[3].layers, 3);

  // The native side: element k of its copy is parameter k.
  Property q;
  Script::DoBuffProperty(q, "buffdoleech3", {1, 2, 3});
  EXPECT_EQ(q.leech(), 3);
}

TEST_F(BattleScript, HooksReachTheScriptWithTheirArguments) {
  LogCapture log("script_hooks");
  load(R"(
    function get_battle_luafuns() return {} end
    function cd(unit) return unit:getEntityId() * 10 end
    function buffid(unit, v) return v + 1 end
    function broken(unit, v) return v * 2 end
    function cp(unit, v) unit:setCurMp(v) end
    function summon(summoned, summoner) summoned:set_hpmax(summoner:hpmax() * 2) end
    function projectile(a, b, x, y) return x * 100 + y + (b == nil and 1 or 0) end
  )");
  Property unit;
  unit.setEntityId(4);
  unit.set_hpmax(300);
  EXPECT_EQ(Script::DoGetSkillInCD("cd", &unit), 40);
  EXPECT_EQ(Script::DoGetBuffId("buffid", &unit, 6), 7);
  EXPECT_EQ(Script::CalculateSkillBeBrokenAccDamage("broken", &unit, 21), 42);
  Script::CalculateCostCpPointAddValue(unit, "cp", 3);
  EXPECT_EQ(unit.curMp(), 3);
  Property summoned;
  Script::InitializeSummonUnitProperty("summon", &summoned, unit);
  EXPECT_EQ(summoned.hpmax(), 600);
  EXPECT_EQ(Script::CalculateProjectileDamageReduction("projectile", &unit, nullptr, 2, 5), 206);

  // Empty names and null units answer neutrally without calling.
  EXPECT_EQ(Script::DoGetSkillInCD("", &unit), 0);
  EXPECT_EQ(Script::DoGetSkillInCD("cd", nullptr), 0);
  EXPECT_EQ(Script::DoGetBuffId("", &unit, 1), 0);
  EXPECT_EQ(Script::CalculateSkillBeBrokenAccDamage("", &unit, 1), 0);
  EXPECT_EQ(Script::CalculateProjectileDamageReduction("projectile", nullptr, &unit, 1, 1), 0);
  Script::InitializeSummonUnitProperty("summon", nullptr, unit);
  EXPECT_EQ(log.count("DoGetSkillInCD function is empty!"), 1);
  EXPECT_EQ(log.count("DoGetBuffId function is empty!"), 1);
  EXPECT_EQ(log.count("Calculate skill-be-broken damage function is empty!"), 1);
  EXPECT_EQ(log.count("[Error]"), 0);
}

TEST_F(BattleScript, ReviveHookFillsTheFreshProperty) {
  load(R"(
    function get_battle_luafuns() return {} end
    function revive(dead, out) out:setCurHp(dead:hpmax() / 2) end
  )");
  Property dead, fresh;
  dead.set_hpmax(900);
  Script::InitializeReviveUnitProperty("revive", &dead, fresh);
  EXPECT_EQ(fresh.curHp(), 450);
}

TEST_F(BattleScript, ScriptAndNativeDrawTheSameSequenceFromTheGameState) {
  load(R"(
    function get_battle_luafuns() return { "draws" } end
    function draws()
      seen = { BattleRandN(100), BattleRandRange(5, 9), BattleRand10K(5000), BattleRand10K(0), BattleRand10K(10000),
               BattleRandRange(9, 5) }
      return 0
    end
  )");
  State s(0, nullptr);
  s.random().setSeed(2026);
  Random reference;
  reference.setSeed(2026);
  ScriptManager::Instance()->setGameState(&s);
  runSkill("draws");
  lua_State* L = ScriptManager::Instance()->getScriptState();
  ASSERT_EQ(luaL_dostring(L, "seen_text = table.concat(seen, ',')"), 0);
  // One draw after another, in the script's order.
  const int n = reference.rand(100);
  const int range = reference.rand(5, 9);
  const int half = reference.roll10K(5000) ? 1 : 0;
  reference.roll10K(10000);
  const int reversed = reference.rand(9, 5);
  const std::string expected = std::to_string(n) + "," + std::to_string(range) + "," + std::to_string(half) +
                               ",0,1," + std::to_string(reversed);
  EXPECT_EQ(global("seen_text"), expected);
  // The native side draws through the same functions, continuing the sequence.
  EXPECT_EQ(BattleRandN(1000), reference.rand(1000));
  EXPECT_EQ(BattleRand10K(10000), 1);
  reference.rand();
  EXPECT_EQ(s.random().rand(), reference.rand());
  ScriptManager::Instance()->setGameState(nullptr);
}

TEST_F(BattleScript, RandomFunctionsRefuseWhatTheyCannotDraw) {
  LogCapture log("script_random");
  State s(0, nullptr);
  Random reference;
  ScriptManager::Instance()->setGameState(&s);
  EXPECT_EQ(BattleRandN(0), -1);
  EXPECT_EQ(BattleRandN(-5), -1);
  EXPECT_EQ(s.random().rand(), reference.rand()) << "nothing drawn";
  EXPECT_EQ(log.count("BattleRandN(0)"), 1);
  ScriptManager::Instance()->setGameState(nullptr);
  EXPECT_EQ(BattleRandN(5), -1);
  EXPECT_EQ(BattleRandRange(1, 5), -1);
  EXPECT_EQ(BattleRand10K(10000), 0) << "no roll passes without a game state";
  EXPECT_EQ(log.count("without a game state"), 3);
}

TEST_F(BattleScript, TheScriptSeesSchoolsAndSkillConfigGettersAtTheCurrentLevel) {
  load(R"(
    function get_battle_luafuns() return { "probe" } end
    function probe(a, t, cfg)
      return Physical * 10000 + Magic * 1000 + TrueDamage * 100 + Heal * 10 + TrueHeal + cfg:spar2() * 100000
    end
  )");
  auto* lv = new SkillLevelupConfig();
  lv->data.sPar[1] = {3, true};
  cfg.levelups[4] = lv;
  EXPECT_EQ(runSkill("probe", 4), 300000 + 23456);
  EXPECT_EQ(runSkill("probe", 1), 23456);
  cfg.levelups.clear();
  delete lv;
}

TEST_F(BattleScript, TheTimingProbeRunsOneBuffFormula) {
  ::testing::internal::CaptureStdout();
  ScriptManager::Instance()->test();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("[FuncTime] run ScriptManager::test use ", 0), 0u) << out;
}

TEST(ScriptHelperTest, ContainersBecomeTablesTheScriptReads) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luabind::table t(L);
  ScriptHelper::intVectorToTable({7, 8, 9}, t);
  ScriptHelper::intMapToTable({{-2, 20}, {15, 150}}, t);
  ScriptHelper::setToTable(t, "named", 5);
  EXPECT_EQ(ScriptHelper::getFromTable(t, "named"), 5);
  EXPECT_EQ(ScriptHelper::getFromTable(t, "absent"), 0);
  t.push();
  lua_setglobal(L, "t");
  ASSERT_EQ(luaL_dostring(L, "s = #t .. ':' .. t[1] .. t[3] .. ':' .. t['-2'] .. ':' .. t['15'] .. ':' .. tostring(t[15])"),
            0);
  lua_getglobal(L, "s");
  EXPECT_STREQ(lua_tostring(L, -1), "3:79:20:150:nil");
  lua_pop(L, 1);
  t = luabind::table();
  lua_close(L);
}

// The shipped sample: its battle.lua loads cleanly beside its configuration
// and provides the formulas that configuration names.
TEST(SampleBattleScript, LoadsCleanlyAndServesTheSampleSkills) {
  const std::string dir = std::string(ZELK_SOURCE_DIR) + "/samples/config/";
  PlainFileLoader loader;
  BattleConfig config;
  config.setFileLoader(&loader);
  config.load(dir.c_str());
  SkillConfig* attack = config.getSkillConfig(10001);
  SkillConfig* rally = config.getSkillConfig(10011);
  SkillConfig* volley = config.getSkillConfig(10012);
  SkillConfig* storm = config.getSkillConfig(10013);
  ASSERT_TRUE(attack && rally && volley && storm);

  LogCapture log("sample_script");
  ScriptManager::Instance()->load(dir.c_str(), &loader);
  EXPECT_EQ(log.count("[Error]"), 0);
  ScriptManager* sm = ScriptManager::Instance();
  EXPECT_TRUE(sm->hasLuaFunction(attack->getScriptName()));
  EXPECT_TRUE(sm->hasLuaFunction(volley->getScriptName()));
  EXPECT_TRUE(sm->hasLuaFunction(rally->BUFF_BEFORE_CAST_ON_CASTER()));
  EXPECT_FALSE(sm->hasLuaFunction(storm->getScriptName())) << "firestorm keeps the native formula";

  State s(0, nullptr);
  s.random().setSeed(5);
  Random reference;
  reference.setSeed(5);
  sm->setGameState(&s);
  Property a, t;
  a.set_ad(1000);
  a.set_ap(400);
  // The script's skilldaad1: the native rule, and never below 1.
  EXPECT_EQ(Script::RunSkill(&a, &t, attack, 1, 0, 0, 0, 0), 100);
  a.set_extradamage(-500);
  EXPECT_EQ(Script::RunSkill(&a, &t, attack, 1, 0, 0, 0, 0), 1);
  // firestorm: the native skilldaap1 (level 1 damage 180, spar1 0).
  EXPECT_EQ(Script::RunSkill(&a, &t, storm, 1, 0, 0, 0, 0), 180 - 500);
  // volley: three arrows, one draw each.
  int arrows = 0;
  for (int i = 0; i < 3; ++i) arrows += volley->getDamage(1) + reference.rand(-volley->getSPar2(1), volley->getSPar2(1));
  EXPECT_EQ(Script::RunSkill(&a, &t, volley, 1, 0, 0, 0, 0), arrows - 500);
  // rally grants its buff (chance 10000: one draw).
  std::vector<ScriptBuff> granted;
  Script::BuffAdd(granted, &a, &a, rally, 1, rally->BUFF_BEFORE_CAST_ON_CASTER(), nullptr);
  reference.rand();
  ASSERT_EQ(granted.size(), 1u);
  EXPECT_EQ(granted[0].buffId, 20001);
  EXPECT_EQ(granted[0].time, 5000) << "the level's buffTime1";
  EXPECT_EQ(granted[0].layers, 1);
  EXPECT_EQ(s.random().rand(), reference.rand());
  EXPECT_EQ(log.count("[Error]"), 0);
  sm->setGameState(nullptr);
  ScriptManager::Destroy();
}

// A script that never returns: past the call's instruction budget or the
// state's memory cap the call fails as a runtime error does (logged, 0), and
// the next call has its whole budget again.
TEST_F(BattleScript, CallsPastTheInstructionBudgetOrTheMemoryCapFailAndTheBattleGoesOn) {
  const ScriptManager::Limits saved = ScriptManager::limits();
  ScriptManager::Limits tight;
  tight.instructionsPerCall = 200000;
  tight.memoryBytes = size_t{8} << 20;
  ScriptManager::setLimits(tight);
  LogCapture log("script_budget");
  load(R"(
    function get_battle_luafuns() return { "spin", "recurse", "hoard", "swallow", "fine", "busy" } end
    function spin() while true do end end
    function recurse(a, t, cfg, n) return recurse(a, t, cfg, (tonumber(n) or 0) + 1) end
    function hoard() local t = {} local i = 0 while true do i = i + 1 t[i] = string.rep("x", 65536) .. i end end
    function swallow() while true do pcall(spin) end end
    function fine() return 7 end
    -- just under the budget: the same on every machine
    function busy() local n = 0 for i = 1, 40000 do n = n + 1 end return n end
  )");
  const struct {
    const char* name;
    const char* logged;
  } cases[] = {
      {"spin", "ran past its budget of 200000 instructions"},
      {"recurse", "ran past its budget of 200000 instructions"},
      {"hoard", "not enough memory"},
      {"swallow", "ran past its budget of 200000 instructions"},
  };
  for (const auto& c : cases) {
    const int before = log.count(c.logged);
    EXPECT_EQ(runSkill(c.name), 0) << c.name;
    EXPECT_EQ(log.count(c.logged), before + 1) << c.name;
    EXPECT_EQ(runSkill("fine"), 7) << "after " << c.name;
    EXPECT_EQ(runSkill("busy"), 40000) << "after " << c.name;
  }
  // A chunk whose top level never ends loads as a failed script.
  load("function get_battle_luafuns() return { 'fine' } end function fine() return 7 end while true do end");
  EXPECT_GE(log.count("does not load"), 1);
  ScriptManager::setLimits(saved);
}

// The standard pattern functions do a whole match inside one C call, where
// the instruction budget never comes: the battle script's own count their
// work, so a pattern that would hang the client or overflow its C stack is a
// logged runtime error of its formula, and the next formula runs.
TEST_F(BattleScript, PatternsThatWouldHangOrOverflowFailTheirCallAndTheBattleGoesOn) {
  LogCapture log("script_patterns");
  load(R"lua(
    function get_battle_luafuns()
      return { "deep", "backtrack", "method", "balance", "iterate", "replace", "fine", "words" }
    end
    function deep() return #string.match(("a"):rep(2e5), ("a?"):rep(2e5)) end
    function backtrack() return string.find(("a"):rep(40), ("a?"):rep(40) .. ("a"):rep(40)) end
    function method() return (("a"):rep(40)):find(("a?"):rep(40) .. ("a"):rep(40)) end
    function balance() return string.find(("("):rep(2e5), "%b()") or 1 end
    function iterate() local n = 0 for _ in (("a"):rep(40)):gmatch(("a?"):rep(40) .. ("a"):rep(40)) do n = n + 1 end return n end
    function replace() return select(2, string.gsub(("a"):rep(40), ("a?"):rep(40) .. ("a"):rep(40), "")) end
    function fine() return 7 end
    function words()
      local n = 0
      for k, v in ("hp=10, ad=20"):gmatch("(%w+)=(%d+)") do n = n + tonumber(v) end
      return n + select(2, ("a.b.c"):gsub("%.", "")) + (string.find("x(y)", "%b()"))
    end
  )lua");
  for (const char* name : {"deep", "backtrack", "method", "balance", "iterate", "replace"}) {
    const int before = log.count("pattern too complex");
    EXPECT_EQ(runSkill(name), 0) << name;
    EXPECT_EQ(log.count("pattern too complex"), before + 1) << name;
    EXPECT_EQ(runSkill("fine"), 7) << "after " << name;
    EXPECT_EQ(runSkill("words"), 34) << "after " << name;
  }
}

// The game state is borrowed: a State that ends (a script's own, set
// through ScriptManager:setGameState and released) is let go by every
// manager that held it, so the next formula draws nothing instead of
// reading freed memory.
TEST_F(BattleScript, AGameStateThatEndsIsLetGoByEveryManager) {
  LogCapture log("script_state_gone");
  load("function get_battle_luafuns() return { 'roll' } end function roll() return BattleRandN(100) end");
  ScriptManager* own = ScriptManager::makeSeparate();
  {
    State s(0, nullptr);
    ScriptManager::Instance()->setGameState(&s);
    own->setGameState(&s);
    EXPECT_GE(runSkill("roll"), 0) << "a draw from the live State";
  }
  EXPECT_EQ(ScriptManager::Instance()->getGameState(), nullptr);
  EXPECT_EQ(own->getGameState(), nullptr);
  EXPECT_EQ(runSkill("roll"), -1) << "without a game state: no draw";
  delete own;
}

// What a hostile script tries against its limits and against the host: the
// budget taken away (debug.sethook), a budget of its own (a coroutine), a
// finalizer (run by the collector with hooks off), the process ended or
// blocked (os.exit, io.read), the receiver checks fooled through a class's
// metatable. Each attempt raises or finds nothing; the battle goes on.
TEST_F(BattleScript, AScriptCannotEscapeItsLimitsNorReachWhatTheHostTrusts) {
  const ScriptManager::Limits saved = ScriptManager::limits();
  ScriptManager::Limits tight;
  tight.instructionsPerCall = 200000;
  ScriptManager::setLimits(tight);
  LogCapture log("script_escapes");
  load(R"(
    function get_battle_luafuns()
      return { "unhook", "cofork", "finalize", "parent", "hidden", "missing", "fine" }
    end
    local function spin(k) local n = 0 while n < (k or 1e7) do n = n + 1 end return n end
    function unhook() if debug.sethook then debug.sethook() end return spin() end
    -- each coroutine within what would be a budget of its own, all of them past the call's
    function cofork() local n = 0 for i = 1, 50 do n = n + coroutine.wrap(spin)(40000) end return n end
    function finalize(a) getmetatable(a).__gc = spin return 1 end
    function parent(a, t, cfg) SkillConfig.__parent = Property return Property.ad(cfg) end
    function hidden(a) if getmetatable(a) == false and Property.__gc == nil and Property.ad then return 5 end return -1 end
    function missing()
      local n = 0
      for _, name in ipairs({ "newproxy", "coroutine", "io" }) do if _G[name] == nil then n = n + 1 end end
      if os.exit == nil and os.execute == nil and package.loadlib == nil and debug.getregistry == nil then n = n + 10 end
      if not pcall(require, "debug") then n = n + 100 end
      return n
    end
    function fine() return 7 end
  )");
  const struct {
    const char* name;
    int result;
  } cases[] = {
      {"unhook", 0}, {"cofork", 0}, {"finalize", 0}, {"parent", 0}, {"hidden", 5}, {"missing", 113},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runSkill(c.name), c.result) << c.name;
    EXPECT_EQ(runSkill("fine"), 7) << "after " << c.name;
  }
  EXPECT_EQ(log.count("ran past its budget of 200000 instructions"), 1) << "unhook's loop";
  ScriptManager::setLimits(saved);
}

// An object the host lends to a call is the script's for that call only: a
// value kept in a global reads as no object in the next call (the Property
// of a buff formula is the caller's stack local, gone by then).
TEST_F(BattleScript, ALentObjectKeptPastItsCallReadsAsNoObject) {
  LogCapture log("script_loans");
  load(R"(
    function get_battle_luafuns() return { "buffkeep", "poke", "same" } end
    function buffkeep(out, pars) kept = out out:set_ad(7) end
    function poke() kept:set_ad(12345) return 1 end
    function same(a) return kept == a and kept:ad() or -1 end
  )");
  {
    Property scratch;
    Script::DoBuffProperty(scratch, "buffkeep", {1});
    EXPECT_EQ(scratch.ad(), 7);
  }
  EXPECT_EQ(runSkill("poke"), 0);
  EXPECT_EQ(log.count("method called without a Property object"), 1);
  // The same object lent again is an object again, through the same value.
  Script::DoBuffProperty(attacker, "buffkeep", {1});
  EXPECT_EQ(runSkill("same"), 7);
}

// Lists read back after a call are bounded: a border of 2^20 claimed by
// twenty-one keys would be walked one index at a time outside the budget
// (and a grant's parameters read into a vector of that length, once for
// every entry that shares them).
TEST_F(BattleScript, ListsWithHugeBordersAreRefusedNotWalked) {
  LogCapture log("script_borders");
  const std::string sparse = "local function sparse(v) local t = {} for i = 20, 1, -1 do t[2^i] = v end t[1] = v "
                             "return t end\n";
  load(sparse + "function get_battle_luafuns() local t = sparse('fine') t[2] = 'fine' return t end "
                "function fine() return 7 end");
  EXPECT_FALSE(ScriptManager::Instance()->hasLuaFunction("fine"));
  EXPECT_EQ(log.count("more than 65536"), 1);
  load(sparse + "function get_battle_luafuns() return { 'sharedpars', 'manyentries', 'fewpars' } end "
                "function sharedpars() local p = sparse(1) local r = {} for i = 1, 4 do r[i] = {501, 10, p} end "
                "return r end "
                "function manyentries() return sparse({502, 10, {}}) end "
                "function fewpars() return { {503, 10, {1, 2}} } end");
  for (const char* grant : {"sharedpars", "manyentries"}) {
    std::vector<ScriptBuff> out;
    Script::BuffAdd(out, &attacker, &target, &cfg, 1, grant, nullptr);
    EXPECT_TRUE(out.empty()) << grant;
  }
  EXPECT_EQ(log.count("no buff is granted"), 2);
  std::vector<ScriptBuff> out;
  Script::BuffAdd(out, &attacker, &target, &cfg, 1, "fewpars", nullptr);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].pars, (std::vector<int32_t>{1, 2}));
}

// A script that leaves its state at the memory cap between calls (the
// collector stopped, nothing left to free): the next call's arguments, its
// bindings' results and its names are the host's and are never refused, so
// the process goes on and the script just fails where it allocates itself.
TEST_F(BattleScript, AStateLeftAtTheMemoryCapFailsTheScriptNotTheHost) {
  const ScriptManager::Limits saved = ScriptManager::limits();
  ScriptManager::Limits tight;
  tight.memoryBytes = size_t{4} << 20;
  ScriptManager::setLimits(tight);
  LogCapture log("script_full");
  load(R"(
    function get_battle_luafuns() return { "fill", "read" } end
    hog = {}
    function fill()
      pcall(function() while true do hog[#hog + 1] = string.rep("x", 4000) .. #hog end end)
      collectgarbage()
      collectgarbage("stop")
      pcall(function() while true do head = { next = head } end end)
      return 1
    end
    function read(a) return a:ad() end
  )");
  EXPECT_EQ(runSkill("fill"), 1);
  for (int i = 0; i < 3; ++i) {
    Property fresh;  // a new address: a new datum to push
    fresh.set_ad(40 + i);
    cfg.scriptName = "read";
    EXPECT_EQ(Script::RunSkill(&fresh, &target, &cfg, 1, 0, 0, 0, 0), 40 + i);
  }
  ScriptManager::setLimits(saved);
}

}  // namespace
}  // namespace zelkbattle
