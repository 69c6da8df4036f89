// Public: the skill state machines, `NormalSkillFsm` (every skill a unit
// casts directly) and `SubSkillFsm` (the sub-skills of a channelled skill).
// Process-wide; each skill keeps its own state number and last event, so the
// one machine drives every cloned State in turn.
//
// The unit drives a cast: `confirm` when a skill command is accepted, `apply`
// when the cast starts, `tick` once per 50 ms step, `cancel` from everything
// that breaks a cast. One tick may pass through several phases (a phase that
// ends hands the same tick to the next one); a cap on these hand-overs per
// outer call keeps a loop of transitions from hanging a step.
//
// A sub-skill runs Chant, Track, Prepare, Release, ReleaseFinish,
// Restriction, Recover and Done only (sub_skill_fsm.cpp); it ends its
// master's channel with a reason when it cannot go on.
#pragma once

#include "battle/framework/fsm.h"

namespace zelkbattle {

class Skill;
class Unit;
class EvtConfirmParam;

class NormalSkillFsm : public BehavioralFsm {
 public:
  // Hand-overs within one outer call (tick, apply, confirm or cancel) before
  // the machine stops chaining. The longest chain the rules make is a cast
  // whose phases all last 0: Prepare, Release, ReleaseFinish, Restriction,
  // Recover, Done, CD, Ready, and a re-confirm's Deploy and Applicable (10).
  static constexpr int kMaxDeferredTransitionsPerCall = 32;

  static NormalSkillFsm* Instance();
  static void Destroy();
  ~NormalSkillFsm() override = default;
  // A machine of its own, not the process-wide one (the scripts' `new`).
  static NormalSkillFsm* makeSeparate() { return new NormalSkillFsm(); }

  // 2 confirmed, 3 in cooldown, -1 refused or not possible now.
  int confirm(Skill* skill, Unit* target, int targetPoint, int time);
  int apply(Skill* skill, int time);
  int tick(Skill* skill, int now, int dt);
  // Ends the cast at once (Done, then CD or Ready); 1, or -1 for null.
  int cancel(Skill* skill, int reason, int time);

  // 2 when the confirm's target is acceptable, else -1.
  int checkConfrim(Skill* skill, const EvtConfirmParam* p);
  int onConfirmInCD(FsmClient* c, EvtConfirmParam* p);
  int onConfirmInReady(FsmClient* c, EvtConfirmParam* p);
  int onConfirmInChanneling(FsmClient* c, EvtConfirmParam* p);
  int onConfirmInRecover(FsmClient* c, EvtConfirmParam* p);

  // deferAndTransition within the cap; past it nothing moves and an error
  // line is written once per call.
  void chain(Skill* skill, EState to);
  // How often the cap stopped a chain since the machine was made.
  int chainCapHits() const { return chainCapHits_; }

 private:
  NormalSkillFsm();
  // Counts the outer calls so the hand-over budget is per outer call.
  struct Entry {
    explicit Entry(NormalSkillFsm* m) : m(m) {
      if (m->depth_++ == 0) m->deferred_ = 0;
    }
    ~Entry() { --m->depth_; }
    NormalSkillFsm* m;
  };
  int recast(Skill* skill, EvtConfirmParam* p);

  static NormalSkillFsm* instance_;
  int depth_ = 0;
  int deferred_ = 0;
  int chainCapHits_ = 0;
};

// The CD state's move to Ready, public because the unit asks for it too.
class NormalSkillCDState : public FsmState {
 public:
  explicit NormalSkillCDState(NormalSkillFsm* fsm);
  void onEnter(FsmClient* c) override;
  void tryToReadyState(Skill* skill);

 private:
  NormalSkillFsm* fsm_;
};

class SubSkillFsm : public BehavioralFsm {
 public:
  static SubSkillFsm* Instance();
  static void Destroy();
  ~SubSkillFsm() override = default;
  // A machine of its own, not the process-wide one (the scripts' `new`).
  static SubSkillFsm* makeSeparate() { return new SubSkillFsm(); }

  int tick(Skill* skill, int now, int dt);
  // Straight to Done with a "skill-cancelled" event of reason 0; -1 without
  // a skill or a State.
  int cancel(Skill* skill, int now);

 private:
  SubSkillFsm();
  static SubSkillFsm* instance_;
};

}  // namespace zelkbattle
