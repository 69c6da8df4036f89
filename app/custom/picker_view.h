// Public: PickerView - a list view that snaps to whole items like a wheel
// picker. 0.2 s after each auto-scroll stop it jumps to the nearest item
// boundary and reports (picker, 0, picked index) to its event callback; the
// pick operations jump to an item without reporting. The picked index
// counts from the end of the container's travel (as the game's pickers
// always have). A picker without items does nothing.
//
// Main thread only.
#pragma once

#include <functional>

#include "platform/engine/ui_scroll_view.h"

namespace custom {

class PickerView : public vx::ui::ListView {
 public:
  using EventCallback = std::function<void(vx::Ref* sender, int eventType, int pickedIndex)>;

  static PickerView* create();
  bool init() override;
  void onEnter() override;

  void pickFirst();
  void pickLast();
  // 1-based: 0 <= position <= item count picks position - 1; others change nothing.
  void pickTo(int position);
  int getPickedIndex() const { return pickedIndex_; }
  void addEventListener(EventCallback callback) { callback_ = std::move(callback); }
  using vx::ui::ListView::addEventListener;

  // The snap (run 0.2 s after an auto-scroll stop) and the jump to the picked item.
  void adjustToItem();
  void jumpToPicked();

 protected:
  PickerView() = default;
  ~PickerView() override;

 private:
  bool vertical() const { return getDirection() == Direction::VERTICAL; }
  EventCallback callback_;
  int pickedIndex_ = 0;
};

}  // namespace custom
