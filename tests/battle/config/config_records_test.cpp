// Record readers: skills and their per-level fallback, nested skill records,
// buffs and effects, AI, monster libraries and revive intervals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/config/battle_config.h"
#include "tests/battle/config_support.h"

namespace zelkbattle {
namespace {

using testing_support::errorLine;
using testing_support::LogCapture;
using testing_support::TextLoader;

// A store loaded from one text; `log` sees what loading wrote.
class ConfigRecordsTest : public ::testing::Test {
 protected:
  // Loads with an empty directory, since TextLoader serves the text whatever the path. The store
  // gets the loader's address rather than its text, so the text has to be set before the load.
  void load(const std::string& text) {
    loader_.set(text);
    config_.setFileLoader(&loader_);
    config_.load("");
  }

  // The order of these members matters: they are destroyed from the bottom up, so config_ goes
  // first, while the loader it points to and the log capture are still alive.
  LogCapture log_;
  TextLoader loader_{""};
  BattleConfig config_;
};

// Only level 2 has a record, so levels 1 and 3 show the skill's own values on both sides of it.
// The two sections spell the same value differently: "manacost", "cd" and "damage" in the level
// record stand for "mana_cost", "cdD" and the "amount" of the first damageDef in the skill.
TEST_F(ConfigRecordsTest, SkillLevelsFallBackValueByValue) {
  load(R"({"checksum": "c",
    "skilllevelup": [{"skillId": 1, "skillLv": 2, "buffCh1": 5000, "manacost": 7, "cd": 100, "damage": 55,
                      "consumeAllComboPoint": true}],
    "skills": [{"_id": 1, "kind": "skill", "buffCh1": 3000, "buffTime2": 800, "mana_cost": 3, "cdD": 900,
                "consumeAllComboPoint": false, "damageDef": [{"amount": 40}],
                "buffId2": 9, "buffId5": 9, "bExtPar2": 21, "bExtPar5": 51, "sPar2": 4}]})");
  SkillConfig* s = config_.getSkillConfig(1);
  ASSERT_NE(s, nullptr);
  // One row per level. Fallback is decided for each value and not for the record as a whole: at
  // level 2 buffCh1 is 5000 from the record, while buffTime2 is still the skill's 800.
  struct Case {
    int level;
    int32_t buffCh1, buffTime2, mana, cd, damage;
    bool consumeAll;
  } cases[] = {
      {1, 3000, 800, 3, 900, 40, false},
      {2, 5000, 800, 7, 100, 55, true},  // buffTime2 unset at level 2: the skill's own
      {3, 3000, 800, 3, 900, 40, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s->getBuffCh1(c.level), c.buffCh1) << c.level;
    EXPECT_EQ(s->getBuffTime2(c.level), c.buffTime2) << c.level;
    EXPECT_EQ(s->getManaCost(c.level), c.mana) << c.level;
    EXPECT_EQ(s->getCdD(c.level), c.cd) << c.level;
    EXPECT_EQ(s->getDamage(c.level), c.damage) << c.level;
    EXPECT_EQ(s->getConsumeAllComboPoint(c.level), c.consumeAll) << c.level;
    // Lookup by name uses the level record's spelling, "manacost" and "cd", even at levels 1 and
    // 3, where the value comes from the skill. It must agree with the typed getters above.
    EXPECT_EQ(s->getSkillLvPar(c.level, "manacost"), c.mana) << c.level;
    EXPECT_EQ(s->getSkillLvPar(c.level, "cd"), c.cd) << c.level;
    EXPECT_EQ(s->getSkillLvPar(c.level, "buffCh1"), c.buffCh1) << c.level;
  }
  // Neither the level nor the skill sets "ragecost", and the answer is then the largest int32_t,
  // not 0. A caller that adds to it would overflow.
  EXPECT_EQ(s->getSkillLvPar(1, "ragecost"), 2147483647);
  EXPECT_EQ(s->getSkillLvPar(1, "sPar2"), 4);
  // The second argument is a buff id, not a slot number. Buff 9 sits in buffId2 and buffId5, whose
  // parameters are 21 and 51; buff 8 is in no slot, which gives 0.
  EXPECT_EQ(s->getSkillLvExtPar(1, 9), 21);  // slot 2 answers before slot 5
  EXPECT_EQ(s->getSkillLvExtPar(1, 8), 0);
  // The forms without a level argument follow setLevel(), so after this call they read the level 2
  // record: 5000 and 55.
  s->setLevel(2);
  EXPECT_EQ(s->buffch1(), 5000);
  EXPECT_EQ(s->damage(), 55);
  EXPECT_EQ(s->getBuffCh1(4), 3000);  // the level-taking forms ignore the current level
}

// Skill 1 channels into skill 2 and covers target parsing; skill 2 covers animations and their
// level record; the others cover the validity check, one combination of buff ids and scripts each.
TEST_F(ConfigRecordsTest, SkillTargetsChannelAnimationsAndValidity) {
  load(R"({"checksum": "c",
    "skillanimationlevelup": [{"skillId": 2, "skillLv": 1, "animationId": 8, "release": "big", "recoverD": 9}],
    "skills": [
      {"_id": 1, "kind": "skill", "target": {"type": "point", "select": true,
        "party": [{"who": "foe"}, {"who": "npc-group"}, {"who": "foe"}, {}],
        "partypar": [{"par": 7}, {"par": "12x"}, {"par": "later"}, {"par": 1.5}, {"par": 99}],
        "sort": [{"by": "master-marked"}, {"by": "random"}], "sortpar": [{"par": 44}]},
       "channelType": "sequenceByCPConsume|3", "channel": [2], "stealBuffChance": 5, "stealBuffPar": "1|2;3|4|5"},
      {"_id": 2, "kind": "attack", "channelType": "sequenceByCPConsume",
       "animations": [{"ID": 8, "chant": "c", "release": "r", "recoverD": 4, "chantD": 3}],
       "damageDef": [{"range": 321}]},
      {"kind": "skill", "name": "no id"},
      {"_id": 3, "buffId1": 5},
      {"_id": 4, "kind": "skill", "buffId4": 5},
      {"_id": 5, "kind": "skill", "buffScript2": "s"},
      {"_id": 6, "kind": "skill", "buffScript6": "s", "buffId3": 1}]})");
  // The whole log is compared, so order and silence count too: the record without an "_id" logs
  // nothing, and skills 4 and 6 pass the check. Skill 3 logs twice, once for its absent kind and
  // once for the check.
  EXPECT_EQ(log_.take(), (std::vector<std::string>{
                             errorLine("skill:1 has more target sort rule!!!!"),
                             errorLine("makeSkillKind error: unknown skill kind :!!!!"),
                             errorLine("check skill(3) failed"),
                             errorLine("check skill(5) failed"),
                         }));
  SkillConfig* s1 = config_.getSkillConfig(1);
  ASSERT_NE(s1, nullptr);
  EXPECT_TRUE(s1->targetSelectionNeeded());
  EXPECT_TRUE(s1->isTargetKindPoint());
  // Four party entries give three keys, because "foe" comes twice: 0 for "foe", 13 for "npc-group"
  // and 2 for the empty entry. Parameters are paired by position, so the fifth one, 99, has no
  // party and is dropped.
  EXPECT_EQ(s1->targetParties.size(), 3u);
  EXPECT_EQ(s1->targetParties.at(0).param, "later");  // a repeated party keeps the later parameter
  EXPECT_EQ(s1->targetParties.at(13).param, "12x");
  EXPECT_EQ(s1->targetParties.at(2).param, "");  // an absent word is "pal"; a fraction is no parameter
  // The party parameter "12x" counts as group 12, so trailing text does not spoil the number, and
  // one matching group in the list is enough. The summoner query below stays false for the same
  // group 12.
  EXPECT_TRUE(s1->canTargetNpcGroup({3, 12}));
  EXPECT_FALSE(s1->canTargetNpcGroup({7}));
  EXPECT_FALSE(s1->canTargetSummonerNpcGroup({12}));
  // The second sort entry causes the error logged above, but the first keeps its parameter, 44. No
  // rule here concerns a custom mark, and that reads as -1.
  EXPECT_EQ(s1->getTargetMasterMarkedId(), 44);
  EXPECT_EQ(s1->getCustomMarkedTag(), -1);
  // The text splits at the bar: the word gives type 5 and the number gives the parameter 3. Skill
  // 2 uses the same word without a bar and gets parameter 1.
  EXPECT_EQ(s1->getChannelType(), 5);
  EXPECT_EQ(s1->getChannelParam(), 3);
  EXPECT_EQ(s1->getDamageRange(), 321);  // through the first sub-skill of the channel
  EXPECT_TRUE(s1->canStealBuff());
  // Semicolons separate the rows and bars the numbers in a row. A row is always three wide, so
  // "1|2" is filled up with a zero to {1, 2, 0}.
  EXPECT_EQ(s1->getStealBuffPars(), (std::vector<std::array<int32_t, 3>>{{1, 2, 0}, {3, 4, 5}}));
  // A skill read from a file without a range gets the largest int32_t, while a default-constructed
  // one has 0.
  EXPECT_EQ(s1->getRange(), 2147483647);
  EXPECT_TRUE(s1->checkValid());

  SkillConfig* s2 = config_.getSkillConfig(2);
  EXPECT_EQ(s2->getChannelParam(), 1);
  EXPECT_EQ(s2->getAnimationCount(), 1);
  // The arguments are the level and the position in the skill's list, not the animation's ID. The
  // level record matches ID 8 at level 1 and replaces recoverD and the release name; chantD and
  // the chant name still come from the skill, as does everything at level 2.
  EXPECT_EQ(s2->getAnimationrecoverD(1, 0), 9);
  EXPECT_EQ(s2->getAnimationrecoverD(2, 0), 4);
  EXPECT_EQ(s2->getAnimationchantD(1, 0), 3);
  EXPECT_EQ(s2->getAnimationStringreleaseAnim(1, 0), "big");
  EXPECT_EQ(s2->getAnimationStringchantAnim(1, 0), "c");
  // Out of range: neutral answers, never a throw.
  for (int bad : {-1, 1, 1000}) {
    EXPECT_EQ(s2->getAnimationchantD(1, bad), 0) << bad;
    EXPECT_EQ(s2->recoverD(1, bad), 0) << bad;
    EXPECT_EQ(s2->getChantAnim(1, bad), "") << bad;
    EXPECT_EQ(s2->getAnimationStringreleaseAnim(1, bad), "") << bad;
  }
  // A failed check is logged but does not remove the skill: 3 and 5 are still found in the store,
  // so code that needs a valid skill has to ask checkValid() itself.
  EXPECT_FALSE(config_.getSkillConfig(3)->checkValid());
  EXPECT_EQ(config_.getSkillConfig(3)->getKind(), 0);
  EXPECT_TRUE(config_.getSkillConfig(4)->checkValid());  // slots 4-6 are not checked
  // Skill 5 has a script in slot 2 and no buff id, and fails. Skill 6 passes with its script in
  // slot 6 and its id in slot 3, so the two need not share a slot.
  EXPECT_FALSE(config_.getSkillConfig(5)->checkValid());
  EXPECT_TRUE(config_.getSkillConfig(6)->checkValid());
}

// A default-constructed skill and a file record that leaves a field out start from different
// values. The channel type, for example, is -1 in the first case and 0 in the second, so the two
// sets of defaults must not be merged.
TEST_F(ConfigRecordsTest, SkillDefaultsDifferBetweenScriptAndFile) {
  SkillConfig made;
  EXPECT_EQ(made.getKind(), 2);
  EXPECT_EQ(made.getChannelType(), -1);
  EXPECT_TRUE(made.getCanSubscribeInPrepare());
  EXPECT_TRUE(made.getCanBreakOther());
  EXPECT_EQ(made.getRange(), 0);
  EXPECT_EQ(made.getDamage(1), 0);
  // Without damage entries damageDef() returns a shared default rather than null, so callers may
  // read through it unchecked. The comparison is of addresses, not contents.
  EXPECT_EQ(made.damageDef(), DamageDef::skillDefault());
  EXPECT_EQ(made.damageDef()->kind, 1);

  load(R"({"checksum": "c", "skills": [{"_id": 1, "kind": "skill"}]})");
  SkillConfig* read = config_.getSkillConfig(1);
  EXPECT_FALSE(read->getCanSubscribeInPrepare());
  EXPECT_FALSE(read->getCanBreakOther());
  EXPECT_TRUE(read->getCanMissPVP());
  EXPECT_EQ(read->getChannelGroup(), 1);
  EXPECT_EQ(read->getChannelType(), 0);
  EXPECT_EQ(read->getTargetKind(), 1);
  EXPECT_EQ(read->hitp(), 10000);
  EXPECT_FALSE(read->isTrackSkill());
  // Without "tracks" there is no track record to read, yet getTrackAnim() must still answer, with
  // an empty string.
  EXPECT_EQ(read->trackCfg(), nullptr);
  EXPECT_EQ(read->getTrackAnim(), "");
}

TEST_F(ConfigRecordsTest, NestedSkillRecords) {
  load(R"({"checksum": "c", "effects": [{"_id": "fx"}],
    "skills": [{"_id": 1, "kind": "skill",
      "summon": {"effect": "fx", "summonMax": 3},
      "summonArgs": [{"groupId": "101;102", "summonPos": 4, "initializeScript": "1|init;2|x|y"},
                     {"summonType": "random", "summonKind": "target", "summonPos": 4, "summonPos2": 9}],
      "transform": {"transformEffect": "missing"},
      "teleport": {"teleportParam": 5},
      "tracks": [{"speed": 300, "location": "back", "animation": "dash", "trackType": 2}],
      "damageDef": [
        {"amount": 10, "kind": "GTAoE", "knockDown": {"knockDownDistance": 5},
         "knockBack": {"duration": 300}, "dragConfig": {"dragDuration": 200}},
        {"knockDown": {"knockDownChance": 5000}, "knockBack": {"chance": 1}}],
      "projectiles": [{"_id": 9, "headon": true, "curved": true, "effects": ["fx", "nope"], "summonEffect": "fx",
                       "summonArgs": [{}]},
                      {"wherefrom": {"place": "hand"}}]},
      {"_id": 2, "kind": "skill", "summonArgs": [{"groupId": "1"}]}]})");
  // The only complaint comes from the dragConfig without a type, which is why no word follows the
  // colon. The effect names that match nothing, in "transform" and in the first projectile, pass
  // silently.
  EXPECT_EQ(log_.take(), (std::vector<std::string>{errorLine("makeDragType error: unknow drag type :!!!!")}));
  SkillConfig* s = config_.getSkillConfig(1);
  // Effect names are resolved to the store's own records, so both sides are the same pointer. A
  // name that matches nothing becomes null, as with the transform effect below.
  EXPECT_EQ(s->getSummonEffectCfg(), config_.getEffectConfig("fx"));
  EXPECT_EQ(s->getSummonMax(), 3);
  ASSERT_EQ(s->getSummonArgs().size(), 2u);
  const SummonArg& a0 = s->getSummonArgs()[0];
  EXPECT_EQ(a0.groupIds, (std::vector<int32_t>{101, 102}));
  // Without "summonPos2" the second position repeats "summonPos", here 4. The other entry gives
  // both and keeps its 9.
  EXPECT_EQ(a0.summonPos2, 4);
  EXPECT_EQ(a0.summonNum, 1);
  // Each script entry must have exactly two parts. "1|init" is filed under 1, while "2|x|y" has
  // three and is dropped without a log line.
  EXPECT_EQ(a0.initializeScripts, (std::map<int32_t, std::string>{{1, "init"}}));
  EXPECT_EQ(s->getSummonArgs()[1].summonType, 1);
  EXPECT_EQ(s->getSummonArgs()[1].summonKind, 1);
  EXPECT_EQ(s->getSummonArgs()[1].summonPos2, 9);
  EXPECT_EQ(s->getTransformEffectCfg(), nullptr);
  EXPECT_EQ(s->getTransformAIPhase(), 1);
  EXPECT_EQ(s->getTeleportType(), 0);
  EXPECT_EQ(s->getTeleportParam(), 5);
  ASSERT_NE(s->trackCfg(), nullptr);
  EXPECT_EQ(s->trackCfg()->location, 1);
  EXPECT_EQ(s->getTrackAnim(), "dash");

  const DamageDef* d0 = s->damageDefs[0];
  EXPECT_EQ(d0->kind, 2);
  EXPECT_EQ(d0->school, 1);
  EXPECT_EQ(d0->knockDown, nullptr);  // no "knockDownChance"
  ASSERT_NE(d0->knockBack, nullptr);
  // A duration alone is enough to create the knock-back, and the chance then defaults to 10000.
  // The reverse does not hold: the second damage entry has a chance but no duration and gets no
  // record.
  EXPECT_EQ(d0->knockBack->chance, 10000);
  EXPECT_EQ(d0->knockBack->duration, 300);
  ASSERT_NE(d0->drag, nullptr);
  EXPECT_EQ(d0->drag->dragDuration, 200);
  const DamageDef* d1 = s->damageDefs[1];
  ASSERT_NE(d1->knockDown, nullptr);
  EXPECT_EQ(d1->knockDown->chance, 5000);
  EXPECT_EQ(d1->knockBack, nullptr);  // no "duration"
  // An entry that names no kind gets 0, not the 1 that the shared skill default carries.
  EXPECT_EQ(d1->kind, 0);

  ProjectileConfig* p0 = s->getProjectiles()[0];
  EXPECT_EQ(p0->getHeadon(), 1);
  EXPECT_EQ(p0->getEffectMovement(), 2);
  // An unknown effect name is left out of the list instead of being stored as null, so the list
  // holds one entry here.
  EXPECT_EQ(p0->getEffects(), std::vector<EffectConfig*>{config_.getEffectConfig("fx")});
  EXPECT_EQ(p0->getSummonEffectCfg(), config_.getEffectConfig("fx"));
  EXPECT_EQ(p0->getSummonArgs().size(), 1u);  // a projectile needs no "summon" object
  EXPECT_EQ(p0->damageDef(), DamageDef::projectileDefault());
  ProjectileConfig* p1 = s->getProjectiles()[1];
  EXPECT_EQ(p1->getHeadon(), 2);
  EXPECT_EQ(p1->getEffectMovement(), 1);
  EXPECT_EQ(p1->getFromPlace(), "hand");
  EXPECT_EQ(p1->getToPlace(), "");
  EXPECT_EQ(p1->getBindType(), 3);
  EXPECT_TRUE(p1->getCanBounce());
  EXPECT_TRUE(config_.getSkillConfig(2)->getSummonArgs().empty());  // no "summon": args ignored
}

TEST_F(ConfigRecordsTest, BuffsEffectsAndEvents) {
  // Buff 2 shares its id with the only buff effect and buff 1 does not, which covers both outcomes
  // of the link made by equal ids.
  load(R"({"checksum": "c",
    "effects": [{"_id": "bare"}, {"_id": "full", "object_": {"size": 70, "animation": "a",
                  "armature": {"dir": "d", "armatureName": "n"}}, "where": {"offsetX": 3}, "zOrder": 4}],
    "buffeffects": [{"_id": 2, "atFront": 0}],
    "buffs": [{"_id": 1, "type1": 1, "immunity": "3;4",
               "events": [{"eventId": 7, "skillKind": "attack;skill;Bad", "buffId": "7;8", "skillGroup": "2;2",
                           "buffType": 3, "interval": 500},
                          {"eventId": 8}]},
              {"_id": 2, "type1": 2, "type3": 4, "bShowCD": true, "combinationGroup": [5, "x", 6]}]})");
  EXPECT_EQ(log_.take(), (std::vector<std::string>{errorLine("makeSkillKind error: unknown skill kind :Bad!!!!")}));
  EffectConfig* bare = config_.getEffectConfig("bare");
  // An effect without "object_" still has an object record, with empty strings and size 100, so
  // callers need no null check before reading it.
  EXPECT_EQ(bare->getObjectCfg()->getId(), "");
  EXPECT_EQ(bare->getObjectCfg()->getDir(), "");
  EXPECT_EQ(bare->getEffectSize(), 100);
  EXPECT_EQ(bare->getZorder(), 1);
  EffectConfig* full = config_.getEffectConfig("full");
  EXPECT_EQ(full->getEffectSize(), 70);
  EXPECT_EQ(full->getObjectCfg()->getArmatureName(), "n");
  EXPECT_EQ(full->getOffsetX(), 3);

  BuffConfig* b1 = config_.getBuffConfig(1);
  EXPECT_EQ(b1->getBuffEffectConfig(), nullptr);
  EXPECT_EQ(b1->types, (std::map<int32_t, int32_t>{{1, 1}}));  // the positive tags only
  EXPECT_TRUE(b1->isPositive());
  EXPECT_FALSE(b1->getbShowCD());
  EXPECT_EQ(b1->layer, 0);
  EXPECT_EQ(b1->layerMax, 1);
  EXPECT_EQ(b1->getDisplaySort(), 1);
  EXPECT_EQ(b1->immunity, (std::vector<int32_t>{3, 4}));
  // One event with an interval is enough: the first has 500 and the second has none.
  EXPECT_TRUE(b1->hasInterval());
  const EventConfig* e = b1->getEvents()[0];
  // The unknown word "Bad" is logged and still enters the set, as kind 0, beside the kinds for
  // "attack" and "skill".
  EXPECT_EQ(e->skillKinds, (std::set<int32_t>{0, 1, 2}));
  EXPECT_EQ(e->buffIds, (std::map<int32_t, bool>{{7, true}, {8, true}}));
  EXPECT_EQ(e->buffIdText, "7;8");
  EXPECT_EQ(e->skillGroups.size(), 1u);
  // The file says 3, but the event reads 0, so this number is not taken over as it stands.
  EXPECT_EQ(e->buffType, 0);
  EXPECT_TRUE(b1->getEvents()[1]->skillKinds.empty());

  BuffConfig* b2 = config_.getBuffConfig(2);
  EXPECT_EQ(b2->getBuffEffectConfig(), config_.getBuffEffectConfig(2));
  EXPECT_FALSE(b2->getBuffEffectConfig()->isAtFront());
  EXPECT_TRUE(b2->isNegative());
  EXPECT_TRUE(b2->getbShowCD());
  // An element that is no number is skipped rather than read as 0, so "x" leaves no gap between 5
  // and 6.
  EXPECT_EQ(b2->getCombinationGroup(), (std::vector<int32_t>{5, 6}));
  EXPECT_FALSE(b2->hasInterval());

  BuffConfig made;
  EXPECT_EQ(made.layer, 1);
  EXPECT_TRUE(made.getbShowCD());
  made.type1 = 3;
  made.type2 = 0;
  // The tag map is derived from the type fields. After setting those by hand, generateTypes() has
  // to run before hasType() is asked; a field of 0 means no tag and adds nothing.
  made.generateTypes();
  EXPECT_TRUE(made.hasType(3));
  EXPECT_FALSE(made.hasType(0));
}

TEST_F(ConfigRecordsTest, AiPhasesSkillsAndTargetTiers) {
  load(R"({"checksum": "c", "ais": [
      {"_id": 1,
       "phases": [{"phaseIndex": 1, "aiSkill": [{"skillId": "3001|40|9"}]},
                  {"phaseIndex": 1, "aiSkill": [{"skillId": "3001"}, {"skillId": "3001|40;3002|60", "castMax": 2},
                                                {"skillId": "4001;4002|5"}],
                   "events": [{"eventId": 3}]},
                  {"phaseIndex": 2}],
       "ai_target": [{"skillId": "5;6", "target1": "1;2", "target2": "", "target3": "3", "type": "healer"},
                     {"skillId": "6", "target1": "9"}]},
      {"_id": 2, "ai_target": []}],
    "bot-ais": [{"_id": 1, "skills": [{"skill_id": [1, 2], "by": "random", "weight": 5}]}]})");
  EXPECT_EQ(log_.take(), (std::vector<std::string>{errorLine("unknown target sort rule:")}));
  AIConfig* ai = config_.getAIConfig(1);
  // Phases are filed by phaseIndex, so three entries give two phases. A repeated index replaces
  // the earlier phase whole: phase 1 has the three skills of the second entry, not four from both.
  ASSERT_EQ(ai->phases.size(), 2u);
  AIPhase* p1 = ai->getPhase(1);
  ASSERT_EQ(p1->aiSkills.size(), 3u);  // the later phase 1 took the place
  EXPECT_EQ(p1->events.size(), 1u);
  const AiSkillConfig* lone = p1->aiSkills[0];
  // A text that is one bare id gets weight 1, so it can be chosen. Once there are several groups,
  // as in "4001;4002|5", a group without a chance gets 0 instead.
  ASSERT_EQ(lone->chances.size(), 1u);
  EXPECT_EQ(lone->chances[0].skillId, 3001);
  EXPECT_EQ(lone->chances[0].weight, 1);
  const AiSkillConfig* pair = p1->aiSkills[1];
  ASSERT_EQ(pair->chances.size(), 2u);
  EXPECT_EQ(pair->chances[1].skillId, 3002);
  EXPECT_EQ(pair->chances[1].weight, 60);
  EXPECT_EQ(pair->skillIds, (std::vector<int32_t>{3001, 3002}));
  EXPECT_EQ(pair->castMax, 2);
  EXPECT_EQ(p1->aiSkills[2]->chances[0].weight, 0);  // a group without its chance
  ASSERT_NE(ai->targetLevels, nullptr);
  const SkillAiTargetLevelInfo* five = ai->targetLevels->get(5);
  ASSERT_NE(five, nullptr);
  // The empty "target2" is skipped and the tiers close up, so {3} from "target3" sits at index 1.
  // An index here is not the number in the field's name.
  EXPECT_EQ(five->targetLevels, (std::vector<std::vector<int32_t>>{{1, 2}, {3}}));
  ASSERT_EQ(five->sortRules.size(), 1u);
  EXPECT_EQ(five->sortRules[0].by, 10);
  // One info is filed under every skill it lists, so the first entry served both 5 and 6 until the
  // second entry claimed 6.
  EXPECT_NE(ai->targetLevels->get(6), five);  // the later info took skill 6
  EXPECT_TRUE(ai->targetLevels->get(6)->sortRules.empty());
  // An empty "ai_target" leaves a null pointer, not an empty table, so it has to be checked before
  // get().
  EXPECT_EQ(config_.getAIConfig(2)->targetLevels, nullptr);

  // Building from a plain id gives the same result as the text form with one bare id: a single
  // chance of weight 1.
  AiSkillConfig fromId(77);
  EXPECT_EQ(fromId.chances.size(), 1u);
  EXPECT_EQ(fromId.chances[0].weight, 1);
  EXPECT_EQ(fromId.skillIds, std::vector<int32_t>{77});

  BotAIConfig* bot = config_.getBotAIConfig(1);
  EXPECT_EQ(bot->by, 0);
  EXPECT_EQ(bot->skills[0]->skillIds, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(bot->skills[0]->by, 1);
}

TEST(ConfigModesTest, MonsterLibrariesAndReviveIntervals) {
  // The first entry for a monster wins, so 7 keeps weight 1 and not 5. The entry "8" has no weight
  // and is dropped, unlike an AI skill group, which stays with weight 0.
  const MonsterLib lib = parseMonsterLib("7|1;7|5;8");
  ASSERT_EQ(lib.size(), 1u);
  EXPECT_EQ(lib.at(7).weight, 1);
  const MonsterLib two = parseMonsterLib("1001|30;1002|70");
  EXPECT_EQ(two.at(1002).weight, 70);
  EXPECT_TRUE(parseMonsterLib("").empty());

  MeleeConfig melee;
  EXPECT_EQ(melee.reviveInterval(0), 20000);
  // Each pair is an upper time limit, itself included, and the interval that applies up to it, in
  // ascending order. So 60000 still gives 10000, 60001 moves on to 15000, and times past the last
  // limit keep the last interval. With no pairs the answer is 20000.
  melee.playerReviveIntervals = {{60000, 10000}, {90000, 15000}};
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 10000}, {60000, 10000}, {60001, 15000}, {90000, 15000}, {200000, 15000}};
  for (auto c : cases) EXPECT_EQ(melee.reviveInterval(c.first), c.second) << c.first;
}

TEST_F(ConfigRecordsTest, ModeSectionsAndShops) {
  load(R"({"checksum": "c",
    "melee_config": [{"playerReviveInterval": "60000|10000;5;90000|15000"}],
    "melee_shop": [{"_id": 1, "type": 9}, {"_id": 2, "type": 4, "price": 3}],
    "lion": [{"_id": 4, "strBossMonsterLib": "5|1;6"}]})");
  // The middle piece, "5", has no interval and is skipped, so two pairs remain.
  EXPECT_EQ(config_.getMeleeConfig()->playerReviveIntervals.size(), 2u);
  // Type 9 is not accepted and reads as 0, and the item is then listed under type 0 as well.
  EXPECT_EQ(config_.getItemConfig(1)->getItemType(), 0);
  EXPECT_EQ(config_.getItemListByType(0, 3), std::vector<int>{1});
  // Item 2 has type 4 but comes from "melee_shop", and the query with 302 does not return it.
  EXPECT_EQ(config_.getItemListByType(4, 302), std::vector<int>{});
  EXPECT_EQ(config_.getSceneConfig(4)->sceneId, 4);
  EXPECT_EQ(config_.getSceneConfig(4)->bossMonsterLib.size(), 1u);
  // No scene 5 is loaded, and the lookup answers 0 instead of failing.
  EXPECT_EQ(config_.getSceneConfigTimeMonsterID(5), 0);
}

}  // namespace
}  // namespace zelkbattle
