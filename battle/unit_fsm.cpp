/*
 * Drives the state machine shared by all units and routes commands to the unit operations. One
 * UnitFsm holds the state objects, so whatever differs between units lives in the Unit passed in
 * as client. Each update restores resources, sends a tick to the unit's state and then ticks its
 * skills. The start state's tick moves a unit to idle once the fight has begun, and Unit::die
 * moves it to dead. Commands arrive separately through handleCommand, whose checks grow stricter
 * from stage to stage.
 */
#include "battle/unit_fsm.h"

#include "battle/battle_core.h"
#include "battle/command.h"
#include "battle/fsm_param.h"
#include "battle/logger.h"
#include "battle/skill.h"
#include "battle/skill_fsm.h"
#include "battle/state.h"
#include "battle/unit.h"
#include "battle/vocabulary.h"

namespace zelkbattle {

namespace {

Unit* asUnit(FsmClient* c) { return c != nullptr ? c->asUnit() : nullptr; }

// Falls back to 0 for a missing or different parameter; the value is used only in the debug line.
int tickTime(const FsmParam* p) {
  const EvtTickParam* tick = p != nullptr ? p->asTick() : nullptr;
  return tick ? tick->now : 0;
}

// One state of the unit machine: binds "tick" to the state's handler after
// writing the state's debug line.
class UnitState : public FsmState {
 public:
  using Tick = int (*)(Unit*, FsmParam*);
  UnitState(const char* name, bool acceptsMissingParam, Tick tick) : name_(name) {
    // The start and idle states run even without a tick parameter, while the others answer -1. The
    // handler captures this to read name_, so the state object must outlive its binding, and name
    // must point to text that lives as long.
    bindFsmEvent(FSM_EVT_TICK, [this, acceptsMissingParam, tick](FsmClient* c, FsmParam* p) {
      Unit* u = asUnit(c);
      if (!u) return -1;
      if (!acceptsMissingParam && (p == nullptr || p->asTick() == nullptr)) return -1;
      if (State* s = u->ctx()) s->debug("Unit(%d) exec %s::onTick t=%d", u->getId(), name_, tickTime(p));
      return tick ? tick(u, p) : 1;
    });
  }

 private:
  const char* name_;
};

int startTick(Unit* u, FsmParam*) {
  State* s = u->ctx();
  if (!s || !s->isFightStarted()) return 1;
  u->resetUnitState();
  BattleCore* core = s->owner();
  // In a Kof battle the team that won the last round carries its health over: if team 1 won, its
  // units skip resetHp while those of team 2 are refilled.
  const bool keepHp = core && core->isKofBattle() && u->teamId() == s->getKofLastRoundWinTeamId();
  if (!keepHp) u->resetHp();
  return 1;
}

int deadTick(Unit* u, FsmParam*) {
  const bool removable = u->isNpc() || u->isSummon() || u->isRefresh();
  if (removable && !u->getProtoUnit()->canrevive() && !u->isBuilding()) u->setDeceased(true);
  return 1;
}

class UnitIdleState : public UnitState {
 public:
  UnitIdleState() : UnitState("UnitIdleState", true, nullptr) {}
};

class UnitDeadState : public UnitState {
 public:
  UnitDeadState() : UnitState("UnitDeadState", false, deadTick) {}
  // Repeats the zeroing done in Unit::die, so a unit that enters this state by another route also
  // has no resources left.
  void onEnter(FsmClient* c) override {
    if (Unit* u = asUnit(c)) {
      u->setMana(0);
      u->setRage(0);
      u->setEnergy(0);
      u->setComboPoint(0);
    }
  }
};

}  // namespace

UnitFsm* UnitFsm::instance_ = nullptr;

// Restricted, move, skill and hurt have no tick handler: a valid tick there only writes the debug
// line and returns 1.
UnitFsm::UnitFsm() : BehavioralFsm(Unit::State_Start) {
  addFsmState(Unit::State_Start, new UnitState("UnitStartState", true, startTick));
  addFsmState(Unit::State_Idle, new UnitIdleState());
  addFsmState(Unit::State_Restricted, new UnitState("UnitRestrictedState", false, nullptr));
  addFsmState(Unit::State_Move, new UnitState("UnitMoveState", false, nullptr));
  addFsmState(Unit::State_Skill, new UnitState("UnitSkillState", false, nullptr));
  addFsmState(Unit::State_Hurt, new UnitState("UnitHurtState", false, nullptr));
  addFsmState(Unit::State_Dead, new UnitDeadState());
}

UnitFsm* UnitFsm::Instance() {
  if (!instance_) instance_ = new UnitFsm();
  return instance_;
}

// Resetting the pointer lets the next Instance() call build a fresh machine instead of returning
// the deleted one.
void UnitFsm::Destroy() {
  delete instance_;
  instance_ = nullptr;
}

void UnitFsm::update(Unit* unit, int now, int dt) {
  if (!unit) return;
  State* s = unit->ctx();
  // Resources regenerate only during the fight, but the tick below is sent regardless, because the
  // start state needs it to notice that the fight has begun.
  if (s && s->isFightStarted()) {
    unit->restoreMana(dt);
    unit->restoreRage(dt);
    unit->restoreEnergy(dt);
  }
  processSpecialEffect(unit, now);
  handle(unit, FSM_EVT_TICK, FsmParamPools::Instance()->CreateEvtTickParam(now, dt));
  for (auto& entry : unit->getSkills()) {
    if (entry.second) NormalSkillFsm::Instance()->tick(entry.second, now, dt);
  }
}

// Works in stages. The first switch serves units whatever their health or state, the second adds
// commands that still work on a dead unit, and the last requires health of at least 1 and a state
// past start. A command matched by none of them is logged as invalid and returns -1.
int UnitFsm::handleCommand(Unit* unit, int now, const Command* cmd) {
  if (!unit || !cmd) return -1;
  glog.debug("UnitFsm::handleCommand unit %d command %d skillId %d", unit->getId(), static_cast<int>(cmd->cmdID),
             cmd->skillId);
  State* s = unit->ctx();
  switch (cmd->cmdID) {
    case Cmd_SyncTime:
      // The sync command returns -1 even when it has just confirmed the end of the game, so its
      // result does not tell whether the flag was set.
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
    case Cmd_RealtimeInteraction:
      if (!unit->canInteractWith(cmd->targetValue)) return -1;
      return unit->interactWith(cmd->targetValue, cmd->interactionType);
    case Cmd_BuyItem:
      if (s) s->addEphemeralEvent(new EvtTipsParam(s->currentTime(), unit->getId(), 0, -1, {}, TipsType_Buy));
      return 1;
    case Cmd_SummonMonster:
      return unit->summonMonster(cmd->monsterCount, cmd->monsters);
    case Cmd_UseItem:
      return -1;  // no shop item is held until the shop rules arrive
    default:
      break;
  }
  // Blocks only manual skill use during auto battle. Skill commands flagged as coming from the AI
  // pass, as do a player's movement and cancel commands.
  if (cmd->cmdID == Cmd_Skill && !cmd->isAiCommand && unit->isAutoBattleEnable()) {
    if (s) s->warn("can not handle command unit is auto battle");
    return -1;
  }
  switch (cmd->cmdID) {
    case Cmd_SetSkillTarget:
      return unit->changeSkillTarget(cmd->targetValue);
    case Cmd_KeepAttack:
      if (Skill* basic = unit->getSkill(unit->basicAttackId())) {
        basic->setKeepAttack(cmd->flagId == 1);
        return 1;
      }
      break;
    case Cmd_ForceLockTarget:
      unit->setLockSkillTarget(cmd->flagId == 1);
      return 1;
    case Cmd_Revive:
      // Sits ahead of the health check because the unit asking is dead. The remaining count is
      // tested first and useLeftReviveTimes comes last, so a refused request spends nothing.
      if (unit->getLeftReviveTimes() >= 1 && s && s->useLeftReviveTimes(unit->teamId())) {
        unit->reviveSpecial(false);
        return 1;
      }
      return -1;
    default:
      break;
  }
  {
    if (unit->props()->curHp() < 1) {
      if (s) {
        s->warn("can not handle command unit is dead, uid=%d, npcid=%d, hp=%d/%d, state=%d", unit->getId(),
                unit->npcId(), unit->props()->curHp(), unit->hpMax(), unit->getState());
      }
      return -1;
    }
    if (unit->getState() == Unit::State_None || unit->getState() == Unit::State_Start) {
      if (s) {
        s->warn("unit %d  can not handle command %d skillId %d in undefined or start state", unit->getId(),
                static_cast<int>(cmd->cmdID), cmd->skillId);
      }
      return -1;
    }
    switch (cmd->cmdID) {
      case Cmd_MoveStart:
        unit->setManualMoveFlag(cmd->targetValue);
        return 1;
      case Cmd_MoveStop:
        // 2 is also the value Unit::die stores, so a dead unit is left with the same flag as one
        // told to stop.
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
  if (s) s->warn("invalid command: cmdId=%d", static_cast<int>(cmd->cmdID));
  return -1;
}

// Packs the command into an Instruction, through which the unit looks up the skill. Both outcomes
// return -1 and differ in the log: a warning for an unknown skill, a trace line for one that was
// found.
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
    if (s) s->warn("not found skill: skill=%d, target=%d", cmd->skillId, cmd->targetValue);
    return -1;
  }
  // Whether a skill may be applied is the skill rules' to say; until they
  // arrive no skill can be.
  if (s) s->trace("not canApplySkill: skill=%d, target=%d", cmd->skillId, cmd->targetValue);
  (void)now;
  return -1;
}

int UnitFsm::executeInstruction(Unit*, int) { return 0; }

// A next state of 0 means stay put, and idle needs no change either; any other value is scheduled
// through deferAndTransition. As executeInstruction returns 0, no transition is scheduled.
int UnitFsm::executeIdleInstruction(Unit* unit, int now) {
  const int next = executeInstruction(unit, now);
  if (next != 0 && next != Unit::State_Idle) deferAndTransition(unit, next);
  return next;
}

void UnitFsm::fillBasicAttack(Unit*, int) {}

int UnitFsm::confirmSkill(Unit* unit, Skill* skill, Unit*, int, int, bool) {
  if (!unit || !skill) return -1;
  return 0;
}

int UnitFsm::applySkill(Unit* unit, Skill* skill, int) {
  if (!unit || !skill) return -1;
  return -1;
}

// Switches the state and nothing more. Unit::die calls it after clearing flags, threat and skills
// in progress, so a death should go through that method.
void UnitFsm::die(Unit* unit) { transition(unit, Unit::State_Dead); }

void UnitFsm::processSpecialEffect(Unit*, int) {}

}  // namespace zelkbattle
