// The moment a skill takes effect (threat, cast events, damage or
// projectiles, summons, transformation, teleport), the prediction of whom it
// would hit, combos, and the cast events of the chant and the release. The
// channel's sub-skills are in skill_channel.cpp, summons in skill_summon.cpp.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "battle/config/battle_config.h"
#include "battle/config/config_skill.h"
#include "battle/framework/emit_param.h"
#include "battle/support/logger.h"
#include "battle/support/saturating.h"
#include "battle/support/scratch_list.h"
#include "battle/support/vocabulary.h"
#include "battle/world/battle_buff.h"
#include "battle/world/battle_core.h"
#include "battle/world/damage.h"
#include "battle/world/damage_rules.h"
#include "battle/world/deal_damage.h"
#include "battle/world/projectile.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/trigger_param.h"
#include "battle/world/unit.h"

namespace zelkbattle {

namespace {

// Stands in for the attributes of a caster that has none, so makeDamageInfo can bind a reference
// in either case.
const Property kNoProperty;

// Widened before subtracting: 2000000000 and -2000000000 are 4000000000 apart, which does not fit
// an int.
int64_t distTo(int a, int b) { return std::llabs(static_cast<int64_t>(a) - b); }

}  // namespace

// ---- the damage request ----

DealDamageInfo Skill::makeDamageInfo(const UnitBaseProp& target, int point, DamageDef* def, int chantChargeTime,
                                     int distance) const {
  const Property& casterProp = owner_ != nullptr && owner_->props() != nullptr ? *owner_->props() : kNoProperty;
  // A sub-skill names its master's configuration and level next to its own; a skill without a
  // master fills in itself, so the master fields hold usable values for both.
  SkillConfig* master = mMasterSkillCfg != nullptr ? mMasterSkillCfg : mSkillCfg;
  const int masterLv = mMasterSkillCfg != nullptr ? mMasterSkillLv : mLevel;
  return DealDamageInfo(DamageSource_Skill, mUid, mSkillCfg, mLevel, master, masterLv, casterProp,
                        UnitBaseProp(owner_), target, point, def, getIsSubSkill(), isComboSkill(), std::string(),
                        nullptr, UnitBaseProp(), UnitBaseProp(), true, chantChargeTime, distance);
}

namespace {

// The request a prediction tests victims with: the skill's request without
// the caster's attributes, which only the formulas read (a prediction runs
// none), so predicting copies no Property.
DealDamageInfo predictionRequest(const Skill& s, Unit* owner, DamageDef* def) {
  DealDamageInfo r;
  r.kind = DamageSource_Skill;
  r.uid = s.getUid();
  r.skillCfg = s.cfg();
  r.skillLv = s.level();
  r.masterSkillCfg = s.getMasterSkillConfig();
  r.masterSkillLv = s.getMasterSkillLv();
  r.caster = UnitBaseProp(owner);
  r.target = s.releaseTarget();
  r.targetPos = s.getReleaseTargetPoint();
  r.damageDef = def;
  r.isSubSkill = s.getIsSubSkill();
  r.isComboSkill = s.isComboSkill();
  // buffBearer stays at its default here, so an area centred by target kind 0 falls back to the
  // caster's position.
  r.fromBearer = true;
  return r;
}

// A cast event of the attack family: caster, target (or none), skill and
// level; every other request field at its default.
template <class Param>
void raiseCastEvent(State* s, Unit* caster, const UnitBaseProp& target, SkillConfig* cfg, int level) {
  Param p(s);
  p.info.caster = UnitBaseProp(caster);
  // The snapshot is taken again from the living unit so that listeners see its current values. If
  // the unit has left the State, the next line falls back to the snapshot passed in, and the event
  // still names its target.
  p.info.target = target.id != 0 ? UnitBaseProp(s->getUnitById(target.id)) : UnitBaseProp();
  if (target.id != 0 && p.info.target.id == 0) p.info.target = target;
  p.info.skillCfg = cfg;
  p.info.skillLv = level;
  s->emit(p);
}

}  // namespace

// ---- cast ----

void Skill::cast(int now) {
  // The steps run in a fixed order: predict the targets, spread threat, attach the caster's buffs,
  // raise the before-cast event, launch projectiles or request damage, then summon, transform and
  // teleport. The last-cast ids are written at the end, so handlers called during the cast still
  // see those of the previous one.
  if (mSkillCfg == nullptr || state_ == nullptr || owner_ == nullptr) return;
  // Refreshes the snapshot from the live unit, because the target may have moved or changed since
  // it was chosen.
  setReleaseTargetById(mReleaseTarget.id);
  // Predicted once and reused for threat, projectiles and teleport, so that effects of this cast,
  // such as a new buff, do not change who is meant halfway through.
  ScratchList<Unit*> predictedList;
  getPredictTargets(*predictedList);
  const std::vector<Unit*>& predicted = *predictedList;

  // Threat, one roll per threatened unit.
  static const std::string kCriticalTimes = KV_THREAT_CRITICAL_TIMES;
  const int64_t times = BattleConfig::getInstance()->getKVPairsValue(kCriticalTimes, 0);
  auto threaten = [&](Unit* u) {
    int64_t amount = mSkillCfg->getThreat();
    // Each threatened unit draws from the State's random source, so the order in which units are
    // visited affects the battle's later rolls.
    if (state_->random().roll10K(mSkillCfg->getThreatCritPercentage())) amount *= times;
    u->addThreat(owner_->getId(), amount);
  };
  bool foeThreatened = false;
  for (Unit* u : predicted) {
    if (u != nullptr && u->teamId() != owner_->teamId()) {
      threaten(u);
      foeThreatened = true;
    }
  }
  // When the prediction holds no foe, as for a skill aimed at its own side, every unit of the
  // other team with at least 1 hit point is threatened instead.
  if (!foeThreatened) {
    for (Unit* u : state_->filterUnitsByTeamId(state_->getOtherTeamId(owner_->teamId()))) {
      if (u != nullptr && u->props() != nullptr && u->props()->curHp() >= 1) threaten(u);
    }
  }
  Unit* first = predicted.empty() ? nullptr : predicted.front();

  // Attached before the damage request is built further down, so that request reads the caster's
  // properties as they stand after these buffs and the before-cast event.
  if (owner_->props() != nullptr) {
    const UnitBaseProp caster(owner_);
    attachBuffs(owner_, generateBuffsFromCfg(state_, mSkillCfg->BUFF_BEFORE_CAST_ON_CASTER(), mSkillCfg, mLevel,
                                             *owner_->props(), caster, owner_, first, this));
  }

  raiseCastEvent<TriggerBeforeCastParam>(state_, owner_, mReleaseTarget, mSkillCfg, mLevel);

  // A skill with projectiles does not use its own damage definition here; each projectile carries
  // the one from its configuration. Release-point and free projectiles are launched once per cast,
  // the others once per predicted unit: 3 units and 2 configured projectiles make 6.
  if (mSkillCfg->hasProjectile()) {
    if (mSkillCfg->isProjectileSpawnTypeReleasePoint()) {
      spawnPointProjectiles(mReleaseTargetPoint);
    } else if (mSkillCfg->isProjectileSpawnTypeFree()) {
      spawnFreeProjectiles();
    } else {
      for (Unit* u : predicted) spawnProjectiles(u);
    }
  } else if (DamageDef* def = damageDef(); def != nullptr && owner_->props() != nullptr) {
    // Distance is measured to the target where there is one, and to the chosen point otherwise.
    const int to = mReleaseTarget.id != 0 ? mReleaseTarget.getPos(state_) : mReleaseTargetPoint;
    DealDamageInfo request =
        makeDamageInfo(mReleaseTarget, mReleaseTargetPoint, def, mChantChargeTime, distanceForDamage(to));
    processDamage(*state_, request, def->delay, this);
  }

  summon(state_, UnitBaseProp(owner_), mReleaseTarget, mReleaseTargetPoint, now, mSkillCfg->getSummonArgs(),
         getTargetKind(), mId, SummonCause_Skill);
  transform(state_, owner_, mSkillCfg, now);
  teleport(state_, owner_, predicted, mSkillCfg, now);

  if (Property* p = owner_->props()) {
    p->lastCastSkillId = mId;
    // A sub-skill that the owner does not list under its own id changes only lastCastSkillId, so
    // the last master skill stays on record.
    if (owner_->getSkill(mId) != nullptr) p->lastCastMasterSkillId = mId;
  }
}

// ---- prediction ----

std::vector<Unit*> Skill::getPredictTargetsByDamageInfo(State* state, SkillConfig* cfg, int targetId, DamageDef* def,
                                                        DealDamageInfo& request) {
  std::vector<Unit*> out;
  getPredictTargetsByDamageInfo(state, cfg, targetId, def, request, out);
  return out;
}

void Skill::getPredictTargetsByDamageInfo(State* state, SkillConfig* cfg, int targetId, DamageDef* def,
                                          DealDamageInfo& request, std::vector<Unit*>& out) {
  // Emptied before the checks, so each early return leaves no victims of an earlier call in a
  // reused list.
  out.clear();
  if (state == nullptr || cfg == nullptr || def == nullptr) return;
  int centre = 0;
  int lo = 0;
  int hi = 0;
  switch (def->kind) {
    // A direct hit has at most one victim, so it returns without the trimming at the end. The
    // target must still be in the State and pass checkSkillTarget.
    case DamageKind_Direct: {
      Unit* u = state->getUnitById(targetId);
      if (u == nullptr) {
        state->warn("cannot locate target for damage of id %d", request.target.id);
        return;
      }
      if (checkSkillTarget(*state, u, request, true)) out.push_back(u);
      return;
    }
    case DamageKind_GroundArea:
    case DamageKind_Cone: {
      int radius = def->range;
      // The caster's aoerange adjusts the radius only while the caster is still in the State;
      // after that the configured range is used as it is.
      if (Unit* caster = state->getUnitById(request.caster.id); caster != nullptr && caster->props() != nullptr) {
        radius = aoeRadius(def->range, caster->props()->aoerange());
      }
      if (def->kind == DamageKind_GroundArea) {
        // Target kind 0 centres the area on the buff bearer if the request has one, else on the
        // caster. Kind 1 centres it on the target, and the remaining kinds on the chosen point.
        switch (cfg->getTargetKind()) {
          case 0:
            centre = request.fromBearer && request.buffBearer.id != 0 ? request.buffBearer.getPos(state)
                                                                      : request.caster.getPos(state);
            break;
          case 1:
            centre = request.target.getPos(state);
            break;
          default:
            centre = request.targetPos;
            break;
        }
      } else {
        // A cone starts at the caster whatever the target kind is.
        centre = request.caster.getPos(state);
      }
      // Reduces the face value to a direction of 1 or -1, where 0 means -1.
      const int facing = request.caster.getFace(state) != 0 ? 1 : -1;
      std::tie(lo, hi) = damageSpan(def->kind, centre, radius, facing);
      filterUnitsByAreaAndCheck(*state, lo, hi, request, out);
      break;
    }
    default:
      state->error("unknown damage kind");
      return;
  }
  // The prediction never draws: it keeps the nearest.
  keepNearestVictims(out, def->maxVictims, centre, [](Unit* u) { return u->pos(); });
}

std::vector<Unit*> Skill::getPredictTargets() const {
  std::vector<Unit*> out;
  getPredictTargets(out);
  return out;
}

void Skill::getPredictTargets(std::vector<Unit*>& out) const {
  out.clear();
  if (mSkillCfg == nullptr || state_ == nullptr || owner_ == nullptr || owner_->props() == nullptr) return;
  DealDamageInfo request = predictionRequest(*this, owner_, damageDef());
  // The target goes in as an id and is looked up again, so the result follows the State's present
  // units, not the stored snapshot.
  getPredictTargetsByDamageInfo(state_, mSkillCfg, mReleaseTarget.id, damageDef(), request, out);
}

std::vector<int> Skill::getPredictTargetsId() const {
  std::vector<int> ids;
  for (Unit* u : getPredictTargets()) {
    if (u != nullptr) ids.push_back(u->getId());
  }
  return ids;
}

std::vector<Unit*> Skill::getPredictTargetsProjectile() const {
  if (!hasProjectile() || state_ == nullptr || owner_ == nullptr || owner_->props() == nullptr) return {};
  // Only the first projectile is predicted, even when the skill launches several. front() relies
  // on hasProjectile() meaning that the list is not empty.
  ProjectileConfig* p = mSkillCfg->getProjectiles().front();
  if (p == nullptr) return {};
  DealDamageInfo request = predictionRequest(*this, owner_, p->damageDef());
  return getPredictTargetsByDamageInfo(state_, mSkillCfg, mReleaseTarget.id, p->damageDef(), request);
}

// ---- projectiles ----

int Skill::distanceForDamage(int to) const {
  if (!mSkillCfg->getIsDamageByDistance()) return 0;
  // Two int positions can be up to 4294967295 apart, so the distance is capped before it is
  // narrowed. Skills that ignore distance report 0.
  return static_cast<int>(std::min<int64_t>(distTo(owner_->pos(), to), INT32_MAX));
}

// Expects the callers to have checked the configuration, owner, State and properties; it tests
// none of them. `point` goes into the damage request, while `destination` is where the projectile
// flies and what the distance is measured to.
Entity* Skill::launchProjectile(ProjectileConfig* cfg, int index, const UnitBaseProp& target, int point,
                                int destination) {
  DealDamageInfo request =
      makeDamageInfo(target, point, cfg->damageDef(), mChantChargeTime, distanceForDamage(destination));
  char tag[32];
  // Skill 12 with projectile index 1 is tagged "12-1". Two ints, the dash and the end mark need at
  // most 24 characters, so 32 are enough.
  std::snprintf(tag, sizeof tag, "%d-%d", mId, index);
  Projectile* p = Projectile::create(state_, tag, owner_->pos(), destination, owner_->teamId(), cfg, request);
  state_->addEntity(p);
  return p;
}

Entity* Skill::spawnProjectile(ProjectileConfig* cfg, int index, Unit* target) {
  if (cfg == nullptr || owner_ == nullptr || state_ == nullptr || owner_->props() == nullptr) return nullptr;
  if (target == nullptr) {
    state_->warn("Skill::spawnProjectile not found target");
    return nullptr;
  }
  // Flies to where the target stands now, while the request keeps the point chosen at release.
  return launchProjectile(cfg, index, UnitBaseProp(target), mReleaseTargetPoint, target->pos());
}

void Skill::spawnProjectiles(Unit* target) {
  if (mSkillCfg == nullptr) return;
  const std::vector<ProjectileConfig*>& all = mSkillCfg->getProjectiles();
  // The index is the position in the configured list. A null entry launches nothing but still uses
  // up its index, so the tags of the others do not shift.
  for (size_t i = 0; i < all.size(); ++i) spawnProjectile(all[i], static_cast<int>(i), target);
}

Entity* Skill::spawnPointProjectile(ProjectileConfig* cfg, int index, int point) {
  if (cfg == nullptr || owner_ == nullptr || state_ == nullptr || owner_->props() == nullptr) return nullptr;
  // There is no target unit: the request carries an empty one, and the same point serves as both
  // aim and destination.
  return launchProjectile(cfg, index, UnitBaseProp(), point, point);
}

void Skill::spawnPointProjectiles(int point) {
  if (mSkillCfg == nullptr) return;
  const std::vector<ProjectileConfig*>& all = mSkillCfg->getProjectiles();
  for (size_t i = 0; i < all.size(); ++i) spawnPointProjectile(all[i], static_cast<int>(i), point);
}

void Skill::spawnFreeProjectiles() {
  if (mSkillCfg == nullptr || owner_ == nullptr) return;
  const std::vector<ProjectileConfig*>& all = mSkillCfg->getProjectiles();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == nullptr) continue;
    // The factor sets the direction: from position 500 with a factor of -1 and a distance of 300
    // the projectile flies to 200. The sum is formed in 64 bits and clamped, so an extreme
    // position cannot overflow.
    const int64_t reach = static_cast<int64_t>(owner_->factor()) * all[i]->getDistance();
    spawnPointProjectile(all[i], static_cast<int>(i), sat::clamp(owner_->pos() + reach));
  }
}

// ---- combos ----

void Skill::getComboSkills(std::vector<Skill*>& out) const {
  if (owner_ == nullptr) return;
  // Adds to `out` without emptying it, so the caller decides whether to start from a clean list.
  // Ids the owner has no skill for are skipped.
  for (int id : mComboSkillIds) {
    if (Skill* s = owner_->getSkill(id)) out.push_back(s);
  }
}

void Skill::getCanApplyComboSkills(std::vector<Skill*>& out) const {
  if (owner_ == nullptr) return;
  for (int id : mComboSkillIds) {
    Skill* s = owner_->getSkill(id);
    if (s != nullptr && owner_->canApplySkill(s, false, true)) out.push_back(s);
  }
}

Skill* Skill::getCanApplyComboSkill() const {
  if (owner_ == nullptr) return nullptr;
  // The first usable skill wins, so the order of mComboSkillIds acts as the priority.
  for (int id : mComboSkillIds) {
    Skill* s = owner_->getSkill(id);
    if (s != nullptr && owner_->canApplySkill(s, false, true)) return s;
  }
  return nullptr;
}

// The value is stored here and in the owner's properties even when it is 0, which overwrites the
// previous cast's entry. The event is raised from 1 point upwards.
void Skill::setRealComboPointCost(int points) {
  mRealComboPointCost = points;
  if (owner_ != nullptr && owner_->props() != nullptr) owner_->props()->realCPCost[mId] = points;
  if (state_ != nullptr && owner_ != nullptr && points >= 1) state_->emit(TriggerCostComboPointParam(state_, points, owner_->getId()));
}

// ---- cast events and transformation ----

void Skill::applyBuffsRightBeforeChant() {
  // Buffs go on the caster first, then on the target if it still exists, and the event follows
  // once both are attached. The chant speed is captured last, so it is taken after the buffs and
  // the event's handlers.
  if (state_ == nullptr || mSkillCfg == nullptr) return;
  if (owner_ != nullptr) {
    Unit* target = state_->getUnitById(mReleaseTarget.id);
    if (owner_->props() != nullptr) {
      const UnitBaseProp caster(owner_);
      attachBuffs(owner_, generateBuffsFromCfg(state_, mSkillCfg->BUFF_BEFORE_CHANT_ON_CASTER(), mSkillCfg, mLevel,
                                               *owner_->props(), caster, owner_, target, this));
      if (target != nullptr) {
        attachBuffs(target, generateBuffsFromCfg(state_, mSkillCfg->BUFF_BEFORE_CHANT_ON_TARGET(), mSkillCfg, mLevel,
                                                 *owner_->props(), caster, target, nullptr, this));
      }
    }
    // A release target that is gone is no target: target id 0.
    raiseCastEvent<TriggerBeforeChantParam>(state_, owner_, UnitBaseProp(target), mSkillCfg, mLevel);
  }
  // A sub-skill keeps its master's chant-speed snapshot.
  if (mMasterSkillCfg == nullptr && owner_ != nullptr) owner_->captureChantSpeed();
}

void Skill::emitCastEvent() {
  if (state_ == nullptr || owner_ == nullptr || mSkillCfg == nullptr) return;
  // Raised with an empty target, so listeners learn the caster, skill and level only.
  raiseCastEvent<TriggerAfterSkillCastParam>(state_, owner_, UnitBaseProp(), mSkillCfg, mLevel);
}

bool Skill::canTransform(SkillConfig* cfg) { return cfg != nullptr && cfg->getTransformGroupId() != 0; }

// Group id 0 means no transformation, -1 turns the unit back into its original model, and any
// other id uses the first entry of that summon group. An empty group changes nothing.
void Skill::transform(State* state, Unit* unit, SkillConfig* cfg, int time) {
  if (state == nullptr || unit == nullptr || cfg == nullptr || state->owner() == nullptr || !canTransform(cfg)) return;
  BattleCore* core = state->owner();
  int done = 0;
  if (cfg->getTransformGroupId() == -1) {
    done = core->transformUnitByUnitModelId(state, unit, unit->getOriginalUnitModelId(), cfg->getTransformInheritHP(),
                                            cfg->getTransformHPPercentage(), cfg->getTransformAIPhase());
  } else {
    const std::vector<int> group = core->getSummonGroup(cfg->getTransformGroupId());
    if (group.empty()) return;
    done = core->transformUnitByNpcId(state, unit, group.front(), cfg->getTransformInheritHP(),
                                      cfg->getTransformHPPercentage(), cfg->getTransformAIPhase());
  }
  // The event is added only when the core reports a positive result, so a transformation that did
  // not happen is not announced.
  if (done > 0) state->addEphemeralEvent(new EvtOnTransformParam(time, cfg->getId(), unit->getId()));
}

}  // namespace zelkbattle
