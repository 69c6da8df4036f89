// Command handling: every command id through the unit machine's dispatch,
// alive and idle, dead, or still in Start, with its result and log line.
#include <gtest/gtest.h>

#include <string>

#include "tests/battle/log_capture.h"
#include "tests/battle/turn_fixture.h"

namespace zelkbattle {
namespace {

using testing_turn::Kind;
using testing_turn::TurnBattle;
using testing_turn::turnUnit;

// Runs each row of one table through the unit state machine: a fresh three-unit battle is built
// and stepped, the row's unit is put in its condition, and a command made from the row goes to
// handleCommand. The return value is compared first, then the log line, the manual-move flag and,
// for skill commands, the growth of the instruction queue. The battle is released at the end of a
// row, so nothing queued or killed there reaches the next one. A second test covers null
// arguments, which the table cannot express.
enum class Cond { Idle, Dead, Start, AutoBattle, HoldsItem, HoldsOtherItem };

// One command and what must follow from it. targetValue changes meaning with the command: a unit
// id for interactions and skill targets (2 is the foe, 999 nobody), a direction for moves, a point
// for skill 4. Fields a command does not use are left at 0.
struct Row {
  const char* what;
  int unitId;  // 1 a player with a basic attack, 3 an NPC without one
  Cond cond;
  int cmdId;
  int skillId;
  int targetValue;
  int flagId;
  bool fromAi;
  int result;
  const char* log;  // a line that must be written ("" none asked for)
  int moveFlag;     // the unit's manual-move flag afterwards (-9 not checked)
};

// Lies outside the flag values the rows expect (0 down, 1 up, 2 after a stop or a refused move),
// so it cannot be mistaken for one of them.
constexpr int kAny = -9;
// Given to the held item as well as to the command, so the item rows are not refused over a
// mismatched instance id.
constexpr int kInstance = 5;  // the instance id every command carries

// Rows that differ in one column show the order of the checks. An unknown id 99 reports "invalid
// command" when idle but "unit is dead" when dead, so the dead check comes first. Talk, set skill
// target, keep attack and force lock still return 1 for the dead. For skill 4 the unit stands at
// 1000: target 1500 is accepted and 1501 refused, so a distance of exactly 500 is still in range.
// "set flag" returns 1 along with a failure line, so the result alone does not tell whether the
// mark was set.
const Row kRows[] = {
    {"sync time", 1, Cond::Idle, Cmd_SyncTime, 0, 0, 0, false, -1, "", kAny},
    {"escape", 1, Cond::Idle, Cmd_Escape, 0, 0, 0, false, -1, "escape fail! this battle can not escape", kAny},
    {"talk", 1, Cond::Idle, Cmd_Talk, 0, 0, 0, false, 1, "", kAny},
    {"talk when dead", 1, Cond::Dead, Cmd_Talk, 0, 0, 0, false, 1, "", kAny},
    {"set flag", 1, Cond::Idle, Cmd_SetFlag, 0, 2, 3, false, 1, "Set team target mark fail! unit is not team leader",
     kAny},
    {"change attack", 1, Cond::Idle, Cmd_ChangeAttack, 1, 0, 0, false, 1, "unit change basic attack 1", kAny},
    {"interaction, no such unit", 1, Cond::Idle, Cmd_RealtimeInteraction, 0, 999, 0, false, -1, "", kAny},
    {"interaction within reach", 1, Cond::Idle, Cmd_RealtimeInteraction, 0, 2, 0, false, 1, "", kAny},
    {"buy item", 1, Cond::Start, Cmd_BuyItem, 0, 0, 0, false, 1, "", kAny},
    // A count below 1 summons nothing and is refused, not reported as done.
    {"summon nothing", 1, Cond::Idle, Cmd_SummonMonster, 0, 0, 0, false, -1, "", kAny},
    {"use item, none held", 1, Cond::Idle, Cmd_UseItem, 0, 0, 0, false, -1, "", kAny},
    {"use item of another type", 1, Cond::HoldsOtherItem, Cmd_UseItem, 3, 0, 0, false, -1, "", kAny},
    {"use item without its skill", 1, Cond::HoldsItem, Cmd_UseItem, 3, 0, 0, false, -1,
     "not found skill: skill=3, target=0", kAny},
    {"player skill in auto battle", 1, Cond::AutoBattle, Cmd_Skill, 3, 0, 0, false, -1,
     "can not handle command unit is auto battle", kAny},
    {"AI skill in auto battle", 1, Cond::AutoBattle, Cmd_Skill, 3, 0, 0, true, 1, "", kAny},
    {"set skill target", 1, Cond::Idle, Cmd_SetSkillTarget, 0, 2, 0, false, 1, "", kAny},
    {"set skill target when dead", 1, Cond::Dead, Cmd_SetSkillTarget, 0, 2, 0, false, 1, "", kAny},
    {"set skill target in start", 1, Cond::Start, Cmd_SetSkillTarget, 0, 2, 0, false, 1, "", kAny},
    {"set skill target, no such unit", 1, Cond::Idle, Cmd_SetSkillTarget, 0, 999, 0, false, -1,
     "Can not set skill target when unit is dead", kAny},
    {"keep attack", 1, Cond::Idle, Cmd_KeepAttack, 0, 0, 1, false, 1, "", kAny},
    {"keep attack when dead", 1, Cond::Dead, Cmd_KeepAttack, 0, 0, 1, false, 1, "", kAny},
    {"keep attack in start", 1, Cond::Start, Cmd_KeepAttack, 0, 0, 1, false, 1, "", kAny},
    {"keep attack without basic attack", 3, Cond::Idle, Cmd_KeepAttack, 0, 0, 1, false, -1,
     "invalid command: cmdId=10", kAny},
    {"force lock target when dead", 1, Cond::Dead, Cmd_ForceLockTarget, 0, 0, 1, false, 1, "", kAny},
    {"force lock target in start", 1, Cond::Start, Cmd_ForceLockTarget, 0, 0, 1, false, 1, "", kAny},
    {"revive alive", 1, Cond::Idle, Cmd_Revive, 0, 0, 0, false, -1, "", kAny},
    {"revive, none left", 1, Cond::Dead, Cmd_Revive, 0, 0, 0, false, -1, "", kAny},
    {"move when dead", 1, Cond::Dead, Cmd_MoveStart, 0, 1, 0, false, -1, "can not handle command unit is dead, uid=1",
     2},
    {"skill in start", 1, Cond::Start, Cmd_Skill, 3, 0, 0, false, -1,
     "unit 1  can not handle command 1 skillId 3 in undefined or start state", kAny},
    {"cancel in start", 1, Cond::Start, Cmd_CancelSkill, 3, 0, 0, false, -1, "in undefined or start state", kAny},
    {"move up", 1, Cond::Idle, Cmd_MoveStart, 0, 1, 0, false, 1, "", 1},
    {"move down", 1, Cond::Idle, Cmd_MoveStart, 0, 0, 0, false, 1, "", 0},
    {"move, not a direction", 1, Cond::Idle, Cmd_MoveStart, 0, 5, 0, false, -1, "invalid command: cmdId=7", 2},
    {"move, negative", 1, Cond::Idle, Cmd_MoveStart, 0, -1, 0, false, -1, "invalid command: cmdId=7", 2},
    {"move stop", 1, Cond::Idle, Cmd_MoveStop, 0, 2, 0, false, 1, "", 2},
    {"skill", 1, Cond::Idle, Cmd_Skill, 3, 0, 0, false, 1, "", kAny},
    {"skill the unit lacks", 1, Cond::Idle, Cmd_Skill, 77, 0, 0, false, -1, "not found skill: skill=77, target=0", kAny},
    {"point skill at its range", 1, Cond::Idle, Cmd_Skill, 4, 1500, 0, false, 1, "", kAny},
    {"point skill beyond its range", 1, Cond::Idle, Cmd_Skill, 4, 1501, 0, false, -1,
     "not withInRangePoint: skill=4, target=1501", kAny},
    {"cancel, nothing in progress", 1, Cond::Idle, Cmd_CancelSkill, 3, 0, 0, false, -1, "", kAny},
    {"finish chant charge, none", 1, Cond::Idle, Cmd_finishChantCharge, 2, 0, 0, false, -1, "", kAny},
    {"collect item", 1, Cond::Idle, Cmd_CollectItem, 0, 0, 0, false, -1, "invalid command: cmdId=16", kAny},
    {"interrupt battle", 1, Cond::Idle, Cmd_InterruptBattle, 0, 0, 0, false, -1, "invalid command: cmdId=19", kAny},
    {"invalid", 1, Cond::Idle, Cmd_Invalid, 0, 0, 0, false, -1, "invalid command: cmdId=0", kAny},
    {"unknown id", 1, Cond::Idle, 99, 0, 0, 0, false, -1, "invalid command: cmdId=99", kAny},
    {"unknown id when dead", 1, Cond::Dead, 99, 0, 0, 0, false, -1, "can not handle command unit is dead", kAny},
};

class Commands : public TurnBattle {};

// Mismatches are reported with EXPECT, so one bad row does not hide the rest; SCOPED_TRACE names
// the row. The exception is the ASSERT in the auto battle setup, which ends the whole test.
TEST_F(Commands, EveryCommandIdGivesItsResultAndLogLine) {
  int n = 0;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    battle2::Unit player = turnUnit(Kind::Player, 1, 1000, 0, {1, 2, 3, 4});
    battle2::Unit foe = turnUnit(Kind::Npc, 2, 1050, 0, {1});
    player.set_rangecollision(40);  // within reach of each other for an interaction
    foe.set_rangecollision(40);
    // Unit ids follow the position in this list: the player is 1, the foe 2, and this NPC 3. Its
    // skill list is empty, which is what the "keep attack without basic attack" row relies on.
    battle({player, foe, turnUnit(Kind::Npc, 1, 900, 0, {})});
    // Stepped before the condition is applied, so no battle step runs between setting up Dead or
    // Start and handling the command.
    stepIntoFight();
    Unit* u = unit(row.unitId);
    switch (row.cond) {
      case Cond::Idle: break;
      case Cond::Dead:
        // Death is set up directly, hit points first and then the state, with no hit and no killer
        // involved.
        u->setHp(0, false);
        UnitFsm::Instance()->die(u);
        break;
      case Cond::Start: UnitFsm::Instance()->transition(u, Unit::State_Start); break;
      // Were the switch refused, the auto battle rows would be testing an idle unit, hence an
      // ASSERT.
      case Cond::AutoBattle: ASSERT_EQ(u->switchAutoBattle(true, 0), 1); break;
      case Cond::HoldsItem:
      case Cond::HoldsOtherItem: {
        ShopItem item;
        item.instanceId = kInstance;
        // The two conditions differ in this type alone; instance id and skill are equal, so the
        // "another type" refusal can only come from here.
        item.type = row.cond == Cond::HoldsItem ? 1 : 2;
        item.skillId = 3;
        u->fieldsForTest().shopItems.push_back(item);
        break;
      }
    }
    // Counted after the setup, because the check below is on the difference and not on an absolute
    // queue length.
    const int queued = u->getInstructionsCount();
    LogCapture log("command_row_" + std::to_string(n++));
    // The cast lets ids such as 99 reach the dispatch, which has to refuse them itself.
    Command* c = Command::create(row.unitId, 0, static_cast<CmdID>(row.cmdId), row.skillId, TargetType_Id,
                                 row.targetValue, now(), now(), "", row.flagId, kInstance, 0, 0, 0, 0, 0);
    // This flag is what separates the two auto battle rows: the same skill 3 gives -1 from the
    // player and 1 from the AI.
    c->isAiCommand = row.fromAi;
    EXPECT_EQ(UnitFsm::Instance()->handleCommand(u, now(), c), row.result);
    // The test gives up its hold here; the checks below read the row and the unit, not the
    // command.
    c->release();
    if (*row.log != '\0') {
      EXPECT_GE(log.count(row.log), 1);
    }
    if (row.moveFlag != kAny) {
      EXPECT_EQ(u->getManualMoveFlag(), row.moveFlag);
    }
    // An accepted skill command queues one instruction; a refused one none.
    if (row.cmdId == Cmd_Skill) {
      EXPECT_EQ(u->getInstructionsCount(), queued + (row.result == 1 ? 1 : 0));
    }
    // u belongs to this battle and is not used past this point. Clearing core_ keeps the fixture
    // from holding a released pointer, which matters after the last row, when no new battle
    // replaces it.
    BattleCore::release(core_);
    core_ = nullptr;
  }
}

// Both pointers are checked by handleCommand, and handleSkillCommand refuses a null command on its
// own when called directly. The command lives on the stack here, so it is not released.
TEST_F(Commands, NullUnitOrCommandIsRefused) {
  battle({turnUnit(Kind::Npc, 1, 1000, 0, {1})});
  Command c;
  EXPECT_EQ(UnitFsm::Instance()->handleCommand(nullptr, 0, &c), -1);
  EXPECT_EQ(UnitFsm::Instance()->handleCommand(unit(1), 0, nullptr), -1);
  EXPECT_EQ(UnitFsm::Instance()->handleSkillCommand(unit(1), 0, nullptr, 0, 0), -1);
}

}  // namespace
}  // namespace zelkbattle
