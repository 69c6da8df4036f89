/*
 * Creates event parameters from one pool per kind and sends each back to its own pool when its
 * last reference is dropped. That last release reaches recycle, which hands the object to the
 * process-wide pools instead of deleting it. Tick parameters are also cached, so consecutive
 * requests with equal values get the same object.
 */
#include "battle/framework/fsm_param.h"

namespace zelkbattle {

void EvtTickParam::recycle() { FsmParamPools::Instance()->ReleaseEvtTickParam(this); }
void EvtCommandParam::recycle() { FsmParamPools::Instance()->ReleaseEvtCommandParam(this); }
void EvtConfirmParam::recycle() { FsmParamPools::Instance()->ReleaseEvtConfirmParam(this); }
void EvtApplyParam::recycle() { FsmParamPools::Instance()->ReleaseEvtApplyParam(this); }
void EvtCancelParam::recycle() { FsmParamPools::Instance()->ReleaseEvtCancelParam(this); }

FsmParamPools* FsmParamPools::Instance() {
  // Never destroyed: parameters may still be released during static
  // destruction of other objects.
  static FsmParamPools* instance = new FsmParamPools();
  return instance;
}

FsmParamPools::FsmParamPools() {
  tick_.reserve();
  command_.reserve();
  confirm_.reserve();
  apply_.reserve();
  cancel_.reserve();
}

EvtTickParam* FsmParamPools::CreateEvtTickParam(int now, int dt) {
  if (tickCache_ != nullptr) {
    if (tickCache_->now == now && tickCache_->dt == dt) {
      tickCache_->retain();
      return tickCache_;
    }
    EvtTickParam* old = tickCache_;
    tickCache_ = nullptr;
    old->release();
  }
  // A new tick starts at count 1 for the caller and goes to 2 with the cache's share. A repeat of
  // the same pair makes it 3; a different pair drops only the cache's share, so clients still
  // recording the old tick keep it alive.
  EvtTickParam* p = tick_.create(now, dt);
  p->retain();  // the cache's own reference
  tickCache_ = p;
  return p;
}

EvtCommandParam* FsmParamPools::CreateEvtCommandParam(int time, Command* command) {
  return command_.create(time, command);
}

EvtConfirmParam* FsmParamPools::CreateEvtConfirmParam(int time, Unit* target, int value) {
  return confirm_.create(time, target, value);
}

EvtApplyParam* FsmParamPools::CreateEvtApplyParam(int time) { return apply_.create(time); }

EvtCancelParam* FsmParamPools::CreateEvtCancelParam() { return cancel_.create(); }

}  // namespace zelkbattle
