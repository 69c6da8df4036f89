// The trigger actions that compute something of their own; the table of
// battle/world/trigger_action.h calls them after its common frame found the unit
// (and the buff).
#include <map>

#include "battle/config/config_buff.h"
#include "battle/config/config_json.h"
#include "battle/script/script.h"
#include "battle/support/logger.h"
#include "battle/support/saturating.h"
#include "battle/world/buff.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/trigger_action.h"
#include "battle/world/trigger_param.h"
#include "battle/world/unit.h"
#include "battle/world/unit_fsm.h"

namespace zelkbattle {

// The product is taken in 64 bits because it can exceed 32: 2000000000 with share 5000 gives
// 10000000000000 before the division and 1000000000 after it. Division drops the fraction, so 3
// with share 3333 gives 0.
int32_t shareOf10K(int32_t amount, int32_t share) {
  return sat::clamp(static_cast<int64_t>(amount) * share / 10000);
}

// Gives 0 for a null parameter as well as for another event type, since dynamic_cast of null
// yields null.
int buffAddedUidOf(const EmitParam* param) {
  const auto* added = dynamic_cast<const TriggerUnitBuffAddedParam*>(param);
  return added ? added->buffUid : 0;
}

// Collects caster, target and damage from whatever the event carries and hands them to the buff's
// skill action. Values the event does not supply stay 0.
void execBuffApplySkill(State* s, Unit* u, Buff* b, const std::string& text, const EmitParam* param) {
  if (param) {
    s->trace("ActionBuffApplySkill::exec parName:%s buffUid:%d buffId:%d mUnitId:%d", param->getName().c_str(),
             b->getUid(), b->buffId(), u->getId());
  } else {
    s->trace("ActionBuffApplySkill::exec par null buffUid:%d buffId:%d mUnitId:%d", b->getUid(), b->buffId(),
             u->getId());
  }
  const int level = b->casterSkillLv();
  int casterId = 0;
  int targetId = 0;
  int damage = 0;
  if (param) {
    if (const DealDamageInfo* req = hitRequestOf(param)) {
      casterId = req->caster.id;
      targetId = req->target.id;
    }
    if (const DealDamageResult* result = hitResultOf(param)) damage = result->damage;
    // For a buff given to others, unitId is the giver and bearerId the receiver; they replace ids
    // taken from a hit.
    if (const auto* given = dynamic_cast<const TriggerUnitAddBuffToOthersParam*>(param)) {
      casterId = given->unitId;
      targetId = given->bearerId;
      // One buff arriving is one event however many of the giver's groups
      // hear it: the State keeps the last one that reached here.
      const AddBuffToOthersRecord seen{given->time, given->unitId, given->bearerId, given->buffId};
      // If two groups hear the buff 77 given by unit 1 to unit 2 at time 500, the first stores the
      // record and runs, and the second finds it equal and stops. The record must be stored before
      // the action is applied, so that an event raised from there meets it.
      if (s->lastAddBuffToOthers == seen) return;
      s->lastAddBuffToOthers = seen;
    }
  }
  // A zero level is reported but does not stop the action.
  if (level == 0) s->error("ActionBuffApplySkill::exec skill level is zero");
  b->applySkillAction(text, casterId, targetId, level, damage);
}

void execBuffRemoveSelf(State* s, Unit* u, Buff* b) {
  // A second removal ends here, before the properties are refreshed again.
  if (b->deceased()) {
    s->error("ActionBuffRemoveSelf buff is already deceased buffId=%d", b->buffId());
    return;
  }
  // The flag is set first so that the refresh runs with the buff already marked.
  b->setDeceased(true);
  u->refreshProperties(false);
  s->info("ActionBuffRemoveSelf buffId=%d", b->buffId());
}

void execSwapHPPercent(State* s, Unit* u, int casterId) {
  Unit* caster = s->getUnitById(casterId);
  if (!caster) {
    s->error("ActionSwapHPPercent not found caster");
    return;
  }
  // The unit's share is saved before it is overwritten. With the unit at 8000 and the caster at
  // 3000, the unit goes to 3000 and the caster to 8000.
  const int a = u->hpPercent10K();
  u->changeHPPercent10K(caster->hpPercent10K());
  caster->changeHPPercent10K(a);
  s->info("ActionSwapHPPercent");
}

namespace {

// The ephemeral hit record of a heal by a buff action.
void queueHealHit(State* s, Buff* b, Unit* caster, Unit* target, int casterSummonerId, int heal) {
  // A heal is recorded as negative damage: healing 250 is passed as -250. The caster may be null,
  // in which case the id kept by the buff stands in; the target must exist.
  HitParam hit(s->currentTime(), 0, caster ? caster->getId() : b->casterId(), target->getId(), casterSummonerId,
               target->getFinalSummonerId(), -heal, false, false, false, false, 0, 0, 0,
               target->isInStealth() || target->isInDisguise() || target->isInCompleteStealth());
  s->addEphemeralEvent(new EvtOnHitParam(DamageSource_Buff, hit, "", 0, b->getUid(), false, false, b->buffId()));
}

}  // namespace

void execAddHpBuffCaster(State* s, Buff* b, const EmitParam* param) {
  Unit* caster = s->getUnitById(b->casterId());
  const DealDamageResult* result =
      param && param->getName() == EVT_AFTER_ATTACK ? hitResultOf(param) : nullptr;
  // Heals the caster just for an after-attack event that carries a hit result, and if the caster
  // still exists and has the tag.
  if (caster && caster->hasBuffTag(1010, 0) && result) {
    const int heal = shareOf10K(b->extPar(), result->damage);
    // Rounding down can leave nothing: with extPar 2500, damage 801 heals 200, but damage 3 gives
    // 0, and then neither a heal nor a record is made.
    if (heal >= 1) {
      caster->changeHp(heal, true);
      queueHealHit(s, b, caster, caster, caster->getFinalSummonerId(), heal);
    }
  }
  s->info("ActionAddHpBuffCaster");
}

void execShieldChangeHp(State* s, Unit* u, Buff* b) {
  // hasModProp is tested before the properties are read; a buff lacking them or the tag counts as
  // having no shield.
  const int v = b->hasTag(35) && b->hasModProp() ? b->getModProp().shield() : 0;
  if (v >= 1) {
    u->changeHp(v, true);
    Unit* caster = s->getUnitById(b->casterId());
    queueHealHit(s, b, caster, u, caster ? caster->getFinalSummonerId() : 0, v);
    // The shield has been turned into hit points, so it is cleared; otherwise the next run would
    // pay it out again.
    b->mutableModProp().set_shield(0);
  }
  s->info("ActionShieldChangeHp");
}

// The bearer is known just for the event of a buff given to others. For other events, or if the
// bearer is not found, target is passed on as null.
void execModBuffLifeRemain(State* s, Buff* b, const std::string& text, const EmitParam* param) {
  Unit* target = nullptr;
  if (const auto* given = dynamic_cast<const TriggerUnitAddBuffToOthersParam*>(param)) {
    target = s->getUnitById(given->bearerId);
  }
  b->modLifeRemainAction(text, target, true);
}

void execSwapPos(State* s, Unit* u, int casterId) {
  Unit* caster = s->getUnitById(casterId);
  if (!caster) {
    s->error("ActionSwapPos not found caster");
    return;
  }
  // Both positions are read before either unit moves. From 300 and 800 the units end at 800 and
  // 300; reading the unit's position after its setPos would leave both at 800.
  const int unitPos = u->pos();
  const int casterPos = caster->pos();
  // The unit's skills are cancelled and it goes to Idle before it moves. The caster is moved
  // without either step.
  u->cancelInProgressSkills(15, s->currentTime(), false, 0);
  UnitFsm::Instance()->transition(u, Unit::State_Idle);
  u->setPos(casterPos);
  u->moveMissTargetCheck();
  caster->setPos(unitPos);
  caster->moveMissTargetCheck();
  s->info("ActionSwapPos");
}

// Parses key and number pairs: "a|100;b|200;a|300" gives a=300 and b=200, as a later pair replaces
// an earlier one with the same key. A token that does not split into exactly two parts is skipped.
std::map<std::string, int> parseSkillCDPairs(const std::string& text) {
  std::map<std::string, int> byKey;
  for (const std::string& token : splitString(text, ";")) {
    const std::vector<std::string> parts = splitString(token, "|");
    if (parts.size() != 2) continue;
    byKey[parts[0]] = textToInt(parts[1]);
  }
  return byKey;
}

void execSetSkillCDByID(Unit* u, const std::string& text) {
  // The map yields pairs in key order, not in the order of the text. The script turns each key
  // into a skill id using the unit's current properties.
  for (const auto& [key, ms] : parseSkillCDPairs(text)) {
    const int skillId = Script::DoGetSkillInCD(key, u->props());
    u->setSkillCDById(skillId, ms);
  }
}

void execMissTarget(State* s, Unit* u) {
  // Cancelling and the move to Idle are for a living unit; a unit at 0 hit points stays in its
  // state but still loses its basic attack target below.
  if (u->props()->curHp() > 0) {
    u->cancelInProgressSkills(17, s->currentTime(), false, 0);
    UnitFsm::Instance()->transition(u, Unit::State_Idle);
  }
  u->disableBasicKeepAttack();
  u->setNextBasicTargetId(0);
  u->resetBasicAttackSubSkillIndex();
}

// Without a basic attack skill nothing is changed, not even the other skills in progress.
void execSilenceBasicAttack(State* s, Unit* u, const std::string& text) {
  Skill* basic = u->getSkill(u->basicAttackId());
  if (!basic) return;
  const int ms = textToInt(text);
  const int now = s->currentTime();
  u->cancelInProgressSkills(22, now, true, 0);
  // The basic attack gets a cancel of its own after the general one, as this call also passes on
  // the duration from the text. Both use the same time.
  basic->cancel(22, now, true, false, true, false, ms);
  u->popInstructionBySkillId(u->basicAttackId());
  UnitFsm::Instance()->transition(u, Unit::State_Idle);
}

// Swaps the hit point share with that of the first resource whose maximum is not zero, tried as
// mana, rage, energy. Hit points at 4000 and mana at 9000 become 9000 and 4000. With none of the
// three, b still equals a and the unit is given its own share back.
void execSwapHpAndMpWithPercent(Unit* u) {
  const int a = u->hpPercent10K();
  int b = a;
  const Property* p = u->props();
  if (p->mpmax() != 0) {
    b = u->mpPercent10K();
    u->changeMpPercent10K(a);
  } else if (u->rageMax() != 0) {
    b = u->ragePercent10K();
    u->changeRagePercent10K(a);
  } else if (u->energyMax() != 0) {
    b = u->energyPercent10K();
    u->changeEnergyPercent10K(a);
  }
  u->changeHPPercent10K(b);
}

// Does nothing unless the event is a combo point cost. The script fills gains from the text and
// the points spent, and the four values are then applied as changes to the unit, not as new
// totals.
void execModByCpCost(Unit* u, const std::string& text, const EmitParam* param) {
  const auto* cost = dynamic_cast<const TriggerCostComboPointParam*>(param);
  if (!cost) return;
  Property gains;
  Script::CalculateCostCpPointAddValue(gains, text, cost->comboPoints);
  u->changeEnergy(gains.curEnergy());
  u->changeHp(gains.curHp(), false);
  u->changeMana(gains.curMp());
  u->changeRage(gains.curRage());
}

}  // namespace zelkbattle
