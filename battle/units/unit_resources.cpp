// A unit's hit points, mana, rage, energy, combo points and soul: reads,
// clamped sets, changes with their blocking tags and gain factors,
// regeneration remainders, per-10,000 shares, the trigger actions on them,
// and the rolls and damage formulas that run against the unit.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "battle/config/config_projectile.h"
#include "battle/config/config_skill.h"
#include "battle/script/script_manager.h"
#include "battle/world/battle_core.h"
#include "battle/world/deal_damage.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/trigger_param.h"
#include "battle/world/unit.h"

namespace zelkbattle {

// The bounds may come in either order, so a caller can pass a start and an end without knowing
// which is larger, as moveToTargetPos does. Both ends are included: clampToRange(12, 10, 3) gives
// 10.
int clampToRange(int v, int a, int b) {
  const int low = std::min(a, b);
  const int high = std::max(a, b);
  return std::max(low, std::min(v, high));
}

// Text that does not begin with a number gives 0, and parsing stops at the first character that
// cannot belong to it, so "12ab" gives 12.
int textToInt(const std::string& text) { return text.empty() ? 0 : std::atoi(text.c_str()); }

namespace {

// 64-bit share of a maximum, truncated; 0 for a maximum of 0.
int percent10K(int value, int max) {
  // Guards the division for a unit without properties, whose maxima read 0. The product below
  // needs 64 bits as soon as value passes 214,748.
  if (max == 0) return 0;
  return static_cast<int>(static_cast<int64_t>(value) * 10000 / max);
}

// max × p / 10000 with the product taken in 64 bits and then, as the server
// does, in single precision; the division by 10000.0 promotes that float to
// double (a float quotient would round 32,768.998 up to 32,769).
int scaledByPercent10K(int max, int p) {
  // A float holds whole numbers exactly only up to 16,777,216, so larger products are rounded
  // here. For max 12,345 and p 3,333 the product 41,145,885 becomes 41,145,884, and the result is
  // 4114.
  const float product = static_cast<float>(static_cast<int64_t>(max) * p);
  const double v = product / 10000.0;
  // A value beyond the int range has no defined conversion: clamp first.
  if (!(v < 2147483648.0)) return std::numeric_limits<int32_t>::max();
  if (!(v >= -2147483648.0)) return std::numeric_limits<int32_t>::min();
  // The cast drops the fraction, so a share is rounded towards zero, unlike scaleGain, which
  // rounds up.
  return static_cast<int>(v);
}

// Gains are scaled by (factor + 10000) / 10000 and rounded up, in single
// precision.
int scaleGain(int delta, int factor) {
  // A gain of 5 with factor 1000 is 5 × 11000 / 10000 = 5.5 and becomes 6. A factor of -10000
  // cancels the gain. The change methods call this for positive deltas only, so costs and losses
  // are not scaled.
  const float v = std::ceil(static_cast<float>(delta) * (static_cast<float>(factor) + 10000.0f) / 10000.0f);
  if (!(v < 2147483648.0f)) return std::numeric_limits<int32_t>::max();
  if (!(v >= -2147483648.0f)) return std::numeric_limits<int32_t>::min();
  return static_cast<int>(v);
}

// current + delta without wrapping: the setters clamp into [0, max] anyway.
int addClamped(int a, int b) {
  // Adding in 64 bits keeps a huge gain a gain: 2,000,000,000 + 500,000,000 stops at the int
  // maximum, where a wrapped sum would be negative and the setter would empty the pool.
  const int64_t sum = static_cast<int64_t>(a) + b;
  return static_cast<int>(std::max<int64_t>(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()),
                                            std::numeric_limits<int32_t>::min()));
}

// The by-property trigger amounts: par × (factor + 10000) / 10000 in single
// precision, rounded half away from zero.
int scaledActionAmount(const std::string& par, const Property* p, int factor) {
  // "15" with factor 1000 gives 16.5 and becomes 17, and "-15" becomes -17. Negative amounts are
  // scaled too, unlike in scaleGain. Without properties the parsed number is used unscaled.
  float v = static_cast<float>(std::atoi(par.c_str()));
  if (p) v = v * static_cast<float>(factor + 10000) / 10000.0f;
  const float r = std::round(v);
  if (!(r < 2147483648.0f)) return std::numeric_limits<int32_t>::max();
  if (!(r >= -2147483648.0f)) return std::numeric_limits<int32_t>::min();
  return static_cast<int>(r);
}

}  // namespace

// ---- hit points ----

int Unit::hpMax() const { return hpType() == 2 ? proto().specialhpmax() : props()->hpmax(); }

// The value is stored before the event goes out, so a handler reads the new hit points. The event
// depends on the stored value having changed: healing a full unit is clamped back to the maximum
// and emits nothing. Without a state the value is still set, silently.
void Unit::setHp(int hp, bool emitEvent) {
  const int old = props()->curHp();
  props()->setCurHp(clampToRange(hp, 0, hpMax()));
  State* s = ctx();
  if (!s) return;
  s->debug("Unit(%d) setHp hp=%d hpMax=%d", getId(), hp, hpMax());
  if (emitEvent && props()->curHp() != old) s->emit(TriggerUnitHpChangedParam(s, getId(), npcId()));
}

void Unit::changeHp(int delta, bool force) {
  if (delta == 0) return;
  // A unit of hit point type 2 ignores ordinary damage and healing; only a forced change gets
  // through. setHp has no such guard, so direct sets still apply.
  if (hpType() == 2 && !force) return;
  setHp(addClamped(props()->curHp(), delta), true);
}

// Writes the hit points directly instead of through setHp, so a reset emits no change event.
void Unit::resetHp() {
  // The type must be switched before it is tested below, and hpMax() also depends on it from here
  // on. It is set even when the unit has no properties yet.
  if (proto().specialhpmax() > 0) setHpType(2);
  if (!props()) return;
  if (hpType() == 2) {
    props()->setCurHp(proto().specialhpmax());
    return;
  }
  // The configured remainder counts only when it lies strictly between 0 and the maximum. With a
  // maximum of 1000, 300 starts the unit at 300, while 0 or 1200 starts it at 1000.
  const int remain = proto().hpremain();
  const int max = props()->hpmax();
  props()->setCurHp(remain > 0 && remain < max ? remain : max);
}

int Unit::hpPercent10K() const { return percent10K(props()->curHp(), hpMax()); }

// Sets the hit points to a share of the maximum and does not add to them: 2500 with a maximum of
// 1000 leaves 250, whatever the unit had. Going through setHp, it also works on type 2 units
// without force.
void Unit::changeHPPercent10K(int p) { setHp(scaledByPercent10K(hpMax(), p), true); }

// ---- reads ----

int Unit::mana() const { return props() ? props()->curMp() : 0; }
// These reads return 0 for a unit without properties, which lets the percentage and change methods
// below use them without a check of their own.
int Unit::rage() const { return props() ? props()->curRage() : 0; }
int Unit::energy() const { return props() ? props()->curEnergy() : 0; }
int Unit::comboPoint() const { return props() ? props()->curComboPoint() : 0; }
int Unit::speed() const { return props() ? props()->speed() : 0; }
int Unit::absSpeed() const { return props() ? props()->absspeed() : 0; }
// An attack speed below 200 is raised to 200, but a unit without properties still reads 0.
int Unit::attackSpeed() const { return props() ? std::max(200, props()->attackspeed()) : 0; }
int Unit::rageMax() const { return props() ? props()->rpmax() : 0; }
int Unit::energyMax() const { return props() ? props()->epmax() : 0; }
int Unit::comboPointMax() const { return props() ? props()->cpmax() : 0; }
int Unit::mpre() const { return props() ? props()->mpre() : 0; }
int Unit::manaFraction() const { return props() ? props()->manaFraction : 0; }
int Unit::resilience() const { return props() ? props()->resilience() : 0; }
int Unit::mpcostp() const { return props() ? props()->mpcostp() : 0; }
int Unit::rpcostp() const { return props() ? props()->rpcostp() : 0; }
int Unit::epcostp() const { return props() ? props()->epcostp() : 0; }

int Unit::mpPercent10K() const { return props() ? percent10K(mana(), props()->mpmax()) : 0; }
int Unit::ragePercent10K() const { return percent10K(rage(), rageMax()); }
int Unit::energyPercent10K() const { return percent10K(energy(), energyMax()); }

// Sets mana to the given share of the maximum, so 5000 of 800 gives 400. It bypasses changeMana,
// and with it the blocking tag and the gain factor; the rage and energy versions do the same.
void Unit::changeMpPercent10K(int p) {
  if (props()) setMana(scaledByPercent10K(props()->mpmax(), p));
}
void Unit::changeRagePercent10K(int p) { setRage(scaledByPercent10K(rageMax(), p)); }
void Unit::changeEnergyPercent10K(int p) { setEnergy(scaledByPercent10K(energyMax(), p)); }

// Keeps a copy of both values, so later property changes do not reach chantSpeed until the next
// call. Without properties the earlier copy stays.
void Unit::captureChantSpeed() {
  if (!props()) return;
  chantSpeed.fast = props()->fast();
  chantSpeed.fastd = props()->fastd();
}

// Face 0 looks towards lower positions and 1 towards higher ones. A target on the unit's own
// position keeps the current face, so the unit does not turn for it.
int Unit::getUnitFaceByTargetPos(int p) const {
  if (p < pos()) return 0;
  if (p > pos()) return 1;
  return face();
}

// ---- sets and changes ----

void Unit::setMana(int v) {
  // The old value is kept to compare after clamping: setting a full pool above its maximum changes
  // nothing and emits no event.
  const int old = props()->curMp();
  props()->setCurMp(clampToRange(v, 0, props()->mpmax()));
  State* s = ctx();
  if (s && props()->curMp() != old) s->emit(TriggerUnitMpChangedParam(s, getId(), npcId()));
}

// Unlike mana and energy, rage and combo points are stored without emitting a change event.
void Unit::setRage(int v) {
  if (props()) props()->setCurRage(clampToRange(v, 0, props()->rpmax()));
}

void Unit::setEnergy(int v) {
  if (!props()) return;
  const int old = props()->curEnergy();
  props()->setCurEnergy(clampToRange(v, 0, props()->epmax()));
  State* s = ctx();
  if (s && props()->curEnergy() != old) s->emit(TriggerUnitEnergyChangedParam(s, getId(), npcId()));
}

void Unit::setComboPoint(int v) {
  if (props()) props()->setCurComboPoint(clampToRange(v, 0, props()->cpmax()));
}

// The tag stops gains only, so costs still go through while it is active. With mpfactor 2000 a
// gain of 10 becomes 12, and setMana then caps the total at the maximum.
void Unit::changeMana(int delta) {
  if (delta > 0 && hasBuffTag(1002, 0)) return;
  if (delta > 0 && props()) delta = scaleGain(delta, props()->mpfactor());
  setMana(addClamped(mana(), delta));
}

void Unit::changeRage(int delta) {
  if (delta > 0 && hasBuffTag(1003, 0)) return;
  if (delta > 0 && props()) delta = scaleGain(delta, props()->rpfactor());
  setRage(addClamped(rage(), delta));
}

void Unit::changeEnergy(int delta) {
  if (delta > 0 && hasBuffTag(1004, 0)) return;
  if (delta > 0 && props()) delta = scaleGain(delta, props()->epfactor());
  setEnergy(addClamped(energy(), delta));
}

// Combo points have a blocking tag but no gain factor, so the delta is added as given.
void Unit::changeComboPoint(int delta) {
  if (delta > 0 && hasBuffTag(1005, 0)) return;
  setComboPoint(addClamped(comboPoint(), delta));
}

// ---- regeneration ----

namespace {

// One resource's step: the rate per ms accumulates in 1/10000 points; whole
// points go through the change (gain factor, blocking tag), the rest stays
// (with the sign of the sum). A full resource that grows, or an empty one
// that shrinks, drops its remainder.
template <class Change, class Current>
void regenerate(int dt, int rate, int& remainder, int max, Change change, Current current) {
  // 64-bit product: a server rate times the step can leave int32 range; the
  // remainder is then kept within it.
  const int64_t sum = static_cast<int64_t>(remainder) + static_cast<int64_t>(dt) * rate;
  // With remainder 4000, dt 33 and rate 500 the sum is 20,500: 2 points are paid out and 500 is
  // kept. Division truncates towards zero, so -20,500 gives -2 and -500, and nothing is lost in
  // either direction.
  const int64_t whole = sum / 10000;
  // The change must come before the test on current() below, which needs the updated pool. Points
  // refused by a blocking tag are lost, since only the remainder is carried over.
  change(static_cast<int>(std::max<int64_t>(std::min<int64_t>(whole, std::numeric_limits<int32_t>::max()),
                                            std::numeric_limits<int32_t>::min())));
  remainder = static_cast<int>(sum % 10000);
  // Without this a full pool would bank a partial point and regain its first point early after
  // being spent.
  if ((current() >= max && rate > 0) || (current() <= 0 && rate < 0)) remainder = 0;
}

}  // namespace

// A unit without hit points neither regenerates nor loses its stored fraction. A negative rate
// drains the pool through changeMana, where neither the tag nor the factor applies.
void Unit::restoreMana(int dt) {
  if (props()->curHp() <= 0) return;
  regenerate(dt, props()->mpre(), props()->manaFraction, props()->mpmax(), [this](int d) { changeMana(d); },
             [this] { return mana(); });
}

void Unit::restoreRage(int dt) {
  if (props()->curHp() <= 0) return;
  regenerate(dt, props()->rpre(), props()->rageFraction, props()->rpmax(), [this](int d) { changeRage(d); },
             [this] { return rage(); });
}

void Unit::restoreEnergy(int dt) {
  if (props()->curHp() <= 0) return;
  regenerate(dt, props()->epre(), props()->energyFraction, props()->epmax(), [this](int d) { changeEnergy(d); },
             [this] { return energy(); });
}

// ---- trigger actions ----

void Unit::setManaAction(const std::string& par) {
  setMana(std::atoi(par.c_str()));
  if (State* s = ctx()) s->info("Unit(%d) setManaAction par=%s", getId(), par.c_str());
}

void Unit::modManaAction(const std::string& par) {
  // Goes through changeMana, so a positive amount is scaled and can be blocked, while
  // setManaAction above writes its number directly.
  changeMana(std::atoi(par.c_str()));
  if (State* s = ctx()) s->info("Unit(%d) modManaAction par=%s", getId(), par.c_str());
}

void Unit::modManaActionByProp(const std::string& par) {
  // A gain is scaled twice, here by mprep and then by mpfactor in changeMana. "100" with mprep
  // 2000 gives 120, and mpfactor 5000 makes that 180. The log shows 120, and is written even if
  // the gain was blocked.
  const int amount = scaledActionAmount(par, props(), props() ? props()->mprep() : 0);
  changeMana(amount);
  if (State* s = ctx()) s->info("Unit(%d) modManaActionByProp par=%s mana=%d", getId(), par.c_str(), amount);
}

void Unit::setRageAction(const std::string& par) {
  setRage(std::atoi(par.c_str()));
  if (State* s = ctx()) s->info("Unit(%d) setRageAction par=%s", getId(), par.c_str());
}

void Unit::modRageAction(const std::string& par) {
  changeRage(std::atoi(par.c_str()));
  if (State* s = ctx()) s->info("Unit(%d) modRageAction par=%s", getId(), par.c_str());
}

void Unit::modRageActionByProp(const std::string& par) {
  const int amount = scaledActionAmount(par, props(), props() ? props()->rprep() : 0);
  changeRage(amount);
  if (State* s = ctx()) s->info("Unit(%d) modRageActionByProp par=%s rage=%d", getId(), par.c_str(), amount);
}

void Unit::setEnergyAction(const std::string& par) {
  setEnergy(std::atoi(par.c_str()));
  if (State* s = ctx()) s->info("Unit(%d) setEnergyAction par=%s", getId(), par.c_str());
}

void Unit::modEnergyAction(const std::string& par) {
  changeEnergy(std::atoi(par.c_str()));
  if (State* s = ctx()) s->info("Unit(%d) modEnergyAction par=%s", getId(), par.c_str());
}

void Unit::modEnergyActionByProp(const std::string& par) {
  const int amount = scaledActionAmount(par, props(), props() ? props()->eprep() : 0);
  changeEnergy(amount);
  if (State* s = ctx()) s->info("Unit(%d) modEnergyActionByProp par=%s energy=%d", getId(), par.c_str(), amount);
}

void Unit::setComboPointAction(const std::string& par) {
  setComboPoint(std::atoi(par.c_str()));
  if (State* s = ctx()) s->info("Unit(%d) setComboPointAction par=%s", getId(), par.c_str());
}

void Unit::modComboPointAction(const std::string& par) {
  changeComboPoint(std::atoi(par.c_str()));
  if (State* s = ctx()) s->info("Unit(%d) modComboPointAction par=%s", getId(), par.c_str());
}

// ---- soul ----

void Unit::addSoul(int delta) {
  const int old = props()->getSoul();
  // Here now is the new soul amount, not a time. Soul has no maximum among the properties, so it
  // is bounded only by 0 and the int maximum.
  const int now = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(static_cast<int64_t>(old) + delta,
                                                                           std::numeric_limits<int32_t>::max())));
  props()->setSoul(now);
  State* s = ctx();
  if (now == old || !s) return;
  s->emit(TriggerUnitSoulChangedParam(s, getId(), npcId()));
  s->addEphemeralEvent(new EvtUnitSoulChangedParam(s->currentTime(), getId(), old, now));
}

int Unit::getSoulLostWhenKilled() const {
  const int soul = props()->getSoul();
  // Half the soul, rounded down but at least 1: 7 gives 3, while 1 and 0 both give 1.
  return soul >= 2 ? soul / 2 : 1;
}

// ---- resources for a set of skills ----

bool Unit::checkResoure(std::vector<Skill*>& skillList, bool warn) {
  // An empty list counts as not affordable, and no warning is logged for it.
  if (skillList.empty()) return false;
  // Sums in 64 bits: several server costs may pass int32 range together.
  int64_t mp = 0, rp = 0, ep = 0, cp = 0;
  for (Skill* skill : skillList) {
    const SkillConfig* cfg = skill ? skill->getConfig() : nullptr;
    // Null entries and skills without a configuration add no cost, so a list made only of these
    // passes.
    if (!cfg) continue;
    mp += cfg->getManaCost(skill->level());
    rp += cfg->getRageCost(skill->level());
    ep += cfg->getEnergyCost(skill->level());
    cp += cfg->getComboPointCost(skill->level());
  }
  // The warning names the first skill of the list, even if another one causes the shortage.
  const int firstId = skillList.front() ? skillList.front()->id() : 0;
  const char* shortfall = nullptr;
  // Having exactly the total is enough: 30 mana covers costs of 10 and 20. Only the first shortage
  // in this order is reported. Each text must keep its single %d, which firstId fills. Nothing is
  // spent here.
  if (mana() < mp) {
    shortfall = "not enough mana for skill=%d";
  } else if (rage() < rp) {
    shortfall = "not enough rage for skill=%d";
  } else if (energy() < ep) {
    shortfall = "not enough energy for skill=%d";
  } else if (comboPoint() < cp) {
    shortfall = "not enough combo point for skill=%d";
  }
  if (!shortfall) return true;
  if (warn && ctx()) ctx()->warn(shortfall, firstId);
  return false;
}

// ---- rolls and formulas ----

namespace {

Property* attackerOf(const DealDamageInfo& info) { return const_cast<Property*>(&info.casterProp.read()); }

// Damage without a definition counts as school 1, for which canDefenseDamage returns false.
int schoolOf(const DealDamageInfo& info) { return info.damageDef ? info.damageDef->school : 1; }

}  // namespace

bool Unit::rollHit(const DealDamageInfo& info) {
  SkillConfig* cfg = info.skillCfg;
  if (!cfg) return false;
  State* s = ctx();
  BattleCore* core = s ? s->owner() : nullptr;
  // The && binds tighter than the ?:, so a state without a core falls back to the ordinary miss
  // setting.
  const bool canMiss = core && core->isPvpBattleBroadSense() ? cfg->getCanMissPVP() : cfg->getCanMiss();
  // A skill that cannot miss hits without running the script roll.
  if (!canMiss) return true;
  return Script::RunRollHit(attackerOf(info), props(), cfg, info.skillLv);
}

bool Unit::rollBlock(const DealDamageInfo& info) {
  return Script::RunRollBlock(attackerOf(info), props(), info.skillCfg, info.skillLv);
}

bool Unit::rollCritical(const DealDamageInfo& info) {
  if (!info.skillCfg || !info.skillCfg->getCanCritical()) return false;
  return Script::RunRollCritical(attackerOf(info), props(), info.skillCfg, info.skillLv);
}

// The caster's properties go first and this unit's second, as in the other script calls here;
// swapping them would exchange attacker and target.
int Unit::increaseDamage(int amount, const DealDamageInfo& info, bool flag) {
  return Script::RunIncreaseDamage(attackerOf(info), props(), amount, schoolOf(info), flag);
}

int Unit::decreaseDamage(int amount, const DealDamageInfo& info, bool flag) {
  return Script::RunDecreaseDamage(attackerOf(info), props(), amount, schoolOf(info), flag);
}

int Unit::fiveElementsDamage(int amount, const DealDamageInfo& info) {
  return Script::RunFiveElementsDamage(attackerOf(info), props(), amount, schoolOf(info));
}

bool Unit::canDefenseDamage(int school) const {
  if (!props()) return false;
  // Only a full 10,000 counts, so 9,999 does not. Schools other than 2 and 3 return false.
  if (school == 2) return props()->radp() >= 10000;
  if (school == 3) return props()->rapp() >= 10000;
  return false;
}

int Unit::runSkillScript(SkillConfig* cfg, int level, Property* attacker, int a, int b, int c, int d) {
  return Script::RunSkill(attacker, props(), cfg, level, a, b, c, d);
}

}  // namespace zelkbattle
