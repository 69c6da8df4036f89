// Channelled skills: which sub-skills a channel selects by its type, how
// many a pass counts for its cost, the equal division of targets, the
// sub-skill machine's stages and its cancel, and whole channels through the
// normal machine. Every sub-skill here summons one npc when it is cast, so
// the "on-summon" events count the casts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/framework/emit_param.h"
#include "battle/support/random.h"
#include "battle/world/battle_core.h"
#include "battle/world/obj_factory.h"
#include "battle/world/skill.h"
#include "battle/world/skill_fsm.h"
#include "battle/world/state.h"
#include "battle/world/trigger.h"
#include "battle/world/trigger_param.h"
#include "battle/world/unit.h"
#include "tests/battle/log_capture.h"
#include "tests/battle/summon_fixture.h"

namespace zelkbattle {
namespace {

// Expands to the JSON of one sub-skill; `#id` turns the number into text, so the argument must be
// a literal id. It gives no animations, so the skill's stages have no length, and `summonMax` is
// 99, well above the handful of casts a test makes, so that a summon can stand for each cast.
#define ZELK_SUB(id) \
  "{\"_id\":" #id ",\"kind\":\"skill\",\"target\":{\"type\":\"no-target\"},\"summon\":{\"summonMax\":99}," \
  "\"summonArgs\":[{\"groupId\":\"1\"}]}"

// Skills 401 and 402 come from `ZELK_SUB`. Ids such as 404, 411 or 433 stand in channel lists
// without a skill entry, which is enough for tests that compare the selected ids and never cast
// them. 482 is the sub-skill with lengths, chant 120 and prepare 100, for tests that must stop
// between stages.
const char* kChannelConfig = "{\"checksum\":\"channel-test\","
    "\"k_v_pairs\":[{\"key\":\"over_skill_range_percent\",\"value\":\"100\"},"
    "{\"key\":\"failover_time\",\"value\":\"0\"}],"
    "\"skills\":["
    "{\"_id\":1,\"kind\":\"attack\",\"range\":100,\"target\":{\"type\":\"follow-party\",\"party\":[{\"who\":\"foe\"}]}},"
    "{\"_id\":400,\"kind\":\"skill\",\"channel\":[401,402],\"target\":{\"type\":\"no-target\"}},"
    "{\"_id\":403,\"kind\":\"skill\",\"channel\":[401,402,401,402],\"channelGroup\":2,\"target\":{\"type\":\"no-target\"}},"
    "{\"_id\":405,\"kind\":\"skill\",\"channel\":[401],\"mana_cost\":50,\"target\":{\"type\":\"no-target\"}},"
    "{\"_id\":410,\"kind\":\"skill\",\"channelType\":\"next\",\"channelGroup\":2,"
    "\"channel\":[411,412,413,414,415,416],\"target\":{\"type\":\"no-target\"}},"
    "{\"_id\":420,\"kind\":\"skill\",\"channelType\":\"random\",\"channelGroup\":2,\"channel\":[401,402,403,404],"
    "\"target\":{\"type\":\"no-target\"}},"
    "{\"_id\":430,\"kind\":\"skill\",\"channelType\":\"sequenceByCPConsume|2\","
    "\"channel\":[431,432,433,434,435,436],\"target\":{\"type\":\"no-target\"}},"
    "{\"_id\":440,\"kind\":\"skill\",\"channelType\":\"selectByCPConsume\",\"channel\":[441,442,443],"
    "\"target\":{\"type\":\"no-target\"}},"
    "{\"_id\":450,\"kind\":\"skill\",\"channelType\":\"selectByCommand\",\"channel\":[451,452],"
    "\"target\":{\"type\":\"no-target\"}},"
    "{\"_id\":460,\"kind\":\"skill\",\"channelType\":\"switchBySelect\",\"channel\":[461,462,463],"
    "\"target\":{\"type\":\"no-target\"}},"
    "{\"_id\":465,\"kind\":\"skill\",\"channelType\":\"switchBySelect\",\"channel\":[461,462],"
    "\"target\":{\"type\":\"no-target\"}},"
    "{\"_id\":470,\"kind\":\"skill\",\"channelType\":\"loop\",\"channel\":[401,402,401],"
    "\"target\":{\"type\":\"no-target\"}},"
    "{\"_id\":480,\"kind\":\"skill\",\"equalDivisionTarget\":true,\"channel\":[401],"
    "\"target\":{\"type\":\"no-target\"}},"
    "{\"_id\":482,\"kind\":\"skill\",\"target\":{\"type\":\"no-target\"},"
    "\"animations\":[{\"ID\":1,\"chantD\":120,\"prepareD\":100}]},"
    "{\"_id\":490,\"kind\":\"skill\",\"range\":300,\"channel\":[491],"
    "\"target\":{\"type\":\"point\",\"party\":[{\"who\":\"foe\"}]}},"
    "{\"_id\":491,\"kind\":\"skill\",\"target\":{\"type\":\"point\"}},"
    ZELK_SUB(401) "," ZELK_SUB(402) "]}";

class ChannelBattle : public testing_summon::SummonLineBattle {
 public:
  // The list holds the masters that unit 1 owns, plus its attack. Sub-skills 401, 402, 482 and 491
  // are left out because they are made from a master, so `skill(id)` is meant for the ids listed
  // here; a new master in the configuration must be added here too.
  ChannelBattle() : SummonLineBattle(kChannelConfig, {1, 400, 403, 405, 410, 420, 430, 440, 450, 460, 465, 470, 480, 490}) {}
  Skill* skill(int id) { return unit(1)->getSkill(id); }
  std::vector<int> awaiting(Skill* s) { return std::vector<int>(s->awaitSubSkillIds().begin(), s->awaitSubSkillIds().end()); }
  std::vector<const EvtSkillCancelParam*> cancels() { return events<EvtSkillCancelParam>(); }
};

using Ids = std::vector<int>;

// Calls the selection directly, without running the state machine, so the three inputs it may
// depend on (points spent, commanded id, halo) are set by hand on the skill.
TEST_F(ChannelBattle, SelectionByChannelType) {
  struct Row {
    const char* what;
    int skillId;
    int comboPoints, command;
    bool halo;
    Ids expected;
  };
  // With the extension 2, one point takes the first 2 ids (431, 432); two points skip those and
  // take the next 3 (433 to 435). Selection by points counts from 1, so 2 gives 442, while 0 and 4
  // fall outside the three ids. The switch rows use skill 465, since 460 has three ids and is
  // refused.
  const Row rows[] = {
      {"all", 400, 0, 0, false, {401, 402}},
      {"loop", 470, 0, 0, false, {401, 402, 401}},
      {"sequence, row extension 2, two points", 430, 2, 0, false, {433, 434, 435}},
      {"sequence, row extension 2, one point", 430, 1, 0, false, {431, 432}},
      {"sequence, no points", 430, 0, 0, false, {}},
      {"by points: the second", 440, 2, 0, false, {442}},
      {"by points: none past the list", 440, 4, 0, false, {}},
      {"by points: none for 0", 440, 0, 0, false, {}},
      {"by command", 450, 0, 452, false, {452}},
      {"by command: not in the list", 450, 0, 999, false, {}},
      {"switch: the first", 465, 0, 0, false, {461}},
      {"switch: the second under the halo", 465, 0, 0, true, {462}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A battle for each row, so that no selection, halo or stamp of the row before is left on the
    // skill.
    State& s = battle();
    // A time other than 0, so that a stamped apply time can be told from one never set.
    s.setCurrentTime(650);
    Skill* k = skill(r.skillId);
    k->setRealComboPointCost(r.comboPoints);
    k->setSubSkillIdFromInstruction(r.command);
    k->setHaloActive(r.halo);
    k->selectChannelSubSkills();
    EXPECT_EQ(awaiting(k), r.expected);
    EXPECT_EQ(Ids(k->castSubSkillIds().begin(), k->castSubSkillIds().end()), r.expected);
    // The types that run the whole list as a pass, "all" and "loop", stamp the pass with the
    // current time; the rows of the other types expect the stamp to stay 0.
    const bool pass = r.skillId == 400 || r.skillId == 470;
    EXPECT_EQ(k->getLoopApplyTime(), pass ? 650 : 0);
  }
}

// Six ids in groups of 2 make three groups, so the fourth pass wraps to 411 and 412. The fifth
// leaves the index in the middle of the list, which is what makes the restart after the cancel
// visible.
TEST_F(ChannelBattle, NextRotatesThroughTheGroupsAndACancelStartsAgain) {
  battle();
  Skill* k = skill(410);
  const std::vector<Ids> passes = {{411, 412}, {413, 414}, {415, 416}, {411, 412}, {413, 414}};
  for (const Ids& want : passes) {
    k->selectChannelSubSkills();
    EXPECT_EQ(awaiting(k), want);
  }
  // A cancel that does not keep the index starts the next cast at the first group.
  k->cancel(24, 100, false, false, true, false, 0);
  k->selectChannelSubSkills();
  EXPECT_EQ(awaiting(k), (Ids{411, 412}));
}

// The draw is over the four ids, not the two groups (as the server draws):
// draws 2 and 3 select nothing.
TEST_F(ChannelBattle, RandomDrawsOverTheIdsNotTheGroups) {
  int seen[4] = {0, 0, 0, 0};
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    State& s = battle();
    s.random().setSeed(seed);
    // A copy of the generator: drawing from it foretells the selection's draw without advancing
    // the State's own sequence.
    Random expect = s.random();
    const int draw = expect.rand(4);
    ++seen[draw];
    Skill* k = skill(420);
    k->selectChannelSubSkills();
    // The draw is used as a group number: 1 starts at index 2 and gives 403 and 404, while 2 would
    // start at index 4, past the end of the four ids.
    const Ids want = draw == 0 ? Ids{401, 402} : draw == 1 ? Ids{403, 404} : Ids{};
    EXPECT_EQ(awaiting(k), want) << "draw " << draw;
    // Both generators have now drawn once if the selection drew once; an extra or a missing draw
    // would make their next values differ.
    EXPECT_EQ(s.random().rand(), expect.rand()) << "one draw";
  }
  // Guards the test itself: if the seeds missed a draw, its branch above would go unchecked
  // without a failure.
  for (int d = 0; d < 4; ++d) EXPECT_GT(seen[d], 0) << "seeds cover draw " << d;
}

TEST_F(ChannelBattle, SwitchWithoutExactlyTwoIdsKeepsTheListsAndSaysSo) {
  battle();
  LogCapture log("channel_switch");
  Skill* k = skill(460);
  // A marker id found in none of the channels. If the refused selection cleared or refilled the
  // list, the 7 would be gone.
  k->fieldsForTest().mAwaitSubSkillIds.push_back(7);
  k->selectChannelSubSkills();
  EXPECT_EQ(awaiting(k), Ids{7});
  EXPECT_EQ(log.count("the subSkill num must = 2 but now = 3"), 1);
}

TEST_F(ChannelBattle, RealChannelSizeByType) {
  battle();
  EXPECT_EQ(skill(400)->getRealChannelSize(), 2) << "all, group 1: every id";
  // Four ids in groups of 2 count as 2.
  EXPECT_EQ(skill(403)->getRealChannelSize(), 2) << "all, group 2: the groups";
  EXPECT_EQ(skill(470)->getRealChannelSize(), 3) << "loop, group 1";
  EXPECT_EQ(skill(430)->getRealChannelSize(), 6) << "sequence: every id";
  // These types pick one entry or group for a pass, so they count 1 whatever the list holds: 410
  // has six ids in groups of 2 and still counts 1.
  for (int id : {410, 420, 440, 450, 465}) EXPECT_EQ(skill(id)->getRealChannelSize(), 1) << id;
}

TEST_F(ChannelBattle, EqualDivisionHandsTargetsOutInTurnAndDropsTheDead) {
  battle(testing_summon::kMap,
         {testing_skills::fighter(3, 2, 3100, 0, {1}), testing_skills::fighter(4, 2, 3200, 0, {1})});
  Skill* k = skill(480);
  k->initDivideTargets();
  for (int id : {2, 3, 4}) k->addAwaitSubSkillTargetIds(id);
  // Turns a null target into 0, so that "nobody left" can be compared like an id.
  auto next = [k] {
    Unit* u = k->getNextDivideTarget();
    return u != nullptr ? u->getId() : 0;
  };
  Ids handed;
  for (int i = 0; i < 3; ++i) handed.push_back(next());
  EXPECT_EQ(handed, (Ids{2, 3, 4}));
  // Unit 3 dies after a full round, so the next hand-out starts at 2 again, passes over 3 and goes
  // on with 4.
  unit(3)->setHp(0, false);
  handed.clear();
  for (int i = 0; i < 4; ++i) handed.push_back(next());
  EXPECT_EQ(handed, (Ids{2, 4, 2, 4})) << "the dead one leaves the rotation";
  unit(2)->setHp(0, false);
  unit(4)->setHp(0, false);
  EXPECT_EQ(next(), 0);
  // Asked twice, to show that an emptied rotation keeps answering with no target.
  EXPECT_EQ(next(), 0);
}

// ---- the sub-skill machine ----

TEST_F(ChannelBattle, SubSkillWithZeroStagesRunsToDoneInOneTickCastingOnce) {
  battle();
  Skill* sub = skill(400)->createSubSkill(401);
  EXPECT_EQ(SubSkillFsm::Instance()->tick(sub, 100, 50), 1);
  EXPECT_TRUE(sub->duringDone());
  EXPECT_EQ(summonEvents().size(), 1u);
  EXPECT_TRUE(cancels().empty());
  // This sub-skill was never attached with `setCurrentSubSkill`, so the test has to release it
  // itself.
  sub->release();
}

TEST_F(ChannelBattle, SubSkillChantCountsFromItsSecondTickAndCarriesTheOvershoot) {
  battle();
  Skill* sub = skill(400)->createSubSkill(482);
  // The tick at 1000 starts the chant of 120 without counting. 1050 leaves 70 and 1100 leaves 20,
  // so the skill is still chanting after all three.
  for (int t : {1000, 1050, 1100}) {
    SubSkillFsm::Instance()->tick(sub, t, 50);
    EXPECT_TRUE(sub->duringChanting()) << t;
  }
  EXPECT_EQ(sub->getApplyTime(), 1000);
  SubSkillFsm::Instance()->tick(sub, 1150, 50);
  EXPECT_TRUE(sub->duringPrepare());
  EXPECT_EQ(sub->getPrepareTime(), 1150);
  // The tick at 1150 takes the remaining 20 to -30, and the prepare of 100 starts at 100 - 30 =
  // 70.
  EXPECT_EQ(sub->getNextStateD(), 70) << "the 30 ms overspent come off the prepare";
  sub->release();
}

TEST_F(ChannelBattle, AMasterThatCannotPayIsCancelledAndTheSubSkillDoesNotCast) {
  battle();
  Skill* master = skill(405);
  NormalSkillFsm::Instance()->tick(master, 50, 50);  // into Ready
  master->setChannelCostUnitResource();              // 50 mana the caster does not have
  Skill* sub = master->createSubSkill(401);
  // Attaching the sub-skill lets the master's end reach it. The master drops it in the tick below,
  // so the test neither uses nor releases `sub` after that.
  master->setCurrentSubSkill(sub);
  SubSkillFsm::Instance()->tick(sub, 100, 50);
  EXPECT_TRUE(summonEvents().empty());
  const auto c = cancels();
  // The order matters: the master breaks first, with reason 1 for the missing mana, and its
  // sub-skill follows with reason 0.
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0]->getSkillId(), 405);
  EXPECT_EQ(c[0]->getReason(), 1);
  EXPECT_EQ(c[1]->getSkillId(), 401) << "the master's Done cancels its sub-skill";
  EXPECT_EQ(c[1]->getReason(), 0);
  EXPECT_TRUE(c[1]->getIsSubSkill());
  EXPECT_EQ(master->currentSubSkill(), nullptr);
}

// `setChannelCostUnitResource` is not called here, so the cast goes through although skill 405
// lists a mana cost of 50. With stages of no length, one tick both casts the sub-skill and reaches
// the end of its restriction, where the waiting instruction breaks the master with reason 11.
TEST_F(ChannelBattle, ASubscribedInstructionTakesOverAtTheEndOfTheRestriction) {
  battle();
  Skill* master = skill(405);
  NormalSkillFsm::Instance()->tick(master, 50, 50);
  Skill* sub = master->createSubSkill(401);
  master->setCurrentSubSkill(sub);
  Instruction next;
  next.skillId = 1;
  next.targetId = 2;
  unit(1)->fieldsForTest().subscribe = next;
  SubSkillFsm::Instance()->tick(sub, 100, 50);
  EXPECT_EQ(summonEvents().size(), 1u) << "the sub-skill was cast first";
  const auto c = cancels();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0]->getSkillId(), 405);
  EXPECT_EQ(c[0]->getReason(), 11);
  EXPECT_EQ(c[1]->getReason(), 0);
  EXPECT_FALSE(unit(1)->isHasSubscribe()) << "the subscription was taken";
}

TEST_F(ChannelBattle, CancellingASubSkillAddsOneEventAndLeavesItInDone) {
  battle();
  Skill* sub = skill(400)->createSubSkill(482);
  SubSkillFsm::Instance()->tick(sub, 100, 50);
  ASSERT_TRUE(sub->duringChanting());
  // Cancelled between ticks: the event must carry 130, the time passed in, and not the 100 of the
  // last tick.
  EXPECT_EQ(SubSkillFsm::Instance()->cancel(sub, 130), 1);
  // A normal skill passes from Done to its cooldown or Ready; a sub-skill stays in Done and
  // remains valid until it is released.
  EXPECT_TRUE(sub->duringDone());
  const auto c = cancels();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0]->getTime(), 130);
  EXPECT_EQ(c[0]->getSkillUid(), sub->getUid());
  EXPECT_EQ(c[0]->getCasterId(), 1);
  EXPECT_EQ(c[0]->getReason(), 0);
  EXPECT_TRUE(c[0]->getIsSubSkill());
  EXPECT_EQ(SubSkillFsm::Instance()->cancel(nullptr, 130), -1);
  sub->release();
}

// ---- whole channels ----

// A channel of skill `id`: confirmed and applied at 100, then ticked until
// it is back in its cooldown or Ready; the number of casts of its
// sub-skills, and the tick at which it left Channeling.
struct ChannelRun {
  int casts = 0;
  // Counts the ticks after which the skill is still in Channeling; 0 means that no tick left it
  // there.
  int channelTicks = 0;
};

ChannelRun runChannel(ChannelBattle& b, int id) {
  Skill* k = b.skill(id);
  NormalSkillFsm::Instance()->tick(k, 50, 50);
  // `EXPECT` and not `ASSERT`, because gtest's fatal assertions need a function that returns void.
  // A refused confirm is reported, but the run goes on.
  EXPECT_EQ(NormalSkillFsm::Instance()->confirm(k, nullptr, 0, 100), 2);
  NormalSkillFsm::Instance()->apply(k, 100);
  ChannelRun run;
  // The bound of 3000 keeps a channel that never ends from hanging the test; the check after the
  // loop then reports it.
  for (int t = 150; t <= 3000 && (k->inProgress() || k->applicable()); t += 50) {
    b.state_->setCurrentTime(t);
    NormalSkillFsm::Instance()->tick(k, t, 50);
    if (k->duringChanneling()) ++run.channelTicks;
  }
  EXPECT_FALSE(k->inProgress());
  // The loop ticks the skill without stepping the battle, so the State still holds the events of
  // the whole run.
  run.casts = static_cast<int>(b.summonEvents().size());
  return run;
}

TEST_F(ChannelBattle, AChannelRunsEachSelectedSubSkillOnceThenEnds) {
  battle();
  const ChannelRun run = runChannel(*this, 400);
  EXPECT_EQ(run.casts, 2);
  EXPECT_TRUE(cancels().empty());
}

TEST_F(ChannelBattle, ARandomDrawPastTheLastGroupEndsTheChannelAtOnce) {
  for (uint32_t seed = 1;; ++seed) {
    Random probe;
    probe.setSeed(seed);
    // Looks for a seed whose first draw is 2 or 3. The loop has no upper limit but ends soon, as
    // seeds 1 to 12 are known to cover every draw.
    if (probe.rand(4) < 2) continue;
    State& s = battle();
    // Seeded after the battle is built, so that the channel's selection meets the same first draw
    // as the probe.
    s.random().setSeed(seed);
    const ChannelRun run = runChannel(*this, 420);
    EXPECT_EQ(run.casts, 0);
    EXPECT_EQ(run.channelTicks, 0) << "the first channel tick ends it";
    break;
  }
}

TEST_F(ChannelBattle, ALoopOnATargetAtFullHealthEndsAfterOnePass) {
  battle();
  // Without a release target a loop goes on; its target here is the caster,
  // at full health.
  Skill* k = skill(470);
  NormalSkillFsm::Instance()->tick(k, 50, 50);
  ASSERT_EQ(NormalSkillFsm::Instance()->confirm(k, nullptr, 0, 100), 2);
  // The confirm was given no target, so the release target is set by hand before the apply, in
  // time for the loop's health check.
  k->setReleaseTargetById(1);
  NormalSkillFsm::Instance()->apply(k, 100);
  for (int t = 150; t <= 3000 && k->inProgress(); t += 50) {
    state_->setCurrentTime(t);
    NormalSkillFsm::Instance()->tick(k, t, 50);
  }
  EXPECT_FALSE(k->inProgress());
  EXPECT_EQ(summonEvents().size(), 3u);
}

TEST_F(ChannelBattle, ALoopOnAHurtTargetStartsItsIdsAgain) {
  battle();
  Skill* k = skill(470);
  // One point below full health is enough to keep the loop going; nothing in this test heals the
  // caster, so the ticks stop at a fixed time instead of waiting for an end.
  unit(1)->setHp(unit(1)->hpMax() - 1, false);
  NormalSkillFsm::Instance()->tick(k, 50, 50);
  ASSERT_EQ(NormalSkillFsm::Instance()->confirm(k, nullptr, 0, 100), 2);
  k->setReleaseTargetById(1);
  NormalSkillFsm::Instance()->apply(k, 100);
  int firstPass = 0;
  for (int t = 150; t <= 1000; t += 50) {
    state_->setCurrentTime(t);
    NormalSkillFsm::Instance()->tick(k, t, 50);
    // Despite its name, `firstPass` keeps the tick at which a second pass is first seen: a stamp
    // later than 150, the first tick of the run.
    if (firstPass == 0 && k->getLoopApplyTime() > 150) firstPass = t;
  }
  EXPECT_TRUE(k->duringChanneling()) << "still looping";
  EXPECT_GT(summonEvents().size(), 3u);
  EXPECT_GT(firstPass, 0) << "a second pass began, stamped with its tick";
  EXPECT_EQ(k->getLoopApplyTime() % 50, 0);
}

TEST_F(ChannelBattle, APointSubSkillOutOfTheChannelsRangeCancelsTheChannel) {
  battle();
  Skill* k = skill(490);
  NormalSkillFsm::Instance()->tick(k, 50, 50);
  ASSERT_EQ(NormalSkillFsm::Instance()->confirm(k, nullptr, 1200, 100), 2);
  k->setTargetPos(1200);
  NormalSkillFsm::Instance()->apply(k, 100);
  // From 500 the point at 1200 is 700 away, beyond the channel's range of 300.
  unit(1)->setPos(500);  // the caster steps away from its point before the release
  for (int t = 150; t <= 1000 && k->inProgress(); t += 50) {
    state_->setCurrentTime(t);
    NormalSkillFsm::Instance()->tick(k, t, 50);
  }
  EXPECT_TRUE(summonEvents().empty());
  const auto c = cancels();
  // One event, the channel's own: no sub-skill was cast, and none adds a cancel of its own.
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0]->getSkillId(), 490);
  EXPECT_EQ(c[0]->getReason(), 14);
}

// ---- cast events ----

// Writes down the target id of every attack-family event it hears.
class TargetIds : public TriggerAction {
 public:
  // Keeps a pointer to the caller's vector and does not own it, so the vector must live as long as
  // events can still reach this action.
  explicit TargetIds(std::vector<int>* out) : out_(out) {}
  void exec(State*, const EmitParam* p) override {
    // Events for which `hitRequestOf` gives null are passed over and leave no entry, so each entry
    // in the list stands for one attack-family event.
    if (const DealDamageInfo* r = hitRequestOf(p)) out_->push_back(r->target.id);
  }

 private:
  std::vector<int>* out_;
};

TEST_F(ChannelBattle, BeforeChantNamesNoTargetOnceTheReleaseTargetIsGone) {
  battle();
  unit(1)->createTriggerGroup();
  std::vector<int> heard;
  auto* t = new Trigger(TriggerEvent_BeforeChant, nullptr, nullptr);
  t->addAction(new TargetIds(&heard));
  unit(1)->getTriggerGroup()->addTrigger(t);
  Skill* k = skill(400);
  k->setReleaseTargetById(2);
  k->applyBuffsRightBeforeChant();
  // Copied from a living unit with just the id changed, so the failed lookup of 99 is what empties
  // the target. The event still fires, and it is heard with target id 0.
  UnitBaseProp gone = UnitBaseProp(unit(2));
  gone.id = 99;  // no such unit
  k->setReleaseTarget(gone);
  k->applyBuffsRightBeforeChant();
  EXPECT_EQ(heard, (Ids{2, 0}));
}

}  // namespace
}  // namespace zelkbattle
