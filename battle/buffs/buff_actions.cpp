// The operations through which a buff acts on the battle, called by its
// trigger actions with the action's parameter text, and the ignite the
// bearer runs when layers of the buff are ignited.
#include <cstdio>
#include <cstdlib>
#include <map>

#include "battle/config/battle_config.h"
#include "battle/config/config_buff.h"
#include "battle/config/config_json.h"
#include "battle/config/config_skill.h"
#include "battle/script/script.h"
#include "battle/support/saturating.h"
#include "battle/world/battle_buff.h"
#include "battle/world/buff.h"
#include "battle/world/damage.h"
#include "battle/world/deal_damage.h"
#include "battle/world/projectile.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/trigger.h"
#include "battle/world/unit.h"

namespace zelkbattle {
namespace {

// "id|n;id|n" -> {id: n}; a later entry for an id replaces an earlier one,
// an entry without both parts is refused.
std::map<int, int> idValueMap(const std::string& par) {
  // The text 5|2;7;5|9 gives {5: 9}: the lone 7 is skipped and the second entry for 5 wins. A part
  // that is not a number counts as 0, as atoi reads it.
  std::map<int, int> out;
  for (const std::string& entry : splitString(par, ";")) {
    const std::vector<std::string> kv = splitString(entry, "|");
    if (kv.size() != 2) continue;
    out[std::atoi(kv[0].c_str())] = std::atoi(kv[1].c_str());
  }
  return out;
}

// The request of a buff's own blow (kind 4): the skill's, on behalf of the
// buff, from its caster snapshot.
DealDamageInfo buffBlow(const Buff& b, SkillConfig* cfg, int skillLv, const Property& attacker,
                        const UnitBaseProp& target, DamageDef* def, const UnitBaseProp& bearer, bool fromBearer) {
  // Names the buff's uid as the origin and uses the caster snapshot taken by the buff, so the
  // caster need not be in the State any more. Callers fill in the bounce-back and follow-attack
  // ids afterwards.
  return DealDamageInfo(DamageSource_Buff, b.getUid(), cfg, skillLv, nullptr, 0, attacker, b.caster(), target, 0, def,
                        false, false, "", b.cfg(), bearer, b.caster(), fromBearer, 0, 0);
}

}  // namespace

// The script turns the action text and the buff's strengths into a delta, which addModProp adds to
// the modifier. Each run adds once more, so an action fired on every tick makes the modifier grow.
void Buff::modPropertiesAction(const std::string& par) {
  Property delta;
  const std::vector<int> pars(strengths_.begin(), strengths_.end());
  Script::DoBuffProperty(delta, par.c_str(), pars);
  addModProp(delta);
  sendBuffEvent(BUFF_PHASE_ACTIVE);
  if (State* s = ctx()) s->info("Buff(%d) modPropertiesAction par=%s", buffId_, par.c_str());
}

void Buff::dispelBuffAction(const std::string& par, bool sameCasterLimited) {
  Unit* u = bearer();
  // Returns ahead of the event, so no active phase is reported without a bearer. igniteBuffAction
  // and modLifeRemainAction do report it in that case.
  if (!u) return;
  const std::vector<int> tags = splitToInts(par, ";");
  if (sameCasterLimited) {
    u->dispelBuffsWithTagsFromCaster(tags, caster_.id);
  } else {
    u->dispelBuffsWithTags(tags);
  }
  // Done after the dispel, so the bearer's properties are worked out without the buffs just ended.
  u->refreshProperties(false);
  sendBuffEvent(BUFF_PHASE_ACTIVE);
  if (State* s = ctx()) {
    s->info("Buff(%d) dispelBuffAction sameCasterLimited=%s, par=%s", buffId_, sameCasterLimited ? "true" : "false",
            par.c_str());
  }
}

void Buff::dispelBuffWithIdAction(const std::string& par, int uid) {
  Unit* u = bearer();
  if (!u) return;
  // The script picks the buff from the text, the bearer's attributes and the uid; its answer goes
  // straight to the dispel.
  u->dispelBuffWithId(Script::DoGetBuffId(par, u->props(), uid));
  u->refreshProperties(false);
  sendBuffEvent(BUFF_PHASE_ACTIVE);
  if (State* s = ctx()) s->info("Buff(%d) dispelBuffWithIdAction, par=%s", buffId_, par.c_str());
}

void Buff::removeLayerAction(const std::string& par) {
  // Text that is not a number takes off 0 layers. Taking the last layer ends the buff inside this
  // call, with its end event and cleanup.
  subLayerCount(std::atoi(par.c_str()));
  if (State* s = ctx()) s->info("Buff(%d) removeLayerAction par=%s", buffId_, par.c_str());
}

void Buff::igniteBuffAction(const std::string& par) {
  // The text 5|2;7|1 asks for 2 layers of buff 5 and 1 layer of buff 7.
  const std::map<int, int> layers = idValueMap(par);
  if (Unit* u = bearer()) {
    u->igniteBuffs(caster_.id, layers);
    u->refreshProperties(false);
  }
  sendBuffEvent(BUFF_PHASE_ACTIVE);
  if (State* s = ctx()) s->info("Buff(%d) igniteBuffAction par=%s", buffId_, par.c_str());
}

void Buff::modLifeRemainAction(const std::string& par, Unit* unit, bool sameCaster) {
  const std::map<int, int> lives = idValueMap(par);
  // A unit passed in takes precedence over the bearer. Below, 0 is handed over in place of a
  // caster id when the change is not limited to this buff's caster.
  Unit* target = unit ? unit : bearer();
  if (target) {
    target->modBuffsLifeRemain(sameCaster ? caster_.id : 0, lives);
    target->refreshProperties(false);
  }
  sendBuffEvent(BUFF_PHASE_ACTIVE);
  if (State* s = ctx()) s->info("Buff(%d) modLifeRemainAction par=%s", buffId_, par.c_str());
}

// Carries out a configured skill on the buff's behalf. Threat comes first, then the buffs due
// before cast and chant, then damage or projectiles, and at the end summon, transform and
// teleport. The checks that can refuse the action come ahead of all these, so a refused call adds
// no threat and attaches nothing.
void Buff::applySkillAction(const std::string& par, int bounceBackTargetId, int followAttackTargetId, int skillLv,
                            int formulaPar) {
  State* s = ctx();
  if (par.empty()) {
    if (s) s->error("Buff(%d) applySkillAction fail par is empty string", buffId_);
    return;
  }
  const std::vector<std::string> pieces = splitString(par, ";");
  const int skillId = pieces.empty() ? 0 : std::atoi(pieces[0].c_str());
  // The text 120;false uses skill 120 from the caster. With 120 alone or 120;true the source is
  // the bearer, as only the exact word false switches it.
  const bool fromBearer = !(pieces.size() >= 2 && pieces[1] == "false");
  SkillConfig* cfg = BattleConfig::getInstance()->getSkillConfig(skillId);
  if (!cfg) {
    if (s) s->error("Buff(%d) applySkillAction fail par(%s)", buffId_, par.c_str());
    return;
  }
  Unit* bearerUnit = bearer();
  Unit* casterUnit = s ? s->getUnitById(caster_.id) : nullptr;
  if (!s && !fromBearer) return;
  Unit* source = fromBearer ? bearerUnit : casterUnit;
  // There is no fallback between the two: if the chosen source is not in the State, the action
  // stops.
  if (!source || !s) return;
  // Counted for the caster's team even when the bearer is the source, and it stops the whole
  // action, damage included.
  if (!Skill::checkSummonNumBySkillCfg(s, caster_.teamId, cfg)) {
    s->info("Buff(%d) applySkillAction fail summonNumOver par(%s)", buffId_, par.c_str());
    return;
  }
  // Realtime statistics use the caster's present attributes while the caster is in the State;
  // otherwise the copy held by the buff serves. This is a reference, so when it points at the live
  // caster, changes made by the buffs attached below show up in the damage request built after
  // them.
  const Property& attacker =
      cfg->getRealtimeStatistics() && casterUnit && casterUnit->props() ? *casterUnit->props() : casterProp();
  DamageDef* def = cfg->damageDef();
  const UnitBaseProp bearerSnap(bearerUnit);
  const bool targeted = cfg->isTargetKindFollowParty() || cfg->isTargetKindFollowPartyPoint();
  Unit* releaseTarget = nullptr;
  std::vector<Unit*> predicted;
  // Skills of the two follow-party kinds work on one picked unit. The others get a list of
  // predicted units, and releaseTarget stays null for them.
  if (targeted) {
    releaseTarget = Skill::pickReleaseTargetByInfos(s, source, cfg, caster_.id, bounceBackTargetId,
                                                    followAttackTargetId, false);
  } else {
    // Used only to predict targets, so its own target is an empty snapshot. The request that deals
    // the damage is built later, after the buffs are attached.
    DealDamageInfo probe = buffBlow(*this, cfg, skillLv, attacker, UnitBaseProp(), def, bearerSnap, fromBearer);
    probe.bounceBackTargetId = bounceBackTargetId;
    probe.followAttackTargetId = followAttackTargetId;
    probe.formulaPar = formulaPar;
    predicted = Skill::getPredictTargetsByDamageInfo(s, cfg, 0, def, probe);
  }

  // Threat: a foe release target alone, else every living foe of the source,
  // one roll each.
  static const std::string kCriticalTimes = KV_THREAT_CRITICAL_TIMES;
  const int64_t times = BattleConfig::getInstance()->getKVPairsValue(kCriticalTimes, 0);
  auto threaten = [&](Unit* u) {
    // With threat 50 and times 3, a successful roll adds 150 and a failed one 50. The roll comes
    // from the State's random source, so the number and order of these calls affect the rolls that
    // follow.
    int64_t amount = cfg->getThreat();
    if (s->random().roll10K(cfg->getThreatCritPercentage())) amount *= times;
    u->addThreat(source->getId(), amount);
  };
  // A release target on the source's own team fails this test, so a skill aimed at an ally raises
  // threat with the living foes instead.
  if (releaseTarget && releaseTarget->teamId() != source->teamId()) {
    threaten(releaseTarget);
  } else {
    for (Unit* u : s->filterUnitsByTeamId(s->getOtherTeamId(source->teamId()))) {
      if (u && u->props() && u->props()->curHp() >= 1) threaten(u);
    }
  }

  if (releaseTarget) {
    // These grants use casterSkillLv_, the level stored in the buff, while the skillLv passed in
    // serves the damage and projectiles.
    if (casterUnit && casterUnit->props()) {
      Property& cp = *casterUnit->props();
      attachBuffs(casterUnit, generateBuffsFromCfg(s, cfg->BUFF_BEFORE_CAST_ON_CASTER(), cfg, casterSkillLv_, cp,
                                                   caster_, casterUnit, releaseTarget, nullptr));
      attachBuffs(casterUnit, generateBuffsFromCfg(s, cfg->BUFF_BEFORE_CHANT_ON_CASTER(), cfg, casterSkillLv_, cp,
                                                   caster_, casterUnit, releaseTarget, nullptr));
    }
    // A copy, because the generator takes a writable Property and casterProp() gives only a const
    // one. Whatever the formula writes here stays out of the caster's own attributes, unlike in
    // the two grants above.
    Property targetSide = casterUnit && casterUnit->props() ? *casterUnit->props() : casterProp();
    attachBuffs(releaseTarget, generateBuffsFromCfg(s, cfg->BUFF_BEFORE_CHANT_ON_TARGET(), cfg, casterSkillLv_,
                                                    targetSide, caster_, releaseTarget, nullptr, nullptr));
  }

  if (!cfg->hasProjectile()) {
    // The predicted list is not passed on here; it serves the projectiles and the teleport.
    DealDamageInfo request =
        buffBlow(*this, cfg, skillLv, attacker, UnitBaseProp(releaseTarget), def, bearerSnap, fromBearer);
    request.bounceBackTargetId = bounceBackTargetId;
    request.followAttackTargetId = followAttackTargetId;
    request.formulaPar = formulaPar;
    if (def) processDamage(*s, request, def->delay, nullptr);
  } else if (targeted) {
    if (releaseTarget) spawnProjectiles(cfg, releaseTarget, skillLv, bounceBackTargetId, followAttackTargetId);
  } else {
    // Each predicted unit gets the skill's whole set, so 3 units and 2 projectile records make 6
    // projectiles.
    for (Unit* u : predicted) spawnProjectiles(cfg, u, skillLv, bounceBackTargetId, followAttackTargetId);
  }

  Skill::summon(s, caster_, UnitBaseProp(releaseTarget), 0, s->currentTime(), cfg->getSummonArgs(),
                cfg->getTargetKind(), skillId, Skill::SummonCause_Skill);
  Skill::transform(s, bearerUnit, cfg, s->currentTime());
  if (targeted) {
    std::vector<Unit*> moved;
    // A targeted skill that found no target hands teleport an empty list.
    if (releaseTarget) moved.push_back(releaseTarget);
    Skill::teleport(s, bearerUnit, moved, cfg, s->currentTime());
  } else {
    Skill::teleport(s, bearerUnit, predicted, cfg, s->currentTime());
  }
  sendBuffEvent(BUFF_PHASE_ACTIVE);
  s->info("Buff(%d) applySkillAction par=%s", buffId_, par.c_str());
}

void Buff::spawnProjectiles(SkillConfig* cfg, Unit* target, int skillLv, int bounceBackTargetId,
                            int followAttackTargetId) {
  State* s = ctx();
  Unit* b = bearer();
  Unit* casterUnit = s ? s->getUnitById(caster_.id) : nullptr;
  // Both units are needed: the bearer gives position and team, the caster the attributes. There is
  // no falling back to the buff's copied attributes, so once the caster has left the State nothing
  // is fired.
  if (!cfg || !b || !b->props() || !casterUnit || !casterUnit->props() || !target) return;
  const std::vector<ProjectileConfig*>& all = cfg->getProjectiles();
  const UnitBaseProp bearerSnap(b);
  const UnitBaseProp targetSnap(target);
  for (size_t i = 0; i < all.size(); ++i) {
    ProjectileConfig* pc = all[i];
    if (!pc) continue;
    // Fired from the bearer as a cast of the skill, with the caster's
    // attributes as they are now.
    DealDamageInfo request(DamageSource_Skill, getUid(), cfg, skillLv, nullptr, 0, *casterUnit->props(), bearerSnap,
                           targetSnap, 0, pc->damageDef(), false, false, "", cfg_, bearerSnap, caster_, true, 0, 0);
    request.bounceBackTargetId = bounceBackTargetId;
    request.followAttackTargetId = followAttackTargetId;
    char tag[32];
    // The tag joins skill id and list index, so the second projectile of skill 120 is 120-1. A
    // null record skipped above still counts, which keeps the other tags from shifting. Two ints,
    // the hyphen and the terminator need at most 24 characters.
    std::snprintf(tag, sizeof tag, "%d-%d", cfg->id, static_cast<int>(i));
    s->addEntity(Projectile::create(s, tag, b->pos(), target->pos(), b->teamId(), pc, request));
  }
}

// Fires the ignite event, then goes through the configured ignite records. Each one notes the
// remaining intervals and the layers on the bearer before its skill's damage is processed.
void Buff::ignite(int layers) {
  State* s = ctx();
  if (deceased()) {
    if (s) s->debug("Buff::ignite will ignite a deceased buff!!!");
    return;
  }
  doEvent(BuffEvent_Ignited);
  if (!cfg_) {
    subLayerCount(layers);
    return;
  }
  Unit* bearerUnit = bearer();
  for (const EventConfig* record : cfg_->getEvents()) {
    // Other events of the buff are left to its trigger group; null records are passed over.
    if (!record || record->eventId != 10011) continue;
    int interval = record->interval;
    if (interval == 0) {
      if (s) s->error("Buff::ignite() interval is 0!!! now set 1");
      interval = 1;
    }
    const int skillId = std::atoi(record->eventAPar.c_str());
    if (bearerUnit && bearerUnit->props()) {
      Property* p = bearerUnit->props();
      // Keyed by caster and buff, so the same buff from two casters has separate entries. With
      // 2500 ms left and an interval of 1000, the interval count is 2500 / 1000 + 1 = 3.
      const BuffLayerIndex key(caster_.id, buffId_);
      // In 64 bits: a configured life at either end of the int range (or
      // the bottom one over an interval of -1) leaves it.
      p->buffIgniteIntervalLeftCounts[key] = sat::clamp(static_cast<int64_t>(lifeRemain()) / interval + 1);
      // Capped at the layer limit: igniting 9 layers with a limit of 5 stores 5.
      p->buffIgniteLayerCounts[key] = layers > maxLayerCount() ? maxLayerCount() : layers;
    }
    SkillConfig* skillCfg = BattleConfig::getInstance()->getSkillConfig(skillId);
    if (!skillCfg) {
      if (s) s->error("Buff(%d) ignite fail par(%s)", buffId_, record->eventAPar.c_str());
      return;
    }
    Unit* releaseTarget = nullptr;
    if (s && (skillCfg->isTargetKindFollowParty() || skillCfg->isTargetKindFollowPartyPoint())) {
      // The caster is passed as bounce-back target and the bearer as follow-attack target, the
      // same pair the request below carries.
      releaseTarget = Skill::pickReleaseTargetByInfos(s, bearerUnit, skillCfg, caster_.id, caster_.id, bearerId_, false);
    }
    Unit* casterUnit = s ? s->getUnitById(caster_.id) : nullptr;
    const Property& attacker = skillCfg->getRealtimeStatistics() && casterUnit && casterUnit->props()
                                   ? *casterUnit->props()
                                   : casterProp();
    DamageDef* def = skillCfg->damageDef();
    // Sent as coming from the bearer, at the skill level stored in the buff.
    DealDamageInfo request = buffBlow(*this, skillCfg, casterSkillLv_, attacker, UnitBaseProp(releaseTarget), def,
                                      UnitBaseProp(bearerUnit), true);
    request.bounceBackTargetId = caster_.id;
    request.followAttackTargetId = bearerId_;
    if (s && def) processDamage(*s, request, def->delay, nullptr);
    sendBuffEvent(BUFF_PHASE_ACTIVE);
    if (s) s->info("Buff(%d) ignite par=%s", buffId_, record->eventAPar.c_str());
  }
  // Layers come off after the records have run, because losing the last one ends the buff and
  // clears its modifier and triggers.
  subLayerCount(layers);
}

}  // namespace zelkbattle
