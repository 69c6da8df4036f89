// Configuration records as the scripts read them: the per-level rule and
// the key order of getSkillLvPar, the animation list's bounds, the eighteen
// target parties, checkValid, and the defaults and ownership of records the
// script makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/config/config_skill.h"
#include "battle/lua/lua_battle_runtime.h"
#include "tests/battle/lua/lua_fixture.h"

namespace {

using zelkbattle::NullInt;
using zelkbattle::SkillConfig;
using zelkbattle::SkillLvData;

// The keys of getSkillLvPar in the order it compares them, with the getter
// of the same value.
struct LvKey {
  std::string name;
  std::string getter;
};

// The position of a key in this list is its number k, which the fixture and the tests turn into
// expected values, so slotOf has to walk the same order. The six families take 0 to 32, then
// damage is 33, manacost 34 and cd 35.
std::vector<LvKey> lvKeys() {
  std::vector<LvKey> keys;
  // Appends n numbered pairs counting from 1, so family("sPar", "getSPar", 3) gives sPar1/getSPar1
  // up to sPar3/getSPar3.
  auto family = [&](const char* key, const char* getter, int n) {
    for (int i = 1; i <= n; ++i) keys.push_back({key + std::to_string(i), getter + std::to_string(i)});
  };
  family("sPar", "getSPar", 3);
  family("bPar", "getBPar", 6);
  family("bExtPar", "getBExtPar", 6);
  family("buffCh", "getBuffCh", 6);
  family("buffTime", "getBuffTime", 6);
  family("buffLayerNum", "getBuffLayerNum", 6);
  keys.push_back({"damage", "getDamage"});
  keys.push_back({"manacost", "getManaCost"});
  keys.push_back({"cd", "getCdD"});
  return keys;
}

// The value slot of key k (in lvKeys order) in a level record.
NullInt& slotOf(SkillLvData& d, size_t k) {
  // The arrays and their sizes repeat the families of lvKeys in the same order; a family added or
  // moved there must change here too.
  NullInt* families[] = {d.sPar, d.bPar, d.bExtPar, d.buffCh, d.buffTime, d.buffLayerNum};
  const int sizes[] = {3, 6, 6, 6, 6, 6};
  for (int f = 0; f < 6; ++f) {
    // Each family that k lies beyond is subtracted from it. For k = 15 (buffCh1) the remainder
    // goes 15, 12, 6, 0 and lands on buffCh[0].
    if (k < static_cast<size_t>(sizes[f])) return families[f][k];
    k -= sizes[f];
  }
  // Past the families k has dropped by 33, so 0, 1 and 2 are left for damage, manacost and cd.
  return k == 0 ? d.damage : k == 1 ? d.manaCost : d.cd;
}

// Builds one skill with level records in C++ and shows it to Lua as the global cfg. The records
// are members of the fixture and are linked by plain pointers, so they have to stay alive as long
// as a Lua value can reach them.
class RecordsTest : public LuaModuleTest {
 protected:
  void SetUp() override {
    LuaModuleTest::SetUp();
    cfg_.kind = 1;
    cfg_.damageDefs.push_back(new zelkbattle::DamageDef());
    // 77 lies outside the 100 + k and 1000 + k ranges, so an answer of 77 can have come from this
    // definition alone.
    cfg_.damageDefs.back()->amount = 77;
    // Key k: its own value 100 + k; the level-3 record sets the even keys
    // to 1000 + k, except the cooldown, which a level record never carries.
    const std::vector<LvKey> keys = lvKeys();
    for (size_t k = 0; k < keys.size(); ++k) {
      // The skill's own damage is its first definition's amount, not a key.
      if (keys[k].name != "damage") slotOf(cfg_.base, k) = NullInt{static_cast<int32_t>(100 + k), true};
      // Even keys take a level value: manacost (k = 34) becomes 1034 at level 3. Damage (33) and
      // cd (35) are odd, so the level-3 record leaves both unset and they fall back to the skill's
      // own values.
      if (k % 2 == 0 && keys[k].name != "cd") slotOf(level3_.data, k) = NullInt{static_cast<int32_t>(1000 + k), true};
    }
    level3_.skillLv = 3;
    cfg_.levelups[3] = &level3_;
    cfg_.levelups[5] = &empty5_;
    // Two animations; level 3 overrides the second one's chant time and name.
    for (int i = 0; i < 2; ++i) {
      // The tens digit tells the field and the units digit the animation, so a wrong field or a
      // wrong index shows in the number itself. The ids 7 and 8 differ from the indices 0 and 1 on
      // purpose of telling the two apart.
      zelkbattle::AnimationGroup a;
      a.id = 7 + i;
      a.chant = "chant" + std::to_string(i);
      a.release = "release" + std::to_string(i);
      a.chantD = 10 + i;
      a.prepareD = 20 + i;
      a.releaseD = 30 + i;
      a.releaseFinishD = 40 + i;
      a.restrictionD = 50 + i;
      a.recoverD = 60 + i;
      cfg_.animations.push_back(a);
    }
    anim3_.chantD = NullInt{99, true};
    anim3_.chant = zelkbattle::NullString{"loud", true};
    // The keys are the level and then the animation's id, not its index: id 8 is the animation at
    // index 1. Its fields left unset, such as the release name, still come from the animation.
    cfg_.animationLevelups[3][8] = &anim3_;
    push(&cfg_, "cfg");
  }
  void TearDown() override {
    LuaModuleTest::TearDown();  // the Lua values go before the records
  }
  // Binds a record owned by the C++ side to a Lua global. lua_setglobal pops the pushed value, so
  // the stack stays balanced; the caller keeps the record alive until Lua has let go of it.
  void push(SkillConfig* c, const char* global) {
    zelklua::pushBattleObject(L, c, zelklua::C_SkillConfig);
    lua_setglobal(L, global);
  }

  SkillConfig cfg_;
  zelkbattle::SkillLevelupConfig level3_;
  zelkbattle::SkillLevelupConfig empty5_;
  zelkbattle::SkillAnimationLevelupConfig anim3_;
};

// Reads every key both by name and through its own getter and wants the same answer. For bPar2 (k
// = 4) that is 1004 at level 3 and 104 at levels 4 and 5.
TEST_F(RecordsTest, PerLevelValuesFollowTheLevelRecordElseTheSkillsOwnInKeyOrder) {
  const std::vector<LvKey> keys = lvKeys();
  for (size_t k = 0; k < keys.size(); ++k) {
    const LvKey& key = keys[k];
    const bool damage = key.name == "damage";
    const int own = damage ? 77 : static_cast<int>(100 + k);  // damage falls back to the first definition
    const int at3 = (k % 2 == 0 && key.name != "cd") ? static_cast<int>(1000 + k) : own;
    for (int level : {3, 4, 5}) {  // 4: no record; 5: a record that sets nothing
      const std::string want = std::to_string(level == 3 ? at3 : own);
      const std::string lv = std::to_string(level);
      EXPECT_EQ(eval("return cfg:getSkillLvPar(" + lv + ", '" + key.name + "')"), want) << key.name << " " << lv;
      EXPECT_EQ(eval("return cfg:" + key.getter + "(" + lv + ")"), want) << key.getter << " " << lv;
    }
  }
  // Keys match exactly: letter case, a trailing space and numbers just outside a family (sPar0,
  // bPar7) all count as unknown. The answer is then the largest 32-bit signed integer, even though
  // level 3 has a record.
  for (const char* name : {"ragecost", "energycost", "sPar0", "spar1", "bPar7", "CD", "cdD", "damage ", ""}) {
    EXPECT_EQ(eval(std::string("return cfg:getSkillLvPar(3, '") + name + "')"), "2147483647") << name;
  }
  // The level-less forms read the level the script runner set last.
  EXPECT_EQ(eval("return cfg:bpar1() .. ' ' .. cfg:buffch1() .. ' ' .. cfg:damage()"), "103 115 77");
  // The Lua value refers to this same object, so a level set from C++ shows in the next call.
  // bpar2 is k = 4 and buffch2 is k = 16, hence 1004 and 1016; bpar1 (k = 3) keeps 103.
  cfg_.setLevel(3);
  EXPECT_EQ(eval("return cfg:bpar1() .. ' ' .. cfg:bpar2() .. ' ' .. cfg:buffch2() .. ' ' .. cfg:damage()"),
            "103 1004 1016 77");
}

// Two groups of getters read the same list: the short ones answer 0 or an empty string for a bad
// index, the getAnimation ones raise a Lua error.
TEST_F(RecordsTest, AnimationFormsRefuseAnIndexOutsideTheListAndTheShortFormsAnswerNeutrally) {
  const struct {
    const char* code;
    const char* expected;
  } cases[] = {
      {"cfg:getAnimationCount()", "2"},
      {"cfg:chantD(0, 0)", "10"},
      {"cfg:chantD(0, 1)", "11"},
      {"cfg:chantD(3, 1)", "99"},  // the level's record for the animation's id
      {"cfg:chantD(3, 0)", "10"},
      {"cfg:recoverD(3, 1)", "61"},
      {"cfg:getChantAnim(3, 1)", "loud"},
      {"cfg:getReleaseAnim(3, 1)", "release1"},
      {"cfg:chantD(0, 2)", "0"},
      {"cfg:prepareD(0, -1)", "0"},
      {"'[' .. cfg:getChantAnim(0, 2) .. ']'", "[]"},
      {"'[' .. cfg:getReleaseAnim(0, -1) .. ']'", "[]"},
      {"cfg:getAnimationchantD(3, 1)", "99"},
      {"cfg:getAnimationreleaseFinishD(0, 1)", "41"},
      {"cfg:getAnimationStringchantAnim(0, 0)", "chant0"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(std::string("return ") + c.code), c.expected) << c.code;
  for (const char* name : {"getAnimationchantD", "getAnimationprepareD", "getAnimationreleaseD",
                           "getAnimationreleaseFinishD", "getAnimationrestrictionD", "getAnimationrecoverD",
                           "getAnimationStringchantAnim", "getAnimationStringreleaseAnim"}) {
    // With two animations, 2 is the first index past the end and -1 the last one before the start.
    for (const char* index : {"2", "-1", "1e9"}) {
      EXPECT_EQ(eval(std::string("return cfg:") + name + "(0, " + index + ")"),
                std::string("error: invalid arguments in function 'lua_battle_SkillConfig_") + name + "'")
          << name << " " << index;
    }
  }
}

TEST_F(RecordsTest, EachTargetPartyAnswersItsOwnTestOnly) {
  // The party type each named test asks for; 13 and 15 are the npc groups.
  const std::vector<std::pair<int, const char*>> named = {
      {0, "canTargetFoe"},          {1, "canTargetSelf"},           {2, "canTargetPal"},
      {3, "canTargetBuffCaster"},   {4, "canTargetBuffEventTrigger"}, {5, "canTargetBuffEventTarget"},
      {6, "canTargetFoeSummon"},    {7, "canTargetSelfSummon"},     {8, "canTargetPalSummon"},
      {9, "canTargetSelfSummoner"}, {10, "canTargetFoeNotSummoner"}, {11, "canTargetPalNotSummoner"},
      {12, "canTargetBoss"},        {14, "canTargetPalCorpse"},     {16, "canTargetFoeMonster"},
      {17, "canTargetPalMonster"},
  };
  for (int party = 0; party <= 17; ++party) {
    SkillConfig one;
    // The skill has this one party and no other. The text counts as npc group 7 despite the words
    // after the number, which the group tests below rely on.
    one.targetParties[party] = zelkbattle::TargetPartyParam{party, "7 of them"};
    push(&one, "one");
    EXPECT_EQ(eval("return one:canTarget(" + std::to_string(party) + ")"), "true") << party;
    // The neighbouring party must be refused; the remainder wraps 17 round to 0 to stay within the
    // eighteen types.
    EXPECT_EQ(eval("return one:canTarget(" + std::to_string((party + 1) % 18) + ")"), "false") << party;
    // Parties 13 and 15 are missing from the table, so on those two rounds each named test has to
    // answer false.
    for (const auto& [type, name] : named) {
      EXPECT_EQ(eval(std::string("return one:") + name + "()"), type == party ? "true" : "false")
          << name << " on party " << party;
    }
    EXPECT_EQ(eval("return one:canTargetNpcGroup({3, 7})"), party == 13 ? "true" : "false") << party;
    EXPECT_EQ(eval("return one:canTargetSummonerNpcGroup({7})"), party == 15 ? "true" : "false") << party;
    EXPECT_EQ(eval("return one:canTargetNpcGroup({8})"), "false") << party;
    // The record is a local of this round. Clearing the global and running a full collection drops
    // the Lua value before the record is destroyed, so the collector never meets a dangling
    // pointer.
    lua_pushnil(L);
    lua_setglobal(L, "one");
    lua_gc(L, LUA_GCCOLLECT, 0);
  }
}

TEST_F(RecordsTest, CheckValidWantsBuffIdsExactlyWhenThereIsABuffScript) {
  const struct {
    int kind, buffId;
    const char* script;
    const char* valid;
  } cases[] = {
      {0, 0, "", "false"}, {1, 0, "", "true"}, {1, 5, "", "false"}, {1, 5, "on_hit", "true"}, {1, 0, "on_hit", "false"},
  };
  for (const auto& c : cases) {
    SkillConfig s;
    s.kind = c.kind;
    // The id goes in slot 2 and the script in slot 4, yet the pair is valid: the check asks
    // whether there is an id and a script at all, not whether they share a slot.
    s.buffId[2] = c.buffId;
    s.buffScript[4] = c.script;
    push(&s, "s");
    EXPECT_EQ(eval("return s:checkValid()"), c.valid) << c.kind << " " << c.buffId << " " << c.script;
    // As with the party records, Lua has to drop its value before this local goes out of scope.
    lua_pushnil(L);
    lua_setglobal(L, "s");
    lua_gc(L, LUA_GCCOLLECT, 0);
  }
}

TEST_F(RecordsTest, RecordsTheScriptCreatesHaveTheirDefaultsAndEndOnlyOnce) {
  const struct {
    const char* code;
    const char* expected;
  } cases[] = {
      {"p:getBindType() .. ' ' .. p:getHeadon() .. ' ' .. p:getEffectSize()", "3 2 100"},
      // the record's own defaults (those of a record read without the keys)
      {"p:getZOrder() .. ' ' .. p:getUniqueness() .. ' ' .. p:getEffectMovement()", "1 1 1"},
      {"p:getId() + p:getCurvedFixedIndex() + p:getCurvedRandomIndex() + p:getDamageReductionParam()", "0"},
      {"tostring(p:getCanBounce()) .. tostring(p:getCanDamageIntersect())", "truefalse"},
      {"'[' .. p:getFromPlace() .. p:getToPlace() .. p:getFromParam() .. p:getToParam() .. p:getObjectId()"
       " .. p:getDamageReductionScript() .. ']'", "[]"},
      {"#p:getEffects() .. tostring(p:getSummonEffectCfg())", "0nil"},
      {"o:getId() .. o:getDir() .. o:getArmatureName() .. o:getAnimation()", "idirarmanim"},
      {"keep(o:clone()):getAnimation()", "anim"},
      {"'[' .. keep(battle.ObjectConfig:create()):getId() .. ']'", "[]"},
      {"battle.ObjectConfig:create(1)",
       "error: battle.ObjectConfig:create has wrong number of arguments: 1, was expecting 0"},
      {"table.concat(keep(battle.StartBuffConfig:create()):strengths(), ',')", "0,0,0"},
      {"keep(battle.BuffEffectConfig:create()):getId()", "0"},
      {"keep(battle.BuffConfig:create()):generateTypes():hasType(0)", "false"},
  };
  // keep stores a new record in made, so it stays reachable and can be released by hand after the
  // cases. The collections run while p and o are held by globals, which must carry them through.
  run("p = battle.ProjectileConfig:create() o = battle.ObjectConfig:create('i', 'dir', 'arm', 'anim')"
      " made = {} function keep(r) made[#made + 1] = r return r end collectgarbage() collectgarbage()");
  for (const auto& c : cases) EXPECT_EQ(eval(std::string("return ") + c.code), c.expected) << c.code;
  run("p:release() o:release() for _, r in ipairs(made) do r:release() end");
  // The globals still hold their values after release; a use or a second release has to end in a
  // Lua error rather than touch the freed record.
  EXPECT_EQ(eval("return p:getId()"), "error: battle.ProjectileConfig object was released and cannot be used any more");
  EXPECT_EQ(eval("return o:release()"), "error: battle.ObjectConfig object was released and cannot be used any more");
}

}  // namespace
