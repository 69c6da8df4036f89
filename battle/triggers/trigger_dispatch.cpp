// The dispatcher of named trigger events: name table, owner test and the
// walk over a copy of the State's groups.
#include "battle/support/logger.h"
#include "battle/world/trigger.h"
#include "battle/world/trigger_param.h"

namespace zelkbattle {

TriggerDispatch* TriggerDispatch::instance_ = nullptr;

TriggerDispatch* TriggerDispatch::Instance() {
  if (!instance_) instance_ = new TriggerDispatch();
  return instance_;
}

void TriggerDispatch::Destroy() {
  delete instance_;
  instance_ = nullptr;
}

TriggerDispatch::TriggerDispatch() {
  static const std::pair<const char*, ETriggerEvent> kNames[] = {
      {EVT_BEFORE_CAST, TriggerEvent_BeforeCast},
      {EVT_BEFORE_CHANT, TriggerEvent_BeforeChant},
      {EVT_BEFORE_ATTACK, TriggerEvent_BeforeAttack},
      {EVT_AFTER_ATTACK, TriggerEvent_AfterAttack},
      {EVT_AFTER_SKILL_CAST, TriggerEvent_AfterSkillCast},
      {EVT_UNIT_DEAD, TriggerEvent_UnitDead},
      {EVT_UNIT_HP_CHANGED, TriggerEvent_HpChanged},
      {EVT_UNIT_MP_CHANGED, TriggerEvent_MpChanged},
      {EVT_TRIGGER_UNIT_SOUL_CHANGED, TriggerEvent_SoulChanged},
      {EVT_UNIT_BUFF_ADDED, TriggerEvent_BuffAdded},
      {EVT_UNIT_ADD_BUFF_TO_OTHERS, TriggerEvent_AddBuffToOthers},
      {EVT_SKILL_BE_BROKEN, TriggerEvent_SkillBeBroken},
      {EVT_SKILL_CAST_EMPTY, TriggerEvent_SkillCastEmpty},
      {EVT_UNIT_REVIVE, TriggerEvent_UnitRevive},
      {EVT_UNIT_MOVE_SPACE_CHANGED, TriggerEvent_MoveSpaceChanged},
      {EVT_UNIT_COST_COMBO_POINT, TriggerEvent_CostComboPoint},
      {EVT_UNIT_ENERGY_CHANGED, TriggerEvent_EnergyChanged},
      {EVT_UNIT_ENTER_IDLE, TriggerEvent_EnterIdle},
      {EVT_UNIT_EXIT_IDLE, TriggerEvent_ExitIdle},
  };
  for (const auto& entry : kNames) regEvt(entry.first, entry.second);
}

void TriggerDispatch::regEvt(const std::string& name, ETriggerEvent event) {
  EventInfo info{name, event};
  auto it = events_.find(name);
  if (it == events_.end()) {
    events_.emplace(name, info);
    order_.push_back(info);
    return;
  }
  it->second = info;
  for (EventInfo& e : order_) {
    if (e.name == name) e.event = event;
  }
}

void TriggerDispatch::emit(State* state, const EmitParam& param) {
  auto it = events_.find(param.getName());
  if (it == events_.end()) {
    glog.error("not reg event %s", param.getName().c_str());
    return;
  }
  onTriggerEvent(state, it->second, param);
}

void TriggerDispatch::onTriggerEvent(State* state, const EventInfo& info, const EmitParam& param) {
  if (!state) return;
  // Only the trigger event records say which groups they concern; a bare
  // record of a registered name concerns nobody.
  const TriggerEmitterParam* record = triggerParamOf(&param);
  if (!record) return;
  // An action that raises its own event would recurse without end; the
  // nesting is bounded instead, and the refused event logged.
  if (depth_ >= kMaxDepth) {
    state->error("trigger dispatch nested too deep, event %s dropped at depth %d", info.name.c_str(), depth_);
    return;
  }
  // Groups created while this event is handled are not offered it; groups
  // flagged removed meanwhile are skipped when the walk reaches them. The
  // copy is this nesting level's own: a nested emit refills the State's
  // list and its own level, never this one.
  std::vector<TriggerGroup*>& walk = walks_[depth_];
  const std::vector<TriggerGroup*>& groups = state->getTriggerGroups();
  walk.assign(groups.begin(), groups.end());
  ++depth_;
  for (TriggerGroup* g : walk) {
    if (!g || g->isRemoved()) continue;
    if (record->isOwnerEvent(g->getUnitId(), g->getBuffUid())) g->tryDoAction(state, info.event, &param);
  }
  --depth_;
}

}  // namespace zelkbattle
