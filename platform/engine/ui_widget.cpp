/*
 * Turns touches from the event dispatcher into highlight changes, touch callbacks and clicks, and
 * holds the tree searches used to find widgets. The dispatcher listener exists only while the
 * widget is both running and touch-enabled, which setTouchEnabled, onEnter and onExit keep true
 * through addListener and removeListener. During a press highlighted_ carries whether the finger
 * is inside, and its last value decides between a click and a cancel. For began, moved and ended
 * touches the widget ancestors are offered the event before this widget's own callback runs.
 */
#include "platform/engine/ui_widget.h"

#include "platform/engine/director.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/event_listener.h"
#include "platform/engine/event_touch.h"
#include "platform/engine/ui_layout.h"

namespace vx {
namespace ui {

namespace {
// A function-local static is built on first use, so a call made during static initialization still
// finds a constructed, empty observer.
std::function<void(Widget*, int)>& touchObserver() {
  static std::function<void(Widget*, int)> observer;
  return observer;
}
}  // namespace

Widget* Widget::create() {
  auto* w = new Widget();
  w->init();
  return autoreleased(w);
}

bool Widget::init() {
  setAnchorPoint(Vec2(0.5f, 0.5f));
  setCascadeColorEnabled(true);
  setCascadeOpacityEnabled(true);
  return true;
}

void Widget::setEnabled(bool enabled) { enabled_ = enabled; }

// Goes through the virtual setters so that a subclass refreshes its renderers as each value
// arrives. The swallow and propagate flags and the callback functions stay this widget's own.
void Widget::copyProperties(Widget* model) {
  if (model == nullptr) return;
  setEnabled(model->isEnabled());
  setVisible(model->isVisible());
  setBright(model->isBright());
  setTouchEnabled(model->isTouchEnabled());
  // Assigned directly because an override of ignoreContentAdaptWithSize may resize the widget; the
  // model's size is copied next.
  ignoreSize_ = model->ignoreSize_;
  setContentSize(model->getContentSize());
  setAnchorPoint(model->getAnchorPoint());
  setPosition(model->getPosition());
  setRotation(model->getRotation());
  setScaleX(model->getScaleX());
  setScaleY(model->getScaleY());
  setSkewX(model->getSkewX());
  setSkewY(model->getSkewY());
  setLocalZOrder(model->getLocalZOrder());
  setTag(model->getTag());
  setName(model->getName());
  setOpacity(model->getOpacity());
  setColor(model->getColor());
  setCascadeOpacityEnabled(model->isCascadeOpacityEnabled());
  setCascadeColorEnabled(model->isCascadeColorEnabled());
  setCallbackName(model->getCallbackName());
  setCallbackType(model->getCallbackType());
}

void Widget::ignoreContentAdaptWithSize(bool ignore) { ignoreSize_ = ignore; }

void Widget::setContentSize(const Size& size) {
  // The base stores the size first, since onSizeChanged reads it back through getContentSize.
  Node::setContentSize(size);
  onSizeChanged();
}

void Widget::setTouchEnabled(bool enabled) {
  if (enabled == touchEnabled_) return;
  touchEnabled_ = enabled;
  // A widget that is not running only records the flag; onEnter adds the listener later.
  if (enabled && isRunning()) addListener();
  if (!enabled) removeListener();
}

void Widget::setSwallowTouches(bool swallow) {
  swallow_ = swallow;
  if (listener_ != nullptr) listener_->setSwallowTouches(swallow);
}

void Widget::addListener() {
  if (listener_ != nullptr) return;
  listener_ = EventListenerTouchOneByOne::create();
  listener_->setSwallowTouches(swallow_);
  // The handlers capture a bare this and do not retain the widget.
  listener_->onTouchBegan = [this](Touch* t, Event*) { return onTouchBegan(t); };
  listener_->onTouchMoved = [this](Touch* t, Event*) { onTouchMoved(t); };
  listener_->onTouchEnded = [this](Touch* t, Event*) { onTouchEnded(t); };
  listener_->onTouchCancelled = [this](Touch* t, Event*) { onTouchCancelled(t); };
  Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_, this);
}

void Widget::removeListener() {
  if (listener_ == nullptr) return;
  Director::getInstance()->getEventDispatcher()->removeEventListener(listener_);
  listener_ = nullptr;
}

void Widget::onEnter() {
  Node::onEnter();
  if (touchEnabled_) addListener();
}

void Widget::onExit() {
  removeListener();
  highlighted_ = false;
  Node::onExit();
}

bool Widget::hitTest(const Vec2& worldPoint) const {
  // Testing in the widget's own space lets the rectangle start at 0,0 whatever the position,
  // rotation or scale.
  const Vec2 local = convertToNodeSpace(worldPoint);
  const Size& s = getContentSize();
  return Rect(0, 0, s.width, s.height).containsPoint(local);
}

// Walks the whole parent chain, because a clipping layout at any height can hide the point: an
// item scrolled half out of its list takes touches on the visible half only.
bool Widget::isClippingParentContainsPoint(const Vec2& worldPoint) const {
  for (Node* p = getParent(); p != nullptr; p = p->getParent()) {
    auto* layout = dynamic_cast<Layout*>(p);
    if (layout != nullptr && layout->isClippingEnabled() && !layout->hitTest(worldPoint)) return false;
  }
  return true;
}

Widget* Widget::getWidgetParent() const {
  for (Node* p = getParent(); p != nullptr; p = p->getParent()) {
    if (auto* w = dynamic_cast<Widget*>(p)) return w;
  }
  return nullptr;
}

// An override that does not call this version ends the climb. The sender stays the widget that was
// touched.
void Widget::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
  if (Widget* parent = getWidgetParent()) parent->interceptTouchEvent(type, sender, touch);
}

// Returning false declines the touch, so no move or end follows for it. The began position is
// stored before the hit test, so a touch that misses still updates it.
bool Widget::onTouchBegan(Touch* touch) {
  highlighted_ = false;
  if (!isVisible() || !enabled_ || !touchEnabled_) return false;
  for (Node* n = getParent(); n != nullptr; n = n->getParent()) {
    if (!n->isVisible()) return false;
  }
  touchBegan_ = touch->getLocation();
  if (!hitTest(touchBegan_) || !isClippingParentContainsPoint(touchBegan_)) return false;
  setHighlighted(true);
  if (propagate_) {
    if (Widget* parent = getWidgetParent()) parent->interceptTouchEvent(TouchEventType::BEGAN, this, touch);
  }
  Helper::notifyTouch(this, 0);
  pushTouchEvent(TouchEventType::BEGAN);
  return true;
}

void Widget::onTouchMoved(Touch* touch) {
  touchMoved_ = touch->getLocation();
  // Dragging out and back toggles the highlight: on a widget 100 wide, local x 120 clears it and
  // 90 sets it again. MOVED is reported either way.
  setHighlighted(hitTest(touchMoved_));
  if (propagate_) {
    if (Widget* parent = getWidgetParent()) parent->interceptTouchEvent(TouchEventType::MOVED, this, touch);
  }
  pushTouchEvent(TouchEventType::MOVED);
}

void Widget::onTouchEnded(Touch* touch) {
  if (propagate_) {
    if (Widget* parent = getWidgetParent()) parent->interceptTouchEvent(TouchEventType::ENDED, this, touch);
  }
  // Read after the ancestors had their turn and before the highlight is cleared. An ancestor that
  // unhighlights the sender, as for a drag, thereby turns the release into CANCELED without a
  // click. The end position itself is not tested.
  const bool inside = highlighted_;
  setHighlighted(false);
  // The callbacks may remove this widget: keep it alive through them.
  retain();
  Helper::notifyTouch(this, 2);
  if (inside) {
    pushTouchEvent(TouchEventType::ENDED);
    if (clickCallback_) clickCallback_(this);
  } else {
    pushTouchEvent(TouchEventType::CANCELED);
  }
  release();
}

// Reaches only the touch callback: ancestors, observer and click callback hear nothing.
void Widget::onTouchCancelled(Touch*) {
  setHighlighted(false);
  pushTouchEvent(TouchEventType::CANCELED);
}

void Widget::pushTouchEvent(TouchEventType type) {
  if (touchCallback_) touchCallback_(this, type);
}

// -- Helper ------------------------------------------------------------------------

Widget* Helper::seekWidgetByName(Widget* root, const std::string& name) {
  // Also ends the recursion at a child that is no widget, where the cast gives null. Widgets below
  // a plain node are therefore not found.
  if (root == nullptr) return nullptr;
  if (root->getName() == name) return root;
  for (Node* child : root->getChildren()) {
    if (Widget* found = seekWidgetByName(dynamic_cast<Widget*>(child), name)) return found;
  }
  return nullptr;
}

Widget* Helper::seekWidgetByTag(Widget* root, int tag) {
  if (root == nullptr) return nullptr;
  if (root->getTag() == tag) return root;
  for (Node* child : root->getChildren()) {
    if (Widget* found = seekWidgetByTag(dynamic_cast<Widget*>(child), tag)) return found;
  }
  return nullptr;
}

// Descends through plain nodes too, so it reaches what the widget searches stop short of.
Node* Helper::seekNodeByName(Node* root, const std::string& name) {
  if (root == nullptr) return nullptr;
  if (root->getName() == name) return root;
  for (Node* child : root->getChildren()) {
    if (Node* found = seekNodeByName(child, name)) return found;
  }
  return nullptr;
}

void Helper::setTouchObserver(std::function<void(Widget*, int)> observer) { touchObserver() = std::move(observer); }

void Helper::notifyTouch(Widget* widget, int type) {
  // Calling an empty std::function would throw, hence the test.
  if (touchObserver()) touchObserver()(widget, type);
}

}  // namespace ui
}  // namespace vx
