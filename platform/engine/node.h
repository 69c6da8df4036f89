// Public: the node tree - the engine's display objects.
//
// Transform. A node's local transform maps its own space into its parent's:
//   translate(position) * rotate(rotation, clockwise) * skew(skewX, skewY)
//     * scale(scaleX, scaleY) * translate(-anchorPoint * contentSize)
// (the last factor is left out while the anchor is ignored for position, as
// scenes and layers do). The world transform is the chain of local
// transforms from the root. Both are cached and recomputed after a change.
//
// Children. Drawn and visited in (local z order, order of arrival): children
// with a negative z first, then the node itself, then the rest. The order of
// arrival comes from one process-wide counter, taken when a child is added
// or its z order set, so equal z orders keep the order they were given in.
//
// Life cycle. A node is "running" while it is in the running scene:
// onEnter() runs when it joins (parent first, then children), onExit() when
// it leaves (children first). While not running, its scheduled callbacks,
// actions and scene-graph event listeners are paused. cleanup() stops its
// actions and callbacks for good (recursively); removing a child with
// cleanup (the default) runs it.
//
// Ownership: a parent retains its children; create() returns an
// autoreleased node. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/math_types.h"
#include "platform/engine/ref.h"

namespace vx {

class Action;
class GLProgram;
class GLProgramState;
class Renderer;
class Scene;

class Node : public Ref {
 public:
  static constexpr int INVALID_TAG = -1;

  static Node* create();

  // -- transform --------------------------------------------------------
  virtual void setPosition(const Vec2& position);
  void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
  const Vec2& getPosition() const { return position_; }
  // The position with the node's z (actions that move in 3D read it).
  virtual void setPosition3D(const Vec3& position);
  Vec3 getPosition3D() const { return {position_.x, position_.y, positionZ_}; }
  void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
  void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
  float getPositionX() const { return position_.x; }
  float getPositionY() const { return position_.y; }
  // The world position of the anchor point: the local point (anchor x *
  // width, anchor y * height) in world space.
  virtual Vec2 getWorldPosition() const;
  // A world point in the node's space, and back.
  virtual Vec2 toLocalPosition(const Vec2& worldPoint) const;
  virtual Vec2 toWorldPosition(const Vec2& nodePoint) const;

  virtual void setAnchorPoint(const Vec2& anchor);
  const Vec2& getAnchorPoint() const { return anchorPoint_; }
  const Vec2& getAnchorPointInPoints() const { return anchorPointInPoints_; }
  virtual void setIgnoreAnchorPointForPosition(bool ignore);
  bool isIgnoreAnchorPointForPosition() const { return ignoreAnchorPointForPosition_; }
  virtual void setContentSize(const Size& size);
  const Size& getContentSize() const { return contentSize_; }

  virtual void setRotation(float degrees);
  float getRotation() const { return rotation_; }
  virtual void setScale(float scale);
  void setScale(float sx, float sy);
  // The x scale (the one scale of a uniformly scaled node).
  float getScale() const { return scaleX_; }
  virtual void setScaleX(float sx);
  virtual void setScaleY(float sy);
  float getScaleX() const { return scaleX_; }
  float getScaleY() const { return scaleY_; }
  virtual void setSkewX(float degrees);
  virtual void setSkewY(float degrees);
  float getSkewX() const { return skewX_; }
  float getSkewY() const { return skewY_; }

  const Mat4& getNodeToParentTransform() const;
  Mat4 getNodeToWorldTransform() const;
  Mat4 getWorldToNodeTransform() const { return getNodeToWorldTransform().getInversed(); }
  Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
  Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
  // The same, with the anchor point as the origin of the node's space.
  Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
  Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
  // The content rectangle in the parent's space (axis-aligned bounds).
  Rect getBoundingBox() const;

  // -- appearance -------------------------------------------------------
  virtual void setVisible(bool visible) { visible_ = visible; }
  bool isVisible() const { return visible_; }
  // Opacity and colour cascade to children while cascading is enabled; the
  // displayed values are the node's own scaled by the parent's displayed ones.
  virtual void setOpacity(uint8_t opacity);
  uint8_t getOpacity() const { return realOpacity_; }
  uint8_t getDisplayedOpacity() const { return displayedOpacity_; }
  virtual void setColor(const Color3B& color);
  virtual void setColorDeep(const Color3B& color);
  const Color3B& getColor() const { return realColor_; }
  const Color3B& getDisplayedColor() const { return displayedColor_; }
  virtual void setCascadeOpacityEnabled(bool enabled);
  // The *Deep setters set the node, then each child in child order, depth
  // first, each through its own (virtual) setter.
  virtual void setCascadeOpacityEnabledDeep(bool enabled);
  bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
  virtual void setCascadeColorEnabled(bool enabled);
  virtual void setCascadeColorEnabledDeep(bool enabled);
  bool isCascadeColorEnabled() const { return cascadeColor_; }
  virtual void updateDisplayedOpacity(uint8_t parentOpacity);
  virtual void updateDisplayedColor(const Color3B& parentColor);

  // -- tree -------------------------------------------------------------
  virtual void addChild(Node* child);
  virtual void addChild(Node* child, int localZOrder);
  virtual void addChild(Node* child, int localZOrder, int tag);
  virtual void addChild(Node* child, int localZOrder, const std::string& name);
  virtual void removeChild(Node* child, bool cleanup = true);
  virtual void removeAllChildren() { removeAllChildrenWithCleanup(true); }
  virtual void removeAllChildrenWithCleanup(bool cleanup);
  void removeFromParent() { removeFromParentAndCleanup(true); }
  virtual void removeFromParentAndCleanup(bool cleanup);
  void removeChildByTag(int tag, bool cleanup = true);
  void removeChildByName(const std::string& name, bool cleanup = true);
  Node* getChildByTag(int tag) const;
  Node* getChildByName(const std::string& name) const;
  // In the order they were added; sortAllChildren() puts them in draw order.
  const std::vector<Node*>& getChildren() const { return children_; }
  size_t getChildrenCount() const { return children_.size(); }
  Node* getParent() const { return parent_; }
  // Whether this node is `node` or lies below it: adding `node` here would
  // make the tree a cycle.
  bool isOrDescendsFrom(const Node* node) const {
    for (const Node* n = this; n != nullptr; n = n->parent_) {
      if (n == node) return true;
    }
    return false;
  }
  virtual void setLocalZOrder(int z);
  int getLocalZOrder() const { return localZOrder_; }
  uint64_t getOrderOfArrival() const { return orderOfArrival_; }
  virtual void sortAllChildren();
  // The scene this node is in, or null.
  Scene* getScene() const;

  virtual void setTag(int tag) { tag_ = tag; }
  virtual void setTagDeep(int tag);
  int getTag() const { return tag_; }
  virtual void setName(const std::string& name) { name_ = name; }
  const std::string& getName() const { return name_; }
  // Any object the node keeps for its users (retained; the scene-file
  // loader keeps its extension data here).
  void setUserObject(Ref* object);
  Ref* getUserObject() const { return userObject_; }

  // -- life cycle -------------------------------------------------------
  virtual void onEnter();
  virtual void onEnterTransitionDidFinish();
  virtual void onExitTransitionDidStart();
  virtual void onExit();
  virtual void cleanup();
  bool isRunning() const { return running_; }

  // -- scheduling (on the engine's scheduler, this node as target) ------
  // update(dt) every frame.
  void scheduleUpdate();
  void unscheduleUpdate();
  virtual void update(float dt);
  void schedule(std::function<void(float)> callback, float interval, const std::string& key);
  void schedule(std::function<void(float)> callback, float interval, unsigned repeat, float delay,
                const std::string& key);
  void scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key);
  void unschedule(const std::string& key);
  void unscheduleAllCallbacks();
  bool isScheduled(const std::string& key) const;
  // Pauses and resumes callbacks, actions and scene-graph event listeners.
  virtual void pause();
  virtual void resume();

  // -- actions (through the director's action manager) ------------------
  Action* runAction(Action* action);
  void stopAction(Action* action);
  void stopAllActions();
  void stopActionByTag(int tag);
  Action* getActionByTag(int tag) const;
  size_t getNumberOfRunningActions() const;

  // -- drawing ----------------------------------------------------------
  // The order of the node's render commands among all of the frame's
  // (the tree order decides among equals).
  virtual void setGlobalZOrder(float z) { globalZOrder_ = z; }
  float getGlobalZOrder() const { return globalZOrder_; }
  // The program state the node draws with (retained; null: none).
  virtual void setGLProgramState(GLProgramState* state);
  GLProgramState* getGLProgramState() const { return glProgramState_; }
  // A state of the program's shared one (null: none).
  void setGLProgram(GLProgram* program);
  GLProgram* getGLProgram() const;
  // Visits children in draw order, drawing each visible node after its
  // negative-z children. parentTransform is the parent's world transform.
  virtual void visit(Renderer* renderer, const Mat4& parentTransform, bool parentDirty);
  // What the node itself puts into the frame; the base node draws nothing.
  virtual void draw(Renderer* renderer, const Mat4& transform);

 protected:
  Node();
  ~Node() override;
  virtual bool init() { return true; }

 private:
  void insertChild(Node* child, int z);
  void detachChild(Node* child, size_t index, bool cleanup);
  void markTransformDirty();

  Vec2 position_;
  float positionZ_ = 0.0f;
  Vec2 anchorPoint_;
  Vec2 anchorPointInPoints_;
  Size contentSize_;
  float rotation_ = 0.0f;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  float skewX_ = 0.0f;
  float skewY_ = 0.0f;
  bool ignoreAnchorPointForPosition_ = false;
  mutable bool transformDirty_ = true;
  bool worldDirty_ = true;  // the cached world transform needs the new local one
  mutable Mat4 transform_;
  Mat4 worldTransform_;

  bool visible_ = true;
  uint8_t realOpacity_ = 255;
  uint8_t displayedOpacity_ = 255;
  Color3B realColor_;
  Color3B displayedColor_;
  bool cascadeOpacity_ = false;
  bool cascadeColor_ = false;

  Node* parent_ = nullptr;
  std::vector<Node*> children_;
  bool reorderChildDirty_ = false;
  int localZOrder_ = 0;
  uint64_t orderOfArrival_ = 0;
  int tag_ = INVALID_TAG;
  std::string name_;
  bool running_ = false;
  float globalZOrder_ = 0.0f;
  GLProgramState* glProgramState_ = nullptr;
  Ref* userObject_ = nullptr;
};

}  // namespace vx
