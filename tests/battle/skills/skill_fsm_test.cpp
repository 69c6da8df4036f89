// The normal skill state machine in a headless battle: phase timeline,
// counting speed, overshoot, cooldown and silence, every cancel path, and a
// rewind in the middle of casts.
#include "battle/world/skill_fsm.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "battle/config/config_skill.h"
#include "battle/framework/command.h"
#include "battle/world/deal_damage.h"
#include "battle/world/obj_factory.h"
#include "battle/world/skill.h"
#include "tests/battle/skill_fixture.h"

namespace zelkbattle {
namespace {

using testing_skills::SkillBattle;

struct Point {
  int state;
  int nextStateD;
};

using SkillTimelineTest = SkillBattle;

// A 300 ms chant applied at t=1000: the tick at 1000 does not count, the
// ticks at 1050..1300 count 50 ms each; 1300 ends the chant and starts
// Prepare in the same tick without counting it; and so on to Done, which
// hands the skill to its cooldown in the tick it ends.
TEST_F(SkillTimelineTest, PhasesFollowTheConfiguredDurations) {
  battle();
  Skill* s = skill(100);
  startCast(s, 1000);
  EXPECT_TRUE(s->duringChanting());
  EXPECT_EQ(s->getNextStateD(), 300);
  std::map<int, Point> seen;
  int doneEvents = 0;
  auto off = NormalSkillFsm::Instance()->on(FSM_EVT_DONE, [&](const EmitParam&) { ++doneEvents; });
  for (int t = 1000; t <= 2700; t += 50) {
    tickAt(s, t);
    seen[t] = {s->getState(), s->getNextStateD()};
  }
  off.off();
  const std::vector<std::pair<int, Point>> expected = {
      {1000, {SkillState_Chant, 300}},     {1050, {SkillState_Chant, 250}},
      {1250, {SkillState_Chant, 50}},      {1300, {SkillState_Prepare, 100}},
      {1350, {SkillState_Prepare, 50}},    {1400, {SkillState_Release, 100}},
      {1450, {SkillState_Release, 50}},    {1500, {SkillState_ReleaseFinish, 50}},
      {1550, {SkillState_Restriction, 50}}, {1600, {SkillState_Recover, 100}},
      {1650, {SkillState_Recover, 50}},    {1700, {SkillState_CD, 0}},
      {2600, {SkillState_CD, 0}},          {2650, {SkillState_Ready, 0}},
  };
  for (const auto& [t, p] : expected) {
    SCOPED_TRACE("t=" + std::to_string(t));
    EXPECT_EQ(seen[t].state, p.state);
    EXPECT_EQ(seen[t].nextStateD, p.nextStateD);
  }
  EXPECT_EQ(doneEvents, 1);
  // The cooldown restarted at the release moment (1500) but ran only in CD:
  // 1000 ms from 1700, the Done tick counting once.
  EXPECT_EQ(s->getCD(), 0);
  EXPECT_EQ(caster()->getSkillCastTimes(100), 1);
  EXPECT_EQ(caster()->props()->getLastCastSkillId(), 100);
}

// "buffScript1" grants its buffs to the caster at the release moment;
// "buffScript5" to the caster and "buffScript6" to the target when the
// chant begins.
TEST_F(SkillTimelineTest, CastBuffScriptGrantsToTheCaster) {
  battle();
  Skill* cast = skill(140);
  startCast(cast, 1000);
  EXPECT_FALSE(caster()->hasBuff(902));
  for (int t = 1050; t <= 1200 && !caster()->hasBuff(902); t += 50) tickAt(cast, t);
  EXPECT_TRUE(caster()->hasBuff(902));
}

TEST_F(SkillTimelineTest, ChantBuffScriptsGrantToCasterAndTarget) {
  battle();
  Unit* foe = state_->getUnitById(2);
  Skill* chant = skill(141);
  startCast(chant, 1000, foe);
  EXPECT_TRUE(chant->duringChanting());
  EXPECT_TRUE(caster()->hasBuff(902));
  EXPECT_TRUE(foe->hasBuff(901));
  EXPECT_FALSE(caster()->hasBuff(901));
}

TEST_F(SkillTimelineTest, ZeroLengthPhasesCastInTheTickThatEndsTheChant) {
  battle();
  Skill* s = skill(102);
  startCast(s, 1000);
  tickAt(s, 1000);
  // Chant, Prepare, Release, ..., Done and CD in one tick; cooldown 500
  // counted once by the Done tick.
  EXPECT_TRUE(s->inCD());
  EXPECT_EQ(s->getCD(), 450);
  EXPECT_EQ(caster()->getSkillCastTimes(102), 1);
}

// Phase lengths at the bottom of the range (a configuration's): what is
// carried from phase to phase saturates, and the cast runs through every
// phase in the tick that starts it, as with lengths of 0.
TEST_F(SkillTimelineTest, PhaseLengthsAtTheBottomOfTheRangeSaturate) {
  battle();
  Skill* s = skill(108);
  startCast(s, 1000);
  tickAt(s, 1000);
  EXPECT_TRUE(s->inCD());
  EXPECT_EQ(s->getCD(), 450);
  EXPECT_EQ(caster()->getSkillCastTimes(108), 1);
}

TEST_F(SkillTimelineTest, OvershootCarriesIntoTheNextPhase) {
  battle();
  Skill* s = skill(100);
  startCast(s, 1000);
  for (int t = 1000; t <= 1300; t += 50) tickAt(s, t);
  ASSERT_TRUE(s->duringPrepare());
  s->setNextStateD(30);
  tickAt(s, 1350);
  ASSERT_TRUE(s->duringRelease());
  EXPECT_EQ(s->getNextStateD(), 80);  // -20 + release 100
}

TEST_F(SkillTimelineTest, AttackSpeedCountsWholeMultiples) {
  battle();
  Skill* s = skill(100);
  const struct {
    int attackSpeed;
    int counted;
  } rows[] = {{0, 50}, {9999, 50}, {10000, 100}, {25000, 150}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.attackSpeed);
    caster()->props()->set_attackspeed(row.attackSpeed);
    s->setState(SkillState_Prepare);
    s->setNextStateD(1000);
    s->updateNextStateD(50);
    EXPECT_EQ(s->getNextStateD(), 1000 - row.counted);
  }
  // A chant counts at 1x unless the skill says it uses attack speed.
  caster()->props()->set_attackspeed(10000);
  s->setState(SkillState_Chant);
  s->setNextStateD(1000);
  s->updateNextStateD(50);
  EXPECT_EQ(s->getNextStateD(), 950);
  Skill* fast = skill(101);
  fast->setState(SkillState_Chant);
  fast->setNextStateD(1000);
  fast->updateNextStateD(50);
  EXPECT_EQ(fast->getNextStateD(), 900);
}

TEST_F(SkillTimelineTest, ChantSpeedScalesTheChantFromTheSnapshot) {
  EXPECT_EQ(Skill::calculateChantD(1000, ChantSpeed{2000, 5000}), 1200);
  EXPECT_EQ(Skill::calculateChantD(1000, ChantSpeed{10000, 0}), 0);
  EXPECT_EQ(Skill::calculateChantD(1000, ChantSpeed{12000, 0}), 0);
  EXPECT_EQ(Skill::calculateChantD(2000000, ChantSpeed{-5000, 5000}), 4500000);  // no 32-bit overflow
  battle();
  Skill* s = skill(100);
  caster()->props()->set_fast(2000);
  caster()->props()->set_fastd(5000);
  // The snapshot is taken when a chant starts, after its length was set:
  // the first cast chants 300, the next one 300 * 0.8 * 1.5.
  startCast(s, 1000);
  EXPECT_EQ(s->getNextStateD(), 300);
  s->cancel(24, 1000, false, false, true, false, 0);
  ASSERT_TRUE(s->isReady());
  ASSERT_EQ(NormalSkillFsm::Instance()->confirm(s, nullptr, 0, 1100), 2);
  NormalSkillFsm::Instance()->apply(s, 1100);
  EXPECT_EQ(s->getNextStateD(), 360);
}

TEST_F(SkillTimelineTest, LevelOverrideReplacesOnlyTheDurationsItSets) {
  battle();
  Skill* s = skill(100);
  EXPECT_EQ(s->releaseD(), 100);
  s->fieldsForTest().mLevel = 2;
  EXPECT_EQ(s->releaseD(), 400);
  EXPECT_EQ(s->prepareD(), 100);
}

TEST_F(SkillTimelineTest, ConfirmAnswersByState) {
  battle();
  Skill* s = skill(100);
  EXPECT_EQ(NormalSkillFsm::Instance()->confirm(s, nullptr, 0, 900), -1);  // never ticked
  tickAt(s, 900);
  EXPECT_TRUE(s->isReady());  // a new skill passes CD into Ready in its first tick
  s->setCD(300);
  s->setState(SkillState_CD);
  EXPECT_EQ(NormalSkillFsm::Instance()->confirm(s, nullptr, 0, 950), 3);
  EXPECT_EQ(s->getConfirmTime(), 0);
  s->setCD(0);
  tickAt(s, 1000);
  ASSERT_TRUE(s->isReady());
  EXPECT_EQ(NormalSkillFsm::Instance()->confirm(s, nullptr, 0, 1000), 2);
  EXPECT_TRUE(s->applicable());  // Deploy passed through
  EXPECT_EQ(s->getConfirmTime(), 1000);
  EXPECT_EQ(NormalSkillFsm::Instance()->confirm(s, nullptr, 0, 1000), -1);  // Applicable
  // A follow-party skill without a target needs some eligible unit.
  Skill* aimed = skill(110);
  tickAt(aimed, 1000);
  EXPECT_EQ(NormalSkillFsm::Instance()->confirm(aimed, nullptr, 0, 1000), 2);
  state_->getUnitById(2)->setHp(0, false);
  aimed->cancel(24, 1000, false, false, true, false, 0);
  EXPECT_EQ(NormalSkillFsm::Instance()->confirm(aimed, nullptr, 0, 1050), -1);
}

TEST_F(SkillTimelineTest, SilenceKeepsTheSkillInCooldownUntilBothRunOut) {
  battle();
  Skill* s = skill(100);
  startCast(s, 1000);
  // Silence of 0 means the battle's break punishment (500 ms).
  EXPECT_EQ(s->cancel(5, 1000, true, false, true, false, 0), 1);
  EXPECT_TRUE(s->inCD());
  EXPECT_EQ(s->getSilenceTime(), 500);
  int t = 1050;
  while (!s->isReady() && t < 3000) tickAt(s, t += 50);
  EXPECT_EQ(t, 1550);
  // With a cooldown restart the longer of the two holds it. The hand-over
  // to CD runs the CD handler once with the last tick (1550, 50 ms).
  s->cancel(5, 1600, true, true, true, false, 200);
  EXPECT_EQ(s->getCD(), 950);
  EXPECT_EQ(s->getSilenceTime(), 150);
}

TEST_F(SkillTimelineTest, RecastInRecoverEndsTheOldCastFirst) {
  battle();
  Skill* s = skill(107);
  int doneEvents = 0;
  auto off = NormalSkillFsm::Instance()->on(FSM_EVT_DONE, [&](const EmitParam&) { ++doneEvents; });
  startCast(s, 1000);
  tickAt(s, 1000);
  tickAt(s, 1050);
  tickAt(s, 1100);
  ASSERT_TRUE(s->duringRecover());
  EXPECT_EQ(NormalSkillFsm::Instance()->confirm(s, nullptr, 0, 1120), 2);
  off.off();
  EXPECT_EQ(doneEvents, 1);
  EXPECT_TRUE(s->applicable());
  EXPECT_EQ(s->getConfirmTime(), 1120);
}

// ---------------------------------------------------------------------------
// Cancel paths: each ends in Done, then CD or Ready, with one
// "skill-cancelled" event carrying the reason.

using SkillCancelTest = SkillBattle;

TEST_F(SkillCancelTest, EveryPathCarriesItsReason) {
  struct Row {
    const char* name;
    int skillId;
    int reason;
    // Brings the cast to the moment it breaks; returns the tick time.
    int (*arrange)(SkillCancelTest&, Skill*);
  };
  const Row rows[] = {
      {"mana short at the release moment", 104, 1,
       [](SkillCancelTest& f, Skill* s) {
         f.startCast(s, 1000);
         for (int t = 1000; t < 1200; t += 50) f.tickAt(s, t);
         return 1200;
       }},
      {"release target died during the chant", 103, 7,
       [](SkillCancelTest& f, Skill* s) {
         f.startCast(s, 1000, f.state_->getUnitById(2));
         f.tickAt(s, 1000);
         f.state_->getUnitById(2)->setHp(0, false);
         return 1050;
       }},
      {"detection-range target left the range", 105, 21,
       [](SkillCancelTest& f, Skill* s) {
         f.startCast(s, 1000, f.state_->getUnitById(2));
         f.tickAt(s, 1000);
         f.state_->getUnitById(2)->setPos(2000);
         return 1050;
       }},
      {"subscribed instruction at the end of the restriction", 107, 11,
       [](SkillCancelTest& f, Skill* s) {
         f.startCast(s, 1000);
         f.tickAt(s, 1000);
         Instruction next;
         next.skillId = 100;
         f.caster()->setSubscribe(next);
         f.tickAt(s, 1050);
         EXPECT_TRUE(s->duringRestriction());
         return 1100;
       }},
      {"owner dies (given by the unit)", 100, 6,
       [](SkillCancelTest& f, Skill* s) {
         f.startCast(s, 1000);
         f.tickAt(s, 1000);
         s->cancel(6, 1020, false, false, true, false, 0);
         return 0;
       }},
      {"player's cancel of a Ready skill", 100, 24,
       [](SkillCancelTest& f, Skill* s) {
         f.tickAt(s, 950);
         s->cancel(24, 1000, false, false, true, false, 0);
         return 0;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    battle();
    Skill* s = skill(row.skillId);
    const int t = row.arrange(*this, s);
    if (t > 0) tickAt(s, t);
    const auto events = cancels();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->reason, row.reason);
    EXPECT_EQ(events[0]->skillId, row.skillId);
    EXPECT_EQ(events[0]->skillUid, s->getUid());
    EXPECT_EQ(events[0]->casterId, 1);
    EXPECT_FALSE(events[0]->isSubSkill);
    EXPECT_TRUE(s->inCD() || s->isReady());
    EXPECT_FALSE(s->inProgress());
    EXPECT_EQ(s->getApplyTime(), 0);  // the cast's values are cleared
    TearDown();
    SetUp();
    desc_.Clear();
  }
}

TEST_F(SkillCancelTest, CancelGivesNothingBackAndNeedsADriver) {
  battle();
  Skill* s = skill(104);
  caster()->props()->set_mpmax(100);
  caster()->setMana(80);
  startCast(s, 1000);
  for (int t = 1000; t <= 1200; t += 50) tickAt(s, t);
  EXPECT_EQ(caster()->mana(), 30);  // paid at the release moment
  s->cancel(24, 1250, false, false, true, false, 0);
  EXPECT_EQ(caster()->mana(), 30);
  // A skill outside any State cannot be cancelled.
  Skill* detached = CObjFactory::Instance()->CreateSkill(nullptr, nullptr, s->cfg(), 1);
  EXPECT_EQ(detached->cancel(24, 0, false, false, true, false, 0), -1);
  detached->release();
  EXPECT_EQ(NormalSkillFsm::Instance()->cancel(nullptr, 1, 0), -1);
}

TEST_F(SkillCancelTest, ComboFollowUpRestartsItsMastersCooldown) {
  battle();
  Skill* master = skill(100);
  Skill* combo = skill(102);
  tickAt(master, 950);
  combo->setComboMasterSkill(master);
  combo->setComboBuffId(5);
  startCast(combo, 1000);
  tickAt(combo, 1000);
  EXPECT_TRUE(master->inCD());
  EXPECT_EQ(master->getCD(), 950);  // restarted, and its hand-over tick counted once
}

TEST_F(SkillCancelTest, ALoopOfHandOversStopsAtTheCap) {
  battle();
  Skill* s = skill(100);
  tickAt(s, 950);
  // A handler that sends every entered state back to CD makes an endless
  // chain; the cap ends it within the call.
  const int before = NormalSkillFsm::Instance()->chainCapHits();
  auto off = NormalSkillFsm::Instance()->on(FSM_EVT_TRANSITION, [&](const EmitParam& e) {
    const auto& p = static_cast<const EvtTransitionParam&>(e);
    if (p.client == s && p.to == SkillState_Ready) NormalSkillFsm::Instance()->chain(s, SkillState_CD);
  });
  EXPECT_EQ(s->cancel(24, 1000, false, false, true, false, 0), 1);
  off.off();
  EXPECT_GT(NormalSkillFsm::Instance()->chainCapHits(), before);
  // Left where the chain stopped; the next tick carries on.
  tickAt(s, 1050);
  EXPECT_TRUE(s->isReady());
}

}  // namespace
}  // namespace zelkbattle

namespace zelkbattle {
namespace {

// ---------------------------------------------------------------------------
// Rewind in the middle of casts.

// Filed first, it starts the casts its commands name (skill id, target id)
// for unit 2 in the State it lives in, as the unit's skill command will: so
// the casts are part of the simulated history and are played again after a
// rewind.
class CastStarter : public Entity {
 public:
  explicit CastStarter(State* s) : Entity(s, 0) {}
  void release() override { delete this; }
  Entity* clone(State* next) override {
    auto* c = new CastStarter(next);
    c->setId(getId());
    c->setProps(*props());
    return c;
  }
  void update(int now, int, State* prev) override {
    for (const Command& c : prev->commands()) {
      if (c.unitId != getId()) continue;
      Unit* caster = ctx()->getUnitById(2);
      Skill* s = caster != nullptr ? caster->getSkill(c.skillId) : nullptr;
      if (s == nullptr) continue;
      if (NormalSkillFsm::Instance()->confirm(s, ctx()->getUnitById(c.targetValue), 0, now) == 2) {
        NormalSkillFsm::Instance()->apply(s, now);
      }
    }
  }
};

struct CastRun {
  uint64_t digest = 0;
  std::vector<int> verify;
  int castTimes100 = 0;
  int castTimes103 = 0;
};

Command* castCommand(int time, int skillId, int targetId) {
  return Command::create(1, 0, Cmd_Skill, skillId, TargetType_None, targetId, 0, time, "", 0, 0, 0, 0, 0, 0, 0);
}

// Casts: skill 100 at 900 (in time); skill 103 on unit 3 at `time103`,
// enqueued when the battle reaches `arrives`.
CastRun play(const battle2::BattleDesc& desc, int time103, int arrives) {
  BattleCore* core = BattleCore::create(desc, true);
  State* s = core->lastState();
  s->addEntity(new CastStarter(s));
  BattleSpawner(*core).createUnitsByDesc(s);
  core->enqueue(castCommand(900, 100, 0));
  while (core->getCurrentTime() < 2500) {
    if (time103 > 0 && core->getCurrentTime() == arrives) core->enqueue(castCommand(time103, 103, 3));
    core->progress(50);
  }
  CastRun r;
  r.digest = core->lastState()->fullDigest();
  r.verify = core->getVerifyList();
  Unit* caster = core->lastState()->getUnitById(2);
  r.castTimes100 = caster->getSkillCastTimes(100);
  r.castTimes103 = caster->getSkillCastTimes(103);
  BattleCore::release(core);
  return r;
}

using SkillRollbackTest = testing_skills::SkillBattle;

TEST_F(SkillRollbackTest, LateCastCommandEndsLikeOneInTime) {
  desc_.set_battleid("skill-rewind");
  desc_.set_mapx(10000);
  desc_.set_seed(5);
  desc_.mutable_env()->set_battletime(60000);
  *desc_.add_units() = testing_skills::fighter(1, 1, 100, 1, {100, 103});
  *desc_.add_units() = testing_skills::fighter(2, 2, 500, 0, {1});
  *desc_.add_units() = testing_skills::fighter(3, 2, 600, 0, {1});
  for (int team : {1, 2}) desc_.add_bttargets()->set_teamid(team);

  const CastRun without = play(desc_, 0, 0);
  const CastRun inTime = play(desc_, 1000, 0);
  // Arrives at 1200: skill 100 (applied at 900) is in its Prepare, skill
  // 103 started at 1000 in the replayed history and is mid-chant.
  const CastRun late = play(desc_, 1000, 1200);
  EXPECT_EQ(inTime.castTimes100, 1);
  EXPECT_EQ(inTime.castTimes103, 1);
  EXPECT_NE(without.digest, inTime.digest);  // the command changes the battle
  EXPECT_EQ(late.digest, inTime.digest);
  EXPECT_EQ(late.verify, inTime.verify);
  EXPECT_EQ(late.castTimes103, 1);
}

}  // namespace
}  // namespace zelkbattle
