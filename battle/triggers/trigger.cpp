/*
 * Tests and runs triggers, with the trigger list of a group held copy-on-write. A group's two
 * entry points share procAction, which picks the triggers of the event and runs them with or
 * without their conditions. Conditions can also raise how often the actions repeat. TriggerList
 * keeps one reference per entry through copying, assignment and destruction, so clones can share
 * triggers.
 */
#include "battle/world/trigger.h"

#include "battle/support/logger.h"

namespace zelkbattle {

// ---- Trigger ----

Trigger::~Trigger() {
  for (TriggerCondition* c : conditions_) c->release();
  for (TriggerAction* a : actions_) a->release();
}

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

// The repeat count is the largest frequency among the conditions, not their sum or product:
// frequencies 1, 3 and 2 run the action list three times. It never falls below 1.
bool Trigger::tryDoAction(State* state, const EmitParam* param) {
  int repeat = 1;
  for (TriggerCondition* c : conditions_) {
    // A failing condition ends the test: later ones (a chance draw among
    // them) are not evaluated.
    if (!c->check(state, param)) return false;
    const int n = c->getDoFrequency();
    if (n > repeat) repeat = n;
  }
  return doAction(state, param, repeat);
}

bool Trigger::doAction(State* state, const EmitParam* param, int count) {
  if (actions_.empty()) {
    if (state) state->error("trigger not have action, event(%d)", static_cast<int>(event_));
    return false;
  }
  // A count of zero or less runs nothing and so reports false.
  if (count <= 0) return false;
  for (int i = 0; i < count; ++i) {
    for (TriggerAction* a : actions_) {
      if (a) a->exec(state, param);
    }
  }
  return true;
}

// ---- TriggerList ----

TriggerList::TriggerList(const TriggerList& other) : triggers_(other.triggers_) {
  // Copying the vector copies bare pointers; each list releases its entries on destruction, so
  // each must retain them too.
  for (Trigger* t : triggers_) t->retain();
}

TriggerList& TriggerList::operator=(const TriggerList& other) {
  if (this == &other) return *this;
  // Retaining the incoming triggers before releasing the old ones keeps the count of a trigger in
  // both lists from dipping in between.
  for (Trigger* t : other.triggers_) t->retain();
  for (Trigger* t : triggers_) t->release();
  triggers_ = other.triggers_;
  return *this;
}

TriggerList::~TriggerList() {
  for (Trigger* t : triggers_) t->release();
}

// ---- TriggerGroup ----

TriggerGroup::TriggerGroup(ETriggerType type, int unitId, int buffUid, State* state, bool isClone)
    : TriggerGroupFields{type, 0, false, unitId, buffUid} {
  // The uid starts at 0 and is replaced just for a group built with a state and not as a clone.
  if (!isClone && state) {
    uid_ = state->generateTriggerUid(type);
    state->addTriggerGroup(this);
  }
}

TriggerGroup::~TriggerGroup() = default;

// Going through write() keeps the addition out of lists that clones or a running walk still share.
void TriggerGroup::addTrigger(Trigger* t) {
  if (t) triggers_.write().push_back(t);
}

bool TriggerGroup::procAction(State* state, ETriggerEvent event, const EmitParam* param, bool withConditions) {
  if (removed_) return false;
  // The walk holds its own reference to the list: an action that adds a
  // trigger to this group writes a copy, and this walk goes on over the
  // list it started with.
  const Cow<TriggerList> walk = triggers_;
  bool ran = false;
  for (Trigger* t : walk.read()) {
    if (!t || t->getTriggerEvent() != event) continue;
    // Without conditions the count is fixed at 1, since frequencies are read from the conditions.
    if (withConditions ? t->tryDoAction(state, param) : t->doAction(state, param, 1)) ran = true;
  }
  return ran;
}

bool TriggerGroup::tryDoAction(State* state, ETriggerEvent event, const EmitParam* param) {
  return procAction(state, event, param, true);
}

bool TriggerGroup::doAction(State* state, ETriggerEvent event, const EmitParam* param) {
  return procAction(state, event, param, false);
}

bool TriggerGroup::hasError() const {
  for (const Trigger* t : triggers()) {
    if (!t->hasAction()) return true;
  }
  return false;
}

TriggerGroup* TriggerGroup::clone(State* state) const {
  return new TriggerGroup(*this, state);
}

// Copying the bases carries over the uid, the removed flag and the triggers. The group is not
// filed in the state; that is left to the caller.
TriggerGroup::TriggerGroup(const TriggerGroup& source, State*)
    : TriggerGroupTriggers(source), TriggerGroupFields(source) {}

}  // namespace zelkbattle
