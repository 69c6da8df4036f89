// Public: the records of the named trigger events (`TriggerEmitterParam` and
// its 21 classes), raised through `State::emit`.
//
// Each names the State the event happened in and answers whether a trigger
// group of a given unit (and buff) is concerned (`isOwnerEvent`). They are
// built on the emitter's stack for the one `emit` call; triggers never keep
// them, so they are neither copied nor moved (a record points into itself
// for the views the conditions read).
//
// The classes come from one table below: class, base, event name, owner
// rule and the fields the class adds to its base, in declaration order.
#pragma once

#include <cstdint>

#include "battle/framework/emit_param.h"
#include "battle/support/vocabulary.h"
#include "battle/world/deal_damage.h"

namespace zelkbattle {

class SkillConfig;
class State;
class TriggerUnitEmitterParam;

class TriggerEmitterParam : public EmitParam {
 public:
  TriggerEmitterParam(const char* name, State* state) : EmitParam(name), state(state) {}
  ~TriggerEmitterParam() override = default;
  TriggerEmitterParam(const TriggerEmitterParam&) = delete;
  TriggerEmitterParam& operator=(const TriggerEmitterParam&) = delete;
  const TriggerEmitterParam* asTrigger() const final { return this; }

  // Does the event concern the group of this unit and buff?
  virtual bool isOwnerEvent(int unitId, int buffUid) const = 0;

  // The three views the conditions read; null where the event has none.
  // The hit request: the attack family's request, the killing hit's for a
  // death.
  const DealDamageInfo* hitRequest() const { return hitRequest_; }
  // Only "after-attack" has one.
  const DealDamageResult* hitResult() const { return hitResult_; }
  // The unit id and npc id of the unit family.
  const TriggerUnitEmitterParam* unitView() const { return unitView_; }

  State* state;

 protected:
  const DealDamageInfo* hitRequest_ = nullptr;
  const DealDamageResult* hitResult_ = nullptr;
  const TriggerUnitEmitterParam* unitView_ = nullptr;
};

// The view of any event record; null for records of other families.
inline const TriggerEmitterParam* triggerParamOf(const EmitParam* p) { return p ? p->asTrigger() : nullptr; }
inline const DealDamageInfo* hitRequestOf(const EmitParam* p) {
  const TriggerEmitterParam* t = triggerParamOf(p);
  return t ? t->hitRequest() : nullptr;
}
inline const DealDamageResult* hitResultOf(const EmitParam* p) {
  const TriggerEmitterParam* t = triggerParamOf(p);
  return t ? t->hitResult() : nullptr;
}
const TriggerUnitEmitterParam* unitViewOf(const EmitParam* p);

// The bases of the table's classes.
class TriggerUnitEmitterParam : public TriggerEmitterParam {
 public:
  TriggerUnitEmitterParam(const char* name, State* state, int unitId, int npcId)
      : TriggerEmitterParam(name, state), unitId(unitId), npcId(npcId) {
    unitView_ = this;
  }
  bool isOwnerEvent(int groupUnitId, int) const override { return groupUnitId == unitId; }

  int32_t unitId;
  int32_t npcId;
};

inline const TriggerUnitEmitterParam* unitViewOf(const EmitParam* p) {
  const TriggerEmitterParam* t = triggerParamOf(p);
  return t ? t->unitView() : nullptr;
}

// Starts with a default request (or the given one) that the emitter fills.
class TriggerAttackEmitterParam : public TriggerEmitterParam {
 public:
  TriggerAttackEmitterParam(const char* name, State* state) : TriggerEmitterParam(name, state) {
    hitRequest_ = &info;
  }
  TriggerAttackEmitterParam(const char* name, State* state, const DealDamageInfo& request)
      : TriggerEmitterParam(name, state), info(request) {
    hitRequest_ = &info;
  }
  bool isOwnerEvent(int groupUnitId, int) const override {
    return groupUnitId == info.caster.id || groupUnitId == info.target.id;
  }

  DealDamageInfo info;
};

// ---- the table ----
// X(class, base, constructor shape, event name, owner rule, views, fields)
// Constructor shapes: UNIT (state, unit id, npc id, fields...), ATTACK
// (state, request, fields...; and (state) alone), PLAIN (state, fields...).
// Owner rules: BASE (the base's), ALWAYS, REVIVED (the revived unit's
// groups), UNIT (the groups of the record's `unitId`). Views: what the
// record adds to its base's (NONE, REQUEST: its `info` is the hit request,
// RESULT: its `result` the hit result). Fields: F(type, name), in order.
#define ZELK_TRIGGER_NO_FIELDS(F)
#define ZELK_TRIGGER_DEAD_FIELDS(F) F(DealDamageInfo, info)
#define ZELK_TRIGGER_REVIVE_FIELDS(F) F(int32_t, revivedUnitId)
#define ZELK_TRIGGER_MOVE_FIELDS(F) F(int32_t, distance)
#define ZELK_TRIGGER_BUFF_ADDED_FIELDS(F) F(int32_t, buffId) F(int32_t, buffType) F(int32_t, buffUid)
#define ZELK_TRIGGER_TO_OTHERS_FIELDS(F) \
  F(int32_t, buffId) F(int32_t, buffType) F(int32_t, bearerId) F(int32_t, time)
#define ZELK_TRIGGER_AFTER_ATTACK_FIELDS(F) F(DealDamageResult, result)
#define ZELK_TRIGGER_COMBO_FIELDS(F) F(int32_t, comboPoints) F(int32_t, unitId)
#define ZELK_TRIGGER_CAST_EMPTY_FIELDS(F) F(int32_t, unitId) F(SkillConfig*, skillCfg)
#define ZELK_TRIGGER_IDLE_FIELDS(F) F(int32_t, unitId)
#define ZELK_TRIGGER_BROKEN_FIELDS(F) F(int32_t, unitId) F(int32_t, skillId)

#define ZELK_TRIGGER_PARAMS(X)                                                                                     \
  X(TriggerUnitHpChangedParam, TriggerUnitEmitterParam, UNIT, EVT_UNIT_HP_CHANGED, ALWAYS, NONE,                  \
    ZELK_TRIGGER_NO_FIELDS)                                                                                        \
  X(TriggerUnitMpChangedParam, TriggerUnitEmitterParam, UNIT, EVT_UNIT_MP_CHANGED, ALWAYS, NONE,                  \
    ZELK_TRIGGER_NO_FIELDS)                                                                                        \
  X(TriggerUnitEnergyChangedParam, TriggerUnitEmitterParam, UNIT, EVT_UNIT_ENERGY_CHANGED, ALWAYS, NONE,          \
    ZELK_TRIGGER_NO_FIELDS)                                                                                        \
  X(TriggerUnitSoulChangedParam, TriggerUnitEmitterParam, UNIT, EVT_TRIGGER_UNIT_SOUL_CHANGED, ALWAYS, NONE,      \
    ZELK_TRIGGER_NO_FIELDS)                                                                                        \
  X(TriggerUnitDeadParam, TriggerUnitEmitterParam, UNIT, EVT_UNIT_DEAD, ALWAYS, REQUEST, ZELK_TRIGGER_DEAD_FIELDS) \
  X(TriggerUnitReviveParam, TriggerUnitEmitterParam, UNIT, EVT_UNIT_REVIVE, REVIVED, NONE,                        \
    ZELK_TRIGGER_REVIVE_FIELDS)                                                                                    \
  X(TriggerUnitMoveSpaceChangedParam, TriggerUnitEmitterParam, UNIT, EVT_UNIT_MOVE_SPACE_CHANGED, BASE, NONE,     \
    ZELK_TRIGGER_MOVE_FIELDS)                                                                                      \
  X(TriggerUnitBuffAddedParam, TriggerUnitEmitterParam, UNIT, EVT_UNIT_BUFF_ADDED, ALWAYS, NONE,                  \
    ZELK_TRIGGER_BUFF_ADDED_FIELDS)                                                                                \
  X(TriggerUnitAddBuffToOthersParam, TriggerUnitEmitterParam, UNIT, EVT_UNIT_ADD_BUFF_TO_OTHERS, BASE, NONE,      \
    ZELK_TRIGGER_TO_OTHERS_FIELDS)                                                                                 \
  X(TriggerBeforeChantParam, TriggerAttackEmitterParam, ATTACK, EVT_BEFORE_CHANT, BASE, NONE,                     \
    ZELK_TRIGGER_NO_FIELDS)                                                                                        \
  X(TriggerBeforeCastParam, TriggerAttackEmitterParam, ATTACK, EVT_BEFORE_CAST, BASE, NONE, ZELK_TRIGGER_NO_FIELDS) \
  X(TriggerAfterSkillCastParam, TriggerAttackEmitterParam, ATTACK, EVT_AFTER_SKILL_CAST, BASE, NONE,              \
    ZELK_TRIGGER_NO_FIELDS)                                                                                        \
  X(TriggerBeforeAttackParam, TriggerAttackEmitterParam, ATTACK, EVT_BEFORE_ATTACK, BASE, NONE,                   \
    ZELK_TRIGGER_NO_FIELDS)                                                                                        \
  X(TriggerAfterAttackParam, TriggerAttackEmitterParam, ATTACK, EVT_AFTER_ATTACK, BASE, RESULT,                   \
    ZELK_TRIGGER_AFTER_ATTACK_FIELDS)                                                                              \
  X(TriggerCostComboPointParam, TriggerEmitterParam, PLAIN, EVT_UNIT_COST_COMBO_POINT, UNIT, NONE,                \
    ZELK_TRIGGER_COMBO_FIELDS)                                                                                     \
  X(TriggerSkillCastEmptyParam, TriggerEmitterParam, PLAIN, EVT_SKILL_CAST_EMPTY, UNIT, NONE,                     \
    ZELK_TRIGGER_CAST_EMPTY_FIELDS)                                                                                \
  X(TriggerEnterIdleParam, TriggerEmitterParam, PLAIN, EVT_UNIT_ENTER_IDLE, UNIT, NONE, ZELK_TRIGGER_IDLE_FIELDS)   \
  X(TriggerExitIdleParam, TriggerEmitterParam, PLAIN, EVT_UNIT_EXIT_IDLE, UNIT, NONE, ZELK_TRIGGER_IDLE_FIELDS)     \
  X(TriggerSkillBeBrokenParam, TriggerEmitterParam, PLAIN, EVT_SKILL_BE_BROKEN, UNIT, NONE,                       \
    ZELK_TRIGGER_BROKEN_FIELDS)

// ---- expansion ----
#define ZELK_TP_MEMBER(type, name) type name;
#define ZELK_TP_ARG(type, name) , type const& name##Arg
#define ZELK_TP_SET(type, name) name = name##Arg;

#define ZELK_TP_CTOR_UNIT(Class, Base, Name, FIELDS)               \
  Class(State* s, int unitIdArg, int npcIdArg FIELDS(ZELK_TP_ARG)) \
      : Base(Name, s, unitIdArg, npcIdArg) {                       \
    FIELDS(ZELK_TP_SET)                                            \
    bindViews();                                                   \
  }
#define ZELK_TP_CTOR_ATTACK(Class, Base, Name, FIELDS)                  \
  explicit Class(State* s) : Base(Name, s) { bindViews(); }             \
  Class(State* s, const DealDamageInfo& requestArg FIELDS(ZELK_TP_ARG)) \
      : Base(Name, s, requestArg) {                                     \
    FIELDS(ZELK_TP_SET)                                                 \
    bindViews();                                                        \
  }
#define ZELK_TP_CTOR_PLAIN(Class, Base, Name, FIELDS)   \
  Class(State* s FIELDS(ZELK_TP_ARG)) : Base(Name, s) { \
    FIELDS(ZELK_TP_SET)                                 \
    bindViews();                                        \
  }

#define ZELK_TP_OWNER_BASE
#define ZELK_TP_OWNER_ALWAYS \
  bool isOwnerEvent(int, int) const override { return true; }
#define ZELK_TP_OWNER_REVIVED \
  bool isOwnerEvent(int groupUnitId, int) const override { return groupUnitId == revivedUnitId; }
#define ZELK_TP_OWNER_UNIT \
  bool isOwnerEvent(int groupUnitId, int) const override { return groupUnitId == unitId; }

#define ZELK_TP_VIEWS_NONE
#define ZELK_TP_VIEWS_REQUEST hitRequest_ = &info;
#define ZELK_TP_VIEWS_RESULT hitResult_ = &result;

#define ZELK_TP_CLASS(Class, Base, Shape, Name, Owner, Views, FIELDS) \
  class Class : public Base {                                         \
   public:                                                            \
    ZELK_TP_CTOR_##Shape(Class, Base, Name, FIELDS)                   \
    ZELK_TP_OWNER_##Owner                                             \
    FIELDS(ZELK_TP_MEMBER)                                            \
   private:                                                           \
    void bindViews() { ZELK_TP_VIEWS_##Views }                        \
  };

ZELK_TRIGGER_PARAMS(ZELK_TP_CLASS)

}  // namespace zelkbattle
