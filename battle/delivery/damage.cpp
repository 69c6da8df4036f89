/*
 * Takes a damage request to its victims: it finds the units a blow reaches, tests them against the
 * skill's target parties, deals the damage and attaches the buffs of the hit. processDamage is the
 * entry; it either parks the request in a Settlement or picks victims and sends them to procDamage
 * or, for a bounced blow, processBounceDamage. The DealDamageInfo is shared and changed on the
 * way: hitCount, the bounce fields and the caster and target records are written back into it.
 */
#include "battle/world/damage.h"

#include <algorithm>

#include "battle/config/battle_config.h"
#include "battle/config/config_json.h"
#include "battle/config/config_projectile.h"
#include "battle/config/config_skill.h"
#include "battle/framework/emit_param.h"
#include "battle/framework/property.h"
#include "battle/support/logger.h"
#include "battle/support/scratch_list.h"
#include "battle/support/vocabulary.h"
#include "battle/world/battle_buff.h"
#include "battle/world/buff.h"
#include "battle/world/damage_rules.h"
#include "battle/world/deal_damage.h"
#include "battle/world/obj_factory.h"
#include "battle/world/settlement.h"
#include "battle/world/state.h"
#include "battle/world/trigger_param.h"
#include "battle/world/unit.h"

namespace zelkbattle {
namespace {

const SkillConfig* skillConfigOf(const DealDamageInfo& info) {
  return info.skillCfg != nullptr ? BattleConfig::getInstance()->getSkillConfig(info.skillCfg->id) : nullptr;
}

// The current position of a unit of the blow, or the one its record stored.
int currentPos(State& s, const UnitBaseProp& who) { return who.getPos(&s); }

// An attack event carries a copy of the hit's request whose victim snapshot
// is taken fresh, as the victim stands now.
template <class Param, class... Extra>
void emitAttackEvent(State& s, const DealDamageInfo& info, Unit* victim, const Extra&... extra) {
  Param p(&s, info, extra...);
  p.info.target = UnitBaseProp(victim);
  s.emit(p);
}

// The skill's target parties with their numbers. The test runs for every
// candidate of every cast, so the list is kept per thread and refilled.
const std::vector<PartyEntry>& partiesOf(const SkillConfig& cfg) {
  // The returned reference is to this one list, so it holds until the next call on the same
  // thread; use it at once and don't store it.
  thread_local std::vector<PartyEntry> out;
  out.clear();
  for (const auto& [type, p] : cfg.targetParties) out.push_back(PartyEntry{type, stringToInt(p.param)});
  return out;
}

}  // namespace

void filterUnitsByArea(State& s, int x1, int x2, std::vector<Unit*>& out) {
  const int lo = std::min(x1, x2);
  const int hi = std::max(x1, x2);
  s.getUnits(out);
  out.erase(std::remove_if(out.begin(), out.end(),
                           [&](Unit* u) {
                             const int p = u->pos();
                             return p < lo || p > hi;
                           }),
            out.end());
}

// Stealth is left out of the test here, so an area blow can reach a hidden unit that a direct blow
// would refuse.
void filterUnitsByAreaAndCheck(State& s, int x1, int x2, DealDamageInfo& info, std::vector<Unit*>& out) {
  filterUnitsByArea(s, x1, x2, out);
  out.erase(std::remove_if(out.begin(), out.end(),
                           [&](Unit* u) { return !checkSkillTarget(s, u, info, false); }),
            out.end());
}

std::vector<Unit*> filterUnitsByArea(State& s, int x1, int x2) {
  std::vector<Unit*> out;
  filterUnitsByArea(s, x1, x2, out);
  return out;
}

std::vector<Unit*> filterUnitsByAreaAndCheck(State& s, int x1, int x2, DealDamageInfo& info) {
  std::vector<Unit*> out;
  filterUnitsByAreaAndCheck(s, x1, x2, info, out);
  return out;
}

// Gathers facts about both sides from the State and leaves the verdict to partyHolds. A target or
// attacker no longer in the State keeps the default facts, and the rules then run on the bare ids
// and teams.
bool isEligibleTarget(State& s, const SkillConfig* cfg, int targetId, int attackerId, int targetTeam,
                      int attackerTeam, int buffCasterId, int bounceBackId, int followAttackId) {
  if (cfg == nullptr) return false;
  // Fresh facts over a group list whose storage is kept for the next test.
  thread_local PartyFacts f;
  // The list is moved out before the reset because assigning a new PartyFacts would drop its
  // storage.
  std::vector<int> groups = std::move(f.targetGroups);
  groups.clear();
  f = PartyFacts{};
  f.targetGroups = std::move(groups);
  f.targetId = targetId;
  f.attackerId = attackerId;
  f.targetTeam = targetTeam;
  f.attackerTeam = attackerTeam;
  f.buffCasterId = buffCasterId;
  f.bounceBackId = bounceBackId;
  f.followAttackId = followAttackId;
  if (Entity* target = s.getEntityById(targetId)) {
    f.targetExists = true;
    f.targetIsBoss = target->isBoss();
    f.targetIsSummon = target->isSummon();
    f.targetIsMonster = target->isMonster();
    f.targetDead = target->props() == nullptr || target->props()->curHp() < 1;
    if (Unit* u = target != nullptr ? target->asUnit() : nullptr) {
      f.targetSummonerId = u->getSummonerId();
      const battle2::Unit* rec = u->getProtoUnit();
      f.targetGroups.assign(rec->groups().begin(), rec->groups().end());
    }
  }
  if (Unit* attacker = s.getUnitById(attackerId)) {
    f.attackerExists = true;
    f.attackerSummonerId = attacker->getSummonerId();
  }
  return partyHolds(partiesOf(*cfg), f);
}

// Runs the tests in turn: stealth, fake unit, the unit's own eligibility and last the target
// parties; the first to fail refuses the unit. A missing victim or skill is logged and refused.
bool checkSkillTarget(State& s, Unit* unit, DealDamageInfo& info, bool checkStealth) {
  if (unit == nullptr) {
    glog.error("checkSkillTarget victim is null");
    return false;
  }
  const SkillConfig* cfg = skillConfigOf(info);
  if (cfg == nullptr) {
    glog.error("checkSkillTarget skillCfg not exists");
    return false;
  }
  // A sub-skill that follows its party but names no target party borrows the master skill's
  // configuration. The swap holds for all later tests here, so the fake-unit and reaper settings
  // come from the master too.
  if (info.isSubSkill && (cfg->isTargetKindFollowParty() || cfg->isTargetKindFollowPartyPoint()) &&
      !cfg->hasTargetParty() && info.masterSkillCfg != nullptr) {
    cfg = info.masterSkillCfg;
  }
  int attackerId = info.caster.id;
  int attackerTeam = info.caster.teamId;
  // Damage of a buff dealt in its bearer's name is judged from the bearer's id and team. The
  // buff's caster still reaches the party test as an argument of its own.
  if (info.kind == EntityKind_Buff && info.fromBearer) {
    attackerId = info.buffBearer.id;
    attackerTeam = info.buffBearer.teamId;
  }
  // Hiding matters while the attacker is still in the State. Complete stealth refuses everyone,
  // team-mates included; plain stealth and disguise refuse other teams alone.
  if (checkStealth && s.getEntityById(attackerId) != nullptr) {
    if (unit->isInCompleteStealth()) return false;
    if (unit->teamId() != attackerTeam && (unit->isInStealth() || unit->isInDisguise())) return false;
  }
  if (unit->isFakeUnit() && unit->getId() != attackerId && !cfg->getCanTargetFakeNpc()) return false;
  if (!unit->isEligibleTarget(cfg->getCanReleaseReaper())) return false;
  return isEligibleTarget(s, cfg, unit->getId(), attackerId, unit->teamId(), attackerTeam, info.buffCaster.id,
                          info.bounceBackTargetId, info.followAttackTargetId);
}

// Deals one blow to one victim. With quiet set, the damage is realized without events, buffs or a
// note of the last target, which is how a bounced blow is measured on the unit that turns it back.
// A missing target or skill gives a default result.
DealDamageResult procDamage(State& s, Unit* target, int time, DealDamageInfo& info, bool quiet, Skill* skill) {
  if (target == nullptr || info.skillCfg == nullptr) return DealDamageResult();
  Unit* caster = s.getUnitById(info.caster.id);
  SkillConfig* cfg = BattleConfig::getInstance()->getSkillConfig(info.skillCfg->id);
  if (cfg == nullptr) return DealDamageResult();
  const bool buffSkill = cfg->isBuffSkill();
  const int buffLv = info.masterSkillCfg != nullptr ? info.masterSkillLv : info.skillLv;
  // If the caster has left the State, the properties stored in the request stand in, so a late
  // blow can still generate its buffs.
  Property& casterProp = caster != nullptr && caster->props() != nullptr
                             ? *caster->props()
                             : const_cast<Property&>(info.casterProp.read());
  if (!quiet) {
    // The buffs go on before realizeDamage so that they are in place for this same blow. Buff
    // skills raise no attack events but do attach their buffs.
    if (!buffSkill) emitAttackEvent<TriggerBeforeAttackParam>(s, info, target);
    attachBuffs(target, generateBuffsFromCfg(&s, cfg->BUFF_BEFORE_HIT_ON_VICTIM(), cfg, buffLv, casterProp,
                                             info.caster, target, nullptr, nullptr));
  }
  DealDamageResult result = target->realizeDamage(time, info, quiet);
  if (!quiet) {
    if (!buffSkill) emitAttackEvent<TriggerAfterAttackParam>(s, info, target, result);
    // The after-hit buffs of the one who dealt the blow: the first victim of
    // a bounced blow, else the caster.
    Unit* dealer = info.bounced ? s.getUnitById(info.initialCasterId) : caster;
    if (dealer != nullptr && dealer->props() != nullptr) {
      const UnitBaseProp dealerRecord = dealer == caster ? info.caster : UnitBaseProp(dealer);
      attachBuffs(dealer, generateBuffsFromCfg(&s, cfg->BUFF_AFTER_HIT_ON_CASTER(), cfg, buffLv, *dealer->props(),
                                               dealerRecord, dealer, target, nullptr));
    }
    // The victim's after-hit buffs need a real hit, while the dealer's above are attached on a
    // miss too.
    if (result.isHit) {
      attachBuffs(target, generateBuffsFromCfg(&s, cfg->BUFF_AFTER_HIT_ON_VICTIM(), cfg, buffLv, casterProp,
                                               info.caster, target, nullptr, skill));
    }
    if (!buffSkill && caster != nullptr && caster->props() != nullptr) {
      caster->props()->lastHitTargetId = target->getId();
    }
  }
  return result;
}

// Turns a blow back in two passes: a quiet hit on the bouncer measures the damage, then the roles
// swap and a full hit goes to the sender. If the quiet hit measures 120, bounceDamage is 120 on
// the way back. Returns the damage of the returned hit, or 0 if the sender is gone.
int processBounceDamage(State& s, DealDamageInfo& info, Unit* bouncer, const UnitBaseProp& caster,
                        const UnitBaseProp& target) {
  if (bouncer == nullptr) return 0;
  const int time = s.currentTime();
  if (!info.bounced) {
    const DealDamageResult first = procDamage(s, bouncer, time, info, true, nullptr);
    info.bounced = true;
    info.initialCasterId = info.caster.id;
    info.bounceDamage = first.damage;
  }
  info.caster = target;
  info.target = caster;
  if (bouncer->props() != nullptr) info.casterProp = *bouncer->props();
  Unit* back = s.getUnitById(info.target.id);
  if (back == nullptr) return 0;
  return procDamage(s, back, time, info, false, nullptr).damage;
}

// Moves buffs from the victims to a living caster. One roll decides for the whole blow, and it is
// drawn after the other conditions, so a skill that can't steal uses up no random number.
void processStealBuff(State& s, const std::vector<Unit*>& victims, DealDamageInfo& info) {
  Unit* caster = s.getUnitById(info.caster.id);
  if (caster == nullptr || caster->props() == nullptr || caster->props()->curHp() <= 0) return;
  const SkillConfig* cfg = skillConfigOf(info);
  if (cfg == nullptr || !cfg->canStealBuff()) return;
  if (!s.random().roll10K(cfg->getStealBuffChance())) return;
  std::vector<Buff*> pool;
  for (Unit* v : victims) {
    for (Buff* b : v->getActiveBuffs()) pool.push_back(b);
  }
  shuffleVector(pool, s.random());
  std::vector<Buff*> picked;
  // An entry holds a count and a buff type, and a type below 1 matches any buff. With 2 and 0 the
  // first two buffs of the shuffled pool are taken; too small a pool gives what it has.
  for (const auto& par : cfg->getStealBuffPars()) {
    const int count = par[0];
    const int type = par[1];
    int taken = 0;
    for (Buff* b : pool) {
      if (taken >= count) break;
      const BuffConfig* bc = BattleConfig::getInstance()->getBuffConfig(b->buffId());
      if (type < 1 || (bc != nullptr && bc->hasType(type))) {
        picked.push_back(b);
        ++taken;
      }
    }
  }
  for (Buff* b : picked) {
    if (Unit* bearer = b->bearer()) {
      bearer->removeStealBuff(b);
      caster->addStealBuff(b);
    }
  }
}

// Settles a request now or, with a positive delay, leaves it to a Settlement that calls back here
// with delay 0. The skill pointer is not handed on, so a delayed blow runs with a null skill.
void processDamage(State& s, DealDamageInfo& info, int delay, Skill* skill) {
  if (delay > 0) {
    s.addEntity(CObjFactory::Instance()->CreateSettlement(&s, info, delay));
    return;
  }
  info.hitCount = 0;
  ScratchList<Unit*> victimList;
  std::vector<Unit*>& victims = *victimList;
  const DamageDef* def = info.damageDef;
  bool settled = false;
  if (def != nullptr) {
    const SkillConfig* cfg = info.skillCfg;
    if (def->kind == DamageKind_Direct) {
      Unit* target = s.getUnitById(info.target.id);
      if (target == nullptr) {
        glog.warn("cannot locate target for damage of id %d", info.target.id);
      } else if (checkSkillTarget(s, target, info, true)) {
        info.hitCount = 1;
        if (cfg != nullptr && cfg->getCanBounceSkill() && target->canBounceSkill()) {
          // processBounceDamage takes these records by reference and overwrites info.caster before
          // it reads its caster argument. Passing the request's own fields would give both roles
          // to the same unit, hence the copies.
          const UnitBaseProp casterCopy = info.caster;
          const UnitBaseProp targetCopy = info.target;
          processBounceDamage(s, info, target, casterCopy, targetCopy);
        } else {
          procDamage(s, target, s.currentTime(), info, false, skill);
        }
        victims.push_back(target);
        settled = true;
      }
    } else if (def->kind == DamageKind_GroundArea || def->kind == DamageKind_Cone) {
      int centre = 0;
      int facing = 1;
      if (def->kind == DamageKind_GroundArea) {
        const SkillConfig* area = skillConfigOf(info);
        if (area == nullptr) {
          glog.error("skillCfg not exists processDamage GTAOE  %d", cfg != nullptr ? cfg->id : 0);
        } else if (area->isTargetKindNone()) {
          centre = info.fromBearer && info.buffBearer.id != 0 ? currentPos(s, info.buffBearer)
                                                               : currentPos(s, info.caster);
        } else if (area->isTargetKindFollowParty()) {
          centre = currentPos(s, info.target);
        } else if (area->isTargetKindPoint() || area->isTargetKindFollowPartyPoint()) {
          centre = info.targetPos;
        }
      } else {
        centre = currentPos(s, info.caster);
        facing = info.caster.getFace(&s) != 0 ? 1 : -1;
      }
      int radius = def->range;
      Unit* casterUnit = s.getUnitById(info.caster.id);
      if (casterUnit != nullptr && casterUnit->props() != nullptr) {
        radius = aoeRadius(def->range, casterUnit->props()->aoerange());
      }
      const auto [lo, hi] = damageSpan(def->kind, centre, radius, facing);
      filterUnitsByAreaAndCheck(s, lo, hi, info, victims);
      if (!victims.empty()) {
        // A limit of 0 or less means no limit. With a limit of 3 and five units in the span, three
        // stay, drawn at random or nearest to the centre as the definition asks.
        if (def->maxVictims > 0 && def->maxVictims < static_cast<int>(victims.size())) {
          if (def->randomVictims) {
            keepRandomVictims(victims, def->maxVictims, s.random());
          } else {
            keepNearestVictims(victims, def->maxVictims, centre, [](Unit* u) { return u->pos(); });
          }
        }
        // Set before the first blow, so the request already holds the full number of victims when
        // it reaches procDamage.
        info.hitCount = static_cast<int>(victims.size());
        const UnitBaseProp casterCopy = info.caster;
        const UnitBaseProp targetCopy = info.target;
        for (Unit* v : victims) {
          if (cfg != nullptr && cfg->getCanBounceSkill() && v->canBounceSkill()) {
            processBounceDamage(s, info, v, casterCopy, targetCopy);
          } else {
            procDamage(s, v, s.currentTime(), info, false, nullptr);
          }
        }
        settled = true;
      }
    } else {
      glog.error("unknown damage kind");
    }
  }
  if (settled) processStealBuff(s, victims, info);
  // An empty cast is reported when nobody was reached: no definition, a lost target, a failed
  // target test or an empty area.
  if (info.hitCount < 1) s.emit(TriggerSkillCastEmptyParam(&s, info.caster.id, info.skillCfg));
}

}  // namespace zelkbattle
