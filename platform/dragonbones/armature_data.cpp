/*
 * Holds the static description that armatures are built from and clears it for reuse. Ownership
 * forms a tree: a DragonBonesData returns its armatures, an armature its bones, slots, skins and
 * animations, a skin its display sets. The add methods file each item under the name it has at
 * that moment, so names must be set first; on false the item was not taken. Sorted lists of bones
 * and slots are kept beside the maps and put in order when first asked for after an addition.
 */
#include "platform/dragonbones/armature_data.h"

#include <algorithm>

#include "platform/dragonbones/animation_data.h"

namespace dragonBones {
namespace {
ColorTransform g_defaultSlotColor;

template <class Map>
void returnAll(Map& map) {
  // Entries must not be null; the add methods of this file refuse null for that reason.
  for (auto& entry : map) entry.second->returnToPool();
  map.clear();
}
}  // namespace

ColorTransform* SlotData::DEFAULT_COLOR = &g_defaultSlotColor;

void CustomData::_onClear() {
  ints.clear();
  floats.clear();
  strings.clear();
}

void ActionData::_onClear() {
  type = ActionType::Play;
  bone = nullptr;
  slot = nullptr;
  strings.clear();
  ints.clear();
  floats.clear();
}

void EventData::_onClear() {
  if (data != nullptr) data->returnToPool();
  type = EventType::Frame;
  name.clear();
  bone = nullptr;
  slot = nullptr;
  data = nullptr;
}

void BoneData::_onClear() {
  inheritTranslation = true;
  inheritRotation = true;
  inheritScale = true;
  length = 0.0f;
  name.clear();
  parent = nullptr;
  transform.identity();
}

void SlotData::_onClear() {
  for (ActionData* action : actions) action->returnToPool();
  actions.clear();
  // The default colour is one static object shared by all slots without their own, so it must
  // never be deleted.
  if (color != nullptr && color != DEFAULT_COLOR) delete color;
  displayIndex = 0;
  zOrder = 0;
  blendMode = BlendMode::Normal;
  name.clear();
  parent = nullptr;
  color = DEFAULT_COLOR;
}

void MeshData::_onClear() {
  skinned = false;
  uvs.clear();
  vertices.clear();
  vertexIndices.clear();
}

void DisplayData::_onClear() {
  // The display owns its mesh, while texture and armature below are just forgotten.
  if (mesh != nullptr) mesh->returnToPool();
  isRelativePivot = true;
  type = DisplayType::Image;
  name.clear();
  texture = nullptr;
  armature = nullptr;
  mesh = nullptr;
  pivot.clear();
  transform.identity();
}

void SlotDisplayDataSet::_onClear() {
  for (DisplayData* display : displays) display->returnToPool();
  displays.clear();
  slot = nullptr;
}

void SkinData::_onClear() {
  returnAll(slots);
  name.clear();
}

bool SkinData::addSlot(SlotDisplayDataSet* value) {
  if (value == nullptr || value->slot == nullptr) return false;
  return slots.emplace(value->slot->name, value).second;
}

SlotDisplayDataSet* SkinData::getSlot(const std::string& slotName) const {
  auto found = slots.find(slotName);
  return found == slots.end() ? nullptr : found->second;
}

void ArmatureData::_onClear() {
  returnAll(bones);
  returnAll(slots);
  returnAll(skins);
  returnAll(animations);
  for (ActionData* action : actions) action->returnToPool();
  actions.clear();
  frameRate = 0;
  cacheFrameRate = 0;
  scale = 1.0f;
  name.clear();
  aabb.clear();
  parent = nullptr;
  // From here on the members only point at objects returned above. They have to be dropped too, or
  // a reused ArmatureData would offer bones, skins or animations that are back in their pools.
  sortedBones_.clear();
  bonesSorted_ = false;
  sortedSlots_.clear();
  slotsSorted_ = false;
  orphans_.clear();
  defaultSkin_ = nullptr;
  defaultAnimation_ = nullptr;
}

bool ArmatureData::addBone(BoneData* value, const std::string& parentName) {
  if (value == nullptr || !bones.emplace(value->name, value).second) return false;
  value->parent = nullptr;
  if (!parentName.empty()) {
    // The bone is already in the map, so one that names itself as parent finds itself. The second
    // test sends it to the orphans, and its parent stays null.
    auto found = bones.find(parentName);
    if (found != bones.end() && found->second != value) {
      value->parent = found->second;
    } else {
      // Remembered by name until the parent comes. If "arm" is added under "body" first, the pair
      // (arm, "body") waits here, and adding "body" sets arm's parent and removes the pair.
      orphans_.emplace_back(value, parentName);
    }
  }
  // A parent that arrives after its children adopts them now.
  if (!orphans_.empty()) {
    for (auto it = orphans_.begin(); it != orphans_.end();) {
      if (it->second == value->name && it->first != value) {
        it->first->parent = value;
        it = orphans_.erase(it);
      } else {
        ++it;
      }
    }
  }
  sortedBones_.push_back(value);
  // Needed for adoptions as well as for the new bone, since a new parent changes the depth of all
  // bones below it.
  bonesSorted_ = false;
  return true;
}

const std::vector<BoneData*>& ArmatureData::getSortedBones() const {
  if (!bonesSorted_) {
    // By depth, stable: parents come first and siblings keep their order.
    // A parent chain longer than the bone count is a cycle and stops there.
    std::map<const BoneData*, size_t> depth;
    for (const BoneData* bone : sortedBones_) {
      size_t d = 0;
      // Counts the steps up to the root. Bones added as arm, root, body with depths 2, 0, 1 come
      // out as root, body, arm. Two bones that are each other's parent both stop at 3.
      for (const BoneData* p = bone->parent; p != nullptr && d <= sortedBones_.size(); p = p->parent) ++d;
      depth[bone] = d;
    }
    std::stable_sort(sortedBones_.begin(), sortedBones_.end(),
                     [&](const BoneData* a, const BoneData* b) { return depth[a] < depth[b]; });
    bonesSorted_ = true;
  }
  return sortedBones_;
}

bool ArmatureData::addSlot(SlotData* value) {
  if (value == nullptr || !slots.emplace(value->name, value).second) return false;
  sortedSlots_.push_back(value);
  slotsSorted_ = false;
  return true;
}

const std::vector<SlotData*>& ArmatureData::getSortedSlots() const {
  if (!slotsSorted_) {
    // Slots of equal zOrder stay in the order they were added: A 2, B 0, C 2 gives B, A, C. A
    // zOrder changed after this sort has no effect on the list until another slot is added.
    std::stable_sort(sortedSlots_.begin(), sortedSlots_.end(),
                     [](const SlotData* a, const SlotData* b) { return a->zOrder < b->zOrder; });
    slotsSorted_ = true;
  }
  return sortedSlots_;
}

bool ArmatureData::addSkin(SkinData* value) {
  if (value == nullptr || !skins.emplace(value->name, value).second) return false;
  // The first skin added becomes the default, which getSkin returns for an empty name.
  if (defaultSkin_ == nullptr) defaultSkin_ = value;
  return true;
}

bool ArmatureData::addAnimation(AnimationData* value) {
  if (value == nullptr || !animations.emplace(value->name, value).second) return false;
  // The first animation added stays the default, whatever is added later.
  if (defaultAnimation_ == nullptr) defaultAnimation_ = value;
  return true;
}

BoneData* ArmatureData::getBone(const std::string& boneName) const {
  auto found = bones.find(boneName);
  return found == bones.end() ? nullptr : found->second;
}

SlotData* ArmatureData::getSlot(const std::string& slotName) const {
  auto found = slots.find(slotName);
  return found == slots.end() ? nullptr : found->second;
}

SkinData* ArmatureData::getSkin(const std::string& skinName) const {
  if (skinName.empty()) return defaultSkin_;
  auto found = skins.find(skinName);
  return found == skins.end() ? nullptr : found->second;
}

AnimationData* ArmatureData::getAnimation(const std::string& animationName) const {
  // Unlike getSkin, an empty name does not lead to the default here.
  auto found = animations.find(animationName);
  return found == animations.end() ? nullptr : found->second;
}

void DragonBonesData::_onClear() {
  // A living Armature reaches useCount through its armature data when it is cleared, so armatures
  // built from this set have to be cleared before the set is.
  returnAll(armatures);
  armatureNames_.clear();
  autoSearch = false;
  frameRate = 0;
  name.clear();
  useCount = 0;
}

bool DragonBonesData::addArmature(ArmatureData* value) {
  if (value == nullptr || !armatures.emplace(value->name, value).second) return false;
  // Set only once the name was accepted, so a refused armature keeps its former parent.
  // Armature::_init finds the use count through this pointer.
  value->parent = this;
  // Keeps the order of adding, which the map, sorted by name, loses.
  armatureNames_.push_back(value->name);
  return true;
}

ArmatureData* DragonBonesData::getArmature(const std::string& armatureName) const {
  auto found = armatures.find(armatureName);
  return found == armatures.end() ? nullptr : found->second;
}

}  // namespace dragonBones
