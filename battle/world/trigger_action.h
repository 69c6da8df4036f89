// Public: the trigger actions (`createTriggerAction` and the 51 classes it
// makes, plus the three of the AI-phase triggers).
//
// Actions hold ids, never pointers to units or buffs: one action object is
// shared by every cloned State of the battle (see battle/world/trigger.h), so it
// resolves its unit and buff in the State it runs in. Every class comes
// from the one table below; where an action only forwards to one unit or
// buff operation the table holds that call, and the actions that compute
// something call a routine of battle/triggers/trigger_action_rules.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "battle/config/config_ai.h"
#include "battle/world/trigger.h"

namespace zelkbattle {

enum ETriggerAction : int32_t {};

// Shapes (fields after the owner unit id): UNIT_TEXT (text), UNIT_INT
// (the text's integer), UNIT_ONLY, BUFF_TEXT (owning buff uid, text),
// CASTER_TEXT (the owning buff's caster id, text), BUFF_ONLY (owning buff
// uid). The buff shapes are made only for a buff's trigger.
//
// The two log columns say what a missing unit, then a missing buff, writes:
// NONE (nothing), PAR ("<class>::exec fail par(%s)" with the text), or the
// few texts of their own.
//
// X(number, class, shape, unit missing, buff missing, call). In the call:
// s the State, u the unit, b the buff, text / value the parameter, casterId,
// param the event record.
#define ZELK_TRIGGER_ACTIONS(X)                                                                              \
  X(1, ActionBuffModProperties, BUFF_TEXT, NONE, PAR, b->modPropertiesAction(text))                          \
  X(2, ActionBuffApplySkill, BUFF_TEXT, NONE, PAR, execBuffApplySkill(s, u, b, text, param))                 \
  X(3, ActionBuffDispel, BUFF_TEXT, NONE, PAR, b->dispelBuffAction(text, false))                             \
  X(4, ActionModSkillCDByGroup, UNIT_TEXT, PAR, NONE, u->modSkillCDByGroupAction(text))                      \
  X(5, ActionSetSkillCDByGroup, UNIT_TEXT, PAR, NONE, u->setSkillCDByGroupAction(text))                      \
  X(6, ActionModSkillCDByKind, UNIT_TEXT, PAR, NONE, u->modSkillCDByKindAction(text))                        \
  X(7, ActionSetSkillCDByKind, UNIT_TEXT, PAR, NONE, u->setSkillCDByKindAction(text))                        \
  X(8, ActionModMana, UNIT_TEXT, PAR, NONE, u->modManaAction(text))                                          \
  X(11, ActionBuffRemoveSelf, BUFF_ONLY, NONE, UNITID, execBuffRemoveSelf(s, u, b))                          \
  X(12, ActionSetMana, UNIT_TEXT, PAR, NONE, u->setManaAction(text))                                         \
  X(13, ActionModManaByProp, UNIT_TEXT, PAR, NONE, u->modManaActionByProp(text))                             \
  X(14, ActionModRage, UNIT_TEXT, PAR, NONE, u->modRageAction(text))                                         \
  X(15, ActionModEnergy, UNIT_TEXT, PAR, NONE, u->modEnergyAction(text))                                     \
  X(16, ActionModComboPoint, UNIT_TEXT, PAR, NONE, u->modComboPointAction(text))                             \
  X(17, ActionSetRage, UNIT_TEXT, PAR, NONE, u->setRageAction(text))                                         \
  X(18, ActionSetEnergy, UNIT_TEXT, PAR, NONE, u->setEnergyAction(text))                                     \
  X(19, ActionSetComboPoint, UNIT_TEXT, PAR, NONE, u->setComboPointAction(text))                             \
  X(20, ActionModRageByProp, UNIT_TEXT, PAR, NONE, u->modRageActionByProp(text))                             \
  X(21, ActionModEnergyByProp, UNIT_TEXT, PAR, NONE, u->modEnergyActionByProp(text))                         \
  X(22, ActionModThreat, CASTER_TEXT, PAR, NONE, u->addThreat(casterId, textToInt(text)))                    \
  X(23, ActionSetThreat, CASTER_TEXT, PAR, NONE,                                                             \
    (u->clearThreat(casterId), u->addThreat(casterId, textToInt(text))))                                     \
  X(24, ActionBuffRemoveLayer, BUFF_TEXT, NONE, PAR, b->removeLayerAction(text))                             \
  X(25, ActionSwapHPPercent, CASTER_TEXT, NONE, NONE, execSwapHPPercent(s, u, casterId))                     \
  X(26, ActionRevive, CASTER_TEXT, PAR, NONE, u->revive(text, false, s->getUnitById(casterId), false, false)) \
  X(27, ActionBuffIgnite, BUFF_TEXT, NONE, PAR, b->igniteBuffAction(text))                                   \
  X(28, ActionAddHpBuffCaster, BUFF_TEXT, NONE, NONE, execAddHpBuffCaster(s, b, param))                      \
  X(29, ActionSetSkillResourceCostDeltaByGroup, UNIT_TEXT, PAR, NONE,                                        \
    u->setSkillResourceCostDeltaByGroupAction(text))                                                         \
  X(30, ActionShieldChangeHp, BUFF_TEXT, NONE, PAR, execShieldChangeHp(s, u, b))                             \
  X(31, ActionSetSkillResourceCostPercentDeltaByGroup, UNIT_TEXT, PAR, NONE,                                 \
    u->setSkillResourceCostPercentDeltaByGroupAction(text))                                                  \
  X(32, ActionBuffDispelFromSameCaster, BUFF_TEXT, NONE, PAR, b->dispelBuffAction(text, true))               \
  X(33, ActionModBuffLifeRemain, BUFF_TEXT, NONE, LIFE, execModBuffLifeRemain(s, b, text, param))            \
  X(34, ActionSwapPos, CASTER_TEXT, NONE, NONE, execSwapPos(s, u, casterId))                                 \
  X(35, ActionSetSkillCDByID, UNIT_TEXT, PAR, NONE, execSetSkillCDByID(u, text))                             \
  X(36, ActionMissTarget, UNIT_TEXT, PAR, NONE, execMissTarget(s, u))                                        \
  X(37, ActionBuffDispelWithId, BUFF_TEXT, NONE, PAR, b->dispelBuffWithIdAction(text, buffAddedUidOf(param))) \
  X(38, ActionSilenceBasicAttack, UNIT_TEXT, NONE, NONE, execSilenceBasicAttack(s, u, text))                 \
  X(39, ActionModSkillCDPercentByGroup, UNIT_TEXT, PAR, NONE, u->modSkillCDPercentByGroupAction(text))       \
  X(40, ActionSwapHpAndMpWithPercent, UNIT_ONLY, BARE, NONE, execSwapHpAndMpWithPercent(u))                  \
  X(41, ActionModRageHpEenrgyByCpCost, BUFF_TEXT, NONE, PAR, execModByCpCost(u, text, param))                \
  X(42, ActionCloseOrOpenHalo, BUFF_TEXT, NONE, PAR, u->modSkillHaloState(text))                             \
  X(43, ActionModSkillCdDPercentByGroup, UNIT_TEXT, PAR, NONE, u->modSkillCdDPercentByGroupAction(text))     \
  X(44, ActionModSkillCdDPercentByKind, UNIT_TEXT, PAR, NONE, u->modSkillCdDPercentByKindAction(text))       \
  X(103, ActionUnitEnterPhase, UNIT_TEXT, NONE, NONE, u->enterPhase(textToInt(text), -1))                    \
  X(104, ActionUnitCastSkill, UNIT_INT, NONE, NONE, u->insertNpcWillCastSkill(value))                        \
  X(105, ActionUnitTalk, UNIT_TEXT, NONE, NONE,                                                              \
    (u->talk(s->currentTime(), text),                                                                        \
     s->info("unit  talk command content(%s), npcid(%d)", text.c_str(), u->npcId())))                        \
  X(106, ActionUnitChangeAttack, UNIT_TEXT, NONE, NONE,                                                      \
    (u->changeBasicAttackId(textToInt(text)),                                                                \
     s->info("unit %d change basic attack %d", u->getId(), textToInt(text))))                                \
  X(107, ActionUnitCancelSkill, UNIT_INT, NONE, NONE, u->cancelSkill(s->currentTime(), value))               \
  X(108, ActionUnitClearFlag, UNIT_ONLY, NONE, NONE, (u->cleanFlag(), s->info("unit clear flag npcid(%d)", u->npcId())))

// The classes of the table. Each has, after the count, the owner unit id
// and its shape's fields.
#define ZELK_ACT_FIELDS_UNIT_TEXT std::string text;
#define ZELK_ACT_FIELDS_UNIT_INT int32_t value = 0;
#define ZELK_ACT_FIELDS_UNIT_ONLY
#define ZELK_ACT_FIELDS_BUFF_TEXT int32_t buffUid = 0; std::string text;
#define ZELK_ACT_FIELDS_CASTER_TEXT int32_t casterId = 0; std::string text;
#define ZELK_ACT_FIELDS_BUFF_ONLY int32_t buffUid = 0;

#define ZELK_ACT_CLASS(number, Class, shape, unitLog, buffLog, call) \
  class Class : public TriggerAction {                                \
   public:                                                           \
    static constexpr int kNumber = number;                           \
    void exec(State* s, const EmitParam* param) override;            \
    int32_t unitId = 0;                                              \
    ZELK_ACT_FIELDS_##shape                                          \
  };
ZELK_TRIGGER_ACTIONS(ZELK_ACT_CLASS)
#undef ZELK_ACT_CLASS

// Made only by the AI-phase triggers.
class ActionUnitSetUsableSkill : public TriggerAction {
 public:
  ActionUnitSetUsableSkill(int unitId, std::vector<AiSkillConfig> skills)
      : unitId(unitId), skills(std::move(skills)) {}
  void exec(State* s, const EmitParam* param) override;
  int32_t unitId;
  std::vector<AiSkillConfig> skills;
};

class ActionUnitResetUsableSkill : public TriggerAction {
 public:
  explicit ActionUnitResetUsableSkill(int unitId) : unitId(unitId) {}
  void exec(State* s, const EmitParam* param) override;
  int32_t unitId;
};

class ActionUnitClearUsableSkill : public TriggerAction {
 public:
  explicit ActionUnitClearUsableSkill(int unitId) : unitId(unitId) {}
  void exec(State* s, const EmitParam* param) override;
  int32_t unitId;
};

// A new action (count 1), or null: for a null unit and for 9 and 10
// silently, for a number outside 1..44 and 103..108 with the error "can not
// create trigger action act=%d", for a buff shape without a buff silently.
TriggerAction* createTriggerAction(ETriggerAction act, const std::string& text, Unit* unit, Buff* buff);

// ---- the computed actions (battle/triggers/trigger_action_rules.cpp) ----
void execBuffApplySkill(State* s, Unit* u, Buff* b, const std::string& text, const EmitParam* param);
void execBuffRemoveSelf(State* s, Unit* u, Buff* b);
void execSwapHPPercent(State* s, Unit* u, int casterId);
void execAddHpBuffCaster(State* s, Buff* b, const EmitParam* param);
void execShieldChangeHp(State* s, Unit* u, Buff* b);
void execModBuffLifeRemain(State* s, Buff* b, const std::string& text, const EmitParam* param);
void execSwapPos(State* s, Unit* u, int casterId);
void execSetSkillCDByID(Unit* u, const std::string& text);
void execMissTarget(State* s, Unit* u);
void execSilenceBasicAttack(State* s, Unit* u, const std::string& text);
void execSwapHpAndMpWithPercent(Unit* u);
void execModByCpCost(Unit* u, const std::string& text, const EmitParam* param);
// The pairs of a cooldown text: ";"-separated tokens of exactly two
// "|"-separated parts, keyed by the first in byte order; a repeated key keeps
// its last value, any other token is ignored.
std::map<std::string, int> parseSkillCDPairs(const std::string& text);
// The buff uid of a "unit-buffadded" record, else 0.
int buffAddedUidOf(const EmitParam* param);
// `share` ten-thousandths of `amount`: a 64-bit product, truncated toward
// zero, held in the int range.
int32_t shareOf10K(int32_t amount, int32_t share);

}  // namespace zelkbattle
