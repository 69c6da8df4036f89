/*
 * Flies a projectile from its start to a unit or a point and delivers the damage request it
 * carries. On each update it spends life, follows its target and moves; short of the destination
 * it may strike units it passes, and on arrival it takes in blockers and then bounces or lands. A
 * bounce swaps caster and target and starts a new flight, while landing hands the request to
 * processDamage, summons and ends the projectile. mDamageFactor gathers the losses of the flight
 * and must be copied into mRequest before a hit is built.
 */
#include "battle/world/projectile.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "battle/config/config_projectile.h"
#include "battle/config/config_skill.h"
#include "battle/config/config_vocab.h"
#include "battle/framework/emit_param.h"
#include "battle/script/script.h"
#include "battle/support/saturating.h"
#include "battle/world/damage.h"
#include "battle/world/obj_factory.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelkbattle {

namespace {

// The tag that makes a unit turn every projectile back, whatever the skill.
constexpr int kForcedBounceTag = 992;

// One blocker's share: ceiling(factor/10000 × block/10000 × 10000) in single
// precision, in that order, as the game server computes it.
int32_t blockedFactor(int32_t factor, int32_t block) {
  // Two blockers of 5000 take a full 10000 to 5000 and then 2500. Because of the ceiling, a tiny
  // rounding difference can shift the result by one, so keep both the order and the float type.
  const float f = static_cast<float>(factor) / 10000.0f;
  const float b = static_cast<float>(block) / 10000.0f;
  const float product = f * b;
  return sat::truncate(std::ceil(product * 10000.0f));
}

}  // namespace

bool inBetween(int a, int b, int c) { return (a >= b && a <= c) || (a >= c && a <= b); }

Projectile::Projectile(State* state, int teamId) : Entity(state, teamId) { setKind(EntityKind_Projectile); }

Projectile::Projectile(State* next, const Projectile& source) : Entity(next, source), ProjectileFields(source) {}

Projectile* Projectile::create(State* state, const std::string& tag, int startPos, int targetPos, int teamId,
                               ProjectileConfig* cfg, const DealDamageInfo& request) {
  Projectile* p = CObjFactory::Instance()->CreateProjectile(state, teamId);
  p->mTag = tag;
  p->mCfg = cfg;
  p->mRequest = request;
  Property& prop = *p->props();
  prop.setPos(startPos);
  prop.targetPoint = targetPos;
  // Equal start and target positions give -1.
  prop.moveDir = startPos < targetPos ? 1 : -1;
  prop.deceased = false;
  prop.shouldRemove = false;
  prop.lifeRemain = kProjectileLife;
  return p;
}

void Projectile::release() { CObjFactory::Instance()->ReleaseProjectile(this); }

Entity* Projectile::clone(State* next) { return CObjFactory::Instance()->CreateProjectile(next, *this); }

void Projectile::recordFields(FieldRecorder& r) const {
  Entity::recordFields(r);
  r.object("Projectile " + std::to_string(getId()));
  r.table(static_cast<const ProjectileFields&>(*this));
}

int Projectile::distance() const { return mCfg != nullptr ? mCfg->getDistance() : 0; }
int Projectile::speed() const { return mCfg != nullptr ? mCfg->getSpeed() : 0; }
const DamageDef* Projectile::damageDef() const { return mCfg != nullptr ? mCfg->damageDef() : nullptr; }
int Projectile::getTargetPoint() const { return props()->targetPoint; }

bool Projectile::hasIntersectedWith(int entityId) const {
  return std::find(mHitList.begin(), mHitList.end(), entityId) != mHitList.end();
}

// Foretells the position after dt without moving anything. A projectile that is deceased, out of
// life or would reach its removal limit within dt stays put. From 100 with dt 50, direction -1 and
// speed 2 the answer is 0.
int Projectile::calMovePos(int dt) const {
  const Property& p = *props();
  if (sat::sub(p.lifeRemain, dt) < kProjectileRemoveAfter + 1 || p.lifeRemain <= 0 || p.deceased) return p.pos();
  const int64_t step = static_cast<int64_t>(dt) * p.moveDir * (mCfg != nullptr ? mCfg->getSpeed() : 1);
  return sat::clamp(p.pos() + step);
}

// Builds the request for one hit on a copy, leaving mRequest as it was for later hits. Damage
// comes from the skill level if set there, else from the damage definition, else it is 0.
DealDamageInfo Projectile::hitRequest() const {
  DealDamageInfo hit = mRequest;
  hit.kind = DamageSource_Projectile;
  hit.uid = getId();
  hit.tag = mTag;
  hit.damageDef = mCfg != nullptr ? mCfg->damageDef() : nullptr;
  // The skill's own level, not the master skill's (unlike the cast).
  const NullInt* levelDamage = mRequest.skillCfg != nullptr ? &mRequest.skillCfg->getSkillLvData(mRequest.skillLv).damage
                                                            : nullptr;
  if (levelDamage != nullptr && levelDamage->set) {
    hit.damage = levelDamage->value;
  } else {
    hit.damage = hit.damageDef != nullptr ? hit.damageDef->amount : 0;
  }
  return hit;
}

void Projectile::update(int now, int dt, State*) {
  Property& p = *props();
  p.lifeRemain = sat::sub(p.lifeRemain, dt);
  // The removal limit is tested before the end of life, so a long step that crosses both removes
  // the projectile at once.
  if (p.lifeRemain <= kProjectileRemoveAfter) {
    setShouldRemove(true);
    return;
  }
  if (p.lifeRemain <= 0) {
    setDeceased(true);
    return;
  }
  if (p.deceased || p.shouldRemove) return;
  State* s = ctx();
  if (s == nullptr) return;

  // Follow a target that is still there; the direction stays as launched, so
  // a target that jumps behind is met by the arrival test below.
  const int prevDest = p.targetPoint;
  // A target id below 1 means a flight to a fixed point. If the target unit has gone, the last
  // known point stays the destination.
  if (mRequest.target.id >= 1) {
    if (Unit* target = s->getUnitById(mRequest.target.id)) p.targetPoint = target->pos();
  }
  const int dest = p.targetPoint;
  const int from = p.pos();
  const int to = sat::clamp(from + static_cast<int64_t>(dt) * p.moveDir * speed());
  p.setPos(to);

  // Arrival means that the path crossed the old or new destination, or that the destination swept
  // over the projectile. Flying from 100 to 110 while the target leaps from 120 to 90, neither
  // point lies on the path, but 110 lies between 120 and 90, so it counts.
  const bool arrived = inBetween(dest, from, to) || inBetween(prevDest, from, to) || inBetween(to, prevDest, dest) ||
                       inBetween(from, prevDest, dest);
  if (!arrived) {
    if (mCfg != nullptr && mCfg->getCanDamageIntersect()) hitOnTheWay(*s, now, to);
    return;
  }
  // Blocking comes first because arrive builds its hits from the factor stored here.
  applyBlocking(*s);
  arrive(*s, now);
}

void Projectile::hitOnTheWay(State& s, int now, int at) {
  Unit* caster = s.getUnitById(mRequest.caster.id);
  if (caster == nullptr) return;
  // A list of its own (the hits run triggers that use the State's scratch),
  // kept from call to call: no flight is updated from inside a hit.
  thread_local std::vector<Unit*> passed;
  passed.clear();
  s.getUnitsIntersectWithPoint(passed, at);
  for (Unit* u : passed) {
    if (u->props() == nullptr || u->props()->curHp() < 1 || u->isFakeUnit() || u->teamId() == caster->teamId() ||
        hasIntersectedWith(u->getId())) {
      continue;
    }
    // The loss is taken before the hit, so even the first unit is struck with a reduced factor.
    // The script gets the number of units struck earlier, which is why the list grows after this
    // call. mCfg is not tested, as update calls this with a configuration present.
    const int reduction = Script::CalculateProjectileDamageReduction(
        mCfg->getDamageReductionScript(), caster->props(), u->props(), static_cast<int>(mHitList.size()),
        mCfg->getDamageReductionParam());
    mDamageFactor = sat::sub(mDamageFactor, reduction);
    mRequest.damageFactor = mDamageFactor;
    mHitList.push_back(u->getId());
    s.debug("Projectile::update() t(%d) mDamageFactor(%d) Unit(%d)", now, mDamageFactor, u->getId());
    DealDamageInfo hit = hitRequest();
    procDamage(s, u, now, hit, false, nullptr);
  }
}

void Projectile::applyBlocking(State& s) {
  // On the way back the factor keeps the blocking of the first flight and is not cut again.
  if (mRequest.bounced) return;
  Unit* caster = s.getUnitById(mRequest.caster.id);
  if (caster == nullptr) return;
  thread_local std::vector<Unit*> blockers;
  blockers.clear();
  s.getFoeUnitsWithProjectileBlock(caster->teamId(), blockers);
  s.getPalUnitsWithProjectileBlock(caster->teamId(), blockers);
  // The stretch runs from where the caster stands now, not from the launch point, and both ends
  // are left out. With the caster at 100 and the destination at 500, a blocker at 499 counts and
  // one at 500 doesn't.
  const int lo = std::min(caster->pos(), props()->targetPoint);
  const int hi = std::max(caster->pos(), props()->targetPoint);
  for (Unit* u : blockers) {
    if (u->pos() > lo && u->pos() < hi) mDamageFactor = blockedFactor(mDamageFactor, u->getProjectileBlockFactor());
  }
  mRequest.damageFactor = mDamageFactor;
}

void Projectile::arrive(State& s, int now) {
  Unit* target = mRequest.target.id >= 1 ? s.getUnitById(mRequest.target.id) : nullptr;
  if (target == nullptr) {
    land(s, now);
    return;
  }
  // The bounce roll is drawn only for a skill that may bounce.
  if (mRequest.skillCfg != nullptr && mRequest.skillCfg->getCanBounceSkill() && target->canBounceSkill()) {
    bounce(s, *target, false, now);
  } else if (target->hasBuffTag(kForcedBounceTag, 0) && mCfg != nullptr && mCfg->getCanBounce()) {
    bounce(s, *target, true, now);
  } else {
    land(s, now);
  }
}

void Projectile::bounce(State& s, Unit& target, bool forced, int now) {
  // Without its caster there is nowhere to turn to: fly on and try again at
  // the next arrival.
  Unit* caster = s.getUnitById(mRequest.caster.id);
  if (caster == nullptr) return;
  // The first bounce measures the damage with a quiet hit; later ones carry the same amount on.
  // Criticals are switched off before hitRequest copies the request, or the measuring hit could
  // still be critical.
  if (!mRequest.bounced) {
    if (forced) mRequest.canCritical = false;
    DealDamageInfo hit = hitRequest();
    const DealDamageResult took = procDamage(s, &target, now, hit, true, nullptr);
    mRequest.bounced = true;
    mRequest.initialCasterId = mRequest.caster.id;
    mRequest.bounceDamage = took.damage;
  }
  // Half is a whole-number division: a maximum of 1001 caps the returned damage at 500.
  if (forced) mRequest.bounceDamage = std::min(mRequest.bounceDamage, target.hpMax() / 2);
  std::swap(mRequest.caster, mRequest.target);
  if (target.props() != nullptr) mRequest.casterProp = *target.props();

  Property& p = *props();
  // The pointer was looked up before the swap, so this is still the unit that sent the projectile,
  // now its target.
  p.targetPoint = caster->pos();
  p.moveDir = p.targetPoint > p.pos() ? 1 : -1;
  p.deceased = false;
  p.shouldRemove = false;
  p.lifeRemain = kProjectileLife;
  s.addEphemeralEvent(new EvtOnProjectileBounceParam(getId(), mRequest.caster.id, mRequest.target.id, p.pos()));
}

// Summoning reads the records in mRequest, not the copy that processDamage may have changed.
void Projectile::land(State& s, int now) {
  DealDamageInfo hit = hitRequest();
  processDamage(s, hit, 0, nullptr);
  if (mCfg != nullptr) {
    const int targetKind = mRequest.skillCfg != nullptr ? mRequest.skillCfg->getTargetKind() : TARGET_KIND_NONE;
    Skill::summon(&s, mRequest.caster, mRequest.target, mRequest.targetPos, now, mCfg->getSummonArgs(), targetKind,
                  mCfg->getId(), Skill::SummonCause_Projectile);
  }
  setShouldRemove(true);
  setDeceased(true);
}

}  // namespace zelkbattle
