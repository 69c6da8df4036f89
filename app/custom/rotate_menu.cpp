/*
 * Places menu items round an ellipse from one shared angle and turns that angle by touch, by index
 * or by single steps. During a drag updatePosition moves the items at once; after other turns
 * updatePositionWithAnimation glides them and starts a timer that selects the front item, so
 * selectedItem_ lags behind the angle. setAngle and reset change the angle alone: nothing moves
 * until one of the two passes runs. The unit angle is 0 until addMenuItem has run, which is why
 * the methods that divide by it first check for an empty menu.
 */
#include "app/custom/rotate_menu.h"

#include <cmath>

#include "platform/engine/action_interval.h"
#include "platform/engine/director.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/event_listener.h"

namespace custom {

namespace {
constexpr double kTwoPi = 2.0 * M_PI;
constexpr const char* kSelectKey = "RotateMenu.select";
}  // namespace

RotateMenu* RotateMenu::create() {
  auto* menu = new RotateMenu();
  if (!menu->init()) {
    delete menu;
    return nullptr;
  }
  return vx::autoreleased(menu);
}

RotateMenu::~RotateMenu() {
  // Gives back the reference addMenuItem took on each item; the one held as a child is separate.
  for (vx::MenuItem* item : items_) item->release();
}

bool RotateMenu::init() {
  if (!Layer::init()) return false;
  animationDuration_ = 0.3f;
  angle_ = 0.0f;
  // Together with the centred anchor below, this makes the menu's position mean its centre.
  setIgnoreAnchorPointForPosition(false);
  selectedItem_ = nullptr;
  const vx::Size win = vx::Director::getInstance()->getWinSize();
  setContentSize(vx::Size(win.width / 3 * 2, win.height / 3 * 2));
  setAnchorPoint(vx::Vec2(0.5f, 0.5f));
  auto* listener = vx::EventListenerTouchOneByOne::create();
  listener->onTouchBegan = [this](vx::Touch* t, vx::Event*) { return onTouchBegan(t); };
  listener->onTouchMoved = [this](vx::Touch* t, vx::Event*) { onTouchMoved(t); };
  listener->onTouchEnded = [this](vx::Touch* t, vx::Event*) { onTouchEnded(t); };
  vx::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
  return true;
}

// The item starts at the centre and glides out to its place. Adding one changes the spacing of the
// whole ring and puts item 0 back in front: a fourth item narrows the unit from 2 pi / 3 to pi /
// 2.
void RotateMenu::addMenuItem(vx::MenuItem* item) {
  if (item == nullptr) return;
  const vx::Size& size = getContentSize();
  item->setPosition(vx::Vec2(size.width / 2, size.height / 2));
  addChild(item);
  items_.push_back(item);
  item->retain();
  angle_ = 0.0f;
  unitAngle_ = static_cast<float>(kTwoPi / static_cast<double>(items_.size()));
  updatePositionWithAnimation();
}

// With a 640 x 400 content size, an item a quarter turn from the front gets x = 320 + 213.3, y =
// 200, z = -200, grey 192 and scale 0.75.
RotateMenu::Place RotateMenu::placeOf(size_t index) const {
  const vx::Size& size = getContentSize();
  const float w = size.width, h = size.height;
  const float a = h * 0.125f;
  const float b = w / 3;
  const double theta = static_cast<double>(angle_) + static_cast<double>(index) * unitAngle_;
  Place p;
  p.position = vx::Vec2(static_cast<float>(w / 2 + b * std::sin(theta)), static_cast<float>(h / 2 - a * std::cos(theta)));
  p.z = -static_cast<int>(p.position.y);
  p.grey = static_cast<uint8_t>(static_cast<int>(std::cos(theta) * 63 + 192));
  p.scale = static_cast<float>(std::cos(theta) * 0.25 + 0.75);
  return p;
}

void RotateMenu::stopItemActions() {
  for (vx::MenuItem* item : items_) item->stopAllActions();
}

void RotateMenu::updatePosition() {
  stopItemActions();
  for (size_t i = 0; i < items_.size(); ++i) {
    const Place p = placeOf(i);
    vx::MenuItem* item = items_[i];
    item->setPosition(p.position);
    item->setLocalZOrder(p.z);
    item->setColor(vx::Color3B{p.grey, p.grey, p.grey});
    item->setScale(p.scale);
  }
}

// Depth and grey jump to their final values while position and scale glide there.
void RotateMenu::updatePositionWithAnimation() {
  stopItemActions();
  for (size_t i = 0; i < items_.size(); ++i) {
    const Place p = placeOf(i);
    vx::MenuItem* item = items_[i];
    item->setLocalZOrder(p.z);
    item->setColor(vx::Color3B{p.grey, p.grey, p.grey});
    item->runAction(vx::MoveTo::create(animationDuration_, p.position));
    item->runAction(vx::ScaleTo::create(animationDuration_, p.scale));
  }
  // Restarts the wait, so after several quick turns just the last one selects an item. This drops
  // any other callback scheduled on the menu as well.
  unscheduleAllCallbacks();
  scheduleOnce(
      [this](float) {
        selectedItem_ = getCurrentItem();
        if (selectedItem_ != nullptr) selectedItem_->selected();
      },
      animationDuration_, kSelectKey);
}

vx::MenuItem* RotateMenu::getCurrentItem() const {
  if (items_.empty()) return nullptr;
  const int count = static_cast<int>(items_.size());
  // The angle comes from a script's index too, any int times the unit: the
  // turns are taken modulo the count before the integer conversion, which
  // gives the same item for every position an int holds and is defined
  // for the rest.
  int index = static_cast<int>(std::fmod((kTwoPi - angle_) / unitAngle_ + unitAngle_ * 0.1, count));
  // fmod keeps the sign of its first operand, so an angle beyond a full turn can give a negative
  // index; adding the count brings it back into the vector's range.
  if (index < 0) index += count;
  return items_[static_cast<size_t>(index)];
}

void RotateMenu::select(int index) {
  if (index >= static_cast<int>(items_.size())) return;
  if (selectedItem_ != nullptr) selectedItem_->unselected();
  angle_ = unitAngle_ * static_cast<float>(index);
  updatePositionWithAnimation();
}

void RotateMenu::rotateToNext(int direction) {
  if (items_.empty()) return;  // no unit to turn by
  if (selectedItem_ != nullptr) selectedItem_->unselected();
  if (direction == 0) {
    angle_ -= unitAngle_;
    if (angle_ < 0) angle_ = static_cast<float>(kTwoPi);
  } else {
    angle_ += unitAngle_;
    if (angle_ > static_cast<float>(kTwoPi)) angle_ = 0.0f;
  }
  updatePositionWithAnimation();
}

void RotateMenu::rectify(bool forward) {
  if (items_.empty()) return;  // a unit angle of 0 would give NaN
  const float twoPi = static_cast<float>(kTwoPi);
  while (angle_ < 0) angle_ += twoPi;
  while (angle_ > twoPi) angle_ -= twoPi;
  // A drag of more than a third of a unit in either direction moves on to the neighbour. With a
  // unit of 90 degrees, forward from 0 to 40 gives floor(100 / 90) = 1, so 90; backward from 90 to
  // 50 gives floor(80 / 90) = 0.
  float t = unitAngle_ / 3;
  if (forward) t *= 2;
  angle_ = std::floor((angle_ + t) / unitAngle_) * unitAngle_;
}

// Dragging across half the content width turns the ring by one item, however many items there are.
float RotateMenu::angleForDistance(float distance) const {
  return distance / (getContentSize().width * 0.5f) * unitAngle_;
}

bool RotateMenu::onTouchBegan(vx::Touch* touch) {
  stopItemActions();
  const vx::Vec2 p = convertToNodeSpace(touch->getLocation());
  const vx::Size& size = getContentSize();
  if (!vx::Rect(0, 0, size.width, size.height).containsPoint(p)) return false;
  if (selectedItem_ != nullptr) selectedItem_->unselected();
  return true;
}

void RotateMenu::onTouchMoved(vx::Touch* touch) {
  if (items_.empty()) return;
  angle_ += angleForDistance(touch->getDelta().x);
  updatePosition();
}

void RotateMenu::onTouchEnded(vx::Touch* touch) {
  const float dx = touch->getLocation().x - touch->getStartLocation().x;
  rectify(dx > 0);
  // The unit cancels out, leaving a limit of a twelfth of the width: under 53.3 on a width of 640.
  // That is below the third of a unit rectify needs, so such a touch on a settled ring snaps back
  // to the item it began on.
  if (!items_.empty() && angleForDistance(std::fabs(dx)) < unitAngle_ / 6 && selectedItem_ != nullptr) {
    selectedItem_->activate();
  }
  updatePositionWithAnimation();
}

}  // namespace custom
