/*
 * Moves a skill through one cast, from cooldown through the confirm and the timed phases to done,
 * and then back to cooldown. A confirm leads from Ready to Applicable, an apply event starts the
 * chant, and ticks carry it through Prepare, Release, ReleaseFinish, Restriction and Recover, with
 * Track and Channeling as detours for skills that need them. The state objects belong to a single
 * machine and serve all skills, so progress lives in the `Skill`: one countdown (the next-state
 * time) plus the start time of each phase. Handlers write those fields first and then hand over
 * through `chain`, while a cancel goes directly to Done.
 */
#include "battle/world/skill_fsm.h"

#include "battle/config/config_skill.h"
#include "battle/framework/emit_param.h"
#include "battle/framework/fsm_param.h"
#include "battle/support/logger.h"
#include "battle/support/vocabulary.h"
#include "battle/world/battle_core.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "battle/world/unit_fsm.h"

namespace zelkbattle {

namespace {

Skill* asSkill(FsmClient* c) { return c != nullptr ? c->asSkill() : nullptr; }

// The usual cancel of a state: no silence, no cooldown restart, the channel
// index back to 0.
void cancelNow(Skill* s, int reason, int now) { s->cancel(reason, now, false, false, true, false, 0); }

// A tick handler: checks client and parameter, writes the state's debug
// line, runs the body.
using TickBody = int (*)(NormalSkillFsm*, Skill*, const EvtTickParam&);

// One instance serves many skills at once, so a state may keep the machine pointer but nothing
// about a particular cast.
class TickState : public FsmState {
 public:
  // The handler keeps the bare `debugLine` pointer, so the text must live as long as the state, as
  // a string literal does. Its format must take exactly the skill id and the tick time. States
  // whose line needs other arguments pass null and write it in their body.
  TickState(NormalSkillFsm* fsm, const char* debugLine, TickBody body) : fsm_(fsm) {
    bindFsmEvent(FSM_EVT_TICK, [this, debugLine, body](FsmClient* c, FsmParam* p) {
      Skill* s = asSkill(c);
      const EvtTickParam* tick = p != nullptr ? p->asTick() : nullptr;
      if (s == nullptr || tick == nullptr) return -1;
      if (debugLine != nullptr && s->ctx() != nullptr) s->ctx()->debug(debugLine, s->id(), tick->now);
      return body(fsm_, s, *tick);
    });
  }

 protected:
  NormalSkillFsm* fsm_;
};

// Prepare and Release name the owner in their lines.
const char* const kPrepareLine = "Skill(%d) Unit(%d) exec NormalSkillPrepareState::onTick t=%d";
const char* const kReleaseLine = "Skill(%d) Unit(%d) exec NormalSkillReleaseState::onTick t=%d";

// The team's summon limit: a cast that would summon past it is cancelled
// (reason 8) and the state's info line names the phase. False when cancelled.
bool withinSummonLimit(Skill* s, int now, const char* summonLine) {
  // On false the skill has already been cancelled, so the caller has to return without chaining it
  // anywhere. `summonLine` is formatted with the skill id and the time, in that order.
  if (s->checkSummonNum()) return true;
  cancelNow(s, 8, now);
  if (State* st = s->ctx()) st->info(summonLine, s->id(), now);
  return false;
}

// Target, then summon limit: the tests every timed phase of a cast starts
// with. False when the skill was cancelled.
bool stillValid(Skill* s, int now, const char* summonLine) {
  // The target is tested first, so a skill that fails both tests is cancelled with reason 7 and
  // not 8.
  if (!s->checkCurrentTargetEligible()) {
    cancelNow(s, 7, now);
    return false;
  }
  return withinSummonLimit(s, now, summonLine);
}

// `DeployState::onEnter` already moves the skill on, so this matters when that hand-over was
// dropped by the cap in `chain` and the skill is still in Deploy at its next tick.
int deployTick(NormalSkillFsm* fsm, Skill* s, const EvtTickParam& t) {
  if (t.now >= s->getConfirmTime() + s->deployD()) fsm->chain(s, SkillState_Applicable);
  return 1;
}

// The validity and range tests run on each chant tick, not just at the end, so a chant can be
// cancelled part way. A cancelled chant still returns 1, because the tick itself was handled.
int chantTick(NormalSkillFsm* fsm, Skill* s, const EvtTickParam& t) {
  if (!stillValid(s, t.now, "NormalSkillChantState(%d) onTick cancel summonNumOver t=%d")) return 1;
  if (s->isDetectionRange() && !s->withinRangeWhenChant()) {
    cancelNow(s, 21, t.now);
    return 1;
  }
  s->faceToTarget();
  const bool charge = s->isChantCanChargeSkill();
  // A tick with the same time as the apply must not use up chant time, since none has passed yet.
  // The later phases guard their first tick in the same way with their own start time.
  if (t.now != s->getApplyTime()) {
    s->updateNextStateD(t.dt);
    if (charge) s->setChantChargeTime(s->getChantChargeTime() + t.dt);
  }
  // The phase lasts while at least 1 is left on the countdown. A chargeable chant may also end
  // early on request: with 400 left and a prepare time of 100, the rest is set to 0 below and
  // Prepare starts with 100, not 500.
  if (s->getNextStateD() >= 1 && (!charge || !s->isNeedFinishChantCharge())) return 1;
  if (charge) {
    s->clearNeedFinishChantCharge();
    if (s->getNextStateD() >= 1) s->setNextStateD(0);  // finishing early drops the rest
  }
  // `releaseTick` calls `resetCD` again at the release moment, unless its halo case applies. The
  // countdown is cleared because a track ends by the result of `track`, not by time.
  if (s->isTrackSkill()) {
    s->resetCD();  // a track skill's cooldown starts with its track
    s->setNextStateD(0);
    fsm->chain(s, SkillState_Track);
  } else {
    // Adding instead of setting carries over what the countdown holds when the phase ends. A
    // countdown of -13 and a prepare time of 100 start Prepare at 87, so long ticks do not stretch
    // the whole cast.
    s->addNextStateD(s->prepareD());
    s->setPrepareTime(t.now);
    fsm->chain(s, SkillState_Prepare);
  }
  return 1;
}

// Results 0 and 2 of `track` end the movement and start Prepare, 3 means blocked and cancels, and
// with other values the skill stays in Track for the next tick. Prepare gets its full time here,
// as there is no countdown to carry over.
int trackTick(NormalSkillFsm* fsm, Skill* s, const EvtTickParam& t) {
  if (!stillValid(s, t.now, "NormalSkillTrackState(%d) onTick cancel summonNumOver t=%d")) return 1;
  const int r = s->track(t.dt);
  if (r == 0 || r == 2) {
    s->setTrackDoneTime(t.now);
    s->setNextStateD(s->prepareD());
    s->setPrepareTime(t.now);
    fsm->chain(s, SkillState_Prepare);
  } else if (r == 3) {
    cancelNow(s, 16, t.now);
    if (State* st = s->ctx()) st->info("NormalSkillTrackState(%d) onTick cancel track blocked t=%d", s->id(), t.now);
  }
  return 1;
}

int channelingTick(NormalSkillFsm* fsm, Skill* s, const EvtTickParam& t) {
  // `channelTick` uses the battle state without testing it for null, so this test has to come
  // first.
  if (s->ctx() == nullptr) return -1;
  // False means either that a sub-skill is still running or that the channel was just cancelled,
  // so the state must not be touched after it. True comes only when no sub-skill is left. The cast
  // event is sent at that point, because the channel branch of `releaseTick` returns without
  // sending it.
  if (!s->channelTick(t.now, t.dt)) return 1;
  // No sub-skill left: the channel ends.
  s->emitCastEvent();
  s->setReleaseFinishTime(t.now);
  s->setNextStateD(s->releaseFinishD());
  fsm->chain(s, SkillState_ReleaseFinish);
  return 1;
}

int prepareTick(NormalSkillFsm* fsm, Skill* s, const EvtTickParam& t) {
  if (s->ctx() != nullptr && s->owner() != nullptr) s->ctx()->debug(kPrepareLine, s->id(), s->owner()->getId(), t.now);
  if (!stillValid(s, t.now, "NormalSkillPrepareState(%d) onTick cancel summonNumOver t=%d")) return 1;
  s->faceToTarget();
  if (t.now != s->getPrepareTime()) s->updateNextStateD(t.dt);
  if (s->getNextStateD() >= 1) return 1;
  // What is left of the prepare countdown goes into the release time, as between Chant and
  // Prepare.
  s->addNextStateD(s->releaseD());
  s->setReleaseTime(t.now);
  fsm->chain(s, SkillState_Release);
  return 1;
}

// The tests run on every release tick, and the costs and effects below happen once, on the tick
// that ends the countdown. The skill leaves the state on that same tick.
int releaseTick(NormalSkillFsm* fsm, Skill* s, const EvtTickParam& t) {
  Unit* owner = s->owner();
  if (s->ctx() != nullptr) s->ctx()->debug(kReleaseLine, s->id(), owner != nullptr ? owner->getId() : 0, t.now);
  // `stillValid` is not used here because the resource test sits between its two halves: a skill
  // short of resources and also over the summon limit is cancelled with reason 1, not 8.
  if (!s->checkCurrentTargetEligible()) {
    cancelNow(s, 7, t.now);
    return 1;
  }
  const bool charge = s->isChantCanChargeSkill();
  // A chargeable skill has paid on entering Chant, and a channelled one has its cost handled
  // separately below, so neither is tested here. This is the one cancel in the tick that returns
  // -1.
  if (!s->isChanneled() && !charge && !s->haveEnoughResourceCost()) {
    cancelNow(s, 1, t.now);
    return -1;
  }
  if (!withinSummonLimit(s, t.now, "NormalSkillReleaseState(%d) onTick cancel summonNumOver t=%d")) return 1;
  s->faceToTarget();
  if (t.now != s->getReleaseTime()) {
    s->updateHitMove(t.now, t.dt);
    s->updateNextStateD(t.dt);
  }
  if (s->getNextStateD() >= 1) return 1;

  // The release moment.
  const bool halo = s->getChannelType() == 7 && s->isHaloActive();
  // A channel of type 7 whose halo is already active neither restarts its cooldown nor counts as a
  // new cast. Further down its channel cost is cleared instead of set.
  if (!halo) {
    s->resetCD();
    s->recordCastTimes();
  }
  if (owner != nullptr) {
    if (owner->isInStealth()) owner->dispelBuffsWithTag(1009);
    if (owner->isInDisguise() && !owner->isInDisguiseProtect()) owner->dispelBuffsWithTag(1027);
  }
  // The combo master is a different skill from the one being ticked. It is put on cooldown from
  // here, and its hand-over counts toward the same limit in `chain`.
  if (Skill* comboMaster = s->getComboMasterSkill()) {
    comboMaster->resetCD();
    fsm->chain(comboMaster, SkillState_CD);
  }
  if (s->isChanneled()) {
    if (halo) {
      s->clearChannelCostUnitResource();
    } else {
      s->setChannelCostUnitResource();
    }
    // Must be stored before the move to Channeling, whose entry picks sub-skills from it. With a
    // cost of 3, for example, a channel that selects by combo points takes position 2 of its list.
    s->setRealComboPointCost(s->costUnitComboPoint());
    s->setNextStateD(0);
    // The rotation is emptied first so that targets left from an earlier cast do not get a share.
    // Sub-skills then draw from this list in `channelTick`.
    if (s->getEqualDivisionTarget()) {
      s->initDivideTargets();
      for (Unit* u : s->getPredictTargets()) {
        if (u != nullptr) s->addAwaitSubSkillTargetIds(u->getId());
      }
    }
    // Only a skill that the owner itself holds under this id is remembered as the last master
    // skill.
    if (owner != nullptr && owner->getSkill(s->id()) != nullptr && owner->props() != nullptr) {
      owner->props()->lastCastMasterSkillId = s->id();
    }
    fsm->chain(s, SkillState_Channeling);
    return 1;
  }
  // A chargeable skill is skipped because `ChantState::onEnter` has already charged it, and paying
  // here would take the cost twice.
  if (!charge) s->costUnitResource();
  s->setRealComboPointCost(s->costUnitComboPoint());
  s->cast(t.now);
  s->emitCastEvent();
  s->setReleaseFinishTime(t.now);
  s->addNextStateD(s->releaseFinishD());
  fsm->chain(s, SkillState_ReleaseFinish);
  return 1;
}

int releaseFinishTick(NormalSkillFsm* fsm, Skill* s, const EvtTickParam& t) {
  if (t.now != s->getReleaseFinishTime()) s->updateNextStateD(t.dt);
  if (s->getNextStateD() >= 1) return 1;
  // The start time is written before the hand-over, so a Restriction tick at this same time does
  // not count time down.
  s->setRestrictionTime(t.now);
  s->addNextStateD(s->restrictionD());
  fsm->chain(s, SkillState_Restriction);
  return 1;
}

int restrictionTick(NormalSkillFsm* fsm, Skill* s, const EvtTickParam& t) {
  if (t.now != s->getRestrictionTime()) s->updateNextStateD(t.dt);
  if (s->getNextStateD() >= 1) return 1;
  s->setRecoverTime(t.now);
  Unit* owner = s->owner();
  // A queued instruction replaces the Recover phase: the skill is cancelled with reason 11 and the
  // instruction is carried out at once.
  if (owner != nullptr && owner->isHasSubscribe()) {
    // Taken by value, so the instruction stays usable even if the cancel or `execSubscribe`
    // changes the one stored in the owner.
    const Instruction next = *owner->getSubscribe();
    // Unlike `cancelNow`, this leaves the channel index where it is, so a channel that steps
    // through its groups can go on with the next one. The last flag tells whether the queued
    // instruction is for this same skill.
    s->cancel(11, t.now, false, false, false, next.skillId == s->id(), 0);
    if (owner->execSubscribe(next) == 1) UnitFsm::Instance()->executeIdleInstruction(owner, t.now);
    return 1;
  }
  s->addNextStateD(s->recoverD());
  fsm->chain(s, SkillState_Recover);
  return 1;
}

int recoverTick(NormalSkillFsm* fsm, Skill* s, const EvtTickParam& t) {
  if (t.now != s->getRecoverTime()) s->updateNextStateD(t.dt);
  if (s->getNextStateD() >= 1) return 1;
  // `DoneState` reads this time for the sub-skill's cancel and for the done event, so it must be
  // set before the hand-over.
  s->setDoneTime(t.now);
  Unit* owner = s->owner();
  if (owner != nullptr && s->isBasicAttack()) owner->resetBasicFailoverTime();
  TrackConfig* track = s->trackCfg();
  // A track that returns puts the owner back at the position saved on entering Track, then clears
  // the saved value. Facing comes after the move, so that the direction is worked out from the
  // restored position.
  if (owner != nullptr && track != nullptr && track->flagReturn) {
    owner->setPos(s->getTrackOriginPos());
    s->setTrackOriginPos(0);
    if (s->targetId() != 0 && s->ctx() != nullptr) owner->faceTo(s->ctx()->getUnitById(s->targetId()));
  }
  fsm->chain(s, SkillState_Done);
  return 1;
}

class ChantState : public TickState {
 public:
  explicit ChantState(NormalSkillFsm* fsm)
      : TickState(fsm, "Skill(%d) exec NormalSkillChantState::onTick t=%d", chantTick) {}
  // For a skill aimed at a party member's point, the point is taken from where the target stands
  // as the chant begins.
  void onEnter(FsmClient* c) override {
    Skill* s = asSkill(c);
    if (s == nullptr) return;
    s->applyBuffsRightBeforeChant();
    if (s->isTargetKindFollowPartyPoint()) s->setTargetPos(s->releaseTarget().getPos(s->ctx()));
    if (s->isChantCanChargeSkill()) {
      // The charge time grows during `chantTick` and is kept through Prepare and Release, so it is
      // still there when the skill casts. `ReleaseFinishState` clears it.
      s->setChantChargeTime(0);
      s->costUnitResource();  // a chargeable chant pays when it starts
    }
  }
};

class DeployState : public TickState {
 public:
  explicit DeployState(NormalSkillFsm* fsm)
      : TickState(fsm, "Skill(%d) exec NormalSkillDeployState::onTick t=%d", deployTick) {}
  void onEnter(FsmClient* c) override {
    // The deploy time is always 0.
    if (Skill* s = asSkill(c)) fsm_->chain(s, SkillState_Applicable);
  }
};

class TrackState : public TickState {
 public:
  explicit TrackState(NormalSkillFsm* fsm)
      : TickState(fsm, "Skill(%d) exec NormalSkillTrackState::onTick t=%d", trackTick) {}
  // The origin must be saved before the first `track` call moves the owner, since `recoverTick`
  // may put the owner back there.
  void onEnter(FsmClient* c) override {
    if (Skill* s = asSkill(c)) {
      s->recordTrackOriginPos();
      s->recordTrackTargetPos();
    }
  }
};

class ChannelingState : public TickState {
 public:
  explicit ChannelingState(NormalSkillFsm* fsm)
      : TickState(fsm, "Skill(%d) exec NormalSkillChannelingState::onTick t=%d", channelingTick) {}
  // Entry only chooses the sub-skill ids. Creating and starting the sub-skills is left to the
  // ticks.
  void onEnter(FsmClient* c) override {
    if (Skill* s = asSkill(c)) s->selectChannelSubSkills();
  }
};

class ReleaseFinishState : public TickState {
 public:
  explicit ReleaseFinishState(NormalSkillFsm* fsm)
      : TickState(fsm, "Skill(%d) exec NormalSkillReleaseFinishState::onTick t=%d", releaseFinishTick) {}
  void onEnter(FsmClient* c) override {
    Skill* s = asSkill(c);
    // Done on entry to this state and not in Release, because `cast` runs there and comes before
    // this reset.
    if (s != nullptr && s->isChantCanChargeSkill()) s->setChantChargeTime(0);
  }
};

// No tick handler is bound here, so time alone does not move the skill on: it waits for an apply
// event or a cancel.
class ApplicableState : public FsmState {
 public:
  explicit ApplicableState(NormalSkillFsm* fsm) {
    bindFsmEvent(FSM_EVT_APPLY, [fsm](FsmClient* c, FsmParam* p) {
      Skill* s = asSkill(c);
      // The cast gives null for a null parameter as well as for one of another kind, so both end
      // in -1 below.
      auto* apply = dynamic_cast<EvtApplyParam*>(p);
      if (s == nullptr || apply == nullptr) return -1;
      if (s->ctx() != nullptr) s->ctx()->debug("Skill(%d) exec NormalSkillApplicableState::onApply t=%d", s->id(),
                                               apply->time);
      // The chant's first tick is the next "tick": nothing runs on entry.
      s->clearLastEvent();
      s->setApplyTime(apply->time);
      // Set, not added, so the chant gets its full length whatever an earlier cast left on the
      // countdown.
      s->setNextStateD(s->chantD());
      if (s->canBeBrokenByAccDamage()) s->calculateBeBrokenAccDamageMax();
      fsm->chain(s, SkillState_Chant);
      return 1;
    });
  }
};

class DoneState : public FsmState {
 public:
  explicit DoneState(NormalSkillFsm* fsm) : fsm_(fsm) {}
  // The order matters: a sub-skill still running is cancelled first, then the skill cleans up, and
  // listeners hear of the end before the skill is moved to CD. The event object lives on the
  // stack, so it must not be kept after `emit`.
  void onEnter(FsmClient* c) override {
    Skill* s = asSkill(c);
    if (s == nullptr) return;
    if (s->currentSubSkill() != nullptr) SubSkillFsm::Instance()->cancel(s->currentSubSkill(), s->getDoneTime());
    s->onSkillDone();
    EvtDoneParam done(s, s->id(), s->getDoneTime());
    fsm_->emit(FSM_EVT_DONE, done);
    fsm_->chain(s, SkillState_CD);
  }

 private:
  NormalSkillFsm* fsm_;
};

}  // namespace

// ---- CD ----

NormalSkillCDState::NormalSkillCDState(NormalSkillFsm* fsm) : fsm_(fsm) {
  // Cooldown and silence run down side by side and both must be used up. With a cooldown of 50, a
  // silence of 120 and ticks of 100, the first tick leaves 20 of silence and the skill waits; the
  // second makes it ready.
  bindFsmEvent(FSM_EVT_TICK, [this](FsmClient* c, FsmParam* p) {
    Skill* s = asSkill(c);
    const EvtTickParam* tick = p != nullptr ? p->asTick() : nullptr;
    if (s == nullptr || tick == nullptr) return -1;
    if (s->ctx() != nullptr) s->ctx()->debug("Skill(%d) exec NormalSkillCDState::onTick t=%d", s->id(), tick->now);
    s->setCD(s->getCD() - tick->dt);
    s->setSilenceTime(s->getSilenceTime() - tick->dt);
    tryToReadyState(s);
    return 1;
  });
}

// A skill with nothing left to wait for becomes ready on entry, without losing a tick.
void NormalSkillCDState::onEnter(FsmClient* c) {
  if (Skill* s = asSkill(c)) tryToReadyState(s);
}

void NormalSkillCDState::tryToReadyState(Skill* skill) {
  if (skill != nullptr && skill->getCD() <= 0 && skill->getSilenceTime() <= 0) fsm_->chain(skill, SkillState_Ready);
}

// ---- the machine ----

NormalSkillFsm* NormalSkillFsm::instance_ = nullptr;

NormalSkillFsm::NormalSkillFsm() : BehavioralFsm(SkillState_CD) {
  addFsmState(SkillState_CD, new NormalSkillCDState(this));
  // Ready needs no handler of its own: the confirm that leaves it is dispatched by `confirm`.
  addFsmState(SkillState_Ready, new FsmState());
  addFsmState(SkillState_Deploy, new DeployState(this));
  addFsmState(SkillState_Applicable, new ApplicableState(this));
  addFsmState(SkillState_Chant, new ChantState(this));
  addFsmState(SkillState_Track, new TrackState(this));
  addFsmState(SkillState_Channeling, new ChannelingState(this));
  // Null debug lines, because these two bodies write their own with the owner's id.
  addFsmState(SkillState_Prepare, new TickState(this, nullptr, prepareTick));
  addFsmState(SkillState_Release, new TickState(this, nullptr, releaseTick));
  addFsmState(SkillState_ReleaseFinish, new ReleaseFinishState(this));
  addFsmState(SkillState_Restriction,
              new TickState(this, "Skill(%d) exec NormalSkillRestrictionState::onTick t=%d", restrictionTick));
  addFsmState(SkillState_Recover,
              new TickState(this, "Skill(%d) exec NormalSkillRecoverState::onTick t=%d", recoverTick));
  addFsmState(SkillState_Done, new DoneState(this));
}

NormalSkillFsm* NormalSkillFsm::Instance() {
  if (!instance_) instance_ = new NormalSkillFsm();
  return instance_;
}

// The pointer is cleared so that a later `Instance` builds a new machine. Pointers obtained before
// this call are no longer valid.
void NormalSkillFsm::Destroy() {
  delete instance_;
  instance_ = nullptr;
}

// State handlers move skills on through here so that a runaway chain is cut off. The count belongs
// to the machine and not to one skill, so hand-overs of different skills add up.
void NormalSkillFsm::chain(Skill* skill, EState to) {
  if (skill == nullptr) return;
  if (++deferred_ > kMaxDeferredTransitionsPerCall) {
    // A loop of hand-overs (a transition handler that moves the skill on
    // again, a state that re-enters itself): drop the hand-over. The skill
    // stays where it stands; its next tick carries on from there.
    ++chainCapHits_;
    // The error is written only for the first drop past the limit, so a long loop does not flood
    // the log, while `chainCapHits_` still counts each drop.
    if (deferred_ == kMaxDeferredTransitionsPerCall + 1) {
      glog.error("NormalSkillFsm: skill(%d) uid(%d) made more than %d deferred transitions in one call; the move "
                 "from state %d to %d is dropped",
                 skill->id(), skill->getUid(), kMaxDeferredTransitionsPerCall, skill->getState(), to);
    }
    return;
  }
  deferAndTransition(skill, to);
}

int NormalSkillFsm::tick(Skill* skill, int now, int dt) {
  if (!skill) return -1;
  Entry entry(this);
  return handle(skill, FSM_EVT_TICK, FsmParamPools::Instance()->CreateEvtTickParam(now, dt));
}

int NormalSkillFsm::apply(Skill* skill, int time) {
  if (!skill) return -1;
  Entry entry(this);
  return handle(skill, FSM_EVT_APPLY, FsmParamPools::Instance()->CreateEvtApplyParam(time));
}

// Returns 2 when the confirm is accepted, 3 when the skill is in its CD state, and -1 when it is
// refused, which includes all states not listed in the switch.
int NormalSkillFsm::confirm(Skill* skill, Unit* target, int targetPoint, int time) {
  if (!skill) return -1;
  Entry entry(this);
  EvtConfirmParam* p = FsmParamPools::Instance()->CreateEvtConfirmParam(time, target, targetPoint);
  int r = -1;
  switch (skill->getState()) {
    case SkillState_CD: r = onConfirmInCD(skill, p); break;
    case SkillState_Ready: r = onConfirmInReady(skill, p); break;
    case SkillState_Channeling: r = onConfirmInChanneling(skill, p); break;
    case SkillState_Recover: r = onConfirmInRecover(skill, p); break;
    default: break;
  }
  // This parameter does not go through `handle`, so it is given back here, after whichever branch
  // ran.
  p->release();
  return r;
}

int NormalSkillFsm::cancel(Skill* skill, int reason, int time) {
  if (!skill) return -1;
  Entry entry(this);
  Unit* owner = skill->owner();
  // A skill that comes from an item calls `useItem` on a cancel too.
  if (owner != nullptr && skill->getItemID() != 0) owner->useItem(static_cast<int>(skill->getItemID()));
  if (State* s = skill->ctx()) {
    const int casterId = owner != nullptr ? owner->getId() : 0;
    s->addEphemeralEvent(new EvtSkillCancelParam(time, skill->getUid(), skill->id(), casterId, skill->targetId(),
                                                 skill->getIsSubSkill(), skill->isComboSkill(), reason));
    s->trace("NormalSkillFsm::cancel skill(%d) reason(%d) casterId(%d)", skill->id(), reason, casterId);
  }
  // Goes past `chain`, so the limit on hand-overs cannot drop a cancel. The done time that
  // `DoneState` reads is not written here and has to be set beforehand.
  transition(skill, SkillState_Done);
  return 1;
}

// Kind 2 needs its point within range, with a margin of 100. Kinds 1 and 3 may come without a
// target if at least one eligible one exists. A target that is given passes untested here; the
// eligibility test comes with the ticks from Chant on.
int NormalSkillFsm::checkConfrim(Skill* skill, const EvtConfirmParam* p) {
  if (skill == nullptr || p == nullptr) return -1;
  const int kind = skill->getTargetKind();
  if (kind == 2) return skill->withInRangePoint(p->targetValue, 100) ? 2 : -1;
  if ((kind == 1 || kind == 3) && p->target == nullptr) return skill->getEligibleTargets(false).empty() ? -1 : 2;
  return 2;
}

int NormalSkillFsm::onConfirmInCD(FsmClient* c, EvtConfirmParam* p) {
  Skill* s = asSkill(c);
  if (s == nullptr || p == nullptr) return -1;
  if (s->ctx() != nullptr) s->ctx()->debug("Skill(%d) exec NormalSkillFsm::onConfirmInCD t=%d", s->id(), p->time);
  return 3;
}

int NormalSkillFsm::onConfirmInReady(FsmClient* c, EvtConfirmParam* p) {
  Skill* s = asSkill(c);
  if (s == nullptr || p == nullptr) return -1;
  if (s->ctx() != nullptr) s->ctx()->debug("Skill(%d) exec NormalSkillFsm::onConfirmInReady t=%d", s->id(), p->time);
  const int r = checkConfrim(s, p);
  if (r != 2) return r;
  const int kind = s->getTargetKind();
  // Without a target in the confirm, the release target already stored in the skill stays as it
  // is.
  if ((kind == 1 || kind == 3) && p->target != nullptr) s->setReleaseTargetById(p->target->getId());
  s->setConfirmTime(p->time);
  chain(s, SkillState_Deploy);
  return 2;
}

// The check comes first, so a refused confirm leaves the present cast running. The old cast is
// then closed through Done and the owner sent to idle before the new target and confirm time are
// written, which keeps the two casts from mixing.
int NormalSkillFsm::recast(Skill* s, EvtConfirmParam* p) {
  const int r = checkConfrim(s, p);
  if (r != 2) return r;
  s->setDoneTime(p->time);
  transition(s, SkillState_Done);
  if (Unit* owner = s->owner()) {
    owner->popInstructionBySkillId(s->id());
    UnitFsm::Instance()->deferAndTransition(owner, Unit::State_Idle);
  }
  const int kind = s->getTargetKind();
  if ((kind == 1 || kind == 3) && p->target != nullptr) s->setReleaseTargetById(p->target->getId());
  s->setConfirmTime(p->time);
  chain(s, SkillState_Deploy);
  return 2;
}

int NormalSkillFsm::onConfirmInChanneling(FsmClient* c, EvtConfirmParam* p) {
  Skill* s = asSkill(c);
  if (s == nullptr || p == nullptr) return -1;
  glog.debug("Skill(%d) exec NormalSkillFsm::onConfirmInChanneling t=%d", s->id(), p->time);
  // A channel can be recast only in its last sub-skill: the cooldown is over, no id is waiting,
  // and the running sub-skill allows another skill. The null test must stay ahead of the call on
  // the sub-skill.
  if (s->getCD() > 0 || !s->awaitSubSkillIds().empty() || s->currentSubSkill() == nullptr ||
      !s->currentSubSkill()->canReleaseOtherSkill()) {
    return -1;
  }
  return recast(s, p);
}

int NormalSkillFsm::onConfirmInRecover(FsmClient* c, EvtConfirmParam* p) {
  Skill* s = asSkill(c);
  if (s == nullptr || p == nullptr) return -1;
  if (s->ctx() != nullptr) s->ctx()->debug("Skill(%d) exec NormalSkillRecoverState::onConfirm t=%d", s->id(), p->time);
  // In Recover the effects are already out, so the cooldown is the only thing tested before the
  // checks in `recast`.
  if (s->getCD() > 0) return -1;
  return recast(s, p);
}

}  // namespace zelkbattle
