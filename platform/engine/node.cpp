/*
 * Keeps the display tree: each node holds its own transform, colour and opacity and combines them
 * with those of its parent. Setters store a value and mark caches dirty; visit brings the world
 * transform up to date as it walks down, and sorts children just before they are drawn. Adding and
 * detaching children drive the enter and exit handlers, which resume and pause the node's timers,
 * actions and event listeners. Those are kept by the scheduler and the director's managers under
 * the node's address, so the destructor has to withdraw them.
 */
#include "platform/engine/node.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/action_manager.h"
#include "platform/engine/director.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/renderer.h"
#include "platform/engine/scene.h"

namespace vx {
namespace {

// Incremented before use, so 0 marks a node that was never added to a parent or given a z order.
uint64_t g_orderOfArrival = 0;

constexpr float kRadiansPerDegree = 0.01745329252f;

scheduler::Scheduler& engineScheduler() { return *Director::getInstance()->getScheduler(); }

}  // namespace

Node* Node::create() {
  Node* node = new Node();
  if (!node->init()) {
    node->release();
    return nullptr;
  }
  return autoreleased(node);
}

Node::Node() = default;

Node::~Node() {
  if (glProgramState_ != nullptr) glProgramState_->release();
  if (userObject_ != nullptr) userObject_->release();
  // Children outlive nothing of ours: they only lose their parent.
  for (Node* child : children_) {
    // A child that someone else retains lives on, so its pointer to this node is cleared before
    // the release.
    child->parent_ = nullptr;
    child->release();
  }
  // The scheduler outlives every director: its callbacks hold this node.
  scheduler::Scheduler::instance().unscheduleAllForTarget(this);
  // A node may be destroyed when there is no director, and then there are no managers to withdraw
  // from.
  if (Director::exists()) {
    Director* director = Director::getInstance();
    director->getActionManager()->removeAllActionsFromTarget(this);
    director->getEventDispatcher()->removeEventListenersForTarget(this);
  }
}

// -- transform ----------------------------------------------------------

void Node::markTransformDirty() {
  // Two flags, because they are cleared at different times: getNodeToParentTransform clears the
  // first, possibly between frames, while the second stays set until visit has renewed the world
  // transform.
  transformDirty_ = true;
  worldDirty_ = true;
}

void Node::setPosition(const Vec2& position) {
  if (position_ == position) return;
  position_ = position;
  markTransformDirty();
}

void Node::setPosition3D(const Vec3& position) {
  positionZ_ = position.z;
  setPosition(Vec2(position.x, position.y));
  // Marked here as well, because setPosition returns early when x and y are unchanged and would
  // miss a change in z alone.
  markTransformDirty();
}

void Node::setAnchorPoint(const Vec2& anchor) {
  if (anchorPoint_ == anchor) return;
  anchorPoint_ = anchor;
  // The anchor in points depends on both anchor and size, so setContentSize renews it too. A size
  // of 100 by 50 with anchor (0.5, 0.5) gives (50, 25).
  anchorPointInPoints_ = Vec2(contentSize_.width * anchor.x, contentSize_.height * anchor.y);
  markTransformDirty();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
  ignoreAnchorPointForPosition_ = ignore;
  markTransformDirty();
}

void Node::setContentSize(const Size& size) {
  if (contentSize_ == size) return;
  contentSize_ = size;
  anchorPointInPoints_ = Vec2(size.width * anchorPoint_.x, size.height * anchorPoint_.y);
  markTransformDirty();
}

void Node::setRotation(float degrees) {
  rotation_ = degrees;
  markTransformDirty();
}

void Node::setScale(float scale) {
  scaleX_ = scaleY_ = scale;
  markTransformDirty();
}

void Node::setScale(float sx, float sy) {
  scaleX_ = sx;
  scaleY_ = sy;
  markTransformDirty();
}

void Node::setScaleX(float sx) {
  scaleX_ = sx;
  markTransformDirty();
}

void Node::setScaleY(float sy) {
  scaleY_ = sy;
  markTransformDirty();
}

void Node::setSkewX(float degrees) {
  skewX_ = degrees;
  markTransformDirty();
}

void Node::setSkewY(float degrees) {
  skewY_ = degrees;
  markTransformDirty();
}

// Computes the local matrix on demand and caches it, which is why the cache and its flag are
// mutable. The reference returned is to the cache, so its contents change at the next
// recomputation.
const Mat4& Node::getNodeToParentTransform() const {
  if (!transformDirty_) return transform_;
  // Linear part L = R * K * S, written out; then the anchor offset through L.
  const float rad = rotation_ * kRadiansPerDegree;
  const float c = std::cos(rad), s = std::sin(rad);
  const float tx = std::tan(skewX_ * kRadiansPerDegree), ty = std::tan(skewY_ * kRadiansPerDegree);
  // R (clockwise): [c s; -s c]; K: [1 tx; ty 1]; S: diag(sx, sy).
  const float rk00 = c + s * ty, rk01 = c * tx + s;
  // With a rotation of 90 degrees and no skew or scale, c is 0 and s is 1, so the x axis maps to
  // (0, -1): a clockwise turn with y pointing up.
  const float rk10 = -s + c * ty, rk11 = -s * tx + c;
  const float a = rk00 * scaleX_, b = rk01 * scaleY_;
  const float d = rk10 * scaleX_, e = rk11 * scaleY_;
  Mat4 t;
  // The matrix is stored by columns: elements 0 and 1 hold the image of the x axis, 4 and 5 that
  // of the y axis, and 12 to 14 the translation.
  t.m[0] = a;
  t.m[1] = d;
  t.m[4] = b;
  t.m[5] = e;
  float ox = 0.0f, oy = 0.0f;
  if (!ignoreAnchorPointForPosition_) {
    ox = -anchorPointInPoints_.x;
    oy = -anchorPointInPoints_.y;
  }
  // Shifts the origin so that the anchor point lands on the position. With position (10, 20),
  // anchor in points (50, 25) and a scale of 2, the translation is (-90, -30), and the anchor then
  // maps to -90 + 2 * 50 = 10 and -30 + 2 * 25 = 20.
  t.m[12] = position_.x + a * ox + b * oy;
  t.m[13] = position_.y + d * ox + e * oy;
  t.m[14] = positionZ_;
  transform_ = t;
  transformDirty_ = false;
  return transform_;
}

// Walks up to the root, multiplying each ancestor on the left. It uses the local matrices and not
// worldTransform_, which is only as fresh as the last visit, so the result is right between frames
// too.
Mat4 Node::getNodeToWorldTransform() const {
  Mat4 t = getNodeToParentTransform();
  for (const Node* p = parent_; p != nullptr; p = p->parent_) t = p->getNodeToParentTransform() * t;
  return t;
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
  return getWorldToNodeTransform().transformPoint(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
  return getNodeToWorldTransform().transformPoint(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
  // The anchor is subtracted after the conversion, in the node's own units: with anchor in points
  // (50, 25), the local point (60, 25) becomes (10, 0).
  return convertToNodeSpace(worldPoint) - anchorPointInPoints_;
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
  return convertToWorldSpace(nodePoint + anchorPointInPoints_);
}

Rect Node::getBoundingBox() const {
  const Mat4& t = getNodeToParentTransform();
  // All four corners are needed, since rotation, skew or a negative scale can make a different
  // corner the extreme one. A 100 by 50 node turned by 90 degrees gives bounds 50 wide and 100
  // high.
  const Vec2 corners[4] = {t.transformPoint(Vec2(0, 0)), t.transformPoint(Vec2(contentSize_.width, 0)),
                           t.transformPoint(Vec2(0, contentSize_.height)),
                           t.transformPoint(Vec2(contentSize_.width, contentSize_.height))};
  float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (const Vec2& p : corners) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return Rect(minX, minY, maxX - minX, maxY - minY);
}

// -- appearance ---------------------------------------------------------

void Node::setOpacity(uint8_t opacity) {
  realOpacity_ = opacity;
  // 255 is the neutral factor, used when there is no parent or the parent does not cascade.
  uint8_t parentOpacity = 255;
  if (parent_ != nullptr && parent_->isCascadeOpacityEnabled()) parentOpacity = parent_->getDisplayedOpacity();
  updateDisplayedOpacity(parentOpacity);
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
  // The product is computed as int, so it cannot overflow, and the division rounds down: 128 under
  // a parent displayed at 128 gives 64.
  displayedOpacity_ = static_cast<uint8_t>(realOpacity_ * parentOpacity / 255);
  if (cascadeOpacity_) {
    // The walk stops at a node that does not cascade; what lies below it keeps its displayed
    // values.
    for (Node* child : children_) child->updateDisplayedOpacity(displayedOpacity_);
  }
}

void Node::setColor(const Color3B& color) {
  realColor_ = color;
  Color3B parentColor = Color3B::WHITE;
  if (parent_ != nullptr && parent_->isCascadeColorEnabled()) parentColor = parent_->getDisplayedColor();
  updateDisplayedColor(parentColor);
}

void Node::updateDisplayedColor(const Color3B& parentColor) {
  // Each channel is scaled like the opacity, so a white parent leaves the colour as it is and a
  // black one turns it black.
  displayedColor_.r = static_cast<uint8_t>(realColor_.r * parentColor.r / 255);
  displayedColor_.g = static_cast<uint8_t>(realColor_.g * parentColor.g / 255);
  displayedColor_.b = static_cast<uint8_t>(realColor_.b * parentColor.b / 255);
  if (cascadeColor_) {
    for (Node* child : children_) child->updateDisplayedColor(displayedColor_);
  }
}

void Node::setCascadeOpacityEnabled(bool enabled) {
  cascadeOpacity_ = enabled;
  // Children show the new cascade (or lose it) at once.
  for (Node* child : children_) child->updateDisplayedOpacity(enabled ? displayedOpacity_ : 255);
}

void Node::setCascadeColorEnabled(bool enabled) {
  cascadeColor_ = enabled;
  // White restores each child's own colour when the cascade is switched off.
  for (Node* child : children_) child->updateDisplayedColor(enabled ? displayedColor_ : Color3B::WHITE);
}

// -- tree ---------------------------------------------------------------

void Node::addChild(Node* child) { addChild(child, child != nullptr ? child->localZOrder_ : 0); }

void Node::addChild(Node* child, int localZOrder) {
  if (child == nullptr) return;
  insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
  if (child == nullptr) return;
  // Set before the insertion, so that enter handlers run by it already see the tag; the overload
  // with a name does the same.
  child->tag_ = tag;
  insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
  if (child == nullptr) return;
  child->name_ = name;
  insertChild(child, localZOrder);
}

void Node::insertChild(Node* child, int z) {
  // A child has one parent; adding it elsewhere is a caller's mistake that
  // would corrupt both trees, so it is refused. So is adding the node itself
  // or one of its ancestors: the tree would become a cycle, which every walk
  // of the tree (enter, visit, cleanup) would follow without end.
  if (child->parent_ != nullptr || isOrDescendsFrom(child)) return;
  // This is the parent's reference, given back in detachChild or in the destructor.
  child->retain();
  children_.push_back(child);
  child->localZOrder_ = z;
  child->orderOfArrival_ = ++g_orderOfArrival;
  child->parent_ = this;
  // The child's local matrix may still be valid, but its cached world matrix was not made under
  // this parent.
  child->worldDirty_ = true;
  reorderChildDirty_ = true;
  // The child enters only after it is fully linked, so its handlers can reach the parent and the
  // scene. Under a node that is not running it waits for that node's onEnter.
  if (running_) {
    child->onEnter();
    child->onEnterTransitionDidFinish();
  }
  if (cascadeOpacity_) child->updateDisplayedOpacity(displayedOpacity_);
  if (cascadeColor_) child->updateDisplayedColor(displayedColor_);
}

void Node::removeChild(Node* child, bool cleanup) {
  if (child == nullptr) return;
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  detachChild(child, static_cast<size_t>(it - children_.begin()), cleanup);
}

// Handlers and cleanup run while the child is still linked to its parent. The release comes last
// because it may destroy the child.
void Node::detachChild(Node* child, size_t index, bool cleanup) {
  if (running_) {
    child->onExitTransitionDidStart();
    child->onExit();
  }
  if (cleanup) child->cleanup();
  child->parent_ = nullptr;
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
  child->release();
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
  // Detach from the back so that exit handlers see a consistent list.
  while (!children_.empty()) detachChild(children_.back(), children_.size() - 1, cleanup);
}

void Node::removeFromParentAndCleanup(bool cleanup) {
  // When the parent held the last reference, this node is gone once the call returns, so nothing
  // may touch its members afterwards.
  if (parent_ != nullptr) parent_->removeChild(this, cleanup);
}

// A tag that matches no child gives null, which removeChild ignores; the same holds for names.
void Node::removeChildByTag(int tag, bool cleanup) { removeChild(getChildByTag(tag), cleanup); }
void Node::removeChildByName(const std::string& name, bool cleanup) { removeChild(getChildByName(name), cleanup); }

Node* Node::getChildByTag(int tag) const {
  // With duplicate tags the first child in the current list order wins, and sorting can change
  // that order.
  for (Node* child : children_) {
    if (child->tag_ == tag) return child;
  }
  return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
  for (Node* child : children_) {
    if (child->name_ == name) return child;
  }
  return nullptr;
}

void Node::setLocalZOrder(int z) {
  localZOrder_ = z;
  // Even an unchanged z takes a new arrival number, so the call moves the node behind its equals
  // in the list and draws it after them.
  orderOfArrival_ = ++g_orderOfArrival;
  if (parent_ != nullptr) parent_->reorderChildDirty_ = true;
}

void Node::sortAllChildren() {
  if (!reorderChildDirty_) return;
  // std::sort does not keep the order of equal elements, so the arrival number settles ties: of
  // two children with z 0 and arrivals 7 and 5, the one with 5 comes first.
  std::sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
    return a->localZOrder_ != b->localZOrder_ ? a->localZOrder_ < b->localZOrder_
                                              : a->orderOfArrival_ < b->orderOfArrival_;
  });
  reorderChildDirty_ = false;
}

Scene* Node::getScene() const {
  const Node* top = this;
  while (top->parent_ != nullptr) top = top->parent_;
  // The cast gives null when the topmost node is not a Scene, as in a detached subtree.
  return const_cast<Scene*>(dynamic_cast<const Scene*>(top));
}

// -- life cycle ---------------------------------------------------------

void Node::onEnter() {
  // Set before the children are walked, so a child that a handler adds here is entered by
  // insertChild; the copy below does not contain it, so it does not enter twice.
  running_ = true;
  // Children may be added or removed by an enter handler: walk a copy.
  std::vector<Node*> children = children_;
  // The extra reference keeps each copied pointer valid until its turn, even if a handler removes
  // that child.
  for (Node* child : children) child->retain();
  for (Node* child : children) {
    // A child that an earlier handler detached no longer has this parent and is skipped.
    if (child->parent_ == this) child->onEnter();
    child->release();
  }
  // Timers, actions and listeners start only after the children have entered.
  resume();
}

void Node::onEnterTransitionDidFinish() {
  std::vector<Node*> children = children_;
  for (Node* child : children) child->retain();
  for (Node* child : children) {
    if (child->parent_ == this) child->onEnterTransitionDidFinish();
    child->release();
  }
}

void Node::onExitTransitionDidStart() {
  std::vector<Node*> children = children_;
  for (Node* child : children) child->retain();
  for (Node* child : children) {
    if (child->parent_ == this) child->onExitTransitionDidStart();
    child->release();
  }
}

void Node::onExit() {
  // The node is paused and marked as not running before its children exit, so their handlers
  // already find it stopped.
  pause();
  running_ = false;
  std::vector<Node*> children = children_;
  for (Node* child : children) child->retain();
  for (Node* child : children) {
    if (child->parent_ == this) child->onExit();
    child->release();
  }
}

// Works on the node first and then down the whole subtree, leaving children attached and event
// listeners registered.
void Node::cleanup() {
  stopAllActions();
  unscheduleAllCallbacks();
  for (Node* child : children_) child->cleanup();
}

// -- scheduling ---------------------------------------------------------

void Node::scheduleUpdate() {
  // The lambda holds a bare pointer to the node, which is why the destructor must unschedule it.
  // The call goes through the virtual update, so an override runs. On a node that is not running
  // the callback is added paused, and the resume in onEnter starts it.
  engineScheduler().schedule([this](float dt) { update(dt); }, this, 0.0f, scheduler::Scheduler::kRepeatForever,
                             0.0f, !running_, "__update");
}

void Node::unscheduleUpdate() { engineScheduler().unschedule("__update", this); }

void Node::update(float) {}

void Node::schedule(std::function<void(float)> callback, float interval, const std::string& key) {
  engineScheduler().schedule(std::move(callback), this, interval, scheduler::Scheduler::kRepeatForever, 0.0f,
                             !running_, key);
}

void Node::schedule(std::function<void(float)> callback, float interval, unsigned repeat, float delay,
                    const std::string& key) {
  engineScheduler().schedule(std::move(callback), this, interval, repeat, delay, !running_, key);
}

void Node::scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key) {
  engineScheduler().schedule(std::move(callback), this, 0.0f, 0, delay, !running_, key);
}

void Node::unschedule(const std::string& key) { engineScheduler().unschedule(key, this); }
void Node::unscheduleAllCallbacks() { engineScheduler().unscheduleAllForTarget(this); }
bool Node::isScheduled(const std::string& key) const { return engineScheduler().isScheduled(key, this); }

// Reaches this node's own callbacks, actions and listeners but not its children's; on exit each
// child pauses through its own onExit.
void Node::pause() {
  Director* director = Director::getInstance();
  director->getScheduler()->pauseTarget(this);
  director->getActionManager()->pauseTarget(this);
  director->getEventDispatcher()->pauseEventListenersForTarget(this);
}

void Node::resume() {
  Director* director = Director::getInstance();
  director->getScheduler()->resumeTarget(this);
  director->getActionManager()->resumeTarget(this);
  director->getEventDispatcher()->resumeEventListenersForTarget(this);
}

// -- actions ------------------------------------------------------------

Action* Node::runAction(Action* action) {
  if (action == nullptr) return nullptr;
  // An action given to a node that is not running is added paused and waits for resume.
  Director::getInstance()->getActionManager()->addAction(action, this, !running_);
  return action;
}

void Node::stopAction(Action* action) { Director::getInstance()->getActionManager()->removeAction(action); }
void Node::stopAllActions() { Director::getInstance()->getActionManager()->removeAllActionsFromTarget(this); }
void Node::stopActionByTag(int tag) { Director::getInstance()->getActionManager()->removeActionByTag(tag, this); }

Action* Node::getActionByTag(int tag) const {
  return Director::getInstance()->getActionManager()->getActionByTag(tag, this);
}

size_t Node::getNumberOfRunningActions() const {
  return Director::getInstance()->getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// -- drawing ------------------------------------------------------------

void Node::visit(Renderer* renderer, const Mat4& parentTransform, bool parentDirty) {
  // Leaving here skips the children as well, so a hidden node hides its whole subtree.
  if (!visible_) return;
  const bool dirty = parentDirty || worldDirty_ || transformDirty_;
  if (dirty) {
    // The parent's matrix stands on the left, so a point goes through the local transform first.
    // The dirty state is passed on to the children, because a change here moves everything below.
    worldTransform_ = parentTransform * getNodeToParentTransform();
    worldDirty_ = false;
  }
  renderer->countVisit();
  // Must come before the loops, which rely on the negative z orders standing first.
  sortAllChildren();
  size_t i = 0;
  // The index carries over to the second loop: with z orders -2, 0 and 3, the child at -2 is
  // visited, then the node is drawn, then 0 and 3 are visited.
  for (; i < children_.size() && children_[i]->localZOrder_ < 0; ++i) {
    children_[i]->visit(renderer, worldTransform_, dirty);
  }
  draw(renderer, worldTransform_);
  for (; i < children_.size(); ++i) children_[i]->visit(renderer, worldTransform_, dirty);
}

void Node::draw(Renderer*, const Mat4&) {}

void Node::setUserObject(Ref* object) {
  if (object == userObject_) return;
  // The new object is retained before the old one is released, since the old one might hold the
  // only other reference to it.
  if (object != nullptr) object->retain();
  if (userObject_ != nullptr) userObject_->release();
  userObject_ = object;
}

void Node::setGLProgramState(GLProgramState* state) {
  if (state == glProgramState_) return;
  if (state != nullptr) state->retain();
  if (glProgramState_ != nullptr) glProgramState_->release();
  glProgramState_ = state;
}

void Node::setGLProgram(GLProgram* program) {
  // Goes through the virtual setter, so a subclass that overrides setGLProgramState sees this
  // change too.
  setGLProgramState(program != nullptr ? GLProgramState::getOrCreateWithGLProgram(program) : nullptr);
}

GLProgram* Node::getGLProgram() const {
  return glProgramState_ != nullptr ? glProgramState_->getGLProgram() : nullptr;
}

// -- position helpers and recursive setters ---------------------------------

Vec2 Node::getWorldPosition() const {
  // Uses the anchor even when it is ignored for position: a 100 by 50 node with anchor (0.5, 0.5)
  // reports where its local point (50, 25) lies.
  return convertToWorldSpace(Vec2(anchorPoint_.x * contentSize_.width, anchorPoint_.y * contentSize_.height));
}

Vec2 Node::toLocalPosition(const Vec2& worldPoint) const { return convertToNodeSpace(worldPoint); }

Vec2 Node::toWorldPosition(const Vec2& nodePoint) const { return convertToWorldSpace(nodePoint); }

void Node::setTagDeep(int tag) {
  setTag(tag);
  for (Node* child : children_) child->setTagDeep(tag);
}

void Node::setCascadeOpacityEnabledDeep(bool enabled) {
  setCascadeOpacityEnabled(enabled);
  for (Node* child : children_) child->setCascadeOpacityEnabledDeep(enabled);
}

// Each node gets the colour as its own, so where cascading is on the factors multiply: a channel
// of 128 shows as 128 on a parentless node and as 64 on its child.
void Node::setColorDeep(const Color3B& color) {
  setColor(color);
  for (Node* child : children_) child->setColorDeep(color);
}

void Node::setCascadeColorEnabledDeep(bool enabled) {
  // The node comes first, so each child has already taken its displayed colour when it begins to
  // pass its own on.
  setCascadeColorEnabled(enabled);
  for (Node* child : children_) child->setCascadeColorEnabledDeep(enabled);
}

}  // namespace vx
