// Building triggers from event records: one trigger per record, its
// conditions in the fixed order below, then its one or two actions.
#include "battle/config/battle_config.h"
#include "battle/config/config_buff.h"
#include "battle/support/logger.h"
#include "battle/world/buff.h"
#include "battle/world/trigger.h"
#include "battle/world/trigger_action.h"
#include "battle/world/trigger_condition.h"
#include "battle/world/unit.h"

namespace zelkbattle {
namespace {

TriggerIdSet keysOf(const std::map<int32_t, bool>& m) {
  TriggerIdSet out;
  // The keys alone count: {5: true, 7: false} becomes the set {5, 7}.
  for (const auto& entry : m) out.insert(entry.first);
  return out;
}

// The traces of a buff-id or buff-type filter (they read the unit).
void traceBuffFilter(Unit* unit, Buff* buff, const EventConfig& cfg, const char* which) {
  // The trace needs a State, which is reached through the unit. Without one the trace is dropped,
  // while the caller still adds the filter.
  if (!unit) return;
  State* s = unit->ctx();
  if (!s) return;
  s->trace("generateTrigger %s unit(%d) isP(%d) evtCfg id(%d) evtCfg->buffId(%s) buff is %s", which, unit->getId(),
           unit->isP() ? 1 : 0, cfg.eventId, cfg.buffIdText.c_str(), buff ? "not null" : "null");
}

}  // namespace

// Combines two records: cfg holds the filter values and action parameters, and the trigger config
// found by its eventId holds the event, the condition codes and the action codes. The caller
// receives the new trigger and has to pass it on or release it.
Trigger* generateTrigger(EventConfig* cfg, Unit* unit, Buff* buff) {
  if (!cfg) return nullptr;
  TriggerConfig* tcfg = BattleConfig::getInstance()->getTriggerConfig(cfg->eventId);
  if (!tcfg) {
    glog.error("can not found trigger config configId(%d)", cfg->eventId);
    return nullptr;
  }
  // An event number no emitter sends is built like any other: its trigger
  // just never fires.
  auto* t = new Trigger(static_cast<ETriggerEvent>(tcfg->event), tcfg, cfg);
  // Zero stands for a missing unit or buff. The conditions that take these ids are guarded below,
  // so the filler does not reach them.
  const int unitId = unit ? unit->getId() : 0;
  const int buffUid = buff ? buff->getUid() : 0;
  // An empty list means no filter at all; adding the condition with an empty set would make it
  // fail for every skill.
  if (!cfg->skillKinds.empty()) t->addCondition(new CondAttckSkillKind({TriggerIdSet(cfg->skillKinds.begin(), cfg->skillKinds.end())}));
  if (cfg->isMasterSkill) t->addCondition(new CondAttckMasterSkillLimit());
  if (!cfg->skillGroups.empty()) t->addCondition(new CondAttckSkillGroup({keysOf(cfg->skillGroups)}));
  // A wanted npc id replaces the owner test, so the trigger can react to another unit's events.
  // With neither an npc id nor a unit, no such condition is added.
  if (cfg->bnpcId >= 1) {
    t->addCondition(new CondBnpcId({cfg->bnpcId}));
  } else if (unit) {
    t->addCondition(new CondIsOwnerEvent({unitId}));
  }
  if (!cfg->buffIds.empty()) {
    traceBuffFilter(unit, buff, *cfg, "CondUnitBuffId");
    t->addCondition(new CondUnitBuffId({keysOf(cfg->buffIds)}));
  }
  if (cfg->buffType != 0) {
    traceBuffFilter(unit, buff, *cfg, "CondUnitBuffType");
    t->addCondition(new CondUnitBuffType({cfg->buffType}));
  }
  // For these thresholds a value below 1 means unset, so a record cannot ask for a bound of 0.
  if (cfg->hpLessThan >= 1) t->addCondition(new CondHPLessThan({cfg->hpLessThan}));
  if (cfg->hpGreaterThan >= 1) t->addCondition(new CondHPGreaterThan({cfg->hpGreaterThan}));
  if (cfg->mpLessThan >= 1) t->addCondition(new CondMPLessThan({cfg->mpLessThan}));
  if (cfg->mpGreaterThan >= 1) t->addCondition(new CondMPGreaterThan({cfg->mpGreaterThan}));
  if (cfg->energyLessThan >= 1) t->addCondition(new CondEnergyLessThan({cfg->energyLessThan}));
  if (cfg->energyGreaterThan >= 1) t->addCondition(new CondEnergyGreaterThan({cfg->energyGreaterThan}));
  // The interval is measured from the buff's creation, and the buff is found through its unit, so
  // both must be present; otherwise the setting is passed over.
  if (cfg->interval >= 1 && unit && buff) t->addCondition(new CondBuffInterval({unitId, buffUid, cfg->interval}));
  if (cfg->moveSpace >= 1 && unit && buff) t->addCondition(new CondMoveSpace(unitId, buffUid, cfg->moveSpace));
  // Checking this condition draws a random number, so its place among the others should be kept.
  if (cfg->chance >= 1) t->addCondition(new CondChance({cfg->chance}));
  // The phase belongs to the unit, so no buff is needed here.
  if (cfg->delay >= 1 && unit) t->addCondition(new CondUnitEnterPhaseAfterInSeconds({unitId, cfg->delay}));
  // A factory's null (unknown code, no unit or buff) was logged there;
  // addCondition then refuses it and the trigger goes on without it.
  if (tcfg->atkPosition != 0) {
    t->addCondition(createTriggerCondByAtkPosition(static_cast<EAtkPositionCond>(tcfg->atkPosition), unit, buff));
  }
  if (tcfg->atkResult != 0) {
    t->addCondition(createTriggerCondByAtkResult(static_cast<EAtkResultCond>(tcfg->atkResult), unit));
  }
  if (tcfg->damageType != 0) {
    t->addCondition(createTriggerCondByDamageType(static_cast<EDamangeTypeCond>(tcfg->damageType), unit));
  }
  if (tcfg->action1 != 0) {
    t->addAction(createTriggerAction(static_cast<ETriggerAction>(tcfg->action1), cfg->eventAPar, unit, buff));
  }
  // The second action stands on its own: it may be set without the first, and it reads eventAPar2
  // instead of eventAPar.
  if (tcfg->action2 != 0) {
    t->addAction(createTriggerAction(static_cast<ETriggerAction>(tcfg->action2), cfg->eventAPar2, unit, buff));
  }
  return t;
}

// The result keeps the order of the records but can be shorter, so its indexes need not match
// those of cfgs. Null records are skipped without a log line.
std::vector<Trigger*> generateTriggers(const std::vector<EventConfig*>& cfgs, Unit* unit, Buff* buff) {
  std::vector<Trigger*> out;
  for (EventConfig* cfg : cfgs) {
    if (!cfg) continue;
    if (Trigger* t = generateTrigger(cfg, unit, buff)) {
      out.push_back(t);
    } else {
      glog.error("can not generate TriggerAlone eventId=%d", cfg->eventId);
    }
  }
  return out;
}

// Takes the triggers off the caller's hands: they go to the group or, without a group, are
// released here. The caller should not release them afterwards.
void attachTriggers(TriggerGroup* group, const std::vector<Trigger*>& triggers) {
  if (!group) {
    // Nobody takes them over.
    for (Trigger* t : triggers) t->release();
    return;
  }
  for (Trigger* t : triggers) group->addTrigger(t);
}

}  // namespace zelkbattle
