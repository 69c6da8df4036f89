#include "app/custom/dragonbones/vx_armature_display.h"

#include "app/custom/dragonbones/vx_slot.h"
#include "platform/dragonbones/armature.h"
#include "platform/engine/director.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/event_listener.h"

namespace dragonBones {

VxArmatureDisplay* VxArmatureDisplay::create() {
  VxArmatureDisplay* display = createForArmature();
  return display == nullptr ? nullptr : vx::autoreleased(display);
}

VxArmatureDisplay* VxArmatureDisplay::createForArmature() {
  VxArmatureDisplay* display = new VxArmatureDisplay();
  if (!display->init()) {
    display->release();
    return nullptr;
  }
  return display;
}

bool VxArmatureDisplay::init() {
  if (!vx::Node::init()) return false;
  atlasListener_ = vx::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
      TEXTURE_ATLAS_LOADED, [this](vx::EventCustom*) { _onTextureAtlasLoaded(); });
  return true;
}

VxArmatureDisplay::~VxArmatureDisplay() {
  if (atlasListener_ != nullptr && vx::Director::exists()) {
    vx::Director::getInstance()->getEventDispatcher()->removeEventListener(atlasListener_);
  }
}

void VxArmatureDisplay::_init(Armature* armature) { armature_ = armature; }

void VxArmatureDisplay::_onTextureAtlasLoaded() {
  if (armature_ == nullptr) return;
  for (Slot* slot : armature_->getSlots()) {
    auto* vxSlot = dynamic_cast<VxSlot*>(slot);
    if (vxSlot == nullptr || !vxSlot->isWaitingTexture()) continue;
    vxSlot->markDisplayDirty();
    vxSlot->markBlendModeDirty();
  }
}

void VxArmatureDisplay::_onClear() {
  if (atlasListener_ != nullptr && vx::Director::exists()) {
    vx::Director::getInstance()->getEventDispatcher()->removeEventListener(atlasListener_);
  }
  atlasListener_ = nullptr;
  armature_ = nullptr;
  drivesArmature_ = false;
  callback_ = nullptr;
  if (vx::Director::exists()) unscheduleUpdate();
  // During our own cleanup the parent is detaching us already.
  if (!inCleanup_) removeFromParentAndCleanup(false);
  release();  // the armature's reference
}

void VxArmatureDisplay::_dispatchEvent(EventObject* value) {
  if (callback_) callback_(value);
}

bool VxArmatureDisplay::hasEvent(const std::string&) const { return static_cast<bool>(callback_); }

void VxArmatureDisplay::dispose() {
  if (armature_ != nullptr) armature_->dispose();
}

void VxArmatureDisplay::advanceTimeBySelf(bool on) {
  if (!drivesArmature_) return;
  if (on) {
    scheduleUpdate();
  } else {
    unscheduleUpdate();
  }
}

Animation* VxArmatureDisplay::getAnimation() const { return armature_ == nullptr ? nullptr : armature_->getAnimation(); }

void VxArmatureDisplay::update(float dt) {
  if (drivesArmature_ && armature_ != nullptr && isVisible()) armature_->advanceTime(dt);
}

void VxArmatureDisplay::cleanup() {
  // Keeps this node alive through its own cleanup when disposing drops the
  // armature's reference.
  retain();
  inCleanup_ = true;
  if (drivesArmature_) dispose();
  vx::Node::cleanup();
  inCleanup_ = false;
  release();
}

}  // namespace dragonBones
