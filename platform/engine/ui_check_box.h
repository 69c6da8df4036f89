// Public: CheckBox - a widget that is selected or not; a click toggles it
// and tells its listener.
//
// selectedEvent() fires the widget's touch-began notification to its touch
// listeners (the UI helper's touch observer, then the touch callback with
// BEGAN), as a touch would, without changing the selection.
//
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/engine/ui_widget.h"

namespace vx {
namespace ui {

class CheckBox : public Widget {
 public:
  enum class EventType { SELECTED, UNSELECTED };
  using ccCheckBoxCallback = std::function<void(Ref*, EventType)>;

  static CheckBox* create();

  void setSelected(bool selected) { selected_ = selected; }
  bool isSelected() const { return selected_; }
  void addEventListener(const ccCheckBoxCallback& callback) { checkCallback_ = callback; }
  void selectedEvent();
  void onTouchEnded(Touch* touch) override;
  std::string getDescription() const override { return "CheckBox"; }

 protected:
  CheckBox() = default;
  bool init() override;

 private:
  bool selected_ = false;
  ccCheckBoxCallback checkCallback_;
};

}  // namespace ui
}  // namespace vx
