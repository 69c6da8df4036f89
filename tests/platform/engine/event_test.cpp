// The event dispatcher: touch claiming and swallowing by scene-graph order,
// fixed priorities, keyboard and custom events, and listeners that change
// while an event is delivered.
#include <string>
#include <vector>

#include "platform/engine/event_dispatcher.h"
#include "platform/engine/node.h"
#include "tests/platform/engine/engine_fixture.h"

namespace {

using namespace vx;
using Code = EventTouch::EventCode;

// Drives the event dispatcher through a running director and compares the order in which listeners
// were called. Most touch tests build nodes with box(), attach recording listeners with listen()
// and play a whole touch with tap(). Touches and keys are only queued at first and reach the
// listeners during the next mainLoop call, while custom events are dispatched directly without a
// frame. Touch listeners share log, which starts empty because gtest builds a new fixture object
// for each test.
class EventTest : public EngineTest {
 protected:
  // A touch listener on the node that records "<name> <phase>" and claims
  // touches inside the node's content rectangle.
  EventListenerTouchOneByOne* listen(Node* node, const std::string& name, bool swallow) {
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(swallow);
    // The callback holds raw pointers to the fixture and the node, so it must not run after either
    // is gone. The name is copied, so callers may pass a temporary.
    l->onTouchBegan = [this, node, name](Touch* t, Event*) {
      // The hit test runs in the node's own space: for a box at x 50, a touch at x 75 becomes 25
      // and is inside, while x 25 becomes -25 and misses.
      const Vec2 p = node->convertToNodeSpace(t->getLocation());
      const bool inside = Rect(0, 0, node->getContentSize().width, node->getContentSize().height).containsPoint(p);
      log.push_back(name + (inside ? " began" : " missed"));
      // The result decides the claim: a listener that returns false hears no later phase of this
      // touch, so "missed" is never followed by "ended".
      return inside;
    };
    l->onTouchMoved = [this, name](Touch* t, Event*) {
      log.push_back(name + " moved " + std::to_string(static_cast<int>(t->getDelta().x)));
    };
    l->onTouchEnded = [this, name](Touch*, Event*) { log.push_back(name + " ended"); };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, node);
    return l;
  }
  Node* box(Node* parent, int z, float x) {
    Node* n = Node::create();
    n->setContentSize({100, 100});
    n->setPosition(x, 0);
    parent->addChild(n, z);
    return n;
  }
  void tap(const Vec2& at, float moveBy = 0) {
    director->queueTouch(Code::BEGAN, 1, at);
    // With moveBy 0 no MOVED is queued, so the log goes straight from "began" to "ended".
    if (moveBy != 0) director->queueTouch(Code::MOVED, 1, at + Vec2(moveBy, 0));
    director->queueTouch(Code::ENDED, 1, at + Vec2(moveBy, 0));
    director->mainLoop(0.0f);
  }
  std::vector<std::string> log;
};

TEST_F(EventTest, FrontMostNodeHearsFirstAndSwallows) {
  Scene* scene = runScene();
  Node* back = box(scene, 0, 0);
  Node* front = box(scene, 1, 50);  // overlaps back on x 50..100
  listen(back, "back", true);
  listen(front, "front", true);

  // x 75 lies in both boxes. The front one claims and swallows, so the back listener is not even
  // asked and logs no "missed". The move from 75 to 80 gives the delta 5.
  tap({75, 50}, 5);
  EXPECT_EQ(log, (std::vector<std::string>{"front began", "front moved 5", "front ended"}));
  log.clear();
  // x 25 lies only in the back box. Swallowing takes effect only with a claim, so the front
  // listener's refusal lets the touch go on.
  tap({25, 50});
  EXPECT_EQ(log, (std::vector<std::string>{"front missed", "back began", "back ended"}));
}

TEST_F(EventTest, WithoutSwallowingEveryClaimantHearsTheTouch) {
  Scene* scene = runScene();
  Node* back = box(scene, 0, 0);
  Node* front = box(scene, 1, 50);
  listen(back, "back", false);
  listen(front, "front", false);
  tap({75, 50});
  // Delivery goes phase by phase: both listeners hear "began" before either hears "ended".
  EXPECT_EQ(log, (std::vector<std::string>{"front began", "back began", "front ended", "back ended"}));
}

TEST_F(EventTest, OrderFollowsDrawOrderAndFixedPriorities) {
  Scene* scene = runScene();
  Node* parent = box(scene, 0, 0);
  Node* under = box(parent, -1, 0);  // drawn before its parent
  Node* over = box(parent, 0, 0);
  listen(parent, "parent", false);
  listen(under, "under", false);
  listen(over, "over", false);
  auto* first = EventListenerTouchOneByOne::create();
  first->onTouchBegan = [this](Touch*, Event*) {
    log.push_back("fixed -1");
    // Refusing the touch lets it travel on, so one BEGAN can show the whole order.
    return false;
  };
  auto* last = EventListenerTouchOneByOne::create();
  last->onTouchBegan = [this](Touch*, Event*) {
    log.push_back("fixed 5");
    return false;
  };
  // The later priority is registered first, so registration order alone could not give the
  // expected log.
  director->getEventDispatcher()->addEventListenerWithFixedPriority(last, 5);
  director->getEventDispatcher()->addEventListenerWithFixedPriority(first, -1);
  director->queueTouch(Code::BEGAN, 1, {10, 10});
  director->mainLoop(0.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"fixed -1", "over began", "parent began", "under began", "fixed 5"}));
}

TEST_F(EventTest, ListenersOfNodesOffTheSceneAreSilent) {
  Scene* scene = runScene();
  Node* n = box(scene, 0, 0);
  listen(n, "n", true);
  // This reference keeps the node alive while it has no parent. It can be released once addChild
  // has given the scene its own.
  n->retain();
  // Passing false keeps the node's listener, which is silent while detached and answers again
  // after addChild.
  n->removeFromParentAndCleanup(false);
  tap({10, 10});
  EXPECT_TRUE(log.empty());
  scene->addChild(n);
  n->release();
  tap({10, 10});
  EXPECT_EQ(log, (std::vector<std::string>{"n began", "n ended"}));
  // The listener goes with its node.
  const size_t count = director->getEventDispatcher()->getListenerCount();
  n->removeFromParent();
  director->mainLoop(0.0f);
  EXPECT_EQ(director->getEventDispatcher()->getListenerCount(), count - 1);
}

TEST_F(EventTest, CustomEventsCarryDataAndAUserString) {
  EventDispatcher* d = director->getEventDispatcher();
  std::string seen;
  int value = 42;
  d->addCustomEventListener("CHANNEL_INIT_EVENT", [&](EventCustom* e) {
    seen = e->getEventName() + ":" + e->getUserStr() + ":" +
           std::to_string(e->getUserData() != nullptr ? *static_cast<int*>(e->getUserData()) : -1);
  });
  auto* e = new EventCustom("CHANNEL_INIT_EVENT");
  e->userStr = "ok";
  // The event carries only the address of value, which must stay alive until dispatchEvent
  // returns.
  e->setUserData(&value);
  d->dispatchEvent(e);
  e->release();
  EXPECT_EQ(seen, "CHANNEL_INIT_EVENT:ok:42");
  d->dispatchCustomEvent("OTHER");
  EXPECT_EQ(seen, "CHANNEL_INIT_EVENT:ok:42");
  d->setEnabled(false);
  seen.clear();
  d->dispatchCustomEvent("CHANNEL_INIT_EVENT");
  EXPECT_TRUE(seen.empty()) << "a disabled dispatcher delivers nothing";
}

TEST_F(EventTest, ListenersAddedOrRemovedDuringDeliveryWaitOrStop) {
  EventDispatcher* d = director->getEventDispatcher();
  std::vector<std::string> calls;
  // Declared before the first listener because that lambda captures it by reference. It is
  // assigned below and read only at dispatch.
  EventListenerCustom* second = nullptr;
  d->addCustomEventListener("e", [&](EventCustom*) {
    calls.push_back("first");
    d->removeEventListener(second);
    d->addCustomEventListener("e", [&](EventCustom*) { calls.push_back("added"); });
  });
  second = d->addCustomEventListener("e", [&](EventCustom*) { calls.push_back("second"); });
  d->dispatchCustomEvent("e");
  // The removed listener is skipped although it was registered when delivery began, and the one
  // added meanwhile is not called in the same round.
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  // Removal by name takes both listeners still registered, "first" and "added".
  d->removeCustomEventListeners("e");
  EXPECT_EQ(d->getListenerCount(), 0u);
}

TEST_F(EventTest, BackKeyReachesKeyboardLayers) {
  struct KeyLayer : Layer {
    std::vector<int> released;
    void onKeyReleased(int key) override { released.push_back(key); }
  };
  Scene* scene = runScene();
  auto* layer = new KeyLayer();
  layer->autorelease();
  scene->addChild(layer);
  layer->setKeyboardEnabled(true);
  // Press and release are both queued, but the layer records releases only, so one entry is
  // expected.
  director->queueKey(EventKeyboard::KEY_BACK, true);
  director->queueKey(EventKeyboard::KEY_BACK, false);
  director->mainLoop(0.0f);
  EXPECT_EQ(layer->released, (std::vector<int>{EventKeyboard::KEY_BACK}));
}

}  // namespace
