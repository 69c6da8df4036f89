/*
 * Drives skills through two process-wide state machines, each with the idle state alone. A machine
 * is built on first use and keeps no data of a skill: the state number is read from the skill
 * passed in, so one instance serves them all. Events carry a pooled parameter, and a null skill is
 * answered with -1 before one is taken.
 */
#include "battle/skill_fsm.h"

#include "battle/fsm_param.h"
#include "battle/skill.h"

namespace zelkbattle {

namespace {
// Skill machine states; 1 is the initial one.
constexpr EState kSkillIdle = 1;
}  // namespace

NormalSkillFsm* NormalSkillFsm::instance_ = nullptr;
SubSkillFsm* SubSkillFsm::instance_ = nullptr;

NormalSkillFsm::NormalSkillFsm() : BehavioralFsm(kSkillIdle) { addFsmState(kSkillIdle, new FsmState()); }

NormalSkillFsm* NormalSkillFsm::Instance() {
  if (!instance_) instance_ = new NormalSkillFsm();
  return instance_;
}

void NormalSkillFsm::Destroy() {
  delete instance_;
  // Without this the next Instance() would return the deleted machine instead of building a new
  // one.
  instance_ = nullptr;
}

int NormalSkillFsm::tick(Skill* skill, int now, int dt) {
  if (!skill) return -1;
  return handle(skill, FSM_EVT_TICK, FsmParamPools::Instance()->CreateEvtTickParam(now, dt));
}

int NormalSkillFsm::apply(Skill* skill, int time) {
  if (!skill) return -1;
  return handle(skill, FSM_EVT_APPLY, FsmParamPools::Instance()->CreateEvtApplyParam(time));
}

int NormalSkillFsm::confirm(Skill* skill, int time, Unit* target, int point) {
  if (!skill) return -1;
  EvtConfirmParam* p = FsmParamPools::Instance()->CreateEvtConfirmParam(time, target, point);
  // This path does not go through handle as tick and apply do, so it prepares the client itself
  // and gives the parameter back once the handler has run.
  initClient(skill);
  const int r = runStateEvent(skill, getFsmState(skill->getState()), FSM_EVT_CONFIRM, p);
  p->release();
  return r;
}

SubSkillFsm::SubSkillFsm() : BehavioralFsm(kSkillIdle) { addFsmState(kSkillIdle, new FsmState()); }

SubSkillFsm* SubSkillFsm::Instance() {
  if (!instance_) instance_ = new SubSkillFsm();
  return instance_;
}

void SubSkillFsm::Destroy() {
  delete instance_;
  instance_ = nullptr;
}

int SubSkillFsm::tick(Skill* skill, int now, int dt) {
  if (!skill) return -1;
  return handle(skill, FSM_EVT_TICK, FsmParamPools::Instance()->CreateEvtTickParam(now, dt));
}

}  // namespace zelkbattle
