// Public: the live attribute record of every entity.
//
// The 247 attributes of battle2::CommProp (as a plain AttributeBlock, the
// message form only at the schema's edges) plus the values that change from
// moment to moment (current hit points and resources, position, facing,
// timers, flags, the last cast) and six small tables about buffs and skills.
// Values throughout: a Property owns its tables and nothing else, so the
// copy a world state takes at every step rolls back with that state. The
// attributes change only when buffs come and go, so the copies of a
// Property share one block of them until one copy writes an attribute
// (copy on write): a step's copy of a unit moves its changing values and
// counts one reference, and a buff, whose own attributes stay 0, holds no
// block at all. The same class is a buff's modifier block and the
// caster snapshot carried by buffs and damage records. The tables are step
// containers: every entity's Property is copied at every step. One pointer
// is not a value and is never copied: the unit whose State counts this
// Property's hit points (see watchAlive).
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "battle/framework/attribute_block.h"
#include "battle/framework/fields.h"
#include "battle/support/step_allocator.h"
#include "proto/battle2.pb.h"

struct lua_State;

namespace zelkbattle {

// (caster entity id, buff id); orders by caster first.
using BuffLayerIndex = std::pair<int32_t, int32_t>;

enum BuffType : int32_t {
  BuffType_Positive = 1,
  BuffType_Negative = 2,
};

class Property;
class Unit;

using StepIntMap = StepFlatMap<int32_t, int32_t>;
using StepLayerMap = StepFlatMap<BuffLayerIndex, int32_t>;
using StepBuffTypeMap = StepFlatMap<int32_t, BuffType>;

// The values beside the attribute block. The entity and the combat rules
// read and write these directly; the accessors of Property are the
// script's view. A trailing underscore only where the accessor has the
// plain name.
#define ZELK_PROPERTY_FIELDS(X) \
  X(int32_t, entityId, 0) \
  X(int32_t, masterType, 0) \
  X(int32_t, curHp_, 0) \
  X(int32_t, curMp_, 0) \
  X(int32_t, curRage_, 0) \
  X(int32_t, curEnergy_, 0) \
  X(int32_t, curComboPoint_, 0) \
  X(int32_t, curShield_, 0) \
  X(int32_t, pos_, 0) \
  X(int32_t, face_, 0) \
  X(int32_t, initFace_, 0) \
  X(int32_t, cdLeft, 0) \
  X(int32_t, targetPoint, 0) \
  X(int32_t, moveDir, 0) \
  X(int32_t, lifeRemain, 0) \
  X(bool, deceased, false) \
  X(bool, shouldRemove, false) \
  X(int32_t, hurtTime, 0) \
  X(int32_t, fallTime, 0) \
  X(int32_t, manaFraction, 0) \
  X(int32_t, rageFraction, 0) \
  X(int32_t, energyFraction, 0) \
  X(StepIntMap, realCPCost, ) \
  X(bool, monster, false) \
  X(int32_t, damageCausingDeath, 0) \
  X(int32_t, lastCastSkillId, 0) \
  X(int32_t, lastCastMasterSkillId, 0) \
  X(int32_t, lastSkillCostMp, 0) \
  X(int32_t, lastSkillCostRp, 0) \
  X(int32_t, lastSkillCostEp, 0) \
  X(int32_t, lastHitTargetId, 0) \
  X(int32_t, soul, 0) \
  X(StepIntMap, buffTypes, ) \
  X(StepLayerMap, buffLayers, ) \
  X(StepLayerMap, buffIgniteIntervalLeftCounts, ) \
  X(StepLayerMap, buffIgniteLayerCounts, ) \
  X(StepIntMap, skillCDs, ) \
  X(StepBuffTypeMap, buffIdToType, )
struct PropertyFields {
  ZELK_FIELDS(ZELK_PROPERTY_FIELDS)
};

// The attribute derivation calculate() runs: Script::RunCaclProp of the
// combat rules by default; replaceable so the order around it can be tested.
using PropertyDerivation = void (*)(Property*);
void setPropertyDerivation(PropertyDerivation derive);
PropertyDerivation propertyDerivation();

class Property : public PropertyFields {
 public:
  Property() = default;
  // Member-wise, sharing the attribute block. The copy reports to no one
  // (see watchAlive).
  Property(const Property& other) : PropertyFields(other), attributes_(other.attributes_) {}
  // Every value (self-assignment changes nothing).
  Property& operator=(const Property& other);
  virtual ~Property() = default;

  // A Property of its own (a snapshot, a scratch sum) takes its memory from
  // the step recycler like the world state's containers; an entity's lives
  // in the entity's own block. Class-wide, so plain new and delete agree
  // with create and release.
  static void* operator new(std::size_t bytes) { return BlockRecycler::take(bytes); }
  static void operator delete(void* block, std::size_t bytes) noexcept { BlockRecycler::give(block, bytes); }

  static Property* create() { return new Property(); }
  void release() { delete this; }
  static void release(Property* p) {
    if (p != nullptr) p->release();
  }
  Property* clone() const;

  // One getter, one setter and one clear per attribute, as on the message.
  // A setter that writes the value already there changes nothing, and so
  // leaves a shared block shared.
#define ZELK_PROP_SUM(name)                                           \
  int32_t name() const { return attributes_->name(); }               \
  void set_##name(int32_t v) {                                        \
    if (attributes_->name() != v) attributes_.write().set_##name(v);  \
  }                                                                   \
  void clear_##name() { set_##name(0); }
#define ZELK_PROP_KEEP(name) ZELK_PROP_SUM(name)
#include "battle/framework/property_fields.h"
#undef ZELK_PROP_SUM
#undef ZELK_PROP_KEEP

  const AttributeBlock& attributes() const { return *attributes_; }
  // The own block, copied first when shared: for writing many attributes
  // at once. Valid until the Property is copied, assigned or destroyed.
  AttributeBlock& writeAttributes() { return attributes_.write(); }
  // setAttributes(block) takes every known attribute of `block` (a
  // description's prop block, a modifier block, another Property's); the
  // values beside the attributes stay. Fields the schema does not know are
  // left behind.
  void setAttributes(const battle2::CommProp& block) { writeAttributes().setAttributes(block); }
  // Shares the other's block (no count moves when it already does).
  void setAttributes(const Property& other) { attributes_ = other.attributes_; }
  void copyAttributesTo(battle2::CommProp& out) const { attributes_->copyAttributesTo(out); }
  battle2::CommProp attributeMessage() const { return attributes_->attributeMessage(); }
  // Every attribute 0.
  void clearAttributes() { attributes_ = Cow<AttributeBlock>(); }
  // Whether the two read one block of attributes (copies that neither has
  // written since).
  bool sharesAttributesWith(const Property& other) const { return attributes_.sharesWith(other.attributes_); }
  // Whether the attribute block holds fields the schema does not know: never,
  // since it holds the known attributes only (kept for the checks).
  bool hasUnknownAttributes() const { return false; }

  int curHp() const { return curHp_; }
  // Write hit points here (or by assignment), not through the field: a unit
  // in a State has its team's counters follow each crossing of 0.
  void setCurHp(int v) {
    if (aliveWatch_ != nullptr && (v > 0) != (curHp_ > 0)) reportAlive(v > 0);
    curHp_ = v;
  }
  int curMp() const { return curMp_; }
  void setCurMp(int v) { curMp_ = v; }
  int curRage() const { return curRage_; }
  void setCurRage(int v) { curRage_ = v; }
  int curEnergy() const { return curEnergy_; }
  void setCurEnergy(int v) { curEnergy_ = v; }
  int curComboPoint() const { return curComboPoint_; }
  void setCurComboPoint(int v) { curComboPoint_ = v; }
  int curShield() const { return curShield_; }
  void setCurShield(int v) { curShield_ = v; }
  int pos() const { return pos_; }
  void setPos(int v) { pos_ = v; }
  int face() const { return face_; }
  void setFace(int v) { face_ = v; }
  int initFace() const { return initFace_; }
  void setInitFace(int v) { initFace_ = v; }
  // +1 when facing toward greater positions (any non-zero flag), else -1.
  int curDir() const { return face_ != 0 ? 1 : -1; }
  int initDir() const { return initFace_ != 0 ? 1 : -1; }

  int getEntityId() const { return entityId; }
  void setEntityId(int id) { entityId = id; }
  int getMasterType() const { return masterType; }
  void setMasterType(int v) { masterType = v; }
  int getSoul() const { return soul; }
  void setSoul(int v) { soul = v; }
  bool isMonster() const { return monster; }
  void setMonster(bool v) { monster = v; }
  int getDamageCausingDeath() const { return damageCausingDeath; }
  void setDamageCausingDeath(int v) { damageCausingDeath = v; }
  int getLastCastSkillId() const { return lastCastSkillId; }
  int getLastCastMasterSkillId() const { return lastCastMasterSkillId; }
  int getLastSkillCostMp() const { return lastSkillCostMp; }
  int getLastSkillCostRp() const { return lastSkillCostRp; }
  int getLastSkillCostEp() const { return lastSkillCostEp; }

  // Copies current hp, mana, rage, energy, combo points and soul; nothing else.
  void copyCurrentProperty(const Property& other);
  // curHp * 10000 / hpmax with a 64-bit product; 0 when hpmax is 0.
  int hpPercent10K() const;
  // Snapshot attributes from the current values, then the derivation, then
  // a debug line.
  void calculate();
  void refreshByFloatLv(int percent);

  // Table queries: a missing key yields 0 and inserts nothing.
  int getBuffType(int type) const;
  int getRealCPCost(int skillId) const;
  int getBuffLayer(int casterId, int buffId) const;
  int getBuffIgniteIntervalLeftCount(int casterId, int buffId) const;
  int getBuffIgniteLayerCount(int casterId, int buffId) const;
  void setSkillCD(int skillId, int ms) { skillCDs[skillId] = ms; }
  int getSkillCD(int skillId) const;
  // Ascending ids; the script side turns these into Lua arrays.
  std::vector<int> getSkillsInCD() const;
  std::vector<int> getPositiveBuffUids() const;
  std::vector<int> getNegativeBuffUids() const;

  // Registers the script class "Property" in L.
  static void regist2lua(lua_State* L);

  // The unit whose State counts this Property's hp (null: none). Set and
  // cleared by the State holding the unit; never copied.
  void watchAlive(Unit* u) { aliveWatch_ = u; }
  Unit* aliveWatch() const { return aliveWatch_; }

 private:
  void reportAlive(bool nowAlive);

  // Empty until an attribute is written: reads see every attribute 0.
  Cow<AttributeBlock> attributes_;
  Unit* aliveWatch_ = nullptr;
};

// out.f := a.f + b.f, wrapping, for every attribute but level, power,
// movespeed, expadd, goldadd, luckbase and luckadd, which out keeps. out may
// be a or b.
void PropAdd(const battle2::CommProp& a, const battle2::CommProp& b, battle2::CommProp& out);
void PropAdd(const AttributeBlock& a, const AttributeBlock& b, AttributeBlock& out);
void PropAdd(const Property& a, const Property& b, Property& out);
// The same for curHp, curMp, curRage, curEnergy and curComboPoint only.
void CurrentPropAdd(const Property& a, const Property& b, Property& out);

}  // namespace zelkbattle
