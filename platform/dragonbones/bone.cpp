/*
 * Builds the bone tree and turns local poses into global transforms. _init links a bone to its
 * parent and copies the setup pose; _updateGlobalTransform reads the parent's finished global and
 * matrix, so parents must be updated before their children. Links between bones and slots are
 * plain pointers, dropped on clearing without deleting anything.
 */
#include "platform/dragonbones/bone.h"

#include "platform/dragonbones/slot.h"

namespace dragonBones {

void TransformObject::_onClear() {
  userData = nullptr;
  name.clear();
  globalTransformMatrix.identity();
  global.identity();
  origin.identity();
  offset.identity();
  _armature = nullptr;
  _parent = nullptr;
}

void Bone::_onClear() {
  TransformObject::_onClear();
  inheritTranslation = inheritRotation = inheritScale = true;
  length = 0.0f;
  boneData = nullptr;
  animationPose.identity();
  bones_.clear();
  slots_.clear();
  visible_ = true;
  transformDirty_ = true;
}

void Bone::_init(Armature* armature, BoneData* data, Bone* parent) {
  _armature = armature;
  _parent = parent;
  boneData = data;
  name = data->name;
  inheritTranslation = data->inheritTranslation;
  inheritRotation = data->inheritRotation;
  inheritScale = data->inheritScale;
  length = data->length;
  origin = data->transform;
  if (parent != nullptr) parent->bones_.push_back(this);
}

void Bone::_updateGlobalTransform() {
  Transform local = origin;
  // Positions and skews add up, scales multiply: x of 10, 5 and 2 gives 17, scales 2, 0.5 and 1
  // give 1.
  local.add(animationPose).add(offset);
  if (_parent == nullptr) {
    global = local;
    global.toMatrix(globalTransformMatrix);
  } else if (inheritTranslation && inheritRotation && inheritScale) {
    local.toMatrix(globalTransformMatrix);
    globalTransformMatrix.concat(_parent->globalTransformMatrix);
    // Read back from the matrix so that global matches it; a half turn may come back as negative
    // scales instead of an angle.
    global.fromMatrix(globalTransformMatrix);
  } else {
    const Transform& pg = _parent->global;
    Transform g = local;
    if (inheritTranslation) {
      const Point p = _parent->globalTransformMatrix.transformPoint(local.x, local.y);
      g.x = p.x;
      g.y = p.y;
    } else {
      // The parent's position still counts, but its rotation and scale no longer move the bone.
      // With the parent at x 100 turned a quarter, local x 10 gives 110 here, while transformPoint
      // would move it along y.
      g.x = pg.x + local.x;
      g.y = pg.y + local.y;
    }
    if (inheritRotation) {
      g.skewX += pg.skewX;
      g.skewY += pg.skewY;
    }
    if (inheritScale) {
      g.scaleX *= pg.scaleX;
      g.scaleY *= pg.scaleY;
    }
    global = g;
    global.toMatrix(globalTransformMatrix);
  }
  transformDirty_ = false;
}

bool Bone::contains(const TransformObject* value) const {
  if (value == nullptr || value == this) return false;
  const Bone* ancestor = dynamic_cast<const Bone*>(value);
  // A slot is not a Bone, so the walk starts at the bone it hangs on; a slot directly on this bone
  // therefore counts as contained.
  if (ancestor == nullptr) ancestor = value->getParent();
  for (; ancestor != nullptr; ancestor = ancestor->getParent()) {
    if (ancestor == this) return true;
  }
  return false;
}

void Bone::setVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  for (Slot* slot : slots_) slot->_updateVisible();
}

}  // namespace dragonBones
