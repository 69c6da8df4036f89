/*
 * Makes a list view settle on whole items and tracks which one is picked. The end of an autoscroll
 * starts a short delay, then adjustToItem rounds the container position to an item, stores the
 * index and calls the callback. jumpToPicked goes the other way, from index to position, and calls
 * no callback.
 */
#include "app/custom/picker_view.h"

#include <cstdlib>

#include "platform/engine/action_instant.h"
#include "platform/engine/action_interval.h"
#include "platform/scripthost/script_handler_mgr.h"

namespace custom {

PickerView* PickerView::create() {
  auto* picker = new PickerView();
  if (!picker->init()) {
    delete picker;
    return nullptr;
  }
  return vx::autoreleased(picker);
}

// The Lua functions a binding gave the picker go with it.
PickerView::~PickerView() { scripthost::ScriptHandlerMgr::instance().removeObjectAllHandlers(this); }

bool PickerView::init() {
  if (!ListView::init()) return false;
  pickedIndex_ = 0;
  setBounceEnabled(false);
  // The qualified name reaches the scroll listener of the base; the picker's own addEventListener
  // takes the pick callback.
  ScrollView::addEventListener([this](vx::Ref*, ScrollView::EventType type) {
    if (type != ScrollView::EventType::AUTOSCROLL_ENDED) return;
    runAction(vx::Sequence::create({vx::DelayTime::create(0.2f), vx::CallFunc::create([this] { adjustToItem(); })}));
  });
  return true;
}

void PickerView::onEnter() {
  ListView::onEnter();
  jumpToPicked();
}

void PickerView::adjustToItem() {
  const vx::Vec2 inner = getInnerContainerPosition();
  const vx::Size& innerSize = getInnerContainerSize();
  const float pos = vertical() ? inner.y : inner.x;
  const float size = vertical() ? innerSize.height : innerSize.width;
  const int n = static_cast<int>(getItems().size());
  if (n == 0) return;
  // The item size is an average, so snapping is exact only for items of equal size.
  const int s = static_cast<int>(size / static_cast<float>(n));
  if (s == 0) return;
  const int p = static_cast<int>(pos);
  const int r = p % s;
  const int half = static_cast<int>(static_cast<float>(s) / 2);
  int k = p / s;
  // Division truncates toward zero and r keeps the sign of p. Vertically, with 5 items of 100 and
  // y = -260, k is -2 and r is -60, so k becomes -3, y becomes -300 and the picked index is 5 - 3
  // - 1 = 1.
  if (std::abs(r) >= half) k += p >= 0 ? 1 : -1;
  vx::Vec2 dest(static_cast<float>(k * s), static_cast<float>(k * s));
  if (vertical()) dest.x = inner.x;
  if (getDirection() == Direction::HORIZONTAL) dest.y = inner.y;
  setInnerContainerPosition(dest);
  pickedIndex_ = n - std::abs(k) - 1;
  if (callback_) callback_(this, 0, pickedIndex_);
}

void PickerView::jumpToPicked() {
  const int n = static_cast<int>(getItems().size());
  if (n == 0) return;  // no item to jump to (the item size would divide by zero)
  const vx::Size& innerSize = getInnerContainerSize();
  const int s = static_cast<int>((vertical() ? innerSize.height : innerSize.width) / static_cast<float>(n));
  const float c = static_cast<float>((n - pickedIndex_ - 1) * s);
  const vx::Vec2 inner = getInnerContainerPosition();
  vx::Vec2 dest(vertical() ? inner.x : c, getDirection() == Direction::HORIZONTAL ? inner.y : -c);
  setInnerContainerPosition(dest);
}

void PickerView::pickFirst() {
  // The layout is brought up to date first because jumpToPicked derives the item size from the
  // container size.
  forceDoLayout();
  if (vertical()) {
    jumpToTop();
  } else {
    jumpToLeft();
  }
  pickedIndex_ = 0;
  jumpToPicked();
}

void PickerView::pickLast() {
  forceDoLayout();
  if (vertical()) {
    jumpToBottom();
  } else {
    jumpToRight();
  }
  pickedIndex_ = static_cast<int>(getItems().size()) - 1;
  jumpToPicked();
}

void PickerView::pickTo(int position) {
  forceDoLayout();
  if (vertical()) {
    jumpToBottom();
  } else {
    jumpToRight();
  }
  // Positions count from 1, so 3 picks index 2. One that is negative or beyond the item count
  // keeps the earlier pick, and the view returns to it.
  if (position >= 0 && position <= static_cast<int>(getItems().size())) pickedIndex_ = position - 1;
  jumpToPicked();
}

}  // namespace custom
