// Public: `UnitFsm`, the process-wide state machine of every unit. The
// machine holds no per-unit data: a unit's current state number lives in
// the unit (its FsmClient part) and is cloned with it.
//
// Built now: the seven states, the command handler (every command kind's
// gate and dispatch), the per-step tick, the Start state's entry into the
// fight and the Dead state's removal mark. What Idle, Move, Skill, Hurt and
// Restricted do each step, and skill confirmation, arrive with the unit
// rules; until then a skill command finds no skill and is refused.
#pragma once

#include "battle/fsm.h"

namespace zelkbattle {

class Command;
class Skill;
class Unit;

class UnitFsm : public BehavioralFsm {
 public:
  static UnitFsm* Instance();
  static void Destroy();
  ~UnitFsm() override = default;

  void update(Unit* unit, int now, int dt);
  int handleCommand(Unit* unit, int now, const Command* cmd);
  int handleSkillCommand(Unit* unit, int now, const Command* cmd, int itemFlag, int itemInstanceId);
  int executeInstruction(Unit* unit, int now);
  int executeIdleInstruction(Unit* unit, int now);
  void fillBasicAttack(Unit* unit, int now);
  int confirmSkill(Unit* unit, Skill* skill, Unit* target, int point, int now, bool = false);
  int applySkill(Unit* unit, Skill* skill, int now);
  void die(Unit* unit);
  void processSpecialEffect(Unit* unit, int now);

 private:
  UnitFsm();
  static UnitFsm* instance_;
};

}  // namespace zelkbattle
