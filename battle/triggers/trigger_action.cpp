// The trigger actions of the table: their common frame and the factory.
#include "battle/world/trigger_action.h"

#include "battle/support/logger.h"
#include "battle/world/buff.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelkbattle {

// ---- the common frame of exec ----
// A null State does nothing; then the unit by the owner id, and for the buff
// shapes the owning buff on it; a missing one is logged as the table says
// and ends the action before anything changed.

#define ZELK_ACT_LOG_NONE(Class)
#define ZELK_ACT_LOG_PAR(Class) s->error(#Class "::exec fail par(%s)", text.c_str());
// The message is fixed text, so the Class argument has no effect on it.
#define ZELK_ACT_LOG_LIFE(Class) s->error("ActionModeBuffLifeRemain::exec fail par(%s)", text.c_str());
#define ZELK_ACT_LOG_UNITID(Class) s->error("ActionBuffRemoveSelf::exec buff null !!!unitId:%d", unitId);
#define ZELK_ACT_LOG_BARE(Class) s->error("ActionSwapHpAndMpWithPercent::exec fail ");

// These shapes need no buff at run time. The empty macros must still exist because ZELK_ACT_EXEC
// pastes the shape into a macro name.
#define ZELK_ACT_FIND_BUFF_UNIT_TEXT(Class, buffLog)
#define ZELK_ACT_FIND_BUFF_UNIT_INT(Class, buffLog)
#define ZELK_ACT_FIND_BUFF_UNIT_ONLY(Class, buffLog)
#define ZELK_ACT_FIND_BUFF_CASTER_TEXT(Class, buffLog)
// Expands inside exec, after the unit was found. It declares b for the row's call expression, and
// its return leaves exec itself.
#define ZELK_ACT_FIND_BUFF_BUFF_TEXT(Class, buffLog) \
  Buff* b = u->getBuff(buffUid);                      \
  if (!b) {                                           \
    ZELK_ACT_LOG_##buffLog(Class) return;             \
  }
#define ZELK_ACT_FIND_BUFF_BUFF_ONLY(Class, buffLog) ZELK_ACT_FIND_BUFF_BUFF_TEXT(Class, buffLog)

// Defines exec for one table row. The shape and the two log columns select helper macros by token
// pasting; the call column can use s, u, param, the action's fields and, for the buff shapes, b.
// The number matters just to the factory.
#define ZELK_ACT_EXEC(number, Class, shape, unitLog, buffLog, call) \
  void Class::exec(State* s, const EmitParam* param) {              \
    (void)param;                                                    \
    if (!s) return;                                                 \
    Unit* u = s->getUnitById(unitId);                               \
    if (!u) {                                                       \
      ZELK_ACT_LOG_##unitLog(Class) return;                         \
    }                                                               \
    ZELK_ACT_FIND_BUFF_##shape(Class, buffLog)                      \
    call;                                                           \
  }
ZELK_TRIGGER_ACTIONS(ZELK_ACT_EXEC)
#undef ZELK_ACT_EXEC

// ---- the AI-phase actions ----

void ActionUnitSetUsableSkill::exec(State* s, const EmitParam*) {
  // A null state and an unknown unit both end as a null u, so either one does nothing.
  if (Unit* u = s ? s->getUnitById(unitId) : nullptr) u->setUsableSkillIds(skills);
}

void ActionUnitResetUsableSkill::exec(State* s, const EmitParam*) {
  if (Unit* u = s ? s->getUnitById(unitId) : nullptr) u->resetUsableSkillIds();
}

void ActionUnitClearUsableSkill::exec(State* s, const EmitParam*) {
  if (Unit* u = s ? s->getUnitById(unitId) : nullptr) u->clearUsableSkillIds();
}

// ---- the factory ----

namespace {

// Stores the unit's id rather than its pointer: exec looks the unit up in the state it is given,
// so one action can serve several states. The unit must not be null, which createTriggerAction
// checks first.
template <class A>
A* made(Unit* unit) {
  auto* a = new A();
  a->unitId = unit->getId();
  return a;
}

#define ZELK_ACT_MAKE_UNIT_TEXT(Class) \
  {                                    \
    Class* a = made<Class>(unit);      \
    a->text = text;                    \
    return a;                          \
  }
// The text is converted once at creation, so exec works with a ready number.
#define ZELK_ACT_MAKE_UNIT_INT(Class) \
  {                                   \
    Class* a = made<Class>(unit);     \
    a->value = textToInt(text);       \
    return a;                         \
  }
#define ZELK_ACT_MAKE_UNIT_ONLY(Class) return made<Class>(unit);
// The buff is tested before made allocates, so a refusal leaves nothing to free.
#define ZELK_ACT_MAKE_BUFF_TEXT(Class) \
  {                                    \
    if (!buff) return nullptr;         \
    Class* a = made<Class>(unit);      \
    a->buffUid = buff->getUid();       \
    a->text = text;                    \
    return a;                          \
  }
// Keeps the caster's id instead of the buff's uid, so exec does not need the buff to be on the
// unit any more.
#define ZELK_ACT_MAKE_CASTER_TEXT(Class) \
  {                                      \
    if (!buff) return nullptr;           \
    Class* a = made<Class>(unit);        \
    a->casterId = buff->casterId();      \
    a->text = text;                      \
    return a;                            \
  }
#define ZELK_ACT_MAKE_BUFF_ONLY(Class) \
  {                                    \
    if (!buff) return nullptr;         \
    Class* a = made<Class>(unit);      \
    a->buffUid = buff->getUid();       \
    return a;                          \
  }

}  // namespace

// Returns null for a missing unit, a number without an action, or a buff or caster shape without a
// buff. Callers must expect null.
TriggerAction* createTriggerAction(ETriggerAction act, const std::string& text, Unit* unit, Buff* buff) {
  if (!unit) return nullptr;
  const int n = static_cast<int>(act);
  // Accepts 1 to 44 and 103 to 108: 44 goes on to the switch, while 45 is logged and refused.
  if (n < 1 || n > 108 || (n >= 45 && n <= 102)) {
    glog.error("can not create trigger action act=%d", n);
    return nullptr;
  }
  switch (n) {
// Each row becomes a case label, so two rows with the same number would not compile. The pasted
// factory macro returns on its own paths, so no case falls into the next.
#define ZELK_ACT_CASE(number, Class, shape, unitLog, buffLog, call) \
  case number:                                                      \
    ZELK_ACT_MAKE_##shape(Class)
    ZELK_TRIGGER_ACTIONS(ZELK_ACT_CASE)
#undef ZELK_ACT_CASE
    default:
      return nullptr;  // 9 and 10: no action, on purpose
  }
}

}  // namespace zelkbattle
