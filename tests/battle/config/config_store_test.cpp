// The configuration store: the shipped sample, malformed files, duplicate
// rules, reloads, the key-value section and the lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/config/battle_config.h"
#include "tests/battle/config_support.h"

namespace zelkbattle {
namespace {

using testing_support::errorLine;
using testing_support::infoLine;
using testing_support::LogCapture;
using testing_support::TextLoader;

// ZELK_SOURCE_DIR has to be defined as a string by the build. The closing slash is needed because
// load() puts the file name directly after the directory.
const std::string kSampleDir = std::string(ZELK_SOURCE_DIR) + "/samples/config/";
// Built from kSampleDir, so it must stay below it: objects at namespace scope in one file are
// initialised in the order they are defined.
const std::string kBrokenDir = kSampleDir + "broken/";

// The loader is declared before the store, so it outlives the store that holds its address. The
// test then follows the links between sections, from skill to effect, from buff to trigger and
// from start buff to buff.
TEST(ConfigStoreTest, SampleLoadsThroughThePlainFileLoader) {
  LogCapture log;
  PlainFileLoader loader;
  BattleConfig config;
  config.setFileLoader(&loader);
  config.load(kSampleDir.c_str());
  EXPECT_EQ(log.take(), std::vector<std::string>{});  // the sample is clean
  EXPECT_EQ(config.getChecksum(), "zelk-sample-config-1");

  for (const char* id : {"101", "102", "103"}) ASSERT_NE(config.getObjectConfig(id), nullptr) << id;
  EXPECT_EQ(config.getObjectConfig("102")->getArmatureName(), "archer");

  SkillConfig* attack = config.getSkillConfig(10001);
  ASSERT_NE(attack, nullptr);
  EXPECT_TRUE(attack->isBasicAttack());
  EXPECT_TRUE(attack->canTargetFoe());
  EXPECT_EQ(attack->getDamage(1), 100);
  EXPECT_EQ(attack->getCdD(1), 1000);
  ASSERT_EQ(attack->getEffects().size(), 1u);
  // The skill points at the store's own effect record and holds no copy, so the comparison is of
  // addresses.
  EXPECT_EQ(attack->getEffects()[0], config.getEffectConfig("hit_spark"));
  EXPECT_EQ(attack->getAnimationreleaseD(1, 0), 300);

  SkillConfig* rally = config.getSkillConfig(10011);
  ASSERT_NE(rally, nullptr);
  EXPECT_TRUE(rally->checkValid());
  EXPECT_EQ(rally->getBuffTime1(1), 5000);  // the level record overrides
  EXPECT_EQ(rally->getBuffTime1(2), 4000);  // no record: the skill's own
  EXPECT_EQ(rally->getManaCost(1), 20);
  EXPECT_EQ(rally->getCdD(1), 6000);
  EXPECT_EQ(rally->getCdD(3), 8000);
  // The level data is handed out by reference to the record in the store. Comparing addresses
  // proves that the skill found that very record and not an equal one.
  EXPECT_EQ(&rally->getSkillLvData(1), &config.getSkillLvupConfig(10011, 1)->data);

  SkillConfig* volley = config.getSkillConfig(10012);
  ASSERT_NE(volley, nullptr);
  ASSERT_EQ(volley->getProjectiles().size(), 1u);
  ProjectileConfig* arrow = volley->getProjectiles()[0];
  EXPECT_EQ(arrow->getHeadon(), 1);
  EXPECT_EQ(arrow->getSummonEffectCfg(), nullptr);
  ASSERT_NE(arrow->damageDef()->knockBack, nullptr);
  EXPECT_EQ(arrow->damageDef()->knockBack->chance, 10000);

  SkillConfig* storm = config.getSkillConfig(10013);
  ASSERT_NE(storm, nullptr);
  // The two levels differ because values are looked up per level: 180 at level 1 and 150 at level
  // 2. The chant time of the first animation does the same, with 400 and 600.
  EXPECT_EQ(storm->getDamage(1), 180);
  EXPECT_EQ(storm->getDamage(2), 150);
  EXPECT_EQ(storm->getAnimationchantD(1, 0), 400);
  EXPECT_EQ(storm->getAnimationchantD(2, 0), 600);
  EXPECT_EQ(storm->getDamageRange(), 250);
  // The store needs the skill id, the level and the animation id, in that order. The skill
  // supplies its own id, so its lookup takes only the last two.
  EXPECT_EQ(config.getSkillAnimationLvupConfig(10013, 1, 1), storm->getSkillAnimationLvData(1, 1));

  BuffConfig* buff = config.getBuffConfig(20001);
  ASSERT_NE(buff, nullptr);
  EXPECT_TRUE(buff->isPositive());
  EXPECT_EQ(buff->getBuffEffectConfig(), config.getBuffEffectConfig(20001));
  ASSERT_EQ(buff->getEvents().size(), 1u);
  // A buff event holds only the id of its trigger, so the trigger has to be fetched from the
  // store, where an unknown id may give null.
  TriggerConfig* trigger = config.getTriggerConfig(buff->getEvents()[0]->eventId);
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(trigger->event, 6);
  EXPECT_EQ(config.getStartBuffConfig(40001)->getBuffId(), 20001);

  AIConfig* ai = config.getAIConfig(101);
  ASSERT_NE(ai, nullptr);
  ASSERT_EQ(ai->phases.size(), 2u);
  ASSERT_NE(ai->targetLevels, nullptr);
  // One target info serves both skills, so the two lookups return the same object.
  EXPECT_EQ(ai->targetLevels->get(10012), ai->targetLevels->get(10013));
  ASSERT_NE(config.getBotAIConfig(1), nullptr);
  EXPECT_EQ(config.getBotAIConfig(1)->skills.size(), 2u);

  // The second argument is the answer for an unknown key. It differs from the 120 in the sample,
  // so a failed lookup could not pass unnoticed.
  EXPECT_EQ(config.getKVPairsValue("over_skill_range_percent", 100), 120);
  EXPECT_EQ(config.getBotSkillTickMin(), 500);
  EXPECT_EQ(config.getBotSkillTickMax(), 1500);
  EXPECT_EQ(config.getRedCircleRetreatValveMax(), 7000);
  EXPECT_EQ(config.getFloatLvPropPercent(), (std::vector<int>{9000, 10000, 11000}));
  EXPECT_EQ(config.getImmuneEventTags(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(config.getSceneConfigTimeMonsterID(1), 103);
  EXPECT_EQ(config.getSceneConfig(1)->normalMonsterLib.size(), 2u);
  EXPECT_EQ(config.getMeleeConfig()->reviveInterval(70000), 15000);
  EXPECT_EQ(config.getZombieConfig()->playerReviveInterval, 8000);
  EXPECT_EQ(config.getItemConfig(601)->getItemName(), "volley scroll");
  EXPECT_EQ(config.getItemListByType(1, 3), std::vector<int>{501});
  EXPECT_EQ(config.getZombieWorth(103), 12);

  // Reloading the same file gives the same store and no duplicate messages.
  config.reload();
  EXPECT_EQ(log.take(), std::vector<std::string>{});
  // If reload() added to the old records, repeated ids would be logged, and if it lost some, the
  // counts would drop. The skill's link to its level record must be rebuilt as well, which the
  // buff time of 5000 shows.
  EXPECT_EQ(config.getSkillConfigs().size(), 4u);
  EXPECT_EQ(config.getBuffConfigs().size(), 1u);
  EXPECT_EQ(config.getSkillConfig(10011)->getBuffTime1(1), 5000);
  EXPECT_EQ(config.getChecksum(), "zelk-sample-config-1");
}

// One row is a second load on top of the sample. `lines` is the whole log of that load, not just a
// part of it.
struct BrokenCase {
  const char* dir;
  std::vector<std::string> lines;
  const char* checksum;  // after loading over the sample
  bool keepsSample;      // the sample's records are still there
};

// Two kinds of failure are told apart. A text that is read but rejected empties the store, while a
// file that cannot be read leaves everything as it was. The "only_checksum" row is a success that
// merely brings no records.
TEST(ConfigStoreTest, MalformedFilesLogAndLeaveAConsistentStore) {
  const BrokenCase cases[] = {
      {"root_array", {errorLine("BattleConfig load config Error!!!")}, "zelk-sample-config-1", false},
      {"invalid", {errorLine("BattleConfig load config Error!!!")}, "zelk-sample-config-1", false},
      {"no_checksum", {errorLine("BattleConfig load config Error!!!")}, "zelk-sample-config-1", false},
      {"checksum_not_string", {errorLine("BattleConfig load config Error!!!")}, "zelk-sample-config-1", false},
      {"only_checksum", {}, "only", false},
      {"missing_dir", {infoLine("BattleConfig::reload can not load config.json!")}, "zelk-sample-config-1", true},
  };
  LogCapture log;
  PlainFileLoader loader;
  for (const BrokenCase& c : cases) {
    // Every row gets a new store, so nothing left by one broken file can hide the effect of the
    // next.
    BattleConfig config;
    config.setFileLoader(&loader);
    config.load(kSampleDir.c_str());
    // Throws away whatever the sample load wrote, so that the comparison below sees only the
    // second load.
    log.take();
    config.load((kBrokenDir + c.dir + "/").c_str());
    EXPECT_EQ(log.take(), c.lines) << c.dir;
    // A rejected file leaves the old checksum in place although the records are gone. An unchanged
    // checksum is therefore no proof that the store still holds its data.
    EXPECT_EQ(config.getChecksum(), c.checksum) << c.dir;
    EXPECT_EQ(config.getSkillConfig(10001) != nullptr, c.keepsSample) << c.dir;
    EXPECT_EQ(config.getSkillConfigs().size(), c.keepsSample ? 4u : 0u) << c.dir;
    EXPECT_EQ(config.getMeleeConfig() != nullptr, c.keepsSample) << c.dir;
    // Values taken from the key-value section are cleared together with the records: 1500 from the
    // sample falls back to 0.
    EXPECT_EQ(config.getBotSkillTickMax(), c.keepsSample ? 1500 : 0) << c.dir;
    // A later good file fills the store again.
    config.load(kSampleDir.c_str());
    // A rejected file must not leave the store in a state that blocks or disturbs the next load.
    EXPECT_NE(config.getSkillConfig(10001), nullptr) << c.dir;
    EXPECT_EQ(log.take(), std::vector<std::string>{}) << c.dir;
  }
}

TEST(ConfigStoreTest, NoLoaderAndEmptyTextChangeNothing) {
  LogCapture log;
  BattleConfig config;
  config.load("anything/");  // no loader: nothing happens, nothing is logged
  EXPECT_EQ(log.take(), std::vector<std::string>{});
  // The loader is set only now, because the load above has to run without one.
  TextLoader loader(R"({"checksum": "a", "skills": [{"_id": 1, "kind": "skill"}]})");
  config.setFileLoader(&loader);
  config.load("dir/");
  // The file name is added to the directory as given, with no separator put in between.
  EXPECT_EQ(loader.last_path, "dir/config.json");
  // An empty text counts as a file that could not be read, not as a broken one: an info line is
  // written and both the skill and the checksum stay. reload() sees the new text because the store
  // asks the same loader again.
  loader.set("");
  config.reload();
  EXPECT_EQ(log.take(), std::vector<std::string>{infoLine("BattleConfig::reload can not load config.json!")});
  EXPECT_NE(config.getSkillConfig(1), nullptr);
  EXPECT_EQ(config.getChecksum(), "a");
}

TEST(ConfigStoreTest, HostileTextsFailCleanly) {
  // This text has an array at its root, which cannot hold a checksum, so it is refused. The parser
  // still has to get through or give up on 200000 levels without exhausting the call stack.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  // Here the depth sits inside a well-formed file. The load succeeds and the checksum is taken, so
  // neither parsing nor freeing 100000 nested arrays may overflow the stack.
  const std::string deepInSection =
      R"({"checksum": "deep", "skills": [{"_id": 1, "kind": "skill", "target": )" + std::string(100000, '[') +
      std::string(100000, ']') + "}]}";
  // Both members are std::string because a zero byte can sit inside them. Such a literal needs its
  // length, or it would end at the zero: 14 characters up to the value's opening quote, then a,
  // the zero, b, the quote and the brace make 19.
  struct Case {
    std::string text;
    std::string checksum;
  } cases[] = {
      {deep, ""},
      {"{\"checksum\": \"x\"} trailing", ""},
      {std::string("{\"checksum\": \"a\0b\"}", 19), ""},  // a raw control character
      {"{\"checksum\": \"a\\u0000b\"}", std::string("a\0b", 3)},  // an escaped one is kept whole
      {deepInSection, "deep"},
  };
  LogCapture log;
  for (const Case& c : cases) {
    TextLoader loader(c.text);
    // Each text meets an empty store, so an empty checksum can only mean that the text was
    // refused.
    BattleConfig config;
    config.setFileLoader(&loader);
    config.load("");
    EXPECT_EQ(config.getChecksum(), c.checksum) << c.text.substr(0, 40);
  }
  // The log is taken once, after all five texts. Three errors match the three refused texts, so
  // the escaped zero and the deep "target" load without a message.
  std::vector<std::string> lines = log.take();
  EXPECT_EQ(lines, std::vector<std::string>(3, errorLine("BattleConfig load config Error!!!")));
}

TEST(ConfigStoreTest, WrongTypesAreAbsentValuesNotCrashes) {
  LogCapture log;
  PlainFileLoader loader;
  BattleConfig config;
  config.setFileLoader(&loader);
  config.load((kBrokenDir + "wrong_types/").c_str());
  // The order is part of the expectation. Most wrong types are treated as if the value were not
  // there and say nothing; a line appears only where the reader then meets an unknown word, a
  // failed check or an id already in use.
  EXPECT_EQ(log.take(), (std::vector<std::string>{
                            errorLine("makeSkillKind error: unknown skill kind :!!!!"),
                            errorLine("check skill(7) failed"),
                            errorLine("already have start buff id=2"),  // a skillKind of 4 is absent: silent
                            errorLine("unknown target sort rule:"),
                            errorLine("unknown target sort rule:"),
                        }));
  EXPECT_EQ(config.getChecksum(), "wrong-types");
  EXPECT_EQ(config.getObjectConfig("not an array"), nullptr);
  // Elements without a usable "_id" file nothing.
  EXPECT_EQ(config.getEffectConfig("3"), nullptr);
  ASSERT_NE(config.getEffectConfig("e1"), nullptr);
  EXPECT_EQ(config.getEffectConfig("e1")->getZorder(), 1);
  EXPECT_EQ(config.getEffectConfig("e1")->getEffectSize(), 100);
  ASSERT_NE(config.getBuffEffectConfig(5), nullptr);
  EXPECT_EQ(config.getBuffEffectConfig(5)->getScaleSize(), 100);
  // Skill 7 is the one that failed the check above, and it is still stored.
  EXPECT_EQ(config.getSkillConfigs().size(), 1u);

  SkillConfig* s = config.getSkillConfig(7);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getKind(), 0);
  // A range of the wrong type gives the same 2147483647 as a skill that has no range at all.
  EXPECT_EQ(s->getRange(), 2147483647);
  EXPECT_TRUE(s->getGroups().empty());
  // Elements are judged one by one: the usable numbers stay in their order and the rest are
  // skipped.
  EXPECT_EQ(s->getChannel(), (std::vector<int32_t>{1, 3}));
  ASSERT_EQ(s->damageDefs.size(), 1u);
  EXPECT_EQ(s->getDamage(1), 0);
  EXPECT_EQ(s->damageDef()->kind, 1);
  EXPECT_EQ(s->getEffects(), std::vector<EffectConfig*>{config.getEffectConfig("e1")});
  EXPECT_EQ(s->getSummonMax(), 10);  // "summon" of the wrong type reads as an empty object
  ASSERT_EQ(s->getSummonArgs().size(), 1u);
  EXPECT_TRUE(s->getSummonArgs()[0].groupIds.empty());
  EXPECT_TRUE(s->isTrackSkill());
  EXPECT_EQ(s->getProjectiles().size(), 1u);
  EXPECT_TRUE(s->getProjectiles()[0]->getEffects().empty());
  EXPECT_FALSE(s->hasBuffScript());
  EXPECT_FALSE(s->hasBuffId());
  EXPECT_EQ(s->getChannelType(), 0);
  // "skillId" "7" is no integer: that level record is filed under skill 0.
  EXPECT_NE(config.getSkillLvupConfig(0, 1), nullptr);
  // The `set` flag separates a value that is not there from a real 0. While it is false, the
  // skill's own value applies, so a wrong type in a level record must not set it.
  EXPECT_FALSE(config.getSkillLvupConfig(0, 1)->data.buffCh[0].set);
  EXPECT_FALSE(config.getSkillLvupConfig(7, 2)->data.buffCh[0].set);

  BuffConfig* b1 = config.getBuffConfig(1);
  ASSERT_NE(b1, nullptr);
  EXPECT_EQ(b1->type1, 0);
  EXPECT_TRUE(b1->getEvents().empty());
  EXPECT_TRUE(b1->getCombinationGroup().empty());
  ASSERT_EQ(config.getBuffConfig(2)->getEvents().size(), 1u);
  // An event whose id cannot be used is kept with id 0, so code that follows eventId to a trigger
  // has to expect an id that leads nowhere.
  EXPECT_EQ(config.getBuffConfig(2)->getEvents()[0]->eventId, 0);
  EXPECT_TRUE(config.getBuffConfig(2)->getEvents()[0]->buffIds.empty());
  EXPECT_EQ(config.getStartBuffConfig(2), nullptr);  // buff 2 owns the id
  EXPECT_EQ(config.getTriggerConfig(1)->event, 0);

  AIConfig* ai = config.getAIConfig(1);
  ASSERT_NE(ai, nullptr);
  EXPECT_EQ(ai->targetLevels, nullptr);
  // A phase without a usable index is filed under 0 instead of being dropped.
  ASSERT_NE(ai->getPhase(0), nullptr);
  ASSERT_EQ(ai->getPhase(0)->aiSkills.size(), 2u);
  // Both skill entries of the phase survive without any usable skill, so the lists inside an entry
  // may be empty even when aiSkills is not.
  EXPECT_TRUE(ai->getPhase(0)->aiSkills[0]->chances.empty());
  EXPECT_TRUE(ai->getPhase(0)->aiSkills[1]->skillIds.empty());

  // These keys exist, so the fallback 9 is not used; a value that cannot be read counts as 0. An
  // unknown key would have returned 9.
  EXPECT_EQ(config.getKVPairsValue("", 9), 0);
  EXPECT_EQ(config.getKVPairsValue("x", 9), 0);
  EXPECT_EQ(config.getBotSkillTickMin(), 700);
  EXPECT_EQ(config.getBotSkillTickMax(), 0);  // one bound: the other reads 0
  EXPECT_TRUE(config.getBotAIConfig(1)->skills[0]->skillIds.empty());
  EXPECT_TRUE(config.getSceneConfig(1)->normalMonsterLib.empty());
  EXPECT_EQ(config.getSupperMonsterConfig(1), nullptr);
  // A mode section without a usable record gives a null pointer and not a record full of defaults.
  EXPECT_EQ(config.getMeleeConfig(), nullptr);
  EXPECT_EQ(config.getZombieConfig(), nullptr);
  EXPECT_EQ(config.getItemConfig(1)->getItemType(), 0);
  EXPECT_EQ(config.getZombieWorth(2), 0);
  EXPECT_EQ(config.getZombieWorth(1), 0);
  // Shows that none of the lookups above complained. For the key-value pairs it also confirms that
  // "" and "x" were found, since an unknown key logs an error.
  EXPECT_EQ(log.take(), std::vector<std::string>{});
}

TEST(ConfigStoreTest, DuplicatesFollowEachSectionsRule) {
  LogCapture log;
  PlainFileLoader loader;
  BattleConfig config;
  config.setFileLoader(&loader);
  const std::string dir = kBrokenDir + "duplicates/";
  // Every section with a line here keeps its first record and reports the repeat. The object
  // section words its message as "projectile".
  const std::vector<std::string> expected = {
      errorLine("already have projectile id=o"),
      errorLine("already have effect id=e"),
      errorLine("already have buff effect id=5"),
      errorLine("already have skilllvup id=7, lv=1"),
      errorLine("already have skillanimationlvup id=7, lv=1, animation=3"),
      errorLine("already have skill id=7"),
      errorLine("already have buff id=5"),
      errorLine("already have start buff id=5"),
      errorLine("already have trigger config id=9"),
      errorLine("already have ai config id=4"),
      errorLine("already have KVPairs config key=k"),
  };
  for (int round = 0; round < 2; ++round) {
    // Each reload starts from an empty store, so the second logs the file's
    // own duplicates again and nothing about the first load.
    config.load(dir.c_str());
    EXPECT_EQ(log.take(), expected) << round;
    EXPECT_EQ(config.getObjectConfig("o")->getAnimation(), "");
    EXPECT_EQ(config.getEffectConfig("e")->getLine(), 1);
    EXPECT_EQ(config.getBuffEffectConfig(5)->getParam(), "first");
    EXPECT_EQ(config.getSkillLvupConfig(7, 1)->data.sPar[0].value, 1);
    EXPECT_EQ(config.getSkillAnimationLvupConfig(7, 1, 3)->chantD.value, 1);
    EXPECT_EQ(config.getSkillConfig(7)->getName(), "first");
    EXPECT_EQ(config.getSkillConfig(7)->getSPar1(1), 1);
    EXPECT_EQ(config.getBuffConfig(5)->getName(), "first");
    // Start buffs share their ids with the buffs. Buff 5 was there first, so start buff 5 is
    // refused, while 6 is free and gets in.
    EXPECT_EQ(config.getStartBuffConfig(5), nullptr);
    EXPECT_EQ(config.getStartBuffConfig(6)->getName(), "second");
    EXPECT_EQ(config.getTriggerConfig(9)->event, 1);
    EXPECT_EQ(config.getAIConfig(4)->phases.size(), 1u);
    EXPECT_EQ(config.getKVPairsValue("k", 0), 1);
    EXPECT_EQ(config.getBotSkillTickMin(), 3);
    // From the bot AI down to the shop items, no section has a line in `expected`, so a repeat
    // there passes silently.
    EXPECT_EQ(config.getBotAIConfig(3)->by, 1);
    EXPECT_EQ(config.getSceneConfig(1)->monsterPos, 2);
    EXPECT_EQ(config.getSupperMonsterConfig(1)->type, 2);
    EXPECT_EQ(config.getMeleeConfig()->heroScore, 1);
    EXPECT_EQ(config.getZombieConfig(), nullptr);
    EXPECT_EQ(config.getItemConfig(1)->getItemPrice(), 20);
    // The list by type gets an entry for each shop record, so item 1 appears twice although
    // getItemConfig(1) returns a single record. Callers must cope with repeated ids.
    EXPECT_EQ(config.getItemListByType(2, 3), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(config.getItemListByType(1, 302), (std::vector<int>{8}));
    EXPECT_EQ(config.getItemListByType(2, 5), std::vector<int>{});
    EXPECT_EQ(config.getZombieWorth(2), 4);
  }
}

TEST(ConfigStoreTest, KeyValueSection) {
  LogCapture log;
  TextLoader loader(R"({"checksum": "kv", "k_v_pairs": [
      {"key": "bot_skill_tick", "value": "500-1500"},
      {"key": "ai_red_circle_tick", "value": "-"},
      {"key": "plain", "value": "12abc"},
      {"key": "empty", "value": ""},
      {"key": "overflow", "value": "99999999999"},
      {"key": "immune_floattext", "value": "4;;5"}]})");
  BattleConfig config;
  config.setFileLoader(&loader);
  config.load("");
  // A range is split at the dash, "500-1500" giving 500 and 1500. A lone "-" has nothing on either
  // side, and both bounds read 0.
  EXPECT_EQ(config.getBotSkillTickMin(), 500);
  EXPECT_EQ(config.getBotSkillTickMax(), 1500);
  EXPECT_EQ(config.getRedCircleTickMin(), 0);
  EXPECT_EQ(config.getRedCircleTickMax(), 0);
  // Numbers are read from the front as far as they go, so "12abc" is 12. An empty value is 0 and
  // does not bring in the fallback 5, because the key exists. A number too large for int32_t stops
  // at 2147483647.
  EXPECT_EQ(config.getKVPairsValue("plain", 0), 12);
  EXPECT_EQ(config.getKVPairsValue("empty", 5), 0);
  EXPECT_EQ(config.getKVPairsValue("overflow", 0), 2147483647);
  // The empty piece between the two semicolons is skipped, not read as 0.
  EXPECT_EQ(config.getImmuneEventTags(), (std::vector<int>{4, 5}));
  EXPECT_EQ(log.take(), std::vector<std::string>{});
  EXPECT_EQ(config.getKVPairsValue("bot_skill_tick", 7), 7);  // special keys are not tunables
  EXPECT_EQ(log.take(), std::vector<std::string>{errorLine("can not find KVPairs config key=bot_skill_tick !!!")});
  // Clears the values taken from special keys along with the rest but keeps the checksum, just as
  // a rejected file does.
  config.releaseDatas();
  EXPECT_EQ(config.getBotSkillTickMax(), 0);
  EXPECT_TRUE(config.getImmuneEventTags().empty());
  EXPECT_EQ(config.getChecksum(), "kv");
}

// The loader is a local of this test, so the instance that holds its address has to be destroyed
// before the test ends.
TEST(ConfigStoreTest, SingletonIsFreshAfterDestory) {
  TextLoader loader(R"({"checksum": "one", "skills": [{"_id": 3, "kind": "skill"}]})");
  BattleConfig* first = BattleConfig::getInstance();
  EXPECT_EQ(first, BattleConfig::getInstance());
  first->setFileLoader(&loader);
  first->load("");
  EXPECT_NE(BattleConfig::getInstance()->getSkillConfig(3), nullptr);
  BattleConfig::destory();
  // The instance is asked for again, since `first` belongs to the destroyed one. The new instance
  // has neither records nor a checksum, which goes further than releaseDatas().
  EXPECT_EQ(BattleConfig::getInstance()->getSkillConfig(3), nullptr);
  EXPECT_EQ(BattleConfig::getInstance()->getChecksum(), "");
  // The two checks above created another instance, and this removes it so that later tests do not
  // share it.
  BattleConfig::destory();
}

}  // namespace
}  // namespace zelkbattle
