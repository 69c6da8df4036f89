// Skill range, reach, eligibility of the release target, facing and the
// damage area of a skill and of its projectile.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "battle/config/battle_config.h"
#include "battle/config/config_skill.h"
#include "battle/support/logger.h"
#include "battle/support/saturating.h"
#include "battle/world/battle_core.h"
#include "battle/world/damage.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelkbattle {

namespace {

// float → int truncated toward zero, held inside the int range: the unset
// "range" (2,147,483,647) scales past it, and converting an out-of-range
// float is undefined.
int truncClamped(float v) {
  // Written as a negated comparison so that NaN, which fails every comparison, ends here as
  // INT32_MAX instead of reaching the cast. The bound is 2^31 because a float holds that exactly,
  // while INT32_MAX itself would round.
  if (!(v < 2147483648.0f)) return std::numeric_limits<int32_t>::max();
  if (!(v >= -2147483648.0f)) return std::numeric_limits<int32_t>::min();
  return static_cast<int>(v);
}

// The modifier is in ten-thousandths on top of the full range, and the result rounds up: range 250
// with modifier 1500 gives 287.5, hence 288. Widening before adding 10000 keeps a large modifier
// from overflowing.
int ceilScaled(int range, int modifier) {
  return truncClamped(std::ceil(static_cast<float>(range) * static_cast<float>(static_cast<int64_t>(modifier) + 10000) / 10000.0f));
}

// Saturated: positions from the server may lie far apart.
int dist(Entity* a, Entity* b) {
  // A missing entity counts as distance 0, so a range check against it passes for any reach of 0
  // or more.
  if (a == nullptr || b == nullptr) return 0;
  return static_cast<int>(std::min<int64_t>(std::numeric_limits<int32_t>::max(), sat::distance(a->pos(), b->pos())));
}

}  // namespace

// ---- range ----

int Skill::effectiveRange(bool weaponRange) const {
  // Without a configuration the range is 0. The weapon's distance replaces the configured one only
  // if the caller asks for it, the skill is flagged for it and there is an owner.
  if (mSkillCfg == nullptr) return 0;
  int r = mSkillCfg->getRange();
  if (weaponRange && mSkillCfg->getWeaponRange() && owner_ != nullptr) r = owner_->attackDistance();
  if (owner_ != nullptr && owner_->props() != nullptr) {
    // Truncated, unlike the damage ranges, which round up: 250 with a factor of 1500 becomes 287
    // here.
    r = truncClamped(static_cast<float>(r) * static_cast<float>(static_cast<int64_t>(owner_->props()->attackrangefactor()) + 10000) /
                     10000.0f);
  }
  return r;
}

// Takes a percentage of a range: 333 at 50 percent is 166.5, cut to 166. Callers add the target's
// collision afterwards, in 64 bits.
int Skill::reachOf(int range, int percent) {
  // The server multiplies in 32 bits; the default range overflows there, so
  // the product is 64-bit and the reach held at INT32_MAX. Within the int
  // range the answers are the server's.
  const int64_t product = static_cast<int64_t>(range) * percent;
  // The unset range takes this branch: 2,147,483,647 at 100 percent overflows 32 bits as a
  // product, yet the integer division brings back exactly 2,147,483,647.
  if (product > std::numeric_limits<int32_t>::max()) {
    const int64_t reach = product / 100;
    return reach > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : static_cast<int>(reach);
  }
  if (product < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return truncClamped(static_cast<float>(product) / 100.0f);
}

// Uses the skill's own range, never the weapon's, and adds no collision, since a point has no
// body. The edge itself is in range. Without an owner the distance is measured from position 0.
bool Skill::withInRangePoint(int point, int percent) const {
  const int p0 = owner_ != nullptr ? owner_->pos() : 0;
  const int64_t reach = reachOf(effectiveRange(false), percent);
  return std::llabs(static_cast<int64_t>(point) - p0) <= reach;
}

// The target's collision lengthens the reach: range 300 and collision 40 accept a distance of 340
// but not 341. A null target passes, so callers that need a real unit must check for one
// themselves.
bool Skill::withinRange(Unit* target, int percent) const {
  if (mSkillCfg == nullptr) return false;
  if (target == nullptr) return true;
  const int64_t reach = static_cast<int64_t>(target->rangeCollision()) + reachOf(effectiveRange(true), percent);
  return dist(owner_, target) <= reach;
}

bool Skill::withinRangeWhenChant() const {
  static const std::string kKey = "over_skill_range_percent";
  const int percent = BattleConfig::getInstance()->getKVPairsValue(kKey, 100);
  switch (getTargetKind()) {
    case 1: {
      if (state_ == nullptr) return true;
      Unit* target = state_->getUnitById(mReleaseTarget.id);
      // A target whose id no longer resolves counts as in range here; checkCurrentTargetEligible
      // is the check that rejects it.
      return target == nullptr || withinRange(target, percent);
    }
    case 2:
    case 3:
      return withInRangePoint(mReleaseTargetPoint, percent);
    default:
      return true;
  }
}

// Gives the edge of the reach on the caster's side. For a target at 1000 with collision 40 and
// range 300, a caster at 200 gets 660 and one at 1500 gets 1340. A caster on the same position
// gets the upper side. The caster's present distance plays no part, so the edge is returned even
// if it already stands closer.
int Skill::getNearestAttackPos(Unit* target) const {
  if (owner_ == nullptr) return 0;
  if (target == nullptr || mSkillCfg == nullptr) return owner_->pos();
  const int64_t c = target->rangeCollision();
  const int64_t r = effectiveRange(true);
  const int64_t t = target->pos();
  const int64_t p = owner_->pos() < t ? t - c - r : t + c + r;
  // With the unset range the sum leaves the int range, so it is held there before narrowing.
  return static_cast<int>(std::clamp<int64_t>(p, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max()));
}

bool Skill::canApply(Unit* target) const {
  if (!applicable()) return false;
  const int kind = getTargetKind();
  // Eligibility comes first because it rejects a null target, which withinRange would accept.
  // Other target kinds depend on applicable() alone.
  if (kind == 1 || kind == 3) return isUnitEligibleTarget(target) && withinRange(target, 100);
  return true;
}

// ---- eligibility ----

bool Skill::isEligibleTargetByCfg(State* state, SkillConfig* cfg, Unit* caster, Unit* target) {
  if (state == nullptr || cfg == nullptr || caster == nullptr || target == nullptr) return false;
  if (!target->isEligibleTarget(cfg->getCanReleaseReaper())) return false;
  if (target->isInCompleteStealth()) return false;
  // Complete stealth hides a unit from its own team too; plain stealth and disguise hide it only
  // from other teams.
  if (target->teamId() != caster->teamId() && (target->isInStealth() || target->isInDisguise())) return false;
  // The zeros stand for no buff caster, no bounce-back target and no follow-attack target.
  // getEligibleTargetsByInfos makes the same tests while listing units, so a change here usually
  // belongs there as well.
  return isEligibleTarget(*state, cfg, target->getId(), caster->getId(), target->teamId(), caster->teamId(), 0, 0, 0);
}

bool Skill::isUnitEligibleTarget(Unit* target) const { return isEligibleTargetByCfg(state_, mSkillCfg, owner_, target); }

bool Skill::checkCurrentTargetEligible() const {
  if (getTargetKind() != 1) return true;
  // Tested before the id, so a full-screen skill passes without any chosen target.
  if (isFullScreenSkill()) return true;
  if (mReleaseTarget.id == 0) return false;
  if (state_ == nullptr) return true;
  Unit* target = state_->getUnitById(mReleaseTarget.id);
  if (target == nullptr) return false;
  if (mSkillCfg == nullptr) return true;
  // Asks only the unit's own check; the stealth and team tests of isEligibleTargetByCfg are not
  // repeated for a target already chosen.
  return target->isEligibleTarget(mSkillCfg->getCanReleaseReaper());
}

Unit* Skill::pickAssignTarget() const {
  if (owner_ == nullptr || state_ == nullptr) return nullptr;
  const int id = owner_->getNextBasicTargetId();
  if (id < 1) return nullptr;
  Unit* u = state_->getUnitById(id);
  return u != nullptr && isUnitEligibleTarget(u) ? u : nullptr;
}

Unit* Skill::pickNearerTarget(State*, Unit* caster, const std::vector<Unit*>& candidates) {
  Unit* best = nullptr;
  int bestDist = 99999999;
  for (Unit* u : candidates) {
    const int d = dist(caster, u);
    // The strict comparison keeps the earlier candidate on a tie. One at 99,999,999 or farther is
    // never picked, so the result can be null for a list that is not empty.
    if (d < bestDist) {
      best = u;
      bestDist = d;
    }
  }
  return best;
}

void Skill::faceToTarget() {
  switch (getTargetKind()) {
    case 1:
    case 3:
      if (mReleaseTarget.id != 0 && state_ != nullptr && owner_ != nullptr) {
        if (Unit* u = state_->getUnitById(mReleaseTarget.id)) owner_->faceTo(u);
      }
      break;
    case 2:
      if (owner_ != nullptr) owner_->faceToPoint(mReleaseTargetPoint);
      break;
    default:
      break;
  }
}

// ---- damage areas ----

int Skill::getDamageRange() const {
  if (mSkillCfg == nullptr) return 0;
  const int aoe = owner_ != nullptr && owner_->props() != nullptr ? owner_->props()->aoerange() : 0;
  return ceilScaled(mSkillCfg->getDamageRange(), aoe);
}

int Skill::getProjectileDamageRange() const {
  if (!hasProjectile()) return 0;
  ProjectileConfig* p = mSkillCfg->getProjectiles().front();
  if (p == nullptr || p->getDamageDefs().empty()) return 0;
  const int range = p->damageDef()->range;
  // Without an owner the configured range is returned unscaled, while an owner without properties
  // gives 0.
  if (owner_ == nullptr) return range;
  if (owner_->props() == nullptr) return 0;
  return ceilScaled(range, owner_->props()->aoerange());
}

namespace {

int rangeKindOf(State* s, const DamageDef* def, bool stateLog) {
  if (s == nullptr || def == nullptr) return 1;
  switch (def->kind) {
    case 1:
      return 1;
    case 2: {
      BattleCore* core = s->owner();
      if (core == nullptr) return 1;
      // Compares the configured range, before any area modifier, and only an exact match with the
      // map size gives 3.
      return core->getMapSize() == def->range ? 3 : 2;
    }
    case 3:
      return 4;
    default:
      if (stateLog) {
        s->error("unknown damage kind");
      } else {
        glog.error("unknown damage kind");
      }
      return 1;
  }
}

}  // namespace

int Skill::getSkillDamageRangeKind() const { return rangeKindOf(state_, damageDef(), true); }

int Skill::getProjectileDamageRangeKind() const {
  if (!hasProjectile() || mSkillCfg->getProjectiles().front() == nullptr) return 1;
  return rangeKindOf(state_, mSkillCfg->getProjectiles().front()->damageDef(), false);
}

bool Skill::isFullScreenSkill() const {
  BattleCore* core = state_ != nullptr ? state_->owner() : nullptr;
  // Equality, not "at least": a configured range larger than the map does not count as full
  // screen.
  return core != nullptr && mSkillCfg != nullptr && mSkillCfg->getDamageRange() == core->getMapSize();
}

// One effect that cannot be ignored decides the answer, and an empty list gives true. A basic
// attack passes effect 3 whatever its configuration says.
bool Skill::canIgnoreRestrictEffects(const std::vector<int>& effects) const {
  for (int effect : effects) {
    const bool ignored = (isBasicAttack() && effect == 3) || mSkillCfg == nullptr ||
                         mSkillCfg->isCanIgnoreBuffEffect(effect);
    if (!ignored) return false;
  }
  return true;
}

bool Skill::hasSummonArgs(SkillConfig* cfg) { return cfg != nullptr && cfg->hasSummonArgs(); }

bool Skill::checkSummonNumBySkillCfg(State* state, int teamId, SkillConfig* cfg) {
  if (state == nullptr || cfg == nullptr) return false;
  if (!cfg->hasSummonArgs()) return true;
  static std::vector<Unit*> summons;  // refilled by every call
  summons.clear();
  state->getPalSummons(teamId, summons);
  // Counts the whole team's summons, not the caster's own. The comparison is strict because it
  // asks for room for one more: with a maximum of 3, two summons pass and three do not.
  return static_cast<int64_t>(summons.size()) < cfg->getSummonMax();
}

bool Skill::checkSummonNum() const {
  if (state_ == nullptr || owner_ == nullptr) return false;
  return checkSummonNumBySkillCfg(state_, owner_->teamId(), mSkillCfg);
}

}  // namespace zelkbattle
