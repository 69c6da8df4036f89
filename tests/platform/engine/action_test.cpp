// Actions: every action's values at chosen times, the combinators, stacking
// moves, and what the action manager does when actions and targets change
// under it.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/action_instant.h"
#include "platform/engine/action_interval.h"
#include "platform/engine/action_manager.h"
#include "platform/engine/node.h"
#include "tests/platform/engine/engine_fixture.h"

namespace {

using namespace vx;

// Runs actions frame by frame with chosen time steps and compares the node's properties with
// values worked out by hand. The fixture's node() puts one node into a running scene when first
// asked, because actions advance only for nodes of a running scene. Tests attach actions, call
// mainLoop with the seconds to pass and read the node back; actions start, step and finish inside
// those frames and not in runAction. The later tests change actions, nodes and parents between
// frames or in the middle of a step.
class ActionTest : public EngineTest {
 protected:
  // Builds the scene on the first call and returns the same node afterwards, so a test may call it
  // repeatedly. The scene holds the node from addChild on; the fixture keeps only a plain pointer.
  Node* node() {
    if (node_ == nullptr) {
      Scene* scene = runScene();
      node_ = Node::create();
      scene->addChild(node_);
    }
    return node_;
  }
  Node* node_ = nullptr;
};

// Each row gets a fresh node, so no row sees the position, rotation or opacity another one left.
// The fifth sample lies past the one-second end and shows that a finished action leaves its final
// value alone.
TEST_F(ActionTest, IntervalValuesAtChosenTimes) {
  struct Case {
    const char* name;
    // A function instead of a ready action, so that each action is built just before it runs and
    // the table need not keep it alive over the frames of earlier rows.
    std::function<Action*()> make;
    std::function<float(Node*)> read;
    std::function<void(Node*)> prepare;
    std::vector<float> expected;  // after 0.25, 0.5, 0.75, 1.0 and 1.25 s
  };
  auto x = [](Node* n) { return n->getPositionX(); };
  auto y = [](Node* n) { return n->getPositionY(); };
  auto rotation = [](Node* n) { return n->getRotation(); };
  // Opacity is read as a whole number with the fraction dropped: a quarter of the way through
  // FadeIn, 255 * 0.25 = 63.75 reads as 63.
  auto opacity = [](Node* n) { return static_cast<float>(n->getOpacity()); };
  auto nothing = [](Node*) {};
  // BezierConfig lists the end point first, then the two control points. For BezierBy at 0.25 s
  // that gives 3 * 0.75 * 0.75 * 0.25 * 100 + 3 * 0.75 * 0.25 * 0.25 * 100 = 56.25, and the curve
  // comes back to 0. RotateTo from 10 to 350 turns by -20 and not by +340, so the node ends at
  // -10. ScaleBy multiplies the starting scale: 3 * 2 = 6.
  const Case cases[] = {
      {"MoveBy", [] { return MoveBy::create(1.0f, Vec2(100, 0)); }, x, [](Node* n) { n->setPosition(10, 0); },
       {35, 60, 85, 110, 110}},
      {"MoveTo", [] { return MoveTo::create(1.0f, Vec2(0, 40)); }, y, [](Node* n) { n->setPosition(0, 80); },
       {70, 60, 50, 40, 40}},
      {"BezierBy", [] { return BezierBy::create(1.0f, BezierConfig{{0, 0}, {0, 100}, {0, 100}}); }, y, nothing,
       {56.25f, 75, 56.25f, 0, 0}},
      {"BezierTo", [] { return BezierTo::create(1.0f, BezierConfig{{100, 0}, {0, 0}, {100, 0}}); }, x, nothing,
       {15.625f, 50, 84.375f, 100, 100}},
      {"RotateBy", [] { return RotateBy::create(1.0f, 360); }, rotation, nothing, {90, 180, 270, 360, 360}},
      {"RotateTo takes the short way", [] { return RotateTo::create(1.0f, 350); }, rotation,
       [](Node* n) { n->setRotation(10); }, {5, 0, -5, -10, -10}},
      {"ScaleTo", [] { return ScaleTo::create(1.0f, 3.0f); }, [](Node* n) { return n->getScaleY(); }, nothing,
       {1.5f, 2, 2.5f, 3, 3}},
      {"ScaleBy", [] { return ScaleBy::create(1.0f, 2.0f); }, [](Node* n) { return n->getScaleX(); },
       [](Node* n) { n->setScale(3.0f); }, {3.75f, 4.5f, 5.25f, 6, 6}},
      {"FadeOut", [] { return FadeOut::create(1.0f); }, opacity, nothing, {191, 127, 63, 0, 0}},
      {"FadeIn", [] { return FadeIn::create(1.0f); }, opacity, [](Node* n) { n->setOpacity(0); },
       {63, 127, 191, 255, 255}},
      {"FadeTo", [] { return FadeTo::create(1.0f, 55); }, opacity, nothing, {205, 155, 105, 55, 55}},
      {"Sequence", [] { return Sequence::create({MoveBy::create(0.5f, Vec2(10, 0)), DelayTime::create(0.25f),
                                                 MoveBy::create(0.25f, Vec2(-20, 0))}); },
       x, nothing, {5, 10, 10, -10, -10}},
      {"Spawn", [] { return Spawn::create({MoveBy::create(0.5f, Vec2(10, 0)), RotateBy::create(1.0f, 100)}); }, x,
       nothing, {5, 10, 10, 10, 10}},
      {"Spawn's longer child", [] { return Spawn::create({MoveBy::create(0.5f, Vec2(10, 0)), RotateBy::create(1.0f, 100)}); },
       rotation, nothing, {25, 50, 75, 100, 100}},
      {"Repeat", [] { return Repeat::create(MoveBy::create(0.5f, Vec2(10, 0)), 2); }, x, nothing,
       {5, 10, 15, 20, 20}},
      {"RepeatForever", [] { return RepeatForever::create(MoveBy::create(0.5f, Vec2(10, 0))); }, x, nothing,
       {5, 10, 15, 20, 25}},
      {"DelayTime", [] { return DelayTime::create(1.0f); }, x, nothing, {0, 0, 0, 0, 0}},
  };
  Node* parent = node();
  for (const Case& c : cases) {
    Node* n = Node::create();
    parent->addChild(n);
    // Must come before the action starts, since the expected values count from the prepared state:
    // MoveTo goes from 80 down to 40.
    c.prepare(n);
    n->runAction(c.make());
    std::vector<float> seen;
    for (int i = 0; i < 5; ++i) {
      director->mainLoop(0.25f);
      seen.push_back(c.read(n));
    }
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], c.expected[i], 1e-3f) << c.name << " at step " << i;
    // RepeatForever is the one row that must still be running after 1.25 s; every other action has
    // to be gone from its node by then.
    const bool forever = std::string(c.name) == "RepeatForever";
    EXPECT_EQ(n->getNumberOfRunningActions(), forever ? 1u : 0u) << c.name;
    n->removeFromParent();
  }
}

// Two moves run on one node at once, so neither may write an absolute position computed from its
// own start: that would wipe out the other's share.
TEST_F(ActionTest, MovesStackAndRecordThePreviousPosition) {
  Node* n = node();
  n->runAction(MoveBy::create(1.0f, Vec2(100, 0)));
  n->runAction(MoveBy::create(1.0f, Vec2(0, 50)));
  director->mainLoop(0.5f);
  EXPECT_FLOAT_EQ(n->getPositionX(), 50);
  EXPECT_FLOAT_EQ(n->getPositionY(), 25);
  // Someone else moves the node: the moves carry on from there.
  n->setPosition(n->getPosition() + Vec2(1000, 0));
  // The second half adds 50 to the 1050 the node has now. A move that kept to its recorded start
  // would put it back at 100.
  director->mainLoop(0.5f);
  EXPECT_FLOAT_EQ(n->getPositionX(), 1100);
  EXPECT_FLOAT_EQ(n->getPositionY(), 50);
}

TEST_F(ActionTest, CallFuncsRunOnceInSequenceOrder) {
  std::vector<std::string> calls;
  node()->runAction(Sequence::create({CallFunc::create([&] { calls.push_back("first"); }), DelayTime::create(0.5f),
                                      CallFunc::create([&] { calls.push_back("second"); })}));
  director->mainLoop(0.25f);
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  director->mainLoop(0.25f);
  // A frame past the end of the sequence: a call that ran twice would lengthen the list.
  director->mainLoop(0.25f);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
}

TEST_F(ActionTest, ReverseAndClone) {
  Node* n = node();
  Sequence* go = Sequence::create({MoveBy::create(0.5f, Vec2(10, 20)), RotateBy::create(0.5f, 30)});
  Sequence* back = go->reverse();
  ASSERT_NE(back, nullptr);
  n->runAction(Sequence::create({go, back}));
  // One step of 2 s covers all four half-second children, so the sequence must finish each child
  // in turn even when a single frame skips over several. The way there and the way back cancel
  // out.
  director->mainLoop(2.0f);
  EXPECT_NEAR(n->getPositionX(), 0, 1e-4f);
  EXPECT_NEAR(n->getPositionY(), 0, 1e-4f);
  EXPECT_NEAR(n->getRotation(), 0, 1e-4f);
  // An action to an absolute target does not know where it will start, so it has no reverse and
  // returns null. Callers must check for that.
  EXPECT_EQ(MoveTo::create(1.0f, Vec2(1, 1))->reverse(), nullptr);
  EXPECT_EQ(BezierTo::create(1.0f, {})->reverse(), nullptr);
  Action* copy = RotateBy::create(1.0f, 90)->clone();
  n->runAction(copy);
  director->mainLoop(1.0f);
  EXPECT_NEAR(n->getRotation(), 90, 1e-4f);
}

TEST_F(ActionTest, ManagerSurvivesChangesDuringItsStep) {
  Node* n = node();
  Node* other = Node::create();
  node()->getParent()->addChild(other);
  // One action stops every action of its node and removes another node
  // that has actions of its own.
  other->runAction(MoveBy::create(1.0f, Vec2(1, 0)));
  // Added after the CallFunc below is written but run after it, so it is still waiting for its
  // turn in the frame when the callback stops it.
  Action* later = MoveBy::create(1.0f, Vec2(0, 1));
  // Runs while the manager is walking its actions: it stops the very action that is executing,
  // drops another target, and adds to the node whose list was just emptied.
  n->runAction(CallFunc::create([&] {
    n->stopAllActions();
    other->removeFromParent();
    n->runAction(RotateBy::create(1.0f, 10));  // waits for the next frame
  }));
  n->runAction(later);
  director->mainLoop(0.5f);
  EXPECT_FLOAT_EQ(n->getPositionY(), 0) << "the stopped action did not step";
  EXPECT_FLOAT_EQ(n->getRotation(), 0) << "the new action waits for the next frame";
  EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
  // The rotation's first half second counts from this frame: 10 * 0.5 = 5.
  director->mainLoop(0.5f);
  EXPECT_FLOAT_EQ(n->getRotation(), 5);
  // Tags.
  Action* tagged = ScaleTo::create(1.0f, 2.0f);
  tagged->setTag(7);
  n->runAction(tagged);
  EXPECT_EQ(n->getActionByTag(7), tagged);
  n->stopActionByTag(7);
  EXPECT_EQ(n->getActionByTag(7), nullptr);
}

TEST_F(ActionTest, ActionsOfANodeOutsideTheSceneWait) {
  Node* parent = node();
  Node* loose = Node::create();
  // No parent holds the node yet, so without this it would go with the autoreleased objects at the
  // end of the first frame.
  loose->retain();
  loose->runAction(MoveBy::create(1.0f, Vec2(10, 0)));
  director->mainLoop(0.5f);
  EXPECT_FLOAT_EQ(loose->getPositionX(), 0) << "not running: paused";
  parent->addChild(loose);
  // The half second spent outside the scene is not made up: only this frame counts, 10 * 0.5 = 5.
  director->mainLoop(0.5f);
  EXPECT_FLOAT_EQ(loose->getPositionX(), 5);
  loose->release();
}

}  // namespace
