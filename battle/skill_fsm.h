// Public: the skill state machines, `NormalSkillFsm` (every skill) and
// `SubSkillFsm` (the sub-skills of a channelled skill). Process-wide; a
// skill's state number lives in the skill and is cloned with it.
//
// The casting phases arrive with the skill rules; until then ticks and
// applications take their pooled parameter, run no handler and return it.
#pragma once

#include "battle/fsm.h"

namespace zelkbattle {

class Skill;
class Unit;

class NormalSkillFsm : public BehavioralFsm {
 public:
  static NormalSkillFsm* Instance();
  static void Destroy();
  ~NormalSkillFsm() override = default;

  int tick(Skill* skill, int now, int dt);
  int apply(Skill* skill, int time);
  int confirm(Skill* skill, int time, Unit* target, int point);

 private:
  NormalSkillFsm();
  static NormalSkillFsm* instance_;
};

class SubSkillFsm : public BehavioralFsm {
 public:
  static SubSkillFsm* Instance();
  static void Destroy();
  ~SubSkillFsm() override = default;

  int tick(Skill* skill, int now, int dt);

 private:
  SubSkillFsm();
  static SubSkillFsm* instance_;
};

}  // namespace zelkbattle
