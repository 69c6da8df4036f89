/*
 * Ties the engine's action life cycle to a skeleton: one action forwards start and stop to the
 * display's Animation, the other moves its target to a bone. Both create() functions fill in the
 * members only after initWithDuration() succeeds. clone() goes through create() again, so a copy
 * looks its bone up afresh.
 */
#include "app/custom/dragonbones/db_actions.h"

#include "app/custom/dragonbones/vx_armature_display.h"
#include "platform/dragonbones/animation.h"
#include "platform/dragonbones/armature.h"
#include "platform/dragonbones/bone.h"
#include "platform/engine/ref.h"

namespace dragonBones {

DBAnimate* DBAnimate::create(float duration, const std::string& animationName) {
  auto* action = new DBAnimate();
  if (!action->initWithDuration(duration)) {
    action->release();
    return nullptr;
  }
  action->animationName_ = animationName;
  return vx::autoreleased(action);
}

void DBAnimate::startWithTarget(vx::Node* target) {
  vx::ActionInterval::startWithTarget(target);
  auto* display = dynamic_cast<VxArmatureDisplay*>(target);
  if (display != nullptr && display->getAnimation() != nullptr) display->getAnimation()->play(animationName_, -1);
}

void DBAnimate::stop() {
  auto* display = dynamic_cast<VxArmatureDisplay*>(getTarget());
  if (display != nullptr && display->getAnimation() != nullptr) display->getAnimation()->stop(animationName_);
  vx::ActionInterval::stop();
}

DBAnimate* DBAnimate::clone() const { return create(getDuration(), animationName_); }

DBFollowBone* DBFollowBone::create(float duration, VxArmatureDisplay* display, const std::string& boneName) {
  auto* action = new DBFollowBone();
  if (!action->initWithDuration(duration)) {
    action->release();
    return nullptr;
  }
  action->display_ = display;
  // Balanced by the release in the destructor. An action dropped above still has a null display_,
  // so nothing is released for it.
  if (display != nullptr) display->retain();
  action->boneName_ = boneName;
  return vx::autoreleased(action);
}

DBFollowBone::~DBFollowBone() {
  if (display_ != nullptr) display_->release();
}

void DBFollowBone::startWithTarget(vx::Node* target) {
  vx::ActionInterval::startWithTarget(target);
  follow();
}

void DBFollowBone::follow() {
  if (display_ == nullptr || boneName_.empty()) return;
  if (bone_ == nullptr) {
    Armature* armature = display_->getArmature();
    bone_ = armature == nullptr ? nullptr : armature->getBone(boneName_);
    if (bone_ == nullptr) {
      // With the name empty, later steps return at the first test instead of searching again. A
      // clone made from now on gets the empty name too.
      boneName_.clear();
      return;
    }
  }
  vx::Node* target = getTarget();
  if (target == nullptr || target->getParent() == nullptr) return;
  // The bone's y axis runs opposite to the node's: a bone at (10, 20) is the display's local point
  // (10, -20).
  const vx::Vec2 world = display_->convertToWorldSpace(vx::Vec2(bone_->global.x, -bone_->global.y));
  target->setPosition(target->getParent()->convertToNodeSpace(world));
}

DBFollowBone* DBFollowBone::clone() const { return create(getDuration(), display_, boneName_); }

}  // namespace dragonBones
