// Public: Slot - one draw layer of an armature, on a bone. It holds a list
// of displays (engine objects for images and meshes, child armatures) and
// shows the one its display index picks (-1: none). The engine-bound
// subclass does the drawing through the hooks below; the runtime calls
// them when something changed, in _update.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/dragonbones/armature_data.h"
#include "platform/dragonbones/bone.h"
#include "platform/dragonbones/geom.h"

namespace dragonBones {

class Armature;

class Slot : public TransformObject {
 public:
  // For an Armature entry the pointer is the child Armature.
  using DisplayList = std::vector<std::pair<void*, DisplayType>>;

  bool displayController = true;

  void _init(SlotDisplayDataSet* displayDataSet, void* rawDisplay, void* meshDisplay);
  void _setArmature(Armature* armature, Bone* parent);
  // Once per armature update: display, draw order, colour, transform.
  void _update();

  int getDisplayIndex() const { return displayIndex_; }
  void setDisplayIndex(int value);
  // What the timelines set; the same as setDisplayIndex.
  void _setDisplayIndex(int value) { setDisplayIndex(value); }
  int getZOrder() const { return zOrder_; }
  void _setZOrder(int value);
  const ColorTransform& getColor() const { return colorTransform_; }
  void _setColor(const ColorTransform& value);
  BlendMode getBlendMode() const { return blendMode_; }
  void setBlendMode(BlendMode value);

  const DisplayList& getDisplayList() const { return displayList_; }
  void setDisplayList(const DisplayList& value);
  void* getRawDisplay() const { return rawDisplay_; }
  void* getMeshDisplay() const { return meshDisplay_; }
  // The shown entry's pointer, null when none is shown.
  void* getDisplay() const { return display_; }
  Armature* getChildArmature() const { return childArmature_; }
  // At the current display index (the list grows to it), up to
  // kMaxDisplayIndex; past it the slot stays as it is (logged).
  void setChildArmature(Armature* value);
  static constexpr int kMaxDisplayIndex = 32767;

  SlotData* getSlotData() const { return slotData_; }
  SlotDisplayDataSet* getDisplayDataSet() const { return displayDataSet_; }
  // The data of the shown display (a replacement's before the set's), null
  // without one.
  DisplayData* getDisplayData() const;
  // The display list with the data each entry shows instead of the set's
  // (null: the set's). The factory's replacements come through here.
  void _setReplacedDisplays(const DisplayList& list, const std::vector<DisplayData*>& data);
  const std::vector<DisplayData*>& getReplacedDisplayData() const { return replacedDisplayData_; }
  void invalidUpdate() { displayDirty_ = blendModeDirty_ = colorDirty_ = transformDirty_ = true; }
  void markDisplayDirty() { displayDirty_ = true; }
  void markBlendModeDirty() { blendModeDirty_ = true; }

  // -- engine hooks --------------------------------------------------------
  virtual void _initDisplay(void* value) = 0;
  virtual void _disposeDisplay(void* value) = 0;
  virtual void _onUpdateDisplay() = 0;
  virtual void _addDisplay() = 0;
  virtual void _replaceDisplay(void* previous, bool previousIsArmature) = 0;
  virtual void _removeDisplay() = 0;
  virtual void _updateZOrder() = 0;
  virtual void _updateVisible() = 0;
  virtual void _updateBlendMode() = 0;
  virtual void _updateColor() = 0;
  // The shown image changed (or its texture arrived).
  virtual void _updateFrame() = 0;
  virtual void _updateTransform() = 0;

  // -- hit tests -----------------------------------------------------------
  // World coordinates; the runtime itself knows no geometry: false.
  virtual bool containPoint(float x, float y) const {
    (void)x;
    (void)y;
    return false;
  }
  // In the armature display's space; empty without a display.
  virtual Rectangle getBoundingBox() const { return {}; }

 protected:
  void _onClear() override;

  SlotData* slotData_ = nullptr;                 // borrowed
  SlotDisplayDataSet* displayDataSet_ = nullptr;  // borrowed
  int displayIndex_ = -1;
  int zOrder_ = 0;
  BlendMode blendMode_ = BlendMode::Normal;
  ColorTransform colorTransform_;
  DisplayList displayList_;
  void* rawDisplay_ = nullptr;
  void* meshDisplay_ = nullptr;
  void* display_ = nullptr;
  Armature* childArmature_ = nullptr;  // owned through the display list
  std::vector<DisplayData*> replacedDisplayData_;  // borrowed, by display-list index
  bool displayDirty_ = true;
  bool blendModeDirty_ = true;
  bool colorDirty_ = true;
  bool zOrderDirty_ = true;
  bool transformDirty_ = true;

 private:
  void refreshDisplay();
};

}  // namespace dragonBones
