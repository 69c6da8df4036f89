// A unit's turn in a step, its instruction queue, command makers, trigger
// group handle and threat table.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <iterator>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/framework/signal.h"
#include "battle/support/logger.h"
#include "battle/support/saturating.h"
#include "battle/world/battle_core.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/trigger.h"
#include "battle/world/trigger_param.h"
#include "battle/world/unit.h"
#include "battle/world/unit_fsm.h"

namespace zelkbattle {

namespace {

// Runs one step of a unit and keeps the data that step works on: its instruction queue, commands,
// trigger group, money and threat. A step first checks the basic attack target, then handles
// commands from the AI, then those stored in the previous state, and after that advances the state
// machine, cooldown, tick triggers and income. Stored commands that succeed are copied into the
// core's user command list, except for the few kinds excluded here. In the queue the oldest
// instruction stands at the front and the newest at the back, and the pruning and subscription
// rules depend on that order.
bool recordedKind(CmdID id) {
  return id != Cmd_Invalid && id != Cmd_SyncTime && id != Cmd_Talk && id != Cmd_SetFlag;
}

}  // namespace

// `prev` may be null, in which case no stored commands are handled. The core may be null as well:
// the AI then gets no driver, and signals and recording are skipped.
void Unit::update(int now, int dt, State* prev) {
  State* s = ctx();
  if (!s) return;
  BattleCore* core = s->owner();

  if (nextBasicTargetId >= 1) {
    Unit* target = s->getUnitById(nextBasicTargetId);
    // A target without health stays valid if it can revive. Complete stealth hides it from
    // everyone, ordinary stealth or disguise only from foes, so a disguised ally can still be
    // targeted.
    const bool valid = target && (target->props()->curHp() > 0 || target->getProtoUnit()->canrevive()) &&
                       withinRangeVision(target) && !target->isInCompleteStealth() &&
                       (!(target->isInStealth() || target->isInDisguise()) || !isFoe(this, target));
    if (valid) {
      if (isIdleState() && isFoe(target, this)) faceTo(target);
    } else {
      disableBasicKeepAttack();
      // While a living taunter holds the unit, the target id is kept even though the target is not
      // valid now.
      if (getTauntTargetId() == 0) setNextBasicTargetId(0);
      resetBasicAttackSubSkillIndex();
    }
  }
  // The countdown stands still while instructions are queued.
  if (instructions.empty()) updateBasicFailoverTime(dt);
  if (now - lastThreatReduceTime >= 1000) {
    periodicReduceThreat();
    // Set to the current time, not to the due time, so any overshoot is lost. With steps of 300
    // starting from 0, reductions come at 1200 and 2400.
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
    // Released last, because the debug line above still reads the command.
    c->release();
  }

  if (prev) {
    const int id = getId();
    const StepList<Command>& due = prev->commands();
    // Tested first so that a unit without commands builds no list of copies.
    if (std::any_of(due.begin(), due.end(), [id](const Command& c) { return c.unitId == id; })) {
      StepVector<Command> mine;  // copies: handling may change a command
      for (const Command& c : due) {
        if (c.unitId == id) mine.push_back(c);
      }
      for (Command& c : mine) {
        const int result = UnitFsm::Instance()->handleCommand(this, now, &c);
        // Every stored command is reported with its result, failed ones included, but only a
        // result of 1 is recorded. AI commands are neither reported nor recorded.
        if (core && core->getProcessedSignal()) {
          EvtProcessedCmdParam param(now, &c, result);
          core->getProcessedSignal()->dispatch(param);
        }
        if (core && result == 1 && recordedKind(c.cmdID)) {
          // A fresh copy is needed because `mine` ends with this block, while the core's list
          // keeps the pointer. Both times are set to the step in which the command really ran.
          Command* record = new Command(c);
          record->actualTime = now;
          record->localTime = now;
          core->getUserCommands().push_back(record);
        }
      }
    }
  }

  // Comes after all commands, so the state machine advances from the state they left behind.
  UnitFsm::Instance()->update(this, now, dt);
  progressCD(dt);
  if (TriggerGroup* group = getTriggerGroup()) group->tryDoAction(s, TriggerEvent_Tick, nullptr);
  updateMoney(now);
  disguiseProtectRemain = std::max(0, disguiseProtectRemain - dt);
}

// Once the time is used up, the sub-skill index is reset a single time. From 500 with dt 200 the
// value goes 300, 100, -100; the third call resets, and later calls return at once until
// resetBasicFailoverTime starts it again.
void Unit::updateBasicFailoverTime(int dt) {
  if (basicFailoverTime <= 0) return;  // spent: not counted further
  basicFailoverTime -= dt;
  if (basicFailoverTime <= 0) resetBasicAttackSubSkillIndex();
}

void Unit::progressCD(int dt) {
  if (Property* p = props()) p->cdLeft = std::max(0, p->cdLeft - dt);
}

void Unit::updateMoney(int now) {
  State* s = ctx();
  BattleCore* core = s ? s->owner() : nullptr;
  if (!core || !isP()) return;
  // 0 stands for not started: the first call only sets the start, and income follows 5000 later.
  if (moneyUpdateTime == 0) moneyUpdateTime = now;
  // Compared as unsigned numbers, as the server does.
  const uint32_t next = static_cast<uint32_t>(moneyUpdateTime) + 5000u;
  if (static_cast<uint32_t>(now) < next) return;
  // Moved by exactly one period from the schedule, so late calls cause no drift. From 100 with now
  // = 12000, this call pays once and stores 5100; the next call finds 10100 already due and pays
  // again. It is stored before the configuration is read, so a missing configuration uses up the
  // period.
  moneyUpdateTime = static_cast<int32_t>(next);  // one period per call: no catching up
  BattleConfig* cfg = BattleConfig::getInstance();
  if (core->isMeleeBattle()) {
    const MeleeConfig* melee = cfg->getMeleeConfig();
    if (!melee) return;
    int income = melee->numResPerTime;
    // Unsigned, so once `now` is past the game length this wraps to a huge number and the faster
    // income normally stops.
    const uint32_t remaining = static_cast<uint32_t>(core->getGameLength()) - static_cast<uint32_t>(now);
    if (remaining <= static_cast<uint32_t>(melee->resGetAccelerateTime)) {
      // The factor is in ten-thousandths: 15000 turns an income of 100 into 150.
      const float factor = static_cast<float>(static_cast<uint32_t>(melee->percentageFactorResPerTime)) / 10000.0f;
      income = sat::truncate(static_cast<double>(static_cast<float>(income) * factor));
    }
    money = sat::add(money, income);
  } else if (core->isZombieBattle()) {
    const ZombieConfig* zombie = cfg->getZombieConfig();
    if (!zombie) return;
    int income = 0;
    switch (core->getPlayerNum()) {
      case 1: income = zombie->numResPerTime; break;
      case 2: income = zombie->numResPerTime2; break;
      case 3: income = zombie->numResPerTime3; break;
      // Other player counts have no base income, but the share per resource NPC below still
      // applies.
      default: break;
    }
    const int own = getSummonResourceNpcCount();
    // Added one at a time so that each addition saturates, where a plain product could overflow. A
    // base of 50 and three NPCs at 10 give 80.
    for (int i = 0; i < own; ++i) income = sat::add(income, zombie->numResPerTimePerResNpc);
    money = sat::add(money, income);
  }
}

void Unit::updateItemSkill() {
  for (auto it = itemSkills.begin(); it != itemSkills.end();) {
    // An item skill is gone once its cooldown has started. erase returns the next position, so the
    // loop must not advance a second time; null entries are left in place.
    if (it->second != nullptr && it->second->inCD()) {
      Skill::release(it->second);
      it = itemSkills.erase(it);
    } else {
      ++it;
    }
  }
}

// Points into `shopItems` itself, so changes reach the stored item; do not keep the pointer across
// changes to the list.
ShopItem* Unit::getItem(int instanceId) {
  for (ShopItem& item : shopItems) {
    if (item.instanceId == instanceId) return &item;
  }
  return nullptr;
}

// Does not ask whether the basic attack accepts the unit; getNextBasicEligibleTarget does.
Unit* Unit::getNextBasicTarget() const {
  State* s = ctx();
  return s && nextBasicTargetId >= 1 ? s->getUnitById(nextBasicTargetId) : nullptr;
}

void Unit::emitEnterIdleEvent() {
  if (State* s = ctx()) s->emit(TriggerEnterIdleParam(s, getId()));
}

void Unit::emitExitIdleEvent() {
  if (State* s = ctx()) s->emit(TriggerExitIdleParam(s, getId()));
}

void Unit::periodicReduceThreat() {
  static const std::string kKey = "threat_reduction_percent";  // built once: it outgrows the short-string buffer
  const int p = BattleConfig::getInstance()->getKVPairsValue(kKey, 0);
  // p is in ten-thousandths: 2500 keeps 0.75 of the threat, so 1000 becomes 750.
  const float keep = 1.0f - static_cast<float>(p) / 10000.0f;
  for (auto& entry : threats) {
    // Entries at 0 or below are left as they are. A threat of 1 kept at 0.75 truncates to 0, yet
    // its entry stays in the table.
    if (entry.second < 1) continue;
    // A configured percent below 0 grows the threat: held at the int64 limit.
    const float v = static_cast<float>(entry.second) * keep;
    // Converting NaN or a float outside the int64 range to an integer is undefined, so these cases
    // are settled before the cast.
    if (std::isnan(v)) {
      entry.second = 0;
    } else if (v >= 9.2e18f) {
      entry.second = std::numeric_limits<int64_t>::max();
    } else if (v <= -9.2e18f) {
      entry.second = std::numeric_limits<int64_t>::min();
    } else {
      entry.second = static_cast<int64_t>(v);
    }
  }
}

// ---- instruction queue ----

Instruction Unit::getNextInstruction() const { return instructions.empty() ? Instruction() : instructions.front(); }

// An empty queue yields a default Instruction, not an error.
Instruction Unit::getLastInstruction() const { return instructions.empty() ? Instruction() : instructions.back(); }

void Unit::queueInstruction(const Instruction& ins) {
  instructions.push_back(ins);
  if (State* s = ctx()) {
    s->trace("Unit::queueInstruction unit(%d) skillId(%d) targetId(%d)", getId(), ins.skillId, ins.targetId);
  }
}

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

// Removes only the oldest match; further instructions for the same skill stay queued.
void Unit::popInstructionBySkillId(int skillId) {
  auto it = std::find_if(instructions.begin(), instructions.end(),
                         [skillId](const Instruction& i) { return i.skillId == skillId; });
  if (it != instructions.end()) instructions.erase(it);
}

void Unit::reorgInstructions(int now) {
  if (instructions.empty()) return;
  // Rebuilt from the newest instruction back; everything older than the
  // newest Applicable one goes, and its skill with it unless it is the same.
  static std::vector<Instruction> kept;
  // The buffer is static to reuse its memory, so leftovers from the previous call must go first.
  kept.clear();
  kept.push_back(instructions.back());
  for (auto it = std::next(instructions.rbegin()); it != instructions.rend(); ++it) {
    // Looks at the oldest instruction kept so far. Once that one is applicable nothing more is
    // kept, so it stays the reference for the rest of the walk. With skills 1, 2, 3 queued oldest
    // first and only 2 applicable, 3 and 2 are kept, while 1 is dropped and cancelled.
    Skill* front = getInstructionSkill(kept.back());
    if (front == nullptr || !front->applicable()) {
      kept.push_back(*it);
      continue;
    }
    Skill* older = getInstructionSkill(*it);
    if (older != nullptr && older->id() != front->id()) older->cancel(3, now, false, false, false, false, 0);
  }
  if (kept.size() == instructions.size()) return;  // nothing dropped: the queue stands as it is
  instructions.clear();
  // `kept` runs from newest to oldest, so it is read backwards to put the oldest at the front
  // again.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) instructions.push_back(*it);
}

bool Unit::checkSubscribe(Skill* skill) {
  if (skill == nullptr) return false;
  // An existing subscription gives way only when it is a basic attack and the new skill is not.
  // Without one, the newest queued skill must allow others to subscribe; an empty queue allows
  // none.
  if (isHasSubscribe()) {
    Skill* subscribed = getInstructionSkill(subscribe);
    return !skill->isBasicAttack() && skill->canBeSubscribed() && subscribed != nullptr &&
           subscribed->isBasicAttack();
  }
  if (instructions.empty()) return false;
  Skill* last = getInstructionSkill(instructions.back());
  return last != nullptr && last->canSubscribeOtherSkill() && skill->canBeSubscribed();
}

Skill* Unit::getInstructionSkill(const Instruction& ins) const {
  // Item instructions are found by item instance id and never fall back to skillId.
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

// The caller owns the command and must release it. It is marked as an AI command and its actual
// time stays 0 until something sets it.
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
  // The direction travels in targetValue, so read that field according to cmdID.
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
  // The unit keeps the uid and not the pointer; getTriggerGroup looks the group up each time, and
  // 0 means there is none.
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
    // The group is marked and not deleted here. Clearing the uid makes getTriggerGroup return null
    // from now on.
    group->setRemoved(true);
    triggerGroupUid = 0;
  }
}

// Uses find, so asking about an unknown unit gives 0 without adding an entry.
int64_t Unit::getThreat(int unitId) const {
  auto it = threats.find(unitId);
  return it == threats.end() ? 0 : it->second;
}

void Unit::clearThreat(int unitId) {
  // The same exclusions as in addThreat, which makes no entries in these cases either.
  if (isP() || unitId == getId()) return;
  threats.erase(unitId);
}

void Unit::clearThreatOnOthers() {
  if (State* s = ctx()) s->clearThreatOnOthers(getId());
}

}  // namespace zelkbattle
