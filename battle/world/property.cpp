/*
 * Keeps a unit's attribute block and its current values (hp, mp, rage, energy, combo points) in
 * step, and answers queries on buffs and cooldowns. Recalculation copies the current values into
 * the block, then runs a replaceable derivation over it. Assignment also tells the watching unit's
 * State when hp crosses zero. The sums at the end work attribute by attribute and wrap on
 * overflow.
 */
#include "battle/framework/property.h"

#include "battle/script/script_manager.h"
#include "battle/support/logger.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelkbattle {

namespace {

// The rules' derivation unless a test puts another in its place.
PropertyDerivation g_derivation = &Script::RunCaclProp;

template <class Map, class Key>
int lookup(const Map& map, const Key& key) {
  // find leaves the map unchanged, and an absent key reads as 0, so callers cannot tell it from a
  // stored 0.
  auto it = map.find(key);
  return it == map.end() ? 0 : static_cast<int>(it->second);
}

// Two's-complement addition without signed overflow.
inline int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

// The pointer is shared by every Property in the process; null makes calculate skip the derivation
// step.
void setPropertyDerivation(PropertyDerivation derive) { g_derivation = derive; }
PropertyDerivation propertyDerivation() { return g_derivation; }

Property* Property::clone() const { return new Property(*this); }

Property& Property::operator=(const Property& other) {
  if (this == &other) return *this;
  setAttributes(other);
  // Must run before the table is assigned, which overwrites the old curHp_ compared here. Going
  // from 50 to 0 reports false, from 0 to 50 true, from 50 to 20 nothing.
  if (aliveWatch_ != nullptr && (other.curHp_ > 0) != (curHp_ > 0)) reportAlive(other.curHp_ > 0);
  fields::assign<PropertyFields>(*this, other);
  return *this;
}

// Dereferences aliveWatch_ unchecked, so the caller tests it first; a unit without a State reports
// nothing.
void Property::reportAlive(bool nowAlive) {
  if (State* s = aliveWatch_->ctx()) s->onUnitAliveChanged(*aliveWatch_, nowAlive);
}

void Property::copyCurrentProperty(const Property& other) {
  setCurHp(other.curHp_);
  curMp_ = other.curMp_;
  curRage_ = other.curRage_;
  curEnergy_ = other.curEnergy_;
  curComboPoint_ = other.curComboPoint_;
  soul = other.soul;
}

int Property::hpPercent10K() const {
  if (hpmax() == 0) return 0;
  // The product needs 64 bits: 300000 hp times 10000 is already past the int32_t range. With a
  // maximum of 400000 the result is 7500; fractions are cut off.
  return static_cast<int>(static_cast<int64_t>(curHp_) * 10000 / hpmax());
}

void Property::calculate() {
  // The current values enter the block before the derivation runs, so it works from this moment's
  // hp and resources.
  set_hp(curHp_);
  set_mp(curMp_);
  set_rp(curRage_);
  set_ep(curEnergy_);
  set_cp(curComboPoint_);
  if (g_derivation != nullptr) g_derivation(this);
  glog.debug("Unit(%d) Property::calculate curHp=%d hpMax=%d hp=%d", entityId, curHp_, hpmax(), hp());
}

void Property::refreshByFloatLv(int percent) {
  // A percent of 2500 gives a factor of 7500, and -500 gives 10500; the unsigned subtraction keeps
  // extreme inputs from overflowing.
  const int32_t factor = static_cast<int32_t>(10000u - static_cast<uint32_t>(percent));
  set_attackfloat(factor);
  set_hpfloat(factor);
  set_healfloat(factor);
}

int Property::getBuffType(int type) const { return lookup(buffTypes, type); }
int Property::getRealCPCost(int skillId) const { return lookup(realCPCost, skillId); }
int Property::getBuffLayer(int casterId, int buffId) const {
  // The key pairs caster with buff, so the same buff from two casters is counted separately.
  return lookup(buffLayers, BuffLayerIndex(casterId, buffId));
}
int Property::getBuffIgniteIntervalLeftCount(int casterId, int buffId) const {
  return lookup(buffIgniteIntervalLeftCounts, BuffLayerIndex(casterId, buffId));
}
int Property::getBuffIgniteLayerCount(int casterId, int buffId) const {
  return lookup(buffIgniteLayerCounts, BuffLayerIndex(casterId, buffId));
}
int Property::getSkillCD(int skillId) const { return lookup(skillCDs, skillId); }

std::vector<int> Property::getSkillsInCD() const {
  std::vector<int> ids;
  for (const auto& entry : skillCDs) {
    // An entry that has run down to 0 may still be in the map and does not count as cooling down.
    if (entry.second >= 1) ids.push_back(entry.first);
  }
  return ids;
}

std::vector<int> Property::getPositiveBuffUids() const {
  std::vector<int> ids;
  for (const auto& entry : buffIdToType) {
    if (entry.second == BuffType_Positive) ids.push_back(entry.first);
  }
  return ids;
}

std::vector<int> Property::getNegativeBuffUids() const {
  std::vector<int> ids;
  for (const auto& entry : buffIdToType) {
    if (entry.second == BuffType_Negative) ids.push_back(entry.first);
  }
  return ids;
}

namespace {

// Each attribute reads both inputs before writing out, so out may alias.
template <class Block>
void addAttributes(const Block& a, const Block& b, Block& out) {
#define ZELK_PROP_SUM(name) out.set_##name(wrapAdd(a.name(), b.name()));
// Expands to nothing, so attributes listed under this macro keep whatever value out already had.
#define ZELK_PROP_KEEP(name)
#include "battle/framework/property_fields.h"
#undef ZELK_PROP_SUM
#undef ZELK_PROP_KEEP
}

}  // namespace

void PropAdd(const battle2::CommProp& a, const battle2::CommProp& b, battle2::CommProp& out) { addAttributes(a, b, out); }
void PropAdd(const AttributeBlock& a, const AttributeBlock& b, AttributeBlock& out) { addAttributes(a, b, out); }
void PropAdd(const Property& a, const Property& b, Property& out) {
  // The inputs are read before out's block is written (or copied, when
  // shared): both reads go to blocks that stay alive meanwhile.
  const AttributeBlock& left = a.attributes();
  const AttributeBlock& right = b.attributes();
  addAttributes(left, right, out.writeAttributes());
}

// Unlike copyCurrentProperty this leaves out's soul alone, and the four directly written sums are
// not capped at a maximum.
void CurrentPropAdd(const Property& a, const Property& b, Property& out) {
  out.setCurHp(wrapAdd(a.curHp_, b.curHp_));
  out.curMp_ = wrapAdd(a.curMp_, b.curMp_);
  out.curRage_ = wrapAdd(a.curRage_, b.curRage_);
  out.curEnergy_ = wrapAdd(a.curEnergy_, b.curEnergy_);
  out.curComboPoint_ = wrapAdd(a.curComboPoint_, b.curComboPoint_);
}

}  // namespace zelkbattle
