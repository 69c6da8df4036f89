// The always-native rules: attribute derivation, roll chances, damage
// adjustments, five-element bonus.
//
// Bit-exactness: every expression keeps the order of operations the game
// server uses (the build forbids contraction into fused multiply-adds). All
// arithmetic is double precision on the attributes except where a comment
// names a 32-bit integer step; those wrap instead of overflowing.
#include "battle/script/lua_to_cpp.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

#include "battle/framework/property.h"

namespace zelkbattle {

// Formula name to member function, one table per signature. They are shared by the whole class and
// hold no formulas until RegisterFuncs has run.
LuaToCppBattle::Table<LuaToCppBattle::SkillFunc> LuaToCppBattle::mSkillFuncs;
LuaToCppBattle::Table<LuaToCppBattle::BuffDoFunc> LuaToCppBattle::mBuffDoFuncs;
LuaToCppBattle::Table<LuaToCppBattle::BuffAddFunc> LuaToCppBattle::mBuffAddFuncs;

// The keys are the function names turned into strings, so renaming a formula also changes the name
// it is looked up by. The buff list is the one that generates the function bodies elsewhere; a
// special row adds just its table entry here and needs a handwritten body.
void LuaToCppBattle::RegisterFuncs() {
#define ZELK_REGISTER_SKILL(name) mSkillFuncs[#name] = &LuaToCppBattle::name;
  ZELK_SKILL_FORMULAS(ZELK_REGISTER_SKILL)
#undef ZELK_REGISTER_SKILL
#define ZELK_BUFFDO(name, writes) mBuffDoFuncs[#name] = &LuaToCppBattle::name;
#define ZELK_BUFFDO_SPECIAL(name) mBuffDoFuncs[#name] = &LuaToCppBattle::name;
#include "battle/script/buff_formulas.h"
#undef ZELK_BUFFDO
#undef ZELK_BUFFDO_SPECIAL
#define ZELK_REGISTER_GRANT(name) mBuffAddFuncs[#name] = &LuaToCppBattle::name;
  ZELK_BUFF_GRANTS(ZELK_REGISTER_GRANT)
#undef ZELK_REGISTER_GRANT
}

// Truncates toward zero and saturates: 1234.9 gives 1234, -0.5 gives 0 and 3e9 gives INT_MAX. The
// checks come before the cast because converting NaN or an out-of-range double to int is undefined
// in C++.
int LuaToCpp::toInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return static_cast<int>(v);
}

namespace {

// 32-bit two's-complement steps, without signed overflow.
int32_t add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t sub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
// A product past the range wraps: 2 * 1500000000 gives -1294967296. The damage code relies on this
// where it works in integers.
int32_t mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// A percentage attribute in ten-thousandths as a factor.
double P(double x) { return x / 10000.0 + 1; }

// NaN compares false and passes through unchanged; toInt later turns it into 0.
double atLeast(double v, double lo) { return v < lo ? lo : v; }

// min(x, 5000) + max((x - 5000) / 3, 0): the diminishing part above 5000
// of penetration and tenacity.
double softCap(double x) { return std::min(x, 5000.0) + atLeast((x - 5000) / 3, 0); }

}  // namespace

// Derives the final attributes from the layered inputs. The inputs and the fields written are
// different ones, so calling it again with unchanged inputs gives the same maxima and ratings.
// Results stay in double until the setters, so rounding does not build up between layers.
void LuaToCpp::caclProp(Property* p) {
  if (p == nullptr) return;
  const Property& a = *p;
  // L is the level capped at 100; LV(x) the growth of x over L - 1 levels.
  const double L = std::min(a.level(), 100);
  // Level 1 adds nothing; a growth of 200 at level 51 adds 200 * 50 / 100 = 100.
  auto LV = [L](double x) { return (x * (L - 1)) / 100.0; };

  // Works from the inside out, each percentage scaling everything added before it. With bahp 1000,
  // a level growth of 100 and bahpp 5000, the inner part is 1100 * 1.5 = 1650; athp 350 makes it
  // 2000, and the remaining terms at 0 leave it there. The floor of 1 keeps the maximum positive.
  const double hpmax = atLeast(
      ((a.skhp() + (a.athp() + (a.bahp() + LV(a.bahplv())) * P(a.bahpp())) * P(a.athpp())) * P(a.skhpp())) *
          P(a.hpfix()),
      1);
  const double ar =
      atLeast((a.skar() + (a.atar() + (a.baar() + LV(a.baarlv())) * P(a.baarp())) * P(a.atarp())) * P(a.skarp()), 0);
  const double mr =
      atLeast((a.skmr() + (a.atmr() + (a.bamr() + LV(a.bamrlv())) * P(a.bamrp())) * P(a.atmrp())) * P(a.skmrp()), 0);
  // The flat bapenetrationlv in both attack terms is the rule, not a level term.
  const double ad = atLeast(((a.skad() + (a.atad() + ((static_cast<double>(a.baad()) + a.bapenetrationlv()) +
                                                      LV(a.baadlv())) *
                                                         P(a.baadp())) *
                                             P(a.atadp())) *
                             P(a.skadp())) *
                                P(a.attackfix()),
                            1);
  const double ap = atLeast(((a.skap() + (a.atap() + ((static_cast<double>(a.baap()) + a.bapenetrationlv()) +
                                                      LV(a.baaplv())) *
                                                         P(a.baapp())) *
                                             P(a.atapp())) *
                             P(a.skapp())) *
                                P(a.attackfix()),
                            1);
  const double parry = atLeast((a.skparry() + (a.atparry() + (a.baparry() + LV(a.baparrylv())) * P(a.baparryp())) *
                                                  P(a.atparryp())) *
                                   P(a.skparryp()),
                               0);
  const double tenacity = std::min(
      atLeast((a.sktenacity() + (a.attenacity() + (a.batenacity() + LV(a.batenacitylv())) * P(a.batenacityp())) *
                                    P(a.attenacityp())) *
                  P(a.sktenacityp()),
              0),
      40000.0);
  // Unlike its neighbours this has no level growth, and it is not capped here; the readers pass it
  // through softCap.
  const double penetration = atLeast(
      (a.skpenetration() + (a.atpenetration() + a.bapenetration() * P(a.bapenetrationp())) * P(a.atpenetrationp())) *
          P(a.skpenetrationp()),
      0);
  // Has no lower bound, so strong negative percentages or flat values can carry through to the
  // stored result.
  const double attackspeed =
      (a.skattackspeed() +
       (a.atattackspeed() + (a.baattackspeed() + LV(a.baattackspeedlv())) * P(a.baattackspeedp())) *
           P(a.atattackspeedp())) *
      P(a.skattackspeedp());

  // The ratings scale their equipment percentage on a curve around the base.
  const double critB = (a.bacritrt() + LV(a.bacritrtlv())) * P(a.bacritrtp());
  // The percentage applies to 1 + 0.05 + critB / 20700 rather than to the rating, and critX is the
  // surplus over critB. With critB 2070 and atcritrtp 1000, 1.15 * 1.1 = 1.265, which converts
  // back to 4450.5, so critX is about 2380.5. At atcritrtp 0 the surplus vanishes.
  const double critX = (((critB / 20700.0 + 0.05) + 1) * P(a.atcritrtp()) - 1 - 0.05) * 20700.0 - critB;
  const double critrt = atLeast(((critB + critX) + a.skcritrt()) * P(a.skcritrtp()), 0);
  // hitrt's first term scales with bacritrtp: the rule as the server has it.
  const double hitH = a.bahitrt() * P(a.bacritrtp());
  // The same idea on a curve of 11000 without the 0.05: hitH 1100 with athitrtp 1000 gives 1.1 *
  // 1.1 = 1.21, or 2310, a surplus of 1210. The base joins separately in hitrt, with its level
  // growth.
  const double hitX = ((hitH / 11000.0 + 1) * P(a.athitrtp()) - 1) * 11000.0 - hitH;
  const double hitrt =
      atLeast(((hitX + (a.bahitrt() + LV(a.bahitrtlv())) * P(a.bahitrtp())) + a.skhitrt()) * P(a.skhitrtp()), 0);
  const double dodgeD = a.badodgert() * P(a.badodgertp());
  const double dodgeX = ((dodgeD / 11000.0 + 1) * P(a.atdodgertp()) - 1) * 11000.0 - dodgeD;
  // Not floored, so dodgert can be negative; hitChance raises it to 0 before dividing.
  const double dodgert =
      ((dodgeX + (a.badodgert() + LV(a.badodgertlv())) * P(a.badodgertp())) + a.skdodgert()) * P(a.skdodgertp());

  // The cast makes the sum a double one, so two large integers cannot overflow before the floor
  // applies.
  const double mpmax = atLeast(static_cast<double>(a.bamp()) + a.atmp(), 0);
  const double rpmax = atLeast(static_cast<double>(a.barp()) + a.atrp(), 0);
  const double epmax = atLeast(static_cast<double>(a.baep()) + a.atep(), 0);
  const double mpre = (static_cast<double>(a.bampre()) + a.atmpre()) * P(a.mprep());
  const double rpre = (static_cast<double>(a.barpre()) + a.atrpre()) * P(a.rprep());
  const double epre = (static_cast<double>(a.baepre()) + a.atepre()) * P(a.eprep());
  // Slow and haste multiply instead of cancelling: 400 with both percentages at 5000 becomes 200,
  // then 300.
  const double speed =
      atLeast(((static_cast<double>(a.baspeed()) + a.atspeed()) * (1 - a.speeddownp() / 10000.0)) * P(a.speedupp()), 0);
  const double as = (a.baas() * P(a.asp())) * (1 - a.asap() / 10000.0);
  const double cc = (static_cast<double>(a.bacc()) + a.atcc()) * P(a.ccp());
  const double ccadd = static_cast<double>(a.baccadd()) + a.iccadd();

  // From here on the Property changes. The maxima must be stored before the cuts below, which read
  // them back through the getters.
  p->set_hpmax(toInt(hpmax));
  p->set_ar(toInt(ar));
  p->set_mr(toInt(mr));
  p->set_ad(toInt(ad));
  p->set_ap(toInt(ap));
  p->set_parry(toInt(parry));
  p->set_tenacity(toInt(tenacity));
  p->set_penetration(toInt(penetration));
  p->set_attackspeed(toInt(attackspeed));
  p->set_critrt(toInt(critrt));
  p->set_hitrt(toInt(hitrt));
  p->set_dodgert(toInt(dodgert));
  p->set_mpmax(toInt(mpmax));
  p->set_rpmax(toInt(rpmax));
  p->set_epmax(toInt(epmax));
  p->set_mpre(toInt(mpre));
  p->set_rpre(toInt(rpre));
  p->set_epre(toInt(epre));
  p->set_speed(toInt(speed));
  p->set_as(toInt(as));
  p->set_cc(toInt(cc));
  p->set_ccadd(toInt(ccadd));

  // Current values are cut to the new maxima (compared before truncation),
  // never raised.
  if (p->curHp() > hpmax) p->setCurHp(p->hpmax());
  if (p->curMp() > mpmax) p->setCurMp(p->mpmax());
  if (p->curRage() > rpmax) p->setCurRage(p->rpmax());
  if (p->curEnergy() > epmax) p->setCurEnergy(p->epmax());
  // cpmax is not derived in this method; the value already in the Property is the limit.
  if (p->curComboPoint() > p->cpmax()) p->setCurComboPoint(p->cpmax());
}

// Gives ten-thousandths, unclamped. At target level 70, c is 500 + 70 * 150 = 11000. With hitrt
// and dodgert both 2200 the factors 1.2 and 5 / 6 leave 0.9, and since the float 0.9 lies slightly
// below that value, truncation gives 8999.
int LuaToCpp::hitChance(const Property& attacker, const Property& target) {
  const double c = 500 + std::min(target.level(), 70) * 150.0;
  const double dodge = atLeast(target.dodgert(), 0);
  // The factor is 0.9 as a float widened to double, as the server has it.
  const double f = static_cast<double>(0.9f);
  return toInt((attacker.hitp() / 10000.0 + (attacker.hitrt() / c + 1) * f * (1 - dodge / (c + dodge)) -
                target.dop() / 10000.0) *
               10000.0);
}

// Linear and unclamped, in ten-thousandths: parry 300 gives 1000, and 3000 already reaches 10000.
int LuaToCpp::blockChance(const Property& target) { return toInt(target.parry() / 3000.0 * 10000.0); }

int LuaToCpp::criticalChance(const Property& attacker, const Property& target) {
  // Tenacity 8000 counts as 5000 + 3000 / 3 = 6000, so a critrt of 10350 gives 0.5 * 0.4, or 2000.
  // From tenacity 20000 on, resist is at least 10000 and the result is no longer positive for a
  // non-negative critrt.
  const double resist = softCap(target.tenacity());
  return toInt(((attacker.critrt() / 20700.0 + 0.0) * (1 - resist / 10000.0)) * 10000.0);
}

namespace {

// The attacker's bonus against the target's master type.
int32_t typeBonus(const Property& attacker, int masterType) {
  // A type outside 1 to 5 gives 0, which leaves the factor built from it at 1.
  switch (masterType) {
    case 1: return attacker.weapon1();
    case 2: return attacker.element1();
    case 3: return attacker.magic1();
    case 4: return attacker.environment1();
    case 5: return attacker.building1();
    default: return 0;
  }
}

// The target's resistance against the attacker's master type.
int32_t typeResistance(const Property& target, int masterType) {
  switch (masterType) {
    case 1: return target.weapon0();
    case 2: return target.element0();
    case 3: return target.magic0();
    case 4: return target.environment0();
    case 5: return target.building0();
    default: return 0;
  }
}

}  // namespace

// Applies the attacker's side of a blow. An unknown school or a null party returns the damage
// untouched.
int LuaToCpp::increaseDamage(Property* attacker, Property* target, int damage, int school, bool isCritical) {
  // The range test depends on the order of the enum: a school added outside these bounds would
  // skip the whole calculation.
  if (school < DamageSchool_Physical || school > DamageSchool_TrueHeal) return damage;
  if (attacker == nullptr || target == nullptr) return damage;
  const Property& A = *attacker;
  double C = 0;
  int32_t G = 0;
  if (isCritical) {
    // The critical part is a cube capped at 10000, on top of a fixed 10000. critrt 3500 gives 35
    // cubed / 35 = 1225, so C is 11225 and the damage is multiplied by 2.1225. The cap holds the
    // multiplier at 3.
    C = std::min(std::pow(A.critrt() / 100.0, 3.0) / 35.0, 10000.0) + 10000;
    G = sub32(A.critrtincrease(), target->critrtreduce());
  }
  double T = typeBonus(A, target->getMasterType());
  int32_t M = 0, K = 0, H = 0, F = 0;
  switch (school) {
    case DamageSchool_Physical:
      M = A.iadp();
      K = A.coreiadp();
      break;
    case DamageSchool_Magic:
      M = A.iapp();
      K = A.coreiapp();
      break;
    case DamageSchool_True:
      M = A.irdp();
      break;
    case DamageSchool_Heal: {
      // Healing drops the critical terms even when isCritical is set, and T below replaces the
      // type bonus.
      C = 0;
      G = 0;
      M = sub32(A.healincrease(), A.healreduce());
      H = A.healp();
      F = A.healfix();
      // The heal ratio: the sum in 32-bit integers, the ratio in double.
      const int32_t v = std::max(std::max(A.ad(), A.ap()), 1);
      const int32_t E = toInt(softCap(A.penetration()));
      const int32_t sum = add32(mul32(2, add32(A.hitrt(), mul32(5, v))), mul32(5, E));
      T = static_cast<double>(sum) / (12.0 * v) * 10000.0 - 10000.0;
      break;
    }
    default:  // true heal: no factor at all
      C = 0;
      G = 0;
      T = 0;
      break;
  }
  // A term at 0 is neutral. For a plain physical blow of 1000 with M 2000 and T 5000 the result is
  // 1000 * 1.2 * 1.5 = 1800. M joins 10000 as an integer, the other terms as doubles.
  const double r = ((((((damage * (C + 10000)) / 10000.0) * (G / 10000.0 + 1)) * add32(M, 10000)) / 10000.0) *
                    (H / 10000.0 + 1) * (F / 10000.0 + 1) * (T / 10000.0 + 1) * (K / 10000.0 + 1));
  return toInt(r);
}

// Applies the target's side: armour, percentages, block and type resistance for blows, healedp for
// heals.
int LuaToCpp::decreaseDamage(Property* attacker, Property* target, int damage, int school, bool isBlocked) {
  if (attacker == nullptr || target == nullptr) return damage;
  const Property& A = *attacker;
  const Property& T = *target;
  const double E = softCap(A.penetration());
  const int32_t B = isBlocked ? 5000 : 0;
  // Resistance divides instead of subtracting, so its effect flattens out: 2500 gives a factor of
  // 0.8 and 10000 gives 0.5.
  const double typeFactor = 10000.0 / add32(typeResistance(T, A.getMasterType()), 10000);
  // At attacker level 70 the level term is 9800, so an armour of 10000 without penetration halves
  // the damage: 1000 becomes 500, and a flat reduction of 50 leaves 450. The flat part comes off
  // last, unscaled by any percentage, and nothing here stops the result from going below zero.
  auto resisted = [&](int32_t armour, int32_t pct, int32_t corePct, int32_t flat) {
    const double a = armour * (1 - E / 10000.0);
    const int32_t levelTerm = mul32(140, std::min(A.level(), 70));  // an integer step
    const double factor = 1 - ((a * 10000.0) / ((a + 200.0) + levelTerm)) / 10000.0;
    return toInt(((((((damage * factor) * sub32(10000, pct)) / 10000.0) * sub32(10000, B)) / 10000.0) * typeFactor *
                  sub32(10000, corePct)) /
                     10000.0 -
                 flat);
  };
  switch (school) {
    case DamageSchool_Physical: return resisted(T.ar(), T.radp(), T.coreradp(), T.rad());
    case DamageSchool_Magic: return resisted(T.mr(), T.rapp(), T.corerapp(), T.rap());
    case DamageSchool_True:
      // True damage skips armour, the core percentage and the flat reduction, but block and type
      // resistance still count.
      return toInt(((((static_cast<double>(damage) * sub32(10000, T.rrdp())) / 10000.0) * sub32(10000, B)) / 10000.0) *
                   typeFactor);
    case DamageSchool_Heal:
    case DamageSchool_TrueHeal:
      // The floor stops a healedp above 10000 from turning a heal into damage; 3000 leaves seven
      // tenths. Block and type resistance play no part.
      return toInt((static_cast<double>(damage) * std::max(sub32(10000, T.healedp()), 0)) / 10000.0);
    default: return damage;
  }
}

int LuaToCpp::fiveElementsDamage(Property* attacker, Property* target, int damage, int school) {
  if (school < DamageSchool_Physical || school > DamageSchool_True) return damage;
  if (attacker == nullptr || target == nullptr) return damage;
  const Property& A = *attacker;
  const Property& T = *target;
  std::array<std::pair<int, int>, 5> pairs = {{{A.water1(), T.water0()},
                                               {A.fire1(), T.fire0()},
                                               {A.metal1(), T.metal0()},
                                               {A.wood1(), T.wood0()},
                                               {A.earth1(), T.earth0()}}};
  // The factors belong to the position after sorting, not to an element. The stable sort keeps the
  // order listed above for pairs that compare equal, so ties give the same result on each run.
  std::stable_sort(pairs.begin(), pairs.end(), &LuaToCpp::compareDes);
  const int32_t factors[5] = {A.factor1(), A.factor2(), A.factor3(), A.factor4(), A.factor5()};
  double sum = 0;
  for (int k = 0; k < 5; ++k) {
    // The difference is taken in 64 bits so that it cannot overflow, and resistance above the
    // attack counts as 0, not as a penalty.
    const double d = std::max<int64_t>(static_cast<int64_t>(pairs[k].first) - pairs[k].second, 0);
    // An unset factor divides by 1 instead of by zero.
    const double f = factors[k] != 0 ? factors[k] : 1;
    // ((d1 / 10000 / f1 + 1) + d2 / 10000 / f2) + ...: the 1 joins after the first term.
    sum = k == 0 ? d / 10000.0 / f + 1 : sum + d / 10000.0 / f;
  }
  // Differences of 5000 and 5000 with factors 1 and 2 give 1 + 0.5 + 0.25 = 1.75, so 1000 becomes
  // 1750. With no positive difference the sum is 1 and the damage is unchanged.
  return toInt(damage * sum);
}

}  // namespace zelkbattle
