/*
 * Tracks which display a slot shows and drives the engine hooks when something changes. Most
 * setters store a value and raise a dirty flag, which _update later turns into hook calls; a new
 * display list is refreshed at once. Child armatures are disposed when they leave the list or the
 * slot is cleared, while the raw and mesh displays are set up and released through their own
 * hooks.
 */
#include "platform/dragonbones/slot.h"

#include <algorithm>

#include "platform/dragonbones/armature.h"
#include "platform/dragonbones/log.h"

namespace dragonBones {

void Slot::_onClear() {
  // Child armatures go with the slot; engine displays through the hooks.
  std::vector<Armature*> children;
  for (auto& entry : displayList_) {
    if (entry.second != DisplayType::Armature || entry.first == nullptr) continue;
    auto* child = static_cast<Armature*>(entry.first);
    // One armature may fill several entries; gathering it once means it is disposed once.
    if (std::find(children.begin(), children.end(), child) == children.end()) children.push_back(child);
  }
  for (Armature* child : children) child->dispose();
  // Runs before the base class clears, so the hooks still find the armature and parent bone set.
  // Raw and mesh may be the same object, which must be released only once.
  if (rawDisplay_ != nullptr) _disposeDisplay(rawDisplay_);
  if (meshDisplay_ != nullptr && meshDisplay_ != rawDisplay_) _disposeDisplay(meshDisplay_);
  TransformObject::_onClear();
  displayController = true;
  slotData_ = nullptr;
  displayDataSet_ = nullptr;
  displayIndex_ = -1;
  zOrder_ = 0;
  blendMode_ = BlendMode::Normal;
  colorTransform_ = ColorTransform();
  displayList_.clear();
  rawDisplay_ = meshDisplay_ = display_ = nullptr;
  childArmature_ = nullptr;
  replacedDisplayData_.clear();
  displayDirty_ = blendModeDirty_ = colorDirty_ = zOrderDirty_ = transformDirty_ = true;
}

// The set, its slot data and that data's colour must not be null, as they are read unchecked. The
// fields are filled before _initDisplay so that the hook can use them.
void Slot::_init(SlotDisplayDataSet* displayDataSet, void* rawDisplay, void* meshDisplay) {
  displayDataSet_ = displayDataSet;
  slotData_ = displayDataSet->slot;
  name = slotData_->name;
  rawDisplay_ = rawDisplay;
  meshDisplay_ = meshDisplay;
  displayIndex_ = slotData_->displayIndex;
  zOrder_ = slotData_->zOrder;
  blendMode_ = slotData_->blendMode;
  colorTransform_ = *slotData_->color;
  if (rawDisplay_ != nullptr) _initDisplay(rawDisplay_);
  if (meshDisplay_ != nullptr && meshDisplay_ != rawDisplay_) _initDisplay(meshDisplay_);
}

void Slot::_setArmature(Armature* armature, Bone* parent) {
  _armature = armature;
  _parent = parent;
  if (parent != nullptr) parent->_addSlot(this);
  _addDisplay();
  // This leaves the draw order flag alone, but it marks the display dirty, and the refresh that
  // follows raises that flag too.
  invalidUpdate();
}

DisplayData* Slot::getDisplayData() const {
  // Past the display list nothing is shown, whatever the set holds there.
  if (displayIndex_ < 0 || static_cast<size_t>(displayIndex_) >= displayList_.size()) return nullptr;
  // A null replacement falls through to the set's own data: with replacements {null, D}, index 1
  // gives D and index 0 the set's first entry.
  if (static_cast<size_t>(displayIndex_) < replacedDisplayData_.size() && replacedDisplayData_[displayIndex_] != nullptr) {
    return replacedDisplayData_[displayIndex_];
  }
  if (displayDataSet_ == nullptr || displayIndex_ < 0 ||
      static_cast<size_t>(displayIndex_) >= displayDataSet_->displays.size()) {
    return nullptr;
  }
  return displayDataSet_->displays[displayIndex_];
}

void Slot::setDisplayIndex(int value) {
  if (displayIndex_ == value) return;
  displayIndex_ = value;
  // The switch waits for _update; until then getDisplay still returns the previous entry.
  displayDirty_ = true;
}

void Slot::_setZOrder(int value) {
  if (zOrder_ == value) return;
  zOrder_ = value;
  zOrderDirty_ = true;
}

void Slot::_setColor(const ColorTransform& value) {
  if (colorTransform_.sameMultipliers(value) && colorTransform_.alphaOffset == value.alphaOffset &&
      colorTransform_.redOffset == value.redOffset && colorTransform_.greenOffset == value.greenOffset &&
      colorTransform_.blueOffset == value.blueOffset) {
    return;
  }
  colorTransform_ = value;
  colorDirty_ = true;
}

void Slot::setBlendMode(BlendMode value) {
  if (blendMode_ == value) return;
  blendMode_ = value;
  blendModeDirty_ = true;
}

void Slot::setDisplayList(const DisplayList& value) {
  // Child armatures no longer listed go away with the old list.
  for (auto& entry : displayList_) {
    if (entry.second != DisplayType::Armature || entry.first == nullptr) continue;
    // Compared by pointer, so an armature that only moved to another index survives.
    const bool kept = std::any_of(value.begin(), value.end(), [&](const auto& e) { return e.first == entry.first; });
    if (!kept) static_cast<Armature*>(entry.first)->dispose();
  }
  displayList_ = value;
  displayDirty_ = true;
  refreshDisplay();
}

void Slot::_setReplacedDisplays(const DisplayList& list, const std::vector<DisplayData*>& data) {
  replacedDisplayData_ = data;
  // Makes the data match the list index for index: extra entries are cut, missing ones become
  // null. It is stored before setDisplayList because the refresh there runs hooks that can ask
  // getDisplayData.
  replacedDisplayData_.resize(list.size(), nullptr);
  setDisplayList(list);
}

void Slot::setChildArmature(Armature* value) {
  if (displayIndex_ < 0) displayIndex_ = 0;
  // The armature goes in at the current index, the list growing to it. A
  // script or a skeleton frame may have set any index; none past what a
  // slot's data can name (16 bits) grows the list (INT_MAX would overflow,
  // a few million would take gigabytes).
  if (displayIndex_ > kMaxDisplayIndex) {
    log("dragonBones: slot \"%s\" cannot take a child armature at display index %d (at most %d)",
        slotData_ != nullptr ? slotData_->name.c_str() : "", displayIndex_, kMaxDisplayIndex);
    return;
  }
  // Working on a copy lets setDisplayList compare old with new and dispose of the armature being
  // replaced.
  DisplayList list = displayList_;
  // With one entry and index 3 the list grows to four; entries 1 and 2 stay null and show nothing.
  if (static_cast<size_t>(displayIndex_) >= list.size()) list.resize(displayIndex_ + 1, {nullptr, DisplayType::Image});
  list[displayIndex_] = {value, DisplayType::Armature};
  setDisplayList(list);
}

void Slot::refreshDisplay() {
  // The old display may be an armature that setDisplayList has just disposed of, so here its
  // pointer is only compared and handed on, with a flag saying what it was.
  void* previous = display_;
  Armature* previousChild = childArmature_;
  void* current = nullptr;
  DisplayType type = DisplayType::Image;
  if (displayIndex_ >= 0 && static_cast<size_t>(displayIndex_) < displayList_.size()) {
    current = displayList_[displayIndex_].first;
    type = displayList_[displayIndex_].second;
  }
  childArmature_ = (current != nullptr && type == DisplayType::Armature) ? static_cast<Armature*>(current) : nullptr;
  display_ = current;
  if (childArmature_ != nullptr && childArmature_ != previousChild) {
    childArmature_->_setParent(this);
  }
  // Only a changed pointer calls for a swap; the hooks below run either way, as the data behind
  // the same display may differ.
  if (previous != display_) _replaceDisplay(previous, previousChild != nullptr && previous == previousChild);
  _onUpdateDisplay();
  _updateFrame();
  _updateVisible();
  // The display now shown may not carry the slot's state yet, so everything is marked for sending.
  // When _update made this call, it does so in the same pass.
  blendModeDirty_ = colorDirty_ = zOrderDirty_ = transformDirty_ = true;
  displayDirty_ = false;
}

void Slot::_update() {
  if (displayDirty_) refreshDisplay();
  // With nothing shown the remaining flags stay raised, so changes made meanwhile are applied once
  // a display appears.
  if (display_ == nullptr) return;
  if (zOrderDirty_) {
    _updateZOrder();
    zOrderDirty_ = false;
  }
  if (blendModeDirty_) {
    _updateBlendMode();
    blendModeDirty_ = false;
  }
  if (colorDirty_) {
    _updateColor();
    colorDirty_ = false;
  }
  if (_parent != nullptr) {
    // The slot takes over its bone's transform as it is, so bones must be updated before slots.
    // _updateTransform then runs on each pass with a display, whatever transformDirty_ says.
    globalTransformMatrix = _parent->globalTransformMatrix;
    global = _parent->global;
  }
  _updateTransform();
  transformDirty_ = false;
}

}  // namespace dragonBones
