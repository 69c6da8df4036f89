// The module `battle` as scripts see it: the conversions of every argument
// and result kind, the optional, overload and no-conversion shapes, the
// exact count and argument texts, the class table, and the ownership and
// generation checks of the boxes.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "battle/lua/lua_battle_runtime.h"
#include "battle/world/obj_factory.h"
#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/type_name_maps.h"
#include "tests/battle/lua/lua_fixture.h"

namespace {

struct Case {
  const char* code;      // a chunk returning one value; `S` is a fresh battle.State
  const char* expected;  // tostring of the value, or "error: <exact text>"
};

const Case kCases[] = {
    // integer: numbers truncate, numeric strings read, out-of-range numbers and NaN clamp
    {"return S:setCurrentTime(12.9):currentTime()", "12"},
    {"return S:setCurrentTime(-7.9):currentTime()", "-7"},
    {"return S:setCurrentTime('12'):currentTime()", "12"},
    {"return S:setCurrentTime(1e12):currentTime()", "2147483647"},
    {"return S:setCurrentTime(-1e12):currentTime()", "-2147483648"},
    {"return S:setCurrentTime(0/0):currentTime()", "0"},
    {"return S:setCurrentTime('x')", "error: invalid arguments in function 'lua_battle_State_setCurrentTime'"},
    {"return S:setCurrentTime(nil)", "error: invalid arguments in function 'lua_battle_State_setCurrentTime'"},
    // unsigned: negative numbers give 0, beyond 32 bits the largest value
    {"return S:addAddedTime(-5):getAddedTime()", "0"},
    {"return S:addAddedTime(4e9):getAddedTime()", "4000000000"},
    {"return S:addAddedTime(1e12):getAddedTime()", "4294967295"},
    // boolean: nil is false; numbers and strings are refused
    {"return S:setEnsureGameOver(true):getEnsureGameOver()", "true"},
    {"return S:setEnsureGameOver(true):setEnsureGameOver(nil):getEnsureGameOver()", "false"},
    {"return S:setEnsureGameOver(0)", "error: invalid arguments in function 'lua_battle_State_setEnsureGameOver'"},
    // string: numbers convert, nil is empty, tables are refused
    {"local c = battle.Command:create(1,2,3,4,5,6,7,8, 5, 0,0,0,0,0,0,0) local v = c:getContent() c:release() return v", "5"},
    {"local c = battle.Command:create(1,2,3,4,5,6,7,8, nil, 0,0,0,0,0,0,0) local v = '[' .. c:getContent() .. ']'"
     " c:release() return v", "[]"},
    {"return battle.Command:create(1,2,3,4,5,6,7,8, {}, 0,0,0,0,0,0,0)",
     "error: invalid arguments in function 'lua_battle_Command_create'"},
    // object: nil passes null, derived classes pass, other classes are refused
    {"return S:addEphemeralEvent(nil) == S", "true"},
    {"return S:addEphemeralEvent(battle.EvtOnBattleStartParam:new(5)):getEntityCount()", "0"},
    {"return S:addEphemeralEvent(battle.Command:new())",
     "error: invalid arguments in function 'lua_battle_State_addEphemeralEvent'"},
    {"return S:addEphemeralEvent(battle.Signal:new())",
     "error: invalid arguments in function 'lua_battle_State_addEphemeralEvent'"},
    // classes the module does not register: only nil
    {"return S:addTriggerGroup(nil) == S", "true"},
    {"return S:addTriggerGroup(battle.Command:new())",
     "error: invalid arguments in function 'lua_battle_State_addTriggerGroup'"},
    // no conversion: always refused with the right count, never called
    {"return S:getEntityByKey(1)", "error: invalid arguments in function 'lua_battle_State_getEntityByKey'"},
    {"return S:getEntityByKey()", "error: battle.State:getEntityByKey has wrong number of arguments: 0, was expecting 1 \n"},
    // integer list argument and result
    {"return S:calcWeightN({})", "0"},
    {"return S:calcWeightN(3)", "error: invalid arguments in function 'lua_battle_State_calcWeightN'"},
    {"return table.concat(battle.EvtOnSummonParam:new(1, 2, 3, 4, {7, 'x', 9}):getPosList(), ',')", "7,9"},
    // optional arguments: defaults fill from the first missing one; the count error names the smallest count
    {"return S:forceRevive() == S", "true"},
    {"return S:forceRevive(true, 1)", "error: battle.State:forceRevive has wrong number of arguments: 2, was expecting 0 \n"},
    {"return battle.EvtTipsParam:new(1, 2, 3):getTargetUnitId()", "-1"},
    {"return battle.EvtTipsParam:new(1, 2, 3, 4):getTargetUnitId()", "4"},
    {"return #battle.EvtTipsParam:new(1, 2, 3):getAssists()", "0"},
    {"return battle.EvtTipsParam:new(1, 2)",
     "error: battle.EvtTipsParam:EvtTipsParam has wrong number of arguments: 2, was expecting 3 \n"},
    {"return battle.EmitParam:new():getName() .. '|' .. battle.EmitParam:new('x'):getName()", "|x"},
    // overloads: a refused value raises the count error, never the argument text
    {"return S:setLogLevel(6):isLogLevelSet(4)", "true"},
    {"return S:setLogLevel('x')", "error: battle.State:setLogLevel has wrong number of arguments: 1, was expecting 1 \n"},
    {"return battle.Emitter:new():off():off('hit') ~= nil", "true"},
    {"return battle.Emitter:new():off(1, 2)", "error: battle.Emitter:off has wrong number of arguments: 2, was expecting 1 \n"},
    // count errors of a method, a constructor and a class function
    {"return battle.Command:new():setResult()", "error: battle.Command:setResult has wrong number of arguments: 0, was expecting 1 \n"},
    {"return battle.HitParam:new()", "error: battle.HitParam:HitParam has wrong number of arguments: 0, was expecting 15 \n"},
    {"return battle.Command:create(1)", "error: battle.Command:create has wrong number of arguments: 1, was expecting 16\n "},
    {"return battle.Command:new(1)", "error: battle.Command:Command has wrong number of arguments: 1, was expecting 0 \n"},
    // results: self (chained), numbers, booleans, strings, objects of the fixed class
    {"return S:setCurrentTime(5):setMvpUnitId(3):getMvpUnitId()", "3"},
    {"local c = battle.Command:new() return c:setMonster(-1, 1, 2) == c", "true"},
    {"local c = battle.Command:new() return tostring(c:acked()) .. tostring(c:inPast(100)) .. tostring(c:inFuture(-5))", "falsefalsefalse"},
    {"return battle.HitParam:new(1,2,3,4,5,6,7, false, true, false, true, 12, 13, 14, true):getIsTargetInStealth()", "true"},
    {"return battle.HitParam:new(11,2,3,4,5,6,7, false, true, false, true, 12, 13, 14, true):getTime()", "11"},
    {"local e = battle.EvtOnHitParam:new(1,2,3,4,5,6,7,8,9,false,true,false,false,10,true,false,'tag',11,12,13,true)"
     " return e:getHitPar():getBuffCasterId() .. e:getTag() .. tostring(e:getIsSubSkill()) .. e:getHitPar():getShake()", "0tagtrue12"},
    {"local e = battle.EvtOnHitParam:new(1,2,3,4,5,6,7,8,9,false,true,false,false,10,true,false,'tag',11,12,13,true,99)"
     " return e:getHitPar():getBuffCasterId()", "99"},
    {"return type(battle.EvtSkillCancelParam:new(1,2,3,4,5,true,false,6):getIsSubSkill())", "number"},
    {"return battle.EvtOnProjectileBounceParam:new('x', 1, 2, 3, 4)",
     "error: invalid arguments in function 'lua_battle_EvtOnProjectileBounceParam_constructor'"},
    {"return battle.EvtOnHitParam:new(1,2,3,4,5,6,7,8,9,false,true,false,false,10,true,false,'tag',11,12,13,true):getName()", "on-hit"},
    {"local s = battle.Signal:new() return s:add(print) == s", "true"},
    {"return battle.Signal:new():add()", "error: battle.Signal:add has wrong number of arguments: 0, was expecting 1 \n"},
    {"return #battle.Signal:new():getScriptHandlers()", "0"},
    {"return battle.BattleResConfig:getInstance():getBattleVersion()", "12"},
    {"return S:getBattleCore()", "nil"},
    // lifecycle class functions: fixed texts, the static count text, the class table back
    {"return battle.BuffEffectConfig:getBengin() .. battle.BuffEffectConfig:getEnd() .. battle.BuffEffectConfig:getActive()",
     "enter-buffexit-buffactive-buff"},
    {"return battle.BuffEffectConfig:getBengin(1)",
     "error: battle.BuffEffectConfig:getBengin has wrong number of arguments: 1, was expecting 0\n "},
    {"return battle.NormalSkillFsm:Destroy() == battle.NormalSkillFsm", "true"},
    {"return getmetatable(battle.NormalSkillFsm:Instance()) == battle.NormalSkillFsm", "true"},
    {"return battle.BattleConfig:getInstance() == battle.BattleConfig:getInstance()", "true"},
    {"return battle.BattleConfig:new() ~= battle.BattleConfig:getInstance()", "true"},
    {"local c = battle.SkillConfig:create() c:release() return pcall(c.release, c)", "false"},
    {"local c = battle.ProjectileConfig:new() return c:release() ~= nil", "true"},
    {"return battle.BattleConfig:getInstance():setFileLoader(battle.ClientFileLoader:new()) ~= nil", "true"},
    {"return battle.BattleConfig:getInstance():setFileLoader(battle.Command:new())",
     "error: invalid arguments in function 'lua_battle_BattleConfig_setFileLoader'"},
    // bound with its neutral answer: a unit's receiver check like every method's
    {"return battle.Unit.inCD(battle.Command:new())",
     "error: battle.Unit:inCD: the receiver is a battle.Command, not a battle.Unit"},
    // receivers are checked against the class and its bases
    {"return battle.State.currentTime(battle.Command:new())",
     "error: battle.State:currentTime: the receiver is a battle.Command, not a battle.State"},
    {"return battle.EmitParam.getName(battle.EvtOnBossAppearParam:new(3))", "on-boss-appear"},
    {"return S.currentTime()", "error: battle.State:currentTime: the receiver is not a battle.State (call it with ':' on an object)"},
    {"return S.currentTime({['.c_instance'] = S})", "0"},
};

class ModuleTest : public LuaModuleTest {};

TEST_F(ModuleTest, EveryKindAndShapeGivesItsValueOrItsExactText) {
  for (const Case& c : kCases) {
    std::string code = std::string("local S = battle.State:new(0, nil)\n") + c.code;
    EXPECT_EQ(eval(code), c.expected) << c.code;
  }
}

// The class table: order, Lua types, bases, method names.
TEST_F(ModuleTest, RegistersTheFiftyTwoClassesWithTheirBasesAndTypeNames) {
  const std::vector<std::pair<const char*, const char*>> bases = {
      {"Entity", "battle.FsmClient"},         {"Skill", "battle.FsmClient"},
      {"Unit", "battle.Entity"},              {"Buff", "battle.Entity"},
      {"Projectile", "battle.Entity"},        {"BehavioralFsm", "battle.Emitter"},
      {"NormalSkillFsm", "battle.BehavioralFsm"}, {"SubSkillFsm", "battle.BehavioralFsm"},
      {"EvtOnHitParam", "battle.EmitParam"},  {"ClientFileLoader", "battle.FileLoader"},
  };
  ASSERT_EQ(zelklua::kClassTableSize, 52u);
  EXPECT_STREQ(zelklua::kClasses[0].field, "EmitParam");
  EXPECT_STREQ(zelklua::kClasses[11].luaType, "BattleCreator");
  EXPECT_STREQ(zelklua::kClasses[51].field, "BattleCore");
  size_t methods = 0;
  for (size_t i = 0; i < zelklua::kClassTableSize; ++i) {
    for (const zelklua::MethodEntry* m = zelklua::kClasses[i].methods; m->name; ++m) ++methods;
  }
  EXPECT_EQ(methods, 1544u);  // with State:fullDigestHex, the digest the tools print
  for (auto [field, base] : bases) {
    for (size_t i = 0; i < zelklua::kClassTableSize; ++i) {
      if (std::string(zelklua::kClasses[i].field) == field) {
        EXPECT_STREQ(zelklua::kClasses[i].base, base) << field;
      }
    }
  }
  EXPECT_EQ(eval("return battle.Unit.isBot ~= nil and battle.Unit.getId ~= nil and battle.Unit.getState ~= nil"), "true");
  EXPECT_EQ(eval("return battle.State == battle.State and type(battle.BattleCreator.createBattleCore)"), "function");
  EXPECT_EQ(eval("return tostring(battle.BattleLogger:new()):match('^BattleLogger: ') ~= nil"), "true");
  EXPECT_EQ(eval("return battle.SkillConfig.BUFF_AFTER_HIT_ON_CASTER ~= nil and battle.ShopItemConfig.Create ~= nil"), "true");
  EXPECT_STREQ(scripthost::TypeNameMaps::luaTypeOfNative("N10zelkbattle7CommandE"), "battle.Command");
  EXPECT_STREQ(scripthost::TypeNameMaps::luaTypeOfNative("13BattleCreator"), "BattleCreator");
  EXPECT_STREQ(scripthost::TypeNameMaps::luaTypeOfNative("16ClientFileLoader"), "ClientFileLoader");
  EXPECT_STREQ(scripthost::TypeNameMaps::luaTypeOfClass("Unit"), "battle.Unit");
  // A ClientFileLoader passes where the abstract file loader is expected.
  EXPECT_TRUE(scripthost::BindingRegistry::isDerived(L, "ClientFileLoader", "battle.FileLoader"));
}

// Every class in its place with its Lua type, its base and exactly the
// functions of the class table (the expected table is class_table.txt).
TEST_F(ModuleTest, ClassTablesHoldExactlyTheListedFunctions) {
  std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/tests/battle/lua/class_table.txt");
  std::string line;
  size_t index = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string field, luaType, base, name;
    words >> field >> luaType >> base;
    ASSERT_LT(index, zelklua::kClassTableSize);
    const zelklua::ClassEntry& c = zelklua::kClasses[index++];
    EXPECT_EQ(c.field, field);
    EXPECT_EQ(c.luaType, luaType);
    EXPECT_EQ(c.base != nullptr ? std::string(c.base) : "-", base) << field;
    std::set<std::string> expected;
    while (words >> name) expected.insert(name);
    std::set<std::string> actual;
    lua_getfield(L, LUA_REGISTRYINDEX, luaType.c_str());
    ASSERT_TRUE(lua_istable(L, -1)) << luaType;
    lua_getglobal(L, "battle");
    lua_getfield(L, -1, field.c_str());
    EXPECT_TRUE(lua_rawequal(L, -1, -3)) << "battle." << field << " is the class table of " << luaType;
    lua_pop(L, 2);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      std::string key = lua_tostring(L, -2);
      if (lua_isfunction(L, -1) && key.rfind("__", 0) != 0) actual.insert(key);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    EXPECT_EQ(actual, expected) << field;
  }
  EXPECT_EQ(index, 52u);
}

// Every listed function calls its operation (the two that no rule defines,
// a unit's own cooldown state and a sequence channel's offset, answer their
// neutral values). The list only shrinks.
TEST_F(ModuleTest, OnlyTheFunctionsOfRulesNotBuiltYetArePending) {
  const std::set<std::string> expected = {};
  std::set<std::string> pending;
  for (size_t i = 0; i < zelklua::kClassTableSize; ++i) {
    for (const zelklua::MethodEntry* m = zelklua::kClasses[i].methods; m->name; ++m) {
      if (m->fn == nullptr) pending.insert(std::string(zelklua::kClasses[i].field) + ":" + m->name);
    }
  }
  EXPECT_EQ(pending, expected);
}

// Ownership: `new` gives the collector the object; release ends it once,
// refuses objects the script does not own, and the box reads as released.
TEST_F(ModuleTest, ReleaseEndsOnlyTheScriptsObjectsAndOnlyOnce) {
  run("c = battle.Command:create(1,2,3,4,5,6,7,8,'',0,0,0,0,0,0,0) c:release()");
  EXPECT_EQ(eval("return c:getSeq()"), "error: battle.Command object was released and cannot be used any more");
  EXPECT_EQ(eval("return c:release()"), "error: battle.Command object was released and cannot be used any more");
  run("n = battle.Command:new() n:release() collectgarbage() collectgarbage()");  // no second free under ASan
  // The driver's own progress result is not the script's to end.
  run("core = battle.BattleCreator:createBattleCoreByDesc('', 0) r = core:progress(0)");
  EXPECT_EQ(eval("return r:release()"),
            "error: battle.ProgressResult:release: this battle.ProgressResult belongs to the battle (or to the "
            "configuration store), not to the script");
  // enqueue hands the command over: the collector must not free it as well.
  run("q = battle.Command:new() core:enqueue(q)");
  EXPECT_EQ(eval("return q:getSeq()"),
            "error: battle.Command object was handed to the battle and cannot be used from the script any more");
  run("q = nil collectgarbage() collectgarbage()");
  run("core:progress(100) core:release()");
  // A state from the driver's history is the driver's; a `new` one the script's.
  run("own = battle.State:new(0, nil) own:release()");
  EXPECT_EQ(eval("return own:currentTime()"), "error: battle.State object was released and cannot be used any more");
}

// A unit kept by Lua past its pool block's return is refused by class name,
// also once the block holds a new unit.
TEST_F(ModuleTest, StalePooledObjectRaisesAnErrorNamingItsClass) {
  zelkbattle::CObjFactory* factory = zelkbattle::CObjFactory::Instance();
  zelkbattle::Unit* unit = factory->CreateUnit(nullptr, 1);
  zelklua::pushBattleObjectByType(L, static_cast<zelkbattle::Entity*>(unit), zelklua::C_Entity);
  lua_setglobal(L, "u");
  EXPECT_EQ(eval("return battle.BattleTargetProgress.getType(u)"),
            "error: battle.BattleTargetProgress:getType: the receiver is a battle.Unit, not a battle.BattleTargetProgress");
  factory->ReleaseUnit(unit);
  EXPECT_EQ(eval("return battle.State:new(0, nil):addEntity(u)"),
            "error: battle.Unit object is gone: the battle recycled it after this value was handed out");
  // The recycled block comes back under a new box.
  zelkbattle::Unit* again = factory->CreateUnit(nullptr, 2);
  zelklua::pushBattleObjectByType(L, static_cast<zelkbattle::Entity*>(again), zelklua::C_Entity);
  lua_setglobal(L, "v");
  EXPECT_EQ(eval("return rawequal(u, v)"), again == unit ? "false" : "false");
  EXPECT_EQ(eval("return battle.Entity ~= nil and getmetatable(v) == battle.Unit"), "true");
  factory->ReleaseUnit(again);
}

// Event arrays accept only event records; fill hands them to the result.
TEST_F(ModuleTest, FillTakesEventRecordsOnly) {
  run("r = battle.ProgressResult:new() e = battle.EvtOnRoundStartParam:new(7)");
  EXPECT_EQ(eval("return r:fill(nil, {battle.Command:new()}, 1, false, 0, false, false)"),
            "error: invalid arguments in function 'lua_battle_ProgressResult_fill'");
  EXPECT_EQ(eval("return r:fill(nil, {}, 1, false, 0, false)"),
            "error: battle.ProgressResult:fill has wrong number of arguments: 6, was expecting 7 \n");
  EXPECT_EQ(eval("return r:fill(nil, {}, {}, false, 0, false, false)"),
            "error: invalid arguments in function 'lua_battle_ProgressResult_fill'");
  run("r:fill(nil, {e, 'skipped'}, 30, true, 2, false, true)");
  // The result owns e now; the script's value of it is spent.
  EXPECT_EQ(eval("return e:getTime()"),
            "error: battle.EvtOnRoundStartParam object was handed to the battle and cannot be used from the script any more");
  EXPECT_EQ(eval("local ev = r:getEvents() return #ev .. ev[1]:getName() .. r:getAccumulator() .. tostring(r:getFinished())"),
            "1on-round-start30true");
  EXPECT_EQ(eval("return getmetatable(r:getEvents()[1]) == battle.EvtOnRoundStartParam"), "true");
  // The result owns e now: collecting the Lua value must not free it; clearing the result does.
  run("e = nil collectgarbage() collectgarbage() ev = r:getEvents()[1] r:clear()");
  EXPECT_EQ(eval("return #r:getEvents()"), "0");
  EXPECT_EQ(eval("return ev:getTime()"),
            "error: battle.EvtOnRoundStartParam object is gone: the battle recycled it after this value was handed out");
  run("r:release()");
}

}  // namespace

namespace {

// The skill-table reader: numeric keys, the first entry of a key kept,
// other keys and values left out, other classes refused.
TEST_F(ModuleTest, SkillTableReaderTakesSkillsUnderNumberKeysOnly) {
  zelkbattle::CObjFactory* factory = zelkbattle::CObjFactory::Instance();
  zelkbattle::Skill* a = factory->CreateSkill(nullptr, nullptr, nullptr, 1);
  zelkbattle::Skill* b = factory->CreateSkill(nullptr, nullptr, nullptr, 1);
  zelklua::pushBattleObject(L, a, zelklua::C_Skill);
  lua_setglobal(L, "skillA");
  zelklua::pushBattleObject(L, b, zelklua::C_Skill);
  lua_setglobal(L, "skillB");
  auto read = [&](const char* code, std::map<int, zelkbattle::Skill*>* out) {
    luaL_dostring(L, code);
    bool ok = zelklua::readSkillTable(L, -1, out);
    lua_pop(L, 1);
    return ok;
  };
  std::map<int, zelkbattle::Skill*> m;
  EXPECT_TRUE(read("return {[1.5] = skillA, [1] = skillB}", &m));
  ASSERT_EQ(m.size(), 1u);
  EXPECT_TRUE(m.begin()->first == 1);
  m.clear();
  EXPECT_TRUE(read("return {x = skillA, [2] = 'not a skill', [3] = skillB}", &m));
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m.at(3), b);
  m[7] = nullptr;
  EXPECT_TRUE(read("return {[7] = skillA}", &m));  // an existing key keeps its value
  EXPECT_EQ(m.at(7), nullptr);
  EXPECT_FALSE(read("return 5", &m));
  EXPECT_FALSE(read("return {[1] = battle.Command:new()}", &m));
  factory->ReleaseSkill(a);
  factory->ReleaseSkill(b);
}

}  // namespace
