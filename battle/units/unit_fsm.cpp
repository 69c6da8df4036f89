/*
 * Drives each unit through the states Start, Idle, Restricted, Move, Skill, Hurt and Dead, one
 * tick at a time. An update restores resources, reorders the unit's instructions, checks for
 * restrictions, runs the current state's tick handler and then ticks the remaining skills. The
 * handlers lean on executeInstruction, which reads the front of the unit's instruction queue and
 * answers with the state the unit should be in. Casting itself belongs to NormalSkillFsm, whose
 * done event brings the unit back to Idle and removes the finished instruction. The machine is one
 * shared instance, so what differs between units is kept on the Unit.
 */
#include "battle/world/unit_fsm.h"

#include <vector>

#include "battle/config/config_skill.h"
#include "battle/framework/command.h"
#include "battle/framework/emitter.h"
#include "battle/framework/fsm_param.h"
#include "battle/support/logger.h"
#include "battle/support/vocabulary.h"
#include "battle/world/battle_core.h"
#include "battle/world/skill.h"
#include "battle/world/skill_fsm.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelkbattle {

namespace {

Unit* asUnit(FsmClient* c) { return c != nullptr ? c->asUnit() : nullptr; }

const EvtTickParam* asTick(const FsmParam* p) { return p != nullptr ? p->asTick() : nullptr; }

// One state of the unit machine: binds "tick" to the state's handler after
// writing the state's debug line. Start and Idle also run without a tick
// parameter (time 0); the others refuse one that is missing.
class UnitState : public FsmState {
 public:
  using Tick = int (*)(Unit*, int now, int dt);
  UnitState(const char* name, bool acceptsMissingParam, Tick tick) : name_(name) {
    bindFsmEvent(FSM_EVT_TICK, [this, acceptsMissingParam, tick](FsmClient* c, FsmParam* p) {
      Unit* u = asUnit(c);
      if (!u) return -1;
      const EvtTickParam* t = asTick(p);
      if (!acceptsMissingParam && t == nullptr) return -1;
      const int now = t ? t->now : 0;
      const int dt = t ? t->dt : 0;
      if (State* s = u->ctx()) s->debug("Unit(%d) exec %s::onTick t=%d", u->getId(), name_, now);
      return tick(u, now, dt);
    });
  }

 private:
  const char* name_;
};

UnitFsm* fsm() { return UnitFsm::Instance(); }

// The unit waits in Start until the fight begins; resetUnitState then moves it to Idle with its
// starting buffs.
int startTick(Unit* u, int, int) {
  State* s = u->ctx();
  if (!s || !s->isFightStarted()) return 1;
  u->resetUnitState();
  BattleCore* core = s->owner();
  // In a kof battle the team that won the last round carries its health into the next; other units
  // are reset to full below.
  const bool keepHp = core && core->isKofBattle() && u->teamId() == s->getKofLastRoundWinTeamId();
  if (!keepHp) u->resetHp();
  return 1;
}

int idleTick(Unit* u, int now, int) {
  // Units that are neither P nor partner queue basic attacks on their own. The others do so only
  // while not moved by hand, with keep-attack on and an eligible target at hand.
  bool fill = !u->isP() && !u->isPartner();
  if (!fill && !u->isManualMoving()) {
    Skill* basic = u->basicAttackSkill();
    fill = basic != nullptr && basic->isKeepAttack() && u->getNextBasicEligibleTarget() != nullptr;
  }
  // Queued before the instructions run, so that an attack added here can be carried out in this
  // same tick.
  if (fill) fsm()->fillBasicAttack(u, now);
  fsm()->executeIdleInstruction(u, now);
  return 1;
}

// A skill able to ignore the restriction is tried first and takes the unit straight to Skill.
// Otherwise the unit goes to Idle once the restriction has ended; until then it stays, moving only
// under effect 15, or under effect 17 while steered by hand.
int restrictedTick(Unit* u, int now, int dt) {
  const int next = fsm()->executeInstruction(u, now);
  if (next == Unit::State_Skill) {
    fsm()->deferAndTransition(u, Unit::State_Skill);
    return 1;
  }
  if (!u->restricted()) {
    fsm()->deferAndTransition(u, Unit::State_Idle);
    return 1;
  }
  const int effect = u->getRestrictedBuffEffect();
  if (effect == 15 || (effect == 17 && u->isManualMoving())) u->move(dt);
  return 1;
}

// The instruction is judged again on every tick, so the walk ends as soon as the target can be
// cast on or the instruction is dropped. When the answer is Skill, the skill has already been
// applied and only the state has to follow.
int moveTick(Unit* u, int now, int dt) {
  const int next = fsm()->executeInstruction(u, now);
  if (next == Unit::State_Move) {
    u->move(dt);
  } else if (next == Unit::State_Idle || next == Unit::State_Skill) {
    fsm()->deferAndTransition(u, next);
  }
  return 1;
}

int skillTick(Unit* u, int now, int dt) {
  Skill* skill = u->skillInProgress();
  // Nothing left to follow, for instance after the skill was cancelled from elsewhere, so the unit
  // must not stay in this state.
  if (skill == nullptr) {
    fsm()->deferAndTransition(u, Unit::State_Idle);
    return 1;
  }
  if (u->isManualMoving()) {
    const bool sameDirection = u->isManualMoveSameDirectionWithFace();
    // Steering by hand can break the cast off. The instruction is then removed along with the
    // skill, otherwise Idle would pick it up again and restart the cast.
    if (skill->isCanCancelByKeepMove(sameDirection)) {
      skill->cancel(9, now, false, false, false, false, 0);
      u->popInstructionBySkillId(skill->id());
      fsm()->transition(u, Unit::State_Idle);
      return 1;
    }
    // Steering against the facing passes a negative step, so with dt 50 the unit moves by -50 and
    // backs away without turning round.
    if (skill->getChannelCanMove()) u->move(sameDirection ? dt : -dt);
  }
  fsm()->tickSkillInProgress(skill, now, dt);
  return 1;
}

int hurtTick(Unit* u, int now, int) {
  // Summed in 64 bits so that a late entry time plus the duration cannot overflow. Entered at
  // 1,000 with a duration of 300, the state ends on the first tick at 1,300 or later.
  if (static_cast<int64_t>(now) >= static_cast<int64_t>(u->getEnterHurtTime()) + u->getHurtD()) {
    fsm()->deferAndTransition(u, Unit::State_Idle);
  }
  return 1;
}

int deadTick(Unit* u, int, int) {
  const bool removable = u->isNpc() || u->isSummon() || u->isRefresh();
  if (removable && !u->getProtoUnit()->canrevive() && !u->isBuilding()) u->setDeceased(true);
  return 1;
}

class UnitIdleState : public UnitState {
 public:
  UnitIdleState() : UnitState("UnitIdleState", true, idleTick) {}
  void onEnter(FsmClient* c) override {
    if (Unit* u = asUnit(c)) u->emitEnterIdleEvent();
  }
  void onExit(FsmClient* c) override {
    if (Unit* u = asUnit(c)) u->emitExitIdleEvent();
  }
};

// Being restricted ends the keep-attack and sends the basic attack chain back to its start, so
// neither resumes by itself afterwards.
class UnitRestrictedState : public UnitState {
 public:
  UnitRestrictedState() : UnitState("UnitRestrictedState", false, restrictedTick) {}
  void onEnter(FsmClient* c) override {
    if (Unit* u = asUnit(c)) {
      u->disableBasicKeepAttack();
      u->resetBasicAttackSubSkillIndex();
    }
  }
};

class UnitSkillState : public UnitState {
 public:
  UnitSkillState() : UnitState("UnitSkillState", false, skillTick) {}
  void onEnter(FsmClient*) override {}
  void onExit(FsmClient* c) override {
    if (Unit* u = asUnit(c)) u->cancelSubscribe();
  }
};

// Zeroes the resources again although Unit::die has done so, which keeps the rule for a unit that
// enters this state by another route.
class UnitDeadState : public UnitState {
 public:
  UnitDeadState() : UnitState("UnitDeadState", false, deadTick) {}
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

UnitFsm::UnitFsm() : BehavioralFsm(Unit::State_Start) {
  addFsmState(Unit::State_Start, new UnitState("UnitStartState", true, startTick));
  addFsmState(Unit::State_Idle, new UnitIdleState());
  addFsmState(Unit::State_Restricted, new UnitRestrictedState());
  addFsmState(Unit::State_Move, new UnitState("UnitMoveState", false, moveTick));
  addFsmState(Unit::State_Skill, new UnitSkillState());
  addFsmState(Unit::State_Hurt, new UnitState("UnitHurtState", false, hurtTick));
  addFsmState(Unit::State_Dead, new UnitDeadState());
}

// Created on first use. After Destroy the next call builds a new machine, so pointers kept from
// before must not be used.
UnitFsm* UnitFsm::Instance() {
  if (!instance_) instance_ = new UnitFsm();
  return instance_;
}

void UnitFsm::Destroy() {
  delete instance_;
  instance_ = nullptr;
}

// Ticks the skill and handles its completion. The listener accepts whatever done event the shared
// skill machine raises in that time and takes the unit from the event, not from the argument.
void UnitFsm::tickSkillInProgress(Skill* skill, int now, int dt) {
  // Listening only around this one tick: a cast that ends inside it frees
  // the unit for its next instruction in the same step.
  NormalSkillFsm* skills = NormalSkillFsm::Instance();
  EmitOnResult listener = skills->on(FSM_EVT_DONE, [this](const EmitParam& e) {
    const auto* done = dynamic_cast<const EvtDoneParam*>(&e);
    Skill* finished = done != nullptr ? done->getSkill() : nullptr;
    Unit* owner = finished != nullptr ? finished->owner() : nullptr;
    if (owner == nullptr) return;
    if (State* s = owner->ctx()) {
      s->info("Unit(%d) exec NormalSkillFsm::Instance()->on EvtDone skill(%d)", owner->getId(), finished->id());
    }
    owner->popInstructionBySkillId(finished->id());
    // The unit may have left the Skill state during the tick, by dying for example, and must not
    // be pulled back to Idle then.
    if (owner->isSkillState()) transition(owner, Unit::State_Idle);
    emit(FSM_EVT_SKILL_DONE, EvtSkillDoneParam(owner, finished->id()));
  });
  skills->tick(skill, now, dt);
  // Removed before returning, so that skills ticked later in update do not run this handler.
  listener.off();
}

// Advances one unit by one step. Resources are restored only once the fight has started, while the
// rest runs regardless.
void UnitFsm::update(Unit* unit, int now, int dt) {
  if (!unit) return;
  State* s = unit->ctx();
  if (s && s->isFightStarted()) {
    unit->restoreMana(dt);
    unit->restoreRage(dt);
    unit->restoreEnergy(dt);
  }
  unit->handlePassiveMovement(dt);
  unit->reorgInstructions(now);
  // Placed before the tick so that a new restriction cancels the skills in progress before the
  // state's handler can advance them.
  processSpecialEffect(unit, now);
  handle(unit, FSM_EVT_TICK, FsmParamPools::Instance()->CreateEvtTickParam(now, dt));

  // The Skill state's handler has ticked the skill in progress already.
  Skill* ticked = unit->isSkillState() ? unit->skillInProgress() : nullptr;
  NormalSkillFsm* skills = NormalSkillFsm::Instance();
  for (auto& entry : unit->getSkills()) {
    if (entry.second && entry.second != ticked) skills->tick(entry.second, now, dt);
  }
  for (auto& entry : unit->getItemSkills()) {
    if (entry.second && entry.second != ticked) skills->tick(entry.second, now, dt);
  }
  unit->updateItemSkill();
}

// Moves a living, newly restricted unit to Restricted. A unit already there is left alone, and so
// is one whose applied skill can ignore all the effects now holding it.
void UnitFsm::processSpecialEffect(Unit* unit, int now) {
  if (!unit || unit->props()->curHp() < 1 || unit->isRestrictedState() || !unit->restricted()) return;
  Skill* applied = unit->skillAppliedPreRecover();
  if (applied && applied->canIgnoreRestrictEffects(unit->getAllRestrictedSkillBuffEffects())) return;
  unit->cancelInProgressSkills(5, now, false, 0);
  transition(unit, Unit::State_Restricted);
}

// Works out the front instruction and returns the state it calls for, or 0 when a restriction
// forbids acting. Instructions whose skill or config is not found are popped and the next is
// tried, so the loop ends at a usable one or at an empty queue. Sets facing and release target on
// the way and may apply the skill itself.
int UnitFsm::executeInstruction(Unit* unit, int now) {
  if (!unit) return 0;
  State* s = unit->ctx();
  const bool restricted = unit->isRestrictedState();
  for (;;) {
    const Instruction ins = unit->getNextInstruction();
    if (!ins.namesSkill()) {
      if (restricted && unit->getRestrictedBuffEffect() != 17) return 0;
      if (!unit->isManualMoving()) return Unit::State_Idle;
      const int direction = unit->getManualMoveFlag();
      // Tag 39 reverses the steering: direction 0 faces 1, and direction 1 faces 0.
      const int newFace = unit->hasBuffTag(39, 0) ? 1 - direction : direction;
      const bool turned = newFace != unit->face();
      unit->setFace(newFace);
      if (turned) {
        // Turning by hand away from a foe gives up the keep-attack on it; a taunt still holds the
        // target, and a locked target suppresses the whole step.
        Unit* target = unit->getNextBasicTarget();
        if (target && !unit->isLockSkillTarget() && !unit->isFaceTarget(target) &&
            target->teamId() != unit->teamId()) {
          unit->disableBasicKeepAttack();
          if (unit->getTauntTargetId() == 0) unit->setNextBasicTargetId(0);
          unit->resetBasicAttackSubSkillIndex();
        }
      }
      return Unit::State_Move;
    }

    Skill* skill = unit->getInstructionSkill(ins);
    if (!skill) {
      if (s) s->error("not skill found for instruction %d %d", ins.skillId, ins.targetId);
      unit->popInstruction();
      continue;
    }
    skill->setSubSkillIdFromInstruction(ins.subSkillId);
    SkillConfig* cfg = skill->cfg();
    if (!cfg) {
      if (s) s->error("not skill config found for instruction %d %d", ins.skillId, ins.targetId);
      unit->popInstruction();
      continue;
    }
    // The instruction stays queued, so it can still run once the restriction is over.
    if (restricted && !skill->canIgnoreRestrictEffects(unit->getAllRestrictedSkillBuffEffects())) return 0;

    Unit* target = nullptr;
    const int kind = skill->getTargetKind();
    if (kind == 2) {
      // For this kind the instruction's targetId holds a position, not a unit id. One out of range
      // is dropped rather than walked to.
      if (!skill->withInRangePoint(ins.targetId, 100)) {
        unit->popInstruction();
        return Unit::State_Idle;
      }
      skill->setTargetPos(ins.targetId);
    } else if (kind == 1 || kind == 3) {
      const bool reaper = cfg->getCanReleaseReaper();
      auto eligible = [reaper](Unit* u) { return u != nullptr && u->isEligibleTarget(reaper); };
      bool failed = false;
      if (skill->isBasicAttack()) {
        target = skill->pickAssignTarget();
        // Only units that are neither P nor partner swap an unusable assigned target for another;
        // for the rest the basic attack fails below.
        if (!unit->isP() && !unit->isPartner() && !eligible(target)) target = skill->pickReleaseTarget(true);
      } else {
        target = unit->getInstructionTarget(ins);
        if (!eligible(target)) {
          // A skill that needs its target selected fails when that target is unusable, instead of
          // being turned on someone else.
          if (skill->targetSelectionNeeded()) {
            failed = true;
          } else {
            target = skill->pickReleaseTarget(true);
          }
        }
      }
      if (failed || !eligible(target)) {
        skill->cancel(2, now, false, false, false, false, 0);
        unit->popInstructionBySkillId(skill->id());
        return Unit::State_Idle;
      }
      skill->setReleaseTargetById(target->getId());
      unit->faceTo(target);
    }

    if (skill->canApply(target)) {
      // On success the instruction is left in the queue, because the done handler or a cancel
      // removes it by skill id. A failed application pops it here, so it is not retried on every
      // tick.
      if (applySkill(unit, skill, now) == 1) return Unit::State_Skill;
      if (s && !s->isGameOver()) {
        s->error("UnitFsm::executeInstruction error applying skill unitId=%d, t=%d, skillId=%d", unit->getId(), now,
                 skill->id());
      }
      unit->popInstruction();
      return Unit::State_Idle;
    }
    if (!unit->withinRangeVision(target)) {
      if (s) {
        s->debug("UnitFsm::executeInstruction target not within RangeVision skill unitId=%d, t=%d, skillId=%d",
                 unit->getId(), now, skill->id());
      }
      unit->popInstruction();
      return Unit::State_Idle;
    }
    // Not castable yet, but the instruction is kept: in range the unit waits in Idle, out of range
    // it walks closer.
    return skill->withinRange(target, 100) ? Unit::State_Idle : Unit::State_Move;
  }
}

int UnitFsm::executeIdleInstruction(Unit* unit, int now) {
  const int next = executeInstruction(unit, now);
  if (next != 0 && next != Unit::State_Idle) deferAndTransition(unit, next);
  return next;
}

// Puts the basic attack at the front of the queue, unless the front instruction is itself a basic
// attack, already in progress or ready to apply. A front instruction that cannot run yet therefore
// does not stop the unit from attacking.
void UnitFsm::fillBasicAttack(Unit* unit, int now) {
  if (!unit) return;
  State* s = unit->ctx();
  Skill* basic = unit->basicAttackSkill();
  if (!basic) {
    if (s) s->error("not found basic attack skill");
    return;
  }
  const Instruction first = unit->getNextInstruction();
  if (first.namesSkill()) {
    Skill* current = unit->getInstructionSkill(first);
    if (current && (current->isBasicAttack() || current->inProgress() || current->applicable())) return;
  }
  if (!basic->isReady()) return;
  const int r = confirmSkill(unit, basic, nullptr, 0, now);
  // Only 2 counts as confirmed. A 0 passes silently, since confirmSkill has already warned about
  // it.
  if (r == 2) {
    Instruction ins;
    ins.skillId = basic->id();
    unit->prependInstruction(ins);
  } else if (r != 0) {
    if (s) s->error("cannot confirm basic attack %d", basic->id());
  }
}

// Reduces the skill machine's answer to three values: 2 for confirmed, 0 for any other answer, -1
// for a missing unit or skill.
int UnitFsm::confirmSkill(Unit* unit, Skill* skill, Unit* target, int point, int now, bool) {
  if (!unit || !skill) return -1;
  State* s = unit->ctx();
  if (s) s->debug("confirming: %d", skill->getState());
  const int r = NormalSkillFsm::Instance()->confirm(skill, target, point, now);
  if (s) s->debug("%d %s confirm result: %d", unit->getId(), skill->name().c_str(), r);
  if (r == 2) return 2;
  if (s) {
    if (r == 3) {
      s->warn("BUG: should not reach inCD");
    } else {
      s->warn("unknown confirm result %d", r);
    }
  }
  return 0;
}

int UnitFsm::applySkill(Unit* unit, Skill* skill, int now) {
  if (!unit || !skill) return -1;
  // Follow-party skills may arrive without a release target, so one is picked now; finding none
  // gives -1, which executeInstruction treats as a failure like anything but 1.
  if ((skill->isTargetKindFollowParty() || skill->isTargetKindFollowPartyPoint()) && !skill->releaseTargetIsSet()) {
    Unit* target = skill->pickReleaseTarget(true);
    if (!target) return -1;
    skill->setReleaseTargetById(target->getId());
  }
  return NormalSkillFsm::Instance()->apply(skill, now);
}

void UnitFsm::die(Unit* unit) { transition(unit, Unit::State_Dead); }

}  // namespace zelkbattle
