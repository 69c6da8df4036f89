// Public: the 48 trigger conditions and the three factories by attack
// position, attack result and damage type.
//
// Conditions are shared by every State of a battle (see battle/world/trigger.h),
// so they hold configuration values only; what accumulates over time (buff
// age, distance walked) lives in the buff. The one exception is the repeat
// count `CondMoveSpace` writes in its check and returns from
// `getDoFrequency` right after it, with no firing in between.
//
// The classes come from one table: class and fields in order; the
// constructor takes the fields in that order. Each check is written out in
// battle/trigger_condition*.cpp.
#pragma once

#include <cstdint>
#include <set>

#include "battle/world/trigger.h"

namespace zelkbattle {

using TriggerIdSet = std::set<int32_t>;

enum EAtkPositionCond : int32_t {};
enum EAtkResultCond : int32_t {};
enum EDamangeTypeCond : int32_t {};

#define ZELK_COND_NONE(F)
#define ZELK_COND_OWNER(F) F(int32_t, owner)
#define ZELK_COND_OWNER_BUFF(F) F(int32_t, owner) F(int32_t, buffUid)
#define ZELK_COND_VALUE(F) F(int32_t, value)
#define ZELK_COND_SET(F) F(TriggerIdSet, ids)

// X(class, fields)
#define ZELK_TRIGGER_CONDITIONS(X)                                                        \
  /* made by generateTrigger from the event record */                                     \
  X(CondAttckSkillKind, ZELK_COND_SET)                                                    \
  X(CondAttckMasterSkillLimit, ZELK_COND_NONE)                                            \
  X(CondAttckSkillGroup, ZELK_COND_SET)                                                   \
  X(CondBnpcId, ZELK_COND_VALUE)                                                          \
  X(CondIsOwnerEvent, ZELK_COND_OWNER)                                                    \
  X(CondUnitBuffId, ZELK_COND_SET)                                                        \
  X(CondUnitBuffType, ZELK_COND_VALUE)                                                    \
  X(CondHPLessThan, ZELK_COND_VALUE)                                                      \
  X(CondHPGreaterThan, ZELK_COND_VALUE)                                                   \
  X(CondMPLessThan, ZELK_COND_VALUE)                                                      \
  X(CondMPGreaterThan, ZELK_COND_VALUE)                                                   \
  X(CondEnergyLessThan, ZELK_COND_VALUE)                                                  \
  X(CondEnergyGreaterThan, ZELK_COND_VALUE)                                               \
  X(CondBuffInterval, ZELK_COND_INTERVAL)                                                 \
  X(CondChance, ZELK_COND_VALUE)                                                          \
  X(CondUnitEnterPhaseAfterInSeconds, ZELK_COND_DELAY)                                    \
  /* by attack position */                                                                \
  X(CondIsAttacker, ZELK_COND_OWNER)                                                      \
  X(CondAttackedByPal, ZELK_COND_OWNER)                                                   \
  X(CondAttackedByFoe, ZELK_COND_OWNER)                                                   \
  X(CondAttackedByAny, ZELK_COND_OWNER)                                                   \
  X(CondAttackedByBuffCaster, ZELK_COND_OWNER_BUFF)                                       \
  X(CondAttackedByPalNotBuffCaster, ZELK_COND_OWNER_BUFF)                                 \
  X(CondAttackedByBackside, ZELK_COND_OWNER)                                              \
  X(CondAttackPalOrSelf, ZELK_COND_OWNER)                                                 \
  X(CondAttackFoe, ZELK_COND_OWNER)                                                       \
  X(CondAttackedByMonster, ZELK_COND_OWNER)                                               \
  X(CondAttackMonster, ZELK_COND_OWNER)                                                   \
  X(CondAttackBuffCaster, ZELK_COND_OWNER_BUFF)                                           \
  X(CondAttackedByFrontside, ZELK_COND_OWNER)                                             \
  X(CondAttackedByPalNoLimit, ZELK_COND_OWNER)                                            \
  X(CondAttackedByFoeNoLimit, ZELK_COND_OWNER)                                            \
  X(CondAttackedByFoePlayer, ZELK_COND_OWNER)                                             \
  X(CondAttackFoePlayer, ZELK_COND_OWNER)                                                 \
  /* by attack result */                                                                  \
  X(CondSkillKill, ZELK_COND_NONE)                                                        \
  X(CondSkillCrit, ZELK_COND_NONE)                                                        \
  X(CondSkillMiss, ZELK_COND_NONE)                                                        \
  X(CondSkillHit, ZELK_COND_NONE)                                                         \
  X(CondSkillBlocked, ZELK_COND_NONE)                                                     \
  X(CondSkillNotCrit, ZELK_COND_NONE)                                                     \
  X(CondSkillDoubleCrit, ZELK_COND_NONE)                                                  \
  X(CondSkillShunDeath, ZELK_COND_NONE)                                                   \
  X(CondSkillDoubleSameTarget, ZELK_COND_NONE)                                            \
  /* by damage type */                                                                    \
  X(CondAttackedByDamage, ZELK_COND_NONE)                                                 \
  X(CondAttackedByHeal, ZELK_COND_NONE)                                                   \
  /* AI phases, and two no factory makes */                                               \
  X(CondUnitPhase, ZELK_COND_PHASE)                                                       \
  X(CondInterval, ZELK_COND_NONE)                                                         \
  X(CondGameTimeAtSecond, ZELK_COND_SECOND)

#define ZELK_COND_INTERVAL(F) F(int32_t, owner) F(int32_t, buffUid) F(int32_t, interval)
#define ZELK_COND_DELAY(F) F(int32_t, owner) F(int32_t, delay)
#define ZELK_COND_PHASE(F) F(int32_t, owner) F(int32_t, phase)
#define ZELK_COND_SECOND(F) F(int32_t, second)

#define ZELK_COND_MEMBER(type, name) type name;
// Made as `new CondChance({3000})`: the fields in table order.
#define ZELK_COND_CLASS(Class, FIELDS)                                   \
  struct Class##Fields {                                                 \
    FIELDS(ZELK_COND_MEMBER)                                             \
  };                                                                     \
  class Class : public TriggerCondition, public Class##Fields {          \
   public:                                                               \
    explicit Class(const Class##Fields& fields = {}) : Class##Fields(fields) {} \
    bool check(State* state, const EmitParam* param) override;           \
  };

ZELK_TRIGGER_CONDITIONS(ZELK_COND_CLASS)

// Distance moved to firings: the repeat count of the last successful check.
class CondMoveSpace : public TriggerCondition {
 public:
  CondMoveSpace(int owner, int buffUid, int moveSpace) : owner(owner), buffUid(buffUid), moveSpace(moveSpace) {}
  bool check(State* state, const EmitParam* param) override;
  int getDoFrequency() override { return repeat_; }

  // The most repeats one movement gives.
  static constexpr int kMaxMoveSpaceRepeats = 1000;

  const int32_t owner;
  const int32_t buffUid;
  const int32_t moveSpace;

 private:
  int32_t repeat_ = 1;
};

// Null, with the factory's error, for an unknown code or a missing unit or
// buff.
TriggerCondition* createTriggerCondByAtkPosition(EAtkPositionCond code, Unit* unit, Buff* buff);
TriggerCondition* createTriggerCondByAtkResult(EAtkResultCond code, Unit* unit);
TriggerCondition* createTriggerCondByDamageType(EDamangeTypeCond code, Unit* unit);

}  // namespace zelkbattle
