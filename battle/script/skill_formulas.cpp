// The native skill formulas: the raw amount of a hit or heal before the
// adjustments, by the name a skill's "scriptName" gives.
//
// Integer rules: 32-bit two's-complement wrap-around for sums and products
// (the server's int arithmetic; signed overflow is undefined in C++, so the
// steps go through unsigned), "/" truncates toward zero, q(x, s) is the low
// 32 bits of x * s / 10000 taken in 64 bits. Since wrap-around sums and
// products are associative, only the divisions and the one single-precision
// formula fix an order; each formula is still written in the order of the
// rule it implements.
//
// Dc is the config's damage at its current level, Ea / Et the attacker's /
// target's extradamage, A the attacker and T the target. The only side
// effect is the one draw of the formulas that roll a damage range, and it
// comes first.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "battle/config/config_skill.h"
#include "battle/framework/property.h"
#include "battle/script/lua_to_cpp.h"
#include "battle/script/script_manager.h"
#include "battle/support/logger.h"

namespace zelkbattle {

namespace {

int32_t add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t add(int32_t a, int32_t b, int32_t c) { return add(add(a, b), c); }
int32_t sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t mul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
int64_t add64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t mul64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

// x * s / 10000 with the product in 64 bits (it cannot overflow there).
int64_t q64(int32_t x, int32_t s) { return static_cast<int64_t>(x) * s / 10000; }
int32_t q(int32_t x, int32_t s) { return low32(q64(x, s)); }

int32_t Dc(const SkillConfig* cfg) { return cfg->damage(); }

// The layers of buff `id` that the attacker placed on P.
int32_t Lay(const Property* P, const Property* A, int32_t id) { return P->getBuffLayer(A->getEntityId(), id); }
int32_t Lay1(const Property* P, const Property* A, int32_t id) { return std::max(1, Lay(P, A, id)); }
// 1 positive, 2 negative, 0 when P has no buff `id`.
int32_t Typ(const Property* P, int32_t id) { return P->getBuffType(id); }

// P's hit points in ten-thousandths of its maximum. A maximum of 0 (a server
// value; the derivation keeps it at 1 or more) counts as 0 percent.
int32_t hpPercent(const Property* P, const char* formula) {
  if (P->hpmax() == 0) {
    glog.warn("%s: target hpmax is 0, its hit point share counts as 0", formula);
    return 0;
  }
  return low32(static_cast<int64_t>(P->curHp()) * 10000 / P->hpmax());
}

// The skeleton: Dc + Ea + q(stat, spar1).
int32_t flat(const Property* A, const SkillConfig* cfg, int32_t stat) {
  return add(Dc(cfg), A->extradamage(), q(stat, cfg->spar1()));
}

// k * (Dc + q(stat, spar1)) + Ea: the layered families.
int32_t layered(const Property* A, const SkillConfig* cfg, int32_t k, int32_t stat) {
  return add(mul(k, add(Dc(cfg), q(stat, cfg->spar1()))), A->extradamage());
}

// The ignite-aware layer count of buff spar2 on the target.
int32_t igniteLayers(const Property* A, const Property* T, const SkillConfig* cfg) {
  const int32_t n = T->getBuffIgniteIntervalLeftCount(A->getEntityId(), cfg->spar2());
  if (n != 0) return mul(n, T->getBuffIgniteLayerCount(A->getEntityId(), cfg->spar2()));
  return Lay(T, A, cfg->spar2());
}

// (Ea + Dc) + q(stat, layers * spar3 + spar1): the layer-scaled percentage.
int32_t scaledPercent(int32_t extra, const SkillConfig* cfg, int32_t stat, int32_t layers) {
  return add(extra, Dc(cfg), q(stat, add(mul(layers, cfg->spar3()), cfg->spar1())));
}

// With a positive buff spar3 on `holder`: ((spar2 / 10000) * Q + Q) + (Ea + Dc),
// else (Dc + Ea) + Q, where Q = q(stat, spar1).
int32_t boostedByPositiveBuff(const Property* A, const Property* holder, const SkillConfig* cfg, int32_t stat) {
  const int32_t Q = q(stat, cfg->spar1());
  if (Typ(holder, cfg->spar3()) == BuffType_Positive) {
    return add(add(mul(cfg->spar2() / 10000, Q), Q), add(A->extradamage(), Dc(cfg)));
  }
  return add(Dc(cfg), A->extradamage(), Q);
}

// The execute family: below spar3 ten-thousandths of the target's hit
// points, (Dc + q64(stat, spar1)) * (spar2 / 10000) + Ea in single precision
// (the product and the sum rounded one after the other); above, the
// skeleton.
int32_t execute(const Property* A, const Property* T, const SkillConfig* cfg, int32_t stat, const char* formula) {
  const int32_t h = hpPercent(T, formula);
  if (cfg->spar3() > h) {
    const float v = static_cast<float>(add64(Dc(cfg), q64(stat, cfg->spar1())));
    const float w = static_cast<float>(static_cast<float>(cfg->spar2()) / 10000.0);
    const float product = v * w;
    const float sum = product + static_cast<float>(A->extradamage());
    return LuaToCpp::toInt(sum);
  }
  return flat(A, cfg, stat);
}

// W = ((q64(stat, spar1) / attackpar) * baas) / 1000 in 64 bits. An
// attackpar of 0 (a server value) makes the term 0.
int64_t attackIntervalTerm(const Property* A, const SkillConfig* cfg, int32_t stat, const char* formula) {
  if (A->attackpar() == 0) {
    glog.warn("%s: attacker attackpar is 0, its attack interval term counts as 0", formula);
    return 0;
  }
  return mul64(q64(stat, cfg->spar1()) / A->attackpar(), A->baas()) / 1000;
}

// The damage range roll; drawn before anything else is read.
int32_t rangeRoll(const Property* A) { return BattleRandRange(A->dlimit(), A->dcap()); }

// R + W + Dc + Ea.
int32_t rolledRange(const Property* A, const SkillConfig* cfg, int32_t stat, const char* formula) {
  const int32_t R = rangeRoll(A);
  const int64_t W = attackIntervalTerm(A, cfg, stat, formula);
  return add(low32(W), add(add(Dc(cfg), R), A->extradamage()));
}

// (R / 100) * (Dc + W) + Ea.
int32_t npcRolledRange(const Property* A, const SkillConfig* cfg, int32_t stat, const char* formula) {
  const int32_t R = rangeRoll(A);
  const int64_t W = attackIntervalTerm(A, cfg, stat, formula);
  return add(mul(R / 100, add(Dc(cfg), low32(W))), A->extradamage());
}

}  // namespace

#define ZELK_SKILL(name)                                                                                   \
  int LuaToCppBattle::name([[maybe_unused]] Property* A, [[maybe_unused]] Property* T,                   \
                           [[maybe_unused]] SkillConfig* cfg, [[maybe_unused]] int damage,                \
                           [[maybe_unused]] int formulaPar, int, int)

// ---- the skeleton on one attribute ----
ZELK_SKILL(skilldaad1) { return flat(A, cfg, A->ad()); }
ZELK_SKILL(skilldaap1) { return flat(A, cfg, A->ap()); }
ZELK_SKILL(skillreturninjury) { return flat(A, cfg, A->ar()); }
ZELK_SKILL(skill48003692) { return flat(A, cfg, A->hpmax()); }
ZELK_SKILL(skill48004591) { return flat(A, cfg, T->hpmax()); }
ZELK_SKILL(skillthpm1) { return flat(A, cfg, T->hpmax()); }
ZELK_SKILL(skillthp2) { return flat(A, cfg, sub(A->hpmax(), A->curHp())); }
ZELK_SKILL(skilldatap1) { return flat(A, cfg, T->ap()); }
// The target's extra damage, not the attacker's.
ZELK_SKILL(skilldatadap) { return add(T->extradamage(), Dc(cfg), q(add(T->ad(), T->ap()), cfg->spar1())); }
ZELK_SKILL(skilldalast) { return flat(A, cfg, formulaPar); }
ZELK_SKILL(skilldalv1) { return add(mul(A->level(), cfg->spar1()), add(A->extradamage(), Dc(cfg))); }

// ---- a share of a value, no flat amount ----
ZELK_SKILL(skillthp1) { return add(q(T->curHp(), cfg->spar1()), A->extradamage()); }
ZELK_SKILL(skill42012391) { return add(q(T->curHp(), cfg->spar1()), A->extradamage()); }
ZELK_SKILL(skillredam) { return add(q(damage, cfg->spar1()), A->extradamage()); }
ZELK_SKILL(skillatad1double) { return add(A->extradamage(), damage); }
ZELK_SKILL(skilldabouncecausingdeath) { return q(A->getDamageCausingDeath(), cfg->spar1()); }

// ---- buff layers multiply ----
ZELK_SKILL(skilldaadlay) { return layered(A, cfg, Lay(T, A, cfg->spar2()), A->ad()); }
ZELK_SKILL(skilldaaplay) { return layered(A, cfg, Lay(T, A, cfg->spar2()), A->ap()); }
ZELK_SKILL(skillthpmlay) { return layered(A, cfg, Lay(T, A, cfg->spar2()), T->hpmax()); }
ZELK_SKILL(skilladlay_with_buff_ignite) { return layered(A, cfg, igniteLayers(A, T, cfg), A->ad()); }
ZELK_SKILL(skillaplay_with_buff_ignite) { return layered(A, cfg, igniteLayers(A, T, cfg), A->ap()); }
ZELK_SKILL(skill42020791) {
  return add(mul(q(T->hpmax(), cfg->spar1()), Lay1(T, A, cfg->spar2())), A->extradamage());
}

// ---- layers scale the percentage ----
// The attacker's own layers.
ZELK_SKILL(skilldaadlayer) { return scaledPercent(A->extradamage(), cfg, A->ad(), Lay(A, A, cfg->spar2())); }
ZELK_SKILL(skilldaaplayer) { return scaledPercent(A->extradamage(), cfg, A->ap(), Lay(A, A, cfg->spar2())); }
ZELK_SKILL(skilldatadlayer) { return scaledPercent(T->extradamage(), cfg, T->ad(), Lay(A, A, cfg->spar2())); }
// A negative buff counts 2, a positive one 1.
ZELK_SKILL(skilldaadtag) { return scaledPercent(A->extradamage(), cfg, A->ad(), Typ(T, cfg->spar2())); }

// ---- layers times whole multiples of spar2 ----
ZELK_SKILL(skilldaapfivestar) {
  const int32_t factor = add(mul(Lay(A, A, cfg->spar3()), cfg->spar2() / 10000), 1);
  return add(mul(q(A->ap(), cfg->spar1()), factor), add(A->extradamage(), Dc(cfg)));
}
ZELK_SKILL(skill42050691) {
  const int32_t factor = add(mul(Lay(T, A, cfg->spar3()), cfg->spar2() / 10000), 1);
  return add(mul(q(A->ap(), cfg->spar1()), factor), add(A->extradamage(), Dc(cfg)));
}
// Nothing is added to the layer product: without layers only Ea + Dc remains.
ZELK_SKILL(skilldaadfivestar) {
  const int32_t factor = mul(Lay(T, A, cfg->spar3()), cfg->spar2() / 10000);
  return add(mul(q(A->ad(), cfg->spar1()), factor), add(A->extradamage(), Dc(cfg)));
}
// Reads ad, not ap; spar2 * ad is a 32-bit product.
ZELK_SKILL(skilldaapaddlay) {
  return add(flat(A, cfg, A->ad()), mul(Lay(T, A, cfg->spar3()), mul(cfg->spar2(), A->ad()) / 10000));
}
ZELK_SKILL(skill42040401) {
  return add(q(A->ad(), cfg->spar1()),
             add(mul(Lay1(T, A, cfg->spar2()), cfg->spar3()), add(A->extradamage(), Dc(cfg))));
}

// ---- conditions on buff types ----
ZELK_SKILL(skill42052001) {
  if (Typ(T, cfg->buffid3()) != BuffType_Positive) return 0;
  return flat(A, cfg, A->ap());
}
// Buff 33 positive on the target doubles.
ZELK_SKILL(skill41040191) {
  const int32_t g = Typ(T, 33) == BuffType_Positive ? 2 : 1;
  return layered(A, cfg, g, A->ad());
}
ZELK_SKILL(skill42042801) {
  if (Typ(T, cfg->spar3()) == BuffType_Positive) {
    return add(A->extradamage(), mul(2, add(q(A->ad(), cfg->spar1()), Dc(cfg))));
  }
  return flat(A, cfg, A->ad());
}
ZELK_SKILL(skill42042201) { return boostedByPositiveBuff(A, T, cfg, A->ad()); }
ZELK_SKILL(skill42020502) { return boostedByPositiveBuff(A, T, cfg, A->ap()); }
// The buff is looked for on the attacker.
ZELK_SKILL(skill48121021) { return boostedByPositiveBuff(A, A, cfg, A->ap()); }
ZELK_SKILL(skill42042401) {
  const int32_t S = add(Dc(cfg), q(A->ad(), cfg->spar1()));
  const int32_t m = A->curMp() / 20;
  if (Typ(T, cfg->spar3()) == BuffType_Positive) return add(mul(mul(add(m, 1), 2), S), A->extradamage());
  return add(add(mul(m, S), S), A->extradamage());
}
// No Dc.
ZELK_SKILL(skill42022401) {
  const int32_t b = Typ(T, cfg->spar3()) == BuffType_Positive ? cfg->bpar3() : 1;
  return add(mul(q(A->ap(), cfg->spar1()), mul(b, Lay1(T, A, cfg->spar2()))), A->extradamage());
}

// ---- hit-point thresholds, mana and distance ----
ZELK_SKILL(skilladzhansha) { return execute(A, T, cfg, A->ad(), "skilladzhansha"); }
ZELK_SKILL(skillapzhansha) { return execute(A, T, cfg, A->ap(), "skillapzhansha"); }
ZELK_SKILL(skill42010701) {
  const int32_t S = add(Dc(cfg), q(A->ad(), cfg->spar1()));
  const int32_t m = A->curMp() / 100;
  const int32_t u = cfg->spar2() / 10000;
  if (cfg->spar3() > hpPercent(T, "skill42010701")) return add(mul(add(mul(m, u), u), S), A->extradamage());
  return add(add(mul(m, S), S), A->extradamage());
}
ZELK_SKILL(skill42013501) {
  const int32_t S = add(Dc(cfg), q(A->ad(), cfg->spar1()));
  const int32_t u = cfg->spar2() / 10000;
  return add(mul(add(mul(A->curMp() / 100, u), u), S), A->extradamage());
}
// Distance fall-off in 64 bits; the factor is not clamped (the server's
// rule): beyond 10000 / spar2 it turns negative.
ZELK_SKILL(skill42010901) {
  const int64_t d = std::abs(static_cast<int64_t>(A->pos()) - T->pos());
  const int64_t S = add64(Dc(cfg), q64(A->ad(), cfg->spar1()));
  const int32_t f = sub(10000, mul(cfg->spar2(), low32(d)));
  return add(low32(mul64(S, f) / 10000), A->extradamage());
}
ZELK_SKILL(skill42020801) {
  if (A->pos() == T->pos()) {
    const int32_t factor = add(mul(Lay(T, A, cfg->bpar3()), cfg->spar2() / 10000), cfg->spar1() / 10000);
    return add(mul(T->hpmax(), factor), A->extradamage());
  }
  return add(q(T->curHp(), cfg->spar3()), A->extradamage());
}
// c: the combo points this skill really cost the attacker (0 when none).
ZELK_SKILL(skilldaad1cp) {
  const int32_t c = A->getRealCPCost(cfg->getId());
  return add(mul(q(A->ad(), cfg->spar1()), c), add(A->extradamage(), Dc(cfg)));
}

// ---- a rolled damage range ----
ZELK_SKILL(skillatad1) { return rolledRange(A, cfg, A->ad(), "skillatad1"); }
ZELK_SKILL(skillatap1) { return rolledRange(A, cfg, A->ap(), "skillatap1"); }
ZELK_SKILL(skillnpcatad1) { return npcRolledRange(A, cfg, A->ad(), "skillnpcatad1"); }
ZELK_SKILL(skillnpcatap1) { return npcRolledRange(A, cfg, A->ap(), "skillnpcatap1"); }
// (R + W) * spar2 / 10000 in 64 bits, + Ea; no Dc.
ZELK_SKILL(skill42041001) {
  const int32_t R = rangeRoll(A);
  const int64_t W = attackIntervalTerm(A, cfg, A->ad(), "skill42041001");
  return add(low32(mul64(add64(R, W), cfg->spar2()) / 10000), A->extradamage());
}

#undef ZELK_SKILL

}  // namespace zelkbattle
