// Public: `Buff`, a timed effect carried by one unit: a stat modifier, a
// control effect, a shield, a death guard, a source of periodic actions.
//
// A buff lives in its bearer's buff map (keyed by its uid), not in the
// world's entity table, and is deep-copied with its bearer into every new
// State. It remembers who cast it (a snapshot and the caster's attributes
// at creation), counts its life down once per step, keeps a stack size,
// may carry an attribute modifier that the bearer adds in, and owns a
// trigger group filed in its State: everything a buff does beyond its
// modifier happens through its triggers.
//
// Life: created (factory) -> attached (`onAttached`: "enter-buff", trigger
// group, event 1) -> alive (life counts down, event 4 each step) ->
// deceased (life below 0, last layer gone, dispelled, shield broken, death
// averted) -> cleaned up ("exit-buff", should-remove) -> purged and
// released by the bearer. The deceased flag is set once, never cleared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/framework/entity.h"
#include "battle/framework/fields.h"
#include "battle/framework/property.h"
#include "battle/support/cow.h"
#include "battle/support/object_pool.h"
#include "battle/support/saturating.h"
#include "battle/support/step_allocator.h"

namespace zelkbattle {

class BuffConfig;
class SkillConfig;
class State;
class TriggerGroup;
class Unit;

// The owner-internal trigger events a buff fires on its own group.
enum BuffEvent : int32_t {
  BuffEvent_Attached = 1,
  BuffEvent_Ended = 2,
  BuffEvent_Dispelled = 3,
  BuffEvent_Tick = 4,
  BuffEvent_DeathAverted = 8,
  BuffEvent_ShieldBroken = 12,
  BuffEvent_Ignited = 14,
  BuffEvent_Stolen = 21,
};

// A buff's plain values (see battle/framework/fields.h); the entity's own come first.
// The caster's attributes, the modifier and the short lists are blocks
// shared by every copy until one writes (most buffs never change any of
// them after attaching).
#define ZELK_BUFF_FIELDS(X)                               \
  X(int32_t, buffId_, 0)                                  \
  X(BuffConfig*, cfg_, nullptr) /* borrowed */            \
  X(int32_t, buffType_, 0)                                \
  X(int32_t, bearerId_, 0)                                \
  X(bool, modPropDirty_, false)                           \
  X(Cow<Property>, modProp_, ) /* empty: no modifier */   \
  X(int32_t, casterSkillLv_, 0)                           \
  X(UnitBaseProp, caster_, )                              \
  X(Cow<Property>, casterProp_, )                         \
  X(int32_t, duration_, 0)                                \
  X(CowList<int>, strengths_, )                           \
  X(int32_t, buffEffect_, 0)                              \
  X(int32_t, createdTime_, 0)                             \
  X(int32_t, layerCount_, 0)                              \
  X(int32_t, triggerGroupUid_, 0)                         \
  X(int32_t, extPar_, 0)                                  \
  X(CowList<int>, itemIds_, )                             \
  X(int32_t, moveDetalDistance_, 0)                       \
  X(int32_t, moveTotalDistance_, 0)

struct BuffFields {
  ZELK_FIELDS(ZELK_BUFF_FIELDS)
};

class Buff : public Entity, private BuffFields {
 public:
  // Only the object factory calls these (`CObjFactory::CreateBuff`).
  Buff(State* state, int buffId, const UnitBaseProp& caster, const Property& casterProp, int duration,
       const std::vector<int>& strengths, bool generateUid, int extPar, int layerCount);
  // The copy of `source` for the State `next`: every value, the uid and the
  // trigger group uid included (the State copies the groups themselves).
  Buff(State* next, const Buff& source);
  ~Buff() override;

  // ---- entity slots ----
  void release() final;
  void update(int now, int dt, State* prev) override;
  Entity* clone(State* next) final;
  // Retired and written over with its unit (Unit::retire).
  ZELK_REWRITTEN_AS_TABLE(Buff, BuffFields)
  void setDeceased(bool v) override;
  virtual void onRefreshLayer();
  virtual void onAttached();

  // ---- lifecycle ----
  // Copies every value into `to` (an already constructed buff of `state`).
  void copy(Buff* to, State* state) const;
  void cleanup();
  void dispel();
  void breakShield();
  void shunDeath();
  void onStealFromUnit();
  void triggerStolenEvent();
  void refreshLifeRemainByResilience();

  // ---- layers ----
  int maxLayerCount() const;
  void setLayerCount(int n);
  // 1 when added (clamped to the limit), 0 when already full.
  bool addLayerCount(int n);
  bool subLayerCount(int n);

  // ---- modifier ----
  void addModProp(const Property& p);
  void clearModProp();
  void clearBearerModProp();
  const Property& getModProp() const { return modProp_.read(); }
  bool hasModProp() const { return static_cast<bool>(modProp_); }
  // Writing copies the block first when another State shares it.
  Property& mutableModProp() { return modProp_.write(); }
  void makeModPropDirty() { modPropDirty_ = true; }
  bool isModPropDirty() const { return modPropDirty_; }

  // ---- trigger group ----
  int generateTriggerGroup();
  TriggerGroup* getTriggerGroup() const;
  void releaseTriggerGroup();
  int triggerGroupUid() const { return triggerGroupUid_; }

  // ---- identity and accessors ----
  Unit* bearer() const;
  void sendBuffEvent(const std::string& phase);
  bool isSame(int buffId, int casterId) const { return buffId_ == buffId && (casterId == 0 || casterId == caster_.id); }
  int getItemID() const { return itemIds_.empty() ? 0 : itemIds_.front(); }
  void copyItemToOtherBuff(Buff* other) const;
  void addItemID(int id) { itemIds_.push_back(id); }
  const StepVector<int>& itemIds() const { return itemIds_.list(); }

  int buffId() const { return buffId_; }
  int getUid() const { return getId(); }
  BuffConfig* cfg() const { return cfg_; }
  int buffType() const { return buffType_; }
  int bearerId() const { return bearerId_; }
  void setBearerId(int id) { bearerId_ = id; }
  int casterId() const { return caster_.id; }
  const UnitBaseProp& caster() const { return caster_; }
  const Property& casterProp() const { return casterProp_.read(); }
  Property& mutableCasterProp() { return casterProp_.write(); }
  bool sharesCasterPropWith(const Buff& other) const { return casterProp_.sharesWith(other.casterProp_); }
  bool sharesModPropWith(const Buff& other) const { return modProp_.sharesWith(other.modProp_); }
  // The bearer's new caster: snapshot and attributes.
  void setCaster(const UnitBaseProp& caster, const Property& casterProp);
  int casterSkillLv() const { return casterSkillLv_; }
  void setCasterSkillLv(int lv) { casterSkillLv_ = lv; }
  int duration() const { return duration_; }
  int createdTime() const { return createdTime_; }
  int layerCount() const { return layerCount_; }
  int getBuffEffect() const { return buffEffect_; }
  bool hasEffect(int effect) const { return buffEffect_ == effect; }
  int getExtPar() const { return extPar_; }
  int extPar() const { return extPar_; }
  bool hasTag(int tag) const;
  // The configuration's "immunity" tags; empty without a configuration.
  const std::vector<int32_t>& immunes() const;
  const StepVector<int>& strenths() const { return strengths_.list(); }
  const StepVector<int>& strengths() const { return strengths_.list(); }
  int lifeRemain() const { return props()->lifeRemain; }
  void setLifeRemain(int ms) { props()->lifeRemain = ms; }
  int getMoveDetalDistance() const { return moveDetalDistance_; }
  void setMoveDetalDistance(int d) { moveDetalDistance_ = d; }
  int getMoveTotalDistanceWithBuff() const { return moveTotalDistance_; }
  // Saturating: movements on a line of the server's length add up past int.
  void addMoveTotalDistance(int d) { moveTotalDistance_ = sat::add(moveTotalDistance_, d); }

  void recordFields(FieldRecorder& r) const override;
  BuffFields& fieldsForTest() { return *this; }

  // ---- buff actions (battle/buffs/buff_actions.cpp) ----
  void modPropertiesAction(const std::string& par);
  void dispelBuffAction(const std::string& par, bool sameCasterLimited);
  void dispelBuffWithIdAction(const std::string& par, int uid);
  void removeLayerAction(const std::string& par);
  void igniteBuffAction(const std::string& par);
  void modLifeRemainAction(const std::string& par, Unit* unit, bool sameCaster);
  void applySkillAction(const std::string& par, int bounceBackTargetId, int followAttackTargetId, int skillLv,
                        int formulaPar);
  void spawnProjectiles(SkillConfig* cfg, Unit* target, int skillLv, int bounceBackTargetId,
                        int followAttackTargetId);
  void ignite(int layers);

 private:
  // Tries (conditions tested) or runs (conditions skipped) the group's
  // triggers of one event; nothing without a group.
  void tryEvent(BuffEvent event);
  void doEvent(BuffEvent event);
  void dispelBearerImmunities();
};

// Every data member of a Buff: the entity and the table; the trigger group
// it owns is filed in the State by uid and cloned there.
struct BuffShape : Entity, BuffFields {};
ZELK_ASSERT_SHAPE(Buff, BuffShape);

}  // namespace zelkbattle
