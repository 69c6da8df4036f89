/*
 * Runs one armature: it counts the data it uses, steps its animation, bones, slots and child
 * armatures, and delivers the events of the step. _init has to come before the first advanceTime,
 * which does nothing without armature data. Events gather in events_ during a step and leave at
 * its end. A dispose call during the step only sets a flag, and the armature goes back to its pool
 * as the last act of advanceTime.
 */
#include "platform/dragonbones/armature.h"

#include <algorithm>

#include "platform/dragonbones/animation.h"
#include "platform/dragonbones/bone.h"
#include "platform/dragonbones/slot.h"

namespace dragonBones {

void Armature::_onClear() {
  for (EventObject* event : events_) event->returnToPool();
  events_.clear();
  // Slots first: they hold the displays drawn on the bones.
  for (Slot* slot : slots_) slot->returnToPool();
  slots_.clear();
  for (Bone* bone : bones_) bone->returnToPool();
  bones_.clear();
  if (animation_ != nullptr) animation_->returnToPool();
  animation_ = nullptr;
  // Undoes the count taken in _init, so it must run before armatureData_ is set to null below.
  if (armatureData_ != nullptr && armatureData_->parent != nullptr) --armatureData_->parent->useCount;
  for (DragonBonesData* data : borrowedData_) --data->useCount;
  borrowedData_.clear();
  IArmatureDisplay* display = display_;
  // Forgotten before the call, so that code reached from the display's own clearing finds no
  // display here.
  display_ = nullptr;
  if (display != nullptr) display->_onClear();
  userData = nullptr;
  armatureData_ = nullptr;
  skinData_ = nullptr;
  parent_ = nullptr;
  name_.clear();
  cacheFrameRate_ = 0;
  slotsDirty_ = false;
  lockDispose_ = false;
  delayDispose_ = false;
}

void Armature::_init(ArmatureData* armatureData, SkinData* skinData, IArmatureDisplay* display) {
  armatureData_ = armatureData;
  skinData_ = skinData;
  display_ = display;
  name_ = armatureData->name;
  if (armatureData->parent != nullptr) ++armatureData->parent->useCount;
  animation_ = BaseObject::borrowObject<Animation>();
  animation_->_init(this);
}

void Armature::_borrowData(DragonBonesData* data) {
  // _init has already counted the armature's own data set. Together with the search below this
  // keeps one count per set, which is what _onClear takes back.
  if (data == nullptr || (armatureData_ != nullptr && data == armatureData_->parent)) return;
  if (std::find(borrowedData_.begin(), borrowedData_.end(), data) != borrowedData_.end()) return;
  borrowedData_.push_back(data);
  ++data->useCount;
}

void Armature::_addSlot(Slot* value) {
  slots_.push_back(value);
  // The sort waits for the next advanceTime; until then getSlots shows the new slot last.
  slotsDirty_ = true;
}

void Armature::sortSlots() {
  // Stable, so slots of equal draw order keep their places instead of swapping from one sort to
  // the next.
  std::stable_sort(slots_.begin(), slots_.end(), [](const Slot* a, const Slot* b) { return a->getZOrder() < b->getZOrder(); });
  slotsDirty_ = false;
}

void Armature::_bufferEvent(EventObject* value) { events_.push_back(value); }

bool Armature::containPoint(float x, float y) const {
  for (const Slot* slot : slots_) {
    if (slot->getDisplayIndex() >= 0 && slot->containPoint(x, y)) return true;
  }
  return false;
}

Rectangle Armature::getBoundingBox() const {
  Rectangle box;
  bool any = false;
  for (const Slot* slot : slots_) {
    if (slot->getDisplayIndex() < 0) continue;
    const Rectangle r = slot->getBoundingBox();
    if (r.width <= 0.0f || r.height <= 0.0f) continue;
    if (!any) {
      box = r;
      any = true;
      continue;
    }
    // Both far edges are taken before x and y move. Boxes from 0 to 10 and from 5 to 15 give right
    // 15 and x 0, so width 15.
    const float right = std::max(box.x + box.width, r.x + r.width);
    const float top = std::max(box.y + box.height, r.y + r.height);
    box.x = std::min(box.x, r.x);
    box.y = std::min(box.y, r.y);
    box.width = right - box.x;
    box.height = top - box.y;
  }
  return box;
}

void Armature::advanceTime(float passedTime) {
  if (armatureData_ == nullptr) return;
  // From here dispose only marks the armature; clearing it now would empty the lists being walked
  // below.
  lockDispose_ = true;
  animation_->_advanceTime(passedTime);
  for (Bone* bone : bones_) bone->_updateGlobalTransform();
  for (Slot* slot : slots_) {
    const int zOrder = slot->getZOrder();
    slot->_update();
    if (slot->getZOrder() != zOrder) slotsDirty_ = true;
    // The child runs its whole step here, so its events are delivered before those of this
    // armature.
    if (Armature* child = slot->getChildArmature()) child->advanceTime(passedTime);
  }
  if (slotsDirty_) sortSlots();
  if (!events_.empty()) {
    // Events raised while these are delivered wait for the next update.
    std::vector<EventObject*> events;
    events.swap(events_);
    for (EventObject* event : events) {
      // Once a listener has disposed the armature, the remaining events are no longer delivered
      // but still go back to their pool.
      if (display_ != nullptr && !delayDispose_) display_->_dispatchEvent(event);
      event->returnToPool();
    }
  }
  lockDispose_ = false;
  // Must stay last, since the members are cleared by this call.
  if (delayDispose_) returnToPool();
}

void Armature::dispose() {
  // No data means not yet initialised or already cleared, and such an armature must not be
  // returned again.
  if (armatureData_ == nullptr) return;
  if (lockDispose_) {
    delayDispose_ = true;
    return;
  }
  returnToPool();
}

void Armature::invalidUpdate(const std::string& boneName, bool updateSlotDisplay) {
  for (Bone* bone : bones_) {
    if (boneName.empty() || bone->name == boneName) bone->invalidUpdate();
  }
  if (updateSlotDisplay) {
    for (Slot* slot : slots_) {
      // A slot without a parent bone is reached only by the empty name, which stands for all
      // bones.
      if (boneName.empty() || (slot->getParent() != nullptr && slot->getParent()->name == boneName)) slot->invalidUpdate();
    }
  }
}

Bone* Armature::getBone(const std::string& boneName) const {
  for (Bone* bone : bones_) {
    if (bone->name == boneName) return bone;
  }
  return nullptr;
}

Slot* Armature::getSlot(const std::string& slotName) const {
  for (Slot* slot : slots_) {
    if (slot->name == slotName) return slot;
  }
  return nullptr;
}

}  // namespace dragonBones
