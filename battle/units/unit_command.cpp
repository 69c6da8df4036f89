// Command handling: the unit machine's dispatch of every command kind, the
// skill command's checks and queueing, and the unit operations behind the
// command kinds that are not skills.
#include "battle/framework/command.h"
#include "battle/support/logger.h"
#include "battle/support/saturating.h"
#include "battle/support/vocabulary.h"
#include "battle/world/battle_core.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "battle/world/unit_fsm.h"

namespace zelkbattle {

namespace {

// The dispatch's warnings go to the battle's log when the unit has one.
#define ZELK_UNIT_WARN(unit, ...)             \
  do {                                        \
    if (State* log_ = (unit)->ctx()) {        \
      log_->warn(__VA_ARGS__);                \
    } else {                                  \
      glog.warn(__VA_ARGS__);                 \
    }                                         \
  } while (0)

}  // namespace

// Runs in three stages: commands accepted in any state, then those a dead or starting unit may
// still use, then those that need a living, started unit. Refusals return -1 and handled commands
// usually 1, though several cases pass on the result of the operation they call.
int UnitFsm::handleCommand(Unit* unit, int now, const Command* cmd) {
  if (!unit || !cmd) return -1;
  const int cmdId = static_cast<int>(cmd->cmdID);
  glog.debug("UnitFsm::handleCommand unit %d command %d skillId %d", unit->getId(), cmdId, cmd->skillId);
  State* s = unit->ctx();
  // Commands every unit takes, alive or not, in any state.
  switch (cmd->cmdID) {
    case Cmd_SyncTime:
      // The sync only confirms a game over that has already happened. It returns -1 in either
      // case.
      if (s && s->isGameOver()) s->setEnsureGameOver(true);
      return -1;
    case Cmd_Escape:
      return unit->escape(now);
    case Cmd_Talk:
      unit->talk(now, cmd->content);
      return 1;
    case Cmd_SetFlag:
      unit->setTargetFlag(cmd->targetValue, cmd->flagId);
      return 1;
    case Cmd_ChangeAttack:
      unit->changeBasicAttackId(cmd->skillId);
      if (s) s->info("unit change basic attack %d", cmd->skillId);
      return 1;
    case Cmd_RealtimeInteraction: {
      Unit* other = s ? s->getUnitById(cmd->targetValue) : nullptr;
      if (!unit->canInteractWith(cmd->targetValue) || !other) return -1;
      Skill* interactive = other->getInteractiveSkill();
      // Without an interactive skill on the other side this is a plain interaction, and its result
      // is returned as it is.
      if (!interactive) return unit->interactWith(cmd->targetValue, cmd->interactionType);
      // The other unit casts its interactive skill at the one that asked.
      Command cast;
      cast.actualTime = cmd->actualTime;
      cast.seq = cmd->seq;
      cast.localTime = cmd->localTime;
      cast.cmdID = Cmd_Skill;
      cast.unitId = other->getId();
      cast.skillId = interactive->id();
      cast.targetType = TargetType_Id;
      cast.targetValue = unit->getId();
      const int r = handleSkillCommand(other, now, &cast, 0, 0);
      // Only an accepted cast uncovers the asking unit. After a refusal it stays hidden, and a
      // protected disguise survives even an accepted cast.
      if (r == 1) {
        if (unit->isInStealth()) unit->dispelBuffsWithTag(1009);
        if (unit->isInDisguise() && !unit->isInDisguiseProtect()) unit->dispelBuffsWithTag(1027);
      }
      return r;
    }
    case Cmd_BuyItem: {
      TipsType tips = TipsType_Buy;
      unit->buyItem(cmd->buyItemID, cmd->buyItemNum, now, 0, cmd, tips);
      if (s) s->addEphemeralEvent(new EvtTipsParam(s->currentTime(), unit->getId(), 0, -1, {}, tips));
      return 1;
    }
    case Cmd_SummonMonster:
      return unit->summonMonster(cmd->monsterCount, cmd->monsters);
    case Cmd_UseItem: {
      const ShopItem* item = unit->getItem(cmd->instanceID);
      // Only an item of type 1 goes on to the skill checks. A missing instance is refused in the
      // same way.
      if (!item || item->type != 1) return -1;
      // The item's skill goes through the skill checks as a skill command
      // of the same origin; only the listed fields are carried over.
      Command skill;
      skill.actualTime = cmd->actualTime;
      skill.unitId = cmd->unitId;
      skill.seq = cmd->seq;
      skill.cmdID = Cmd_Skill;
      skill.skillId = cmd->skillId;
      skill.targetType = cmd->targetType;
      skill.targetValue = cmd->targetValue;
      skill.localTime = cmd->localTime;
      skill.content = cmd->content;
      skill.flagId = cmd->flagId;
      skill.instanceID = cmd->instanceID;
      // The skill has to be accepted before the item is used, so a refused skill never reaches
      // useItem. Accepted covers a skill that was subscribed for later as well as one that was
      // queued.
      if (handleSkillCommand(unit, now, &skill, 1, cmd->instanceID) != 1) return -1;
      return unit->useItem(cmd->instanceID);
    }
    default:
      break;
  }
  // Auto battle blocks only skill commands that do not come from the AI. Movement, cancelling and
  // the AI's own skills carry on to the checks below.
  if (cmd->cmdID == Cmd_Skill && !cmd->isAiCommand && unit->isAutoBattleEnable()) {
    ZELK_UNIT_WARN(unit, "can not handle command unit is auto battle");
    return -1;
  }
  // Commands a dead unit, or one still in Start, takes too.
  switch (cmd->cmdID) {
    case Cmd_SetSkillTarget:
      return unit->changeSkillTarget(cmd->targetValue);
    case Cmd_KeepAttack:
      if (Skill* basic = unit->basicAttackSkill()) {
        // Only flag 1 switches this on, and any other value switches it off.
        basic->setKeepAttack(cmd->flagId == 1);
        return 1;
      }
      // A unit without a basic attack skill leaves the switch here. No later case takes this
      // command, so it ends in a warning and -1.
      break;
    case Cmd_ForceLockTarget:
      unit->setLockSkillTarget(cmd->flagId == 1);
      return 1;
    case Cmd_Revive:
      // useLeftReviveTimes comes last in the condition because it draws on the team's allowance.
      // getLeftReviveTimes gives 0 for a living unit, so a revive sent for one spends nothing.
      if (unit->getLeftReviveTimes() >= 1 && s && s->useLeftReviveTimes(unit->teamId())) {
        unit->reviveSpecial(false);
        return 1;
      }
      return -1;
    default:
      break;
  }
  {
    // Health is tested before the state, so a dead unit gets the detailed warning whatever state
    // it is in.
    if (unit->props()->curHp() < 1) {
      ZELK_UNIT_WARN(unit, "can not handle command unit is dead, uid=%d, npcid=%d, hp=%d/%d, state=%d", unit->getId(),
              unit->npcId(), unit->props()->curHp(), unit->hpMax(), unit->getState());
      return -1;
    }
    if (unit->getState() == Unit::State_None || unit->getState() == Unit::State_Start) {
      ZELK_UNIT_WARN(unit, "unit %d  can not handle command %d skillId %d in undefined or start state", unit->getId(), cmdId,
              cmd->skillId);
      return -1;
    }
    switch (cmd->cmdID) {
      case Cmd_MoveStart:
        // The direction becomes the unit's face when it walks: only 0 and 1
        // are directions.
        if (cmd->targetValue != 0 && cmd->targetValue != 1) break;
        // Running skills are cancelled only if checkMoveCmd agrees, but the direction is stored
        // either way.
        if (unit->checkMoveCmd(cmd->targetValue)) unit->cancelInProgressSkills(9, now, false, 0);
        unit->setManualMoveFlag(cmd->targetValue);
        return 1;
      case Cmd_MoveStop:
        // 2 stands for no manual movement, next to the directions 0 and 1.
        unit->setManualMoveFlag(2);
        return 1;
      case Cmd_Skill:
        return handleSkillCommand(unit, now, cmd, 0, 0);
      case Cmd_CancelSkill:
        return unit->cancelSkill(now, cmd->skillId);
      case Cmd_finishChantCharge:
        return unit->finishSkillChantCharge(now, cmd->skillId);
      default:
        break;
    }
  }
  ZELK_UNIT_WARN(unit, "invalid command: cmdId=%d", cmdId);
  return -1;
}

// Returns 1 once the skill is queued or subscribed and -1 when a check refuses it. The refusing
// checks come before the cancelling, the state change and the queueing, so those steps never run
// for a refused command.
int UnitFsm::handleSkillCommand(Unit* unit, int now, const Command* cmd, int itemFlag, int itemInstanceId) {
  if (!unit || !cmd) return -1;
  Instruction ins;
  ins.skillId = cmd->skillId;
  ins.targetId = cmd->targetValue;
  ins.subSkillId = cmd->subSkillId;
  ins.itemFlag = itemFlag;
  ins.itemInstanceId = itemInstanceId;
  State* s = unit->ctx();
  Skill* skill = unit->getInstructionSkill(ins);
  if (!skill) {
    ZELK_UNIT_WARN(unit, "not found skill: skill=%d, target=%d", ins.skillId, ins.targetId);
    return -1;
  }
  if (!unit->canApplySkill(skill, true, true)) {
    if (s) s->trace("not canApplySkill: skill=%d, target=%d", ins.skillId, ins.targetId);
    return -1;
  }
  Unit* target = nullptr;
  int point = 0;
  // Party skills resolve a target unit, while point skills read targetValue as a position. Any
  // other kind reaches confirmSkill with a null target and point 0.
  if (skill->isTargetKindFollowParty() || skill->isTargetKindFollowPartyPoint()) {
    target = unit->getInstructionTarget(ins);
  } else if (skill->isTargetKindPoint()) {
    if (!skill->withInRangePoint(ins.targetId, 100)) {
      if (s) s->trace("not withInRangePoint: skill=%d, target=%d", ins.skillId, ins.targetId);
      return -1;
    }
    point = ins.targetId;
  }

  bool preempt = false;
  if (unit->getInstructionsCount() > 0 && !skill->isBasicAttack()) {
    Skill* last = unit->getInstructionSkill(unit->getLastInstruction());
    // A skill that is not a basic attack may push aside waiting work only if the last queued
    // instruction is a basic attack. Behind another real skill it has to go through the
    // subscription check.
    preempt = last != nullptr && last->isBasicAttack();
  }
  if (!preempt) {
    // A subscribed skill is stored and reported as accepted without passing confirmSkill in this
    // call. When checkSubscribe declines and a subscription is already waiting, the new skill is
    // refused instead of overtaking it.
    if (unit->checkSubscribe(skill)) {
      unit->setSubscribe(ins);
      return 1;
    }
    if (unit->isHasSubscribe()) {
      if (s) s->trace("isHasSubscribe: skill=%d, target=%d", ins.skillId, ins.targetId);
      return -1;
    }
  }
  // Only the result 2 lets the skill through. A preempted basic attack is cancelled after this
  // test, so a failed confirmation leaves it running.
  if (confirmSkill(unit, skill, target, point, now) != 2) {
    ZELK_UNIT_WARN(unit, "confirmSkill fail: skill=%d, target=%d", ins.skillId, ins.targetId);
    return -1;
  }
  if (!skill->isBasicAttack()) {
    unit->resetBasicAttackSubSkillIndex();
    if (skill->getCanBreakAttack()) unit->disableBasicKeepAttack();
  }
  if (preempt) {
    // The basic attack is stopped, the waiting subscription dropped and the unit set to Idle
    // before the new instruction is queued, so the new skill starts from a cleared state.
    unit->cancelInProgressSkills(18, now, false, skill->id());
    unit->cancelSubscribe();
    transition(unit, Unit::State_Idle);
  }
  unit->queueInstruction(ins);
  return 1;
}

int Unit::escape(int) {
  State* s = ctx();
  BattleCore* core = s ? s->owner() : nullptr;
  if (!core) return -1;
  if (!core->canEscape()) {
    s->error("escape fail! this battle can not escape, unitId=%d", getId());
    return -1;
  }
  // The leader rule applies only with more than one player. In a single player battle any unit
  // that gets this far may escape.
  if (!s->isSinglePlayer() && !isTeamLeader()) {
    s->error("escape fail! unit is not team leader, unitId=%d", getId());
    return -1;
  }
  // The configured delay is multiplied by 1000 to match the battle clock, saturating so that a
  // huge value cannot wrap. With a delay of 30, time 30000 is still refused and 30001 is the first
  // that passes.
  if (sat::sub(sat::mul(core->escapeAfterTime(), 1000), s->currentTime()) >= 0) {
    s->error("escape fail! time is not great then escapeAfterTime, unitId=%d", getId());
    return -1;
  }
  // A battle that is already being escaped refuses a repeat without an error line.
  if (s->isEscapeBattle()) return -1;
  s->escapeBattle(teamId());
  return 1;
}

void Unit::talk(int time, const std::string& content) {
  if (State* s = ctx()) s->addEphemeralEvent(new EvtUnitTalkParam(time, getId(), content));
}

void Unit::setTargetFlag(int targetId, int flagId) {
  State* s = ctx();
  if (!s) return;
  if (!isTeamLeader()) {
    s->error("Set team target mark fail! unit is not team leader, unitId=%d", getId());
    return;
  }
  Unit* target = s->getUnitById(targetId);
  if (!target) {
    s->error("can not found target unit, id=%d", targetId);
    return;
  }
  // The older marks are cleaned before the new flag is set, since cleaning afterwards could wipe
  // the mark just placed. Foe and friendly targets have separate cleaning calls.
  if (isFoe(target, this)) {
    s->cleanUnitsFlagOfOtherTeam(teamId());
  } else {
    s->cleanUnitsFlagOfTeam(teamId());
  }
  target->setFlag(flagId);
  s->addEphemeralEvent(new EvtOnFlagParam(s->currentTime(), targetId, getId(), flagId));
}

int Unit::summonMonster(int count, const MonStru* entries) {
  // A count below 1 summons nothing: it is refused, not reported as done.
  if (count < 1 || count > Command::kMaxMonsters || entries == nullptr) return -1;
  State* s = ctx();
  BattleCore* core = s ? s->owner() : nullptr;
  if (!core) return -1;
  // The positions come with the command: they are kept on the battle line.
  for (int i = 0; i < count; ++i) {
    core->addClientMonster(s, entries[i].monid, Skill::clampToMap(s, entries[i].pos));
  }
  return 1;
}

int Unit::switchAutoBattle(bool on, int aiId) {
  // A unit that fails isP() gets 0 here, not the -1 used for refusals elsewhere.
  if (!isP()) return 0;
  autoBattleEnable = on;
  if (on) {
    // The current setting is not compared first, so switching on twice enters phase 1 again, with
    // the AI id given last.
    enterPhase(1, aiId);
  } else {
    releaseTriggerGroup();
  }
  return 1;
}


int Unit::getLeftReviveTimes() {
  State* s = ctx();
  // Zero for a living unit or one with buff tag 1014, whatever the team has left. Cmd_Revive
  // relies on this to refuse both before it touches the team's count.
  if (!s || props()->curHp() > 0 || hasBuffTag(1014, 0)) return 0;
  return s->getLeftReviveTimes(teamId());
}

}  // namespace zelkbattle
