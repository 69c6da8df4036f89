// Public: TransformObject and Bone - the runtime's transform tree. A bone's
// local pose is its setup pose (origin) with the animation's pose on top
// (animationPose, sampled each frame) and a user offset; its global
// transform follows the parent as its inherit flags say.
#pragma once

#include <string>
#include <vector>

#include "platform/dragonbones/armature_data.h"
#include "platform/dragonbones/base_object.h"
#include "platform/dragonbones/geom.h"

namespace dragonBones {

class Armature;
class Bone;
class Slot;

class TransformObject : public BaseObject {
 public:
  void* userData = nullptr;
  std::string name;
  Matrix globalTransformMatrix;
  Transform global;
  Transform origin;
  Transform offset;

  Armature* getArmature() const { return _armature; }
  Bone* getParent() const { return _parent; }

 protected:
  void _onClear() override;

  Armature* _armature = nullptr;  // borrowed
  Bone* _parent = nullptr;        // borrowed
};

class Bone final : public TransformObject {
  DRAGONBONES_BIND_CLASS_TYPE(Bone)
 public:
  Bone() { _onClear(); }

  bool inheritTranslation = true;
  bool inheritRotation = true;
  bool inheritScale = true;
  float length = 0.0f;
  BoneData* boneData = nullptr;  // borrowed
  // The animation's pose, relative to the setup pose.
  Transform animationPose;

  void _init(Armature* armature, BoneData* data, Bone* parent);
  void _updateGlobalTransform();
  void invalidUpdate() { transformDirty_ = true; }
  bool isTransformDirty() const { return transformDirty_; }

  // Whether value is this bone's descendant (a bone, or a slot's bone).
  bool contains(const TransformObject* value) const;
  const std::vector<Slot*>& getSlots() const { return slots_; }
  const std::vector<Bone*>& getBones() const { return bones_; }
  bool getVisible() const { return visible_; }
  void setVisible(bool value);
  // Inverse kinematics is not played by this build: no constraint.
  Bone* getIK() const { return nullptr; }
  unsigned getIKChain() const { return 0; }
  int getIKChainIndex() const { return 0; }

  void _addSlot(Slot* slot) { slots_.push_back(slot); }

 protected:
  void _onClear() override;

 private:
  std::vector<Bone*> bones_;  // children, borrowed
  std::vector<Slot*> slots_;  // borrowed
  bool visible_ = true;
  bool transformDirty_ = true;
};

}  // namespace dragonBones
