// Public: the shared behavioural state machine framework.
//
// One machine object (a BehavioralFsm subclass, created once per process)
// drives any number of clients; each client (every entity and skill) keeps
// its own state number, last event name and last event parameter, so a
// client's machine data is copied with it when a world state is cloned.
// Event parameters are reference counted (`Ref`); see fsm_param.h for the
// pooled kinds. The battle thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "battle/framework/emit_param.h"
#include "battle/framework/emitter.h"
#include "battle/framework/fields.h"
#include "battle/support/name_table.h"

namespace zelkbattle {

// An intrusive reference count, 1 in a new object.
class Ref {
 public:
  Ref() = default;
  Ref(const Ref&) : refCount_(1) {}
  Ref& operator=(const Ref&) { return *this; }
  virtual ~Ref() = default;

  void retain() { ++refCount_; }
  int32_t refCount() const { return refCount_; }

  // Drops one reference; at zero the object is gone. Heap objects are
  // deleted; pooled kinds override recycle() to go back to their pool. The
  // object must not be touched after the call that dropped the last
  // reference.
  void release() {
    if (--refCount_ <= 0) recycle();
  }

 protected:
  virtual void recycle() { delete this; }

 private:
  int32_t refCount_ = 1;
};

class EvtTickParam;
class Skill;
class Unit;

// Base of every state machine event parameter.
class FsmParam : public Ref {
 public:
  // The tick parameter, else null: the per-step test without a cast check.
  virtual const EvtTickParam* asTick() const { return nullptr; }
};

using EState = int32_t;

// The interned name of a client's last event (battle/support/name_table.h):
// copied as a pointer, digested and dumped as its text.
struct EventName {
  const std::string* text = &emptyName();
  template <class F>
  void forEachField(F&& f) const {
    f("text", *text);
  }
  template <class F>
  void forEachField(F&& f) {
    std::string value = *text;
    f("text", value);
    text = &internName(value);
  }
};

// A client's plain machine data (see battle/framework/fields.h). Not in
// the table: the last parameter, a counted reference each copy takes again.
#define ZELK_FSM_CLIENT_FIELDS(X) \
  X(EState, fsmState, 0)          \
  X(EventName, lastEventName, )
struct FsmClientFields {
  ZELK_FIELDS(ZELK_FSM_CLIENT_FIELDS)
};

class FsmClient : private FsmClientFields {
 public:
  FsmClient() = default;
  // The machine data of `source` for a State's copy, with one more
  // reference on its last parameter (what cloneBase does to a made client).
  struct CopyOf {
    const FsmClient& source;
  };
  explicit FsmClient(CopyOf copy) : FsmClientFields(copy.source), lastParam_(copy.source.lastParam_) {
    if (lastParam_ != nullptr) lastParam_->retain();
  }
  // A client is copied only through CopyOf or cloneBase, which count the
  // reference.
  FsmClient(const FsmClient&) = delete;
  FsmClient& operator=(const FsmClient&) = delete;
  // Most clients of a State's copy hold no parameter: no call for them.
  virtual ~FsmClient() {
    if (lastParam_ != nullptr) releaseLastParam();
  }

  // The unit (or skill) this client is, else null; decided by the class,
  // without a cast check on the per-step paths.
  virtual Unit* asUnit() { return nullptr; }
  virtual const Unit* asUnit() const { return nullptr; }
  virtual Skill* asSkill() { return nullptr; }

  EState getState() const { return fsmState; }
  void setState(EState s) { fsmState = s; }
  const std::string& lastEvent() const { return *lastEventName.text; }
  FsmParam* lastParam() const { return lastParam_; }

  // Records an event; an empty name does nothing. The new reference is
  // taken before the old one is dropped, so recording the same parameter
  // again is safe.
  void setLastParam(const std::string& name, FsmParam* p);
  void releaseLastParam();
  void clearLastEvent() { lastEventName = EventName(); }
  // Copies the table and the last parameter (one more reference). Inline
  // for a State's copy, where most clients hold no parameter.
  void cloneBase(const FsmClient* other) {
    if (other == nullptr || other == this) return;
    fields::assign<FsmClientFields>(*this, *other);
    if (lastParam_ != nullptr || other->lastParam_ != nullptr) shareLastParamOf(*other);
  }
  // The table, for the digest and for tests that fill every field.
  const FsmClientFields& fsmFields() const { return *this; }
  FsmClientFields& fsmFieldsForTest() { return *this; }

 private:
  void shareLastParamOf(const FsmClient& other);

  FsmParam* lastParam_ = nullptr;
};

// Every data member of an FsmClient: the table and the last parameter.
struct FsmClientShape : FsmClientFields {
  virtual ~FsmClientShape() = default;
  FsmParam* lastParam_;  // a counted reference: each copy takes one more
};
ZELK_ASSERT_SHAPE(FsmClient, FsmClientShape, FsmClientFields);

class FsmState {
 public:
  using Handler = std::function<int(FsmClient*, FsmParam*)>;

  FsmState() = default;
  FsmState(const FsmState&) = delete;
  FsmState& operator=(const FsmState&) = delete;
  virtual ~FsmState() = default;

  virtual void onEnter(FsmClient*) {}
  virtual void onExit(FsmClient*) {}

  // The first binding of a name stays; a second one, or an empty handler,
  // is logged and dropped.
  void bindFsmEvent(const std::string& name, const Handler& handler);
  bool hasEvent(const std::string& name) const { return events_.count(name) != 0; }
  // The bound handler's result; 0 when nothing is bound.
  int runEventFunc(FsmClient* c, const std::string& name, FsmParam* p);

 private:
  std::map<std::string, Handler> events_;
};

// The "transition" event of a machine. Not copied by anybody: it lives on
// the stack of the transition.
class EvtTransitionParam : public EmitParam {
 public:
  EvtTransitionParam(FsmClient* client, EState from, EState to)
      : EmitParam(EVT_SIGNAL), client(client), from(from), to(to) {}
  FsmClient* getClient() const { return client; }
  EState getFrom() const { return from; }
  EState getTo() const { return to; }
  FsmClient* client;
  EState from;
  EState to;
};

class BehavioralFsm : public Emitter {
 public:
  explicit BehavioralFsm(EState initial) : initial_(initial) {}
  ~BehavioralFsm() override;

  EState initialState() const { return initial_; }
  FsmState* getFsmState(EState s) const;
  // Files a state object; the machine owns it. A number filed twice keeps
  // the first object and deletes the second.
  void addFsmState(EState s, FsmState* state);

  // Puts a client that is in no known state into the initial state.
  void initClient(FsmClient* c);
  void transition(FsmClient* c, EState to);
  // Transition, then let the new state handle the event that caused it.
  void deferAndTransition(FsmClient* c, EState to);
  // Runs the event in c's current state and consumes the caller's
  // reference on p.
  int handle(FsmClient* c, const std::string& event, FsmParam* p);
  int runStateEvent(FsmClient* c, FsmState* s, const std::string& event, FsmParam* p);

  // The subscription lasts for the machine's life (or until off()).
  void onTransition(const SeqFunc::Handler& handler);
  void addScriptHandler(int ref);
  const std::vector<int32_t>& getScriptHandlers() const { return scriptHandlers_; }

 protected:
  std::map<EState, FsmState*>& states() { return states_; }

 private:
  EState initial_;
  std::map<EState, FsmState*> states_;
  std::vector<int32_t> scriptHandlers_;
};

}  // namespace zelkbattle
