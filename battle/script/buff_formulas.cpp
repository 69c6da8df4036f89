// The native buff formulas: attribute blocks ("buffdo...", one generated
// function per row of buff_formulas.h plus the five rows written out here)
// and buff grants ("buffadd...").
//
// A buff's parameter list reaches an attribute formula with a 0 in front,
// so element k is parameter k. A list shorter than a row reads (a buff
// configured with too few parameters) gives 0 for each missing parameter.
#include <cstdint>
#include <vector>

#include "battle/config/config_skill.h"
#include "battle/framework/property.h"
#include "battle/script/lua_to_cpp.h"
#include "battle/script/script_manager.h"

namespace zelkbattle {

namespace {

int32_t par(const std::vector<int>& pars, size_t k) { return k < pars.size() ? pars[k] : 0; }

int32_t add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t mul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// x + (p / 10000) * x: whole multiples only, so 9999 leaves x unchanged.
int32_t scaled(int32_t x, int32_t p) { return add(x, mul(p / 10000, x)); }

}  // namespace

#define ZELK_P(field, k) out->set_##field(par(pars, k));
#define ZELK_BUFFDO(name, writes) \
  void LuaToCppBattle::name(Property* out, const std::vector<int>& pars) { writes }
#define ZELK_BUFFDO_SPECIAL(name)
#include "battle/script/buff_formulas.h"
#undef ZELK_P
#undef ZELK_BUFFDO
#undef ZELK_BUFFDO_SPECIAL

// The rows that scale what the Property already holds (0 in the fresh
// Property a buff action passes) or change current resources.

void LuaToCppBattle::buffdododgerter(Property* out, const std::vector<int>& pars) {
  out->set_dodgert(scaled(out->dodgert(), par(pars, 1)));
}

void LuaToCppBattle::buffdoskcritrter(Property* out, const std::vector<int>& pars) {
  out->set_skcritrt(scaled(out->skcritrt(), par(pars, 1)));
}

void LuaToCppBattle::buffdompeprp(Property* out, const std::vector<int>& pars) {
  const int32_t p = par(pars, 1);
  out->setCurMp(add(out->curMp(), p));
  out->setCurEnergy(add(out->curEnergy(), p));
  out->setCurRage(add(out->curRage(), p));
}

void LuaToCppBattle::buffdompeprp123(Property* out, const std::vector<int>& pars) {
  out->setCurMp(add(out->curMp(), par(pars, 1)));
  out->setCurEnergy(add(out->curEnergy(), par(pars, 2)));
  out->setCurRage(add(out->curRage(), par(pars, 3)));
}

void LuaToCppBattle::buffdompeprpex(Property* out, const std::vector<int>& pars) {
  const int32_t p = par(pars, 1);
  out->setCurMp(scaled(out->curMp(), p));
  out->setCurEnergy(scaled(out->curEnergy(), p));
  out->setCurRage(scaled(out->curRage(), p));
}

// ---- grants ----
//
// Each makes at most one roll, on buffch1 or buffch2, after its condition
// holds: a failed condition draws nothing. Every entry has one parameter
// and one layer.

namespace {

bool roll(int32_t chance) { return BattleRand10K(chance) != 0; }

ScriptBuff entry(int32_t buffId, int32_t time, int32_t parameter) {
  ScriptBuff b;
  b.buffId = buffId;
  b.time = time;
  b.pars.push_back(parameter);
  b.layers = 1;
  return b;
}

ScriptBuff firstSlot(const SkillConfig* cfg) { return entry(cfg->buffid1(), cfg->bufftime1(), cfg->bpar1()); }
ScriptBuff secondSlot(const SkillConfig* cfg) { return entry(cfg->buffid2(), cfg->bufftime2(), cfg->bpar2()); }

}  // namespace

std::vector<ScriptBuff> LuaToCppBattle::buffadd11(Property*, Property*, SkillConfig* cfg, Property*) {
  if (!roll(cfg->buffch1())) return {};
  return {firstSlot(cfg)};
}

std::vector<ScriptBuff> LuaToCppBattle::buffadd12(Property*, Property*, SkillConfig* cfg, Property*) {
  if (!roll(cfg->buffch2())) return {};
  return {secondSlot(cfg)};
}

// One roll decides both.
std::vector<ScriptBuff> LuaToCppBattle::buffadd2ch1(Property*, Property*, SkillConfig* cfg, Property*) {
  if (!roll(cfg->buffch1())) return {};
  return {firstSlot(cfg), secondSlot(cfg)};
}

// Only below spar3 ten-thousandths of the target's hit points.
std::vector<ScriptBuff> LuaToCppBattle::buffadd11tgthpp(Property*, Property* target, SkillConfig* cfg, Property*) {
  if (target == nullptr || !(cfg->spar3() > target->hpPercent10K())) return {};
  if (!roll(cfg->buffch1())) return {};
  return {firstSlot(cfg)};
}

// Only when `other` carries the caster's buff buffid2.
std::vector<ScriptBuff> LuaToCppBattle::buffadd11taglay(Property* caster, Property*, SkillConfig* cfg,
                                                        Property* other) {
  if (caster == nullptr || other == nullptr) return {};
  if (other->getBuffLayer(caster->getEntityId(), cfg->buffid2()) < 1) return {};
  if (!roll(cfg->buffch1())) return {};
  return {firstSlot(cfg)};
}

// The parameter grows by spar3 per layer of the caster's own buff spar2.
std::vector<ScriptBuff> LuaToCppBattle::buffaddsrclayer11ce(Property* caster, Property*, SkillConfig* cfg,
                                                            Property*) {
  if (caster == nullptr) return {};
  const int32_t n = caster->getBuffLayer(caster->getEntityId(), cfg->spar2());
  if (n < 1) return {};
  if (!roll(cfg->buffch1())) return {};
  return {entry(cfg->buffid1(), cfg->bufftime1(), add(cfg->bpar1(), mul(n, cfg->spar3())))};
}

}  // namespace zelkbattle
