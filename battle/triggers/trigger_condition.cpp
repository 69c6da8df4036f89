// The checks of the trigger conditions and their factories.
#include "battle/world/trigger_condition.h"

#include <algorithm>

#include "battle/config/config_skill.h"
#include "battle/support/logger.h"
#include "battle/world/buff.h"
#include "battle/world/state.h"
#include "battle/world/trigger_param.h"
#include "battle/world/unit.h"

namespace zelkbattle {
namespace {

// A null State gives null just as an unknown id does, so callers cover both cases with one null
// test.
Unit* unitIn(State* s, int id) { return s ? s->getUnitById(id) : nullptr; }

// Looks the buff up among the owner's own buffs. A missing State or unit ends in null, and callers
// test the result before reading the buff.
Buff* buffOf(State* s, int owner, int buffUid) {
  Unit* u = unitIn(s, owner);
  return u ? u->getBuff(buffUid) : nullptr;
}

// The after-attack result, with the condition's error when the event has
// none.
const DealDamageResult* resultOrLog(const EmitParam* p, const char* what) {
  const DealDamageResult* r = hitResultOf(p);
  if (!r) glog.error("%s::check afterAtkPar is null!", what);
  return r;
}

// dynamic_cast turns a null pointer into null, so callers see a missing event and an event of
// another class the same way.
template <class Param>
const Param* as(const EmitParam* p) {
  return dynamic_cast<const Param*>(p);
}

}  // namespace

// ---- skill of the hit ----

bool CondAttckSkillKind::check(State*, const EmitParam* p) {
  const DealDamageInfo* req = hitRequestOf(p);
  if (!req) return false;
  // The kind comes from masterSkillCfg when the request has one, so such a hit is matched by that
  // skill's kind and not by its own. skillCfg is the fallback, and with neither set the condition
  // fails.
  const SkillConfig* cfg = req->masterSkillCfg ? req->masterSkillCfg : req->skillCfg;
  return cfg && ids.count(cfg->kind) > 0;
}

bool CondAttckMasterSkillLimit::check(State*, const EmitParam* p) {
  const DealDamageInfo* req = hitRequestOf(p);
  return req && !req->isSubSkill;
}

bool CondAttckSkillGroup::check(State*, const EmitParam* p) {
  const SkillConfig* cfg = nullptr;
  // The cast-empty event brings its skill config itself, so it is tried before the hit request.
  // Unlike CondAttckSkillKind, the hit branch reads skillCfg and leaves masterSkillCfg aside.
  if (const auto* empty = as<TriggerSkillCastEmptyParam>(p)) {
    cfg = empty->skillCfg;
  } else if (const DealDamageInfo* req = hitRequestOf(p)) {
    cfg = req->skillCfg;
  }
  if (!cfg) return false;
  // One shared group is enough: a skill in groups 3 and 8 passes a filter of 8 and 12. A skill
  // without groups fails.
  for (int32_t g : cfg->group) {
    if (ids.count(g) > 0) return true;
  }
  return false;
}

// ---- unit view ----

bool CondIsOwnerEvent::check(State*, const EmitParam* p) {
  const TriggerUnitEmitterParam* view = unitViewOf(p);
  // An event without a unit view passes, because there is no unit to compare. generateTrigger adds
  // this condition whenever it has a unit and no bnpcId, so failing here would silence those
  // triggers on events that lack the view.
  return !view || view->unitId == owner;
}

bool CondBnpcId::check(State*, const EmitParam* p) {
  const TriggerUnitEmitterParam* view = unitViewOf(p);
  // Here a missing unit view fails and is logged, the opposite of CondIsOwnerEvent, since a wanted
  // npc id cannot be confirmed without one.
  if (!view) {
    glog.error("CondBnpcId::check triPar is null bnpcId(%d)", value);
    return false;
  }
  return view->npcId == value;
}

namespace {

// The unit of a resource event of class Param, in the State.
template <class Param>
Unit* resourceUnit(State* s, const EmitParam* p) {
  // Dereferences the State, so callers must test it first. Null means either an event of another
  // class or a unit id the State does not know; the callers log both with the same message.
  const auto* par = as<Param>(p);
  return par ? s->getUnitById(par->unitId) : nullptr;
}

}  // namespace

bool CondHPLessThan::check(State* s, const EmitParam* p) {
  // This test has to stay ahead of resourceUnit, which uses the State without checking it. The
  // five resource conditions below follow the same order.
  if (!s) return false;
  Unit* u = resourceUnit<TriggerUnitHpChangedParam>(s, p);
  if (!u) {
    glog.error("CondHPLessThan::check hpPar is null! hp percent(%d)", value);
    return false;
  }
  // The bound is in ten-thousandths of the maximum and is inclusive: with value 3000, a unit at
  // 300 of 1000 hit points has 3000 and passes, while one at 301 has 3010 and fails.
  return u->hpPercent10K() <= value;
}

bool CondHPGreaterThan::check(State* s, const EmitParam* p) {
  if (!s) return false;
  Unit* u = resourceUnit<TriggerUnitHpChangedParam>(s, p);
  if (!u) {
    glog.error("CondHPGreaterThan::check hpPar is null! hp percent(%d)", value);
    return false;
  }
  // Strictly greater, which makes it the exact counterpart of CondHPLessThan: at 3000 against a
  // value of 3000 that condition passes and this one fails.
  return u->hpPercent10K() > value;
}

bool CondMPLessThan::check(State* s, const EmitParam* p) {
  if (!s) return false;
  Unit* u = resourceUnit<TriggerUnitMpChangedParam>(s, p);
  if (!u) {
    glog.error("CondMPLessThan::check mpPar is null! mp percent(%d)", value);
    return false;
  }
  // Same scale and same inclusive bound as the hit point condition, but it answers to the mana
  // event, so a hit point event ends in the error branch.
  return u->mpPercent10K() <= value;
}

bool CondMPGreaterThan::check(State* s, const EmitParam* p) {
  if (!s) return false;
  Unit* u = resourceUnit<TriggerUnitMpChangedParam>(s, p);
  if (!u) {
    glog.error("CondMPGreaterThan::check mpPar is null! mp percent(%d)", value);
    return false;
  }
  return u->mpPercent10K() > value;
}

bool CondEnergyLessThan::check(State* s, const EmitParam* p) {
  if (!s) return false;
  Unit* u = resourceUnit<TriggerUnitEnergyChangedParam>(s, p);
  if (!u) {
    glog.error("CondEnergyLessThan::check mpPar is null! Energy (%d)", value);
    return false;
  }
  // Energy is compared in plain points, not as a share of the maximum: value 50 passes at 50
  // points whatever the unit's maximum is.
  return u->energy() <= value;
}

bool CondEnergyGreaterThan::check(State* s, const EmitParam* p) {
  if (!s) return false;
  Unit* u = resourceUnit<TriggerUnitEnergyChangedParam>(s, p);
  if (!u) {
    glog.error("CondEnergyGreaterThan::check mpPar is null! Energy (%d)", value);
    return false;
  }
  return u->energy() > value;
}

bool CondUnitBuffId::check(State* s, const EmitParam* p) {
  // Two event classes can satisfy this filter, one for a buff added to a unit and one for a buff
  // given to others. The State serves the trace alone, so the verdict is the same without it.
  if (const auto* added = as<TriggerUnitBuffAddedParam>(p)) {
    const bool r = ids.count(added->buffId) > 0;
    if (s) s->trace("CondUnitBuffId::check TriggerUnitBuffAddedParam triPar->mBuffId:%d result:%d", added->buffId, r);
    return r;
  }
  if (const auto* given = as<TriggerUnitAddBuffToOthersParam>(p)) {
    const bool r = ids.count(given->buffId) > 0;
    if (s) {
      s->trace("CondUnitBuffId::check TriggerUnitAddBuffToOthersParam triPar2->mBuffId:%d result:%d", given->buffId, r);
    }
    return r;
  }
  // Reached when the event is of neither class, which means the filter was configured on a trigger
  // for some other event.
  glog.error("CondUnitBuffId::check triPar is null");
  return false;
}

// Follows the same two event classes as CondUnitBuffId, but tests a single type for equality
// instead of looking in a set of ids.
bool CondUnitBuffType::check(State* s, const EmitParam* p) {
  if (const auto* added = as<TriggerUnitBuffAddedParam>(p)) {
    const bool r = added->buffType == value;
    if (s) {
      s->trace("CondUnitBuffType::check TriggerUnitBuffAddedParam triPar->mBuffType:%d result:%d", added->buffType, r);
    }
    return r;
  }
  if (const auto* given = as<TriggerUnitAddBuffToOthersParam>(p)) {
    const bool r = given->buffType == value;
    if (s) {
      s->trace("CondUnitBuffType::check TriggerUnitAddBuffToOthersParam triPar2->mBuffType:%d result:%d",
               given->buffType, r);
    }
    return r;
  }
  glog.error("CondUnitBuffType::check triPar is null");
  return false;
}

// ---- time and random ----

bool CondBuffInterval::check(State* s, const EmitParam*) {
  // The interval is the divisor of the modulo below, so zero has to be turned away before it gets
  // there.
  if (interval == 0) {
    glog.error("CondBuffInterval::check mInterval can not zero");
    return false;
  }
  if (!s) {
    glog.error("CondBuffInterval::check state is NULL");
    return false;
  }
  Unit* u = s->getUnitById(owner);
  if (!u) {
    glog.error("CondBuffInterval::check unit is NULL");
    return false;
  }
  Buff* b = u->getBuff(buffUid);
  if (!b) {
    glog.error("CondBuffInterval::check buff is NULL");
    return false;
  }
  // In 64 bits: a time and a creation time from anywhere in the int range.
  const int64_t d = static_cast<int64_t>(s->currentTime()) - b->createdTime();
  // Passes when the buff's age is an exact multiple of the interval; age 0 is excluded because it
  // would divide evenly too. For a buff created at 1000 with interval 500, times 1500 and 2000
  // pass and 1700 does not. A multiple that falls between two checks is not made up for later.
  return d != 0 && d % interval == 0;
}

// This check changes the buff: it adds the movement to the buff's counters. Run it once per
// movement event, since a second run would count the same distance again.
bool CondMoveSpace::check(State* s, const EmitParam* p) {
  // Zero would be the divisor further down, so it fails before any counter is touched.
  if (moveSpace == 0) return false;
  const auto* moved = as<TriggerUnitMoveSpaceChangedParam>(p);
  if (!moved) {
    glog.error("CondMoveSpace::check moveSpacePar is null! mMoveSpace(%d)", moveSpace);
    return false;
  }
  if (!s) {
    glog.error("CondMoveSpace::check state is NULL");
    return false;
  }
  Unit* u = s->getUnitById(owner);
  if (!u) {
    glog.error("CondMoveSpace::check unit is NULL");
    return false;
  }
  Buff* b = u->getBuff(buffUid);
  if (!b) {
    glog.error("CondMoveSpace::check buff is NULL");
    return false;
  }
  // A movement at the very time the buff was created is left out of both counters.
  if (s->currentTime() == b->createdTime()) return false;
  // Adds this movement to the distance carried over from earlier ones, in 64 bits so that two
  // large values cannot overflow. With a space of 100, 30 carried and 250 moved, the sum is 280:
  // two repeats run and 80 is carried on.
  const int64_t acc = static_cast<int64_t>(b->getMoveDetalDistance()) + moved->distance;
  b->addMoveTotalDistance(moved->distance);
  // The carry is stored before the pass test, so short movements add up: 70 and then 50 against a
  // space of 100 fail first, then pass once and leave 20. The remainder is smaller than moveSpace,
  // so it fits 32 bits.
  b->setMoveDetalDistance(static_cast<int32_t>(acc % moveSpace));
  if (acc < moveSpace) return false;
  // Each repeat runs the trigger's actions once more within this event. On
  // a line of the server's length a movement may cover two billion, and a
  // space of 1 would repeat that often: the repeats of one movement stop at
  // kMaxMoveSpaceRepeats, the distance past them is not carried.
  const int64_t repeats = acc / moveSpace;
  if (repeats > kMaxMoveSpaceRepeats) {
    s->error("CondMoveSpace::check %lld repeats of mMoveSpace(%d): %d run", static_cast<long long>(repeats),
             moveSpace, kMaxMoveSpaceRepeats);
  }
  // Set on a passing check alone, so the value belongs to the event that has just passed.
  repeat_ = static_cast<int32_t>(std::min<int64_t>(repeats, kMaxMoveSpaceRepeats));
  return true;
}

// The roll is taken from the State's own random source. Adding, dropping or moving a check can
// therefore change the results of later rolls in the same battle.
bool CondChance::check(State* s, const EmitParam* p) {
  if (!s) return false;
  // The event is used for nothing but its name in the trace, so a null one still gets its roll.
  if (p) {
    s->trace("CondChance::check roll10K paramName:%s", p->getName().c_str());
  } else {
    s->trace("CondChance::check roll10K par null");
  }
  return s->random().roll10K(value);
}

bool CondUnitEnterPhaseAfterInSeconds::check(State* s, const EmitParam*) {
  Unit* u = unitIn(s, owner);
  if (!u) return false;
  // An exact match, not a minimum: with the phase entered at 4000 and a delay of 1500, the check
  // passes at 5500 and fails at 5501. The delay is compared with the State's time as it stands,
  // without conversion.
  return static_cast<int64_t>(s->currentTime()) - u->getPhaseEnterTime() == delay;
}

bool CondUnitPhase::check(State* s, const EmitParam*) {
  Unit* u = unitIn(s, owner);
  return u && u->getPhase() == phase;
}

// The integer division makes this true for a whole second: second 5 passes from 5000 to 5999, so
// several checks within it can succeed.
bool CondGameTimeAtSecond::check(State* s, const EmitParam*) { return s && s->currentTime() / 1000 == second; }

bool CondInterval::check(State*, const EmitParam*) { return false; }

// ---- attack position ----

bool CondIsAttacker::check(State*, const EmitParam* p) {
  const DealDamageInfo* r = hitRequestOf(p);
  return r && r->caster.id == owner;
}

bool CondAttackedByAny::check(State*, const EmitParam* p) {
  const DealDamageInfo* r = hitRequestOf(p);
  // The attacker is not looked at, so a hit the owner deals to itself passes as well.
  return r && r->target.id == owner;
}

bool CondAttackedByPal::check(State*, const EmitParam* p) {
  const DealDamageInfo* r = hitRequestOf(p);
  // Being a pal takes the same team and a different unit; without the last test the owner's hits
  // on itself would count.
  return r && r->target.id == owner && r->target.teamId == r->caster.teamId && r->caster.id != r->target.id;
}

bool CondAttackedByFoe::check(State*, const EmitParam* p) {
  const DealDamageInfo* r = hitRequestOf(p);
  return r && r->target.id == owner && r->target.teamId != r->caster.teamId;
}

bool CondAttackFoe::check(State*, const EmitParam* p) {
  const DealDamageInfo* r = hitRequestOf(p);
  return r && r->caster.id == owner && r->target.teamId != r->caster.teamId;
}

bool CondAttackPalOrSelf::check(State*, const EmitParam* p) {
  const DealDamageInfo* r = hitRequestOf(p);
  // The caster is the owner, and hits on itself are wanted here, unlike in CondAttackedByPal.
  return r && r->caster.id == owner && (r->target.id == r->caster.id || r->target.teamId == r->caster.teamId);
}

bool CondAttackedByPalNoLimit::check(State* s, const EmitParam* p) {
  const DealDamageInfo* r = hitRequestOf(p);
  if (!r) return false;
  // The owner need not take part in this hit, so its team is read from the State and not from the
  // request. The hit's target is not tested.
  const UnitBaseProp self(unitIn(s, owner));
  return r->caster.teamId == self.teamId && r->caster.id != owner;
}

bool CondAttackedByFoeNoLimit::check(State* s, const EmitParam* p) {
  const DealDamageInfo* r = hitRequestOf(p);
  if (!r) return false;
  Unit* self = unitIn(s, owner);
  // Compares the caster's team with that of the owner's unit, whoever the target is. An owner that
  // is no longer in the State fails.
  return self && r->caster.teamId != self->teamId();
}

bool CondAttackedByFoePlayer::check(State*, const EmitParam* p) {
  const DealDamageInfo* r = hitRequestOf(p);
  return r && r->caster.isP;
}

bool CondAttackFoePlayer::check(State*, const EmitParam* p) {
  const DealDamageInfo* r = hitRequestOf(p);
  return r && r->caster.id == owner && r->target.isP;
}

bool CondAttackedByMonster::check(State* s, const EmitParam* p) {
  const DealDamageInfo* r = hitRequestOf(p);
  if (!s || !r || r->target.id != owner) return false;
  // Whether the attacker is a monster is asked of its unit, so an attacker the State no longer
  // knows fails the condition.
  Unit* attacker = s->getUnitById(r->caster.id);
  return attacker && attacker->isMonster();
}

bool CondAttackMonster::check(State* s, const EmitParam* p) {
  const DealDamageInfo* r = hitRequestOf(p);
  if (!s || !r || r->caster.id != owner) return false;
  Unit* victim = s->getUnitById(r->target.id);
  return victim && victim->isMonster();
}

bool CondAttackedByBuffCaster::check(State* s, const EmitParam* p) {
  const DealDamageInfo* r = hitRequestOf(p);
  if (!s || !r) return false;
  // The missing owner is sorted out here, silently, so that the error below stands for a missing
  // buff alone.
  if (r->target.id != owner || !s->getUnitById(owner)) return false;
  Buff* b = buffOf(s, owner, buffUid);
  if (!b) {
    glog.error("CondAttackedByBuffCaster::check buff is NULL");
    return false;
  }
  return r->caster.id == b->casterId();
}

// Passes for a teammate's hit on the owner unless that teammate cast the buff. Hits the owner
// deals to itself are turned away before the buff is looked up.
bool CondAttackedByPalNotBuffCaster::check(State* s, const EmitParam* p) {
  const DealDamageInfo* r = hitRequestOf(p);
  if (!s || !r) return false;
  if (r->target.id != owner || r->target.teamId != r->caster.teamId || r->caster.id == owner) return false;
  if (!s->getUnitById(owner)) return false;
  Buff* b = buffOf(s, owner, buffUid);
  if (!b) {
    glog.error("CondAttackedByPalNotBuffCaster::check buff is NULL");
    return false;
  }
  return r->caster.id != b->casterId();
}

bool CondAttackBuffCaster::check(State* s, const EmitParam* p) {
  const DealDamageInfo* r = hitRequestOf(p);
  if (!s || !r) return false;
  // Besides the owner, the target must still be in the State, although the comparison below needs
  // no more than its id.
  if (r->caster.id != owner || !s->getUnitById(owner) || !s->getUnitById(r->target.id)) return false;
  Buff* b = buffOf(s, owner, buffUid);
  if (!b) {
    glog.error("CondAttackBuffCaster::check buff is NULL");
    return false;
  }
  return r->target.id == b->casterId();
}

bool CondAttackedByBackside::check(State*, const EmitParam* p) {
  const DealDamageInfo* r = hitRequestOf(p);
  return r && r->isCasterBehindTarget();
}

bool CondAttackedByFrontside::check(State*, const EmitParam* p) {
  const DealDamageInfo* r = hitRequestOf(p);
  // The negation of CondAttackedByBackside for events that carry a hit request; without a request
  // both fail.
  return r && !r->isCasterBehindTarget();
}

// ---- attack result ----

bool CondSkillKill::check(State*, const EmitParam* p) {
  // The result conditions in this section share this pattern: resultOrLog reports an event without
  // a result, and the null test then makes the condition fail.
  const DealDamageResult* r = resultOrLog(p, "CondSkillKill");
  return r && r->isDead;
}

bool CondSkillCrit::check(State*, const EmitParam* p) {
  const DealDamageResult* r = resultOrLog(p, "CondSkillCrit");
  return r && r->isCritical;
}

bool CondSkillNotCrit::check(State*, const EmitParam* p) {
  const DealDamageResult* r = resultOrLog(p, "CondSkillNotCrit");
  return r && !r->isCritical;
}

bool CondSkillMiss::check(State*, const EmitParam* p) {
  const DealDamageResult* r = resultOrLog(p, "CondSkillMiss");
  return r && r->isMiss;
}

bool CondSkillHit::check(State*, const EmitParam* p) {
  const DealDamageResult* r = resultOrLog(p, "CondSkillHit");
  return r && !r->isMiss;
}

bool CondSkillBlocked::check(State*, const EmitParam* p) {
  const DealDamageResult* r = resultOrLog(p, "CondSkillBlocked");
  return r && r->isBlocked;
}

bool CondSkillShunDeath::check(State*, const EmitParam* p) {
  const DealDamageResult* r = resultOrLog(p, "CondSkillShunDeath");
  return r && r->isShunDeath;
}

bool CondSkillDoubleCrit::check(State* s, const EmitParam* p) {
  const DealDamageResult* r = resultOrLog(p, "CondSkillDoubleCrit");
  if (!r || !s) return false;
  // The request is dereferenced without a test, which relies on an event that has a result having
  // a request too.
  Unit* attacker = s->getUnitById(hitRequestOf(p)->caster.id);
  // This hit must be critical and the attacker's running count must have reached 2; a critical hit
  // with the count at 1 fails.
  return attacker && r->isCritical && attacker->getContinuousDamageCriticalCount() >= 2;
}

bool CondSkillDoubleSameTarget::check(State* s, const EmitParam* p) {
  // Unlike its neighbours this one reads the before-attack event, comparing the coming target with
  // the last one hit. An after-attack event ends in the error branch.
  const auto* before = as<TriggerBeforeAttackParam>(p);
  if (!before) {
    glog.error("CondSkillDoubleSameTarget::check afterAtkPar is null!");
    return false;
  }
  if (!s) return false;
  Unit* attacker = s->getUnitById(before->info.caster.id);
  if (!attacker || !attacker->props()) return false;
  const int last = attacker->props()->lastHitTargetId;
  // Zero stands for no earlier target, so it must not match a target whose id is zero.
  return last != 0 && last == before->info.target.id;
}

// ---- damage type ----

bool CondAttackedByDamage::check(State*, const EmitParam* p) {
  const DealDamageResult* r = resultOrLog(p, "CondAttackedByDamage");
  // Healing is carried as negative damage, see CondAttackedByHeal. A result of exactly 0 satisfies
  // neither of the two.
  return r && r->damage >= 1;
}

bool CondAttackedByHeal::check(State*, const EmitParam* p) {
  const DealDamageResult* r = resultOrLog(p, "CondAttackedByHeal");
  return r && r->damage < 0;
}

// ---- factories ----

TriggerCondition* createTriggerCondByAtkPosition(EAtkPositionCond code, Unit* unit, Buff* buff) {
  // The position conditions hold the owner's id, so without a unit there is nothing to build for
  // whichever code was asked.
  if (!unit) return nullptr;
  const int owner = unit->getId();
  // The 0 is a filler for a missing buff; the codes that use the uid test the buff first and
  // return null without one.
  const int uid = buff ? buff->getUid() : 0;
  // The codes come from the trigger configuration as plain numbers, so renumbering a case changes
  // the meaning of existing records. Switching on the int also lets an unlisted number reach the
  // default branch.
  switch (static_cast<int>(code)) {
    case 1: return new CondIsAttacker({owner});
    case 2: return new CondAttackedByPal({owner});
    case 3: return new CondAttackedByFoe({owner});
    case 4: return new CondAttackedByAny({owner});
    case 5:
      if (!buff) {
        glog.error("create AP_AttackedByBuffCaster cond fail, buff is NULL, cond=%d", 5);
        return nullptr;
      }
      return new CondAttackedByBuffCaster({owner, uid});
    case 6:
      if (!buff) {
        glog.error("create AP_AttackedByPalNotBuffCaster cond fail, buff is NULL, cond=%d", 6);
        return nullptr;
      }
      return new CondAttackedByPalNotBuffCaster({owner, uid});
    case 7: return new CondAttackedByBackside({owner});
    case 8: return new CondAttackPalOrSelf({owner});
    case 9: return new CondAttackFoe({owner});
    case 10: return new CondAttackedByMonster({owner});
    case 11: return new CondAttackMonster({owner});
    case 12:
      if (!buff) {
        glog.error("create AP_AttackBuffCaster cond fail, buff is NULL, cond=%d", 12);
        return nullptr;
      }
      return new CondAttackBuffCaster({owner, uid});
    case 13: return new CondAttackedByFrontside({owner});
    case 14: return new CondAttackedByPalNoLimit({owner});
    case 15: return new CondAttackedByFoeNoLimit({owner});
    case 16: return new CondAttackedByFoePlayer({owner});
    case 17: return new CondAttackFoePlayer({owner});
    default:
      glog.error("can not create trigger attack position condition AtkPosition=%d", static_cast<int>(code));
      return nullptr;
  }
}

// No owner is bound here, because the results are read from the event itself. Code 9 needs a
// before-attack event, while the other codes expect an after-attack result.
TriggerCondition* createTriggerCondByAtkResult(EAtkResultCond code, Unit*) {
  switch (static_cast<int>(code)) {
    case 1: return new CondSkillKill();
    case 2: return new CondSkillCrit();
    case 3: return new CondSkillMiss();
    case 4: return new CondSkillHit();
    case 5: return new CondSkillBlocked();
    case 6: return new CondSkillNotCrit();
    case 7: return new CondSkillDoubleCrit();
    case 8: return new CondSkillShunDeath();
    case 9: return new CondSkillDoubleSameTarget();
    default:
      glog.error("can not create trigger attack result condition atkResult=%d", static_cast<int>(code));
      return nullptr;
  }
}

TriggerCondition* createTriggerCondByDamageType(EDamangeTypeCond code, Unit*) {
  // Code 1 takes damage of 1 or more and code 2 takes negative damage; as in the other factories,
  // an unknown code is logged and gives null.
  switch (static_cast<int>(code)) {
    case 1: return new CondAttackedByDamage();
    case 2: return new CondAttackedByHeal();
    default:
      glog.error("can not create trigger damage type condition damageType=%d", static_cast<int>(code));
      return nullptr;
  }
}

}  // namespace zelkbattle
