// Units: creation from a description record, classification, hit points,
// the copy into the next step, the per-step command loop and the
// statistics of a death.
#include "battle/world/unit.h"

#include <memory>

#include <gtest/gtest.h>

#include "battle/framework/signal.h"
#include "battle/world/battle_core.h"
#include "battle/world/deal_damage.h"
#include "battle/world/obj_factory.h"
#include "battle/world/state.h"
#include "battle/world/unit_fsm.h"
#include "tests/battle/battle_fixture.h"
#include "tests/battle/log_capture.h"

namespace zelkbattle {
namespace {

using testing::npc;

using testing::CorePtr;

// A player record with 1000 maximum hit points and no remainder, so the unit starts at full
// health. The uid has to be nonzero for the unit to count as a player.
battle2::Unit player(int team, int64_t uid, int location) {
  battle2::Unit u;
  u.set_kind(battle2::UnitKind_Player);
  u.set_teamid(team);
  u.set_location(location);
  u.mutable_userbaseinfo()->set_uid(uid);
  u.mutable_prop()->set_bahp(1000);
  return u;
}

TEST(UnitCreation, HitPointsResourcesAndPlacementFromTheRecord) {
  // `hpRemain` of 0 means that the record gives no remainder. A positive `specialHpMax` takes
  // precedence over both other values and switches the hit point type from 1 to 2.
  struct Case {
    const char* name;
    int hpRemain;
    int specialHpMax;
    int hp;
    int hpType;
  };
  const Case cases[] = {
      {"full without a remainder", 0, 0, 1000, 1},
      {"a remainder below the maximum", 400, 0, 400, 1},
      {"a remainder at the maximum is ignored", 1000, 0, 1000, 1},
      {"special pool", 400, 7, 7, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a state of its own, so the position found under id 0 further down is that of
    // this case's unit.
    State s(0, nullptr);
    battle2::Unit rec = npc(2, 3001, 700, 1000);
    rec.set_hpremain(c.hpRemain);
    rec.set_specialhpmax(c.specialHpMax);
    rec.mutable_prop()->set_bamp(50);
    rec.mutable_prop()->set_mp(80);  // clamped to the maximum
    rec.mutable_prop()->set_barp(10);
    rec.mutable_prop()->set_rp(4);
    rec.set_blocktype(battle2::BlockType_FOE);
    Unit* u = CObjFactory::Instance()->CreateUnit(&s, rec);
    // The unit receives its id here, not in CreateUnit.
    s.addEntity(u);
    EXPECT_EQ(u->props()->curHp(), c.hp);
    EXPECT_EQ(u->hpType(), c.hpType);
    // The record asks for 80 mana with a maximum of 50, so 50 is kept; the 4 rage lie below their
    // maximum of 10 and pass unchanged.
    EXPECT_EQ(u->mana(), 50);
    EXPECT_EQ(u->rage(), 4);
    EXPECT_EQ(u->pos(), 700);
    EXPECT_EQ(u->getBornPos(), 700);
    EXPECT_EQ(s.positions().at(0).pos, 700);  // recorded before the unit had its id
    EXPECT_EQ(u->getBlockType(), BlockType_FOE);
    EXPECT_EQ(u->kind(), EntityKind_Unit);
  }
}

TEST(UnitCreation, UnknownFieldsOfTheRecordsAttributesStayBehind) {
  // A newer server's attribute: the unit's Property takes the known ones
  // only, so its copies and its digest see the same bytes.
  State s(0, nullptr);
  battle2::Unit rec = npc(2, 3001, 700, 1000);
  // Reflection plants a field number that the message does not define, which is how protobuf keeps
  // data from a newer schema after parsing.
  rec.mutable_prop()->GetReflection()->MutableUnknownFields(rec.mutable_prop())->AddVarint(9000, 5);
  Unit* u = CObjFactory::Instance()->CreateUnit(&s, rec);
  s.addEntity(u);
  // The attributes are recalculated before the check, so the unknown field must not come back
  // through a refresh either.
  u->refreshProperties(true);
  EXPECT_FALSE(u->props()->hasUnknownAttributes());
  EXPECT_EQ(u->props()->hpmax(), 1000);
}

TEST(UnitCreation, UnknownBlockTypeIsLoggedAndReadAsNone) {
  LogCapture log("unit-block");
  // The two conversions have different ranges: 2 is still a valid projectile block type and 3 is
  // not. A value outside the range becomes None and leaves one line in the log.
  EXPECT_EQ(makeBlockType(4), BlockType_None);
  EXPECT_EQ(makeProjectileBlockType(3), ProjectileBlockType_None);
  EXPECT_EQ(makeProjectileBlockType(2), ProjectileBlockType_PAL);
  EXPECT_EQ(log.count("makeBlockType error: unknow block type :4!!!!"), 1);
  EXPECT_EQ(log.count("makeBlockType error: unknow projectile block type :3!!!!"), 1);
}

TEST(UnitClassification, KindsOfUnits) {
  struct Case {
    const char* name;
    int kind;
    int npcKind;
    int64_t uid;
    // The expected answers, in the order of the checks in the loop. They overlap: an elite or a
    // boss is a monster but not a normal NPC, while a partner or a resource is an NPC but no
    // monster.
    bool p, isNpc, normal, boss, partner, monster, bot;
  };
  // The bot's uid 0x1FFFFFFFF is positive as a 64-bit number, but its low 32 bits are all ones,
  // which is -1 as a signed int. The bot still counts as a player.
  const Case cases[] = {
      {"player", 1, 0, 77, true, false, false, false, false, false, false},
      {"bot: negative low 32 bits", 1, 0, 0x1FFFFFFFFll, true, false, false, false, false, false, true},
      {"player kind without an id", 1, 0, 0, false, false, false, false, false, false, false},
      {"normal npc", 2, 1, 0, false, true, true, false, false, true, false},
      {"elite", 2, 2, 0, false, true, false, false, false, true, false},
      {"boss", 2, 3, 0, false, true, false, true, false, true, false},
      {"partner", 2, 4, 0, false, true, false, false, true, false, false},
      {"resource", 2, 5, 0, false, true, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    battle2::Unit rec;
    rec.set_kind(static_cast<battle2::EUnitKind>(c.kind));
    rec.set_npckind(static_cast<battle2::ENpcKind>(c.npcKind));
    // For a uid of 0 the user info is left out of the record altogether, so these cases also cover
    // a missing sub-message.
    if (c.uid != 0) rec.mutable_userbaseinfo()->set_uid(c.uid);
    // Built without a state or the factory, since these queries need nothing but the record.
    Unit u(nullptr, rec);
    EXPECT_EQ(u.isP(), c.p);
    EXPECT_EQ(u.isNpc(), c.isNpc);
    EXPECT_EQ(u.isNormalNpc(), c.normal);
    EXPECT_EQ(u.isBoss(), c.boss);
    EXPECT_EQ(u.isPartner(), c.partner);
    EXPECT_EQ(u.isMonster(), c.monster);
    EXPECT_EQ(u.isBot(), c.bot);
    EXPECT_EQ(u.isResouce(), c.npcKind == 5);
    EXPECT_FALSE(u.isSummon());
  }
}

TEST(UnitHitPoints, ClampedSharesAndChanges) {
  State s(0, nullptr);
  Unit* u = CObjFactory::Instance()->CreateUnit(&s, npc(1, 1, 0, 1000));
  s.addEntity(u);
  // Values outside 0 to the maximum are cut to the nearer bound: 1500 becomes 1000 and -5 becomes
  // 0.
  u->setHp(1500, false);
  EXPECT_EQ(u->props()->curHp(), 1000);
  u->setHp(-5, false);
  EXPECT_EQ(u->props()->curHp(), 0);
  u->setHp(333, false);
  EXPECT_EQ(u->hpPercent10K(), 3330);
  // Sets the share outright: 2500 ten-thousandths of 1000 is 250. Adding a quarter to the 333 from
  // before would have given 583.
  u->changeHPPercent10K(2500);
  EXPECT_EQ(u->props()->curHp(), 250);
  u->changeHp(-50, false);
  EXPECT_EQ(u->props()->curHp(), 200);

  battle2::Unit special = npc(1, 2, 0, 1000);
  // The special pool replaces the 1000 of the record, and the share at the end is measured against
  // it: 7 of 10 is 7000.
  special.set_specialhpmax(10);
  Unit* v = CObjFactory::Instance()->CreateUnit(&s, special);
  s.addEntity(v);
  v->changeHp(-3, false);  // a special pool changes only when forced
  EXPECT_EQ(v->props()->curHp(), 10);
  v->changeHp(-3, true);
  EXPECT_EQ(v->props()->curHp(), 7);
  EXPECT_EQ(v->hpPercent10K(), 7000);
}

// Each step adds milliseconds times rate to the fraction, here 50 × 10 = 500, and 10000 make one
// point. After 19 steps the fraction is 9500 with no point gained; the twentieth completes the
// point and brings the fraction back to 0.
TEST(UnitResources, RegenerationAccumulatesTenThousandthsAndScalesGains) {
  // The factor scales whole points, not the fraction, so the fraction is the same in both runs.
  // With 5000 the one point becomes 1.5 and is rounded up to 2.
  for (int factor : {0, 5000}) {
    SCOPED_TRACE(factor);
    State s(0, nullptr);
    battle2::Unit rec = npc(1, 1, 0, 1000);
    rec.mutable_prop()->set_bamp(100);
    rec.mutable_prop()->set_bampre(10);
    rec.mutable_prop()->set_mpfactor(factor);
    rec.mutable_prop()->set_barp(5);
    rec.mutable_prop()->set_barpre(-10);
    rec.mutable_prop()->set_rp(5);
    Unit* u = CObjFactory::Instance()->CreateUnit(&s, rec);
    s.addEntity(u);
    for (int step = 0; step < 19; ++step) u->restoreMana(50);
    EXPECT_EQ(u->mana(), 0);
    EXPECT_EQ(u->props()->manaFraction, 9500);
    u->restoreMana(50);
    EXPECT_EQ(u->mana(), factor == 0 ? 1 : 2);  // ceil(1 * 1.5)
    EXPECT_EQ(u->props()->manaFraction, 0);
    // The rage rate is -10, so 20 steps take away exactly one point and 5 becomes 4 in both runs.
    for (int step = 0; step < 20; ++step) u->restoreRage(50);
    EXPECT_EQ(u->rage(), 4);  // losses pass unscaled
    u->setHp(0, false);
    // For a living unit this long step would be worth 50000 × 10 / 10000 = 50 points before
    // scaling.
    u->restoreMana(50000);  // nothing for a dead unit
    EXPECT_EQ(u->mana(), factor == 0 ? 1 : 2);
  }
}

// The copy belongs to the new state but must share nothing that can change with the original: hit
// points, statistics and instructions are altered in the copy, then checked in the original.
TEST(UnitClone, CopyIsIndependentAndReturnsToThePool) {
  State s(0, nullptr);
  Unit* u = CObjFactory::Instance()->CreateUnit(&s, npc(1, 5, 300, 1000));
  s.addEntity(u);
  u->getUnitStat()->addTotalDamage(40);
  u->queueInstruction(Instruction{11, 2, 0, 0, 0});
  State next(50, nullptr);
  Unit* c = dynamic_cast<Unit*>(u->clone(&next));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getId(), u->getId());
  EXPECT_EQ(c->ctx(), &next);
  EXPECT_EQ(c->npcId(), 5);
  EXPECT_EQ(c->pos(), 300);
  EXPECT_EQ(c->getUnitStat()->getTotalDamage(), 40);
  EXPECT_EQ(c->getInstructionsCount(), 1);
  c->setHp(10, false);
  c->getUnitStat()->addTotalDamage(1);
  c->clearInstructions();
  EXPECT_EQ(u->props()->curHp(), 1000);
  EXPECT_EQ(u->getUnitStat()->getTotalDamage(), 40);
  EXPECT_EQ(u->getInstructionsCount(), 1);

  // The pool belongs to a factory shared by the whole process, so only the difference is compared,
  // not a fixed count.
  const size_t free = CObjFactory::Instance()->unitPool().freeCount();
  // The copy was not added to `next` by the test, so it is handed back by hand.
  c->release();
  EXPECT_EQ(CObjFactory::Instance()->unitPool().freeCount(), free + 1);
}

// The command loop: every command of the unit reaches the processed-command
// signal with its result; accepted ones of the recorded kinds are kept.
TEST(UnitCommands, ResultsAreSignalledAndAcceptedOnesRecorded) {
  // The sink is declared before the core, so it is destroyed after it and stays valid for as long
  // as the battle may write to it.
  testing::Digests sink;
  CorePtr core(testing::makeBattle(testing::smallBattle("unit-commands", 60000), true, &sink));
  std::vector<std::pair<int, int>> signalled;  // (cmd id, result)
  core->getProcessedSignal()->add([&](const EmitParam& e) {
    // The cast is unchecked and relies on this signal carrying processed commands only.
    const auto& p = static_cast<const EvtProcessedCmdParam&>(e);
    signalled.emplace_back(p.command->cmdID, p.result);
  });
  // Start state: refused.
  core->enqueue(testing::unitCommand(2, Cmd_MoveStart, 0, 1));
  // A refused command still reaches the signal, with -1 as its result, but is not kept among the
  // user commands.
  core->progress(50);
  ASSERT_EQ(signalled, (std::vector<std::pair<int, int>>{{Cmd_MoveStart, -1}}));
  EXPECT_TRUE(core->getUserCommands().empty());
  while (core->getCurrentTime() < 500) core->progress(50);
  // Without the Idle state the batch below would be refused for the same reason as the first
  // command, so the test stops here.
  ASSERT_EQ(core->getUnitById(2)->getState(), Unit::State_Idle);
  signalled.clear();

  // All seven are queued before a single step, which handles them in the order of arrival. A
  // refusal in the middle does not hold up the ones behind it: the final move stop is still
  // accepted.
  for (CmdID id : {Cmd_MoveStart, Cmd_Talk, Cmd_SetFlag, Cmd_Skill, Cmd_SyncTime, Cmd_CollectItem, Cmd_MoveStop}) {
    core->enqueue(testing::unitCommand(2, id, 0, 1));
  }
  // Taken before the step, because recorded commands carry the time of the state the step started
  // from, not of the one it produced.
  State* from = core->lastState();
  ProgressResult* r = core->progress(50);
  const std::vector<std::pair<int, int>> expected = {
      {Cmd_MoveStart, 1}, {Cmd_Talk, 1},        {Cmd_SetFlag, 1},  {Cmd_Skill, -1},
      {Cmd_SyncTime, -1}, {Cmd_CollectItem, -1}, {Cmd_MoveStop, 1},
  };
  EXPECT_EQ(signalled, expected);
  ASSERT_EQ(core->getUserCommands().size(), 2u);  // talk and flag succeed but are not recorded
  EXPECT_EQ(core->getUserCommands()[0]->cmdID, Cmd_MoveStart);
  EXPECT_EQ(core->getUserCommands()[1]->cmdID, Cmd_MoveStop);
  EXPECT_EQ(core->getUserCommands()[0]->actualTime, from->currentTime());
  EXPECT_EQ(core->getUserCommands()[0]->localTime, from->currentTime());
  EXPECT_EQ(core->getUnitById(2)->getManualMoveFlag(), 2);
  bool talked = false;
  for (const EmitParam* e : r->getEvents()) talked |= e->getName() == "unit-talk";
  EXPECT_TRUE(talked);
}

TEST(UnitCommands, PlayerSkillCommandIsRefusedInAutoBattle) {
  State s(0, nullptr);
  Unit* u = CObjFactory::Instance()->CreateUnit(&s, player(1, 5, 0));
  s.addEntity(u);
  // Automatic battle closes the gate to commands given by the player, while those marked as coming
  // from the AI still pass.
  u->switchAutoBattle(true, 6666);
  Command cmd;
  cmd.unitId = u->getId();
  cmd.cmdID = Cmd_Skill;
  LogCapture log("unit-auto");
  EXPECT_EQ(UnitFsm::Instance()->handleCommand(u, 0, &cmd), -1);
  // Counted before the second attempt. Both attempts return -1, so only this log line tells the
  // closed gate from the missing skill.
  EXPECT_EQ(log.count("can not handle command unit is auto battle"), 1);
  cmd.isAiCommand = true;
  EXPECT_EQ(UnitFsm::Instance()->handleCommand(u, 0, &cmd), -1);  // passes the gate, then finds no skill
  // A null command or a null unit is refused like any other invalid request and must not crash.
  EXPECT_EQ(UnitFsm::Instance()->handleCommand(u, 0, nullptr), -1);
  EXPECT_EQ(UnitFsm::Instance()->handleCommand(nullptr, 0, &cmd), -1);

  Command* made = u->makeMoveStopCommand(300);
  EXPECT_EQ(made->targetValue, 2);
  EXPECT_TRUE(made->isAiCommand);
  EXPECT_EQ(made->localTime, 300);
  EXPECT_EQ(made->actualTime, 0);
  // The command was never queued, so the test has to give it back itself.
  made->release();
}

// A player killed by a player: counters, assists, the streak tip and the
// driver's kill list; an NPC leaves the world, a player stays.
TEST(UnitDeath, StatisticsOfAKill) {
  battle2::BattleDesc d;
  d.set_battleid("unit-death");
  *d.add_units() = player(1, 11, 100);  // id 1: killer
  *d.add_units() = player(1, 12, 120);  // id 2: helper
  *d.add_units() = player(2, 21, 900);  // id 3: victim
  *d.add_units() = npc(2, 4001, 950, 500);  // id 4
  d.add_bttargets()->set_teamid(1);
  d.add_bttargets()->set_teamid(2);
  CorePtr core(BattleCore::create(d, true));
  State* s = core->lastState();
  // The units get ids 1 to 4 in the order of the records above, and everything below depends on
  // that order.
  core->createUnitsByDesc(s);
  // The clock has to match the time given to dealDead(), since the streak and the assists are
  // judged by how long ago the earlier events happened.
  s->setCurrentTime(10000);
  Unit* killer = s->getUnitById(1);
  Unit* victim = s->getUnitById(3);
  // An earlier kill 3000 ms before this one, recent enough to continue the streak, which is why
  // the tip reports 2.
  killer->getUnitStat()->addContinuousKill(99, 7000);
  victim->getUnitStat()->addBeatenPlayer(2, 5000);  // exactly 5000 ms before: assists
  victim->getUnitStat()->addBeatenPlayer(1, 9000);  // the killer: no assist
  // dealDead() is called directly and not through damage, so the hit points are brought to 0 by
  // hand first.
  victim->setHp(0, false);
  victim->dealDead(10000, DealDamageInfo(), killer);

  EXPECT_EQ(killer->getUnitStat()->getKillTimes(), 1);
  EXPECT_EQ(killer->getUnitStat()->getKillPlayerTimes(), 1);
  EXPECT_EQ(victim->getUnitStat()->getDeadTimes(), 1);
  EXPECT_EQ(s->getUnitById(2)->getUnitStat()->getAssists(), 1);
  EXPECT_EQ(killer->getUnitStat()->getAssists(), 0);
  // The death uses up the list of attackers, so the same hits cannot earn an assist again at the
  // next death.
  EXPECT_TRUE(victim->getUnitStat()->beatenPlayers().empty());
  EXPECT_EQ(s->getDeadTimes(2), 1);
  EXPECT_EQ(victim->getLastDeadTime(), 10000);
  EXPECT_EQ(victim->getState(), Unit::State_Dead);
  EXPECT_FALSE(victim->shouldRemove());
  // Checked before the first event is read, since indexing an empty list would be undefined.
  ASSERT_EQ(s->ephemeralEvents().size(), 1u);
  const auto* tip = dynamic_cast<const EvtTipsParam*>(s->ephemeralEvents()[0]);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->unitId, 1);
  EXPECT_EQ(tip->targetUnitId, 3);
  EXPECT_EQ(tip->continuousKill, 2);  // 10000 and 7000
  EXPECT_EQ(tip->assists, std::vector<int>{2});
  EXPECT_EQ(tip->tipsType, TipsType_Kill);
  ASSERT_EQ(core->getKilledUnits().size(), 1u);
  EXPECT_EQ(core->getKilledUnits()[0].uid, 21);
  EXPECT_EQ(s->getTargetStat().getDeadCountByTeamId(2), 1);

  Unit* monster = s->getUnitById(4);
  monster->setHp(0, false);
  // A death without a killer has to work too: no one is credited and the null pointer is accepted.
  monster->dealDead(10000, DealDamageInfo(), nullptr);
  EXPECT_TRUE(monster->shouldRemove());
  EXPECT_EQ(s->getDeadTimes(2), 1);  // only players count for the team
  // The driver's list also takes NPCs, unlike the team's death count, which stays at 1.
  EXPECT_EQ(core->getKilledUnits().size(), 2u);
  EXPECT_EQ(s->ephemeralEvents().size(), 1u);  // no tip for an NPC
}

}  // namespace
}  // namespace zelkbattle
