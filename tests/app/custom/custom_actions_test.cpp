/*
 * Drives the custom actions frame by frame and checks the node or the audio engine after chosen
 * steps. A test that runs an action starts it on a child of the fixture's scene and passes
 * explicit frame times to mainLoop, so progress is the summed time over the duration and no real
 * clock is involved. The heading tests share one rule: rotation is the initial angle minus the
 * movement's atan2 angle in degrees. The shaker tests seed the random generator first, and the
 * audio test changes global settings that it deletes at its end.
 */
#include "app/custom/custom_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "platform/engine/action_manager.h"
#include "platform/engine/audio_engine.h"
#include "platform/engine/user_default.h"
#include "tests/platform/engine/engine_fixture.h"

using custom::BezierByForward;
using custom::BezierToForward;
using custom::MoveByForward;
using custom::MoveToForward;
using custom::Shaker;

namespace {

class CustomActionsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    scene = runScene();
  }
  // The tests count on a new node standing at (0, 0) with rotation 0: the heading-off case expects
  // rotation 0, and the interval test expects the origin before the first shake.
  vx::Node* node() {
    vx::Node* n = vx::Node::create();
    scene->addChild(n);
    return n;
  }
  vx::Scene* scene = nullptr;
};

}  // namespace

TEST_F(CustomActionsTest, HeadingFollowsTheMovement) {
  struct Case {
    vx::Vec2 delta;
    bool head;
    float initAngle;
    float rotation;
  };
  const Case cases[] = {
      {{100, 0}, true, 90, 90},   // along +x: the initial angle
      {{0, 100}, true, 90, 0},    // up: atan2 = 90 degrees
      {{0, -100}, true, 0, 90},   // down: -90 degrees, clockwise positive
      {{-100, 0}, true, 0, -180},  // back along -x
      {{0, 0}, true, 45, 45},     // no movement: atan2(0, 0) = 0
      {{0, 100}, false, 90, 0},   // heading off: rotation untouched
  };
  for (const Case& c : cases) {
    vx::Node* n = node();
    n->runAction(MoveByForward::create(1.0f, c.delta, c.head, c.initAngle));
    director->mainLoop(0.25f);
    EXPECT_NEAR(n->getRotation(), c.rotation, 1e-3) << c.delta.x << "," << c.delta.y;
    // On a straight path the heading must not drift, so the second frame expects the same angle as
    // the first.
    director->mainLoop(0.25f);
    EXPECT_NEAR(n->getRotation(), c.rotation, 1e-3) << c.delta.x << "," << c.delta.y;
  }
}

TEST_F(CustomActionsTest, MoveToForwardHeadsToItsEnd) {
  vx::Node* n = node();
  n->setPosition(50, 50);
  n->runAction(MoveToForward::create(1.0f, vx::Vec2(50, 150), true, 10.0f));
  director->mainLoop(0.5f);
  EXPECT_NEAR(n->getPositionY(), 100.0f, 1e-3);
  EXPECT_NEAR(n->getRotation(), 10.0f - 90.0f, 1e-3);
  // 0.5 + 0.6 passes the duration of 1, so progress has to stop at the end; the position is
  // therefore compared exactly.
  director->mainLoop(0.6f);
  EXPECT_EQ(n->getPosition(), vx::Vec2(50, 150));
}

TEST_F(CustomActionsTest, ReversesAndClones) {
  MoveByForward* m = MoveByForward::create(2.0f, vx::Vec2(30, -40), true, 30.0f);
  MoveByForward* r = m->reverse();
  // A reversed action takes 180 minus the initial angle: 180 - 30 = 150 here, and 168 and 160 for
  // the angles 12 and 20 below.
  EXPECT_EQ(r->getInitAngle(), 150.0f);
  EXPECT_TRUE(r->getAutoHeadOn());
  EXPECT_EQ(r->getDelta(), vx::Vec3(-30, 40, 0));
  EXPECT_EQ(r->getDuration(), 2.0f);
  MoveByForward* c = m->clone();
  EXPECT_EQ(c->getDelta(), m->getDelta());
  EXPECT_EQ(c->getInitAngle(), 30.0f);
  EXPECT_TRUE(c->getAutoHeadOn());

  MoveToForward* to = MoveToForward::create(1.0f, vx::Vec2(5, 6), false, 12.0f);
  MoveToForward* toClone = to->clone();
  EXPECT_EQ(toClone->getDelta(), vx::Vec3(5, 6, 0));
  EXPECT_EQ(toClone->getInitAngle(), 12.0f);
  EXPECT_EQ(to->reverse()->getInitAngle(), 168.0f);

  vx::BezierConfig cfg{{100, 0}, {10, 20}, {60, 80}};
  BezierByForward* b = BezierByForward::create(1.0f, cfg, true, 20.0f);
  BezierByForward* br = b->reverse();
  // The reversed curve starts at the old end, so the control points swap places and are measured
  // from there: the first becomes (60, 80) - (100, 0) = (-40, 80), the second (10, 20) - (100, 0)
  // = (-90, 20).
  EXPECT_EQ(br->getConfig().endPosition, vx::Vec2(-100, 0));
  EXPECT_EQ(br->getConfig().controlPoint_1, vx::Vec2(-40, 80));
  EXPECT_EQ(br->getConfig().controlPoint_2, vx::Vec2(-90, 20));
  EXPECT_EQ(br->getInitAngle(), 160.0f);
  EXPECT_TRUE(br->getAutoHeadOn());
  EXPECT_EQ(b->clone()->getConfig().controlPoint_2, vx::Vec2(60, 80));
  // The absolute curve has no reverse and answers null, unlike MoveToForward above, so a caller
  // has to check the result.
  EXPECT_EQ(BezierToForward::create(1.0f, cfg, true, 0.0f)->reverse(), nullptr);
}

TEST_F(CustomActionsTest, BezierHeadingAndAbsolutePath) {
  vx::Node* n = node();
  n->setPosition(100, 100);
  // A straight "curve" up: every step moves along +y.
  vx::BezierConfig up{{100, 200}, {100, 130}, {100, 160}};
  n->runAction(BezierToForward::create(1.0f, up, true, 0.0f));
  director->mainLoop(0.3f);
  EXPECT_NEAR(n->getRotation(), -90.0f, 1e-3);
  director->mainLoop(0.8f);
  EXPECT_EQ(n->getPosition(), vx::Vec2(100, 200));
}

TEST_F(CustomActionsTest, ShakerQuadrantsNeverRepeatWithinThreeSteps) {
  srand48(7);
  vx::Node* n = node();
  n->setPosition(3, 4);
  Shaker* s = Shaker::create(4.0f, 10.0f);
  n->runAction(s);
  std::vector<int> seen;
  // 39 frames of 0.1 add up to 3.9, just short of the duration of 4, so the shaker is still active
  // at every check in the loop.
  for (int i = 0; i < 39; ++i) {
    director->mainLoop(0.1f);
    seen.push_back(s->getCurrentQuadrant());
    // While shaking, the position is plus or minus the strength itself; the start (3, 4) is not
    // added and only returns when the action stops.
    const vx::Vec2 p = n->getPosition();
    EXPECT_FLOAT_EQ(std::fabs(p.x), 10.0f);
    EXPECT_FLOAT_EQ(std::fabs(p.y), 10.0f);
    const int q = s->getCurrentQuadrant();
    // Together the two checks fix the numbering: 0 is (+, +), 1 is (+, -), 2 is (-, -) and 3 is
    // (-, +).
    EXPECT_EQ(p.x > 0, q == 0 || q == 1) << q;
    EXPECT_EQ(p.y > 0, q == 0 || q == 3) << q;
  }
  for (size_t i = 2; i < seen.size(); ++i) {
    EXPECT_EQ(std::set<int>({seen[i - 2], seen[i - 1], seen[i]}).size(), 3u) << "step " << i;
  }
  director->mainLoop(1.0f);  // finishes: stopping puts the node back
  EXPECT_EQ(n->getPosition(), vx::Vec2(3, 4));
}

TEST_F(CustomActionsTest, ShakerStrengthsIntervalsAndDecreases) {
  srand48(11);
  vx::Node* n = node();
  // interval 1000 (t x 1000 per update): shakes only once the progress sum reaches it.
  Shaker* s = Shaker::create(1.0f, 5.0f, 8.0f, 1000, 2.0f, 7.0f, 1.0f, 1.0f, 1.0f);
  n->runAction(s);
  director->mainLoop(0.4f);  // accumulates 400
  EXPECT_EQ(n->getPosition(), vx::Vec2(0, 0));
  // The update receives total progress, not the frame's share, which is why this second frame of
  // 0.4 adds 800 and not another 400.
  director->mainLoop(0.4f);  // 400 + 800 = 1200: shakes
  EXPECT_EQ(s->getStrengthX(), 0.0f);  // 5 - 7 clamps at 0
  EXPECT_EQ(s->getStrengthY(), 7.0f);
  EXPECT_EQ(s->getInterval(), 2000);
  // dx between the new X strength (0) and the old Y strength (8); dy between 7 and 8.
  EXPECT_LE(std::fabs(n->getPositionX()), 8.0f);
  EXPECT_GE(std::fabs(n->getPositionY()), 7.0f);
  EXPECT_LE(std::fabs(n->getPositionY()), 8.0f);
  EXPECT_EQ(s->clone(), nullptr);
  EXPECT_EQ(s->reverse(), nullptr);
}

TEST_F(CustomActionsTest, AudioPlayLoopsWhileItRuns) {
  vx::AudioEngine::end();
  vx::UserDefault::getInstance()->setBoolForKey("AM.isMuteSound", false);
  vx::UserDefault::getInstance()->setFloatForKey("AM.SoundVolumeMax", 1.5f);
  vx::Node* n = node();
  auto* a = custom::AudioPlay::create(0.5f, "sound/hit.mp3");
  n->runAction(a);
  director->mainLoop(0.1f);
  ASSERT_GE(a->getAudioId(), 0);
  const int id = a->getAudioId();
  EXPECT_TRUE(vx::AudioEngine::isLoop(id));
  EXPECT_EQ(vx::AudioEngine::getVolume(id), 1.0f);  // clamped; equal: not set again
  // 0.1 + 0.5 passes the duration of 0.5, so the action ends and must stop its looping sound; the
  // engine then answers ERROR for the id.
  director->mainLoop(0.5f);
  EXPECT_EQ(vx::AudioEngine::getState(id), vx::AudioEngine::AudioState::ERROR);
  EXPECT_EQ(vx::AudioEngine::playingCount(), 0u);

  vx::UserDefault::getInstance()->setFloatForKey("AM.SoundVolumeMax", 0.25f);
  auto* quiet = custom::AudioPlay::create(0.5f, "sound/hit.mp3");
  n->runAction(quiet);
  director->mainLoop(0.1f);
  EXPECT_EQ(vx::AudioEngine::getVolume(quiet->getAudioId()), 0.25f);
  // Stopping the action early, after 0.1 of its 0.5, must silence the loop as well, or it would
  // play on with nothing left to end it.
  n->stopAllActions();
  EXPECT_EQ(vx::AudioEngine::playingCount(), 0u);

  // Ending the engine empties the history of the two sounds played above, so the empty history
  // checked below shows that neither new action started one.
  vx::AudioEngine::end();
  auto* empty = custom::AudioPlay::create(0.5f, "");
  n->runAction(empty);
  vx::UserDefault::getInstance()->setBoolForKey("AM.isMuteSound", true);
  auto* muted = custom::AudioPlay::create(0.5f, "sound/hit.mp3");
  n->runAction(muted);
  director->mainLoop(0.1f);
  EXPECT_EQ(empty->getAudioId(), -1);
  EXPECT_EQ(muted->getAudioId(), -1);
  n->stopAllActions();
  EXPECT_TRUE(vx::AudioEngine::history().empty());
  vx::UserDefault::getInstance()->deleteValueForKey("AM.isMuteSound");
  vx::UserDefault::getInstance()->deleteValueForKey("AM.SoundVolumeMax");
}
