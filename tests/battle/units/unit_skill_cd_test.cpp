// A unit's skills as a whole: the cooldown and cost modifiers by group,
// kind and id (item skills untouched), the refused cooldown percentage of
// 100% or more, the trigger actions' parameter texts, breaking a skill by
// accumulated damage, cancelling everything in progress and the progress
// queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/script/script_manager.h"
#include "battle/support/file_loader.h"
#include "battle/world/trigger.h"
#include "battle/world/trigger_param.h"
#include "battle/world/unit_fsm.h"
#include "tests/battle/log_capture.h"
#include "tests/battle/skill_fixture.h"

namespace zelkbattle {
namespace {

using testing_skills::TextLoader;

// Only 100 and 101 belong to a group, 101 to two of them. Skills 100, 102, 110 and 111 have a
// chant and so can be caught in progress. The costs are picked for the percentage test: 101 has a
// mana cost of 0 beside a rage cost, and the odd 51 of skill 103 forces rounding. Only 110 sets
// willBePunished, which the broken-skill test sees as buff 50000025. Changing a number here shifts
// the expected values below.
const char* kCdConfig = R"({"checksum":"cd-test",
  "buffs":[{"_id":50000025,"name":"punish broken","layer":1}],
  "skills":[
    {"_id":1,"kind":"attack","cdD":1000,"target":{"type":"no-target"}},
    {"_id":100,"kind":"skill","group":[5],"cdD":3000,"target":{"type":"no-target"},
     "animations":[{"ID":1,"chantD":300,"prepareD":100,"releaseD":100}]},
    {"_id":101,"kind":"skill","group":[6,5],"mana_cost":0,"rage_cost":30,"target":{"type":"no-target"}},
    {"_id":102,"kind":"skill","target":{"type":"no-target"},"animations":[{"ID":1,"chantD":300}]},
    {"_id":103,"kind":"buffskill","mana_cost":51,"target":{"type":"no-target"}},
    {"_id":110,"kind":"skill","canBeBrokenType":1,"canBeBrokenByAccDamageScript":"hits","willBePunished":true,
     "target":{"type":"no-target"},"animations":[{"ID":1,"chantD":1000}]},
    {"_id":111,"kind":"skill","canBeBrokenByAccDamageScript":"sum","canBeBrokenByAccDamagePar":150,
     "target":{"type":"no-target"},
     "animations":[{"ID":1,"chantD":1000}]}
  ]})";

// The break thresholds of the battle script: twice the configured parameter.
const char* kBreakScript = R"(
  function get_battle_luafuns() return {} end
  function sum(unit, par) return par * 2 end
)";

// Answers every path with the same script, so the test need not know which file names the manager
// asks for.
class ScriptText final : public FileLoader {
 public:
  std::string readFile(const std::string&) override { return kBreakScript; }
};

// Writes the id of each broken skill into a list that belongs to the test, so the list has to live
// as long as events can still fire.
class Recorder : public TriggerAction {
 public:
  explicit Recorder(std::vector<int>* heard) : heard_(heard) {}
  // A parameter of another type fails the test here instead of being read as a broken skill. The
  // fatal assertion leaves only this method, which is why it stands before the dereference.
  void exec(State*, const EmitParam* p) override {
    auto* b = dynamic_cast<const TriggerSkillBeBrokenParam*>(p);
    ASSERT_NE(b, nullptr);
    heard_->push_back(b->skillId);
  }

 private:
  std::vector<int>* heard_;
};

// Each test calls battle() first, because caster(), skill() and item() read through state_, which
// is null until then. The configuration is already loaded by SetUp at that point, and createSkill
// needs it to find the ids.
class UnitSkills : public ::testing::Test {
 public:
  // The loader has to be in place before load(), which reads its text through it. It is a member
  // of the fixture, so the pointer held by the configuration stays valid until TearDown.
  void SetUp() override {
    BattleConfig::getInstance()->setFileLoader(&loader_);
    BattleConfig::getInstance()->load("");
  }
  // The battle goes first, while the configuration its skills were built from still exists. The
  // script manager is destroyed as well, so that a script loaded by one test does not set the
  // thresholds of the next.
  void TearDown() override {
    BattleCore::release(core_);
    core_ = nullptr;
    desc_.Clear();
    BattleConfig::destory();
    ScriptManager::Destroy();
  }
  // Unit 1 (an NPC, or a player) with every skill and one item skill (111
  // under instance id 77); unit 2 a foe.
  State& battle(bool player = false) {
    desc_.set_battleid("cd");
    desc_.set_mapx(10000);
    desc_.set_seed(3);
    battle2::Unit u = testing_skills::fighter(1, 1, 100, 1, {1, 100, 101, 102, 103, 110, 111});
    u.set_playhurt(1);
    // The kind alone does not make a player: a unit counts as one only with a user id too, hence
    // the uid.
    if (player) {
      u.set_kind(battle2::UnitKind_Player);
      u.mutable_userbaseinfo()->set_uid(9);
    }
    *desc_.add_units() = u;
    *desc_.add_units() = testing_skills::fighter(2, 2, 900, 0, {1});
    core_ = BattleCore::create(desc_, true);
    // The units take their ids in the order of the records, which is why the tests can address
    // them as 1 and 2.
    BattleSpawner(*core_).createUnitsByDesc(core_->lastState());
    state_ = core_->lastState();
    SkillMap items;
    // The map is keyed by the instance id 77, not by the skill id. The unit therefore holds two
    // separate skills with id 111, and a change meant for one can be checked against the other.
    items[77] = createSkill(state_, caster(), 111, 1);
    caster()->setItemSkills(items);
    return *state_;
  }
  Unit* caster() { return state_->getUnitById(1); }
  Skill* skill(int id) { return caster()->getSkill(id); }
  Skill* item() { return caster()->getItemSkill(77); }
  // Ready, confirmed, applied and queued at `t`: in its chant when it has one.
  void cast(Skill* s, int t) {
    // Moves the clock to `t` and ticks the 50 ms step that ends there, since confirm expects a
    // ready skill. The assertions leave only this helper when they fail; the calling test goes on.
    state_->setCurrentTime(t);
    NormalSkillFsm::Instance()->tick(s, t - 50, 50);
    ASSERT_TRUE(s->isReady());
    ASSERT_EQ(NormalSkillFsm::Instance()->confirm(s, nullptr, 0, t), 2);
    NormalSkillFsm::Instance()->apply(s, t);
    // The instruction is queued by hand because the state machine is driven directly. Without it
    // the tests that count instructions after a break or a cancel would have nothing to see
    // removed.
    Instruction ins;
    ins.skillId = s->id();
    caster()->queueInstruction(ins);
  }
  // The order is fixed and the expected vectors rely on it: the seven own skills by ascending id,
  // then the item skill at the end.
  std::vector<int> cds() {
    std::vector<int> out;
    for (int id : {1, 100, 101, 102, 103, 110, 111}) out.push_back(skill(id)->getCD());
    out.push_back(item()->getCD());
    return out;
  }
  // The item skill gets the same value as the others, so a modifier that wrongly reached it would
  // show up in cds().
  void setAllCD(int ms) {
    for (int id : {1, 100, 101, 102, 103, 110, 111}) skill(id)->setCD(ms);
    item()->setCD(ms);
  }

  TextLoader loader_{kCdConfig};
  battle2::BattleDesc desc_;
  BattleCore* core_ = nullptr;
  State* state_ = nullptr;
};

// `p` is in ten-thousandths and `expectedCd` is what remains of 3000 ms afterwards. A refused case
// keeps the 3000 and logs one error.
struct PercentCase {
  int p;
  int expectedCd;
  bool refused;
};

// A positive percentage divides the remaining cooldown by 1 - p/10000, a negative one multiplies
// it by 1 + p/10000. So 2500 gives 3000 / 0.75 = 4000, and -2500 gives 3000 × 0.75 = 2250. At
// 10000 the divisor would be zero, which is where the refusal starts.
TEST_F(UnitSkills, CooldownPercentStretchesOrShortensTheRemainingCooldown) {
  const PercentCase cases[] = {
      {2500, 4000, false},  // as if the whole duration had grown by a quarter
      {-2500, 2250, false}, {0, 3000, false},   {5000, 6000, false}, {-10000, 0, false},
      {1, 3000, false},     // 0.3 ms, truncated
      {9999, 29995022, false}  /* 1 - 0.9999f taken in double */, {10000, 3000, true}, {12000, 3000, true},
  };
  battle();
  for (const PercentCase& c : cases) {
    SCOPED_TRACE(c.p);
    // All cases share one skill, so each has to start again from 3000.
    skill(100)->setCD(3000);
    LogCapture log("cd_percent_" + std::to_string(c.p));
    caster()->modSkillCDPercentByGroup(5, c.p);
    EXPECT_EQ(skill(100)->getCD(), c.expectedCd);
    EXPECT_EQ(log.count("Unit(1) modSkillCDPercentByGroup percent(" + std::to_string(c.p) + ") must be below 10000"),
              c.refused ? 1 : 0);
  }
  // Stretched beyond the int range: the cooldown stops at its largest value.
  skill(100)->setCD(300000);
  // 300000 divided by about 0.0001 is roughly 3,000,000,000, more than an int can hold.
  caster()->modSkillCDPercentByGroup(5, 9999);
  EXPECT_EQ(skill(100)->getCD(), 2147483647);
  // Adding to a cooldown that is already at the limit must not wrap round to a negative value.
  caster()->modSkillCDById(100, 5);
  EXPECT_EQ(skill(100)->getCD(), 2147483647);
  // The duration share still accumulates; only the remaining cooldown stays.
  skill(100)->setCD(3000);
  // The share starts at 0 here: the calls above changed the remaining cooldown only and left the
  // share alone.
  caster()->modSkillCdDPercentByGroup(5, 10000);
  EXPECT_EQ(skill(100)->getCD(), 3000);
  EXPECT_EQ(skill(100)->getChangeCdDPercent(), 10000);
  // The remaining cooldown is stretched by the new 2500 alone, 3000 / 0.75 = 4000. Had the
  // accumulated 12500 been used, the change would have been refused.
  caster()->modSkillCdDPercentByKind(SKILL_KIND_SKILL, 2500);
  EXPECT_EQ(skill(100)->getCD(), 4000);
  EXPECT_EQ(skill(100)->getChangeCdDPercent(), 12500);
}

// The steps build on each other: each expected vector is the previous one with only the latest
// changes applied, so the order of the calls matters.
TEST_F(UnitSkills, ModifiersSelectByGroupKindAndIdButNeverItemSkills) {
  battle();
  // Order: 1 (attack), 100 (group 5), 101 (groups 6, 5), 102, 103 (buffskill), 110, 111, the item skill.
  setAllCD(1000);
  // Skill 101 lists group 5 second and is still selected, so any of a skill's groups may match.
  caster()->modSkillCDByGroup(5, 100);
  EXPECT_EQ(cds(), (std::vector<int>{1000, 1100, 1100, 1000, 1000, 1000, 1000, 1000}));
  caster()->setSkillCDByGroup(6, 50);
  EXPECT_EQ(cds(), (std::vector<int>{1000, 1100, 50, 1000, 1000, 1000, 1000, 1000}));
  caster()->modSkillCDByKind(SKILL_KIND_ATTACK, -300);
  caster()->setSkillCDByKind(SKILL_KIND_BUFF, 7);
  EXPECT_EQ(cds(), (std::vector<int>{700, 1100, 50, 1000, 7, 1000, 1000, 1000}));
  caster()->modSkillCDById(110, 5);
  // The item skill has skill id 111 too, yet it keeps its 1000 in the vector below.
  caster()->setSkillCDById(111, 9);
  caster()->setSkillCDById(555, 9);  // no such skill: nothing
  EXPECT_EQ(cds(), (std::vector<int>{700, 1100, 50, 1000, 7, 1005, 9, 1000}));
  setAllCD(3000);
  // With -1 all seven own skills go from 3000 to 3000 × 0.75 = 2250, while the item skill stays at
  // 3000.
  caster()->modSkillCdDPercentByGroup(-1, -2500);  // also the skills of no group
  EXPECT_EQ(cds(), (std::vector<int>{2250, 2250, 2250, 2250, 2250, 2250, 2250, 3000}));
  EXPECT_EQ(skill(102)->getChangeCdDPercent(), -2500);
  EXPECT_EQ(item()->getChangeCdDPercent(), 0);
  caster()->setSkillResourceCostDeltaByGroup(-1, 4);
  EXPECT_EQ(skill(1)->getResourceCostDelta(), 4);
  EXPECT_EQ(item()->getResourceCostDelta(), 0);
  caster()->clearAllSkillsCD();
  EXPECT_EQ(cds(), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 3000}));
}

// The delta is the percentage of the cost, rounded up towards positive infinity. For skill 103
// half of 51 is 25.5, which becomes 26 as a surcharge but -25 as a discount.
TEST_F(UnitSkills, CostPercentTakesTheFirstPositiveCost) {
  battle();
  caster()->setSkillResourceCostPercentDeltaByGroup(-1, 5000);
  EXPECT_EQ(skill(101)->getResourceCostDelta(), 15);  // mana 0, rage 30
  EXPECT_EQ(skill(103)->getResourceCostDelta(), 26);  // ceil(25.5)
  EXPECT_EQ(skill(102)->getResourceCostDelta(), 0);   // no positive cost
  // The call replaces the earlier delta. If it added to it, skill 103 would end at 26 - 25 = 1.
  caster()->setSkillResourceCostPercentDeltaByGroup(-1, -5000);
  EXPECT_EQ(skill(103)->getResourceCostDelta(), -25);  // ceil(-25.5)
}

TEST_F(UnitSkills, TriggerActionsApplyTheirWellFormedEntries) {
  battle();
  setAllCD(1000);
  {
    LogCapture log("cd_actions");
    // Entries are split at semicolons, and the word and value of each at the bar. "attack" has no
    // value, so the text is reported as an error, but "skill|100" still takes effect: the five
    // skills of that kind rise to 1100.
    caster()->modSkillCDByKindAction("skill|100;attack");
    EXPECT_EQ(log.count("Unit(1) modSkillCDByKindAction par(skill|100;attack) is error"), 1);
    EXPECT_EQ(log.count("Unit(1) modSkillCDByKindAction par=skill|100;attack"), 1);
  }
  EXPECT_EQ(cds(), (std::vector<int>{1000, 1100, 1100, 1100, 1000, 1100, 1100, 1000}));
  {
    LogCapture log("cd_separators");
    // Text made of separators alone holds no entry, so nothing is changed and nothing is reported
    // as malformed.
    caster()->setSkillCDByKindAction(";;||;");
    EXPECT_EQ(log.count("setSkillCDByKindAction par(;;||;) is error"), 0);
    EXPECT_EQ(log.count("Unit(1) setSkillCDByKindAction par=;;||;"), 1);
  }
  // Empty pieces are skipped inside an entry as well, so the doubled bar still reads as the word
  // attack with the value 5.
  caster()->setSkillCDByKindAction(";attack||5;;");
  EXPECT_EQ(skill(1)->getCD(), 5);
  caster()->modSkillCdDPercentByKindAction("buffskill|-5000;nokind|100");  // unknown words select nothing
  EXPECT_EQ(skill(103)->getCD(), 500);
  EXPECT_EQ(skill(103)->getChangeCdDPercent(), -5000);
  EXPECT_EQ(skill(100)->getChangeCdDPercent(), 0);
  // Skill 999 does not exist and its entry is passed over without disturbing the others.
  caster()->modSkillHaloState("100|1;101|0;999|1");
  EXPECT_TRUE(skill(100)->isHaloActive());
  EXPECT_FALSE(skill(101)->isHaloActive());
  // The halo was on after the previous call, so this shows that 2 switches it off.
  caster()->modSkillHaloState("100|2");
  EXPECT_FALSE(skill(100)->isHaloActive());
}

TEST_F(UnitSkills, HitsBreakACountingSkillAndPunishAnNpc) {
  battle();
  std::vector<int> broken;
  auto* t = new Trigger(TriggerEvent_SkillBeBroken, nullptr, nullptr);
  t->addAction(new Recorder(&broken));
  state_->getTriggerGroup(caster()->createTriggerGroup())->addTrigger(t);
  Skill* s = skill(110);
  cast(s, 1000);
  ASSERT_TRUE(s->duringChanting());
  // cast() drives only the skill's state machine. The unit has to be put into the Skill state by
  // hand, otherwise the idle check at the end would prove nothing.
  UnitFsm::Instance()->transition(caster(), Unit::State_Skill);
  // The limit is raised far above 100, so that the miss can be seen in the counter without
  // breaking the chant.
  s->fieldsForTest().mBeBrokenAccDamageMax = 1000;
  caster()->procAccDamageBrokenSkill(1050, 100, false);  // a miss adds its damage
  EXPECT_EQ(s->getBeBrokenAccDamage(), 100);
  s->setBeBrokenAccDamage(0);
  // From here the limit is a number of hits: a landed hit adds 1 whatever its damage, so 40 counts
  // as 1.
  s->fieldsForTest().mBeBrokenAccDamageMax = 3;
  caster()->procAccDamageBrokenSkill(1050, 40, true);
  caster()->procAccDamageBrokenSkill(1050, 0, true);  // a hit of 0 adds 0
  EXPECT_EQ(s->getBeBrokenAccDamage(), 1);
  caster()->procAccDamageBrokenSkill(1100, 40, true);
  EXPECT_TRUE(s->duringChanting());
  // The counter goes from 2 to 3 and reaches the limit. The break clears the counter and the
  // queued instruction, returns the unit to idle, records 1150 as its fall time and fires the
  // trigger once.
  caster()->procAccDamageBrokenSkill(1150, 40, true);  // the third hit that lands
  EXPECT_FALSE(s->inProgress());
  EXPECT_EQ(s->getBeBrokenAccDamage(), 0);
  EXPECT_EQ(caster()->getInstructionsCount(), 0);
  EXPECT_TRUE(caster()->isIdleState());
  EXPECT_EQ(caster()->props()->fallTime, 1150);
  EXPECT_TRUE(caster()->hasBuff(50000025));
  EXPECT_EQ(broken, std::vector<int>{110});
}

TEST_F(UnitSkills, DamageBreaksASummingSkillAndAPlayerIsNotPunished) {
  battle(true);
  Skill* s = skill(111);
  cast(s, 1000);
  // Set after cast(), because applying the cast takes the threshold afresh and would overwrite an
  // earlier value.
  s->fieldsForTest().mBeBrokenAccDamageMax = 300;
  caster()->procAccDamageBrokenSkill(1050, 200, true);
  EXPECT_TRUE(s->duringChanting());
  // This brings the sum to 200 + 100 = 300. Reaching the limit exactly is enough to break the
  // chant.
  caster()->procAccDamageBrokenSkill(1100, 100, true);
  EXPECT_FALSE(s->inProgress());
  EXPECT_FALSE(caster()->hasBuff(50000025));
  EXPECT_EQ(caster()->props()->fallTime, 0);
  // A skill without a break script is never broken this way.
  Skill* plain = skill(102);
  cast(plain, 2000);
  // With a limit of 1 the 500 damage would break the chant at once if it were counted, but the
  // counter stays at 0.
  plain->fieldsForTest().mBeBrokenAccDamageMax = 1;
  caster()->procAccDamageBrokenSkill(2050, 500, true);
  EXPECT_TRUE(plain->duringChanting());
  EXPECT_EQ(plain->getBeBrokenAccDamage(), 0);
}

// The threshold is the battle script's formula of the owner and the
// configured parameter, taken when the cast is applied: 2 × 150 here, so
// the first hit of 200 does not break the chant and the next 100 does.
TEST_F(UnitSkills, TheBreakThresholdIsTheBattleScriptsFormula) {
  ScriptText files;
  // The script has to be loaded before the cast, which is when the formula is evaluated. This test
  // leaves fieldsForTest() alone, so the 300 can only come from the script.
  ScriptManager::Instance()->load("cd/", &files);
  battle(true);
  Skill* s = skill(111);
  cast(s, 1000);
  EXPECT_EQ(s->getBeBrokenAccDamageMax(), 300);
  caster()->procAccDamageBrokenSkill(1050, 200, true);
  EXPECT_TRUE(s->duringChanting());
  caster()->procAccDamageBrokenSkill(1100, 100, true);
  EXPECT_FALSE(s->inProgress());
}

TEST_F(UnitSkills, CancellingInProgressSkillsSparesOneAndTakesItemSkills) {
  battle();
  cast(skill(100), 1000);
  cast(skill(102), 1000);
  cast(item(), 1000);
  cast(skill(1), 1000);
  ASSERT_EQ(caster()->getInstructionsCount(), 4);
  // The last argument is the id of the skill to spare. The other three stop and their instructions
  // leave the queue, so that only the one of 102 remains.
  caster()->cancelInProgressSkills(18, 1050, false, 102);
  EXPECT_FALSE(skill(100)->inProgress());
  EXPECT_FALSE(item()->inProgress());
  EXPECT_FALSE(skill(1)->inProgress() || skill(1)->preProgress());
  EXPECT_TRUE(skill(102)->duringChanting());
  ASSERT_EQ(caster()->getInstructionsCount(), 1);
  EXPECT_EQ(caster()->getNextInstruction().skillId, 102);
  cast(skill(100), 2000);
  // No skill has id 0, so nothing is spared this time and 102, still chanting since 1000, stops
  // too.
  caster()->cancelInProgressSkills(5, 2050, true, 0);
  EXPECT_FALSE(skill(100)->inProgress());
  EXPECT_FALSE(skill(102)->inProgress());
}

TEST_F(UnitSkills, ProgressQueriesFollowTheSkillInProgress) {
  battle();
  EXPECT_EQ(caster()->skillInProgress(), nullptr);
  EXPECT_TRUE(caster()->checkMoveCmd(1));
  EXPECT_TRUE(caster()->canEnterHurtState());
  cast(skill(100), 1000);
  // This query looks at the skills alone and answers before the unit is in the Skill state;
  // skillInChant() needs that state as well.
  EXPECT_EQ(caster()->skillInProgress(), skill(100));
  EXPECT_EQ(caster()->skillInProgressCanBreak(), skill(100));
  EXPECT_EQ(caster()->skillInChant(), nullptr);  // not in the Skill state
  EXPECT_EQ(caster()->finishSkillChantCharge(0, 100), -1);
  UnitFsm::Instance()->transition(caster(), Unit::State_Skill);
  EXPECT_EQ(caster()->skillInChant(), skill(100));
  EXPECT_EQ(caster()->trackSkillInProgress(), nullptr);
  EXPECT_EQ(caster()->skillInHitMoveProgress(), nullptr);
  EXPECT_EQ(caster()->skillInChanneling(), nullptr);
  EXPECT_TRUE(caster()->checkMoveCmd(0));  // a chant is cancelled by a move
  EXPECT_EQ(caster()->canEnterHurtState(), skill(100)->canBeBrokenByHurt());
  // The id has to be that of the chanting skill. 101 is not in its chant, so the request is
  // refused and 100 goes on.
  EXPECT_EQ(caster()->finishSkillChantCharge(0, 101), -1);
  // An accepted request only marks the skill, as the flag checked next shows.
  EXPECT_EQ(caster()->finishSkillChantCharge(0, 100), 1);
  EXPECT_TRUE(skill(100)->isNeedFinishChantCharge());
  EXPECT_EQ(caster()->superSkillPreProgress(), nullptr);
  // Skill 101 is confirmed but not applied, which is the stage this query reports. Skill 100,
  // already applied, did not count in the check before.
  NormalSkillFsm::Instance()->tick(skill(101), 1000, 50);
  ASSERT_EQ(NormalSkillFsm::Instance()->confirm(skill(101), nullptr, 0, 1000), 2);
  EXPECT_EQ(caster()->superSkillPreProgress(), skill(101));
}

TEST_F(UnitSkills, LookupsCountersAndLists) {
  battle();
  EXPECT_EQ(caster()->basicAttackSkill(), skill(1));
  EXPECT_EQ(caster()->getInteractiveSkill(), nullptr);
  EXPECT_EQ(caster()->skillRoll(), nullptr);
  EXPECT_TRUE(caster()->hasSkillInProto(110));
  EXPECT_FALSE(caster()->hasSkillInProto(2));
  EXPECT_EQ(caster()->getNextBasicEligibleTarget(), nullptr);
  // An empty list holds no skill that could have reached the limit, so even a limit of 0 gives
  // false.
  EXPECT_FALSE(caster()->hasSkillCastMax({}, 0));
  caster()->setSkillCastTimes(100, 2);
  EXPECT_FALSE(caster()->hasSkillCastMax({101, 100}, 3));
  // One skill of the list at the limit is enough: 100 has 2 casts, 101 has none.
  EXPECT_TRUE(caster()->hasSkillCastMax({101, 100}, 2));
  caster()->clearSkillCastTimes();
  EXPECT_EQ(caster()->getSkillCastTimes(100), 0);
  caster()->resetUsableSkillIds();
  AiSkillConfig pair(101);
  // 100 goes to the front because the removal below looks for an entry by the id it starts with.
  pair.skillIds.insert(pair.skillIds.begin(), 100);
  caster()->insertUsableSkill(pair);
  caster()->removeUsableSkillBySkillId(100);  // the first entry starting with 100: the pair
  ASSERT_FALSE(caster()->getUsableSkillList().empty());
  EXPECT_EQ(caster()->getUsableSkillList().front().skillIds, std::vector<int>{100});
  EXPECT_EQ(caster()->getLeftReviveTimes(), 0);  // alive
  LogCapture log("cd_create");
  EXPECT_EQ(createSkill(state_, caster(), 4242, 1), nullptr);
  EXPECT_EQ(log.count("not found skill, id=4242"), 1);
  // Unlike the cooldown modifiers, this takes the item skills as well.
  caster()->clearSkills();
  EXPECT_EQ(caster()->getSkill(100), nullptr);
  EXPECT_EQ(caster()->getItemSkill(77), nullptr);
}

}  // namespace
}  // namespace zelkbattle
