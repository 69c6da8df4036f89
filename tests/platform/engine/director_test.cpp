// The director's frame: the order of its steps, scheduling on virtual time,
// scene switches and timed transitions, pausing and drawing pauses.
#include <string>
#include <vector>

#include "platform/engine/action_instant.h"
#include "platform/engine/action_interval.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/main_thread_queue.h"
#include "platform/engine/node.h"
#include "platform/engine/renderer.h"
#include "tests/platform/engine/engine_fixture.h"

namespace {

using vx::Director;
using vx::Node;
using vx::Scene;

// Steps the director by hand and checks what happens within one frame and what waits for the next.
// Callbacks write to logs and counters owned by the test, which are compared after each mainLoop.
// Scene changes, touches and main-thread tasks are only queued when asked for, so a frame has to
// run between the request and the check. Objects come autoreleased and go at the end of a frame
// unless a parent or the test retains them, hence the retain and release pairs around nodes taken
// out of a scene.
class DirectorTest : public EngineTest {};

// A node that records its visits into the frame log.
struct Recorder : Node {
  // Borrowed: the vector must outlive every frame that draws this node.
  std::vector<std::string>* log;
  static Recorder* make(std::vector<std::string>* log) {
    auto* r = new Recorder();
    r->log = log;
    r->autorelease();
    return r;
  }
  // Called while the scene is visited, so "draw" is logged before "after visit".
  void draw(vx::Renderer*, const vx::Mat4&) override { log->push_back("draw"); }
};

TEST_F(DirectorTest, FrameRunsItsStepsInOrder) {
  std::vector<std::string> log;
  Scene* scene = runScene();
  Recorder* node = Recorder::make(&log);
  scene->addChild(node);
  // An interval of zero means once every frame.
  node->schedule([&](float) { log.push_back("scheduler"); }, 0.0f, "tick");
  // The one-second delay keeps the loop from coming round again within the 0.1 s frame, so
  // "action" is logged once.
  node->runAction(vx::RepeatForever::create(static_cast<vx::ActionInterval*>(
      vx::Sequence::create({vx::CallFunc::create([&] { log.push_back("action"); }), vx::DelayTime::create(1.0f)}))));
  auto* dispatcher = director->getEventDispatcher();
  dispatcher->addCustomEventListener(Director::EVENT_AFTER_UPDATE, [&](vx::EventCustom*) { log.push_back("after update"); });
  dispatcher->addCustomEventListener(Director::EVENT_AFTER_VISIT, [&](vx::EventCustom*) { log.push_back("after visit"); });
  dispatcher->addCustomEventListener(Director::EVENT_AFTER_DRAW, [&](vx::EventCustom*) { log.push_back("after draw"); });
  auto* touch = vx::EventListenerTouchOneByOne::create();
  // Returning false declines the touch, so no move or end events follow for this listener; being
  // asked is enough for the log.
  touch->onTouchBegan = [&](vx::Touch*, vx::Event*) {
    log.push_back("touch");
    return false;
  };
  dispatcher->addEventListenerWithFixedPriority(touch, 1);
  director->setFrameRefreshHook([&](int64_t) { log.push_back("refresh"); });
  Director::runOnMainThread([&] { log.push_back("main thread"); });
  director->queueTouch(vx::EventTouch::EventCode::BEGAN, 1, {1, 1});

  director->mainLoop(0.1f);
  // The callbacks were registered in a different order, touch and main thread among the last, so
  // this sequence can come only from the frame itself.
  EXPECT_EQ(log, (std::vector<std::string>{"touch", "main thread", "scheduler", "action", "after update", "refresh",
                                           "draw", "after visit", "after draw"}));
  director->queueTouch(vx::EventTouch::EventCode::ENDED, 1, {1, 1});
}

TEST_F(DirectorTest, DrawPauseKeepsTheGameRunning) {
  Scene* scene = runScene();
  Node* node = Node::create();
  scene->addChild(node);
  node->runAction(vx::MoveBy::create(1.0f, vx::Vec2(100, 0)));
  int ticks = 0;
  node->schedule([&](float) { ++ticks; }, 0.0f, "tick");
  int afterDraw = 0;
  director->getEventDispatcher()->addCustomEventListener(Director::EVENT_AFTER_DRAW, [&](vx::EventCustom*) { ++afterDraw; });
  // Frames may have run before this point, so the counters are compared with their values here and
  // not with zero.
  const auto swapped = director->getSwappedFrames();
  const auto rendered = director->getRenderer()->getRenderedFrames();

  director->drawPause();
  director->mainLoop(0.5f);
  EXPECT_EQ(ticks, 1);
  EXPECT_FLOAT_EQ(node->getPositionX(), 50.0f) << "actions still advance";
  // The event is sent even when nothing was drawn, so listeners may not take it as a sign of a new
  // picture.
  EXPECT_EQ(afterDraw, 1);
  EXPECT_EQ(director->getSwappedFrames(), swapped) << "no swap while drawing is paused";
  EXPECT_EQ(director->getRenderer()->getRenderedFrames(), rendered);

  director->drawResume();
  director->mainLoop(0.5f);
  EXPECT_EQ(director->getSwappedFrames(), swapped + 1);
  EXPECT_EQ(director->getRenderer()->getRenderedFrames(), rendered + 1);
  EXPECT_FLOAT_EQ(node->getPositionX(), 100.0f);

  // Pausing the director stops callbacks and actions, not drawing.
  director->pause();
  director->mainLoop(0.5f);
  // Still the two ticks of the frames before, while the swap count below goes up: the two kinds of
  // pause are independent.
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(director->getSwappedFrames(), swapped + 2);
  director->resume();
}

TEST_F(DirectorTest, UtcTimeIsOneValuePerFrame) {
  director->mainLoop(0.0f);
  const double t = director->getUTCTime();
  EXPECT_EQ(director->getUTCTime(), t);
  // Rounding to the nearest whole millisecond must give back the same number.
  EXPECT_EQ(t * 1000.0, static_cast<double>(static_cast<int64_t>(t * 1000.0 + 0.5))) << "whole milliseconds";
  // 1.6e9 seconds after 1970 is in September 2020, so this tells a wall clock in seconds from a
  // time counted since the start of the program.
  EXPECT_GT(t, 1.6e9);
}

TEST_F(DirectorTest, SchedulingFollowsVirtualTime) {
  Scene* scene = runScene();
  Node* node = Node::create();
  scene->addChild(node);
  std::vector<float> once, every;
  node->scheduleOnce([&](float dt) { once.push_back(dt); }, 0.25f, "once");
  // Interval 0.2 s, two repeats, no delay: three calls. The eight frames make 0.8 s, enough for a
  // further call if the repeats were not counted.
  node->schedule([&](float dt) { every.push_back(dt); }, 0.2f, 2, 0.0f, "every");
  for (int i = 0; i < 8; ++i) director->mainLoop(0.1f);
  ASSERT_EQ(once.size(), 1u);
  EXPECT_EQ(every.size(), 3u) << "1 + 2 repeats";
  // A node that leaves the scene stops its callbacks; one that comes back
  // resumes them.
  int ticks = 0;
  node->schedule([&](float) { ++ticks; }, 0.0f, "tick");
  director->mainLoop(0.1f);
  node->retain();
  // Without cleanup the callback is only paused and stays registered. The retain above keeps the
  // node alive, as the scene was its owner.
  node->removeFromParentAndCleanup(false);
  director->mainLoop(0.1f);
  EXPECT_EQ(ticks, 1);
  scene->addChild(node);
  node->release();
  // The frame missed outside the scene is not made up, so the count goes from 1 to 2.
  director->mainLoop(0.1f);
  EXPECT_EQ(ticks, 2);
  // Cleanup ends them for good.
  node->retain();
  node->removeFromParent();
  EXPECT_FALSE(node->isScheduled("tick"));
  node->release();
}

TEST_F(DirectorTest, ScenesSwitchInTheNextFrame) {
  std::vector<std::string> calls;
  // Each override calls the base class first and logs afterwards, so an entry means that the step
  // is complete.
  struct Probe : Scene {
    std::vector<std::string>* calls;
    std::string name;
    void onEnter() override {
      Scene::onEnter();
      calls->push_back("enter " + name);
    }
    void onEnterTransitionDidFinish() override {
      Scene::onEnterTransitionDidFinish();
      calls->push_back("entered " + name);
    }
    void onExit() override {
      Scene::onExit();
      calls->push_back("exit " + name);
    }
    void cleanup() override {
      Scene::cleanup();
      calls->push_back("cleanup " + name);
    }
  };
  auto make = [&](const char* name) {
    auto* s = new Probe();
    s->calls = &calls;
    s->name = name;
    s->autorelease();
    return s;
  };
  Probe* a = make("a");
  director->runWithScene(a);
  // The request alone changes nothing; the scene starts in the next frame.
  EXPECT_EQ(director->getRunningScene(), nullptr);
  director->mainLoop(0.0f);
  EXPECT_EQ(director->getRunningScene(), a);
  Probe* b = make("b");
  director->pushScene(b);
  director->mainLoop(0.0f);
  director->popScene();
  director->mainLoop(0.0f);
  Probe* c = make("c");
  director->replaceScene(c);
  director->mainLoop(0.0f);
  EXPECT_EQ(director->getRunningScene(), c);
  EXPECT_EQ(director->getSceneCount(), 1u);
  // Pushing b makes a exit without cleanup, so a can enter again after the pop. A popped or
  // replaced scene is cleaned up, and that happens before the next one enters.
  EXPECT_EQ(calls, (std::vector<std::string>{"enter a", "entered a", "exit a", "enter b", "entered b", "exit b",
                                             "cleanup b", "enter a", "entered a", "exit a", "cleanup a", "enter c",
                                             "entered c"}));
  director->end();
  director->mainLoop(0.0f);
  EXPECT_TRUE(director->isEnded());
  EXPECT_EQ(director->getRunningScene(), nullptr);
}

TEST_F(DirectorTest, FadeIsATimedReplacement) {
  Scene* first = runScene();
  Node* child = Node::create();
  first->addChild(child);
  first->retain();  // to look at it after the director let it go
  child->retain();
  int firstTicks = 0;
  child->schedule([&](float) { ++firstTicks; }, 0.0f, "tick");
  Scene* next = Scene::create();
  bool nextEntered = false;
  Node* probe = Node::create();
  next->addChild(probe);
  // Scheduled before the scene runs, so it can fire only once the incoming scene has entered.
  probe->scheduleOnce([&](float) { nextEntered = true; }, 0.0f, "entered");

  director->replaceScene(vx::TransitionFade::create(1.0f, next));
  director->mainLoop(0.25f);  // the transition becomes the running scene
  EXPECT_NE(director->getRunningScene(), next);
  EXPECT_TRUE(next->isRunning()) << "the incoming scene enters when the fade starts";
  // The frame that started the fade does not count towards its second: these three bring it to
  // 0.75 s, and the one after them to 1 s.
  for (int i = 0; i < 3; ++i) director->mainLoop(0.25f);
  EXPECT_NE(director->getRunningScene(), next);
  director->mainLoop(0.25f);  // 1 s of fade has passed: the switch is asked for
  // The end of the fade asks for an ordinary scene change, which takes one more frame; no time has
  // to pass in it.
  director->mainLoop(0.0f);
  EXPECT_EQ(director->getRunningScene(), next);
  EXPECT_FALSE(first->isRunning());
  EXPECT_FALSE(child->isScheduled("tick")) << "the outgoing scene was cleaned up";
  EXPECT_TRUE(nextEntered);
  EXPECT_EQ(director->getSceneCount(), 1u);
  // A higher count would mean that the director or the transition still holds the old scene.
  EXPECT_EQ(first->getReferenceCount(), 1u) << "only the test holds the old scene";
  child->release();
  first->release();
}

TEST_F(DirectorTest, MainThreadQueueRunsInTheFrame) {
  int ran = 0;
  Director::runOnMainThread([&] {
    ++ran;
    // Were a task queued by a running task run at once, one that keeps queueing itself would never
    // let the frame end.
    Director::runOnMainThread([&] { ++ran; });  // waits for the next frame
  });
  // Queued even though the caller is already on the main thread.
  EXPECT_EQ(ran, 0);
  director->mainLoop(0.0f);
  EXPECT_EQ(ran, 1);
  director->mainLoop(0.0f);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(vx::MainThreadQueue::pending(), 0u);
}

TEST_F(DirectorTest, AutoreleasedObjectsGoAtTheEndOfTheFrame) {
  // Other engine objects are alive as well, so only differences from this count mean anything.
  const int64_t before = vx::Ref::liveCount();
  Node::create();
  Node* kept = Node::create();
  kept->retain();
  EXPECT_EQ(vx::Ref::liveCount(), before + 2);
  director->mainLoop(0.0f);
  // The node nobody retained is gone; the other has lost the pool's reference and lives on the
  // test's.
  EXPECT_EQ(vx::Ref::liveCount(), before + 1);
  // The last reference: the node goes at once, without waiting for a frame.
  kept->release();
  EXPECT_EQ(vx::Ref::liveCount(), before);
}

}  // namespace
