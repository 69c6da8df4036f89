// Public: `UnitFsm`, the process-wide state machine of every unit. The
// machine holds no per-unit data: a unit's current state number lives in
// the unit (its FsmClient part) and is cloned with it.
//
// Each step the unit's update hands the machine its commands
// (`handleCommand`, which queues skill instructions) and then one `update`:
// regeneration, passive movement, queue trimming, restricting effects, the
// current state's tick and the ticks of every skill. The tick of one state
// may hand the same tick on to the next (Idle -> Move -> Skill), so a unit
// that walks into range starts its cast in that step.
#pragma once

#include "battle/framework/fsm.h"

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
  // The Skill state's tick of its cast, listening to the skill machine's
  // "done" only around it: the end of the cast pops its instruction, sends
  // the unit back to Idle and is relayed as "skillDone".
  void tickSkillInProgress(Skill* skill, int now, int dt);

 private:
  UnitFsm();
  static UnitFsm* instance_;
};

}  // namespace zelkbattle
