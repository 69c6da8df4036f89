// The node tree: transforms and conversions, child order, tags and names,
// the enter/exit life cycle and reference ownership.
#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/node.h"
#include "tests/platform/engine/engine_fixture.h"

namespace {

using vx::Node;
using vx::Vec2;

// Builds small node trees and checks what they answer: points mapped to world space and back,
// sibling order, reference counts, enter and exit order, and values passed down from parent to
// child. Positions that go through rotation, scale or skew are compared with a tolerance by the
// helper, which labels a failure with the case it came from. Nodes from create() belong to the
// autorelease pool, so a test that clears the pool midway must first retain the nodes it still
// uses.
void expectNear(const Vec2& a, const Vec2& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
}

class NodeTest : public EngineTest {};

TEST_F(NodeTest, TransformsMapPointsBothWays) {
  struct Case {
    const char* name;
    Vec2 position, anchor;
    float rotation, scaleX, scaleY, skewX;
    // Both directions use the same pair: local must map to world, and world back to local. In the
    // scaled case the local point (100, 50) lies (50, 25) from the anchor, which scales by (2, 3)
    // to (100, 75) and lands at (200, 175).
    Vec2 local, world;
  };
  // Content size 100 x 50 throughout.
  const Case cases[] = {
      {"translation only", {10, 20}, {0, 0}, 0, 1, 1, 0, {5, 5}, {15, 25}},
      {"anchor in the middle", {100, 100}, {0.5f, 0.5f}, 0, 1, 1, 0, {50, 25}, {100, 100}},
      {"scaled about the anchor", {100, 100}, {0.5f, 0.5f}, 0, 2, 3, 0, {100, 50}, {200, 175}},
      {"rotation is clockwise", {0, 0}, {0, 0}, 90, 1, 1, 0, {10, 0}, {0, -10}},
      {"skew along x", {0, 0}, {0, 0}, 0, 1, 1, 45, {0, 10}, {10, 10}},
  };
  for (const Case& c : cases) {
    Node* n = Node::create();
    n->setContentSize({100, 50});
    n->setPosition(c.position);
    n->setAnchorPoint(c.anchor);
    n->setRotation(c.rotation);
    n->setScale(c.scaleX, c.scaleY);
    n->setSkewX(c.skewX);
    expectNear(n->convertToWorldSpace(c.local), c.world, c.name);
    expectNear(n->convertToNodeSpace(c.world), c.local, c.name);
  }
}

TEST_F(NodeTest, WorldTransformChainsThroughParents) {
  Node* parent = Node::create();
  parent->setPosition(100, 0);
  parent->setScale(2.0f);
  Node* child = Node::create();
  child->setPosition(10, 10);
  parent->addChild(child);
  // The point (1, 1) is (11, 11) in the parent, doubled to (22, 22), then moved by the parent's
  // 100 along x.
  expectNear(child->convertToWorldSpace({1, 1}), {122, 22}, "scaled parent");
  parent->setRotation(90);  // a change of the parent reaches the child at once
  // The child's origin (10, 10) doubles to (20, 20), turns clockwise to (20, -20) and moves to
  // (120, -20).
  expectNear(child->convertToWorldSpace({0, 0}), {120, -20}, "rotated parent");
  expectNear(child->convertToNodeSpace({120, -20}), {0, 0}, "back");
  // The anchor-relative forms measure from the anchor point.
  child->setContentSize({20, 20});
  child->setAnchorPoint({0.5f, 0.5f});
  expectNear(child->convertToNodeSpaceAR(child->convertToWorldSpaceAR({3, 4})), {3, 4}, "AR round trip");
}

TEST_F(NodeTest, ChildrenSortByZThenArrival) {
  Node* root = Node::create();
  std::vector<Node*> made;
  const int zs[] = {0, -1, 2, 0, -1};
  for (int i = 0; i < 5; ++i) {
    Node* n = Node::create();
    // The tag records the arrival index, so the sorted order can be read back as plain numbers.
    n->setTag(i);
    root->addChild(n, zs[i]);
    made.push_back(n);
  }
  root->sortAllChildren();
  std::vector<int> order;
  for (Node* n : root->getChildren()) order.push_back(n->getTag());
  // Tags 1 and 4 share z -1, and 0 and 3 share z 0; within each pair the earlier arrival comes
  // first.
  EXPECT_EQ(order, (std::vector<int>{1, 4, 0, 3, 2}));
  // Setting the z again makes the node the last of its z.
  made[0]->setLocalZOrder(0);
  root->sortAllChildren();
  order.clear();
  for (Node* n : root->getChildren()) order.push_back(n->getTag());
  EXPECT_EQ(order, (std::vector<int>{1, 4, 3, 0, 2}));
  EXPECT_EQ(root->getChildByTag(2), made[2]);
  made[3]->setName("three");
  EXPECT_EQ(root->getChildByName("three"), made[3]);
  EXPECT_EQ(root->getChildByName("none"), nullptr);
}

TEST_F(NodeTest, ParentOwnsChildrenAndRefusesASecondParent) {
  Node* a = Node::create();
  Node* b = Node::create();
  Node* child = Node::create();
  // Clearing the pool below drops the references from create(); without these two retains both
  // parents would be freed while still in use.
  a->retain();
  b->retain();
  a->addChild(child);
  b->addChild(child);  // refused: it already has a parent
  EXPECT_EQ(child->getParent(), a);
  EXPECT_EQ(b->getChildrenCount(), 0u);
  vx::AutoreleasePool::getInstance().clear();
  EXPECT_EQ(child->getReferenceCount(), 1u) << "the parent's reference";
  // Removal drops the parent's reference, so this one keeps the child alive for the checks that
  // follow.
  child->retain();
  a->removeChild(child);
  EXPECT_EQ(child->getParent(), nullptr);
  EXPECT_EQ(child->getReferenceCount(), 1u);
  child->release();
  a->release();
  b->release();
}

TEST_F(NodeTest, EnterAndExitReachTheWholeSubtreeInOrder) {
  std::vector<std::string> calls;
  // Each probe logs before the base onEnter and after the base onExit. As the base calls pass the
  // event on to the children, a parent is logged first on the way in and last on the way out.
  struct Probe : Node {
    std::vector<std::string>* calls;
    std::string name;
    void onEnter() override {
      calls->push_back("enter " + name);
      Node::onEnter();
    }
    void onExit() override {
      Node::onExit();
      calls->push_back("exit " + name);
    }
  };
  auto make = [&](const char* name) {
    auto* p = new Probe();
    p->calls = &calls;
    p->name = name;
    p->autorelease();
    return p;
  };
  vx::Scene* scene = runScene();
  Probe* parent = make("parent");
  parent->addChild(make("child"));
  // The scene is already running, so adding the parent enters it and its child at once, with no
  // frame in between.
  scene->addChild(parent);
  EXPECT_TRUE(parent->isRunning());
  EXPECT_TRUE(parent->getChildren()[0]->isRunning());
  parent->removeFromParent();
  EXPECT_EQ(calls, (std::vector<std::string>{"enter parent", "enter child", "exit child", "exit parent"}));
}

TEST_F(NodeTest, CascadedOpacityAndColour) {
  Node* parent = Node::create();
  Node* child = Node::create();
  parent->addChild(child);
  parent->setCascadeOpacityEnabled(true);
  parent->setOpacity(128);
  child->setOpacity(128);
  // Displayed opacity is the product over 255: 128 * 128 / 255 is about 64.
  EXPECT_EQ(child->getDisplayedOpacity(), 64);
  parent->setCascadeOpacityEnabled(false);
  EXPECT_EQ(child->getDisplayedOpacity(), 128);
  parent->setCascadeColorEnabled(true);
  parent->setColor({255, 0, 128});
  // The child's own colour was never set, and the parent's comes through unchanged.
  EXPECT_EQ(child->getDisplayedColor(), (vx::Color3B{255, 0, 128}));
}

}  // namespace

using namespace vx;

TEST_F(EngineTest, PositionHelpersAndDeepSettersReachEveryLevel) {
  Node* parent = Node::create();
  Node* child = Node::create();
  Node* grandchild = Node::create();
  parent->addChild(child);
  child->addChild(grandchild);
  parent->setPosition(100, 200);
  child->setPosition(10, 20);
  child->setAnchorPoint(Vec2(0.5f, 0.5f));
  child->setContentSize(Size(100, 50));
  // The anchor's local point (50, 25) in world space: the child's position
  // puts its anchor at (10, 20) in the parent, at (110, 220) in the world.
  EXPECT_EQ(child->getWorldPosition(), child->convertToWorldSpace(Vec2(50, 25)));
  EXPECT_EQ(child->getWorldPosition(), Vec2(110, 220));
  EXPECT_EQ(child->toLocalPosition(Vec2(110, 220)), Vec2(50, 25));
  // The child's lower left corner is its anchor's world point less the anchor offset: (110, 220) -
  // (50, 25) = (60, 195).
  EXPECT_EQ(child->toWorldPosition(Vec2(0, 0)), Vec2(60, 195));

  parent->setTagDeep(7);
  for (Node* n : {parent, child, grandchild}) EXPECT_EQ(n->getTag(), 7);
  parent->setColorDeep(Color3B{1, 2, 3});
  EXPECT_EQ(grandchild->getColor(), (Color3B{1, 2, 3}));
  parent->setCascadeOpacityEnabledDeep(true);
  parent->setCascadeColorEnabledDeep(true);
  EXPECT_TRUE(grandchild->isCascadeOpacityEnabled());
  EXPECT_TRUE(grandchild->isCascadeColorEnabled());
  // Overriding setters apply at every level (virtual dispatch).
  struct Counting : Node {
    int tags = 0;
    void setTag(int tag) override {
      ++tags;
      Node::setTag(tag);
    }
  };
  auto* counting = new Counting();
  grandchild->addChild(counting);
  // The grandchild's reference now keeps the node alive, so the pointer stays valid for the checks
  // below.
  counting->release();
  parent->setTagDeep(8);
  // The node joined after the first deep call, so just the second one is counted.
  EXPECT_EQ(counting->tags, 1);
  EXPECT_EQ(counting->getTag(), 8);
}

TEST_F(EngineTest, TheSafeAreaIsTheViewsOrZeroWithoutOne) {
  EXPECT_EQ(director->getSafeAreaRect().size, director->getVisibleSize());
  director->setSafeAreaRect(Rect(0, 40, 1136, 560));
  EXPECT_EQ(director->getSafeAreaRect().origin.y, 40.0f);
  // The rectangle set above is still stored, yet without a view the answer is zero.
  director->setGLViewPresent(false);
  EXPECT_EQ(director->getSafeAreaRect().size, Size(0, 0));
}
