// The victim's side of a hit: immunities, rolls, the formula and its
// adjustments, defence, the damage limit, shields, special targets, damage
// sharing, death shunning, statistics, death, skill breaking and the hurt
// state.
//
// Every draw happens in the order the server takes it (hit, block, critical,
// then whatever the formulas draw), and every rounding is the server's:
// integer division truncates, the projectile factor and the shared total
// round up in single precision.
#include <algorithm>
#include <cmath>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/config/config_buff.h"
#include "battle/config/config_projectile.h"
#include "battle/config/config_skill.h"
#include "battle/framework/emit_param.h"
#include "battle/support/saturating.h"
#include "battle/support/vocabulary.h"
#include "battle/world/battle_core.h"
#include "battle/world/buff.h"
#include "battle/world/deal_damage.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/trigger_param.h"
#include "battle/world/unit.h"
#include "battle/world/unit_fsm.h"

namespace zelkbattle {
namespace {

// The school selects the path through procScriptDamage. School_None skips the rolls, the formula
// and the HP change and leaves only breaking and hurt. The two healing schools skip the hit and
// block rolls and give a negative amount.
enum School { School_None = 1, School_Physical = 2, School_Magic = 3, School_True = 4, School_Heal = 5, School_TrueHeal = 6 };

bool isHealing(int school) { return school == School_Heal || school == School_TrueHeal; }

// A hit produced by a buff whose configuration ticks (an event with an
// interval): it neither sets the hurt time nor puts the victim in Hurt.
bool fromPeriodicBuff(const DealDamageInfo& info) {
  if (info.buffCfg == nullptr) return false;
  for (const EventConfig* e : info.buffCfg->getEvents()) {
    // One event with an interval of 1 or more is enough, even if the buff's other events do not
    // tick.
    if (e != nullptr && e->interval >= 1) return true;
  }
  return false;
}

// The unit credited for an attacker's hit: the attacker, or the first unit
// up its summoner chain that is not a summon. Null when the chain leads out
// of the State. The walk stops after as many links as the State has units,
// so a summoner loop in a bad description cannot hold it.
Unit* creditedUnit(State& s, Unit* attacker) {
  Unit* u = attacker;
  for (size_t links = s.getEntities().size() + 1; u != nullptr && u->isSummon() && links > 0; --links) {
    u = s.getUnitById(u->getFinalSummonerId());
  }
  // A unit that is still a summon here means that the link limit ran out inside a loop, so nobody
  // is credited.
  return u != nullptr && u->isSummon() ? nullptr : u;
}

int finalSummonerIdOf(State& s, int unitId) {
  Unit* u = s.getUnitById(unitId);
  return u != nullptr ? u->getFinalSummonerId() : 0;
}

void addImmuneEvent(State& s, const DealDamageInfo& info, int targetId, int tag) {
  s.addEphemeralEvent(new EvtOnImmuneParam(s.currentTime(), info.caster.id, targetId, tag));
}

// The share of a sharing group: ceil(extPar / 10000 × amount) in single
// precision, the answer held in the int range.
int sharedTotal(int extPar, int amount) {
  const float ratio = static_cast<float>(extPar) / 10000.0f;
  // With extPar 3000 and amount 1001 the product is about 300.3, so the group takes 301. The
  // multiplication has to stay in float, because a double product could land on the other side of
  // a whole number and round up differently.
  return sat::truncate(std::ceil(static_cast<double>(ratio * static_cast<float>(amount))));
}

// What the three sharing steps differ in.
struct ShareStep {
  int kind;             // Unit::ShareKind bit
  int buffTag;          // the buff that makes the unit share
  const char* logLine;  // the state's info line for each member
};

// Tag 1010 marks the unit that hands damage on, while the members that take it are found by tag
// 1011. The other two steps use the same tag for both roles.
constexpr ShareStep kShadowLink{Unit::ShareKind_ShadowLink, 1010,
                                "Unit::procShadowLinkSharedDamageBuff() realize %d damage from %d to %d"};
constexpr ShareStep kShared{Unit::ShareKind_Shared, 1007,
                            "Unit::procSharedDamageBuff() realize %d damage from %d to %d"};
constexpr ShareStep kNoCaster{Unit::ShareKind_NoCaster, 1020,
                              "Unit::procSharedDamageBuffNoCaster() realize %d damage from %d to %d"};

// A member's share first passes through its other sharing steps, in the
// fixed order, skipping every kind this hit is already passing on.
int passThroughOtherShares(Unit* member, const ShareStep& step, int now, int attackerId, int share,
                           DealDamageInfo& info, DealDamageResult& result, int active) {
  // Each level adds its own bit to the active kinds, and shareDamage returns at once for a kind
  // already set. Two units that share with each other therefore cannot recurse endlessly: three
  // kinds allow at most three levels.
  const int nested = active | step.kind;
  if (step.kind != Unit::ShareKind_ShadowLink) {
    share = member->procShadowLinkSharedDamageBuff(now, share, info, result, nested);
  }
  if (step.kind != Unit::ShareKind_Shared) {
    share = member->procSharedDamageBuff(now, attackerId, share, info, result, nested);
  }
  if (step.kind != Unit::ShareKind_NoCaster) {
    share = member->procSharedDamageBuffNoCaster(now, attackerId, share, info, result, nested);
  }
  return share;
}

// One sharing step of `self`: returns what is left for it.
int shareDamage(Unit* self, const ShareStep& step, int now, int attackerId, int amount, DealDamageInfo& info,
                DealDamageResult& result, int active) {
  State* s = self->ctx();
  // Zero and negative amounts are never shared, so healing stays entirely with its target.
  if (amount < 1 || s == nullptr || (active & step.kind) != 0) return amount;
  const bool shadow = step.kind == Unit::ShareKind_ShadowLink;
  // The shadow link counts only if the unit cast the buff on itself. For the other kinds, caster 0
  // accepts a buff from anyone.
  Buff* buff = self->getBuffByTag(step.buffTag, shadow ? self->getId() : 0);
  if (buff == nullptr) return amount;
  // The buff's values are read before the loop, because damaging or killing members can end the
  // buff while its numbers are still needed for the events.
  const int extPar = buff->getExtPar();
  const int buffUid = buff->getUid();
  const int buffId = buff->buffId();
  const int linkCasterId = buff->casterId();

  std::vector<Unit*> group;
  switch (step.kind) {
    // The shadow link looks for buffs cast by this unit, the shared kind starts from the caster of
    // the sharing buff, and the last kind looks without a caster.
    case Unit::ShareKind_ShadowLink: s->getUnitsWithBuffTag(group, self->getId(), 1011, self->getId()); break;
    case Unit::ShareKind_Shared: s->getUnitsWithBuffTag(group, linkCasterId, 1007, 0); break;
    default: s->getUnitsWithBuffTag(group, 0, 1020, 0); break;
  }
  // With no member to take a share, the unit keeps the full amount.
  if (group.empty()) return amount;

  const int total = sharedTotal(extPar, amount);
  // Integer division drops the remainder. Amount 1000 with extPar 5000 gives a total of 500, and
  // three members start from a share of 166 each, so 2 points reach nobody.
  int share = total / static_cast<int>(group.size());
  const int casterId = shadow ? linkCasterId : attackerId;
  for (Unit* member : group) {
    if (share >= 2) share = passThroughOtherShares(member, step, now, attackerId, share, info, result, active);
    share = member->procDamageShunDeath(now, share, result);
    s->info(step.logLine, share, info.caster.id, member->getId());
    // The share is subtracted from 0 because changeHp takes a signed change, where negative means
    // a loss. Saturation covers the one int that has no positive counterpart.
    member->changeHp(sat::sub(0, share), false);
    member->procAccDamageBrokenSkill(now, share, false);
    if (member->props()->curHp() <= 0) member->dealDead(s->currentTime(), info, s->getUnitById(casterId));
    const int casterSummonerId = shadow ? finalSummonerIdOf(*s, linkCasterId) : self->getFinalSummonerId();
    const bool hidden = member->isInStealth() || member->isInDisguise() || member->isInCompleteStealth();
    const HitParam hit(s->currentTime(), info.buffCaster.id, casterId, member->getId(), casterSummonerId,
                       member->getFinalSummonerId(), share, false, result.isCritical, false, result.isLimited, 0, 0,
                       0, hidden);
    s->addEphemeralEvent(new EvtOnHitParam(DamageSource_Buff, hit, "", 0, buffUid, false, false, buffId));
  }
  // The whole total is deducted, not the sum of what the members took. An extPar above 10000 would
  // push the rest below zero, so it stops at 0.
  return std::max(sat::sub(amount, total), 0);
}

}  // namespace

void sortShieldBuff(std::vector<Buff*>& shields) { std::sort(shields.begin(), shields.end(), cmpBuff); }

// Wraps procScriptDamage, which has already changed HP, statistics and death when it returns. What
// is added here is the displacement, the leech, the special target result and the event. noEffects
// suppresses those effects but not the HP change itself.
DealDamageResult Unit::realizeDamage(int now, DealDamageInfo& info, bool noEffects) {
  DealDamageResult result;
  // A victim that is already dead gets an untouched result, and no event is sent.
  if (props() == nullptr || props()->curHp() <= 0) return result;
  const int amount = procScriptDamage(now, info, result, noEffects);
  if (result.isMiss) {
    if (!noEffects) procEphemeralEvent(now, info, result);
    return result;
  }
  if (!noEffects) {
    knockDown(info, now);
    knockBack(info);
    drag(info);
  }
  result.damage = amount;
  result.isHit = true;
  State* s = ctx();
  Unit* attacker = s != nullptr ? s->getUnitById(info.caster.id) : nullptr;
  // The leech is based on what this unit finally took, after shields and sharing, and needs an
  // attacker that is still alive. With noEffects it is entered in the result but not paid out.
  if (amount > 0 && attacker != nullptr && attacker->props() != nullptr && attacker->props()->curHp() > 0) {
    result.leechHP = leechHPOf(amount, info.casterProp.read().leech());
    if (!noEffects && result.leechHP > 0) {
      s->info("Unit::realizedamage() Unit(%d) leech %d hp from Unit(%d)", attacker->getId(), result.leechHP,
              getId());
      attacker->changeHp(result.leechHP, true);
    }
  }
  // Only the reported result is rewritten here, since the HP change is done. A permitted skill
  // shows at most 1 and never a critical, and any other skill shows 0 with hit type 2.
  if (hpType() == 2) {
    if (info.skillCfg != nullptr && info.skillCfg->getCanAttackSpecialTarget()) {
      result.isCritical = false;
      result.damage = std::min(result.damage, 1);
    } else {
      result.hitType = 2;
      result.damage = 0;
    }
  }
  if (!noEffects) procEphemeralEvent(now, info, result);
  return result;
}

int Unit::procScriptDamage(int now, DealDamageInfo& info, DealDamageResult& result, bool noEffects) {
  State* s = ctx();
  if (s == nullptr || info.damageDef == nullptr || info.skillCfg == nullptr || props() == nullptr) return 0;
  SkillConfig* cfg = info.skillCfg;
  const int school = info.damageDef->school;

  // Immunities: the first that matches answers, and the hit does nothing.
  if (hasBuffTag(1016, 0)) {
    if (school != School_None) addImmuneEvent(*s, info, getId(), 1);
    return 0;
  }
  if (hasBuffTag(1021, 0) && !isHealing(school)) {
    if (school != School_None) addImmuneEvent(*s, info, getId(), 1);
    return 0;
  }
  // The physical and magic immunities report their own tag in the event, while the general ones
  // and the one against true damage report 1.
  if (school == School_Physical && hasBuffTag(1022, 0)) {
    addImmuneEvent(*s, info, getId(), 1022);
    return 0;
  }
  if (school == School_Magic && hasBuffTag(1023, 0)) {
    addImmuneEvent(*s, info, getId(), 1023);
    return 0;
  }
  if (school == School_True && hasBuffTag(1026, 0)) {
    addImmuneEvent(*s, info, getId(), 1);
    return 0;
  }

  int amount = 0;
  if (school != School_None) {
    if (!isHealing(school)) {
      if (!rollHit(info)) {
        result.isMiss = true;
        return 0;
      }
      if (rollBlock(info)) result.isBlocked = true;
    }
    // For a buff skill, the critical streak is counted for the unit that cast the buff, not for
    // the caster of the hit.
    const int creditedId = cfg->isBuffSkill() ? info.buffCaster.id : info.caster.id;
    Unit* credited = s->getUnitById(creditedId);
    // A hit that cannot be critical takes no random draw, because the roll is skipped by the short
    // circuit. It still resets the streak of the credited unit.
    if (info.canCritical && rollCritical(info)) {
      result.isCritical = true;
      if (credited != nullptr) credited->addContinuousDamageCriticalCount();
    } else if (credited != nullptr) {
      credited->resetContinuousDamageCriticalCount();
    }
    // A hit count of 0 or less is treated as 1, so the division below cannot divide by zero.
    const int divisor = info.damageDef->shareDamage ? std::max(info.hitCount, 1) : 1;

    // A bounced hit brings its final number and skips the formula, the adjustments and the minimum
    // damage. Defence, the limit, shields and sharing still apply to it.
    if (info.bounced) {
      amount = info.bounceDamage;
    } else {
      int v = runSkillScript(cfg, info.skillLv, const_cast<Property*>(&info.casterProp.read()), info.damage,
                             info.formulaPar, info.chantChargeTime, info.targetDistance);
      // The split comes before the increases and decreases, so 1000 over 3 targets enters them as
      // 333 for each.
      v /= divisor;
      v = increaseDamage(v, info, result.isCritical);
      v = decreaseDamage(v, info, result.isBlocked);
      if (info.kind == DamageSource_Projectile) {
        const float factor = static_cast<float>(info.damageFactor) / 10000.0f;
        // A factor of 8000 turns 101 into about 80.8, which rounds up to 81.
        v = sat::truncate(std::ceil(static_cast<double>(static_cast<float>(v) * factor)));
      }
      v = fiveElementsDamage(v, info);
      if (isHealing(school)) {
        // From here on healing is a negative amount. The steps guarded by amount > 0 then skip it,
        // and the final subtraction from 0 turns it back into a gain.
        amount = sat::sub(0, v);
      } else {
        amount = v;
        if (BattleCore* core = s->owner()) amount = std::max(amount, core->getDesc().env().mindamage());
        // Applied after the minimum, so tag 1018 can push a hit below mindamage. Critical hits
        // keep their full amount.
        if (hasBuffTag(1018, 0) && !result.isCritical) amount = 1;
      }
    }

    if (canDefenseDamage(school)) {
      result.hitType = 2;
      amount = 0;
    }
    if (amount > 0) {
      // The limit comes before the shields, so a shield pays only for the capped damage. A hit of
      // 900 with limit 500 and a shield of 300 leaves 200 for the HP.
      const int limited = damageLimit(amount);
      if (limited != amount) result.isLimited = true;
      if (limited > 0) {
        amount = costShield(limited);
        if (amount <= 0) result.hitType = 1;
      } else {
        amount = limited;
      }
    }
    bool special = false;
    // A special target takes exactly 1 or 0 from a hit, whatever was worked out above, and its
    // hurt time is not touched.
    if (hpType() == 2 && !info.damageDef->canIgnoreSpecialTarget) {
      amount = cfg->getCanAttackSpecialTarget() ? 1 : 0;
      special = true;
    }
    if (!special && amount > 0 && !fromPeriodicBuff(info)) setHurtTime(now);

    amount = procSharedDamage(now, info.caster.id, amount, info, result);
    // Sharing runs first, so death is judged by what is left for this unit. A hit that would kill
    // in full may be harmless once the group has taken its part.
    amount = procDamageShunDeath(now, amount, result);

    s->info("Unit::procScriptDamage() realize %d damage from %d to %d", amount, info.caster.id, getId());
    changeHp(sat::sub(0, amount), true);
    if (amount > 0 && isInDisguise() && !isInDisguiseProtect()) dispelBuffsWithTag(1027);

    Unit* attacker = s->getUnitById(info.caster.id);
    Unit* killer = attacker;
    if (attacker != nullptr) {
      Unit* credit = creditedUnit(*s, attacker);
      if (amount > 0) {
        // For real damage the credited unit replaces the summon as killer. If the summoner chain
        // leads nowhere, the killer is null.
        killer = credit;
        // Damage a unit does to itself is left out of the totals.
        if (credit != nullptr && attacker != this) {
          credit->getUnitStat()->addTotalDamage(amount);
          if (props()->curHp() > 0 && credit->isP() && isP()) {
            unitStat.addBeatenPlayer(credit->getId(), s->currentTime());
          }
        }
      } else if (amount < 0 && credit != nullptr) {
        // The amount is widened before the sign is turned, because the lowest int has no positive
        // counterpart in 32 bits.
        credit->getUnitStat()->addTotalHeal(-static_cast<int64_t>(amount));
      }
    }
    if (props()->curHp() <= 0) {
      result.isDead = true;
      dealDead(now, info, killer);
    }
  }

  // HP, statistics and death are settled by now. noEffects skips only the skill breaking and the
  // hurt state.
  if (noEffects) return amount;

  if (cfg->getCanBreakOther()) {
    Skill* broken = skillInProgressCanBreak();
    SkillConfig* brokenCfg = broken != nullptr ? broken->cfg() : nullptr;
    if (brokenCfg != nullptr && brokenCfg->getCanBeBroken()) {
      // A buff immune to 997 protects the running skill, and the event is sent only if
      // isImmuneEventBuffTag allows it.
      if (immuneTag(997)) {
        if (isImmuneEventBuffTag(997)) addImmuneEvent(*s, info, getId(), 997);
      } else {
        // The id is copied before the cancel because the steps after it still need it to clear the
        // queue and to fill the trigger.
        const int brokenId = brokenCfg->id;
        broken->cancel(4, now, brokenCfg->getWillBePunished(), true, true, false, 0);
        popInstructionBySkillId(brokenId);
        if (isSkillState()) UnitFsm::Instance()->transition(this, State_Idle);
        s->emit(TriggerSkillBeBrokenParam(s, getId(), brokenId));
        // The fall time and the punishing buff are only for units that fail isP().
        if (!isP()) {
          setFallTime(now);
          addPunishBrokenBuff();
        }
      }
    }
  }
  procAccDamageBrokenSkill(now, amount, cfg->getCanAttackSpecialTarget());
  // Hurt needs real damage from a hit that does not tick and a unit that survived it. Running
  // skills are cancelled before the state changes.
  if (amount > 0 && !fromPeriodicBuff(info) && props()->curHp() > 0 && canEnterHurtState()) {
    cancelInProgressSkills(12, now, false, 0);
    setEnterHurtTime(now);
    UnitFsm::Instance()->transition(this, State_Hurt);
  }
  return amount;
}

int Unit::procSharedDamage(int now, int attackerId, int amount, DealDamageInfo& info, DealDamageResult& result,
                           int activeShares) {
  // Each step works on what the one before it left. If the shadow link takes half of 1000 and the
  // shared buff a fifth of the rest, 500 and then 400 remain.
  amount = procShadowLinkSharedDamageBuff(now, amount, info, result, activeShares);
  amount = procSharedDamageBuff(now, attackerId, amount, info, result, activeShares);
  return procSharedDamageBuffNoCaster(now, attackerId, amount, info, result, activeShares);
}

int Unit::procShadowLinkSharedDamageBuff(int now, int amount, DealDamageInfo& info, DealDamageResult& result,
                                         int activeShares) {
  return shareDamage(this, kShadowLink, now, info.caster.id, amount, info, result, activeShares);
}

int Unit::procSharedDamageBuff(int now, int attackerId, int amount, DealDamageInfo& info, DealDamageResult& result,
                               int activeShares) {
  return shareDamage(this, kShared, now, attackerId, amount, info, result, activeShares);
}

int Unit::procSharedDamageBuffNoCaster(int now, int attackerId, int amount, DealDamageInfo& info,
                                       DealDamageResult& result, int activeShares) {
  return shareDamage(this, kNoCaster, now, attackerId, amount, info, result, activeShares);
}

std::vector<Buff*> Unit::getShieldBuffs() {
  std::vector<Buff*> out;
  for (Buff* b : getActiveBuffs()) {
    if (b != nullptr && !b->deceased() && b->hasTag(35)) out.push_back(b);
  }
  // Sorting fixes which shield pays first: the highest priority, then the oldest.
  sortShieldBuff(out);
  return out;
}

int Unit::costShield(int amount) {
  State* s = ctx();
  for (Buff* b : getShieldBuffs()) {
    const int value = b->hasModProp() ? b->getModProp().shield() : 0;
    // A shield buff without a positive value absorbs nothing. It is broken and the next one is
    // tried with the same amount.
    if (value <= 0) {
      if (s != nullptr) s->info("unit(%d) buff(%d) shield(%d) < 0 !!!!", getId(), b->buffId(), value);
      b->breakShield();
      continue;
    }
    // A shield that covers the hit keeps the difference and ends the search. With shields of 200
    // and 400 against 500, the first is emptied and broken, the second keeps 100, and 0 is
    // returned.
    if (value >= amount) {
      b->mutableModProp().set_shield(value - amount);
      return 0;
    }
    amount -= value;
    // The value is set to 0 before the break, so whatever breakShield sets off no longer finds the
    // spent shield.
    b->mutableModProp().set_shield(0);
    b->breakShield();
  }
  return amount;
}

}  // namespace zelkbattle
