// Emitters, the shared state machine framework and the reference counts of
// its event parameters.
#include "battle/framework/fsm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/framework/emitter.h"
#include "battle/framework/fsm_param.h"
#include "battle/support/vocabulary.h"
#include "tests/battle/log_capture.h"

namespace zelkbattle {
namespace {

const EmitParam kEvent("x");

TEST(EmitterTest, SubscriptionOrderAndHandles) {
  Emitter e;
  std::vector<int> calls;
  EmitOnResult h1 = e.on("x", [&](const EmitParam&) { calls.push_back(1); });
  EmitOnResult h2 = e.on("x", [&](const EmitParam&) { calls.push_back(2); });
  EmitOnResult h3 = e.on("x", [&](const EmitParam&) { calls.push_back(3); });
  e.on("y", [&](const EmitParam&) { calls.push_back(9); });
  e.emit("x", kEvent);
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));

  calls.clear();
  h2.off();
  h2.off();  // the second call does nothing
  EXPECT_EQ(h2.emitter(), nullptr);
  e.emit("x", kEvent);
  e.emit("unknown", kEvent);
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));

  // Numbers are never reused, even after everything was removed.
  e.off();
  EXPECT_EQ(e.handlerCount("x"), 0u);
  EmitOnResult h5 = e.on("x", [&](const EmitParam&) { calls.push_back(5); });
  EXPECT_EQ(h5.seq(), 5);
  h1.off();  // an old handle cannot remove the new subscription
  calls.clear();
  e.emit("x", kEvent);
  EXPECT_EQ(calls, (std::vector<int>{5}));
  e.off("x");
  e.emit("x", kEvent);
  EXPECT_EQ(calls, (std::vector<int>{5}));
}

TEST(EmitterTest, EmptyHandlersAreRefusedNotCalled) {
  LogCapture log("emitter_empty");
  Emitter e;
  EmitOnResult empty = e.on("x", SeqFunc::Handler());
  EXPECT_EQ(empty.emitter(), nullptr);
  EXPECT_EQ(e.handlerCount("x"), 0u);
  e.emit("x", kEvent);  // would throw bad_function_call if it had been filed
  EXPECT_EQ(e.on("x", [](const EmitParam&) {}).seq(), 2);
  FsmState s;
  s.bindFsmEvent("tick", FsmState::Handler());
  EXPECT_FALSE(s.hasEvent("tick"));
  EXPECT_EQ(log.count("[Error]"), 2);
}

TEST(EmitterTest, ChangesDuringAnEmit) {
  LogCapture log("emitter_changes");
  Emitter e;
  std::vector<std::string> calls;
  EmitOnResult later;
  EmitOnResult self;
  e.on("x", [&](const EmitParam&) {
    calls.push_back("remover");
    later.off();
    e.on("x", [&](const EmitParam&) { calls.push_back("added"); });
  });
  self = e.on("x", [&](const EmitParam&) {
    calls.push_back("self");
    self.off();  // safe: the emit calls a copy
    calls.push_back("self still running");
  });
  later = e.on("x", [&](const EmitParam&) { calls.push_back("later"); });
  e.emit("x", kEvent);
  EXPECT_EQ(calls, (std::vector<std::string>{"remover", "self", "self still running"}));
  EXPECT_EQ(log.count("Emitter::emit func is removed in emit!!!!"), 1);
  EXPECT_EQ(log.count("[Error]"), 1);

  calls.clear();
  e.emit("x", kEvent);  // the added handlers run now (and add more)
  EXPECT_EQ(calls, (std::vector<std::string>{"remover", "added"}));

  // Removing the whole name from a handler skips the rest of the emit.
  Emitter f;
  int rest = 0;
  f.on("x", [&](const EmitParam&) { f.off(); });
  f.on("x", [&](const EmitParam&) { ++rest; });
  f.on("x", [&](const EmitParam&) { ++rest; });
  f.emit("x", kEvent);
  EXPECT_EQ(rest, 0);
  EXPECT_EQ(log.count("Emitter::emit func is removed in emit!!!!"), 3);
}

// A machine with states 1 and 2 (and 3 only as a number without a state
// object); every hook writes one line to the shared trace.
class TraceState : public FsmState {
 public:
  TraceState(int n, std::vector<std::string>* trace) : n_(n), trace_(trace) {}
  void onEnter(FsmClient*) override { trace_->push_back("enter" + std::to_string(n_)); }
  void onExit(FsmClient*) override { trace_->push_back("exit" + std::to_string(n_)); }

 private:
  int n_;
  std::vector<std::string>* trace_;
};

class TestFsm : public BehavioralFsm {
 public:
  explicit TestFsm(EState initial) : BehavioralFsm(initial) {
    for (int n : {1, 2}) {
      auto* s = new TraceState(n, &trace);
      s->bindFsmEvent("tick", [this, n](FsmClient*, FsmParam* p) {
        trace.push_back("tick@" + std::to_string(n) + " refs " + std::to_string(p ? p->refCount() : 0));
        return n * 10;
      });
      addFsmState(n, s);
    }
    onTransition([this](const EmitParam& e) {
      const auto& t = static_cast<const EvtTransitionParam&>(e);
      trace.push_back("T" + std::to_string(t.from) + "->" + std::to_string(t.to));
    });
  }
  std::vector<std::string> trace;
};

// A heap parameter that counts its end.
class CountedParam : public FsmParam {
 public:
  explicit CountedParam(int* ended) : ended_(ended) {}
  ~CountedParam() override { ++*ended_; }

 private:
  int* ended_;
};

TEST(BehavioralFsmTest, HandleEntersTheInitialStateFirst) {
  TestFsm fsm(1);
  FsmClient c;
  int ended = 0;
  auto* p = new CountedParam(&ended);
  EXPECT_EQ(fsm.handle(&c, "tick", p), 10);
  // the handler saw the caller's reference and the client's
  EXPECT_EQ(fsm.trace, (std::vector<std::string>{"T0->1", "enter1", "tick@1 refs 2"}));
  EXPECT_EQ(c.getState(), 1);
  EXPECT_EQ(c.lastEvent(), "tick");
  ASSERT_EQ(c.lastParam(), p);
  EXPECT_EQ(p->refCount(), 1);  // handle consumed the caller's reference

  // An event the state does not bind is still recorded; the old parameter
  // then loses its last reference.
  EXPECT_EQ(fsm.handle(&c, "cancel", nullptr), 0);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(c.lastEvent(), "cancel");
  EXPECT_EQ(c.lastParam(), nullptr);
  EXPECT_EQ(fsm.handle(nullptr, "tick", nullptr), 0);
}

TEST(BehavioralFsmTest, TransitionOrder) {
  struct Case {
    const char* what;
    EState to;
    std::vector<std::string> trace;
  };
  const Case cases[] = {
      {"to another state", 2, {"exit1", "T1->2", "enter2"}},
      {"to the same state", 1, {"exit1", "T1->1", "enter1"}},
      {"to a number without a state object", 3, {"exit1", "T1->3"}},
  };
  for (const Case& k : cases) {
    TestFsm fsm(1);
    FsmClient c;
    fsm.initClient(&c);
    fsm.trace.clear();
    fsm.transition(&c, k.to);
    EXPECT_EQ(fsm.trace, k.trace) << k.what;
    EXPECT_EQ(c.getState(), k.to) << k.what;
  }

  // Neither the current nor the initial state has an object: nothing runs.
  TestFsm orphan(7);
  FsmClient c;
  orphan.transition(&c, 2);
  EXPECT_EQ(orphan.trace, (std::vector<std::string>{"T0->7"}));
  EXPECT_EQ(c.getState(), 7);

  // A transition handler moving the client on: entry runs where it ends up.
  TestFsm moved(1);
  FsmClient m;
  moved.initClient(&m);
  bool once = true;
  moved.onTransition([&](const EmitParam&) {
    if (once) {
      once = false;
      m.setState(1);
    }
  });
  moved.trace.clear();
  moved.transition(&m, 2);
  EXPECT_EQ(moved.trace, (std::vector<std::string>{"exit1", "T1->2", "enter1"}));
}

TEST(BehavioralFsmTest, DeferredTransitionReRunsTheLastEvent) {
  TestFsm fsm(1);
  FsmClient c;
  EvtTickParam* p = FsmParamPools::Instance()->CreateEvtTickParam(1000, 50);
  EvtTickParam* held = FsmParamPools::Instance()->CreateEvtTickParam(1000, 50);  // keeps p alive
  fsm.handle(&c, "tick", p);
  fsm.trace.clear();
  fsm.deferAndTransition(&c, 2);
  EXPECT_EQ(fsm.trace, (std::vector<std::string>{"exit1", "T1->2", "enter2", "tick@2 refs 4"}));
  EXPECT_EQ(c.lastParam(), p);
  EXPECT_EQ(p->refCount(), 3);  // the cache, held, the client

  // A transition handler that moves the client to a third state: the event
  // is not re-run.
  fsm.onTransition([&](const EmitParam& e) {
    if (static_cast<const EvtTransitionParam&>(e).to == 1) c.setState(2);
  });
  fsm.trace.clear();
  fsm.deferAndTransition(&c, 1);
  EXPECT_EQ(fsm.trace, (std::vector<std::string>{"exit2", "T2->1", "enter2"}));

  // A client in a state without an object is not moved.
  FsmClient lost;
  lost.setState(3);
  fsm.trace.clear();
  fsm.deferAndTransition(&lost, 1);
  EXPECT_TRUE(fsm.trace.empty());
  EXPECT_EQ(lost.getState(), 3);
  held->release();
}

TEST(FsmStateTest, FirstBindingStays) {
  LogCapture log("fsm_bind");
  FsmState s;
  s.bindFsmEvent("tick", [](FsmClient*, FsmParam*) { return 1; });
  s.bindFsmEvent("tick", [](FsmClient*, FsmParam*) { return 2; });
  EXPECT_TRUE(s.hasEvent("tick"));
  EXPECT_FALSE(s.hasEvent("apply"));
  EXPECT_EQ(s.runEventFunc(nullptr, "tick", nullptr), 1);
  EXPECT_EQ(s.runEventFunc(nullptr, "apply", nullptr), 0);
  EXPECT_EQ(log.count("bindFsmEvent: already have event tick"), 1);
}

TEST(FsmClientTest, LastParameterReferences) {
  int ended = 0;
  auto* p = new CountedParam(&ended);
  {
    FsmClient a;
    a.setLastParam("", p);  // an empty name changes nothing
    EXPECT_EQ(a.lastParam(), nullptr);
    EXPECT_EQ(p->refCount(), 1);
    a.setLastParam("tick", p);
    a.setLastParam("tick", p);  // the same parameter again is safe
    EXPECT_EQ(p->refCount(), 2);
    FsmClient b;
    b.setState(4);
    b.cloneBase(&a);
    b.cloneBase(nullptr);
    EXPECT_EQ(b.lastEvent(), "tick");
    EXPECT_EQ(b.lastParam(), p);
    EXPECT_EQ(p->refCount(), 3);
    b.clearLastEvent();
    EXPECT_EQ(b.lastEvent(), "");
    EXPECT_EQ(b.lastParam(), p);
    p->release();  // the creator's reference
  }
  EXPECT_EQ(ended, 1);  // both clients gone: the parameter ended with them
}

TEST(FsmParamTest, TickParametersAreSharedPerStep) {
  FsmParamPools* pools = FsmParamPools::Instance();
  EvtTickParam* a = pools->CreateEvtTickParam(100, 50);
  EvtTickParam* b = pools->CreateEvtTickParam(100, 50);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refCount(), 3);  // the cache and two callers
  EvtTickParam* c = pools->CreateEvtTickParam(150, 50);
  EXPECT_NE(c, a);
  EXPECT_EQ(a->refCount(), 2);
  EXPECT_EQ(c->refCount(), 2);
  EXPECT_EQ(pools->tickCache(), c);
  a->release();
  b->release();
  c->release();
}

// Every way a parameter loses its last reference brings its block back.
TEST(FsmParamTest, LastReferenceReturnsTheBlockToItsPool) {
  FsmParamPools* pools = FsmParamPools::Instance();
  const size_t freeBefore = pools->applyPool().freeCount();
  // The pools are shared by every battle of the process: earlier tests may
  // have grown them, so only what this test makes is counted.
  const auto tickMade = pools->tickPool().made();
  const auto applyMade = pools->applyPool().made();
  const auto commandMade = pools->commandPool().made();
  TestFsm fsm(1);
  {
    FsmClient c;
    EvtApplyParam* p = pools->CreateEvtApplyParam(500);
    EXPECT_EQ(p->time, 500);
    EXPECT_EQ(pools->applyPool().freeCount(), freeBefore - 1);
    fsm.handle(&c, "apply", p);  // the client keeps one reference
    EXPECT_EQ(pools->applyPool().freeCount(), freeBefore - 1);
    fsm.handle(&c, "apply", pools->CreateEvtApplyParam(550));  // replaces it
    EXPECT_EQ(pools->applyPool().freeCount(), freeBefore - 1);
    c.releaseLastParam();
    EXPECT_EQ(pools->applyPool().freeCount(), freeBefore);

    EvtApplyParam* q = pools->CreateEvtApplyParam(600);
    c.setLastParam("apply", q);
    q->release();
  }  // the client's destructor drops the last one
  EXPECT_EQ(pools->applyPool().freeCount(), freeBefore);

  const size_t cancelFree = pools->cancelPool().freeCount();
  pools->CreateEvtCancelParam()->release();
  EvtConfirmParam* confirm = pools->CreateEvtConfirmParam(10, nullptr, 7);
  EXPECT_EQ(confirm->targetValue, 7);
  confirm->release();
  EvtCommandParam* command = pools->CreateEvtCommandParam(20, nullptr);
  command->release();
  EXPECT_EQ(pools->cancelPool().freeCount(), cancelFree);
  EXPECT_FALSE(pools->ReleaseEvtCancelParam(nullptr));
  // Reuse kept every pool at the blocks it had: none was made.
  EXPECT_EQ(pools->tickPool().made(), tickMade);
  EXPECT_EQ(pools->applyPool().made(), applyMade);
  EXPECT_EQ(pools->commandPool().made(), commandMade);
}

TEST(BehavioralFsmTest, ScriptHandlersAreOnlyKept) {
  TestFsm fsm(1);
  fsm.addScriptHandler(0);
  fsm.addScriptHandler(12);
  fsm.addScriptHandler(13);
  EXPECT_EQ(fsm.getScriptHandlers(), (std::vector<int32_t>{12, 13}));
  EXPECT_EQ(fsm.getFsmState(3), nullptr);
  EXPECT_NE(fsm.getFsmState(2), nullptr);
}

}  // namespace
}  // namespace zelkbattle
