// A unit's turn in a step, its instruction queue, command makers, trigger
// group handle and threat table.
#include <algorithm>
#include <cstdlib>

#include "battle/battle_config.h"
#include "battle/battle_core.h"
#include "battle/logger.h"
#include "battle/saturating.h"
#include "battle/signal.h"
#include "battle/skill.h"
#include "battle/state.h"
#include "battle/trigger.h"
#include "battle/unit.h"
#include "battle/unit_fsm.h"

namespace zelkbattle {

namespace {

// Kinds left out of the user command record, even when the state machine accepted them.
bool recordedKind(CmdID id) {
  return id != Cmd_Invalid && id != Cmd_SyncTime && id != Cmd_Talk && id != Cmd_SetFlag;
}

}  // namespace

// One step of the unit: target upkeep, timers and threat first, then AI commands, then the
// commands held by `prev`, and last the state machine's tick. Since commands come before the tick,
// one accepted now can already take effect in this step.
void Unit::update(int now, int dt, State* prev) {
  State* s = ctx();
  if (!s) return;
  BattleCore* core = s->owner();

  if (nextBasicTargetId >= 1) {
    Unit* target = s->getUnitById(nextBasicTargetId);
    // A dead target is kept while it can be revived. Complete stealth loses it for everyone,
    // ordinary stealth or disguise only for foes, so allies go on following a hidden unit.
    const bool valid = target && (target->props()->curHp() > 0 || target->getProtoUnit()->canrevive()) &&
                       sat::distance(target->pos(), pos()) <= proto().rangevision() &&
                       !target->isInCompleteStealth() &&
                       (!(target->isInStealth() || target->isInDisguise()) || !isFoe(this, target));
    if (valid) {
      if (isIdleState() && isFoe(target, this)) faceTo(target);
    } else {
      disableBasicKeepAttack();
      setNextBasicTargetId(0);  // a taunt would keep the target; none exists yet
      resetBasicAttackSubSkillIndex();
    }
  }
  // The countdown runs only while no instruction is queued. With 100 left and a dt of 50, the
  // second idle step reaches 0 and restarts the basic attack sequence; after that the timer is no
  // longer positive and this block is skipped.
  if (instructions.empty() && basicFailoverTime > 0) {
    basicFailoverTime -= dt;
    if (basicFailoverTime <= 0) resetBasicAttackSubSkillIndex();
  }
  // The interval restarts from the step that ran it, not from the exact due time. With steps of
  // 300 from 0, reductions fall at 1200 and 2400, not at 1000 and 2000.
  if (now - lastThreatReduceTime >= 1000) {
    periodicReduceThreat();
    lastThreatReduceTime = now;
  }

  std::list<Command*> aiCommands;
  s->unitAi(this, core ? core->getUnitAI() : nullptr, now, aiCommands);
  for (Command* c : aiCommands) {
    if (!c) {
      s->error("Unit %d exec NULL AI Command", getId());
      continue;
    }
    UnitFsm::Instance()->handleCommand(this, now, c);
    s->debug("Unit %d exec AI Command %d", getId(), c->unitId);
    // The AI hands its commands over to this loop, so each must be released here, and only after
    // the last read of its fields.
    c->release();
  }

  if (prev) {
    const int id = getId();
    const StepList<Command>& due = prev->commands();
    // A cheap look first: a unit with no command due builds no list of copies.
    if (std::any_of(due.begin(), due.end(), [id](const Command& c) { return c.unitId == id; })) {
      StepVector<Command> mine;  // copies: handling may change a command
      for (const Command& c : due) {
        if (c.unitId == id) mine.push_back(c);
      }
      for (Command& c : mine) {
        const int result = UnitFsm::Instance()->handleCommand(this, now, &c);
        // Listeners hear of each command with its result, refused ones included; the record below
        // takes only those with result 1.
        if (core && core->getProcessedSignal()) {
          EvtProcessedCmdParam param(now, &c, result);
          core->getProcessedSignal()->dispatch(param);
        }
        if (core && result == 1 && recordedKind(c.cmdID)) {
          // A separate heap copy, because `mine` dies with this block. It is taken after handling,
          // so it carries changes made there, and both times are set to the step in which the
          // command really ran.
          Command* record = new Command(c);
          record->actualTime = now;
          record->localTime = now;
          core->getUserCommands().push_back(record);
        }
      }
    }
  }

  UnitFsm::Instance()->update(this, now, dt);
  props()->cdLeft = std::max(0, props()->cdLeft - dt);
  // Triggers see the unit after its state machine has run and its cooldown has been reduced for
  // this step.
  if (TriggerGroup* group = getTriggerGroup()) group->tryDoAction(s, TriggerEvent_Tick, nullptr);
  disguiseProtectRemain = std::max(0, disguiseProtectRemain - dt);
}

void Unit::periodicReduceThreat() {
  static const std::string kKey = "threat_reduction_percent";  // built once: it outgrows the short-string buffer
  const int p = BattleConfig::getInstance()->getKVPairsValue(kKey, 0);
  // The setting is in ten-thousandths: 5000 keeps half. The result is cut to a whole number, so a
  // threat of 3 goes to 1 and then to 0, where the entry stays. Without the setting, `keep` is 1.
  const float keep = 1.0f - static_cast<float>(p) / 10000.0f;
  for (auto& entry : threats) {
    if (entry.second >= 1) entry.second = static_cast<int64_t>(static_cast<float>(entry.second) * keep);
  }
}

// ---- instruction queue ----

Instruction Unit::getNextInstruction() const { return instructions.empty() ? Instruction() : instructions.front(); }

// An empty queue yields a default Instruction, not an error, so callers must test its contents
// before use.
Instruction Unit::getLastInstruction() const { return instructions.empty() ? Instruction() : instructions.back(); }

void Unit::queueInstruction(const Instruction& ins) {
  instructions.push_back(ins);
  if (State* s = ctx()) {
    s->trace("Unit::queueInstruction unit(%d) skillId(%d) targetId(%d)", getId(), ins.skillId, ins.targetId);
  }
}

// Puts work ahead of all that is queued: getNextInstruction() returns it next.
void Unit::prependInstruction(const Instruction& ins) {
  instructions.push_front(ins);
  if (State* s = ctx()) {
    s->trace("Unit::prependInstruction unit(%d) skillId(%d) targetId(%d)", getId(), ins.skillId, ins.targetId);
  }
}

void Unit::popInstruction() {
  if (instructions.empty()) {
    if (State* s = ctx()) s->warn("trying to pop from empty instructions");
    return;
  }
  instructions.pop_front();
}

// Removes only the match nearest the front. From skills 5, 7, 5, popping 5 leaves 7, 5; an unknown
// id changes nothing.
void Unit::popInstructionBySkillId(int skillId) {
  auto it = std::find_if(instructions.begin(), instructions.end(),
                         [skillId](const Instruction& i) { return i.skillId == skillId; });
  if (it != instructions.end()) instructions.erase(it);
}

Skill* Unit::getInstructionSkill(const Instruction& ins) const {
  // The two tables have different keys: item skills go by instance id, ordinary ones by skill id.
  // The flag must choose, since the same number may occur in both.
  if (ins.itemFlag != 0) return ins.itemInstanceId > 0 ? getItemSkill(ins.itemInstanceId) : nullptr;
  return ins.skillId > 0 ? getSkill(ins.skillId) : nullptr;
}

Unit* Unit::getInstructionTarget(const Instruction& ins) const {
  State* s = ctx();
  if (!s || !ins.namesSkill() || ins.targetId == 0) return nullptr;
  return s->getUnitById(ins.targetId);
}

// ---- command makers ----

namespace {

// Common part of the makers below. The command is a new object that the caller has to release, as
// update() and execSubscribe() do, and it is marked as an AI command even when no AI asked for it.
Command* makeCommand(int unitId, int time, CmdID id) {
  auto* c = new Command();
  c->unitId = unitId;
  c->seq = 0;
  c->localTime = time;
  c->actualTime = 0;
  c->isAiCommand = true;
  c->cmdID = id;
  return c;
}

}  // namespace

Command* Unit::makeSkillCommand(int time, int skillId, int targetId, int subSkillId) {
  Command* c = makeCommand(getId(), time, Cmd_Skill);
  c->skillId = skillId;
  c->subSkillId = subSkillId;
  c->targetType = TargetType_Id;
  c->targetValue = targetId;
  return c;
}

Command* Unit::makeCancelSkillCommand(int time, int skillId, int targetId) {
  Command* c = makeCommand(getId(), time, Cmd_CancelSkill);
  c->skillId = skillId;
  c->targetType = TargetType_Id;
  c->targetValue = targetId;
  return c;
}

Command* Unit::makeMoveStartCommand(int time, int direction) {
  Command* c = makeCommand(getId(), time, Cmd_MoveStart);
  // For a move the direction travels in targetValue, the field that holds a unit id in skill
  // commands.
  c->targetValue = direction;
  return c;
}

Command* Unit::makeMoveStopCommand(int time) {
  Command* c = makeCommand(getId(), time, Cmd_MoveStop);
  c->targetValue = 2;
  return c;
}

Command* Unit::makeReviveCommand(int time) {
  Command* c = makeCommand(getId(), time, Cmd_Revive);
  c->skillId = 0;
  c->targetType = TargetType_Id;
  c->targetValue = 0;
  return c;
}

Command* Unit::makeTalkCommand(int time, const std::string& text) {
  Command* c = makeCommand(getId(), time, Cmd_Talk);
  c->content = text;
  return c;
}

Command* Unit::makeChangeAttackCommand(int time, int skillId) {
  Command* c = makeCommand(getId(), time, Cmd_ChangeAttack);
  c->skillId = skillId;
  return c;
}

Command* Unit::makeSetSkillTargetCommand(int time, int targetId) {
  Command* c = makeCommand(getId(), time, Cmd_SetSkillTarget);
  c->targetValue = targetId;
  return c;
}

// ---- trigger group and threat ----

int Unit::createTriggerGroup() {
  auto* group = new TriggerGroup(TriggerType_Unit, getId(), 0, ctx(), false);
  // Only the uid is kept. getTriggerGroup() finds the group through the unit's current State each
  // time, so no pointer into another State can linger.
  triggerGroupUid = group->getUid();
  if (!ctx()) {
    TriggerGroup::release(group);  // nobody would own it
    triggerGroupUid = 0;
  }
  return triggerGroupUid;
}

TriggerGroup* Unit::getTriggerGroup() const {
  State* s = ctx();
  return s && triggerGroupUid != 0 ? s->getTriggerGroup(triggerGroupUid) : nullptr;
}

void Unit::releaseTriggerGroup() {
  if (TriggerGroup* group = getTriggerGroup()) {
    // The group is marked, not freed, because the State owns it. Clearing the uid makes later
    // lookups give null at once.
    group->setRemoved(true);
    triggerGroupUid = 0;
  }
}

int64_t Unit::getThreat(int unitId) const {
  auto it = threats.find(unitId);
  // Reading an unknown unit gives 0 and adds no entry.
  return it == threats.end() ? 0 : it->second;
}

void Unit::clearThreat(int unitId) {
  if (isP() || unitId == getId()) return;
  // Drops the entry altogether, whereas reductions leave one at 0.
  threats.erase(unitId);
}

// The opposite direction to clearThreat(): it concerns what other units hold against this one.
void Unit::clearThreatOnOthers() {
  if (State* s = ctx()) s->clearThreatOnOthers(getId());
}

}  // namespace zelkbattle
