// A unit's turn: the per-step update, the instruction queue and the unit
// state machine, driven through the battle's own step.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "battle/framework/signal.h"
#include "tests/battle/turn_fixture.h"

namespace zelkbattle {
namespace {

using testing_turn::Kind;
using testing_turn::TurnBattle;
using testing_turn::turnUnit;

using Turn = TurnBattle;

// The transitions of one unit while `body` runs.
template <class Body>
std::vector<std::pair<int, int>> transitionsOf(Unit* u, Body body) {
  std::vector<std::pair<int, int>> seen;
  int id = u->getId();
  EmitOnResult handle = UnitFsm::Instance()->on(FSM_EVT_TRANSITION, [&seen, id](const EmitParam& e) {
    const auto& t = static_cast<const EvtTransitionParam&>(e);
    Unit* client = t.getClient()->asUnit();
    if (client != nullptr && client->getId() == id) seen.emplace_back(t.getFrom(), t.getTo());
  });
  body();
  handle.off();
  return seen;
}

// An NPC in Idle queues its basic attack, walks 100 a step (speed 2) towards
// its foe and, in the step that begins within range, goes from Move straight
// into its cast without standing idle for a step.
TEST_F(Turn, IdleNpcFillsItsBasicAttackWalksAndCastsInTheStepItReachesRange) {
  battle({turnUnit(Kind::Npc, 1, 1000, 2, {1}), turnUnit(Kind::Npc, 2, 1600, 0, {1})});
  for (int i = 0; i < 400 && unit(1)->getState() <= Unit::State_Start; ++i) step();
  ASSERT_EQ(unit(1)->getState(), Unit::State_Idle);
  ASSERT_EQ(unit(1)->speed(), 2);

  // The first steps in Idle: the basic attack becomes Ready, then is
  // confirmed and queued, and the unit starts walking in that same step.
  int start = unit(1)->pos();
  for (int i = 0; i < 3 && !unit(1)->isMoveState(); ++i) {
    start = unit(1)->pos();
    step();
  }
  ASSERT_TRUE(unit(1)->isMoveState());
  EXPECT_EQ(unit(1)->getNextInstruction().skillId, 1);
  EXPECT_EQ(unit(1)->getSkill(1)->targetId(), 2);
  EXPECT_EQ(unit(1)->pos(), start + 100);
  EXPECT_EQ(unit(1)->face(), 1);

  // Walking: 100 per step until the foe is within 100.
  while (unit(2)->pos() - unit(1)->pos() > 100) {
    const int before = unit(1)->pos();
    step();
    ASSERT_TRUE(unit(1)->isMoveState());
    ASSERT_EQ(unit(1)->pos(), before + 100);
  }
  EXPECT_EQ(unit(1)->pos(), 1500);
  const int reached = unit(1)->pos();
  auto seen = transitionsOf(unit(1), [&] { step(); });
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{Unit::State_Move, Unit::State_Skill}}));
  EXPECT_EQ(unit(1)->pos(), reached);
  EXPECT_TRUE(unit(1)->getSkill(1)->inProgress());
  EXPECT_EQ(unit(1)->skillInProgress(), unit(1)->getSkill(1));
}

// The walk towards the target stops at a blocker's edge and stays there: a
// foe blocker at 5080 (collision 10) stops a walk up from 5000 at 5089, one
// at 5095 at 5084, and a walk down from 5100 past 5080 at 5091. The
// blockers are neutral, so no attack picks them. The rule takes the edge
// past the blocker's centre first when it lies in the step's span: from
// 5084 that is 5105, so the second walk ends at 5104 and stays there.
TEST_F(Turn, IdleNpcWalkingToItsTargetStopsAtABlocker) {
  struct Case {
    int from, face, target, blocker, stop, settle;
  } cases[] = {{5000, 1, 6000, 5080, 5089, 5089}, {5000, 1, 6000, 5095, 5084, 5104}, {5100, 0, 4000, 5080, 5091, 5091}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocker);
    battle2::Unit walker = turnUnit(Kind::Npc, 1, c.from, 2, {1});
    walker.set_facedir(c.face);
    battle2::Unit blocker = turnUnit(Kind::Npc, 2, c.blocker, 0, {});
    blocker.set_blocktype(battle2::BlockType_FOE);
    blocker.set_rangecollision(10);
    blocker.set_isneutral(true);
    battle({walker, turnUnit(Kind::Npc, 2, c.target, 0, {1}), blocker});
    for (int i = 0; i < 400 && !unit(1)->isMoveState(); ++i) step();
    ASSERT_TRUE(unit(1)->isMoveState());
    EXPECT_EQ(unit(1)->getSkill(1)->targetId(), 2);
    EXPECT_EQ(unit(1)->pos(), c.stop);
    for (int i = 0; i < 5; ++i) step();
    EXPECT_EQ(unit(1)->pos(), c.settle);
    EXPECT_TRUE(unit(1)->isMoveState());
    BattleCore::release(core_);
    core_ = nullptr;
  }
}

// The cast ends: the "done" of the skill machine takes the instruction off,
// sends the unit back to Idle and is relayed once as "skillDone".
TEST_F(Turn, AFinishedCastReturnsTheUnitToIdleAndIsRelayedAsSkillDone) {
  battle({turnUnit(Kind::Npc, 1, 1000, 2, {1}), turnUnit(Kind::Npc, 2, 1080, 0, {1})});
  int relayed = 0;
  EmitOnResult h = UnitFsm::Instance()->on(FSM_EVT_SKILL_DONE, [&relayed](const EmitParam& e) {
    const auto& d = static_cast<const EvtSkillDoneParam&>(e);
    if (d.getUnit() != nullptr && d.getUnit()->getId() == 1 && d.getSkillId() == 1) ++relayed;
  });
  for (int i = 0; i < 400 && !unit(1)->isSkillState(); ++i) step();
  ASSERT_TRUE(unit(1)->isSkillState());
  std::vector<std::pair<int, int>> seen;
  for (int i = 0; i < 20 && unit(1)->isSkillState(); ++i) {
    auto more = transitionsOf(unit(1), [&] { step(); });
    seen.insert(seen.end(), more.begin(), more.end());
  }
  h.off();
  EXPECT_EQ(relayed, 1);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), std::make_pair(int(Unit::State_Skill), int(Unit::State_Idle)));
  EXPECT_TRUE(unit(1)->getSkill(1)->inCD());
  EXPECT_EQ(unit(1)->getInstructionsCount(), 0);
}

// Only the newest Applicable instruction and what follows it stay; older
// ones are cancelled with reason 3 unless they name that same skill.
TEST_F(Turn, ReorganisingTheQueueKeepsTheNewestApplicableAndCancelsOlderSkills) {
  battle({turnUnit(Kind::Player, 1, 1000, 0, {1, 2, 3}), turnUnit(Kind::Npc, 2, 5000, 0, {1})});
  stepIntoFight();
  Unit* u = unit(1);
  Skill* older = u->getSkill(2);
  Skill* newer = u->getSkill(3);
  ASSERT_TRUE(older->isReady() && newer->isReady());
  auto queue = [](int skillId) {
    Instruction ins;
    ins.skillId = skillId;
    return ins;
  };

  // The same skill twice: one copy goes, nothing is cancelled.
  ASSERT_EQ(NormalSkillFsm::Instance()->confirm(newer, nullptr, 0, now()), 2);
  u->queueInstruction(queue(3));
  u->queueInstruction(queue(3));
  u->reorgInstructions(now());
  EXPECT_EQ(u->getInstructionsCount(), 1);
  EXPECT_TRUE(cancels().empty());
  EXPECT_TRUE(newer->applicable());

  // An older different skill in front: dropped and cancelled with reason 3.
  u->clearInstructions();
  ASSERT_EQ(NormalSkillFsm::Instance()->confirm(older, nullptr, 0, now()), 2);
  u->queueInstruction(queue(2));
  u->queueInstruction(queue(3));
  u->reorgInstructions(now());
  ASSERT_EQ(u->getInstructionsCount(), 1);
  EXPECT_EQ(u->getNextInstruction().skillId, 3);
  auto c = cancels();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0]->getSkillId(), 2);
  EXPECT_EQ(c[0]->getReason(), 3);
  EXPECT_FALSE(older->applicable());

  // A newest instruction that is not Applicable keeps the whole queue.
  u->clearInstructions();
  u->queueInstruction(queue(3));
  u->queueInstruction(queue(2));
  u->reorgInstructions(now());
  EXPECT_EQ(u->getInstructionsCount(), 2);
}

// Every player command of the step reaches the processed-command signal with
// its result, refused ones too; only accepted commands of the recorded kinds
// enter the user-command record, stamped with the step time.
TEST_F(Turn, StepCommandsAreSignalledAndOnlyEligibleOnesRecorded) {
  battle({turnUnit(Kind::Player, 1, 1000, 0, {1, 2, 3}), turnUnit(Kind::Npc, 2, 5000, 0, {1})});
  stepIntoFight();
  std::vector<std::pair<int, int>> signalled;  // command id, result
  int signalTime = -1;
  core_->getProcessedSignal()->add([&](const EmitParam& e) {
    const auto& p = static_cast<const EvtProcessedCmdParam&>(e);
    signalled.emplace_back(p.getCommand()->cmdID, p.getResult());
    signalTime = p.getTime();
  });
  const size_t recordedBefore = core_->getUserCommands().size();
  struct Sent {
    CmdID id;
    int skillId;
    int targetValue;
    int result;
  } sent[] = {
      {Cmd_Talk, 0, 0, 1},        {Cmd_SetFlag, 0, 2, 1},          {Cmd_Skill, 3, 0, 1},
      {Cmd_Skill, 77, 0, -1},     {Cmd_MoveStart, 0, 5, -1},       {static_cast<CmdID>(99), 0, 0, -1},
      {Cmd_MoveStop, 0, 2, 1},    {Cmd_SetSkillTarget, 0, 999, -1},
  };
  const int t = now() + 50;
  for (const Sent& s : sent) {
    core_->enqueue(Command::create(1, 0, s.id, s.skillId, TargetType_Id, s.targetValue, t, t, "", 0, 0, 0, 0, 0, 0,
                                   0));
  }
  for (int i = 0; i < 4 && signalled.empty(); ++i) step();
  ASSERT_EQ(signalled.size(), std::size(sent));
  for (size_t i = 0; i < signalled.size(); ++i) {
    EXPECT_EQ(signalled[i].first, sent[i].id) << i;
    EXPECT_EQ(signalled[i].second, sent[i].result) << i;
  }
  const auto& record = core_->getUserCommands();
  ASSERT_EQ(record.size(), recordedBefore + 2);
  EXPECT_EQ(record[recordedBefore]->cmdID, Cmd_Skill);
  EXPECT_EQ(record[recordedBefore + 1]->cmdID, Cmd_MoveStop);
  for (size_t i = recordedBefore; i < record.size(); ++i) {
    EXPECT_EQ(record[i]->actualTime, signalTime);
    EXPECT_EQ(record[i]->localTime, signalTime);
  }
  EXPECT_EQ(unit(1)->getNextInstruction().skillId, 3);
}

// A player's skill command while its basic attack is queued pre-empts it:
// the basic attack is cancelled (reason 18), the unit back in Idle, and the
// new skill queued behind.
TEST_F(Turn, ASkillCommandPreemptsAQueuedBasicAttack) {
  battle({turnUnit(Kind::Player, 1, 1000, 0, {1, 2, 3}), turnUnit(Kind::Npc, 2, 1050, 0, {1})});
  stepIntoFight();
  Unit* u = unit(1);
  Skill* basic = u->basicAttackSkill();
  ASSERT_NE(basic, nullptr);
  ASSERT_EQ(UnitFsm::Instance()->confirmSkill(u, basic, unit(2), 0, now()), 2);
  Instruction ins;
  ins.skillId = basic->id();
  u->prependInstruction(ins);
  ASSERT_EQ(UnitFsm::Instance()->applySkill(u, basic, now()), 1);
  UnitFsm::Instance()->transition(u, Unit::State_Skill);
  ASSERT_TRUE(basic->inProgress());

  Command* c = u->makeSkillCommand(now(), 3, 0, 0);
  EXPECT_EQ(UnitFsm::Instance()->handleCommand(u, now(), c), 1);
  c->release();
  EXPECT_FALSE(basic->inProgress());
  EXPECT_TRUE(u->isIdleState());
  auto cs = cancels();
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0]->getReason(), 18);
  ASSERT_EQ(u->getInstructionsCount(), 1);
  EXPECT_EQ(u->getNextInstruction().skillId, 3);
  EXPECT_TRUE(u->getSkill(3)->applicable());
}

// A restricting effect takes hold at the start of the machine's update: the
// cast in progress is cancelled (reason 5) and the unit held. Under effect
// 15 it keeps walking; under 17 only while its player moves it; under 1 it
// stands. When the effect ends it goes back to Idle.
TEST_F(Turn, RestrictingEffectsHoldOrMoveTheUnit) {
  struct Case {
    int buffId;
    bool manualMove;
    bool moves;
  } cases[] = {{901, false, false}, {901, true, false}, {915, false, true}, {917, false, false}, {917, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buffId);
    battle({turnUnit(Kind::Player, 1, 1000, 2, {1, 2}), turnUnit(Kind::Npc, 2, 9000, 0, {1})});
    stepIntoFight();
    Unit* u = unit(1);
    Command* cast = u->makeSkillCommand(now(), 2, 0, 0);
    ASSERT_EQ(UnitFsm::Instance()->handleCommand(u, now(), cast), 1);
    cast->release();
    step();
    u = unit(1);  // each step plays into a new State
    ASSERT_TRUE(u->isSkillState());
    ASSERT_TRUE(u->getSkill(2)->inProgress());
    if (c.manualMove) u->setManualMoveFlag(1);
    attach(u, c.buffId, 500);
    ASSERT_TRUE(u->restricted());
    int before = u->pos();
    step();
    u = unit(1);
    EXPECT_TRUE(u->isRestrictedState());
    EXPECT_FALSE(u->getSkill(2)->inProgress());
    EXPECT_EQ(stepCancels, (std::vector<std::pair<int, int>>{{2, 5}}));
    EXPECT_EQ(u->pos() != before, c.moves) << before << " -> " << u->pos();
    for (int i = 0; i < 20 && unit(1)->restricted(); ++i) step();
    ASSERT_FALSE(unit(1)->restricted());
    step();
    EXPECT_FALSE(unit(1)->isRestrictedState());
    BattleCore::release(core_);
    core_ = nullptr;
  }
}

// A player's move command walks it at its speed in that direction; buff tag
// 39 reverses the direction it faces and walks.
TEST_F(Turn, MoveCommandsWalkThePlayerAndTag39ReversesThem) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    battle({turnUnit(Kind::Player, 1, 1000, 2, {1}), turnUnit(Kind::Npc, 2, 9000, 0, {1})});
    stepIntoFight();
    if (reversed) attach(unit(1), 939);
    Command* c = unit(1)->makeMoveStartCommand(now(), 1);
    ASSERT_EQ(UnitFsm::Instance()->handleCommand(unit(1), now(), c), 1);
    c->release();
    step();
    EXPECT_TRUE(unit(1)->isMoveState());
    EXPECT_EQ(unit(1)->face(), reversed ? 0 : 1);
    EXPECT_EQ(unit(1)->pos(), reversed ? 900 : 1100);
    c = unit(1)->makeMoveStopCommand(now());
    ASSERT_EQ(UnitFsm::Instance()->handleCommand(unit(1), now(), c), 1);
    c->release();
    step();
    EXPECT_TRUE(unit(1)->isIdleState());
    EXPECT_EQ(unit(1)->pos(), reversed ? 900 : 1100);
    BattleCore::release(core_);
    core_ = nullptr;
  }
}

// Hurt lasts the description's hurt time from the moment it began.
TEST_F(Turn, HurtEndsAfterTheHurtTime) {
  battle2::Unit desc = turnUnit(Kind::Player, 1, 1000, 0, {1});
  desc.set_hurttime(200);
  battle({desc, turnUnit(Kind::Npc, 2, 9000, 0, {1})});
  stepIntoFight();
  Unit* u = unit(1);
  u->setEnterHurtTime(now());
  UnitFsm::Instance()->transition(u, Unit::State_Hurt);
  const int entered = now();
  // A step ticks at the time of the State it starts from.
  while (unit(1)->isHurtState() && now() < entered + 1000) step();
  EXPECT_EQ(now() - BattleCore::DELTA_TIME, entered + 200);
  EXPECT_TRUE(unit(1)->isIdleState());
}

// The command makers: the AI flag, unacknowledged, target type and values.
TEST_F(Turn, CommandMakersFillTheirFields) {
  battle({turnUnit(Kind::Npc, 1, 1000, 0, {1})});
  Unit* u = unit(1);
  struct Case {
    Command* c;
    CmdID id;
    int skillId, targetType, targetValue;
  } cases[] = {
      {u->makeSkillCommand(70, 3, 9, 4), Cmd_Skill, 3, TargetType_Id, 9},
      {u->makeCancelSkillCommand(70, 3, 9), Cmd_CancelSkill, 3, TargetType_Id, 9},
      {u->makeMoveStartCommand(70, 1), Cmd_MoveStart, 0, TargetType_None, 1},
      {u->makeMoveStopCommand(70), Cmd_MoveStop, 0, TargetType_None, 2},
      {u->makeReviveCommand(70), Cmd_Revive, 0, TargetType_Id, 0},
      {u->makeTalkCommand(70, "hi"), Cmd_Talk, 0, TargetType_None, 0},
      {u->makeChangeAttackCommand(70, 5), Cmd_ChangeAttack, 5, TargetType_None, 0},
      {u->makeSetSkillTargetCommand(70, 8), Cmd_SetSkillTarget, 0, TargetType_None, 8},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.c->cmdID, k.id);
    EXPECT_EQ(k.c->unitId, 1);
    EXPECT_EQ(k.c->localTime, 70);
    EXPECT_EQ(k.c->actualTime, 0);
    EXPECT_EQ(k.c->seq, 0);
    EXPECT_TRUE(k.c->isAiCommand);
    EXPECT_EQ(k.c->skillId, k.skillId) << k.id;
    EXPECT_EQ(k.c->targetType, k.targetType) << k.id;
    EXPECT_EQ(k.c->targetValue, k.targetValue) << k.id;
    k.c->release();
  }
  Command* s = u->makeSkillCommand(0, 3, 9, 4);
  EXPECT_EQ(s->subSkillId, 4);
  s->release();
}

}  // namespace
}  // namespace zelkbattle
