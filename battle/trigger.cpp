/*
 * Runs condition-gated effects when a named rule event is emitted. The dispatcher looks the
 * event's name up in the table its constructor fills, then offers the matching enum value to the
 * state's groups that are not removed. A group passes it to its triggers of that event, and a
 * trigger runs its actions once its conditions pass. Ownership goes by reference count: a trigger
 * releases its conditions and actions, a group its triggers, and a cloned group shares the
 * source's Trigger objects.
 */
#include "battle/trigger.h"

#include "battle/logger.h"

namespace zelkbattle {

// ---- Trigger ----

Trigger::~Trigger() {
  // The add methods store pointers without retaining them, so this gives up the reference the
  // caller handed over. A caller that goes on using a condition or action needs its own.
  for (TriggerCondition* c : conditions_) c->release();
  for (TriggerAction* a : actions_) a->release();
}

// A null is logged and dropped here, which lets tryDoAction call check without testing the
// pointer.
void Trigger::addCondition(TriggerCondition* cond) {
  if (!cond) {
    glog.error("addCondition fail, cond is NULL");
    return;
  }
  conditions_.push_back(cond);
}

void Trigger::addAction(TriggerAction* action) {
  if (!action) {
    glog.error("addAction fail, action is NULL");
    return;
  }
  actions_.push_back(action);
}

// Conditions are checked in the order they were added and the first false ends the test. With no
// conditions the actions run at once.
bool Trigger::tryDoAction(State* state, const EmitParam* param) {
  for (TriggerCondition* c : conditions_) {
    if (!c->check(state, param)) return false;
  }
  return doAction(state, param, 1);
}

// Repeats the whole list, not each action: actions A and B with count 2 run as A, B, A, B.
bool Trigger::doAction(State* state, const EmitParam* param, int count) {
  if (actions_.empty()) return false;
  for (int i = 0; i < count; ++i) {
    for (TriggerAction* a : actions_) a->exec(state, param);
  }
  return true;
}

// ---- TriggerGroup ----

TriggerGroup::TriggerGroup(ETriggerType type, int unitId, int buffUid, State* state, bool isClone)
    : type_(type), unitId_(unitId), buffUid_(buffUid) {
  // A clone must not draw a new uid or file itself; clone() copies the uid afterwards. Without a
  // state the uid stays 0.
  if (!isClone && state) {
    uid_ = state->generateTriggerUid(type);
    state->addTriggerGroup(this);
  }
}

TriggerGroup::~TriggerGroup() {
  for (Trigger* t : triggers_) t->release();
}

// Takes over the caller's reference, which the destructor releases. A null is ignored.
void TriggerGroup::addTrigger(Trigger* t) {
  if (t) triggers_.push_back(t);
}

// Goes on after a trigger has run, so several triggers of one event can fire; the result tells
// whether at least one did.
bool TriggerGroup::tryDoAction(State* state, ETriggerEvent event, const EmitParam* param) {
  if (removed_) return false;
  bool ran = false;
  for (Trigger* t : triggers_) {
    if (t->getTriggerEvent() == event && t->tryDoAction(state, param)) ran = true;
  }
  return ran;
}

// Same walk as tryDoAction, but the triggers' conditions are not checked.
bool TriggerGroup::doAction(State* state, ETriggerEvent event, const EmitParam* param) {
  if (removed_) return false;
  bool ran = false;
  for (Trigger* t : triggers_) {
    if (t->getTriggerEvent() == event && t->doAction(state, param, 1)) ran = true;
  }
  return ran;
}

// A trigger without actions counts as an error; a group without triggers does not.
bool TriggerGroup::hasError() const {
  for (const Trigger* t : triggers_) {
    if (!t->hasAction()) return true;
  }
  return false;
}

TriggerGroup* TriggerGroup::clone(State* state) const {
  auto* copy = new TriggerGroup(type_, unitId_, buffUid_, state, true);
  copy->uid_ = uid_;
  copy->removed_ = removed_;
  for (Trigger* t : triggers_) {
    // Both groups release this trigger on destruction, so the copy needs a reference of its own.
    t->retain();
    copy->triggers_.push_back(t);
  }
  return copy;
}

// ---- TriggerDispatch ----

TriggerDispatch* TriggerDispatch::instance_ = nullptr;

// Built on first use. After Destroy the next call builds a new dispatcher that knows just the
// constructor's names, so names added through regEvt must be registered again.
TriggerDispatch* TriggerDispatch::Instance() {
  if (!instance_) instance_ = new TriggerDispatch();
  return instance_;
}

void TriggerDispatch::Destroy() {
  delete instance_;
  instance_ = nullptr;
}

TriggerDispatch::TriggerDispatch() {
  // Names are matched exactly, including case, so they must equal what the event parameters pass
  // to EmitParam.
  static const std::pair<const char*, ETriggerEvent> kNames[] = {
      {"before-cast", TriggerEvent_BeforeCast},
      {"before-chant", TriggerEvent_BeforeChant},
      {"before-attack", TriggerEvent_BeforeAttack},
      {"after-attack", TriggerEvent_AfterAttack},
      {"after-skill-cast", TriggerEvent_AfterSkillCast},
      {"unit-dead", TriggerEvent_UnitDead},
      {"unit-hpchanged", TriggerEvent_HpChanged},
      {"unit-mpchanged", TriggerEvent_MpChanged},
      {"unit-soulchanged", TriggerEvent_SoulChanged},
      {"unit-buffadded", TriggerEvent_BuffAdded},
      {"unit-addbufftoothers", TriggerEvent_AddBuffToOthers},
      {"skill-be-broken", TriggerEvent_SkillBeBroken},
      {"skill-cast-empty", TriggerEvent_SkillCastEmpty},
      {"unit-revive", TriggerEvent_UnitRevive},
      {"unit-moveSpaceChanged", TriggerEvent_MoveSpaceChanged},
      {"unit-costComboPoint", TriggerEvent_CostComboPoint},
      {"unit-energychanged", TriggerEvent_EnergyChanged},
      {"unit-enterIdle", TriggerEvent_EnterIdle},
      {"unit-exitIdle", TriggerEvent_ExitIdle},
  };
  for (const auto& entry : kNames) regEvt(entry.first, entry.second);
}

// Registering a name a second time replaces its event.
void TriggerDispatch::regEvt(const std::string& name, ETriggerEvent event) {
  events_[name] = EventInfo{name, event};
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
  // Which groups an event concerns is the event parameter's to say; until
  // the trigger parameters exist no group holds a trigger, so offering the
  // event to every live group changes nothing.
  std::vector<TriggerGroup*> groups = state->getTriggerGroups();
  // The loop walks a local copy of the pointer list, so a group filed by an action meanwhile is
  // not offered this event.
  for (TriggerGroup* g : groups) {
    if (g && !g->isRemoved()) g->tryDoAction(state, info.event, &param);
  }
}

// ---- generation (arrives with the trigger rules) ----

Trigger* generateTrigger(EventConfig*, Unit*, Buff*) { return nullptr; }

// Null configurations and failed generations are skipped, so the result can be shorter than cfgs
// and positions need not match.
std::vector<Trigger*> generateTriggers(const std::vector<EventConfig*>& cfgs, Unit* unit, Buff* buff) {
  std::vector<Trigger*> out;
  for (EventConfig* cfg : cfgs) {
    if (!cfg) continue;
    if (Trigger* t = generateTrigger(cfg, unit, buff)) out.push_back(t);
  }
  return out;
}

void attachTriggers(TriggerGroup* group, const std::vector<Trigger*>& triggers) {
  if (!group) return;
  for (Trigger* t : triggers) group->addTrigger(t);
}

}  // namespace zelkbattle
