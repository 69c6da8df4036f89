/*
 * Moves a container at least as large as its view, within bounds derived from the two sizes, and
 * stacks list items inside it. Touches, direct or passed on from a child through
 * interceptTouchEvent, become deltas for moveInner, while timed scrolls store a start and a target
 * that update interpolates. Both paths set the position first and report edges afterwards, so
 * listeners see the move before its edge events. A new touch stops a running auto-scroll, and a
 * release may start one to spring back or coast. The container is made in init, which must run
 * before the bounds or children are used.
 */
#include "platform/engine/ui_scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/event_touch.h"

namespace vx {
namespace ui {

namespace {
constexpr float kDragThreshold = 5.0f;  // points a child's press may move before the view scrolls
constexpr float kBounceBackTime = 0.3f;
constexpr float kInertiaTime = 0.5f;
}  // namespace

ScrollView* ScrollView::create() {
  auto* v = new ScrollView();
  v->init();
  return autoreleased(v);
}

bool ScrollView::init() {
  Layout::init();
  setClippingEnabled(true);
  setTouchEnabled(true);
  inner_ = Layout::create();
  // The call names Layout because this class's own addChild forwards to inner_, which would add
  // the container to itself.
  Layout::addChild(inner_, 1, 1);
  return true;
}

void ScrollView::onEnter() {
  Layout::onEnter();
  // Timed scrolls advance only through update, so without this they would start but not progress.
  scheduleUpdate();
}

void ScrollView::onSizeChanged() {
  Layout::onSizeChanged();
  // Covers a size change that arrives before init has made the container.
  if (inner_ == nullptr) return;
  const Size& view = getContentSize();
  const Size& in = inner_->getContentSize();
  // The container grows to fill the view but does not shrink with it. Its bounds depend on the
  // view's size, so the position is then reset to the top.
  inner_->setContentSize(Size(std::max(in.width, view.width), std::max(in.height, view.height)));
  jumpToTop();
}

void ScrollView::setInnerContainerSize(const Size& size) {
  const Size& view = getContentSize();
  // Keep the top where it was: sizes grow downwards.
  const float top = inner_->getPositionY() + inner_->getContentSize().height;
  inner_->setContentSize(Size(std::max(size.width, view.width), std::max(size.height, view.height)));
  // In a view 200 high, a container of 300 at y -100 has its top at 200; growing it to 500 gives y
  // -300 and the top stays put. The clamp matters when shrinking: 500 to 300 from y 0 would give
  // 200, which becomes 0.
  setInnerContainerPosition(clampToBounds(Vec2(inner_->getPositionX(), top - inner_->getContentSize().height)));
}

const Size& ScrollView::getInnerContainerSize() const { return inner_->getContentSize(); }

void ScrollView::setInnerContainerPosition(const Vec2& position) {
  // An unchanged position reports nothing. The position is not clamped here, which lets a bouncing
  // drag go past the bounds; callers clamp where they need to.
  if (position == inner_->getPosition()) return;
  inner_->setPosition(position);
  dispatchScrollEvent(EventType::CONTAINER_MOVED);
}

const Vec2& ScrollView::getInnerContainerPosition() const { return inner_->getPosition(); }

Vec2 ScrollView::minPosition() const {
  const Size& view = getContentSize();
  const Size& in = inner_->getContentSize();
  // A view 200 high over a container of 500 gives -300. Capping at 0 keeps this bound from
  // exceeding maxPosition, which clampToBounds relies on.
  return Vec2(std::min(0.0f, view.width - in.width), std::min(0.0f, view.height - in.height));
}

Vec2 ScrollView::maxPosition() const { return Vec2(0, 0); }

Vec2 ScrollView::clampToBounds(const Vec2& p) const {
  const Vec2 lo = minPosition();
  const Vec2 hi = maxPosition();
  return Vec2(std::min(hi.x, std::max(lo.x, p.x)), std::min(hi.y, std::max(lo.y, p.y)));
}

void ScrollView::dispatchScrollEvent(EventType type) {
  if (scrollCallback_) scrollCallback_(this, type);
}

// The SCROLL_TO events fire on the move that arrives at an edge, not while resting there. The
// BOUNCE events fire on each move that ends past an edge, including steps of the way back. Top is
// the lower y bound, because the container's origin is at its bottom.
void ScrollView::reportEdges(const Vec2& before, const Vec2& after) {
  const Vec2 lo = minPosition();
  const Vec2 hi = maxPosition();
  const bool vertical = direction_ == Direction::VERTICAL || direction_ == Direction::BOTH;
  const bool horizontal = direction_ == Direction::HORIZONTAL || direction_ == Direction::BOTH;
  if (vertical && after.y <= lo.y && before.y > lo.y) dispatchScrollEvent(EventType::SCROLL_TO_TOP);
  if (vertical && after.y >= hi.y && before.y < hi.y) dispatchScrollEvent(EventType::SCROLL_TO_BOTTOM);
  if (horizontal && after.x >= hi.x && before.x < hi.x) dispatchScrollEvent(EventType::SCROLL_TO_LEFT);
  if (horizontal && after.x <= lo.x && before.x > lo.x) dispatchScrollEvent(EventType::SCROLL_TO_RIGHT);
  if (vertical && after.y < lo.y) dispatchScrollEvent(EventType::BOUNCE_TOP);
  if (vertical && after.y > hi.y) dispatchScrollEvent(EventType::BOUNCE_BOTTOM);
}

void ScrollView::moveInner(const Vec2& rawDelta, bool byUser) {
  Vec2 delta = rawDelta;
  if (direction_ == Direction::VERTICAL) delta.x = 0;
  if (direction_ == Direction::HORIZONTAL) delta.y = 0;
  if (direction_ == Direction::NONE) return;
  const Vec2 before = inner_->getPosition();
  Vec2 after = before + delta;
  // Going past the bounds takes both a user drag and bounce turned on; any other move is clamped.
  if (!(bounce_ && byUser)) after = clampToBounds(after);
  // A drag pushing against a clamped edge stops here, so it sends no SCROLLING event.
  if (after == before) return;
  setInnerContainerPosition(after);
  dispatchScrollEvent(EventType::SCROLLING);
  reportEdges(before, after);
}

void ScrollView::jumpToTop() { setInnerContainerPosition(Vec2(inner_->getPositionX(), minPosition().y)); }
void ScrollView::jumpToBottom() { setInnerContainerPosition(Vec2(inner_->getPositionX(), maxPosition().y)); }
void ScrollView::jumpToLeft() { setInnerContainerPosition(Vec2(maxPosition().x, inner_->getPositionY())); }
void ScrollView::jumpToRight() { setInnerContainerPosition(Vec2(minPosition().x, inner_->getPositionY())); }

void ScrollView::jumpToPercentVertical(float percent) {
  const float lo = minPosition().y;
  // 0 is the top and 100 the bottom: with a lower bound of -300, 25 percent gives -300 + 75 =
  // -225. The percentage is not limited to that range.
  setInnerContainerPosition(Vec2(inner_->getPositionX(), lo - lo * percent / 100.0f));
}

void ScrollView::jumpToPercentHorizontal(float percent) {
  const float lo = minPosition().x;
  // Runs opposite to the vertical case, since x is 0 at the left: with a bound of -300, 25 percent
  // gives -75.
  setInnerContainerPosition(Vec2(lo * percent / 100.0f, inner_->getPositionY()));
}

void ScrollView::startAutoScroll(const Vec2& target, float time, bool attenuated) {
  autoStart_ = inner_->getPosition();
  autoTarget_ = target;
  autoTime_ = std::max(0.0f, time);
  autoElapsed_ = 0;
  autoAttenuated_ = attenuated;
  autoScrolling_ = true;
  // A zero or negative time finishes inside this call, so listeners get the move and
  // AUTOSCROLL_ENDED before it returns.
  if (autoTime_ == 0.0f) update(0.0f);
}

void ScrollView::scrollToTop(float time, bool a) { startAutoScroll(Vec2(inner_->getPositionX(), minPosition().y), time, a); }
void ScrollView::scrollToBottom(float time, bool a) { startAutoScroll(Vec2(inner_->getPositionX(), maxPosition().y), time, a); }
void ScrollView::scrollToLeft(float time, bool a) { startAutoScroll(Vec2(maxPosition().x, inner_->getPositionY()), time, a); }
void ScrollView::scrollToRight(float time, bool a) { startAutoScroll(Vec2(minPosition().x, inner_->getPositionY()), time, a); }

void ScrollView::scrollToPercentVertical(float percent, float time, bool a) {
  const float lo = minPosition().y;
  startAutoScroll(Vec2(inner_->getPositionX(), lo - lo * percent / 100.0f), time, a);
}

void ScrollView::stopAutoScroll() { autoScrolling_ = false; }

void ScrollView::update(float dt) {
  if (!autoScrolling_) return;
  autoElapsed_ += dt;
  float t = autoTime_ > 0 ? std::min(1.0f, autoElapsed_ / autoTime_) : 1.0f;
  // Cubic ease-out: halfway through the time, 1 - 0.5 * 0.5 * 0.5 = 0.875 of the distance is
  // covered. At t = 1 the result is still 1, so the end test below holds.
  if (autoAttenuated_) t = 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
  // Interpolating from the stored start, not the current position, keeps rounding errors from
  // adding up over frames.
  const Vec2 target = autoStart_ + (autoTarget_ - autoStart_) * t;
  const Vec2 before = inner_->getPosition();
  if (target != before) {
    setInnerContainerPosition(target);
    dispatchScrollEvent(EventType::SCROLLING);
    reportEdges(before, target);
  }
  if (t >= 1.0f) {
    // Cleared before the event goes out, so a listener can start the next scroll from
    // AUTOSCROLL_ENDED.
    autoScrolling_ = false;
    dispatchScrollEvent(EventType::AUTOSCROLL_ENDED);
  }
}

bool ScrollView::onTouchBegan(Touch* touch) {
  if (!Layout::onTouchBegan(touch)) return false;
  stopAutoScroll();
  dragging_ = true;
  scrolledByDrag_ = false;
  lastTouch_ = touch->getLocation();
  // Reset so that a tap without movement cannot coast on the previous drag's speed.
  lastDelta_ = Vec2::ZERO;
  dispatchScrollEvent(EventType::SCROLLING_BEGAN);
  return true;
}

void ScrollView::onTouchMoved(Touch* touch) {
  Layout::onTouchMoved(touch);
  if (!dragging_) return;
  const Vec2 at = touch->getLocation();
  lastDelta_ = at - lastTouch_;
  lastTouch_ = at;
  scrolledByDrag_ = true;
  moveInner(lastDelta_, true);
}

void ScrollView::onTouchEnded(Touch* touch) {
  Layout::onTouchEnded(touch);
  if (!dragging_) return;
  dragging_ = false;
  dispatchScrollEvent(EventType::SCROLLING_ENDED);
  const Vec2 p = inner_->getPosition();
  const Vec2 inside = clampToBounds(p);
  // Springing back takes precedence over coasting, so a release beyond the bounds ignores the
  // drag's speed.
  if (inside != p) {
    startAutoScroll(inside, kBounceBackTime, true);
  } else if (inertia_ && scrolledByDrag_ && lastDelta_ != Vec2::ZERO) {
    // Coasting extends the last move's delta, not the whole drag: a final step of 10 points aims
    // 80 further. The target is clamped, so coasting stops at the edge without bouncing.
    Vec2 d = lastDelta_ * 8.0f;
    if (direction_ == Direction::VERTICAL) d.x = 0;
    if (direction_ == Direction::HORIZONTAL) d.y = 0;
    startAutoScroll(clampToBounds(p + d), kInertiaTime, true);
  }
}

void ScrollView::onTouchCancelled(Touch* touch) {
  Layout::onTouchCancelled(touch);
  dragging_ = false;
}

void ScrollView::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
  // A press on a child becomes a drag of the view once it has moved far enough.
  switch (type) {
    case TouchEventType::BEGAN:
      stopAutoScroll();
      dragging_ = true;
      scrolledByDrag_ = false;
      // The baseline is the press point, so the first move past the threshold carries the whole
      // distance so far: after steps to 3 and then 6 points, the container moves 6.
      lastTouch_ = touch->getLocation();
      lastDelta_ = Vec2::ZERO;
      break;
    case TouchEventType::MOVED:
      if ((touch->getLocation() - touch->getStartLocation()).length() > kDragThreshold) {
        // The press has become a drag, so the child stops looking pressed.
        sender->setHighlighted(false);
        onTouchMoved(touch);
      }
      break;
    case TouchEventType::ENDED:
    case TouchEventType::CANCELED:
      if (dragging_) onTouchEnded(touch);
      break;
  }
}

void ScrollView::addChild(Node* child, int localZOrder) { inner_->addChild(child, localZOrder); }
void ScrollView::addChild(Node* child, int localZOrder, int tag) { inner_->addChild(child, localZOrder, tag); }
void ScrollView::addChild(Node* child, int localZOrder, const std::string& name) {
  inner_->addChild(child, localZOrder, name);
}
void ScrollView::removeAllChildrenWithCleanup(bool cleanup) { inner_->removeAllChildrenWithCleanup(cleanup); }

// -- ListView ---------------------------------------------------------------------------

ListView* ListView::create() {
  auto* v = new ListView();
  v->init();
  return autoreleased(v);
}

bool ListView::init() {
  ScrollView::init();
  return true;
}

void ListView::setDirection(Direction direction) {
  ScrollView::setDirection(direction);
  // Replaces any gravity set earlier with centring across the new axis, so setGravity has to
  // follow setDirection.
  gravity_ = direction == Direction::HORIZONTAL ? Gravity::CENTER_VERTICAL : Gravity::CENTER_HORIZONTAL;
  requestDoLayout();
}

void ListView::setItemsMargin(float margin) {
  margin_ = margin;
  requestDoLayout();
}

void ListView::setGravity(Gravity gravity) {
  gravity_ = gravity;
  requestDoLayout();
}

void ListView::pushBackCustomItem(Widget* item) {
  getInnerContainer()->addChild(item);
  requestDoLayout();
}

void ListView::insertCustomItem(Widget* item, ssize_t index) {
  // Items are the container's children in order: rebuild the order.
  std::vector<Widget*> items = getItems();
  // Out-of-range positions are pulled in: with three items, -1 inserts at the front and 10 at the
  // end.
  index = std::max<ssize_t>(0, std::min<ssize_t>(index, static_cast<ssize_t>(items.size())));
  items.insert(items.begin() + index, item);
  // Removal drops the container's references, which could destroy the items; this extra one holds
  // each until it is added again.
  for (Widget* w : items) w->retain();
  // Without cleanup, because the items come straight back and should keep their running actions.
  getInnerContainer()->removeAllChildrenWithCleanup(false);
  for (Widget* w : items) {
    getInnerContainer()->addChild(w);
    w->release();
  }
  requestDoLayout();
}

void ListView::removeItem(ssize_t index) {
  Widget* item = getItem(index);
  if (item == nullptr) return;
  getInnerContainer()->removeChild(item, true);
  requestDoLayout();
}

// An empty list gives index -1, for which getItem returns null, so nothing is removed.
void ListView::removeLastItem() { removeItem(static_cast<ssize_t>(getItems().size()) - 1); }

void ListView::removeAllItems() {
  getInnerContainer()->removeAllChildrenWithCleanup(true);
  requestDoLayout();
}

std::vector<Widget*> ListView::getItems() const {
  std::vector<Widget*> out;
  // Children that are not widgets are skipped, so an item's index can differ from its position
  // among the children.
  for (Node* n : getInnerContainer()->getChildren()) {
    if (auto* w = dynamic_cast<Widget*>(n)) out.push_back(w);
  }
  return out;
}

Widget* ListView::getItem(ssize_t index) const {
  const auto items = getItems();
  return index >= 0 && index < static_cast<ssize_t>(items.size()) ? items[static_cast<size_t>(index)] : nullptr;
}

ssize_t ListView::getIndex(Widget* item) const {
  const auto items = getItems();
  auto it = std::find(items.begin(), items.end(), item);
  return it == items.end() ? -1 : static_cast<ssize_t>(it - items.begin());
}

void ListView::doLayout() {
  if (!layoutDirty_) return;
  // Cleared up front, so a flag set while this pass runs is not wiped at its end.
  layoutDirty_ = false;
  const auto items = getItems();
  const bool vertical = getDirection() != Direction::HORIZONTAL;
  float total = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const Size& s = items[i]->getContentSize();
    // Margins go between items only: three items of 100 with a margin of 10 total 320.
    total += (vertical ? s.height * items[i]->getScaleY() : s.width * items[i]->getScaleX()) + (i > 0 ? margin_ : 0);
  }
  const Size& view = getContentSize();
  // A copy, because the getter returns a reference to the size that the next call changes.
  const Size old = getInnerContainerSize();
  setInnerContainerSize(vertical ? Size(view.width, total) : Size(total, view.height));
  const Size in = getInnerContainerSize();
  // Read after resizing, as the container may be taller than the total. Vertical items start from
  // its top edge and go down; horizontal ones start from 0.
  float cursor = vertical ? in.height : 0.0f;
  for (Widget* w : items) {
    const Size s(w->getContentSize().width * w->getScaleX(), w->getContentSize().height * w->getScaleY());
    const Vec2& a = w->getAnchorPoint();
    if (vertical) {
      float x = s.width * a.x;
      if (gravity_ == Gravity::RIGHT) x = in.width - s.width * (1.0f - a.x);
      // Puts the item's middle on the container's middle for any anchor: width 100 in 200 gives x
      // 50 with anchor 0 and 100 with anchor 0.5.
      if (gravity_ == Gravity::CENTER_HORIZONTAL) x = in.width / 2.0f - s.width * (0.5f - a.x);
      // The cursor is the item's top edge: at 320, a height of 100 with anchor 0.5 gives y 270,
      // and with a margin of 10 the next top is 210.
      w->setPosition(x, cursor - s.height * (1.0f - a.y));
      cursor -= s.height + margin_;
    } else {
      // Top alignment is the default, used for any gravity other than the two tested below.
      float y = in.height - s.height * (1.0f - a.y);
      if (gravity_ == Gravity::BOTTOM) y = s.height * a.y;
      if (gravity_ == Gravity::CENTER_VERTICAL) y = in.height / 2.0f - s.height * (0.5f - a.y);
      w->setPosition(cursor + s.width * a.x, y);
      cursor += s.width + margin_;
    }
  }
  // Only a changed container size returns a vertical list to its top; laying out again at the same
  // size keeps the scroll position.
  if (old != in && vertical) jumpToTop();
}

void ListView::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
  // The base runs first, so its scroll events for this touch precede the list's selection event.
  ScrollView::interceptTouchEvent(type, sender, touch);
  if (type != TouchEventType::BEGAN && type != TouchEventType::ENDED) return;
  // The item the pressed widget belongs to.
  Node* n = sender;
  while (n != nullptr && n->getParent() != getInnerContainer()) n = n->getParent();
  // The walk ends at a direct child of the container, or at null when the sender lies outside it,
  // and then the selection stays as it was.
  auto* item = dynamic_cast<Widget*>(n);
  if (item == nullptr) return;
  selected_ = getIndex(item);
  if (listCallback_) {
    listCallback_(this, type == TouchEventType::BEGAN ? EventType::ON_SELECTED_ITEM_START
                                                      : EventType::ON_SELECTED_ITEM_END);
  }
}

}  // namespace ui
}  // namespace vx
