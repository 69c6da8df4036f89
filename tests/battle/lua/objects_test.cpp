// Units, skills, entities and the configuration store as the scripts reach
// them on a live battle: fixed answers, the shapes of the command makers and
// the instruction methods, receivers, per-entry entity classes, and which
// objects a script may end.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/battle/lua/lua_fixture.h"

namespace {

class ObjectsTest : public LuaModuleTest {
 protected:
  void SetUp() override {
    LuaModuleTest::SetUp();
    run("battle.BattleResConfig:getInstance():load('" + std::string(ZELK_SOURCE_DIR) + "/samples/config/')");
    std::ifstream in(std::string(ZELK_BINARY_DIR) + "/samples/quick_3v3.pb", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    lua_pushlstring(L, bytes.data(), bytes.size());
    lua_setglobal(L, "bytes");
    run("core = battle.BattleCreator:createBattleCoreByQuickBattle(bytes, #bytes) s = core:lastState()"
        " u = s:getUnitById(1) foe = s:getUnitById(4) local _ _, skill = next(u:getSkills())");
  }
  void TearDown() override {
    run("core:release() battle.BattleResConfig:getInstance():destroy()");
    LuaModuleTest::TearDown();
  }
};

struct Case {
  const char* code;  // an expression; u, foe (units of the sample battle), skill (one of u's), s (the state)
  const char* expected;
};

TEST_F(ObjectsTest, UnitsAndSkillsAnswerThroughEveryShape) {
  const Case cases[] = {
      // fixed answers
      {"u:commonCD()", "1000"},
      {"foe:commonCD()", "1000"},
      {"u:getReviveIntervalTime()", "20000"},
      {"skill:deployD()", "0"},
      {"getmetatable(skill) == battle.Skill and skill:unit() == u", "true"},
      // hit points and resources, setters chained
      {"u:hp() == u:hpMax() and u:alive() and not u:dead()", "true"},
      {"foe:setHp(1):hp() .. ' ' .. tostring(foe:alive())", "1 true"},
      {"foe:setHp(0, false):hp() .. ' ' .. tostring(foe:dead())", "0 true"},
      {"u:setHp()", "error: battle.Unit:setHp has wrong number of arguments: 0, was expecting 1 \n"},
      {"u:setHp('x')", "error: invalid arguments in function 'lua_battle_Unit_setHp'"},
      {"u:getThreat(99)", "0"},
      {"u:getBuffCount(20001) .. u:getBuffCount(20001, 3)", "00"},
      // the command makers: a new command the script owns
      {"u:makeSkillCommand(1)", "error: battle.Unit:makeSkillCommand has wrong number of arguments: 1, was expecting 2 \n"},
      {"u:makeSkillCommand(1, 2, 3, 4, 5)",
       "error: battle.Unit:makeSkillCommand has wrong number of arguments: 5, was expecting 2 \n"},
      {"(function() local a, b = u:makeSkillCommand(100, 10013), u:makeSkillCommand(100, 10013, 0, 0)"
       " local v = a:contentString() == b:contentString() and a:getSkillId() == 10013 a:release() b:release()"
       " return v end)()",
       "true"},
      {"(function() local c = u:makeTalkCommand(5, 'hi') local v = c:getContent() c:release() return v end)()", "hi"},
      // no conversion: the instruction methods refuse, the results give back their topmost value
      {"u:queueInstruction(1)", "error: invalid arguments in function 'lua_battle_Unit_queueInstruction'"},
      {"u:queueInstruction()", "error: battle.Unit:queueInstruction has wrong number of arguments: 0, was expecting 1 \n"},
      {"u:getItem(7)", "7"},
      {"u:getSubscribe() == u and u:getChantSpeed() == u", "true"},
      {"u:insertUsableSkill(1)", "error: invalid arguments in function 'lua_battle_Unit_insertUsableSkill'"},
      {"skill:calculateChantD(1, 2)", "error: invalid arguments in function 'lua_battle_Skill_calculateChantD'"},
      // objects and containers
      {"u:getSkill(skill:id()) == skill and u:getSkills()[skill:id()] == skill", "true"},
      {"u:getSkill(424242)", "nil"},
      {"u:setSkills(5)", "error: invalid arguments in function 'lua_battle_Unit_setSkills'"},
      {"s:getEntityById(u:getId()) == u and battle.Entity.getId(u) == u:getId()", "true"},
      {"u:revive('') == u", "true"},
      // the optional arguments of a skill's cancel and range test
      {"skill:withInRangePoint(u:pos()) == skill:withInRangePoint(u:pos(), 100)", "true"},
      {"type(skill:cancel(0, 0))", "number"},
      // receivers are checked against the class
      {"battle.Unit.hp(battle.Command:new())", "error: battle.Unit:hp: the receiver is a battle.Command, not a battle.Unit"},
      {"battle.Skill.id(u)", "error: battle.Skill:id: the receiver is a battle.Unit, not a battle.Skill"},
      {"u.hp()", "error: battle.Unit:hp: the receiver is not a battle.Unit (call it with ':' on an object)"},
      // numbers out of range clamp
      {"foe:setMana(1e12):mana() == foe:manaMax()", "true"},
      {"u:getThreat(-1e12)", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(std::string("return ") + c.code), c.expected) << c.code;
}

TEST_F(ObjectsTest, EntityTablesListEachEntryUnderItsOwnClass) {
  // The sample battle's world: six units.
  EXPECT_EQ(eval("local n = 0 for id, e in pairs(s:getEntities()) do"
                 " if getmetatable(e) ~= battle.Unit or e:getId() ~= id then return 'bad ' .. id end n = n + 1 end"
                 " return n"),
            "6");
  // A world the script builds: a plain entity, a projectile and a unit.
  EXPECT_EQ(eval("local w = battle.State:new(0, nil)"
                 " w:addEntity(battle.Entity:new(w, 1)):addEntity(battle.Projectile:new(w, 2)):addEntity(battle.Unit:new(w, 1))"
                 " local names = {} for id, e in pairs(w:getEntities()) do"
                 "   names[#names + 1] = tostring(e):match('^[%w.]+') .. (e:getId() == id and '' or '?') end"
                 " table.sort(names) w:release() return table.concat(names, ' ')"),
            "battle.Entity battle.Projectile battle.Unit");
  EXPECT_EQ(eval("return getmetatable(s:getEntityById(424242))"), "nil");
}

TEST_F(ObjectsTest, OnlyTheScriptsOwnObjectsAndRecordsCanBeEnded) {
  const std::string refusal = " belongs to the battle (or to the configuration store), not to the script";
  EXPECT_EQ(eval("return u:release()"), "error: battle.Unit:release: this battle.Unit" + refusal);
  EXPECT_EQ(eval("return battle.Entity.release(u)"), "error: battle.Entity:release: this battle.Unit" + refusal);
  EXPECT_EQ(eval("return skill:release()"), "error: battle.Skill:release: this battle.Skill" + refusal);
  const Case stored[] = {
      {"cfg:getSkillConfig(10011):release()", "battle.SkillConfig:release: this battle.SkillConfig"},
      {"cfg:getBuffConfig(20001):release()", "battle.BuffConfig:release: this battle.BuffConfig"},
      {"cfg:getObjectConfig('101'):release()", "battle.ObjectConfig:release: this battle.ObjectConfig"},
      {"cfg:getEffectConfig('hit_spark'):getObjectCfg():release()",
       "battle.ObjectConfig:release: this battle.ObjectConfig"},
      {"cfg:getEffectConfig('hit_spark'):release()", "battle.EffectConfig:release: this battle.EffectConfig"},
  };
  for (const Case& c : stored) {
    EXPECT_EQ(eval(std::string("local cfg = battle.BattleConfig:getInstance() return ") + c.code),
              std::string("error: ") + c.expected + refusal)
        << c.code;
  }
  // The store still holds them.
  EXPECT_EQ(eval("local cfg = battle.BattleConfig:getInstance()"
                 " return cfg:getSkillConfig(10011):getName() .. cfg:getEffectConfig('hit_spark'):getObjectCfg():getDir()"),
            "rallyeffect/spark");
  // What the script made it ends: once, and the collector then leaves it.
  run("mine = battle.Unit:new(nil, 1) mine:release() collectgarbage() collectgarbage()");
  EXPECT_EQ(eval("return mine:hp()"), "error: battle.Unit object was released and cannot be used any more");
  run("battle.Unit:new(nil, 2) battle.Skill:new(nil, nil, nil, 1) collectgarbage() collectgarbage()");  // back to the pools
  // Copies are the script's until it hands them on.
  run("local k = skill:clone(s, u) k:release() u:clone(s):release() local w = battle.State:new(0, nil)"
      " w:addEntity(foe:clone(w)) w:release()");
  run("local k = skill:clone(s, foe) local sk = {[k:id()] = k} local m = battle.Unit:new(nil, 1) m:setSkills(sk)"
      " assert(not pcall(k.release, k)) m:release()");
  // A skill kept past its battle: its pool block moved on, the value is refused.
  run("local c = battle.BattleCreator:createBattleCoreByQuickBattle(bytes, #bytes)"
      " kept = select(2, next(c:lastState():getUnitById(1):getSkills())) c:release()");
  EXPECT_EQ(eval("return kept:id()"),
            "error: battle.Skill object is gone: the battle recycled it after this value was handed out");
}

TEST_F(ObjectsTest, ConfigurationStoreAnswersDefaultsForWhatItDoesNotHold) {
  const Case cases[] = {
      {"cfg:getKVPairsValue('no such key', 7)", "7"},
      {"cfg:getKVPairsValue('no such key')", "0"},
      {"cfg:getKVPairsValue('copy_threat')", "50"},
      {"cfg:getKVPairsValue()", "error: battle.BattleConfig:getKVPairsValue has wrong number of arguments: 0, was expecting 1 \n"},
      {"cfg:getBuffConfig(424242)", "nil"},
      {"cfg:getSkillConfig(10013):getSkillLvPar(1, 'damage') .. ' ' .. cfg:getSkillConfig(10013):getDamage(2)", "180 150"},
      {"cfg:getSkillConfig(10013):getSkillLvPar(1, 'ragecost')", "2147483647"},
      {"cfg:getSkillConfig(10013):getAnimationchantD(1, 0)", "400"},
      {"cfg:getSkillConfig(10013):getAnimationchantD(1, 1)",
       "error: invalid arguments in function 'lua_battle_SkillConfig_getAnimationchantD'"},
      {"cfg:getSkillConfig(10011):canTargetSelf() and not cfg:getSkillConfig(10011):canTargetFoe()", "true"},
      {"battle.SkillConfig:targetSelectionNeeded(nil)", "false"},
      {"#cfg:getSkillConfig(10011):getEffects()", "1"},
      {"cfg:getSkillConfigs()[10013]:getName()", "firestorm"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval(std::string("local cfg = battle.BattleConfig:getInstance() return ") + c.code), c.expected)
        << c.code;
  }
}

}  // namespace
