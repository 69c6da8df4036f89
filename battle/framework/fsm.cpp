/*
 * Runs events and state changes for clients that carry their own state number and last event, so
 * the machine keeps no per-client data. An event passes from handle through runStateEvent, which
 * records it on the client, to the handler bound in the current state. A handler can call
 * deferAndTransition to change state and replay the recorded event there. Parameters travel by
 * reference count: the client holds one reference to its last one, and handle uses up the
 * caller's.
 */
#include "battle/framework/fsm.h"

#include "battle/support/logger.h"
#include "battle/support/vocabulary.h"

namespace zelkbattle {

void FsmClient::setLastParam(const std::string& name, FsmParam* p) {
  if (name.empty()) return;
  if (p != nullptr) p->retain();
  releaseLastParam();
  lastParam_ = p;
  lastEventName.text = &internName(name);
}

void FsmClient::releaseLastParam() {
  FsmParam* p = lastParam_;
  // Cleared before the release, since dropping the last reference can destroy the parameter and
  // lastParam_ must not still point at it.
  lastParam_ = nullptr;
  if (p != nullptr) p->release();
}

void FsmClient::shareLastParamOf(const FsmClient& other) {
  FsmParam* p = other.lastParam_;
  if (p != nullptr) p->retain();
  releaseLastParam();
  lastParam_ = p;
}

void FsmState::bindFsmEvent(const std::string& name, const Handler& handler) {
  if (!handler) {
    // Calling it would throw inside a battle step.
    glog.error("bindFsmEvent: empty handler for event %s", name.c_str());
    return;
  }
  if (!events_.emplace(name, handler).second) {
    glog.error("bindFsmEvent: already have event %s", name.c_str());
  }
}

int FsmState::runEventFunc(FsmClient* c, const std::string& name, FsmParam* p) {
  auto it = events_.find(name);
  if (it == events_.end()) return 0;
  return it->second(c, p);
}

BehavioralFsm::~BehavioralFsm() {
  for (auto& entry : states_) delete entry.second;
  states_.clear();
}

FsmState* BehavioralFsm::getFsmState(EState s) const {
  auto it = states_.find(s);
  return it == states_.end() ? nullptr : it->second;
}

void BehavioralFsm::addFsmState(EState s, FsmState* state) {
  if (state == nullptr) return;
  if (!states_.emplace(s, state).second) delete state;
}

void BehavioralFsm::initClient(FsmClient* c) {
  if (c == nullptr || getFsmState(c->getState()) != nullptr) return;
  c->setState(initial_);
  // Reports 0 as the previous state, whatever unregistered number the client held.
  EvtTransitionParam evt(c, 0, initial_);
  emit(FSM_EVT_TRANSITION, evt);
  if (FsmState* s = getFsmState(initial_)) s->onEnter(c);
}

void BehavioralFsm::transition(FsmClient* c, EState to) {
  if (c == nullptr) return;
  initClient(c);
  FsmState* cur = getFsmState(c->getState());
  if (cur == nullptr) return;
  cur->onExit(c);
  // Read after onExit, so a state number changed there is the one reported as the origin.
  const EState from = c->getState();
  c->setState(to);
  EvtTransitionParam evt(c, from, to);
  emit(FSM_EVT_TRANSITION, evt);
  // A transition handler may have moved the client on: enter where it is now.
  if (FsmState* next = getFsmState(c->getState())) next->onEnter(c);
}

void BehavioralFsm::deferAndTransition(FsmClient* c, EState to) {
  if (c == nullptr || getFsmState(c->getState()) == nullptr) return;
  FsmState* target = getFsmState(to);
  transition(c, to);
  // A transition handler or onEnter may have moved the client elsewhere; the event is then not
  // replayed.
  if (c->getState() != to) return;
  // Hold our own reference while the new state re-runs the event: recording
  // an event inside may replace (and release) the client's last parameter.
  FsmParam* p = c->lastParam();
  if (p != nullptr) p->retain();
  const std::string event = c->lastEvent();
  runStateEvent(c, target, event, p);
  if (p != nullptr) p->release();
}

int BehavioralFsm::handle(FsmClient* c, const std::string& event, FsmParam* p) {
  if (c == nullptr) return 0;
  initClient(c);
  const int r = runStateEvent(c, getFsmState(c->getState()), event, p);
  // With a named event, a parameter arriving with count 1 rises to 2 in setLastParam and returns
  // to 1 here, still held by the client unless a handler replaced it.
  if (p != nullptr) p->release();
  return r;
}

int BehavioralFsm::runStateEvent(FsmClient* c, FsmState* s, const std::string& event, FsmParam* p) {
  if (c == nullptr || s == nullptr) return 0;
  c->setLastParam(event, p);
  return s->runEventFunc(c, event, p);
}

void BehavioralFsm::onTransition(const SeqFunc::Handler& handler) { on(FSM_EVT_TRANSITION, handler); }

void BehavioralFsm::addScriptHandler(int ref) {
  if (ref != 0) scriptHandlers_.push_back(ref);
}

}  // namespace zelkbattle
