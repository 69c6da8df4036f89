#include "platform/engine/ui_check_box.h"

namespace vx {
namespace ui {

CheckBox* CheckBox::create() {
  auto* box = new CheckBox();
  box->init();
  return autoreleased(box);
}

bool CheckBox::init() {
  Widget::init();
  setTouchEnabled(true);
  return true;
}

void CheckBox::selectedEvent() {
  Helper::notifyTouch(this, 0);
  pushTouchEvent(TouchEventType::BEGAN);
}

void CheckBox::onTouchEnded(Touch* touch) {
  // A release inside the box toggles it before the click callbacks run.
  const bool inside = isHighlighted();
  if (inside) selected_ = !selected_;
  retain();
  Widget::onTouchEnded(touch);
  if (inside && checkCallback_) checkCallback_(this, selected_ ? EventType::SELECTED : EventType::UNSELECTED);
  release();
}

}  // namespace ui
}  // namespace vx
