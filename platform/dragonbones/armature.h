// Public: Armature - one playing skeleton: its bones (parents first), its
// slots (in draw order), its Animation and the display that shows it.
//
// advanceTime(dt): the animation advances and samples its timelines into
// the bones' poses and the slots' display indices, draw orders and colours;
// bones update their global transforms; slots (and child armatures) update;
// then the events of the step go to the display, in the order they arose.
//
// An armature counts as a user of the DragonBonesData it was built from
// from _init until it is cleared (release of unused data decides by it).
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/dragonbones/armature_data.h"
#include "platform/dragonbones/base_object.h"
#include "platform/dragonbones/event_object.h"

namespace dragonBones {

class Animation;
class Bone;
class Slot;

class Armature final : public BaseObject, public IAnimateble {
  DRAGONBONES_BIND_CLASS_TYPE(Armature)
 public:
  Armature() { _onClear(); }

  void* userData = nullptr;

  void _init(ArmatureData* armatureData, SkinData* skinData, IArmatureDisplay* display);
  void _addBone(Bone* value) { bones_.push_back(value); }
  void _addSlot(Slot* value);
  void _setParent(Slot* value) { parent_ = value; }
  // Displays or animations taken from another data set keep that set in
  // use (one count per set) until the armature is cleared.
  void _borrowData(DragonBonesData* data);
  // The event goes to the display at the end of the current update.
  void _bufferEvent(EventObject* value);

  void advanceTime(float passedTime) override;
  // Returns the armature to its pool (after the current update's events
  // when called from one of them).
  void dispose();
  void invalidUpdate(const std::string& boneName = "", bool updateSlotDisplay = false);
  // World coordinates: whether a slot that shows a display contains the point.
  bool containPoint(float x, float y) const;
  // The union of the boxes of the slots that show a display (empty ones
  // left out), in the display's space.
  Rectangle getBoundingBox() const;

  Bone* getBone(const std::string& name) const;
  Slot* getSlot(const std::string& name) const;
  const std::vector<Bone*>& getBones() const { return bones_; }
  const std::vector<Slot*>& getSlots() const { return slots_; }
  unsigned getBoneCount() const { return static_cast<unsigned>(bones_.size()); }
  Animation* getAnimation() const { return animation_; }
  IArmatureDisplay* getDisplay() const { return display_; }
  const std::string& getName() const { return name_; }
  Slot* getParent() const { return parent_; }
  ArmatureData* getArmatureData() const { return armatureData_; }
  SkinData* getSkinData() const { return skinData_; }
  unsigned getCacheFrameRate() const { return cacheFrameRate_; }
  void setCacheFrameRate(unsigned value) { cacheFrameRate_ = value; }

 protected:
  void _onClear() override;

 private:
  void sortSlots();

  ArmatureData* armatureData_ = nullptr;  // borrowed
  SkinData* skinData_ = nullptr;          // borrowed
  IArmatureDisplay* display_ = nullptr;   // the display clears itself with the armature
  Animation* animation_ = nullptr;        // owned
  Slot* parent_ = nullptr;                // the slot showing this armature, borrowed
  std::string name_;
  std::vector<Bone*> bones_;              // owned
  std::vector<Slot*> slots_;              // owned
  std::vector<EventObject*> events_;      // owned until dispatched
  std::vector<DragonBonesData*> borrowedData_;  // each counts this armature as a user
  unsigned cacheFrameRate_ = 0;
  bool slotsDirty_ = false;
  bool lockDispose_ = false;
  bool delayDispose_ = false;
};

}  // namespace dragonBones
