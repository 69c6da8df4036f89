// The sub-skill machine: the stages of one sub-skill of a channel, from
// Chant to Done. A sub-skill has no cooldown, readiness or channel of its
// own; when it cannot go on it cancels its master, whose Done state then
// cancels the sub-skill (reason 0). Stage durations add up as in the normal
// machine: the time overspent in one stage shortens the next (leaving Track
// starts Prepare afresh).
#include "battle/framework/emit_param.h"
#include "battle/framework/fsm_param.h"
#include "battle/support/vocabulary.h"
#include "battle/world/skill.h"
#include "battle/world/skill_fsm.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "battle/world/unit_fsm.h"

namespace zelkbattle {

namespace {

// A null client gives null, so the handlers need to test just one pointer.
Skill* asSkill(FsmClient* c) { return c != nullptr ? c->asSkill() : nullptr; }

// Cancels the master's cast: no silence, no cooldown restart.
void cancelMaster(Skill* master, int reason, int now, bool keepChannelIndex = false) {
  master->cancel(reason, now, false, false, true, keepChannelIndex, 0);
}

// Reason 7 when the release target is gone and there is a master to end;
// true when the sub-skill was stopped.
bool lostTarget(Skill* s, Skill* master, int now) {
  // Without a master nothing can be cancelled, so the sub-skill goes on even with its target gone.
  // Track, Prepare and Release call this first; the stages after the cast do not, so losing the
  // target then no longer ends the channel.
  if (master == nullptr || s->checkCurrentTargetEligible()) return false;
  cancelMaster(master, 7, now);
  return true;
}

// A stage's first tick does not count.
void countFrom(Skill* s, int stamp, const EvtTickParam& t) {
  // The stage's stamp is the time it began. Example: a stage of 300 stamped at 1000 still has 300
  // in a tick at 1000 and 250 in the tick at 1050 with a dt of 50.
  if (t.now != stamp) s->updateNextStateD(t.dt);
}

using SubTick = int (*)(SubSkillFsm*, Skill*, Skill* master, const EvtTickParam&);

// Wraps one stage function as a tick handler with shared null checks and logging. One object
// serves every sub-skill, so it must hold no data of a single cast; such data belongs in the
// Skill.
class SubTickState : public FsmState {
 public:
  SubTickState(SubSkillFsm* fsm, const char* debugLine, SubTick body) {
    // The lambda keeps the debugLine pointer, not the text, so the text must live as long as the
    // state; string literals do. It must take two %d, the skill id and the time.
    bindFsmEvent(FSM_EVT_TICK, [fsm, debugLine, body](FsmClient* c, FsmParam* p) {
      Skill* s = asSkill(c);
      const EvtTickParam* tick = p != nullptr ? p->asTick() : nullptr;
      // Returns -1 when there is no skill or the event carries no tick data; the stage functions
      // return 1.
      if (s == nullptr || tick == nullptr) return -1;
      if (s->ctx() != nullptr) s->ctx()->debug(debugLine, s->id(), tick->now);
      return body(fsm, s, s->getMasterSkill(), *tick);
    });
  }
};

int chantTick(SubSkillFsm* fsm, Skill* s, Skill* master, const EvtTickParam& t) {
  const bool eligible = s->checkCurrentTargetEligible();
  if (!eligible && master != nullptr) {
    cancelMaster(master, 7, t.now);
    return 1;
  }
  // Range is tested only for a target that is still eligible, so a lost target reports reason 7
  // and not 21.
  if (eligible && master != nullptr && master->isDetectionRange() && !master->withinRangeWhenChant()) {
    cancelMaster(master, 21, t.now);
    return 1;
  }
  // An apply time below 1 means the chant has not been started yet. setApplyTime must come before
  // chantD, because it draws the animation that chantD reads.
  if (s->getApplyTime() < 1) {
    s->setApplyTime(t.now);
    s->setNextStateD(s->chantD());
  }
  s->faceToTarget();
  countFrom(s, s->getApplyTime(), t);
  // A chant of 0 gets through here in its very first tick.
  if (s->getNextStateD() >= 1) return 1;
  // A track has no duration to count down, so the rest of the chant is dropped here.
  if (s->isTrackSkill()) {
    s->setNextStateD(0);
    fsm->deferAndTransition(s, SkillState_Track);
  } else {
    // Example: a chant of 120 in steps of 50 ends at -30, and a Prepare of 200 then starts with
    // 170.
    s->addNextStateD(s->prepareD());
    s->setPrepareTime(t.now);
    fsm->deferAndTransition(s, SkillState_Prepare);
  }
  return 1;
}

int trackTick(SubSkillFsm* fsm, Skill* s, Skill* master, const EvtTickParam& t) {
  if (lostTarget(s, master, t.now)) return 1;
  const int r = s->track(t.dt);
  // Results 0 and 2 end the track and 3 gives up the channel with reason 16; with any other result
  // the next tick tracks on.
  if (r == 0 || r == 2) {
    s->setTrackDoneTime(t.now);
    // Set, not added, so nothing from before the track shortens Prepare.
    s->setNextStateD(s->prepareD());
    s->setPrepareTime(t.now);
    fsm->deferAndTransition(s, SkillState_Prepare);
  } else if (r == 3 && master != nullptr) {
    cancelMaster(master, 16, t.now);
  }
  return 1;
}

// Waits out Prepare while turning to the target; the stamp set at the end lets releaseTick
// recognise its first tick.
int prepareTick(SubSkillFsm* fsm, Skill* s, Skill* master, const EvtTickParam& t) {
  if (lostTarget(s, master, t.now)) return 1;
  s->faceToTarget();
  countFrom(s, s->getPrepareTime(), t);
  if (s->getNextStateD() >= 1) return 1;
  s->addNextStateD(s->releaseD());
  s->setReleaseTime(t.now);
  fsm->deferAndTransition(s, SkillState_Release);
  return 1;
}

int releaseTick(SubSkillFsm* fsm, Skill* s, Skill* master, const EvtTickParam& t) {
  if (lostTarget(s, master, t.now)) return 1;
  s->faceToTarget();
  // The first tick of Release neither pushes the owner back nor counts down.
  if (t.now != s->getReleaseTime()) {
    s->updateHitMove(t.now, t.dt);
    s->updateNextStateD(t.dt);
  }
  if (s->getNextStateD() >= 1) return 1;
  // The cost is charged to the master, so without one there is no cast; the sub-skill stays in
  // Release and logs the error again in each tick.
  if (master == nullptr) {
    if (s->ctx() != nullptr) s->ctx()->error("can not found masterSkill for subskill id:%d", s->id());
    return 1;
  }
  // Paid at the end of Release, right before the cast. When the master cannot pay, the channel
  // ends with reason 1 and this sub-skill casts nothing.
  if (!master->costSingleChannelResource()) {
    cancelMaster(master, 1, t.now);
    return 1;
  }
  s->cast(t.now);
  s->setReleaseFinishTime(t.now);
  s->addNextStateD(s->releaseFinishD());
  fsm->deferAndTransition(s, SkillState_ReleaseFinish);
  // In a channel of type 7 each completed release flips the halo: one switches it on, the next off
  // again.
  if (master->getChannelType() == 7) master->setHaloActive(!master->isHaloActive());
  return 1;
}

int releaseFinishTick(SubSkillFsm* fsm, Skill* s, Skill*, const EvtTickParam& t) {
  // No target check here, as the cast is already out.
  countFrom(s, s->getReleaseFinishTime(), t);
  if (s->getNextStateD() >= 1) return 1;
  s->setRestrictionTime(t.now);
  s->addNextStateD(s->restrictionD());
  fsm->deferAndTransition(s, SkillState_Restriction);
  return 1;
}

int restrictionTick(SubSkillFsm* fsm, Skill* s, Skill* master, const EvtTickParam& t) {
  countFrom(s, s->getRestrictionTime(), t);
  if (s->getNextStateD() >= 1) return 1;
  s->setRecoverTime(t.now);
  Unit* owner = master != nullptr ? master->owner() : nullptr;
  // A subscribed instruction takes over here, before Recover, but only once the channel has no
  // counted sub-skill waiting.
  if (owner != nullptr && owner->isHasSubscribe() && !master->hasAwaitSubSkill()) {
    // Copied because it is still needed after the cancel below, whatever that does to the owner's
    // subscription.
    const Instruction next = *owner->getSubscribe();
    // The channel position is kept only when the master itself is subscribed.
    cancelMaster(master, 11, t.now, next.skillId == master->id());
    // The cancel must come first so that the old channel has ended when the new instruction
    // starts. On result 1 the instruction is carried out in this same tick instead of waiting for
    // the next.
    if (owner->execSubscribe(next) == 1) UnitFsm::Instance()->executeIdleInstruction(owner, t.now);
    // Leaves without a transition of its own; the cancelled master ends this sub-skill.
    return 1;
  }
  s->addNextStateD(s->recoverD());
  fsm->deferAndTransition(s, SkillState_Recover);
  return 1;
}

int recoverTick(SubSkillFsm* fsm, Skill* s, Skill*, const EvtTickParam& t) {
  countFrom(s, s->getRecoverTime(), t);
  if (s->getNextStateD() >= 1) return 1;
  // Stamped before the transition, because Done's entry puts this time into its event.
  s->setDoneTime(t.now);
  fsm->deferAndTransition(s, SkillState_Done);
  return 1;
}

// Applies the buffs on entry, before a tick of this state reads chantD, so a chant speed changed
// by them already counts.
class ChantState : public SubTickState {
 public:
  explicit ChantState(SubSkillFsm* fsm)
      : SubTickState(fsm, "Skill(%d) exec SubSkillChantState::onTick t=%d", chantTick) {}
  void onEnter(FsmClient* c) override {
    if (Skill* s = asSkill(c)) s->applyBuffsRightBeforeChant();
  }
};

// Records the end point once on entry, from where the owner then stands; it does not shift while
// the owner moves along the track.
class TrackState : public SubTickState {
 public:
  explicit TrackState(SubSkillFsm* fsm)
      : SubTickState(fsm, "Skill(%d) exec SubSkillTrackState::onTick t=%d", trackTick) {}
  void onEnter(FsmClient* c) override {
    if (Skill* s = asSkill(c)) s->recordTrackTargetPos();
  }
};

// The end of the stages, with no tick handler. The skill finishes its own clean-up before
// listeners hear of it.
class DoneState : public FsmState {
 public:
  explicit DoneState(SubSkillFsm* fsm) : fsm_(fsm) {}
  void onEnter(FsmClient* c) override {
    Skill* s = asSkill(c);
    if (s == nullptr) return;
    s->onSkillDone();
    // Lives on the stack, so a listener must not keep a pointer to it after emit returns.
    EvtDoneParam done(s, s->id(), s->getDoneTime());
    fsm_->emit(FSM_EVT_DONE, done);
  }

 private:
  SubSkillFsm* fsm_;
};

}  // namespace

SubSkillFsm* SubSkillFsm::instance_ = nullptr;

// Registers one state object per stage, each holding this machine's pointer. Chant is the initial
// state; the stage functions choose the later ones by SkillState value, so each value they name
// needs an entry here.
SubSkillFsm::SubSkillFsm() : BehavioralFsm(SkillState_Chant) {
  addFsmState(SkillState_Chant, new ChantState(this));
  addFsmState(SkillState_Track, new TrackState(this));
  addFsmState(SkillState_Prepare,
              new SubTickState(this, "Skill(%d) exec SubSkillPrepareState::onTick t=%d", prepareTick));
  addFsmState(SkillState_Release,
              new SubTickState(this, "Skill(%d) exec SubSkillReleaseState::onTick t=%d", releaseTick));
  addFsmState(SkillState_ReleaseFinish, new SubTickState(this, "Skill(%d) exec SubSkillReleaseFinishState::onTick t=%d",
                                                         releaseFinishTick));
  addFsmState(SkillState_Restriction,
              new SubTickState(this, "Skill(%d) exec SubSkillRestrictionState::onTick t=%d", restrictionTick));
  addFsmState(SkillState_Recover,
              new SubTickState(this, "Skill(%d) exec SubSkillRecoverState::onTick t=%d", recoverTick));
  addFsmState(SkillState_Done, new DoneState(this));
}

// Built on first use without a lock, so the first call must not run on two threads at once.
SubSkillFsm* SubSkillFsm::Instance() {
  if (!instance_) instance_ = new SubSkillFsm();
  return instance_;
}

// Pointers obtained from Instance earlier are invalid afterwards; the next Instance call builds a
// new machine.
void SubSkillFsm::Destroy() {
  delete instance_;
  instance_ = nullptr;
}

int SubSkillFsm::tick(Skill* skill, int now, int dt) {
  if (!skill) return -1;
  return handle(skill, FSM_EVT_TICK, FsmParamPools::Instance()->CreateEvtTickParam(now, dt));
}

int SubSkillFsm::cancel(Skill* skill, int now) {
  // The context is required because the cancel event is handed to it at the end.
  if (skill == nullptr || skill->ctx() == nullptr) return -1;
  Unit* owner = skill->owner();
  // Read before Done clears the cast's target.
  auto* event = new EvtSkillCancelParam(now, skill->getUid(), skill->id(), owner != nullptr ? owner->getId() : 0,
                                        skill->targetId(), skill->getIsSubSkill(), skill->isComboSkill(), 0);
  // A plain transition: Done's entry runs, no handler after it.
  transition(skill, SkillState_Done);
  // Added after the transition, so listeners of Done have already been told when the cancel event
  // is queued.
  skill->ctx()->addEphemeralEvent(event);
  return 1;
}

}  // namespace zelkbattle
