// Public: the two interval actions of the skeletal animations.
//
//   DBAnimate     on an armature display: plays the named animation (its own
//                 play count) when it starts and stops it when it stops;
//                 nothing happens on any other target.
//   DBFollowBone  keeps its target on a bone of an armature display: at the
//                 start and on every step the target moves to the bone's
//                 position, converted through world space into its parent's
//                 space. An unknown bone makes the action do nothing (the
//                 name is forgotten); a target without a parent stays put.
//
// Both are engine actions (autoreleased by create, null when creation fails).
// Main thread only.
#pragma once

#include <string>

#include "platform/engine/action.h"

namespace dragonBones {

class Bone;
class VxArmatureDisplay;

class DBAnimate : public vx::ActionInterval {
 public:
  static DBAnimate* create(float duration, const std::string& animationName);

  void startWithTarget(vx::Node* target) override;
  void stop() override;
  void update(float) override {}
  DBAnimate* clone() const override;
  const std::string& getAnimationName() const { return animationName_; }

 protected:
  DBAnimate() = default;

 private:
  std::string animationName_;
};

class DBFollowBone : public vx::ActionInterval {
 public:
  // display may be null (the action then does nothing); it is retained.
  static DBFollowBone* create(float duration, VxArmatureDisplay* display, const std::string& boneName);

  void startWithTarget(vx::Node* target) override;
  void update(float) override { follow(); }
  DBFollowBone* clone() const override;
  const std::string& getBoneName() const { return boneName_; }

 protected:
  DBFollowBone() = default;
  ~DBFollowBone() override;

 private:
  void follow();

  VxArmatureDisplay* display_ = nullptr;  // retained
  std::string boneName_;
  Bone* bone_ = nullptr;  // the display's armature's, looked up once
};

}  // namespace dragonBones
